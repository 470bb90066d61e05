/*
 * Turns paths from the settings files, written with "\" or "/", into folder and file paths the
 * program can use. Paths that start with "." or ".." are resolved against ExecutableFolder.
 * ResolveRelativePath gives a folder with a trailing separator, and ExpandRelativeFileName
 * resolves only the folder part of a file name. ProgramRelativePath resolves any relative path
 * through QDir::cleanPath. ExecutableFolder takes the test override when one is set, so a test
 * sets it before resolving.
 */
#include "foundation/system/relative_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include "platform/shared_values.h"

namespace {

// The override read by ExecutableFolder; while it is empty there is none.
qel::SharedText gFolderForTests;

bool IsSeparator(QChar aChar) {
    return aChar == u'\\' || aChar == u'/';
}

QStringList SplitPath(const QString& aPath) {
    // Static, so the pattern is built once. Either separator splits, and a trailing separator
    // yields a last empty piece.
    static const QRegularExpression kSeparators(QStringLiteral("[\\\\/]"));
    return aPath.split(kSeparators);
}

void DropEmptyTail(QStringList& aPieces) {
    while (!aPieces.isEmpty() && aPieces.last().isEmpty()) {
        aPieces.removeLast();
    }
}

// "C:", "C:\..." or "\\server\share": Windows paths that have no meaning relative to us.
bool IsDriveOrUncPath(const QString& aPath) {
    // Drive letters count only in ASCII. "C:" and "C:\x" qualify; "C:x" returns false here without
    // reaching the UNC test.
    if (aPath.size() >= 2 && aPath[1] == u':' && aPath[0].unicode() < 0x80 && aPath[0].isLetter()) {
        return aPath.size() == 2 || IsSeparator(aPath[2]);
    }
    // Two leading separators of either kind mark a UNC path.
    return aPath.size() >= 2 && IsSeparator(aPath[0]) && IsSeparator(aPath[1]);
}

QString WithTrailingSeparator(const QString& aPath, QChar aSeparator) {
    if (!aPath.isEmpty() && IsSeparator(aPath.back())) {
        return aPath;
    }
    return aPath + aSeparator;
}

}  // namespace

QString ResolveRelativePath(const QString& aPath) {
    if (aPath.isEmpty()) {
        return WithTrailingSeparator(qel::ExecutableFolder(), u'/');
    }
    if (IsDriveOrUncPath(aPath)) {
        // The appended separator follows the path's own style: "C:/cfg" gets "/", while "C:\cfg"
        // or mixed separators get "\".
        const bool slashes = aPath.contains(u'/') && !aPath.contains(u'\\');
        return WithTrailingSeparator(aPath, slashes ? u'/' : u'\\');
    }
    QStringList pieces = SplitPath(aPath);
    // Plain relative names and "/"-rooted paths (first piece empty) are kept, only with "\" turned
    // into "/".
    if (pieces.first() != u".." && pieces.first() != u".") {
        return WithTrailingSeparator(QString(aPath).replace(u'\\', u'/'), u'/');
    }
    QStringList folder = SplitPath(qel::ExecutableFolder());
    // Both tails are trimmed so that a trailing separator leaves no empty name to be popped or
    // joined.
    DropEmptyTail(folder);
    DropEmptyTail(pieces);
    // Each leading ".." drops one folder name. With folder "/opt/app", "..\cfg" gives "/opt/cfg/".
    // Once the folder runs out, any ".." left over stays in the result.
    while (!pieces.isEmpty() && pieces.first() == u".." && !folder.isEmpty()) {
        folder.removeLast();
        pieces.removeFirst();
    }
    // Only one leading "." is dropped: with folder "/opt/app", ".\cfg" gives "/opt/app/cfg/".
    if (!pieces.isEmpty() && pieces.first() == u".") {
        pieces.removeFirst();
    }
    // The empty first piece of an absolute folder brings back its leading "/".
    QString result = folder.join(u'/') + u'/';
    if (!pieces.isEmpty()) {
        result += pieces.join(u'/') + u'/';
    }
    return result;
}

QString ExpandRelativeFileName(const QString& aFileName) {
    qsizetype split = aFileName.size();
    // Scans back to just past the last separator. With none, the folder part is empty and resolves
    // to the executable's folder: "users.ini" gives "<folder>/users.ini".
    while (split > 0 && !IsSeparator(aFileName[split - 1])) {
        --split;
    }
    return ResolveRelativePath(aFileName.left(split)) + aFileName.mid(split);
}

namespace qel {

QString ProgramRelativePath(const QString& aPath) {
    if (aPath.isEmpty() || IsSeparator(aPath[0]) || IsDriveOrUncPath(aPath)) {
        return aPath;
    }
    const QString path = QString(aPath).replace(u'\\', u'/');
    // cleanPath folds "." and ".." and drops a trailing "/", which the next line restores for
    // folders: with folder "/opt/app", "..\cfg\" gives "/opt/cfg/".
    const QString resolved = QDir::cleanPath(ExecutableFolder() + u'/' + path);
    return path.endsWith(u'/') ? WithTrailingSeparator(resolved, u'/') : resolved;
}

QString ExecutableFolder() {
    QString folder = gFolderForTests.get();
    // An empty override falls back, so setting "" restores the executable's folder.
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void SetExecutableFolderForTests(const QString& aFolder) {
    gFolderForTests.set(aFolder);
}

}  // namespace qel
