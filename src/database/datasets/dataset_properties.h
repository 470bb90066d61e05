#pragma once

#include <cstdint>
#include <memory>

#include "database/database.h"
#include "database/datasets/stored_dataset.h"

class TqeldbEventQualifiers;
class TqeldbEventsData;
class TqeldbExerciseNames;
class TqeldbTeams;
class TqeldbTrainingTypes;

// Writes the properties of one whole in-memory dataset into the recorded-dataset tables: its
// DATASETS row, its exercises (games) with their parts, its groups, its transponders and, when
// its events changed, its events with their qualifiers. Rows that exist are updated, missing
// ones inserted; rows go only when a foreign dataset holds the key, and the dataset's stored
// events before they are written anew.
//
// The whole store is one transaction (joining one the caller holds): a failure rolls all of it
// back, the removal of a foreign dataset included, leaves the dataset's key, GUID,
// events-modified flag and event keys as they were, and raises.
//
// Belongs to the thread of its database.
class TqeldbDatasetProperties {
public:
    explicit TqeldbDatasetProperties(TqelDatabase* aDatabase);
    ~TqeldbDatasetProperties();
    TqeldbDatasetProperties(const TqeldbDatasetProperties&) = delete;
    TqeldbDatasetProperties& operator=(const TqeldbDatasetProperties&) = delete;

    void Save(IqeldbStoredDataset& aDataSet);

private:
    void SaveSteps(IqeldbStoredDataset& aDataSet);
    // Step 1: finds the key the dataset is stored under (raising it past rows of other files,
    // removing a foreign dataset whose file is gone) and writes the DATASETS row.
    void SaveDatasetRow(IqeldbStoredDataset& aDataSet);
    void WriteDatasetColumns(IqeldbStoredDataset& aDataSet);
    // Steps 2 to 5.
    void SaveExercises(IqeldbStoredDataset& aDataSet);
    void SaveWholeDatasetExercise(IqeldbStoredDataset& aDataSet);
    void SaveWholeExercisePart(IqeldbStoredDataset& aDataSet, TqelQuery& aParts);
    void SaveGame(IqeldbStoredGame& aGame, const TqeldbExerciseNames& aNames,
                  const TqeldbTrainingTypes& aTrainingTypes);
    void SaveParts(IqeldbStoredGame& aGame, TqelQuery& aParts);
    // Step 6.
    void SaveGroups(IqeldbStoredDataset& aDataSet);
    int32_t TeamOfGroup(IqeldbStoredGroup& aGroup, TqeldbTeams& aTeams, int32_t aDataSource);
    // Step 7.
    void SaveTransponders(IqeldbStoredDataset& aDataSet);
    // Step 8.
    void SaveEvents(IqeldbStoredDataset& aDataSet);

    TqelDatabase* FDatabase;
    std::unique_ptr<TqelQuery> FSQL;
    int32_t FDtsID = 0;
};
