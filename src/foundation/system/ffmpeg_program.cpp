/*
 * Finds the ffmpeg executable and learns its major version once per process, by running "-version"
 * in a task of the global thread pool. The first call of StartFFmpegVersionQuery or
 * FFmpegMajorVersion creates a shared future under gFFmpegVersionLock and starts the task; later
 * calls reuse that future. Only the first FFmpegMajorVersion call in the process waits for the
 * answer. Every other call returns -1 until the task has set the value.
 */
#include "foundation/system/ffmpeg_program.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRunnable>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"

namespace qel {

namespace {

constexpr int kFFmpegVersionRunMs = 10000;

// No program found gives -1. A run longer than 10 s is killed and gives -1. Otherwise the number
// is read from the banner on standard output.
int QueryFFmpegMajor() {
    const QString program = FFmpegProgram();
    if (program.isEmpty()) {
        return -1;
    }
    QProcess process;
    qel::PrepareChildStart(process);
    process.start(program, {QStringLiteral("-version")});
    if (!process.waitForFinished(kFFmpegVersionRunMs)) {
        process.kill();
        // Waits again after the kill so the child has ended before the QProcess goes out of scope.
        process.waitForFinished();
        return -1;
    }
    return FFmpegVersionMajor(QString::fromUtf8(process.readAllStandardOutput()));
}

// Set once by the first query; the future belongs to whoever holds gFFmpegVersionLock.
std::mutex gFFmpegVersionLock;
std::shared_future<int> gFFmpegVersion;
std::atomic<bool> gFFmpegVersionWaited{false};

std::shared_future<int> FFmpegVersionFuture() {
    std::lock_guard lock(gFFmpegVersionLock);
    // The future is valid only after the first call. The promise is shared with the task, so it
    // lives until set_value even after every caller has stopped waiting.
    if (!gFFmpegVersion.valid()) {
        auto promise = std::make_shared<std::promise<int>>();
        gFFmpegVersion = promise->get_future().share();
        QThreadPool::globalInstance()->start([promise] {
            int major = -1;
            try {
                major = QueryFFmpegMajor();
            } catch (...) {
                // Unknown: the recording uses the current spelling.
            }
            // Reached also when the query throws, so the future always becomes ready, with -1 when
            // the version is unknown.
            promise->set_value(major);
        });
    }
    return gFFmpegVersion;
}

}  // namespace

QString FFmpegProgram() {
    const QFileInfo local(QDir(ExecutableFolder()).filePath(QStringLiteral("ffmpeg")));
    if (local.isFile() && local.isExecutable()) {
        return local.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

int FFmpegVersionMajor(const QString& aText) {
    static const QString kMarker = QStringLiteral("ffmpeg version ");
    const qsizetype at = aText.indexOf(kMarker);
    if (at < 0) {
        return -1;
    }
    int major = -1;
    // Only ASCII digits: digitValue() also reads other scripts' digits.
    for (qsizetype i = at + kMarker.size();
         i < aText.size() && aText[i] >= u'0' && aText[i] <= u'9' && major < 10000; ++i) {
        major = std::max(major, 0) * 10 + (aText[i].unicode() - u'0');
    }
    return major;
}

void StartFFmpegVersionQuery() {
    FFmpegVersionFuture();
}

int FFmpegMajorVersion(int aWaitMs) {
    const std::shared_future<int> version = FFmpegVersionFuture();
    // exchange(true) lets only the first caller in the process wait. A negative wait counts as
    // zero.
    const int waitMs = gFFmpegVersionWaited.exchange(true) ? 0 : std::max(aWaitMs, 0);
    if (version.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) {
        return -1;
    }
    return version.get();
}

}  // namespace qel
