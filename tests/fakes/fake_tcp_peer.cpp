/*
 * Implements a loopback TCP peer that either accepts connections through a server it creates on
 * first use or opens a connection itself. It keeps one current socket at a time. Every socket
 * passes through adopt, which retires the previous socket and routes the new one's readyRead,
 * disconnected and bytesWritten signals into received_, disconnects_ and the flood loop. Reading
 * can be stopped, or handed to a timer-driven chunk reader that takes the place of the readyRead
 * handler. Waits poll the state through ProcessMessagesFor, bounded by a timeout.
 */
#include "fakes/fake_tcp_peer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/queued_call.h"

namespace qel::test {

FakeTcpPeer::FakeTcpPeer() = default;

// The socket's signals are detached from this first, so the disconnected signal raised by abort
// reaches no handler of the peer being destroyed. The socket is then deleted at once through the
// QPointer's raw pointer.
FakeTcpPeer::~FakeTcpPeer() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        delete socket_.data();
    }
}

// The server and its handler are created only once. A later call listens again on the previous
// port_, and the initial 0 lets the system pick a free port. Returns 0 if listening fails.
quint16 FakeTcpPeer::listen() {
    if (!server_) {
        server_ = new QTcpServer(this);
        QObject::connect(server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several. Each accepted socket replaces the previous one, while accepted_ counts all
            // of them.
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                // Bytes the old socket still holds are pulled into received_ before the new socket
                // takes its place.
                takeLastBytes();
                ++accepted_;
                adopt(socket);
                if (onAccepted) {
                    onAccepted();
                }
            }
        });
    }
    if (!server_->listen(QHostAddress::LocalHost, port_)) {
        return 0;
    }
    // Keeps the port actually bound, so that listen() after stopListening reopens the same port.
    port_ = server_->serverPort();
    return port_;
}

void FakeTcpPeer::stopListening() {
    if (server_) {
        server_->close();
    }
}

// The socket is adopted before connecting, so its handlers are in place from the start. The result
// is whether it reached ConnectedState within timeoutMs.
bool FakeTcpPeer::connectTo(quint16 port, int timeoutMs) {
    auto* socket = new QTcpSocket(this);
    adopt(socket);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return ProcessMessagesFor(timeoutMs, [this] { return isConnected(); });
}

bool FakeTcpPeer::waitForPeer(int timeoutMs) {
    return ProcessMessagesFor(timeoutMs, [this] { return isConnected(); });
}

bool FakeTcpPeer::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// The old socket is detached from this before abort, so its closing does not count in
// disconnects_.
void FakeTcpPeer::adopt(QTcpSocket* socket) {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    socket_ = socket;
    // LowDelayOption sets TCP_NODELAY, so small pieces from send are not held back to be
    // coalesced.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The handler reads from the socket it was connected to, not from whatever socket_ holds
    // later. received_ grows before the hooks run, so onReceived already sees the new bytes.
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const QByteArray bytes = socket->readAll();
        received_ += bytes;
        if (onReceived) {
            onReceived();
        }
        if (onReceivedBytes) {
            onReceivedBytes(bytes);
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnects_; });
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { floodMore(); });
}

void FakeTcpPeer::takeLastBytes() {
    // The new connection can be seen before the old one's last bytes: they still count as
    // received on the old one.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
        // A zero timeout only polls. Any bytes found are delivered through readyRead into
        // received_ before the new socket is adopted.
        socket_->waitForReadyRead(0);
    }
}

void FakeTcpPeer::send(const QByteArray& bytes, const std::vector<int>& pieces) {
    if (!isConnected()) {
        return;
    }
    qsizetype at = 0;
    for (int piece : pieces) {
        // The port under test may close between two pieces.
        if (at >= bytes.size() || !isConnected()) {
            return;
        }
        const QByteArray part = bytes.mid(at, piece);
        socket_->write(part);
        // Each piece is pushed to the kernel now, so it leaves as a write of its own. For example,
        // 10 bytes with pieces {3, 4} go out as bytes 0–2, then 3–6, then the tail 7–9.
        socket_->flush();
        sent_ += part.size();
        at += part.size();
        // The event loop runs between pieces, so the port under test can read one piece before the
        // next one is written.
        ProcessMessages();
    }
    // The tail is not flushed here; it goes out the next time the event loop runs.
    if (at < bytes.size() && isConnected()) {
        socket_->write(bytes.mid(at));
        socket_->flush();
        sent_ += bytes.size() - at;
    }
}

void FakeTcpPeer::flood(int chunkSize) {
    floodChunk_ = chunkSize;
    floodMore();
}

void FakeTcpPeer::floodMore() {
    // At most one chunk is in flight, because the next chunk is written only once Qt's write
    // buffer is empty, so the pace follows how fast the receiver drains. A chunk size of 0 or less
    // stops the flood at the next bytesWritten.
    if (floodChunk_ <= 0 || !isConnected() || socket_->bytesToWrite() > 0) {
        return;
    }
    // No boundary a protocol could find: all 0xFF.
    socket_->write(QByteArray(floodChunk_, '\xFF'));
    sent_ += floodChunk_;
}

bool FakeTcpPeer::waitForReceived(qsizetype count, int timeoutMs) {
    return ProcessMessagesFor(timeoutMs, [this, count] { return received_.size() >= count; });
}

void FakeTcpPeer::close() {
    if (socket_) {
        // Unlike abort, this lets pending writes go out before the FIN.
        socket_->disconnectFromHost();
    }
}

void FakeTcpPeer::stopReading() {
    if (slowReads_) {
        slowReads_->stop();
    }
    if (socket_) {
        // A read buffer of 1 byte, rather than 0 which Qt treats as unlimited, keeps Qt from
        // pulling from the kernel. With readyRead detached, nothing drains it.
        socket_->setReadBufferSize(1);
        QObject::disconnect(socket_, &QTcpSocket::readyRead, this, nullptr);
    }
}

void FakeTcpPeer::readSlowly(int aChunk, int anIntervalMs) {
    if (!socket_) {
        return;
    }
    // Qt reads from the kernel only while its own buffer has room, and a fixed kernel buffer
    // does not grow as the reads go on: the rest waits on the sender's side.
    socket_->setReadBufferSize(aChunk);
    // With readyRead detached, readChunk is the only reader left.
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 2 * aChunk);
    QObject::disconnect(socket_, &QTcpSocket::readyRead, this, nullptr);
    slowChunk_ = aChunk;
    if (!slowReads_) {
        // The timer is created once; a later call restarts it with the new interval and chunk
        // size.
        slowReads_ = new QTimer(this);
        QObject::connect(slowReads_, &QTimer::timeout, this, [this] { readChunk(); });
    }
    slowReads_->start(anIntervalMs);
}

void FakeTcpPeer::readChunk() {
    if (!socket_) {
        return;
    }
    // What arrived before the close stays readable after it.
    const QByteArray bytes = socket_->read(slowChunk_);
    if (bytes.isEmpty()) {
        return;
    }
    received_ += bytes;
    if (onReceived) {
        onReceived();
    }
    if (onReceivedBytes) {
        onReceivedBytes(bytes);
    }
}

void FakeTcpPeer::abort() {
    if (socket_) {
        socket_->abort();
    }
}

// A missing socket, never adopted or already deleted so that the QPointer is null, counts as
// disconnected.
bool FakeTcpPeer::waitForDisconnect(int timeoutMs) {
    return ProcessMessagesFor(timeoutMs, [this] {
        return !socket_ || socket_->state() == QAbstractSocket::UnconnectedState;
    });
}

}  // namespace qel::test
