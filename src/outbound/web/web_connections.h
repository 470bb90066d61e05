#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"

class QBuffer;
class TlpmClientConnection;
class TlpmPort;
class TlpmServerSocket;

namespace qel::web {

struct RqelWebServerLimits {
    RqelRequestLimits Request;
    // A connection whose request is not complete this long after its first byte, or that sends
    // nothing this long after it was accepted or last answered, is closed.
    uint32_t RequestTimeoutMs = 10000;
    int32_t MaxConnections = 64;
    // Answers waiting to be sent to one connection: any whole answer fits, while a client that
    // does not read is cut off.
    int64_t MaxUnsentBytes = 64 * 1024 * 1024;
};

// The bytes written in front of an HTTP answer body of aBodyLength bytes.
QByteArray JSONResponseHeader(qsizetype aBodyLength);

class WebConnection;
class WebConnections;

// The way back to the client of one request. A command may run the event loop, and the client
// may leave meanwhile: every call then does nothing.
class WebReply {
public:
    WebReply(WebConnection* aConnection, bool aHttp, std::function<void(const QString&)> aLog);

    bool Http() const { return FHttp; }
    // One answer: over HTTP with its header, raw followed by "#".
    void Send(const QByteArray& aBody);
    // Bytes as they stand.
    void SendBytes(const QByteArray& aBytes);
    void Close();
    // True once the server closes the connection, or cut it off because its client does not
    // read: the rest of the request is not worth running. A client that merely left does not
    // count: what it sent still runs.
    bool Closing() const;
    // A failure of the request: the first of its kind on this connection is logged, later ones
    // of that kind only counted, and the counts logged when the connection ends. The kind is
    // the text unless given (a failure that names what the client sent is of a fixed kind, so
    // that varying names cannot flood the log). Logged as it is once the client has left.
    void LogFailure(const QString& aText);
    void LogFailure(const QString& aKind, const QString& aText);

private:
    QPointer<WebConnection> FConnection;
    const bool FHttp;
    const std::function<void(const QString&)> FLog;
};

// The web interface's connections: listens, frames each request once (with the bounds of its
// limits), closes a connection whose request stalls or that stays silent, refuses connections
// beyond the cap and bounds what waits to be sent to a client. Each complete or refused request
// goes to the handler with its reply.
//
// Threads: main thread only: the socket's events, the stall timer and the handler run there. A
// handler may run the event loop; each request keeps its own reply and clock. No locks.
class WebConnections : public QObject {
public:
    using RequestHandler = std::function<void(const RqelWebRequest& aRequest, WebReply& aReply)>;
    using LogLine = std::function<void(const QString& aText)>;

    WebConnections(const RqelWebServerLimits& aLimits, LogLine aLog, RequestHandler aHandler);
    ~WebConnections() override;

    // Listens on 0.0.0.0 at aPortNr (0 takes a free port); raises when it cannot.
    void Start(int32_t aPortNr);
    // The port listened on; 0 when not listening.
    int32_t ListeningPort() const;
    int32_t ConnectionCount() const;

private:
    void ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram);
    void OnClientConnected(TlpmClientConnection* aClient);
    void CloseStalledRequests();

    const RqelWebServerLimits FLimits;
    const LogLine FLog;
    const RequestHandler FHandler;
    std::unique_ptr<TlpmServerSocket> FSocket;
    QTimer FStallTimer;
    // A burst of refused connections is logged once.
    bool FRefusingConnections = false;
};

}  // namespace qel::web
