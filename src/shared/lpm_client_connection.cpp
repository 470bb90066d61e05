#include "shared/lpm_client_connection.h"

#include <QBuffer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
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
                FUnsentAtGrace = qel::UnacknowledgedBytes(*FSocket);
                startCloseGrace();
            }
        },
        Qt::QueuedConnection);
}

void TlpmClientConnection::startCloseGrace() {
    QTimer::singleShot(FCloseGraceMs, this, [this] { abortUndrained(); });
}

void TlpmClientConnection::abortUndrained() {
    if (!FSocket || FSocket->state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    // Nothing is written after the close, so fewer bytes waiting means the peer reads on; what
    // is left may be less than the floor asks for.
    const qint64 unacknowledged = qel::UnacknowledgedBytes(*FSocket);
    const qint64 before = std::exchange(FUnsentAtGrace, unacknowledged);
    const qint64 drained = before - unacknowledged;
    const qint64 floor = std::min(before, kMinCloseDrainBytesPerSecond * FCloseGraceMs / 1000);
    const bool pastDeadline = FClosingFor.elapsed() >= FCloseDeadlineMs;
    if (drained > 0 && drained >= floor && !pastDeadline) {
        startCloseGrace();
        return;
    }
    const QString reason =
        pastDeadline ? QStringLiteral("%1 ms after the close").arg(FCloseDeadlineMs)
        : drained > 0
            ? QStringLiteral(
                  "after the close and only %1 read in the last %2 ms, the peer reads "
                  "too slowly")
                  .arg(drained)
                  .arg(FCloseGraceMs)
            : QStringLiteral("after the close and none read for %1 ms, the peer does not read")
                  .arg(FCloseGraceMs);
    Logger().error(QStringLiteral("%1: %2 bytes still unsent %3: connection aborted")
                       .arg(DisplayName())
                       .arg(FSocket->bytesToWrite())
                       .arg(reason));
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
