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
    // message of the bytes already received is handled. Output that drains slower than
    // kMinCloseDrainBytesPerSecond over a CloseGraceMs, or is still there CloseDeadlineMs after
    // the close, is dropped and the connection aborted: a peer that reads nothing or a trickle
    // must not hold its place and its memory for hours, while one that reads steadily gets the
    // whole answer.
    void close();
    // True once close was asked for or the connection was cut off at its output bound: what
    // the connection's requests would still answer goes nowhere.
    bool Closing() const { return CloseRequested(); }
    static constexpr int kDefaultCloseGraceMs = 1500;
    static constexpr qint64 kMinCloseDrainBytesPerSecond = 16 * 1024;
    // Long enough for a reader of 1 MB/s to drain the largest output a connection may queue.
    static constexpr int kDefaultCloseDeadlineMs = 120000;
    int CloseGraceMs() const { return FCloseGraceMs; }
    void setCloseGraceMs(int aValue) { FCloseGraceMs = aValue; }
    int CloseDeadlineMs() const { return FCloseDeadlineMs; }
    void setCloseDeadlineMs(int aValue) { FCloseDeadlineMs = aValue; }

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
    // Runs CloseGraceMs after the close began, and again each grace while output drains fast
    // enough.
    void startCloseGrace();
    void abortUndrained();

    QPointer<QTcpSocket> FSocket;
    QString FServerPort;
    qint64 FMaxUnsentBytes = 0;
    bool FCutOff = false;
    bool FCloseStarted = false;
    int FCloseGraceMs = kDefaultCloseGraceMs;
    int FCloseDeadlineMs = kDefaultCloseDeadlineMs;
    QElapsedTimer FClosingFor;
    // What the peer had not acknowledged when the last grace began.
    qint64 FUnsentAtGrace = 0;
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
