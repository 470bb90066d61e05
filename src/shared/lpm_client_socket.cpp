/*
 * Drives an outgoing TCP connection that retries by itself, turning QTcpSocket signals into the
 * port's doConnected, doClosed, doDataAvailable and doChangeState calls through socketSignal. Each
 * attempt starts in startAttempt under a single-shot connect timer; a time-out or socket error
 * goes through attemptFailed, which reports a failed connect and then a close, so that in
 * ipsReconnecting doClosed schedules the next try through the time-out manager. Closes asked for
 * by disconnect, Reconnect or dropped input are queued and tagged with FConnectCount, so a later
 * connect() voids them, and FAttempt tags the deferred failures of a single attempt in the same
 * way.
 */
#include "shared/lpm_client_socket.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/logging/logger.h"
#include "foundation/net/network_utils.h"
#include "platform/ansi_codec.h"
#include "shared/timeout_manager.h"

TlpmClientSocket::TlpmClientSocket(TlpmProcessDatagramEvent aProcessDatagramEvent,
                                   TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId)
    : TlpmPort(std::move(aProcessDatagramEvent), std::move(aBoundaryChecker), aPortId),
      FSocket(new QTcpSocket()),
      FConnectTimer(new QTimer(this)) {
    connectSocketSignals();
}

TlpmClientSocket::TlpmClientSocket(TlpmFramesInPlace, TlpmProcessFrameEvent aProcessFrameEvent,
                                   TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId)
    : TlpmPort(TlpmFramesInPlace(), std::move(aProcessFrameEvent), std::move(aBoundaryChecker),
               aPortId),
      FSocket(new QTcpSocket()),
      FConnectTimer(new QTimer(this)) {
    connectSocketSignals();
}

void TlpmClientSocket::connectSocketSignals() {
    FConnectTimer->setSingleShot(true);
    QObject::connect(FConnectTimer, &QTimer::timeout, this, [this] {
        // A time-out that fires after connected() or an error has already ended the attempt is
        // ignored; the abort keeps a late connect from reviving an attempt already counted as
        // failed.
        if (!FAttemptPending) {
            return;
        }
        FAttemptPending = false;
        FSocket->abort();
        attemptFailed(qel::kWSAETIMEDOUT);
    });
    QObject::connect(FSocket, &QTcpSocket::connected, this, [this] {
        FAttemptPending = false;
        FConnectTimer->stop();
        FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socketSignal([this] { doConnected(0); });
    });
    QObject::connect(FSocket, &QTcpSocket::disconnected, this,
                     [this] { socketSignal([this] { doClosed(); }); });
    QObject::connect(FSocket, &QTcpSocket::readyRead, this,
                     [this] { socketSignal([this] { doDataAvailable(0); }); });
    QObject::connect(FSocket, &QTcpSocket::stateChanged, this,
                     [this] { socketSignal([this] { doChangeState(); }); });
    QObject::connect(FSocket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError anError) {
                         doSocketError(qel::WinsockError(anError));
                     });
}

TlpmClientSocket::~TlpmClientSocket() {
    // Sets the retry time to 0 and clears any reconnect; the close it queues is bound to this
    // object, so it does not run after destruction.
    disconnect();
    removeReconnectTimeOut();
    // The signal links are cut first so that aborting the socket below cannot call back into a
    // half-destroyed object.
    QObject::disconnect(FSocket, nullptr, this, nullptr);
    if (InSocketSignal()) {
        // Freed from inside one of its own signals: the socket is still in use further up.
        FSocket->abort();
        FSocket->deleteLater();
    } else {
        delete FSocket;
    }
}

QAbstractSocket* TlpmClientSocket::GetSocket() const {
    return FSocket;
}

qel::SocketState TlpmClientSocket::SocketState() const {
    return qel::ToSocketState(FSocket->state());
}

void TlpmClientSocket::setServerAddress(const QString& aValue) {
    if (FServerAddress != aValue) {
        FServerAddress = aValue;
    }
}

void TlpmClientSocket::setServerPort(const QString& aValue) {
    if (FServerPort != aValue) {
        FServerPort = aValue;
    }
}

void TlpmClientSocket::connect(const QString& aServerAddress, const QString& aServerPort,
                               int32_t aRetryTimeout) {
    // A close that disconnect(), Reconnect() or dropped input left queued would end the new
    // attempt, and a pending reconnect would restart it: both belong to what came before.
    ++FConnectCount;
    if (FSocket->state() != QAbstractSocket::UnconnectedState) {
        closeNow();
    }
    // After the close above, whose report may have scheduled a reconnect.
    removeReconnectTimeOut();
    if (FPortState == ipsClosing) {
        // The close that disconnect() asked for is done; nothing else would end this state.
        FPortState = ipsClosed;
    }
    FServerAddress = aServerAddress;
    FServerPort = aServerPort;
    FRetryTimeout = aRetryTimeout;
    try {
        startAttempt();
    } catch (const std::exception&) {
        // A failure to start shows as a failed attempt or not at all.
    }
}

void TlpmClientSocket::disconnect() {
    FRetryTimeout = 0;
    // Otherwise a reconnect that is already pending would open the connection again.
    removeReconnectTimeOut();
    if (FPortState == ipsConnected || FSocket->state() != QAbstractSocket::UnconnectedState) {
        FPortState = ipsClosing;
        closeDelayed();
    } else {
        FPortState = ipsClosed;
    }
}

void TlpmClientSocket::sendToServer(const QBuffer& aDatagram) {
    sendToServer(aDatagram.data());
}

void TlpmClientSocket::sendToServer(const QByteArray& aDatagram) {
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        // The same MaxBufferSize that bounds received bytes is passed as the bound on queued
        // output.
        WriteBounded(FSocket, aDatagram, MaxBufferSize(), DisplayName());
    }
}

void TlpmClientSocket::sendStr(const QString& Value) {
    sendToServer(qel::ToWindows1252(Value));
}

void TlpmClientSocket::Reconnect() {
    // ipsReconnecting makes the coming close schedule an attempt in doClosed when the retry time
    // is positive; with a retry time of 0 the port ends up ipsClosed.
    FPortState = ipsReconnecting;
    closeDelayed();
}

bool TlpmClientSocket::IsConnectedLocal() const {
    QString hostName;
    QString address;
    QString errorText;
    // Without a local address the answer is false, even for a server at 127.0.0.1.
    if (!GetLocalHostNameAndAddress(hostName, address, errorText) || address.isEmpty()) {
        return false;
    }
    return FServerAddress == QStringLiteral("127.0.0.1") || FServerAddress == address;
}

void TlpmClientSocket::doConnected(int anError) {
    if (anError == 0) {
        FPortState = ipsConnected;
        // Bytes of a message cut off by the previous connection would spoil the new stream.
        clearInput();
        if (OnConnect) {
            OnConnect(this);
        }
        return;
    }
    QString text = QStringLiteral("Could not connect %1 because of winsock error %2")
                       .arg(DisplayName())
                       .arg(anError);
    if (FRetryTimeout <= 0) {
        text += QStringLiteral(", not retrying.");
    } else if (FPortState != ipsReconnecting) {
        text += QStringLiteral(", retrying in ") + QString::number(FRetryTimeout) +
                QStringLiteral(" ms.");
        addReconnectTimeOut();
    }
    Logger().log(lcSys, llDetails, text);
    if (OnConnectError) {
        OnConnectError(this, text);
    }
}

void TlpmClientSocket::doClosed() {
    switch (FPortState) {
        case ipsConnected:
        case ipsReconnecting: {
            FPortState = ipsReconnecting;
            // OnDisconnect may free this port, and the guard stops before any member is touched.
            QPointer<TlpmPort> self(this);
            if (OnDisconnect) {
                OnDisconnect(this);
                if (!self) {
                    return;
                }
            }
            // A retry time of 0, as set by disconnect(), leaves the port closed for good.
            if (FRetryTimeout <= 0) {
                FPortState = ipsClosed;
            } else {
                addReconnectTimeOut();
            }
            break;
        }
        case ipsClosing:
            FPortState = ipsClosed;
            if (OnDisconnect) {
                OnDisconnect(this);
            }
            break;
        default:
            break;
    }
}

void TlpmClientSocket::dropInput() {
    clearInput();
    requestClose();
    // A connect() in between increments FConnectCount, so the abort then leaves the new connection
    // alone. The abort's disconnected() runs doClosed, which in ipsConnected schedules the
    // reconnect.
    const uint32_t connectCount = FConnectCount;
    QMetaObject::invokeMethod(
        this,
        [this, connectCount] {
            if (connectCount == FConnectCount &&
                FSocket->state() == QAbstractSocket::ConnectedState) {
                FSocket->abort();
            }
        },
        Qt::QueuedConnection);
}

void TlpmClientSocket::doReconnect() {
    // The manager's handle is spent once this callback runs; zeroing it keeps
    // removeReconnectTimeOut from removing a stale handle.
    FReconnectTimeoutHandle = 0;
    QPointer<TlpmPort> self(this);
    if (OnConnectRetry) {
        OnConnectRetry(this);
        if (!self) {
            return;
        }
    }
    // A connection that came up in the meantime is kept as it is.
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        return;
    }
    // A leftover attempt is aborted silently so that connectToHost starts from an unconnected
    // socket.
    closeNow();
    startAttempt();
}

void TlpmClientSocket::doChangeState() {
    const qel::SocketState newState = qel::ToSocketState(FSocket->state());
    const qel::SocketState oldState = FLastSocketState;
    // Qt states that ToSocketState maps to the same value count as no change and do not reach
    // OnStateChange.
    if (newState == oldState) {
        return;
    }
    FLastSocketState = newState;
    if (OnStateChange) {
        OnStateChange(this, oldState, newState);
    }
}

void TlpmClientSocket::doSocketError(int anError) {
    // Errors of a live connection end in disconnected(); only a failed attempt is handled here.
    if (!FAttemptPending) {
        return;
    }
    FAttemptPending = false;
    FConnectTimer->stop();
    if (FStartingAttempt) {
        // Reported from inside connect(): handle it as an event of its own, as a later failure
        // would be.
        const uint32_t attempt = FAttempt;
        // If a new attempt starts before this deferred failure runs, FAttempt no longer matches
        // and the stale failure is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, attempt, anError] {
                if (attempt == FAttempt) {
                    attemptFailed(anError);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    attemptFailed(anError);
}

void TlpmClientSocket::startAttempt() {
    // Bytes left from an earlier connection must not be framed together with the new stream.
    clearInput();
    ++FAttempt;
    FAttemptPending = true;
    FStartingAttempt = true;
    // The guard clears FStartingAttempt on a normal return and on an exception from connectToHost
    // alike.
    const auto done = qScopeGuard([this] { FStartingAttempt = false; });
    // A new connection may be framed again.
    resetCloseRequest();
    FSocket->connectToHost(FServerAddress, FServerPort.toUShort());
    // An error reported synchronously inside connectToHost has already cleared FAttemptPending, so
    // no timer starts for an attempt that is already over.
    if (FAttemptPending && FConnectTimeout > 0) {
        FConnectTimer->start(FConnectTimeout);
    }
}

void TlpmClientSocket::attemptFailed(int anError) {
    // doConnected calls OnConnectError, which may free this port, and the guard skips the close
    // report in that case.
    QPointer<TlpmPort> self(this);
    socketSignal([this, anError] { doConnected(anError); });
    // The socket's close follows a failed attempt.
    if (self) {
        socketSignal([this] { doClosed(); });
    }
}

void TlpmClientSocket::closeNow() {
    FConnectTimer->stop();
    FAttemptPending = false;
    // A connection reports its close through disconnected(); an attempt ends without a word.
    FSocket->abort();
}

void TlpmClientSocket::closeDelayed() {
    requestClose();
    const uint32_t connectCount = FConnectCount;
    // The tag lets a connect() issued before the queued call runs cancel this close, which belongs
    // to the earlier connection.
    QMetaObject::invokeMethod(
        this,
        [this, connectCount] {
            if (connectCount == FConnectCount) {
                delayedClose();
            }
        },
        Qt::QueuedConnection);
}

void TlpmClientSocket::delayedClose() {
    switch (FSocket->state()) {
        case QAbstractSocket::ConnectedState:
            // Written bytes still go out; disconnected() reports the close.
            FSocket->disconnectFromHost();
            break;
        case QAbstractSocket::UnconnectedState:
        // An unconnected socket has nothing to close, and a closing one reports its own
        // disconnected().
        case QAbstractSocket::ClosingState:
            break;
        default:
            // An attempt under way: the close of a socket that never connected is reported too.
            FConnectTimer->stop();
            FAttemptPending = false;
            FSocket->abort();
            socketSignal([this] { doClosed(); });
            break;
    }
}

void TlpmClientSocket::addReconnectTimeOut() {
    TlpmTimeOutManager* manager = TimeOutManager();
    if (!manager) {
        return;
    }
    // One pending reconnect per socket.
    removeReconnectTimeOut();
    QPointer<TlpmClientSocket> self(this);
    // The callback holds a QPointer, so a socket freed before the time-out turns it into a no-op.
    FReconnectTimeoutHandle = manager->addTimeOut(
        [self](uint32_t, uint32_t) {
            if (self) {
                self->doReconnect();
            }
        },
        FRetryTimeout, 0);
}

void TlpmClientSocket::removeReconnectTimeOut() {
    if (FReconnectTimeoutHandle == 0) {
        return;
    }
    // Without a manager the handle is only forgotten.
    if (TlpmTimeOutManager* manager = TimeOutManager()) {
        manager->removeTimeOut(FReconnectTimeoutHandle);
    }
    FReconnectTimeoutHandle = 0;
}
