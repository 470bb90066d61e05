#pragma once

#include <cstdint>

#include "database/datasets/stored_dataset.h"

class TqelDatabase;
class TqeldbDatasetAnalyzing;

namespace qel {
class AnalysisResultSource;
struct AnalysisResults;
}  // namespace qel

// The operations that move a tracking dataset and its analysis results into the database. No
// state: class operations only.
class TqelDatasetToDatabase {
public:
    TqelDatasetToDatabase() = delete;

    // The whole-dataset store (TqeldbDatasetProperties::Save) on aDatabase; its failure
    // propagates.
    static void SavePropertiesToDB(TqelDatabase* aDatabase, IqeldbStoredDataset& aDataset);

    // Records now as the time analysis aAnalyzeID of dataset aDBDtsID last ran.
    static void InitAnalyzing(TqelDatabase* aDatabase, int32_t aDBDtsID, int32_t aAnalyzeID);

    // The game-speed rows of aTaID: type 1 by distance, 2 by high-intensity distance, 3 by heart
    // rate, each only when that result set exists.
    static void SaveGameSpeedToDatabase(TqeldbDatasetAnalyzing& lAnalyzing, int32_t aTaID,
                                        const qel::AnalysisResults& aCalculation);

    // Stores one athlete's analysis: its TP_ANALYZED row and every detail row, all in one
    // transaction. Returns 0 when everything was stored, else the number of the step that
    // failed, with every row of the analysis rolled back and the failure with the crash
    // reporter. Inside a transaction the caller holds, a failure is reported and then raised,
    // so that the caller rolls back instead of committing part of the analysis.
    static int32_t AddAnalyzed(TqelDatabase* aDatabase,
                               const qel::AnalysisResultSource& aCalculation);
};
