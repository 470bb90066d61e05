#pragma once

#include <cstdint>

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

}  // namespace qel
