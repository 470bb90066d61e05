#include "outbound/web/web_connections.h"

#include <malloc.h>

#include <QBuffer>
#include <QTcpSocket>
#include <algorithm>
#include <optional>

#include "outbound/web/web_connection.h"
#include "platform/tick_count.h"
#include "shared/lpm_server_socket.h"

namespace qel::web {

namespace {

constexpr int kStallCheckIntervalMs = 250;
// Room the receive buffer keeps beyond the request bounds: the port reads in blocks.
constexpr int32_t kReceiveSlack = 64 * 1024;
// No connection for this long ends a burst: clients that poll now and then trim seldom.
constexpr uint32_t kTrimQuietMs = 2000;

}  // namespace

WebConnections::WebConnections(const RqelWebServerLimits& aLimits, LogLine aLog,
                               RequestHandler aHandler)
    : FLimits(aLimits), FLog(std::move(aLog)), FTurns(std::move(aHandler)) {
    const RqelRequestLimits requestLimits = FLimits.Request;
    FSocket = std::make_unique<TlpmServerSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) { ProcessDatagram(aSender, aDatagram); },
        // Each connection frames with a check of its own (see WebConnection).
        [requestLimits](const char* aData, int32_t aSize, int32_t& aLength) {
            RqelRequestScan scan;
            const RqelRequestFrame frame = GetRequestLength(aData, aSize, requestLimits, scan);
            if (frame.FStatus != RqelRequestFrame::Status::Incomplete) {
                aLength = frame.FLength;
            }
        },
        [requestLimits, maxUnsent = FLimits.MaxUnsentBytes, log = FLog](
            QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
            TlpmDatagramBoundaryCheckProc, int32_t aPortId) -> TlpmClientConnection* {
            auto* connection = new WebConnection(aSocket, std::move(aProcessDatagramEvent),
                                                 requestLimits, aPortId, log);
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
    FSocket->OnClientDisconnected = [this](TlpmClientConnection* aClient) {
        if (auto* connection = dynamic_cast<WebConnection*>(aClient)) {
            OnClientLeft(*connection);
        }
    };
    FStallTimer.setInterval(kStallCheckIntervalMs);
    connect(&FStallTimer, &QTimer::timeout, this, [this] {
        CloseStalledRequests();
        TrimAfterBurst();
    });
}

WebConnections::~WebConnections() {
    // The listening socket frees the open connections; those of clients that left are ours.
    for (const QPointer<WebConnection>& connection : FDeparted) {
        if (!connection) {
            continue;
        }
        QObject::disconnect(connection, nullptr, this, nullptr);
        QAbstractSocket* socket = connection->GetSocket();
        const bool inSignal = connection->InSocketSignal();
        delete connection.data();
        if (socket && inSignal) {
            socket->deleteLater();
        } else {
            delete socket;
        }
    }
}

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
    return FSocket->ClientCount() + DepartedCount(false);
}

int32_t WebConnections::DepartedCount(bool aRunningOnly) const {
    return static_cast<int32_t>(std::count_if(
        FDeparted.begin(), FDeparted.end(), [aRunningOnly](const QPointer<WebConnection>& aOne) {
            return aOne && !(aRunningOnly && (aOne->Closing() || !aOne->Answering()));
        }));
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
    FTrimDue = true;
    FLastOpenTick = TickCount();
    auto* connection = dynamic_cast<WebConnection*>(aClient);
    if (connection != nullptr && connection->GetSocket() != nullptr) {
        connect(connection->GetSocket(), &QAbstractSocket::bytesWritten, connection,
                [this, connection] { OnOutputDrained(*connection); });
    }
}

void WebConnections::OnClientLeft(WebConnection& aConnection) {
    if (aConnection.Holding()) {
        // What it sent before it left runs, unless the server closed it.
        if (aConnection.Closing()) {
            aConnection.TakeHeld();
        } else {
            ReleaseHeld(aConnection);
        }
    }
    if (!aConnection.Answering()) {
        aConnection.Failures().LogRepeats();
        return;
    }
    aConnection.setDeparted();
    if (aConnection.InputHeldBack()) {
        // The connection ended before the rest was read (a client gone while the whole did not
        // fit is reset by our answers).
        FLog(QStringLiteral("TqelWebInterfaceServer: the connection of %1 ended while its "
                            "requests waited beyond the %2 bytes held for it: those not yet "
                            "read are lost")
                 .arg(aConnection.Peer())
                 .arg(aConnection.PendingBytes()));
    }
    if (DepartedCount(true) >= FLimits.MaxDepartedClients) {
        if (FDepartedRefused++ == 0) {
            FLog(QStringLiteral("TqelWebInterfaceServer: %1 left before its requests were "
                                "answered; the rest of them is not run: the requests of %2 "
                                "clients that left still run")
                     .arg(aConnection.Peer())
                     .arg(FLimits.MaxDepartedClients));
        }
        // Its turns end at once; it is freed after them.
        aConnection.close();
    }
    std::erase_if(FDeparted,
                  [](const QPointer<WebConnection>& aDeparted) { return aDeparted.isNull(); });
    FDeparted.emplace_back(&aConnection);
    connect(&aConnection, &QObject::destroyed, this, [this] { OnDepartedFreed(); });
}

void WebConnections::OnDepartedFreed() {
    if (DepartedCount(true) >= FLimits.MaxDepartedClients) {
        return;
    }
    if (FDepartedRefused > 1) {
        FLog(QStringLiteral("TqelWebInterfaceServer: the requests of %1 more clients that left "
                            "were not run")
                 .arg(FDepartedRefused - 1));
    }
    FDepartedRefused = 0;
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
        FLog((connection->Holding()
                  ? QStringLiteral("TqelWebInterfaceServer: %1 read none of its waiting answers "
                                   "for %2 ms while its next request waited, connection closed")
              : clock.FStartTick ? QStringLiteral("TqelWebInterfaceServer: request from %1 not "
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

void WebConnections::TrimAfterBurst() {
    const uint32_t now = TickCount();
    if (ConnectionCount() > 0) {
        FLastOpenTick = now;
        return;
    }
    if (!FTrimDue || now - FLastOpenTick < kTrimQuietMs) {
        return;
    }
    FTrimDue = false;
    // The allocator keeps what a burst freed (large requests and answers among many small
    // blocks) in its heap, where a block still in use above it keeps it from shrinking: the
    // resident size would stay at the burst's peak. Freed pages go back here, not per request.
    malloc_trim(0);
}

void WebConnections::ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram) {
    auto* connection = dynamic_cast<WebConnection*>(aSender);
    if (connection == nullptr) {
        return;
    }
    const bool http = connection->Clock().FFrame.FHttp;
    // Taken now: the port reuses its stream and framing for the next message.
    auto request = std::make_shared<WebPendingRequest>(
        WebPendingRequest{connection, aDatagram.data(), connection->Clock().FFrame,
                          WebReply(connection, http, FLog), std::nullopt});
    if (OverShare(*connection)) {
        connection->Hold(std::move(request));
        return;
    }
    connection->RequestBegins();
    FTurns.Answer(std::move(request));
}

bool WebConnections::OverShare(const WebConnection& aConnection) const {
    const qint64 own = aConnection.UnsentBytes();
    const int64_t budget = FLimits.MaxUnsentBytesTotal;
    // No share is smaller than this: most requests need no count.
    const auto connections = static_cast<int64_t>(FSocket->ClientCount() + FDeparted.size());
    if (own == 0 || own * connections < budget) {
        return false;
    }
    int64_t total = 0;
    int64_t holders = 0;
    const auto count = [&](const WebConnection* aOne) {
        const qint64 unsent = aOne != nullptr ? aOne->UnsentBytes() : 0;
        total += unsent;
        holders += unsent > 0 ? 1 : 0;
    };
    for (int i = 0; i < FSocket->ClientCount(); ++i) {
        count(dynamic_cast<const WebConnection*>(FSocket->getClient(i)));
    }
    for (const QPointer<WebConnection>& departed : FDeparted) {
        count(departed.data());
    }
    return total >= budget && own * holders >= budget;
}

void WebConnections::OnOutputDrained(WebConnection& aConnection) {
    if (!aConnection.Holding()) {
        return;
    }
    // Its client reads: the time-out waits for it.
    aConnection.Clock().FIdleSince = TickCount();
    if (!OverShare(aConnection)) {
        ReleaseHeld(aConnection);
    }
}

void WebConnections::ReleaseHeld(WebConnection& aConnection) {
    std::shared_ptr<WebPendingRequest> request = aConnection.TakeHeld();
    // Kept until the request is done, also if its client leaves meanwhile.
    aConnection.RequestBegins();
    QMetaObject::invokeMethod(
        this, [this, request = std::move(request)]() mutable { FTurns.Answer(std::move(request)); },
        Qt::QueuedConnection);
}

}  // namespace qel::web
