#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What one post-processing run of a recorded ball file needs. The client copies it on the main
// thread, so the pool task reads nothing that the main thread may change meanwhile.
struct RqelBallPostProcessJob {
    // The recording's name, without folder and extension.
    QString BallFileName;
    // Where the ball-tracking server writes its ball files, and the share's login.
    QString LPPLocation;
    QString LPPUsername;
    QString LPPPassword;
    // The post-processing program.
    QString Tool;
    // Where the processed file goes, and the share's login.
    QString DestinationFolder;
    QString DestinationUsername;
    QString DestinationPassword;
    int ToolTimeoutMs = 60000;
};

namespace qel {

// Result codes of a tool run besides the tool's own exit code.
constexpr int kBallToolNotStarted = -1;
constexpr int kBallToolTimedOut = -2;

// Runs aProgram with anArguments (each one argument as it stands) in aWorkingFolder and waits at
// most aTimeoutMs: the exit code, 128 + the signal for a program that crashed,
// kBallToolNotStarted, or kBallToolTimedOut (the program is killed, so none is left behind).
using BallToolRun = std::function<int(const QString& aProgram, const QStringList& anArguments,
                                      const QString& aWorkingFolder, int aTimeoutMs)>;

// The BallToolRun of the program: a QProcess on the calling thread.
int RunBallToolProcess(const QString& aProgram, const QStringList& anArguments,
                       const QString& aWorkingFolder, int aTimeoutMs);

// "\\server\share..." (or with "/") without characters a Windows path must not hold.
bool IsUncPath(const QString& aPath);

// The ball file's name + ".lpp" in aLocation; a rooted name stands alone.
QString BallInputPath(const QString& aLocation, const QString& aBallFileName);

// Processes the ball file with the tool and puts the result into the destination folder as the
// ball file's name + ".processed", replacing an existing one. Every step is reported to aLog.
// Returns the processed file's name (without folder), empty when a step failed. Blocks: runs on
// a pool thread.
QString ProcessBallTrackingFile(const RqelBallPostProcessJob& aJob, const BallToolRun& aRun,
                                const std::function<void(const QString&)>& aLog);

}  // namespace qel
