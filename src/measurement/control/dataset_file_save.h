#pragma once

#include <QString>
#include <cstdint>

class IlpmProgress;
class TqelDataset;

namespace qel {

// Where a stopped recording's file went. A recording whose file cannot be written in the
// dataset-file folder is written once more in the fallback folder before its samples go; the
// operator hears of every failure.
struct DatasetSaveOutcome {
    // The file tried first, and why it failed (empty when it was saved there).
    QString FileName;
    QString Failure;
    // The fallback's file and its failure; empty when not tried.
    QString FallbackFileName;
    QString FallbackFailure;
    // The file written and its size; empty when the recording is lost.
    QString SavedFileName;
    int64_t SavedSize = 0;

    bool Saved() const { return !SavedFileName.isEmpty(); }
};

// Stores aDataset as aFileName, or under a numbered name when that file exists (a second
// recording within the same minutes keeps the first one's file); when that fails, once more
// under the same name in aFallbackFolder. Never raises.
DatasetSaveOutcome SaveDatasetFile(TqelDataset& aDataset, const QString& aFileName,
                                   const QString& aFallbackFolder, IlpmProgress& aProgress);

// The one log line of a save's end: the file with its size, or the failures.
QString SaveLogLine(const DatasetSaveOutcome& anOutcome);
// The operator's message of a failed save (translated), naming the files, the system's reasons
// and where the recording went; empty when the first file was written.
QString SaveFailureMessage(const DatasetSaveOutcome& anOutcome);

}  // namespace qel
