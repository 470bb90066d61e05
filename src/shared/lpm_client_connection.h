#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "shared/lpm_port.h"

class QBuffer;
class QTcpSocket;

// One accepted connection of a TlpmServerSocket. The server owns the socket and frees the
// connection after its close event (later, never inside one of the socket's own signals nor
// while a handler of the connection runs).
// Owners that keep per-client state derive from it and hand the server a factory of their
// class (see TlpmClientConnectionClass).
//
// Main thread only; no lock.
class TlpmClientConnection : public TlpmPort {
public:
    // With a socket: TCP no-delay on, and the socket's data events framed by the port.
    TlpmClientConnection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
                         TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId = 0);
    ~TlpmClientConnection() override;

    // Sends the whole stream while the socket is connected; nothing happens otherwise.
    void sendToClient(const QBuffer& aDatagram);
    void sendToClient(const QByteArray& aDatagram);
    // On: sendToClient hands the bytes to the kernel at once and queues in the socket only what
    // the kernel does not take now, so MaxUnsentBytes bounds that rest. Off (the default): every
    // byte is queued in the socket and sent from the event loop.
    void setSendsWithoutQueueing(bool aValue) { FSendsWithoutQueueing = aValue; }
    // Output waiting to be sent beyond this bound cuts the connection: its peer does not read.
    // MaxBufferSize, the bound of received bytes, until set.
    qint64 MaxUnsentBytes() const {
        return FMaxUnsentBytes > 0 ? FMaxUnsentBytes : MaxBufferSize();
    }
    void setMaxUnsentBytes(qint64 aValue) { FMaxUnsentBytes = aValue; }
    // Closes after the pending events: what was sent before still goes out, and no further
    // message of the bytes already received is handled. The peer must read what is left on
    // average at kMinCloseDrainBytesPerSecond since the close, and may lag that pace by
    // CloseGraceMs; output that drains slower is dropped and the connection aborted. So a peer
    // that reads steadily gets the whole answer however TCP paces it (across a network, a slow
    // reader's bytes go in bursts that can be seconds apart), while one that reads nothing is
    // aborted after the grace and one that reads a trickle soon after: no closed connection
    // holds its place and its memory longer than what was left at the close takes at the
    // floor's pace, plus the grace.
    void close();
    // True once close was asked for or the connection was cut off at its output bound: what
    // the connection's requests would still answer goes nowhere.
    bool Closing() const { return CloseRequested(); }
    // Long enough for TCP's waits for a slow reader's window across a network.
    static constexpr int kDefaultCloseGraceMs = 10000;
    static constexpr qint64 kMinCloseDrainBytesPerSecond = 16 * 1024;
    int CloseGraceMs() const { return FCloseGraceMs; }
    void setCloseGraceMs(int aValue) { FCloseGraceMs = aValue; }

    QString PeerAddr() const;
    QString PeerPort() const;
    // Empty without a socket.
    QString LocalAddr() const;
    // The listening port, as text.
    QString ServerPort() const { return FServerPort; }
    void setServerPort(const QString& aValue) { FServerPort = aValue; }

    QAbstractSocket* GetSocket() const override;

    // Once, when the peer does not read and its unsent output reaches MaxUnsentBytes: the
    // connection is cut right after, no further message of the bytes already received is
    // handled and nothing more is sent; aUnsentBytes is what was waiting to be sent.
    std::function<void(qint64 aUnsentBytes)> OnOutputOverflow;

protected:
    void doConnected(int anError) override {}
    void doClosed() override {}
    void dropInput() override;

private:
    // Looks at the drain again when aDrained bytes no longer keep up with the floor's pace.
    void checkDrainWhenDue(qint64 aDrained);
    void abortUndrained();

    QPointer<QTcpSocket> FSocket;
    QString FServerPort;
    qint64 FMaxUnsentBytes = 0;
    bool FCutOff = false;
    bool FCloseStarted = false;
    int FCloseGraceMs = kDefaultCloseGraceMs;
    QElapsedTimer FClosingFor;
    // What the peer had not acknowledged when the close began.
    qint64 FUnacknowledgedAtClose = 0;
    bool FSendsWithoutQueueing = false;
};

// Makes the connection object for an accepted socket: TlpmClientConnection or a subclass.
using TlpmClientConnectionClass = std::function<TlpmClientConnection*(
    QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
    TlpmDatagramBoundaryCheckProc aBoundaryChecker, int32_t aPortId)>;

namespace qel {

// The factory of a connection class whose constructor takes the base constructor's arguments.
template <typename T>
TlpmClientConnectionClass ClientConnectionClass() {
    return [](QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
              TlpmDatagramBoundaryCheckProc aBoundaryChecker,
              int32_t aPortId) -> TlpmClientConnection* {
        return new T(aSocket, std::move(aProcessDatagramEvent), std::move(aBoundaryChecker),
                     aPortId);
    };
}

}  // namespace qel
