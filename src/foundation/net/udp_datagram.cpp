#include "foundation/net/udp_datagram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QUdpSocket>
#include <algorithm>
#include <climits>
#include <cstring>

namespace qel {

bool PeekDatagram(const QUdpSocket& aSocket, int64_t& aLength, uint32_t& aSenderIPv4,
                  uint32_t* aDropCount) {
    const qintptr descriptor = aSocket.socketDescriptor();
    if (descriptor < 0) {
        return false;
    }
    sockaddr_storage sender{};
    char none = 0;
    iovec nothing{&none, 0};
    // Room for the drop count, on the stack: the receive path allocates nothing.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof(sender);
    message.msg_iov = &nothing;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    // MSG_TRUNC: the datagram's real length, although nothing is copied.
    const ssize_t length =
        ::recvmsg(static_cast<int>(descriptor), &message, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0) {
        return false;
    }
    aLength = length;
    aSenderIPv4 = 0;
    if (sender.ss_family == AF_INET) {
        aSenderIPv4 = ntohl(reinterpret_cast<const sockaddr_in&>(sender).sin_addr.s_addr);
    }
    if (aDropCount) {
        // The system leaves the count out while it is 0.
        *aDropCount = 0;
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SO_RXQ_OVFL) {
                std::memcpy(aDropCount, CMSG_DATA(part), sizeof(uint32_t));
            }
        }
    }
    return true;
}

int64_t RequestReceiveBuffer(QUdpSocket& aSocket, int64_t aBytes) {
    if (aSocket.socketDescriptor() < 0) {
        return -1;
    }
    const int bytes = static_cast<int>(std::min<int64_t>(aBytes, INT_MAX));
#ifdef __linux__
    // A server allowed to administer the network gets its size past net.core.rmem_max.
    if (::setsockopt(static_cast<int>(aSocket.socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE,
                     &bytes, sizeof(bytes)) != 0) {
        aSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
    }
#else
    aSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
#endif
    bool ok = false;
    const int granted =
        aSocket.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt(&ok);
    if (!ok) {
        return -1;
    }
#ifdef __linux__
    // Linux reports the size with its bookkeeping: twice what it grants for data.
    return granted / 2;
#else
    return granted;
#endif
}

bool EnableDropCount(const QUdpSocket& aSocket) {
    const qintptr descriptor = aSocket.socketDescriptor();
    const int on = 1;
    return descriptor >= 0 && ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_RXQ_OVFL,
                                           &on, sizeof(on)) == 0;
}

}  // namespace qel
