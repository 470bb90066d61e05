#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "outbound/web/web_reply.h"
#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"
#include "outbound/web/web_turns.h"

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
    // Clients that left while their requests are still answered: they hold no place under
    // MaxConnections, and the requests of those beyond this many are not run.
    int32_t MaxDepartedClients = 16;
    // Answers waiting to be sent to one connection: any whole answer fits, while a client that
    // does not read is cut off.
    int64_t MaxUnsentBytes = 64 * 1024 * 1024;
    // Answers waiting to be sent to all connections together. Once they pass it, a new request
    // of a connection that holds more than its share (the budget divided among the connections
    // with answers waiting) waits until its client has read enough.
    int64_t MaxUnsentBytesTotal = 128 * 1024 * 1024;
};

class WebConnection;

// The web interface's connections: listens, frames each request once (with the bounds of its
// limits), closes a connection whose request stalls or that stays silent, refuses connections
// beyond the cap and bounds what waits to be sent to a client and to all of them. Each complete
// or refused request goes to the handler with its reply, in turns (see WebTurns).
//
// A request received before its client left is answered as any other (its answers go
// nowhere), also those behind it on the connection; the connection lives on until they are
// done, within MaxDepartedClients.
//
// Threads: main thread only: the socket's events, the stall timer and the handler run there. A
// handler may run the event loop; each request keeps its own reply. No locks.
class WebConnections : public QObject {
public:
    using RequestHandler = WebTurns::Handler;
    using LogLine = std::function<void(const QString& aText)>;

    WebConnections(const RqelWebServerLimits& aLimits, LogLine aLog, RequestHandler aHandler);
    ~WebConnections() override;

    // Listens on 0.0.0.0 at aPortNr (0 takes a free port); raises when it cannot.
    void Start(int32_t aPortNr);
    // The port listened on; 0 when not listening.
    int32_t ListeningPort() const;
    // Open connections, and those whose client left while their requests are still answered.
    int32_t ConnectionCount() const;

private:
    void ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram);
    // Over MaxUnsentBytesTotal together, and aConnection's own unsent answers over its share.
    bool OverShare(const WebConnection& aConnection) const;
    // Hands the connection's held request to the turns, from the event loop.
    void ReleaseHeld(WebConnection& aConnection);
    void OnOutputDrained(WebConnection& aConnection);
    void OnClientConnected(TlpmClientConnection* aClient);
    void OnClientLeft(WebConnection& aConnection);
    // A connection of a client that left is freed: with room under the bound again, a burst of
    // refusals ends.
    void OnDepartedFreed();
    // Connections of clients that left, or only those whose requests still run.
    int32_t DepartedCount(bool aRunningOnly) const;
    void CloseStalledRequests();
    // Once no connection has been open for a while after a burst of them, gives the memory
    // their requests and answers took back to the system.
    void TrimAfterBurst();

    const RqelWebServerLimits FLimits;
    const LogLine FLog;
    WebTurns FTurns;
    std::unique_ptr<TlpmServerSocket> FSocket;
    QTimer FStallTimer;
    // Connections whose client left while their requests are answered, or end (those beyond
    // MaxDepartedClients); freed by themselves once done.
    std::vector<QPointer<WebConnection>> FDeparted;
    // Clients that left whose requests were not run because too many such run: the first is
    // logged, the rest counted until none runs any more.
    int64_t FDepartedRefused = 0;
    // A burst of refused connections is logged once.
    bool FRefusingConnections = false;
    // Connections came since the last trim; the tick count when one was last seen open.
    bool FTrimDue = false;
    uint32_t FLastOpenTick = 0;
};

}  // namespace qel::web
