#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class DatagramSocket;

// Asks the system for a receive buffer of aBytes on an open socket and answers the size it
// granted in the same terms, or -1 when the socket is not open. Linux grants at most
// net.core.rmem_max, unless the program may administer the network (CAP_NET_ADMIN).
int64_t RequestReceiveBuffer(const DatagramSocket& aSocket, int64_t aBytes);

// Lets every datagram of an open socket carry the system's drop count (Linux SO_RXQ_OVFL).
// False where the system does not offer it.
bool EnableDropCount(const DatagramSocket& aSocket);

// Takes a socket's datagrams with one system call each, with their sender's address and,
// where EnableDropCount is on, the system's drop count, without building anything on the heap.
//
// Belongs to the socket's thread.
class DatagramReceiver {
public:
    // Larger than any IPv4 datagram.
    static constexpr int64_t kMaxDatagram = 65536;

    explicit DatagramReceiver(const DatagramSocket& aSocket);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    // Takes the next waiting datagram: its first bytes into aBuffer (at most aRoom), the rest
    // into Overflow(). aLength is its full length and aSenderIPv4 its sender's address (host
    // byte order; 0 for another family). With aDropCount, how many datagrams the system had
    // dropped on the socket, for a full receive buffer, when this one was queued: a running
    // total, 0 before the first loss, so a loss shows with the next datagram after it. False
    // when none is waiting or the socket is not open.
    bool Receive(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength, uint32_t& aSenderIPv4,
                 uint32_t* aDropCount = nullptr);
    // What did not fit into the room given to the last Receive.
    const uint8_t* Overflow() const { return FOverflow.data(); }

private:
    const DatagramSocket& FSocket;
    std::vector<uint8_t> FOverflow;
};

}  // namespace qel
