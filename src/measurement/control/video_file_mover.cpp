/*
 * Moves the entries of an owner's list one at a time, first with a rename and then with a copy and
 * remove. When a file fails, the loop stops and the single-shot timer calls MoveNext again later,
 * so the list only shrinks from the front. Start, the timer and Stop share FFailedAttempts and the
 * two folders.
 */
#include "measurement/control/video_file_mover.h"

#include <QFile>
#include <QFileInfo>

namespace qel {

namespace {

// The file part of a name written on either platform.
QString FilePart(const QString& aName) {
    // Either separator counts; with none, lastIndexOf gives -1 and the whole name is kept, so
    // "C:\v\a.mp4" gives "a.mp4".
    const qsizetype slash = std::max(aName.lastIndexOf(u'/'), aName.lastIndexOf(u'\\'));
    return aName.mid(slash + 1);
}

}  // namespace

VideoFileMover::VideoFileMover(QStringList& aFiles) : FFiles(aFiles) {
    setRenameFile({});
    FTimer.setSingleShot(true);
    FTimer.setInterval(kRetryIntervalMS);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { MoveNext(); });
}

void VideoFileMover::setRenameFile(RenameFile aValue) {
    FRenameFile = aValue ? std::move(aValue) : [](const QString& aFrom, const QString& aTo) {
        return QFile::rename(aFrom, aTo);
    };
}

void VideoFileMover::Start(const QString& aSourceFolder, const QString& aTargetFolder) {
    Stop();
    FSourceFolder = aSourceFolder;
    FTargetFolder = aTargetFolder;
    FFailedAttempts = 0;
    MoveNext();
}

void VideoFileMover::Stop() {
    FTimer.stop();
}

void VideoFileMover::MoveNext() {
    while (!FFiles.isEmpty()) {
        if (!MoveFile(FFiles.first())) {
            // The count includes the attempt made by Start, so the 51st failed attempt on one file
            // ends the moves without starting the timer again.
            if (++FFailedAttempts < kAttempts) {
                FTimer.start();
            }
            return;
        }
        FFiles.removeFirst();
        FFailedAttempts = 0;
    }
}

bool VideoFileMover::MoveFile(const QString& anEntry) const {
    const qsizetype equals = anEntry.indexOf(u'=');
    // The folders are joined by plain concatenation, so they must end in a separator; an entry
    // without "=" gives left(-1), the whole entry, as both the source and the target name.
    const QString source = FSourceFolder + FilePart(anEntry.left(equals));
    const QString target = FTargetFolder + FilePart(equals < 0 ? anEntry : anEntry.mid(equals + 1));
    if (FRenameFile(source, target)) {
        return true;
    }
    if (!QFile::copy(source, target)) {
        return false;
    }
    if (QFile::remove(source)) {
        return true;
    }
    // Still held at the source: the copy goes again so that the next attempt starts clean.
    QFile::remove(target);
    return false;
}

}  // namespace qel
