/*
 * Tracks when each web connection's next request began and whether a request of its is being
 * handled. On every arrival, RequestClock::Frame finds the end of the request and the start of its
 * bytes. RequestBegins, RequestDone and Hold bracket the handling, so that Since() pauses the
 * time-out while a request runs and restarts it from the idle tick afterwards.
 */
#include "outbound/web/web_connection.h"

#include <QAbstractSocket>

#include "outbound/web/web_turns.h"

namespace qel::web {

namespace {

bool IsBlank(char c) {
    // The cast keeps bytes of 0x80 and above from counting as blanks; only control characters and
    // the space do.
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

void RequestClock::Frame(const RqelRequestLimits& aLimits, const char* aData, int32_t aSize,
                         int32_t& aLength) {
    // The scan resumes at FBlanks, so blanks that were already counted are not scanned again on
    // the next arrival.
    while (FBlanks < aSize && IsBlank(aData[FBlanks])) {
        ++FBlanks;
    }
    // When only blanks are buffered, no request has begun and Since() falls back to FIdleSince.
    if (FBlanks == aSize) {
        FStartTick.reset();
    } else if (!FStartTick) {
        FStartTick = TickCount();
    }
    FFrame = GetRequestLength(aData, aSize, aLimits, FScan);
    if (FFrame.FStatus != RqelRequestFrame::Status::Incomplete) {
        // The port takes the message off the front.
        aLength = FFrame.FLength;
        FBlanks = 0;
    }
}

WebConnection::WebConnection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
                             const RqelRequestLimits& aLimits, int32_t aPortId,
                             WebFailureLog::LogLine aLog)
    : TlpmClientConnection(
          aSocket, std::move(aProcessDatagramEvent),
          // Called from the socket's events only, once the connection is built.
          [this, aLimits](const char* aData, int32_t aSize, int32_t& aLength) {
              FClock.Frame(aLimits, aData, aSize, aLength);
          },
          aPortId),
      FFailures(std::move(aLog)),
      FPeer(PeerAddr()) {}

void WebConnection::Hold(std::shared_ptr<WebPendingRequest> aRequest) {
    pauseFraming();
    FHeld = std::move(aRequest);
    // Clearing the start tick makes the time-out count from the hold rather than from the
    // request's first byte.
    FClock.FStartTick.reset();
    FClock.FIdleSince = TickCount();
}

qint64 WebConnection::UnsentBytes() const {
    const QAbstractSocket* socket = GetSocket();
    return socket ? socket->bytesToWrite() : 0;
}

void WebConnection::RequestBegins() {
    FClock.FStartTick.reset();
    ++FClock.FHandling;
    beginAnswer();
}

void WebConnection::RequestDone() {
    // This pairs with the increment in RequestBegins; the time-out runs again only when every
    // begun request is done.
    --FClock.FHandling;
    FClock.FIdleSince = TickCount();
    resumeFraming();
    // Freed later, from the event loop, once no answer is open.
    endAnswer();
    if (FDeparted && !Answering()) {
        FFailures.LogRepeats();
    }
}

}  // namespace qel::web
