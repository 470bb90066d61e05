#include "foundation/net/udp_datagram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "foundation/net/datagram_socket.h"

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

int64_t RequestReceiveBuffer(const DatagramSocket& aSocket, int64_t aBytes) {
    const int descriptor = aSocket.Descriptor();
    if (descriptor < 0) {
        return -1;
    }
    const int bytes = static_cast<int>(std::min<int64_t>(aBytes, INT_MAX));
    // A server allowed to administer the network gets its size past net.core.rmem_max.
    if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof(bytes)) != 0) {
        ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    }
    int granted = 0;
    socklen_t length = sizeof(granted);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
        return -1;
    }
    // Linux reports the size with its bookkeeping: twice what it grants for data.
    return granted / 2;
}

bool EnableDropCount(const DatagramSocket& aSocket) {
    const int on = 1;
    return aSocket.IsOpen() &&
           ::setsockopt(aSocket.Descriptor(), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on)) == 0;
}

DatagramReceiver::DatagramReceiver(const DatagramSocket& aSocket)
    : FSocket(aSocket), FOverflow(static_cast<size_t>(kMaxDatagram)) {}

DatagramReceiver::~DatagramReceiver() = default;

bool DatagramReceiver::Receive(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength,
                               uint32_t& aSenderIPv4, uint32_t* aDropCount) {
    const int descriptor = FSocket.Descriptor();
    if (descriptor < 0) {
        return false;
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
        length = ::recvmsg(descriptor, &message, MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return false;
    }
    aLength = length;
    DatagramSenderAndDrops(sender, message, aSenderIPv4, aDropCount);
    return true;
}

}  // namespace qel
