#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

class QObject;
class QTcpSocket;

namespace qel::test {

struct FakeHttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<QByteArray> headers;  // "Name: value"
    QByteArray body;
    // Keeps the connection open and never says anything.
    bool neverAnswer = false;
    // Answers this late, as a slow peer does.
    int delayMs = 0;
    // Closes the connection (after the delay) without a word.
    bool closeConnection = false;
    // Sent as it stands in place of the response (after the delay), then the connection is
    // closed: a peer that does not speak HTTP.
    QByteArray raw = {};
    // Writes the status line and headers, then the body one byte at a time, this many ms apart
    // (after the delay), as a peer on a poor line does; 0 writes it all at once.
    int trickleMs = 0;
};

struct RecordedHttpRequest {
    QByteArray requestLine;  // "POST /path HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The request target: "/path?query".
    QByteArray target() const;
    // The target without its query.
    QByteArray path() const;
    bool hasHeader(const QByteArray& name) const;
    // The value of the first header of that name (any case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
};

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) that runs on its own thread, so that a test
// may block in a client call on the main thread. It records every request and answers from a
// script: queued responses in order, then the handler (a peer that answers by path), then the
// default response.
// The server thread owns the sockets; mutex_ guards the script and the recorded requests.
class FakeHttpServer {
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString& path) const;

    void enqueue(FakeHttpResponse response);
    void setDefaultResponse(FakeHttpResponse response);
    // Runs on the server's thread for each request the script leaves to it.
    using Handler = std::function<FakeHttpResponse(const RecordedHttpRequest&)>;
    void setHandler(Handler handler);
    QList<RecordedHttpRequest> requests() const;
    // Responses written so far (a delayed one counts once it went out, a trickled one once its
    // last byte did; a closed connection does not count).
    int answered() const { return answered_; }

    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

private:
    FakeHttpResponse nextResponse(const RecordedHttpRequest& request);
    // Server thread: writes the bytes to the socket one at a time.
    void Trickle(QTcpSocket* socket, const QByteArray& bytes, bool close, int intervalMs);

    QThread thread_;
    QObject* worker_ = nullptr;
    std::atomic<quint16> port_{0};
    mutable std::mutex mutex_;
    std::deque<FakeHttpResponse> script_;
    FakeHttpResponse default_;
    Handler handler_;
    std::atomic<int> answered_{0};
    QList<RecordedHttpRequest> requests_;
};

}  // namespace qel::test
