#include "database/datasets/dataset_to_database.h"

#include "database/datasets/dataset_properties.h"

void TqelDatasetToDatabase::SavePropertiesToDB(TqelDatabase* aDatabase,
                                               IqeldbStoredDataset& aDataset) {
    TqeldbDatasetProperties(aDatabase).Save(aDataset);
}
