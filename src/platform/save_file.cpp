/*
 * Writes whole files through QSaveFile and creates folders, reporting each failure as text through
 * an optional out-parameter. ReplaceFileContent opens the save file unbuffered through
 * OpenSaveFile, writes every byte, and commits only after a complete write, so any earlier failure
 * returns false before the commit.
 */
#include "platform/save_file.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qel {

bool OpenSaveFile(QSaveFile& aFile) {
    return aFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool MakeFolder(const QString& aFolder, QString* aReason) {
    if (QFileInfo(aFolder).isDir()) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(aFolder.toStdU16String()), error);
    // The second isDir check catches a call that reports no error yet leaves no folder at the
    // path; that case gets the fixed reason text.
    if (!error && QFileInfo(aFolder).isDir()) {
        return true;
    }
    if (aReason) {
        *aReason =
            error ? QString::fromStdString(error.message()) : QStringLiteral("Not a directory");
    }
    return false;
}

bool ReplaceFileContent(const QString& aFileName, const QByteArray& aBytes, QString* anError) {
    QSaveFile file(aFileName);
    if (!OpenSaveFile(file)) {
        if (anError) {
            *anError = file.errorString();
        }
        // Returning before commit leaves the QSaveFile uncommitted, so its destructor discards the
        // temporary file and the target keeps its old content.
        return false;
    }
    const qint64 written = file.write(aBytes);
    if (written != aBytes.size()) {
        if (anError) {
            // A short write (a full disk, a size limit) sets no error of its own.
            *anError = file.error() != QFileDevice::NoError
                           ? file.errorString()
                           : QStringLiteral("Only %1 of %2 bytes were written")
                                 .arg(std::max<qint64>(written, 0))
                                 .arg(aBytes.size());
        }
        return false;
    }
    if (!file.commit()) {
        if (anError) {
            *anError = file.errorString();
        }
        return false;
    }
    return true;
}

}  // namespace qel
