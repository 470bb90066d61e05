#include "foundation/net/udp_datagram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QUdpSocket>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace qel {

namespace {

// The sender and the drop count of a message received with room for both.
void DatagramSenderAndDrops(const sockaddr_storage& aSender, msghdr& aMessage,
                            uint32_t& aSenderIPv4, uint32_t* aDropCount) {
    aSenderIPv4 = 0;
    if (aSender.ss_family == AF_INET) {
        aSenderIPv4 = ntohl(reinterpret_cast<const sockaddr_in&>(aSender).sin_addr.s_addr);
    }
    if (aDropCount) {
        // The system leaves the count out while it is 0.
        *aDropCount = 0;
        for (cmsghdr* part = CMSG_FIRSTHDR(&aMessage); part; part = CMSG_NXTHDR(&aMessage, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SO_RXQ_OVFL) {
                std::memcpy(aDropCount, CMSG_DATA(part), sizeof(uint32_t));
            }
        }
    }
}

}  // namespace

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
    DatagramSenderAndDrops(sender, message, aSenderIPv4, aDropCount);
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

DatagramReceiver::DatagramReceiver(QUdpSocket& aSocket)
    : FSocket(aSocket), FOverflow(static_cast<size_t>(kMaxDatagram)) {}

DatagramReceiver::~DatagramReceiver() = default;

bool DatagramReceiver::Receive(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength,
                               uint32_t& aSenderIPv4, uint32_t* aDropCount) {
    const qintptr descriptor = FSocket.socketDescriptor();
    if (descriptor < 0) {
        return false;
    }
    if (std::exchange(FReadThroughQt, false)) {
        return ReceiveThroughQt(aBuffer, aRoom, aLength, aSenderIPv4, aDropCount);
    }
    sockaddr_storage sender{};
    iovec parts[2] = {{aBuffer, static_cast<size_t>(std::max<int64_t>(aRoom, 0))},
                      {FOverflow.data(), FOverflow.size()}};
    // Room for the drop count, on the stack: the receive path allocates nothing.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof(sender);
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    ssize_t length = -1;
    do {
        length = ::recvmsg(static_cast<int>(descriptor), &message, MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return false;
    }
    aLength = length;
    DatagramSenderAndDrops(sender, message, aSenderIPv4, aDropCount);
    return true;
}

bool DatagramReceiver::ReceiveThroughQt(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength,
                                        uint32_t& aSenderIPv4, uint32_t* aDropCount) {
    if (!PeekDatagram(FSocket, aLength, aSenderIPv4, aDropCount)) {
        return false;
    }
    if (aLength <= aRoom) {
        const qint64 read = FSocket.readDatagram(reinterpret_cast<char*>(aBuffer), aRoom);
        aLength = read;
        return read >= 0;
    }
    // Longer than the room: whole into the overflow, then its head moves to the buffer.
    const qint64 read =
        FSocket.readDatagram(reinterpret_cast<char*>(FOverflow.data()), kMaxDatagram);
    if (read < 0) {
        return false;
    }
    const int64_t head = std::min<int64_t>(read, std::max<int64_t>(aRoom, 0));
    std::memcpy(aBuffer, FOverflow.data(), static_cast<size_t>(head));
    std::memmove(FOverflow.data(), FOverflow.data() + head, static_cast<size_t>(read - head));
    aLength = read;
    return true;
}

}  // namespace qel
