/*
 * Saves a dataset to a file, trying a fallback folder once when the first file fails, and turns
 * the result into a log line and an operator message. SaveDatasetFile runs Store for the first
 * name and, if that returns no name, for the fallback, keeping each failure's text in the outcome.
 * SaveLogLine and SaveFailureMessage only read that outcome.
 */
#include "measurement/control/dataset_file_save.h"

#include <QFileInfo>

#include "foundation/model_interfaces.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "platform/exception.h"
#include "platform/format_text.h"

namespace qel {
namespace {

QString UnusedFileName(const QString& aFileName) {
    if (!QFileInfo::exists(aFileName)) {
        return aFileName;
    }
    // completeBaseName keeps everything up to the last dot, so when "/rec/a.b.ds" exists the
    // candidates are "/rec/a.b (2).ds", "/rec/a.b (3).ds" and so on, and the first free one is
    // returned.
    const QFileInfo info(aFileName);
    const QString stem = info.path() + u'/' + info.completeBaseName();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1).").arg(n) + info.suffix();
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
}

// Stores under an unused name; the name written, or the failure in aFailure.
QString Store(TqelDataset& aDataset, const QString& aFileName, IlpmProgress& aProgress,
              QString& aFailure) {
    // An empty returned name is what Saved() reads as failure, so a caught exception leaves the
    // name empty and its description in aFailure.
    try {
        const QString fileName = UnusedFileName(aFileName);
        aDataset.store(fileName, &aProgress);
        return fileName;
    } catch (const std::exception& e) {
        aFailure = DescribeException(e);
        return QString();
    }
}

}  // namespace

DatasetSaveOutcome SaveDatasetFile(TqelDataset& aDataset, const QString& aFileName,
                                   const QString& aFallbackFolder, IlpmProgress& aProgress) {
    DatasetSaveOutcome outcome;
    outcome.FileName = aFileName;
    outcome.SavedFileName = Store(aDataset, aFileName, aProgress, outcome.Failure);
    if (!outcome.Saved()) {
        // Only the file name is appended, so aFallbackFolder must end with a separator; the
        // fallback also goes through UnusedFileName.
        outcome.FallbackFileName = aFallbackFolder + QFileInfo(aFileName).fileName();
        aProgress.updateCaption(Format(Translate("Saving dataset %s"), {outcome.FallbackFileName}));
        outcome.SavedFileName =
            Store(aDataset, outcome.FallbackFileName, aProgress, outcome.FallbackFailure);
    }
    if (outcome.Saved()) {
        // Measured on the name actually written, which may be the numbered or fallback one.
        outcome.SavedSize = QFileInfo(outcome.SavedFileName).size();
    }
    return outcome;
}

QString SaveLogLine(const DatasetSaveOutcome& anOutcome) {
    QString line = QStringLiteral("TqelRecorder.SaveDataSet: ");
    // When the first file was written, the line holds only the saved name and size.
    if (!anOutcome.Failure.isEmpty()) {
        line += QStringLiteral("%1 not saved (%2); ").arg(anOutcome.FileName, anOutcome.Failure);
    }
    if (anOutcome.Saved()) {
        return line + QStringLiteral("saved %1 (%2 bytes)")
                          .arg(anOutcome.SavedFileName)
                          .arg(anOutcome.SavedSize);
    }
    return line + QStringLiteral("nor %1 (%2): the recording is lost")
                      .arg(anOutcome.FallbackFileName, anOutcome.FallbackFailure);
}

QString SaveFailureMessage(const DatasetSaveOutcome& anOutcome) {
    if (anOutcome.Failure.isEmpty()) {
        return QString();
    }
    if (anOutcome.Saved()) {
        return Translate("The recording could not be saved as %1 (%2). It was saved as %3.")
            .arg(anOutcome.FileName, anOutcome.Failure, anOutcome.SavedFileName);
    }
    return Translate(
               "The recording could not be saved as %1 (%2), nor as %3 (%4). The recording is "
               "lost.")
        .arg(anOutcome.FileName, anOutcome.Failure, anOutcome.FallbackFileName,
             anOutcome.FallbackFailure);
}

}  // namespace qel
