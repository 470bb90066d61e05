#include "shared/lpm_client_connection.h"

#include <QBuffer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/logging/logger.h"
#include "foundation/net/tcp_send.h"

namespace {

QString AddressText(const QHostAddress& anAddress) {
    // A listener on all interfaces sees IPv4 peers as mapped IPv6 addresses.
    bool isIPv4 = false;
    const quint32 ipv4 = anAddress.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : anAddress.toString();
}

}  // namespace

TlpmClientConnection::TlpmClientConnection(QTcpSocket* aSocket,
                                           TlpmProcessDatagramEvent aProcessDatagramEvent,
                                           TlpmDatagramBoundaryCheckProc aBoundaryChecker,
                                           int32_t aPortId)
    : TlpmPort(std::move(aProcessDatagramEvent), std::move(aBoundaryChecker), aPortId),
      FSocket(aSocket) {
    if (aSocket) {
        aSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A connection the server accepted takes a bounded share at each event: many peers that
        // send at once then cost the event loop a share each per pass, not all their bytes.
        setFramingReadAhead(kPausedReadAhead);
        QObject::connect(aSocket, &QTcpSocket::readyRead, this,
                         [this] { socketSignal([this] { doDataAvailable(0); }); });
    }
}

TlpmClientConnection::~TlpmClientConnection() = default;

QAbstractSocket* TlpmClientConnection::GetSocket() const {
    return FSocket.data();
}

void TlpmClientConnection::sendToClient(const QBuffer& aDatagram) {
    sendToClient(aDatagram.data());
}

void TlpmClientConnection::sendToClient(const QByteArray& aDatagram) {
    if (FCutOff || !FSocket || FSocket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const qint64 sent =
        FSendsWithoutQueueing
            ? qel::SendWithoutQueueing(*FSocket, aDatagram.constData(), aDatagram.size())
            : 0;
    if (sent == aDatagram.size()) {
        return;
    }
    const qint64 unsent = FSocket->bytesToWrite();
    // The rest is copied: the caller's buffer is refilled for the next message.
    const bool queued =
        sent == 0 ? WriteBounded(FSocket, aDatagram, MaxUnsentBytes(), DisplayName())
                  : WriteBounded(FSocket, aDatagram.constData() + sent, aDatagram.size() - sent,
                                 MaxUnsentBytes(), DisplayName());
    if (queued) {
        return;
    }
    // Cut off: the requests it sent meanwhile are not worth handling.
    requestClose();
    FCutOff = true;
    if (OnOutputOverflow) {
        OnOutputOverflow(unsent);
    }
}

void TlpmClientConnection::close() {
    requestClose();
    if (std::exchange(FCloseStarted, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FSocket) {
                return;
            }
            FSocket->disconnectFromHost();
            if (FSocket && FSocket->state() != QAbstractSocket::UnconnectedState) {
                FClosingFor.start();
                FUnacknowledgedAtClose = qel::UnacknowledgedBytes(*FSocket);
                checkDrainWhenDue(0);
            }
        },
        Qt::QueuedConnection);
}

void TlpmClientConnection::checkDrainWhenDue(qint64 aDrained) {
    // The drain may lag the floor's pace by the grace: what was read so far keeps the
    // connection until then, and nothing needs a look before.
    const qint64 dueMs = aDrained * 1000 / kMinCloseDrainBytesPerSecond + FCloseGraceMs;
    const qint64 waitMs = std::clamp<qint64>(dueMs - FClosingFor.elapsed(), 1, INT_MAX);
    QTimer::singleShot(static_cast<int>(waitMs), this, [this] { abortUndrained(); });
}

void TlpmClientConnection::abortUndrained() {
    if (!FSocket || FSocket->state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    // Nothing is written after the close, so fewer bytes waiting means the peer read them.
    const qint64 drained =
        std::max<qint64>(FUnacknowledgedAtClose - qel::UnacknowledgedBytes(*FSocket), 0);
    const qint64 closedForMs = FClosingFor.elapsed();
    const qint64 owed = kMinCloseDrainBytesPerSecond * (closedForMs - FCloseGraceMs) / 1000;
    if (drained >= owed) {
        checkDrainWhenDue(drained);
        return;
    }
    // What the peer's kernel took counts as read: it may have read none of it.
    Logger().error(QStringLiteral("%1: %2 bytes still unsent after the close and %3 read in %4 "
                                  "ms, below %5 bytes/s: the peer does not read, connection "
                                  "aborted")
                       .arg(DisplayName())
                       .arg(FSocket->bytesToWrite())
                       .arg(drained)
                       .arg(closedForMs)
                       .arg(kMinCloseDrainBytesPerSecond));
    qel::AbortWithReset(*FSocket);
}

void TlpmClientConnection::dropInput() {
    clearInput();
    close();
}

QString TlpmClientConnection::PeerAddr() const {
    return FSocket ? AddressText(FSocket->peerAddress()) : QString();
}

QString TlpmClientConnection::PeerPort() const {
    return FSocket ? QString::number(FSocket->peerPort()) : QString();
}

QString TlpmClientConnection::LocalAddr() const {
    return FSocket ? AddressText(FSocket->localAddress()) : QString();
}
