/*
 * Runs a QTcpServer on its own thread and answers HTTP/1.1 requests there. Each connection
 * collects bytes in its own buffer; TakeRequest() cuts complete requests off the front,
 * nextResponse() records each one and picks the answer under mutex_ (queued script, then handler,
 * then default), and the answer is written after its delay by a timer whose context is the socket,
 * or dripped byte by byte by Trickle(). Serialise() builds the response bytes. The constructor and
 * destructor block until the server thread has built or deleted the worker that owns the server.
 */
#include "fakes/fake_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace qel::test {

namespace {

// The limit for a head with no end yet and for a declared Content-Length; a request past it marks
// the connection broken.
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

// Cuts one complete request off the front of aBuffer. False while it is incomplete; aBroken
// is set for a request that can never be parsed.
bool TakeRequest(QByteArray& aBuffer, RecordedHttpRequest& aRequest, bool& aBroken) {
    // The head is split on '\n' and each line trimmed, which also removes the '\r'. Lines without
    // a colon, or starting with one, are skipped; the last Content-Length wins, and text that is
    // not a number gives 0.
    const qsizetype headEnd = aBuffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        aBroken = aBuffer.size() > kMaxRequestBytes;
        return false;
    }
    const QList<QByteArray> lines = aBuffer.left(headEnd).split('\n');
    RecordedHttpRequest request;
    request.requestLine = lines.value(0).trimmed();
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            contentLength = value.toLongLong();
        }
    }
    // A negative or oversized body length can never be read, so the caller aborts the connection.
    if (contentLength < 0 || contentLength > kMaxRequestBytes) {
        aBroken = true;
        return false;
    }
    // For example, with the blank line at offset 100 and a Content-Length of 5, 100 + 4 + 5 = 109
    // bytes are needed.
    const qsizetype total = headEnd + 4 + contentLength;
    if (aBuffer.size() < total) {
        return false;
    }
    request.body = aBuffer.mid(headEnd + 4, contentLength);
    // Removes the request it took, so the next pipelined request starts the buffer.
    aBuffer.remove(0, total);
    aRequest = std::move(request);
    return true;
}

// Content-Length always comes from the body's size, for example "Content-Length: 0" for an empty
// body, so a scripted answer does not set it itself.
QByteArray Serialise(const FakeHttpResponse& aResponse) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(aResponse.status) + ' ' + aResponse.reason + "\r\n";
    for (const QByteArray& header : aResponse.headers) {
        out += header + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(aResponse.body.size()) + "\r\n\r\n";
    out += aResponse.body;
    return out;
}

}  // namespace

QByteArray RecordedHttpRequest::target() const {
    // The second space-separated field of the request line; empty when the line has fewer fields.
    const QList<QByteArray> parts = requestLine.split(' ');
    return parts.value(1);
}

QByteArray RecordedHttpRequest::path() const {
    const QByteArray whole = target();
    // For example "/a?b=1" gives "/a".
    const qsizetype query = whole.indexOf('?');
    return query < 0 ? whole : whole.left(query);
}

bool RecordedHttpRequest::hasHeader(const QByteArray& name) const {
    // A linear scan, case-insensitive, so the first header of that name wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArray RecordedHttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

FakeHttpServer::FakeHttpServer() {
    worker_ = new QObject;
    // Blocking until the lambda has run means port_ is set when the constructor returns. Port 0
    // asks the system for a free port, and the server, a child of worker_, dies with it.
    worker_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            auto* server = new QTcpServer(worker_);
            server->listen(QHostAddress::LocalHost, 0);
            port_ = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, worker_, [this, server] {
                // Takes every pending connection, as one signal may stand for several.
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // One buffer per connection, owned by the readyRead lambda, so bytes of a
                    // request split across reads are kept together.
                    auto buffer = std::make_shared<QByteArray>();
                    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                     &QObject::deleteLater);
                    QObject::connect(
                        socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                            buffer->append(socket->readAll());
                            RecordedHttpRequest request;
                            bool broken = false;
                            // Several requests in one read are answered in turn. A neverAnswer
                            // response is still recorded in nextResponse(), but nothing is ever
                            // written for it.
                            while (TakeRequest(*buffer, request, broken)) {
                                const FakeHttpResponse response = nextResponse(request);
                                if (response.neverAnswer) {
                                    continue;
                                }
                                // The socket as context: a closed one drops the late answer.
                                const bool close =
                                    response.closeConnection || !response.raw.isEmpty();
                                // closeConnection writes nothing, raw writes its bytes as they
                                // stand and then closes, anything else is serialised.
                                QByteArray bytes = response.closeConnection ? QByteArray()
                                                   : response.raw.isEmpty() ? Serialise(response)
                                                                            : response.raw;
                                const int trickleMs = response.trickleMs;
                                QTimer::singleShot(response.delayMs, socket,
                                                   [this, socket, bytes, close, trickleMs] {
                                                       // Only answers with bytes are trickled; a close with
                                                       // nothing to write disconnects at once.
                                                       if (trickleMs > 0 && !bytes.isEmpty()) {
                                                           Trickle(socket, bytes, close, trickleMs);
                                                           return;
                                                       }
                                                       if (!bytes.isEmpty()) {
                                                           socket->write(bytes);
                                                           ++answered_;
                                                       }
                                                       if (close) {
                                                           socket->disconnectFromHost();
                                                       }
                                                   });
                            }
                            // Requests completed before the broken one have already been answered
                            // when the connection is aborted.
                            if (broken) {
                                socket->abort();
                            }
                        });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

FakeHttpServer::~FakeHttpServer() {
    // The worker is deleted on its own thread, taking the server and its sockets with it, before
    // the thread is stopped.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString FakeHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_.load()).arg(path);
}

void FakeHttpServer::enqueue(FakeHttpResponse response) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(response));
}

void FakeHttpServer::setDefaultResponse(FakeHttpResponse response) {
    std::lock_guard lock(mutex_);
    default_ = std::move(response);
}

void FakeHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QList<RecordedHttpRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The request is recorded before any answer is chosen, so requests() also lists requests answered
// by neverAnswer. Queued responses are used first in, first out.
FakeHttpResponse FakeHttpServer::nextResponse(const RecordedHttpRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        if (!script_.empty()) {
            FakeHttpResponse response = std::move(script_.front());
            script_.pop_front();
            return response;
        }
        if (!handler_) {
            return default_;
        }
        // Copied under the lock so that the call can run without it.
        handler = handler_;
    }
    // Outside the lock: the handler may ask the server what it recorded.
    return handler(request);
}

void FakeHttpServer::Trickle(QTcpSocket* socket, const QByteArray& bytes, bool close,
                             int intervalMs) {
    // The head goes at once, as the peers we meet send it; then the body drips.
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    // sent starts after the head; bytes without a blank line, such as raw ones, start at 0 and are
    // all dripped.
    auto sent = std::make_shared<qsizetype>(headEnd < 0 ? 0 : headEnd + 4);
    socket->write(bytes.left(*sent));
    // A child of the socket: it stops when the client hangs up.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, bytes, close, sent] {
        // Each tick writes one byte and moves the shared counter on. With a 3-byte body this takes
        // 3 ticks; with no body, one tick writes nothing and counts the answer.
        socket->write(bytes.mid((*sent)++, 1));
        if (*sent < bytes.size()) {
            return;
        }
        timer->stop();
        ++answered_;
        if (close) {
            socket->disconnectFromHost();
        }
    });
    timer->start(intervalMs);
}

// Listening on port 0 and closing again gives a port the system had free, on which nothing listens
// when this returns.
quint16 FakeHttpServer::closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

}  // namespace qel::test
