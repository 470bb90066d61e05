#include "outbound/web/web_turns.h"

#include <QScopeGuard>
#include <utility>

#include "outbound/web/web_connection.h"

namespace qel::web {

void WebTurns::Answer(std::shared_ptr<WebPendingRequest> aRequest) {
    if (!FStarting.empty() || !MayAnswerAtOnce()) {
        Wait(std::move(aRequest), false);
    } else if (!Turn(*aRequest, kFirstTurnMs)) {
        Wait(std::move(aRequest), true);
    }
}

bool WebTurns::MayAnswerAtOnce() {
    if (!std::exchange(FAtOnceCounting, true)) {
        // Many clients' requests arrive in one pass of the event loop: together they get a turn.
        FAtOnceSince.start();
        QMetaObject::invokeMethod(
            this, [this] { FAtOnceCounting = false; }, Qt::QueuedConnection);
        return true;
    }
    return FAtOnceSince.elapsed() < kCommandTurnMs;
}

bool WebTurns::Turn(WebPendingRequest& aRequest, int aMs) {
    bool done = true;
    const auto handled = qScopeGuard([&] {
        if (done && aRequest.Connection) {
            aRequest.Connection->RequestDone();
        }
    });
    if (aRequest.Reply.Closing()) {
        // Nothing of it would reach the client.
        return true;
    }
    if (!aRequest.Request) {
        aRequest.Request = ReadWebRequest(aRequest.Message, aRequest.Frame);
        aRequest.Message = QByteArray();
    }
    aRequest.Reply.StartTurn(aMs);
    done = FHandler(*aRequest.Request, aRequest.Reply);
    return done;
}

void WebTurns::Wait(std::shared_ptr<WebPendingRequest> aRequest, bool aStarted) {
    if (aRequest->Connection) {
        aRequest->Connection->pauseFraming();
    }
    (aStarted ? FContinuing : FStarting).push_back(std::move(aRequest));
    if (!std::exchange(FWaitingScheduled, true)) {
        QMetaObject::invokeMethod(
            this, [this] { HandleWaiting(); }, Qt::QueuedConnection);
    }
}

void WebTurns::HandleWaiting() {
    FWaitingScheduled = false;
    QElapsedTimer pass;
    pass.start();
    while ((!FStarting.empty() || !FContinuing.empty()) && pass.elapsed() < kCommandTurnMs) {
        const bool starting = !FStarting.empty();
        std::deque<std::shared_ptr<WebPendingRequest>>& queue = starting ? FStarting : FContinuing;
        std::shared_ptr<WebPendingRequest> request = std::move(queue.front());
        queue.pop_front();
        if (!Turn(*request, starting ? kFirstTurnMs : kCommandTurnMs)) {
            Wait(std::move(request), true);
        }
    }
    if ((!FStarting.empty() || !FContinuing.empty()) && !std::exchange(FWaitingScheduled, true)) {
        QMetaObject::invokeMethod(
            this, [this] { HandleWaiting(); }, Qt::QueuedConnection);
    }
}

}  // namespace qel::web
