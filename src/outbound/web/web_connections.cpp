#include "outbound/web/web_connections.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/tick_count.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_server_socket.h"

namespace qel::web {

namespace {

constexpr int kStallCheckIntervalMs = 250;
// Room the receive buffer keeps beyond the request bounds: the port reads in blocks.
constexpr int32_t kReceiveSlack = 64 * 1024;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The port's boundary check: a complete or a refused request is handed on as one message.
// Answers the frame it found.
RqelRequestFrame CheckRequestBoundary(const RqelRequestLimits& aLimits, const char* aData,
                                      int32_t aSize, int32_t& aLength, RqelRequestScan& aScan) {
    RqelRequestFrame frame = GetRequestLength(aData, aSize, aLimits, aScan);
    if (frame.FStatus != RqelRequestFrame::Status::Incomplete) {
        aLength = frame.FLength;
    }
    return frame;
}

}  // namespace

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
               int32_t& aLength) {
        while (FBlanks < aSize && IsBlank(aData[FBlanks])) {
            ++FBlanks;
        }
        if (FBlanks == aSize) {
            FStartTick.reset();
        } else if (!FStartTick) {
            FStartTick = TickCount();
        }
        FFrame = CheckRequestBoundary(aLimits, aData, aSize, aLength, FScan);
        if (FFrame.FStatus != RqelRequestFrame::Status::Incomplete) {
            // The message is taken off the front.
            FBlanks = 0;
        }
    }
    std::optional<uint32_t> Since() const {
        if (FHandling > 0 || FClosing) {
            return std::nullopt;
        }
        return FStartTick ? *FStartTick : FIdleSince;
    }
};

QByteArray JSONResponseHeader(qsizetype aBodyLength) {
    QByteArray header;
    header.reserve(220);
    header.append("HTTP/1.1 200 OK\r\n");
    header.append("Access-Control-Allow-Origin: *\r\n");
    header.append(
        "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, user_id\r\n");
    header.append("Content-Length: ");
    header.append(QByteArray::number(static_cast<qlonglong>(aBodyLength)));
    header.append("\r\nContent-Type: application/json, charset=utf-8\r\n\r\n");
    return header;
}

// A connection whose framing also notes when its pending request began, and which keeps count
// of a failure its client repeats.
class WebConnection : public TlpmClientConnection {
public:
    WebConnection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
                  std::shared_ptr<RequestClock> aClock, const RqelRequestLimits& aLimits,
                  int32_t aPortId, WebConnections::LogLine aLog)
        : TlpmClientConnection(
              aSocket, std::move(aProcessDatagramEvent),
              [aClock, aLimits](const char* aData, int32_t aSize, int32_t& aLength) {
                  aClock->Frame(aLimits, aData, aSize, aLength);
              },
              aPortId),
          FClock(std::move(aClock)),
          FLog(std::move(aLog)) {}

    RequestClock& Clock() { return *FClock; }
    // Shared with the framing: it outlives a connection freed while its request is handled.
    std::shared_ptr<RequestClock> SharedClock() const { return FClock; }

    void LogFailure(const QString& aKind, const QString& aText) {
        const auto known =
            std::find_if(FFailures.begin(), FFailures.end(),
                         [&](const Failure& aFailure) { return aFailure.Kind == aKind; });
        if (known != FFailures.end()) {
            ++known->Repeats;
            known->RepeatsDiffer = known->RepeatsDiffer || aText != known->First;
            return;
        }
        if (FFailures.empty()) {
            // Taken now: a closed socket no longer knows its peer.
            FFailingPeer = PeerAddr();
        }
        FFailures.push_back({aKind, aText});
        FLog(aText);
    }
    void LogRepeats() {
        for (const Failure& failure : FFailures) {
            if (failure.Repeats == 0) {
                continue;
            }
            FLog((failure.RepeatsDiffer
                      ? QStringLiteral("%1 - and %2 more failures of this kind by %3")
                      : QStringLiteral("%1 - repeated %2 more times by %3"))
                     .arg(failure.First)
                     .arg(failure.Repeats)
                     .arg(FFailingPeer));
        }
        FFailures.clear();
    }

private:
    std::shared_ptr<RequestClock> FClock;
    const WebConnections::LogLine FLog;
    struct Failure {
        QString Kind;
        QString First;
        int64_t Repeats = 0;
        bool RepeatsDiffer = false;
    };
    // In the order first seen; the kinds are few (see LogFailure).
    std::vector<Failure> FFailures;
    QString FFailingPeer;
};

WebReply::WebReply(WebConnection* aConnection, bool aHttp, std::function<void(const QString&)> aLog)
    : FConnection(aConnection), FHttp(aHttp), FLog(std::move(aLog)) {}

void WebReply::Send(const QByteArray& aBody) {
    SendBytes(FHttp ? JSONResponseHeader(aBody.size()) + aBody : aBody + '#');
}

void WebReply::SendBytes(const QByteArray& aBytes) {
    if (FConnection) {
        FConnection->sendToClient(aBytes);
    }
}

void WebReply::Close() {
    if (FConnection) {
        FConnection->close();
    }
}

bool WebReply::Closing() const {
    return FConnection && FConnection->Closing();
}

void WebReply::LogFailure(const QString& aText) {
    LogFailure(aText, aText);
}

void WebReply::LogFailure(const QString& aKind, const QString& aText) {
    if (FConnection) {
        FConnection->LogFailure(aKind, aText);
    } else {
        FLog(aText);
    }
}

WebConnections::WebConnections(const RqelWebServerLimits& aLimits, LogLine aLog,
                               RequestHandler aHandler)
    : FLimits(aLimits), FLog(std::move(aLog)), FHandler(std::move(aHandler)) {
    const RqelRequestLimits requestLimits = FLimits.Request;
    FSocket = std::make_unique<TlpmServerSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) { ProcessDatagram(aSender, aDatagram); },
        // Each connection frames with a check of its own (see WebConnection).
        [requestLimits](const char* aData, int32_t aSize, int32_t& aLength) {
            RqelRequestScan scan;
            CheckRequestBoundary(requestLimits, aData, aSize, aLength, scan);
        },
        [requestLimits, maxUnsent = FLimits.MaxUnsentBytes, log = FLog](
            QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
            TlpmDatagramBoundaryCheckProc, int32_t aPortId) -> TlpmClientConnection* {
            auto* connection =
                new WebConnection(aSocket, std::move(aProcessDatagramEvent),
                                  std::make_shared<RequestClock>(), requestLimits, aPortId, log);
            connection->setMaxBufferSize(requestLimits.MaxRequestLine +
                                         requestLimits.MaxHeaderBlock + requestLimits.MaxBody +
                                         kReceiveSlack);
            connection->setMaxUnsentBytes(maxUnsent);
            return connection;
        });
    FSocket->setMultiThreaded(false);
    FSocket->OnClientConnected = [this](TlpmClientConnection* aClient) {
        OnClientConnected(aClient);
    };
    FSocket->OnClientDisconnected = [](TlpmClientConnection* aClient) {
        if (auto* connection = dynamic_cast<WebConnection*>(aClient)) {
            connection->LogRepeats();
        }
    };
    FStallTimer.setInterval(kStallCheckIntervalMs);
    connect(&FStallTimer, &QTimer::timeout, this, [this] { CloseStalledRequests(); });
}

WebConnections::~WebConnections() = default;

void WebConnections::Start(int32_t aPortNr) {
    FSocket->start(QStringLiteral("0.0.0.0"), QString::number(aPortNr));
    FStallTimer.start();
}

int32_t WebConnections::ListeningPort() const {
    if (FSocket->State() != SocketState::Listening) {
        return 0;
    }
    return FSocket->Port().toInt();
}

int32_t WebConnections::ConnectionCount() const {
    return FSocket->ClientCount();
}

void WebConnections::OnClientConnected(TlpmClientConnection* aClient) {
    if (FSocket->ClientCount() > FLimits.MaxConnections) {
        if (!FRefusingConnections) {
            FLog(QStringLiteral("TqelWebInterfaceServer: more than %1 connections, new ones are "
                                "closed")
                     .arg(FLimits.MaxConnections));
            FRefusingConnections = true;
        }
        aClient->close();
        return;
    }
    FRefusingConnections = false;
}

void WebConnections::CloseStalledRequests() {
    const uint32_t now = TickCount();
    for (int i = 0; i < FSocket->ClientCount(); ++i) {
        auto* connection = dynamic_cast<WebConnection*>(FSocket->getClient(i));
        if (connection == nullptr) {
            continue;
        }
        RequestClock& clock = connection->Clock();
        const std::optional<uint32_t> since = clock.Since();
        if (!since || now - *since < FLimits.RequestTimeoutMs) {
            continue;
        }
        FLog((clock.FStartTick ? QStringLiteral("TqelWebInterfaceServer: request from %1 not "
                                                "complete after %2 ms, connection closed")
                               : QStringLiteral("TqelWebInterfaceServer: no request from %1 for "
                                                "%2 ms, connection closed"))
                 .arg(connection->PeerAddr())
                 .arg(FLimits.RequestTimeoutMs));
        // Once: the close takes effect from the event loop.
        clock.FClosing = true;
        connection->close();
    }
}

// A request is read in its first turn: a burst of requests costs one pass no more than one
// turn each.
struct WebConnections::PendingRequest {
    QPointer<WebConnection> Connection;
    std::shared_ptr<RequestClock> Clock;
    QByteArray Message;
    RqelRequestFrame Frame;
    WebReply Reply;
    std::optional<RqelWebRequest> Request;
};

void WebConnections::ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram) {
    auto* connection = dynamic_cast<WebConnection*>(aSender);
    if (connection == nullptr) {
        return;
    }
    const std::shared_ptr<RequestClock> clock = connection->SharedClock();
    clock->FStartTick.reset();
    ++clock->FHandling;
    // Taken now: the port reuses its stream and framing for the next message.
    auto pending = std::make_shared<PendingRequest>(
        PendingRequest{connection, clock, aDatagram.data(), clock->FFrame,
                       WebReply(connection, clock->FFrame.FHttp, FLog), std::nullopt});
    // Behind requests that wait already; at once (the common case) when none does.
    if (!MayHandleAtOnce() || !HandleTurn(*pending)) {
        Wait(std::move(pending));
    }
}

bool WebConnections::MayHandleAtOnce() {
    if (!FWaiting.empty()) {
        return false;
    }
    if (!std::exchange(FAtOnceCounting, true)) {
        // Many clients' requests arrive in one pass of the event loop: together they get a turn.
        FAtOnceSince.start();
        QMetaObject::invokeMethod(
            this, [this] { FAtOnceCounting = false; }, Qt::QueuedConnection);
        return true;
    }
    return FAtOnceSince.elapsed() < kCommandTurnMs;
}

bool WebConnections::HandleTurn(PendingRequest& aRequest) {
    bool done = true;
    const auto handled = qScopeGuard([&] {
        if (!done) {
            return;
        }
        --aRequest.Clock->FHandling;
        aRequest.Clock->FIdleSince = TickCount();
        if (aRequest.Connection) {
            aRequest.Connection->resumeFraming();
        }
    });
    if (!aRequest.Request) {
        aRequest.Request = ReadWebRequest(aRequest.Message, aRequest.Frame);
        aRequest.Message.clear();
    }
    done = FHandler(*aRequest.Request, aRequest.Reply);
    return done;
}

void WebConnections::Wait(std::shared_ptr<PendingRequest> aRequest) {
    if (aRequest->Connection) {
        aRequest->Connection->pauseFraming();
    }
    FWaiting.push_back(std::move(aRequest));
    if (!std::exchange(FWaitingScheduled, true)) {
        QMetaObject::invokeMethod(
            this, [this] { HandleWaiting(); }, Qt::QueuedConnection);
    }
}

void WebConnections::HandleWaiting() {
    FWaitingScheduled = false;
    QElapsedTimer pass;
    pass.start();
    while (!FWaiting.empty() && pass.elapsed() < kCommandTurnMs) {
        std::shared_ptr<PendingRequest> request = std::move(FWaiting.front());
        FWaiting.pop_front();
        if (!HandleTurn(*request)) {
            Wait(std::move(request));
        }
    }
    if (!FWaiting.empty() && !std::exchange(FWaitingScheduled, true)) {
        QMetaObject::invokeMethod(
            this, [this] { HandleWaiting(); }, Qt::QueuedConnection);
    }
}

}  // namespace qel::web
