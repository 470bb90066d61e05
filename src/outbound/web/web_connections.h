#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"

class QBuffer;
class TlpmClientConnection;
class TlpmPort;
class TlpmServerSocket;

namespace qel::web {

constexpr int kCommandTurnMs = 20;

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
    // How many of the request's commands were answered: a handler that answers in turns goes
    // on from there.
    size_t Answered() const { return FAnswered; }
    void setAnswered(size_t aValue) { FAnswered = aValue; }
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
    size_t FAnswered = 0;
    const std::function<void(const QString&)> FLog;
};

// The web interface's connections: listens, frames each request once (with the bounds of its
// limits), closes a connection whose request stalls or that stays silent, refuses connections
// beyond the cap and bounds what waits to be sent to a client. Each complete or refused request
// goes to the handler with its reply.
//
// A handler may answer a long request in turns of about kCommandTurnMs: it returns false to let
// the event loop run, and is called again with the same request and reply from the event loop
// until it returns true. Meanwhile the connection's later requests wait, and its time-out does
// not run. Requests that wait take their turns in order, and the turns of one pass of the event
// loop take about kCommandTurnMs together, however many clients wait.
//
// Threads: main thread only: the socket's events, the stall timer and the handler run there. A
// handler may run the event loop; each request keeps its own reply and clock. No locks.
class WebConnections : public QObject {
public:
    using RequestHandler = std::function<bool(const RqelWebRequest& aRequest, WebReply& aReply)>;
    using LogLine = std::function<void(const QString& aText)>;

    WebConnections(const RqelWebServerLimits& aLimits, LogLine aLog, RequestHandler aHandler);
    ~WebConnections() override;

    // Listens on 0.0.0.0 at aPortNr (0 takes a free port); raises when it cannot.
    void Start(int32_t aPortNr);
    // The port listened on; 0 when not listening.
    int32_t ListeningPort() const;
    int32_t ConnectionCount() const;

private:
    struct PendingRequest;
    void ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram);
    // One turn of a request; true once it is done.
    bool HandleTurn(PendingRequest& aRequest);
    // Turns of the waiting requests for one pass of the event loop.
    void HandleWaiting();
    void Wait(std::shared_ptr<PendingRequest> aRequest);
    // Whether a new request may run its first turn at once: none waits, and the requests run at
    // once since the event loop last came round took less than a turn together.
    bool MayHandleAtOnce();
    void OnClientConnected(TlpmClientConnection* aClient);
    void CloseStalledRequests();

    const RqelWebServerLimits FLimits;
    const LogLine FLog;
    const RequestHandler FHandler;
    std::unique_ptr<TlpmServerSocket> FSocket;
    QTimer FStallTimer;
    std::deque<std::shared_ptr<PendingRequest>> FWaiting;
    bool FWaitingScheduled = false;
    QElapsedTimer FAtOnceSince;
    bool FAtOnceCounting = false;
    // A burst of refused connections is logged once.
    bool FRefusingConnections = false;
};

}  // namespace qel::web
