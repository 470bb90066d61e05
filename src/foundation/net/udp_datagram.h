#pragma once

#include <cstdint>
#include <vector>

class QUdpSocket;

namespace qel {

// The next pending datagram of a socket bound to IPv4: its full length and its sender's address
// (host byte order), without taking it from the socket. Qt's readDatagram builds a sender
// address on the heap for every datagram; this does not, so a receive path can stay free of
// allocations and read the bytes with readDatagram without a sender. False when no datagram is
// waiting or the socket is not open.
//
// With aDropCount and the drop count enabled (EnableDropCount), it receives how many datagrams
// the system had dropped on the socket, for a full receive buffer, when this one was queued: a
// running total, 0 before the first loss. A loss therefore shows with the next datagram that
// arrives after it.
bool PeekDatagram(const QUdpSocket& aSocket, int64_t& aLength, uint32_t& aSenderIPv4,
                  uint32_t* aDropCount = nullptr);

// Asks the system for a receive buffer of aBytes on an open socket and answers the size it
// granted in the same terms, or -1 when the socket is not open. Linux grants at most
// net.core.rmem_max, unless the program may administer the network (CAP_NET_ADMIN).
int64_t RequestReceiveBuffer(QUdpSocket& aSocket, int64_t aBytes);

// Lets every datagram of an open socket carry the system's drop count (Linux SO_RXQ_OVFL).
// False where the system does not offer it.
bool EnableDropCount(const QUdpSocket& aSocket);

// Takes a socket's datagrams with one system call each, where reading with Qt takes two (a peek
// for the size and the sender, then the read) and builds the sender's address on the heap.
// Qt switches a datagram socket's read notification off while it reports readyRead and on again
// only in its own reads: so the first datagram of each pass (StartPass) is read through Qt,
// which lets the socket report the next ones, and the others directly.
//
// Belongs to the socket's thread.
class DatagramReceiver {
public:
    // Larger than any IPv4 datagram.
    static constexpr int64_t kMaxDatagram = 65536;

    explicit DatagramReceiver(QUdpSocket& aSocket);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    // Before the reads of a readyRead.
    void StartPass() { FReadThroughQt = true; }
    // The next read goes through Qt (the first of a pass): until it is done, Qt does not signal
    // the socket's next datagrams.
    bool ReadsThroughQtNext() const { return FReadThroughQt; }
    // Takes the next waiting datagram: its first bytes into aBuffer (at most aRoom), the rest
    // into Overflow(). aLength is its full length, aSenderIPv4 and aDropCount as PeekDatagram
    // gives them. False when none is waiting or the socket is not open.
    bool Receive(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength, uint32_t& aSenderIPv4,
                 uint32_t* aDropCount = nullptr);
    // What did not fit into the room given to the last Receive.
    const uint8_t* Overflow() const { return FOverflow.data(); }

private:
    bool ReceiveThroughQt(uint8_t* aBuffer, int64_t aRoom, int64_t& aLength, uint32_t& aSenderIPv4,
                          uint32_t* aDropCount);

    QUdpSocket& FSocket;
    std::vector<uint8_t> FOverflow;
    bool FReadThroughQt = true;
};

}  // namespace qel
