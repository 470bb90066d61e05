#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

#include "fakes/fake_http_server.h"

namespace qel::test {

// A camera's live HLS stream on 127.0.0.1, served from segments that the installed ffmpeg makes
// once per test program from a generated picture (no camera): "/spool/live_hls/<id>.m3u8" is a
// live playlist that lists one more half-second segment every interval (a segment's length by
// default) from the first request on, without an end mark until finish(), so that a reader takes
// the stream at a camera's pace. On request it stops growing, answers late or closes connections.
// The playlist state is guarded by FLock: tests change it on the main thread, the server reads it
// on its own.
class FakeHlsCamera {
public:
    // aStreamID is the camera's Game On id. An interval shorter than a segment's half second
    // plays the stream faster than a camera would.
    explicit FakeHlsCamera(QString aStreamID = QStringLiteral("cam1"),
                           int aSegmentIntervalMs = 500);

    // False (with the reason in Error()) when ffmpeg could not make the segments.
    static bool Available();
    static QString Error();

    // "http://127.0.0.1:<port>", the Game On host.
    QString host() const;
    QString playlistUrl() const;
    FakeHttpServer& server() { return FServer; }
    // Segments in the generated stream.
    static int SegmentCount();

    // The playlist lists no further segment.
    void stopGrowing();
    // The playlist ends after the segments listed so far.
    void finish();
    // Every answer from now on comes this late.
    void setDelay(int aDelayMs);
    // Every connection from now on is closed without an answer.
    void setClosing(bool aClosing);
    // Requests for segment files so far.
    int segmentRequests() const;

private:
    FakeHttpResponse Answer(const RecordedHttpRequest& aRequest);
    // The segments listed now; FLock held.
    int ListedLocked();

    FakeHttpServer FServer;
    const QString FStreamID;
    const int FSegmentIntervalMs;
    mutable std::mutex FLock;
    QElapsedTimer FSinceFirstRequest;
    int FFrozenAt = -1;
    bool FFinished = false;
    int FDelayMs = 0;
    bool FClosing = false;
    int FSegmentRequests = 0;
};

}  // namespace qel::test
