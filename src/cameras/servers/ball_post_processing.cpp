/*
 * Post-processes a recorded ball-tracking file. It builds the input path, logs into the input and
 * output shares when credentials are given, and runs the external tool into a new temporary file.
 * On success it moves that file into the destination folder as the ball name plus ".processed".
 * Running the tool goes through a BallToolRun, so RunBallToolProcess can be swapped out. Every
 * failure is logged and returns an empty string.
 */
#include "cameras/servers/ball_post_processing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>

#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"

namespace {

// Both separators count, so paths written either way are handled.
bool BallPathSeparator(QChar aChar) {
    return aChar == u'\\' || aChar == u'/';
}

// A Windows share written with "\\" keeps that separator.
QString BallWithTrailingSeparator(const QString& aFolder) {
    if (!aFolder.isEmpty() && BallPathSeparator(aFolder.back())) {
        return aFolder;
    }
    // A backslash is added only when the folder has backslashes and no slashes. "C:\data" gives
    // "C:\data\"; "a/b\c" and "" get "/".
    const bool backslashes = aFolder.contains(u'\\') && !aFolder.contains(u'/');
    return aFolder + (backslashes ? u'\\' : u'/');
}

// A new empty file in the user's temporary folder, kept after the call; empty when none can be
// made.
QString BallTemporaryFile() {
    // QTemporaryFile replaces the XXXXXX with a unique suffix.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tmpXXXXXX"));
    // Without this, the file would be deleted when the object goes out of scope here.
    file.setAutoRemove(false);
    if (!file.open()) {
        return QString();
    }
    return file.fileName();
}

QString BallQuoted(const QString& aText) {
    return u'"' + aText + u'"';
}

}  // namespace

namespace qel {

int RunBallToolProcess(const QString& aProgram, const QStringList& anArguments,
                       const QString& aWorkingFolder, int aTimeoutMs) {
    // Listed, so that a tool still running when the program ends is ended with it.
    TrackedProcess process;
    process.setProgram(aProgram);
    process.setArguments(anArguments);
    process.setWorkingDirectory(aWorkingFolder);
    // With every channel on the null device, the tool cannot block on a full pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        return kBallToolNotStarted;
    }
    if (!process.waitForFinished(aTimeoutMs)) {
        // The wait after kill reaps the killed process before returning.
        process.kill();
        process.waitForFinished();
        return kBallToolTimedOut;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        return 128 + process.exitCode();
    }
    return process.exitCode();
}

bool IsUncPath(const QString& aPath) {
    // At least three characters, two leading separators and a third that is not one: "\\srv\x"
    // passes, "\\\x" does not.
    if (aPath.size() < 3 || !BallPathSeparator(aPath[0]) || !BallPathSeparator(aPath[1]) ||
        BallPathSeparator(aPath[2])) {
        return false;
    }
    for (const QChar c : aPath) {
        // Characters below 32 are rejected, and so are the listed ones, including ':'.
        if (c.unicode() < 32 || QStringView(u"<>\"|?*:").contains(c)) {
            return false;
        }
    }
    return true;
}

QString BallInputPath(const QString& aLocation, const QString& aBallFileName) {
    const QString name = aBallFileName + QStringLiteral(".lpp");
    // name is never empty, because of ".lpp", so name[0] is valid. Location "D:\lpp" with name
    // "g1" gives "D:\lpp\g1.lpp".
    if (aLocation.isEmpty() || BallPathSeparator(name[0]) || QDir::isAbsolutePath(name)) {
        return name;
    }
    return BallWithTrailingSeparator(aLocation) + name;
}

QString ProcessBallTrackingFile(const RqelBallPostProcessJob& aJob, const BallToolRun& aRun,
                                const std::function<void(const QString&)>& aLog) {
    // The share test below uses the raw location, while the path uses its program-relative form.
    const QString input = BallInputPath(ProgramRelativePath(aJob.LPPLocation), aJob.BallFileName);
    aLog(QStringLiteral("ProcessBallTrackingFile: Filename") + input);
    // A login happens only when both the user name and the password are non-empty.
    if (IsUncPath(aJob.LPPLocation) && !aJob.LPPUsername.isEmpty() && !aJob.LPPPassword.isEmpty()) {
        ConnectShare(QString(), aJob.LPPLocation, aJob.LPPUsername, aJob.LPPPassword);
    }
    if (!QFileInfo::exists(input)) {
        aLog(QStringLiteral("ProcessBallTrackingFile: ") + BallQuoted(input) +
             QStringLiteral(" does not exist"));
        return QString();
    }

    // The tool writes into this file, which is made before the run.
    const QString output = BallTemporaryFile();
    if (output.isEmpty()) {
        aLog(QStringLiteral("ProcessBallTrackingFile: Could not create a temporary file in ") +
             QDir::tempPath());
        return QString();
    }
    // Moved away on success; whatever the tool or a failed move leaves there goes.
    const auto removeOutput = qScopeGuard([&output] { QFile::remove(output); });
    aLog(QStringLiteral("ProcessBallTrackingFile: Output file") + output);
    const QStringList arguments{input, output, QStringLiteral("-s"), QStringLiteral("soccer"),
                                QStringLiteral("-v2")};
    aLog(QStringLiteral("ProcessBallTrackingFile: Param string") + BallQuoted(input) + u' ' +
         BallQuoted(output) + QStringLiteral(" -s soccer -v2"));

    const QString tool = ProgramRelativePath(aJob.Tool);
    // The timeout code is the default, so a run that throws is reported as -2.
    int result = kBallToolTimedOut;
    try {
        result = aRun(tool, arguments, QFileInfo(tool).absolutePath(), aJob.ToolTimeoutMs);
    } catch (...) {
        // A start that raises counts as a run that did not end.
    }
    // Any non-zero result counts as a failure, including the negative codes and 128 + n.
    if (result != 0) {
        aLog(QStringLiteral("ProcessBallTrackingFile: Error processing file. Error code: ") +
             QString::number(result));
        return QString();
    }

    const QString folder = aJob.DestinationFolder;
    if (IsUncPath(folder) && !aJob.DestinationUsername.isEmpty() &&
        !aJob.DestinationPassword.isEmpty()) {
        aLog(QStringLiteral("ProcessBallTrackingFile: Login into share ") + BallQuoted(folder));
        ConnectShare(QString(), folder, aJob.DestinationUsername, aJob.DestinationPassword);
    }
    const QString processedName = aJob.BallFileName + QStringLiteral(".processed");
    const QString destination =
        BallWithTrailingSeparator(ProgramRelativePath(folder)) + processedName;
    // QFile::rename does not replace an existing file, so the old one is removed first.
    if (QFileInfo::exists(destination)) {
        aLog(QStringLiteral("ProcessBallTrackingFile: overwriting destination: ") + destination);
        QFile::remove(destination);
    }
    // Falls back to copy and delete when the folders lie on different file systems.
    if (!QFile::rename(output, destination)) {
        aLog(QStringLiteral("ProcessBallTrackingFile: Failed to move file"));
        return QString();
    }
    aLog(QStringLiteral("ProcessBallTrackingFile: File put to: ") + destination);
    // When the rename succeeds, the guard's remove finds no file and does nothing.
    return processedName;
}

}  // namespace qel
