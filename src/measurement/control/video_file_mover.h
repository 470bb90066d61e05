#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace qel {

// Moves a recording's video files into the dataset-file folder after the stop. The list holds
// "name=value" entries: the file named by the name's file part in the source folder goes to the
// target folder under the value's file part. A move that fails is tried again on a timer, so
// the main thread never sleeps; after kAttempts failed attempts on one file the moves end and
// the entries not moved stay in the list. Each moved entry leaves the list.
//
// Main thread only; the list is the owner's and must outlive the mover.
class VideoFileMover {
public:
    static constexpr int kAttempts = 51;
    static constexpr int kRetryIntervalMS = 100;
    // Renames a file; false when it cannot.
    using RenameFile = std::function<bool(const QString& aFrom, const QString& aTo)>;

    explicit VideoFileMover(QStringList& aFiles);

    // Moves what it can at once and goes on with the rest on the timer.
    void Start(const QString& aSourceFolder, const QString& aTargetFolder);
    void Stop();
    bool Busy() const { return FTimer.isActive(); }

    // A rename across file systems fails: the mover then copies and removes.
    void setRenameFile(RenameFile aValue);
    void setRetryIntervalMS(int aValue) { FTimer.setInterval(aValue); }

private:
    void MoveNext();
    bool MoveFile(const QString& anEntry) const;

    QStringList& FFiles;
    QString FSourceFolder;
    QString FTargetFolder;
    int FFailedAttempts = 0;
    RenameFile FRenameFile;
    QTimer FTimer;
};

}  // namespace qel
