/*
 * Runs ffmpeg once per process to make an HLS stream in a temporary folder, reads its playlist and
 * keeps each segment's EXTINF duration and bytes in memory under the names segment0.ts,
 * segment1.ts and so on. Each FakeHlsCamera serves that shared stream through a FakeHttpServer
 * handler: Answer() builds a live playlist from ListedLocked(), which counts the segments listed
 * from the time since the first request, or returns the count frozen by stopGrowing()/finish().
 * FLock guards the state that the setters change on the test thread and that Answer() reads on the
 * server's thread.
 */
#include "fakes/fake_hls_camera.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace qel::test {

namespace {

// Name is the name this fake serves, not ffmpeg's file name.
struct HlsSegment {
    QByteArray Duration;  // as the EXTINF line gives it
    QByteArray Name;
    QByteArray Data;
};

// The generated stream: made once per program, kept for its whole run.
struct HlsSource {
    std::vector<HlsSegment> Segments;
    // Empty on success; Available() tests exactly that.
    QString Error;
};

HlsSource MakeHlsSource() {
    HlsSource source;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        source.Error = QStringLiteral("no ffmpeg on the PATH");
        return source;
    }
    // The folder is removed when this function returns, so every segment's bytes are read into
    // memory first.
    QTemporaryDir folder;
    const QString playlist = folder.filePath(QStringLiteral("source.m3u8"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Ten frames a second with a key frame every half second: half-second segments, so that
    // ffmpeg reloads the playlist and reports its progress about twice a second.
    QStringList arguments = QStringLiteral(
                                "-nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 "
                                "-t 30 -c:v libx264 -g 5 -f hls -hls_time 0.5 -hls_list_size 0")
                                .split(QLatin1Char(' '));
    // The playlist path is the last argument, ffmpeg's output.
    arguments << playlist;
    process.start(ffmpeg, arguments);
    // A run that takes longer than 60 s or exits with a nonzero code fails, with ffmpeg's merged
    // output as the reason.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        source.Error = QStringLiteral("ffmpeg could not make the stream: ") +
                       QString::fromUtf8(process.readAll());
        return source;
    }
    QFile list(playlist);
    if (!list.open(QIODevice::ReadOnly)) {
        source.Error = QStringLiteral("no playlist");
        return source;
    }
    QByteArray duration;
    // An EXTINF line sets the duration for the next file line; other tag lines are skipped. The
    // duration is the text after the 8-character prefix, kept as it stands.
    for (const QByteArray& raw : list.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:")) {
            duration = line.mid(8);
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            QFile segment(folder.filePath(QString::fromUtf8(line)));
            if (!segment.open(QIODevice::ReadOnly)) {
                source.Error = QStringLiteral("segment missing: ") + QString::fromUtf8(line);
                return source;
            }
            // The index names the segments in order: the first is segment0.ts.
            source.Segments.push_back(
                {duration,
                 "segment" + QByteArray::number(static_cast<int>(source.Segments.size())) + ".ts",
                 segment.readAll()});
        }
    }
    // An empty playlist is an error too, so Available() only holds with at least one segment.
    if (source.Segments.empty()) {
        source.Error = QStringLiteral("no segments");
    }
    return source;
}

// A function-local static: the first call runs ffmpeg, C++ makes that initialisation happen once,
// and every camera in the program shares the result.
const HlsSource& Source() {
    static const HlsSource source = MakeHlsSource();
    return source;
}

}  // namespace

FakeHlsCamera::FakeHlsCamera(QString aStreamID, int aSegmentIntervalMs)
    : FStreamID(std::move(aStreamID)), FSegmentIntervalMs(std::max(aSegmentIntervalMs, 1)) {
    FServer.setHandler([this](const RecordedHttpRequest& aRequest) { return Answer(aRequest); });
}

bool FakeHlsCamera::Available() {
    return Source().Error.isEmpty();
}

QString FakeHlsCamera::Error() {
    return Source().Error;
}

int FakeHlsCamera::SegmentCount() {
    return static_cast<int>(Source().Segments.size());
}

QString FakeHlsCamera::host() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FServer.port());
}

QString FakeHlsCamera::playlistUrl() const {
    return FServer.url(QStringLiteral("/spool/live_hls/") + FStreamID + QStringLiteral(".m3u8"));
}

void FakeHlsCamera::stopGrowing() {
    // Freezes at the count listed now; before any request that count is 0, and the playlist then
    // stays empty.
    std::lock_guard lock(FLock);
    FFrozenAt = ListedLocked();
}

void FakeHlsCamera::finish() {
    std::lock_guard lock(FLock);
    // finish() freezes the count the same way and also makes the playlist end with an end mark.
    FFrozenAt = ListedLocked();
    FFinished = true;
}

void FakeHlsCamera::setDelay(int aDelayMs) {
    std::lock_guard lock(FLock);
    FDelayMs = aDelayMs;
}

void FakeHlsCamera::setClosing(bool aClosing) {
    std::lock_guard lock(FLock);
    FClosing = aClosing;
}

int FakeHlsCamera::segmentRequests() const {
    std::lock_guard lock(FLock);
    return FSegmentRequests;
}

// With an interval of 500 ms and 1250 ms since the first request, 1250 / 500 = 2, plus one gives 3
// segments, capped at SegmentCount(); before the first request nothing is listed.
int FakeHlsCamera::ListedLocked() {
    if (FFrozenAt >= 0) {
        return FFrozenAt;
    }
    if (!FSinceFirstRequest.isValid()) {
        return 0;
    }
    const auto grown = static_cast<int>(FSinceFirstRequest.elapsed() / FSegmentIntervalMs) + 1;
    return std::min(grown, SegmentCount());
}

// Runs on the server's thread. The delay is set before the closing check, so a closing answer
// waits as well.
FakeHttpResponse FakeHlsCamera::Answer(const RecordedHttpRequest& aRequest) {
    std::lock_guard lock(FLock);
    FakeHttpResponse response;
    response.delayMs = FDelayMs;
    // Returns before the clock starts, so requests refused while closing do not start the stream.
    if (FClosing) {
        response.closeConnection = true;
        return response;
    }
    // Any first request starts the clock, so the first playlist already lists one segment.
    if (!FSinceFirstRequest.isValid()) {
        FSinceFirstRequest.start();
    }
    const QByteArray path = aRequest.path();
    const QByteArray folder = "/spool/live_hls/";
    const std::vector<HlsSegment>& segments = Source().Segments;
    // Computed once, so the playlist and the segment lookup in this answer agree on the count.
    const int listed = ListedLocked();
    if (path == folder + FStreamID.toUtf8() + ".m3u8") {
        QByteArray list =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
        for (int i = 0; i < listed; ++i) {
            const HlsSegment& segment = segments[static_cast<size_t>(i)];
            list += "#EXTINF:" + segment.Duration + "\n" + segment.Name + "\n";
        }
        if (FFinished) {
            list += "#EXT-X-ENDLIST\n";
        }
        response.headers = {"Content-Type: application/vnd.apple.mpegurl"};
        response.body = list;
        return response;
    }
    // Only segments listed now are served and counted; a segment not listed yet gets 404 like any
    // unknown path.
    for (int i = 0; i < listed; ++i) {
        const HlsSegment& segment = segments[static_cast<size_t>(i)];
        if (path == folder + segment.Name) {
            ++FSegmentRequests;
            response.headers = {"Content-Type: video/mp2t"};
            response.body = segment.Data;
            return response;
        }
    }
    response.status = 404;
    response.reason = "Not Found";
    return response;
}

}  // namespace qel::test
