#pragma once

#include "database/datasets/stored_dataset.h"

class TqelDatabase;

// The operations that move a tracking dataset into the database. No state: class operations
// only.
class TqelDatasetToDatabase {
public:
    TqelDatasetToDatabase() = delete;

    // The whole-dataset store (TqeldbDatasetProperties::Save) on aDatabase; its failure
    // propagates.
    static void SavePropertiesToDB(TqelDatabase* aDatabase, IqeldbStoredDataset& aDataset);
};
