#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "outbound/web/web_failure_log.h"
#include "outbound/web/web_request_framing.h"
#include "platform/tick_count.h"
#include "shared/lpm_client_connection.h"

class QTcpSocket;

namespace qel::web {

// What a connection's framing found of its next request: its frame, once it is complete or
// refused, and what the connection's time-out counts from: the first byte of the request now
// buffered, or else when the connection was accepted or last answered (blanks alone begin no
// request). The time-out does not run while a request of the connection is handled.
// Both it and the framing go on from where the last arrival left them.
struct RequestClock {
    RqelRequestFrame FFrame;
    RqelRequestScan FScan;
    // Blanks at the front of the pending bytes, as far as known.
    int32_t FBlanks = 0;
    std::optional<uint32_t> FStartTick;
    uint32_t FIdleSince = TickCount();
    int FHandling = 0;
    bool FClosing = false;

    void Frame(const RqelRequestLimits& aLimits, const char* aData, int32_t aSize,
               int32_t& aLength);
    std::optional<uint32_t> Since() const {
        if (FHandling > 0 || FClosing) {
            return std::nullopt;
        }
        return FStartTick ? *FStartTick : FIdleSince;
    }
};

struct WebPendingRequest;

// One connection of the web interface: its framing notes when its pending request began, it
// counts the failures its client repeats, and it lives on while its requests are answered,
// also after its client left (the answers then go nowhere), so that every request received
// before the client left runs as the first one did.
//
// Main thread only; no lock.
class WebConnection : public TlpmClientConnection {
public:
    WebConnection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
                  const RqelRequestLimits& aLimits, int32_t aPortId, WebFailureLog::LogLine aLog);

    RequestClock& Clock() { return FClock; }
    WebFailureLog& Failures() { return FFailures; }
    // The client's address, taken at the accept: a closed socket no longer knows its peer.
    const QString& Peer() const { return FPeer; }

    // A request framed off the connection is being answered: until it is done, the
    // connection's time-out does not run and the connection is not freed.
    void RequestBegins();
    // Its last turn is over: the framing goes on with the requests behind it, and a connection
    // whose client left logs its failure counts once no request is left.
    void RequestDone();

    // The client left while a request of its was answered: the rest runs to its end.
    void setDeparted() { FDeparted = true; }

    // A new request that waits while the connection's unsent answers are over their share:
    // nothing is framed behind it, and the connection's time-out counts from the hold (the
    // owner restarts it while the output drains).
    void Hold(std::shared_ptr<WebPendingRequest> aRequest);
    bool Holding() const { return FHeld != nullptr; }
    std::shared_ptr<WebPendingRequest> TakeHeld() { return std::move(FHeld); }
    // Bytes of answers waiting in the socket.
    qint64 UnsentBytes() const;

private:
    std::shared_ptr<WebPendingRequest> FHeld;
    RequestClock FClock;
    WebFailureLog FFailures;
    QString FPeer;
    bool FDeparted = false;
};

}  // namespace qel::web
