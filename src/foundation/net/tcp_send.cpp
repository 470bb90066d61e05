/*
 * Helpers that reach past a QAbstractSocket to its kernel socket. There is a direct non-blocking
 * send that keeps byte order with the socket's own buffer, and counts of unacknowledged and unread
 * bytes that add the kernel's queues to the socket's buffers. There is also an abort that resets
 * the connection. Each checks the descriptor, and where needed the socket type, and falls back to
 * the socket's own figures when the kernel cannot answer.
 */
#include "foundation/net/tcp_send.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <QAbstractSocket>
#include <cerrno>

namespace qel {

qint64 SendWithoutQueueing(QAbstractSocket& aSocket, const char* aData, qint64 aSize) {
    if (aSize <= 0 || aSocket.socketType() != QAbstractSocket::TcpSocket ||
        aSocket.state() != QAbstractSocket::ConnectedState || aSocket.bytesToWrite() > 0) {
        return 0;
    }
    const qintptr descriptor = aSocket.socketDescriptor();
    if (descriptor < 0) {
        return 0;
    }
    qint64 sent = 0;
    while (sent < aSize) {
        const ssize_t n = ::send(static_cast<int>(descriptor), aData + sent,
                                 static_cast<size_t>(aSize - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Full (EAGAIN) or failing: the socket's own write takes the rest and reports errors.
            break;
        }
    }
    return sent;
}

qint64 UnacknowledgedBytes(const QAbstractSocket& aSocket) {
    int inKernel = 0;
    const qintptr descriptor = aSocket.socketDescriptor();
    if (aSocket.socketType() != QAbstractSocket::TcpSocket || descriptor < 0 ||
        ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &inKernel) != 0) {
        inKernel = 0;
    }
    return aSocket.bytesToWrite() + inKernel;
}

qint64 UnreadBytes(const QAbstractSocket& aSocket) {
    int inKernel = 0;
    const qintptr descriptor = aSocket.socketDescriptor();
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), FIONREAD, &inKernel) != 0) {
        inKernel = 0;
    }
    return aSocket.bytesAvailable() + inKernel;
}

void AbortWithReset(QAbstractSocket& aSocket) {
    const qintptr descriptor = aSocket.socketDescriptor();
    if (aSocket.socketType() == QAbstractSocket::TcpSocket && descriptor >= 0) {
        // Linger on with a zero time: the close then sends a reset and discards unsent data.
        const linger reset{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    aSocket.abort();
}

}  // namespace qel
