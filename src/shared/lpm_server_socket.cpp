/*
 * Accepts TCP connections on one listening socket and keeps a list pairing each accepted socket
 * with the connection object that the client class builds for it. doClientConnect takes each
 * pending socket off the listener. acceptClient sets keep-alive, builds the connection with the
 * server's framing callbacks, and wires the socket's disconnected signal and the connection's
 * destroyed signal. A disconnect removes the pair, calls OnClientDisconnected and defers freeing
 * through deleteLaterWhenIdle; a connection its owner destroys has its pair removed and its socket
 * aborted. Server-side handlers run in serverSignal, which sends exceptions to the crash reporter.
 */
#include "shared/lpm_server_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <QBuffer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

#include "platform/crash_reporter.h"
#include "shared/lpm_udp_socket.h"

namespace {

// Qt switches keep-alive on but has no setting for its times.
void SetKeepAliveTimes(QTcpSocket* aSocket, int anIdleMs, int anIntervalMs) {
    const qintptr descriptor = aSocket->socketDescriptor();
    // A negative descriptor means there is no OS socket, so there is nothing to set.
    if (descriptor < 0) {
        return;
    }
    // The options take whole seconds: 30000 ms and 5000 ms become 30 and 5, and values below 1000
    // ms become 0.
    const int idle = anIdleMs / 1000;
    const int interval = anIntervalMs / 1000;
    ::setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
    ::setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_KEEPINTVL, &interval,
                 sizeof(interval));
}

}  // namespace

template <typename F>
void TlpmServerSocket::serverSignal(F&& aCall) {
    // The server's own background exceptions are not the connections' business: they go to the
    // crash log.
    try {
        aCall();
    } catch (const std::exception& e) {
        qel::CrashReporter::Report(e, QStringLiteral("TlpmServerSocket"));
    } catch (...) {
        qel::CrashReporter::ReportUnknown(QStringLiteral("TlpmServerSocket"));
    }
}

TlpmServerSocket::TlpmServerSocket(TlpmProcessDatagramEvent aProcessDatagramEvent,
                                   TlpmDatagramBoundaryCheckProc aBoundaryChecker,
                                   TlpmClientConnectionClass aClientClass)
    : FServerSocket(nullptr) {
    qel::Assert(static_cast<bool>(aProcessDatagramEvent),
                QStringLiteral(
                    "An TlpmServerSocket can only be created with a valid processDatagram event."));
    qel::Assert(
        static_cast<bool>(aBoundaryChecker),
        QStringLiteral("An TlpmServerSocket can only be created with a valid BoundaryChecker."));
    // Parented to the server, so Qt frees the listener with it.
    FServerSocket = new QTcpServer(this);
    OnClientDatagram = std::move(aProcessDatagramEvent);
    FOnBoundaryCheck = std::move(aBoundaryChecker);
    FClientClass =
        aClientClass ? std::move(aClientClass) : qel::ClientConnectionClass<TlpmClientConnection>();
    QObject::connect(FServerSocket, &QTcpServer::newConnection, this,
                     [this] { doClientConnect(); });
}

TlpmServerSocket::~TlpmServerSocket() {
    FServerSocket->close();
    // The list is emptied before any deletion, and each pair's signals to this server are cut
    // before its delete. Thus neither forgetClient nor doClientDisconnect runs for a client being
    // torn down.
    std::vector<Client> clients;
    clients.swap(FClients);
    for (Client& client : clients) {
        QObject::disconnect(client.Socket, nullptr, this, nullptr);
        bool inSignal = false;
        if (client.Connection) {
            QObject::disconnect(client.Connection, nullptr, this, nullptr);
            // Read before the delete: a socket whose signal handler is on the stack is only
            // deleted later.
            inSignal = client.Connection->InSocketSignal();
            delete client.Connection.data();
        }
        client.Socket->abort();
        if (inSignal) {
            client.Socket->deleteLater();
        } else {
            delete client.Socket;
        }
    }
    delete FUDPListener;
}

void TlpmServerSocket::start(const QString& anInterface, const QString& aPort) {
    FAddress = anInterface;
    FPort = aPort;
    bool portOk = false;
    const uint port = aPort.toUInt(&portOk);
    const QHostAddress address(anInterface);
    // Example: "70000" parses but exceeds 65535, and "abc" fails toUInt; either throws before
    // listen is tried.
    if (address.isNull() || !portOk || port > 65535) {
        throw ESocketException(
            QStringLiteral("Cannot listen on %1 port %2: invalid address or port")
                .arg(anInterface, aPort));
    }
    if (!FServerSocket->listen(address, static_cast<quint16>(port))) {
        throw ESocketException(QStringLiteral("Cannot listen on %1 port %2: %3 (winsock error %4)")
                                   .arg(anInterface, aPort, FServerSocket->errorString())
                                   .arg(qel::WinsockError(FServerSocket->serverError())));
    }
}

void TlpmServerSocket::stop() {
    FServerSocket->close();
}

qel::SocketState TlpmServerSocket::State() const {
    return FServerSocket->isListening() ? qel::SocketState::Listening : qel::SocketState::Closed;
}

QString TlpmServerSocket::Port() const {
    // After start("…", "0"), this reports the port the system picked rather than "0".
    return FServerSocket->isListening() ? QString::number(FServerSocket->serverPort()) : FPort;
}

TlpmClientConnection* TlpmServerSocket::getClient(int anIndex) const {
    qel::Assert(anIndex >= 0 && anIndex < ClientCount(), QStringLiteral("Assertion failure"));
    return FClients[static_cast<size_t>(anIndex)].Connection.data();
}

TlpmClientConnection* TlpmServerSocket::ClientByPortId(int32_t aPortId) const {
    for (const Client& client : FClients) {
        if (client.Connection && client.Connection->PortId() == aPortId) {
            return client.Connection.data();
        }
    }
    return nullptr;
}

void TlpmServerSocket::sendToAll(const QBuffer& aDatagram) {
    sendToAll(aDatagram.data());
}

void TlpmServerSocket::sendToAll(const QByteArray& aDatagram) {
    for (const Client& client : FClients) {
        if (client.Connection) {
            client.Connection->sendToClient(aDatagram);
        } else if (client.Socket->state() == QAbstractSocket::ConnectedState) {
            TlpmPort::WriteBounded(client.Socket, aDatagram, TlpmPort::kDefaultMaxBufferSize,
                                   QStringLiteral("TlpmServerSocket"));
        }
    }
}

void TlpmServerSocket::doClientConnect() {
    // Drains every pending connection in one signal.
    while (FServerSocket->hasPendingConnections()) {
        QTcpSocket* socket = FServerSocket->nextPendingConnection();
        if (!socket) {
            break;
        }
        // Ours, not the listener's: a connection may outlive the listening socket.
        socket->setParent(nullptr);
        // Each socket is accepted in its own serverSignal, so one failure does not stop the
        // remaining sockets.
        serverSignal([this, socket] { acceptClient(socket); });
    }
}

void TlpmServerSocket::acceptClient(QTcpSocket* aSocket) {
    aSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    SetKeepAliveTimes(aSocket, kKeepAliveTime, kKeepAliveInterval);
    TlpmClientConnection* connection = nullptr;
    try {
        // If construction throws, the socket is deleted and the exception goes on to serverSignal.
        connection = FClientClass(aSocket, OnClientDatagram, FOnBoundaryCheck, 0);
    } catch (...) {
        delete aSocket;
        throw;
    }
    connection->setServerPort(Port());
    FClients.push_back({aSocket, connection});
    QObject::connect(aSocket, &QTcpSocket::disconnected, this,
                     [this, aSocket] { serverSignal([&] { doClientDisconnect(aSocket); }); });
    // doClientDisconnect cuts this link before any deferred delete, so this only reacts to a
    // connection its owner frees.
    QObject::connect(connection, &QObject::destroyed, this,
                     [this, aSocket] { forgetClient(aSocket); });
    if (OnClientConnected) {
        OnClientConnected(connection);
    }
}

void TlpmServerSocket::doClientDisconnect(QTcpSocket* aSocket) {
    auto it = std::find_if(FClients.begin(), FClients.end(),
                           [aSocket](const Client& aClient) { return aClient.Socket == aSocket; });
    if (it == FClients.end()) {
        return;
    }
    // Taken before the erase; the connection may already be gone, and OnClientDisconnected may
    // free it.
    QPointer<TlpmClientConnection> connection = it->Connection;
    FClients.erase(it);
    // Cutting the signals first keeps forgetClient and further disconnect handling from running
    // for this pair.
    QObject::disconnect(aSocket, nullptr, this, nullptr);
    if (!connection) {
        // Later: this runs inside the socket's own signal.
        aSocket->deleteLater();
        return;
    }
    QObject::disconnect(connection, nullptr, this, nullptr);
    // Both are freed later: this runs inside the socket's own signal, and a handler of the
    // connection may be on the stack, waiting in a nested event loop.
    const auto release = qScopeGuard([&] {
        if (connection) {
            connection->deleteLaterWhenIdle(aSocket);
        } else {
            aSocket->deleteLater();
        }
    });
    if (OnClientDisconnected) {
        OnClientDisconnected(connection);
    }
}

void TlpmServerSocket::forgetClient(QTcpSocket* aSocket) {
    auto it = std::find_if(FClients.begin(), FClients.end(),
                           [aSocket](const Client& aClient) { return aClient.Socket == aSocket; });
    if (it == FClients.end()) {
        return;
    }
    FClients.erase(it);
    QObject::disconnect(aSocket, nullptr, this, nullptr);
    // The owner may have freed the connection inside one of the socket's signals.
    aSocket->abort();
    aSocket->deleteLater();
}
