#include "outbound/web/web_turns.h"

#include <QScopeGuard>
#include <algorithm>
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
    if (!FInPass) {
        ScheduleWaiting();
    }
}

void WebTurns::ScheduleWaiting() {
    if (std::exchange(FWaitingScheduled, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { HandleWaiting(); }, Qt::QueuedConnection);
}

void WebTurns::HandleWaiting() {
    FWaitingScheduled = false;
    QElapsedTimer pass;
    pass.start();
    const QScopeGuard passOver([this] {
        FInPass = false;
        if (!FStarting.empty() || !FContinuing.empty()) {
            ScheduleWaiting();
        }
    });
    FInPass = true;
    // The new requests that waited when the pass began: those that their answers let in (a
    // connection's next request) wait for the next pass, so that they cannot starve the rest.
    for (size_t starting = FStarting.size();
         starting > 0 && !FStarting.empty() && pass.elapsed() < kCommandTurnMs; --starting) {
        std::shared_ptr<WebPendingRequest> request = std::move(FStarting.front());
        FStarting.pop_front();
        if (!Turn(*request, kFirstTurnMs)) {
            Wait(std::move(request), true);
        }
    }
    // Then the further turns in round, at least one a pass, within what the pass has left.
    bool first = true;
    for (size_t continuing = FContinuing.size(); continuing > 0 && !FContinuing.empty();
         --continuing) {
        if (!std::exchange(first, false) && pass.elapsed() >= kCommandTurnMs) {
            break;
        }
        const int left = kCommandTurnMs - static_cast<int>(pass.elapsed());
        std::shared_ptr<WebPendingRequest> request = std::move(FContinuing.front());
        FContinuing.pop_front();
        if (!Turn(*request, std::max(left, kFirstTurnMs))) {
            Wait(std::move(request), true);
        }
    }
}

}  // namespace qel::web
