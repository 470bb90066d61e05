#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "outbound/web/web_reply.h"
#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"

namespace qel::web {

class WebConnection;

// The first turn of a request: long enough for a short request to be answered whole, short
// enough that many new requests together do not keep one waiting.
constexpr int kFirstTurnMs = 2;

// A request framed off a connection and being answered, in one or more turns.
struct WebPendingRequest {
    QPointer<WebConnection> Connection;
    // The message until its first turn reads it.
    QByteArray Message;
    RqelRequestFrame Frame;
    WebReply Reply;
    std::optional<RqelWebRequest> Request;
};

// Answers requests in turns, so that a long request, or many, never hold the main thread much
// longer than a turn. A handler answers for the turn its reply gives it and returns false
// while commands are left; it is called again from the event loop with the same request and
// reply until it returns true. Meanwhile the request's connection frames and reads nothing.
//
// A new request runs its first turn at once, unless other new ones wait or the requests run
// at once since the event loop last came round took a turn's time together; otherwise it waits.
// Each pass of the event loop runs turns for about kCommandTurnMs: the first turns of new
// requests in their order, then the further turns of the others in round. So a short request
// is answered within a pass or two, however many long ones run.
//
// Main thread only; no lock. A handler may run the event loop.
class WebTurns : public QObject {
public:
    using Handler = std::function<bool(RqelWebRequest& aRequest, WebReply& aReply)>;

    explicit WebTurns(Handler aHandler) : FHandler(std::move(aHandler)) {}

    void Answer(std::shared_ptr<WebPendingRequest> aRequest);

private:
    // One turn of aMs; true once the request is done.
    bool Turn(WebPendingRequest& aRequest, int aMs);
    void Wait(std::shared_ptr<WebPendingRequest> aRequest, bool aStarted);
    // Turns of the waiting requests for one pass of the event loop.
    void HandleWaiting();
    void ScheduleWaiting();
    bool MayAnswerAtOnce();

    const Handler FHandler;
    // New requests, then those that had their first turn.
    std::deque<std::shared_ptr<WebPendingRequest>> FStarting;
    std::deque<std::shared_ptr<WebPendingRequest>> FContinuing;
    bool FWaitingScheduled = false;
    // Inside HandleWaiting, which schedules the next pass itself.
    bool FInPass = false;
    QElapsedTimer FAtOnceSince;
    bool FAtOnceCounting = false;
};

}  // namespace qel::web
