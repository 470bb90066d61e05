#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace qel {

// Opens a save file for writing without Qt's own buffer: a buffered save file writes its last
// block inside commit(), which does not see that block's failure, and commits a truncated file.
bool OpenSaveFile(QSaveFile& aFile);

// Creates aFolder with the folders above it. False with the system's reason in aReason when it
// cannot be made (a part of the path is a file, no right to write there).
bool MakeFolder(const QString& aFolder, QString* aReason = nullptr);

// Replaces aFileName's content with aBytes: written beside it and renamed over it only when every
// byte was written. False with the reason in anError otherwise; the old file then stays as it was.
bool ReplaceFileContent(const QString& aFileName, const QByteArray& aBytes,
                        QString* anError = nullptr);

}  // namespace qel
