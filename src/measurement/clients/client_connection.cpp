#include "measurement/clients/client_connection.h"

#include <QAbstractSocket>

#include "foundation/net/tcp_send.h"
#include "platform/tick_count.h"

TqelClientConnection::TqelClientConnection(QTcpSocket* aSocket,
                                           TlpmProcessDatagramEvent aProcessDatagramEvent,
                                           TlpmDatagramBoundaryCheckProc aBoundaryChecker,
                                           int32_t aPortId)
    : TlpmClientConnection(
          aSocket, std::move(aProcessDatagramEvent),
          // Notes when the message under way began: the framing sees every arrival.
          [this, check = std::move(aBoundaryChecker)](const char* aData, int32_t aSize,
                                                      int32_t& aLength) {
              check(aData, aSize, aLength);
              if (aLength > 0) {
                  FPartialSince.reset();
              } else if (!FPartialSince) {
                  FPartialSince = qel::TickCount();
              }
          },
          aPortId) {
    // Received requests are small: the same bound serves them.
    setMaxBufferSize(kMaxUnsentBytes);
    setMaxUnsentBytes(kMaxUnsentBytes);
    // The live data of every client goes out on each 20 ms tick.
    setSendsWithoutQueueing(true);
    setDisplayName(QStringLiteral("TqelClientConnection"));
}

void TqelClientConnection::setUserName(const QString& aValue) {
    FUserName = aValue;
    FUsernameReceived = true;
}

void TqelClientConnection::SetCanAccessAntenna(uint32_t anAntennaID, bool aValue) {
    if (anAntennaID >= static_cast<uint32_t>(AntennaCount) ||
        FCanAccessAntenna[anAntennaID] == aValue) {
        return;
    }
    FCanAccessAntenna[anAntennaID] = aValue;
    FAccessibleCount += aValue ? 1 : -1;
}

void TqelClientConnection::SetCanAccessAllAntennas(bool aValue) {
    FCanAccessAntenna.fill(aValue);
    FAccessibleCount = aValue ? AntennaCount : 0;
}

bool TqelClientConnection::CountMalformedMessage() {
    if (++FMalformedMessages > 1) {
        return false;
    }
    FMalformedPeer = PeerAddr();
    return true;
}

void TqelClientConnection::CloseStalled() {
    FClosedForStall = true;
    close();
}

void TqelClientConnection::ReadWaitingInput() {
    QAbstractSocket* socket = GetSocket();
    // Qt reads the kernel's bytes only at its read notification; a wait of no time reads them at
    // once and signals them, and the port's handler frames them. The bytes it holds already were
    // framed as they came.
    if (socket && !Closing() && qel::UnreadBytes(*socket) > socket->bytesAvailable()) {
        socket->waitForReadyRead(0);
    }
}

void TqelClientConnection::CloseSilent() {
    FClosedSilent = true;
    close();
}

void TqelClientConnection::Refuse() {
    FRefused = true;
    close();
}
