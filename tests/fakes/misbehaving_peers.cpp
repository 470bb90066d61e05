/*
 * Drives a server under test from background threads with plain POSIX sockets, outside the Qt
 * event loop. SilentTcpPeers connects a batch and sends fixed bytes. ReconnectingTcpPeers keeps a
 * set of connections open, reopening any that close and optionally trickling bytes. UdpSender
 * floods datagrams. SteadyReader reads a reply at a fixed byte rate. LiveDataReader logs in after
 * the version message, counts samples per antenna and measures pauses between arrivals.
 * Destructors set a stop flag and join; results read from other threads are guarded by FLock.
 */
#include "fakes/misbehaving_peers.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>

#include "foundation/position_records.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/protocol/client_protocol_types.h"

namespace qel::test {

namespace {

sockaddr_in LocalAddress(quint16 aPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking TCP socket connected to aPort; -1 when the connection failed. A receive buffer
// size of 0 keeps the system's.
int ConnectTcp(quint16 aPort, int aReceiveBuffer = 0) {
    // The socket is blocking: connect returns only once the connection is made or refused.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (aReceiveBuffer > 0) {
        // Before the connection: the window it offers follows from it.
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &aReceiveBuffer, sizeof aReceiveBuffer);
    }
    const sockaddr_in address = LocalAddress(aPort);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Waits for bytes no longer than this, so that a stop is seen.
void WaitAtMostATenth(int aSocket) {
    // A recv that finds nothing within 100 ms fails with EAGAIN or EWOULDBLOCK, which EndOf treats
    // as reading on, so the loop checks its stop flag again.
    timeval wait{0, 100 * 1000};
    ::setsockopt(aSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// The end of a connection whose recv() gave aReceived (none: it reads on).
std::optional<SteadyReader::End> EndOf(ssize_t aReceived) {
    using End = SteadyReader::End;
    if (aReceived > 0 ||
        (aReceived < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
        return std::nullopt;
    }
    // For example, 0 gives Closed, -1 with ECONNRESET gives Reset, and any other error gives
    // Failed.
    return aReceived == 0 ? End::Closed : errno == ECONNRESET ? End::Reset : End::Failed;
}

// Whether every byte went out.
bool SendAll(int aSocket, const QByteArray& aBytes) {
    for (qsizetype sent = 0; sent < aBytes.size();) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        // Partial sends loop on the rest, and a result of 0 counts as failure.
        const ssize_t n = ::send(aSocket, aBytes.constData() + sent,
                                 static_cast<size_t>(aBytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += n;
    }
    return true;
}

}  // namespace

// The thread starts at construction. Failed connections are skipped and not counted in FConnected.
// FSent is set after every attempt, whether or not the sends succeeded.
SilentTcpPeers::SilentTcpPeers(quint16 aPort, int aCount, QByteArray aBytes, Leave aLeave)
    : FThread([this, aPort, aCount, bytes = std::move(aBytes), aLeave] {
          for (int i = 0; i < aCount; ++i) {
              const int socket = ConnectTcp(aPort);
              if (socket < 0) {
                  continue;
              }
              ++FConnected;
              // The result is ignored; the socket is still counted and kept or closed.
              SendAll(socket, bytes);
              if (aLeave == Leave::AtOnce) {
                  ::close(socket);
              } else {
                  FSockets.push_back(socket);
              }
          }
          FSent = true;
      }) {}

SilentTcpPeers::~SilentTcpPeers() {
    // Joined first, so the thread no longer appends to FSockets while they are closed.
    FThread.join();
    for (const int socket : FSockets) {
        ::close(socket);
    }
}

ReconnectingTcpPeers::ReconnectingTcpPeers(quint16 aPort, int aCount, Trickle aTrickle)
    : FThread(
          [this, aPort, aCount, trickle = std::move(aTrickle)] { Hold(aPort, aCount, trickle); }) {}

ReconnectingTcpPeers::~ReconnectingTcpPeers() {
    FStopping = true;
    FThread.join();
}

void ReconnectingTcpPeers::Hold(quint16 aPort, int aCount, const Trickle& aTrickle) {
    using Clock = std::chrono::steady_clock;
    const auto count = static_cast<size_t>(aCount);
    // A slot with fd -1 is reconnected on the next pass, and poll ignores negative descriptors.
    std::vector<pollfd> sockets(count, pollfd{-1, POLLIN, 0});
    std::vector<Clock::time_point> nextSends(count);
    // Trickling needs a non-empty Next and a positive interval; otherwise only First is sent, once
    // per connection.
    const bool trickles = !aTrickle.Next.isEmpty() && aTrickle.Interval.count() > 0;
    while (!FStopping) {
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            pollfd& socket = sockets[i];
            // A failed connect leaves the slot at -1, to be tried again on the next pass.
            if (socket.fd < 0 && (socket.fd = ConnectTcp(aPort)) >= 0) {
                ++FConnections;
                SendAll(socket.fd, aTrickle.First);
                nextSends[i] = now + aTrickle.Interval;
            } else if (socket.fd >= 0 && trickles && now >= nextSends[i]) {
                SendAll(socket.fd, aTrickle.Next);
                nextSends[i] = now + aTrickle.Interval;
            }
        }
        // Waits no longer than this, so that a stop is seen.
        ::poll(sockets.data(), sockets.size(), 20);
        // poll waits no longer than 20 ms, so the stop flag is checked at least that often.
        for (pollfd& socket : sockets) {
            if (socket.fd < 0 || socket.revents == 0) {
                continue;
            }
            // The greeting is read and dropped; the end of the stream or a reset closes.
            char buffer[4096];
            // MSG_DONTWAIT keeps a readiness without data from blocking. A hang-up or error also
            // sets revents and shows in recv's result.
            const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ::close(socket.fd);
                socket.fd = -1;
            }
        }
    }
    for (const pollfd& socket : sockets) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
    }
}

// The socket and the address are prepared once. Send ignores sendto's result.
UdpSender::UdpSender(quint16 aPort)
    : FSocket(::socket(AF_INET, SOCK_DGRAM, 0)), FAddress(LocalAddress(aPort)) {}

UdpSender::~UdpSender() {
    Stop();
    ::close(FSocket);
}

void UdpSender::Send(const QByteArray& aDatagram) {
    ::sendto(FSocket, aDatagram.constData(), static_cast<size_t>(aDatagram.size()), 0,
             reinterpret_cast<const sockaddr*>(&FAddress), sizeof FAddress);
}

void UdpSender::Flood(uint16_t anAntenna) {
    FFlooding = true;
    FThread = std::thread([this, anAntenna] {
        // A fixed seed gives the same byte sequence on every run.
        std::mt19937 random(7);
        // Twenty records of 56 bytes in one datagram.
        QByteArray datagram(20 * 56, '\0');
        while (FFlooding) {
            for (qsizetype at = 0; at < datagram.size(); ++at) {
                // The first 4 bytes of each record are zero and the rest random, then bytes 4–5
                // are overwritten with the antenna in little-endian order.
                datagram[at] = at % 56 < 4 ? '\0' : static_cast<char>(random());
            }
            for (qsizetype record = 0; record < datagram.size(); record += 56) {
                qToLittleEndian<uint16_t>(anAntenna, datagram.data() + record + 4);
            }
            Send(datagram);
            ++FSent;
        }
    });
}

// The joinable check lets Stop be called again, as the destructor does, and when Flood never ran.
void UdpSender::Stop() {
    FFlooding = false;
    if (FThread.joinable()) {
        FThread.join();
    }
}

SteadyReader::SteadyReader(quint16 aPort, QByteArray aRequest, int64_t aBytesPerSecond)
    : FThread([this, aPort, request = std::move(aRequest), aBytesPerSecond] {
          Read(aPort, request, aBytesPerSecond);
      }) {}

SteadyReader::~SteadyReader() {
    FStopping = true;
    FThread.join();
}

QByteArray SteadyReader::Received() const {
    const std::lock_guard<std::mutex> lock(FLock);
    return FReceived;
}

void SteadyReader::Read(quint16 aPort, const QByteArray& aRequest, int64_t aBytesPerSecond) {
    // A small window: the answer cannot hide in the system's buffers.
    const int socket = ConnectTcp(aPort, 16 * 1024);
    // The request is sent once; a failed connect or send ends with Failed.
    if (socket < 0 || !SendAll(socket, aRequest)) {
        FEnd = End::Failed;
        if (socket >= 0) {
            ::close(socket);
        }
        return;
    }
    WaitAtMostATenth(socket);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    char buffer[16 * 1024];
    while (!FStopping) {
        // What the pace allows by now.
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        // For example, at 1000 bytes per second with 250 ms elapsed, 250 bytes are allowed in all;
        // with 200 already received, 50 remain.
        const int64_t allowed = aBytesPerSecond * elapsedUs / 1000000 - FReceivedBytes;
        if (allowed <= 0) {
            // When ahead of the pace, the reader sleeps 5 ms before recomputing.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Never asks for more than the pace allows, so the rest stays in the socket's window.
        const ssize_t n = ::recv(socket, buffer, std::min<size_t>(sizeof buffer, allowed), 0);
        if (const std::optional<End> end = EndOf(n)) {
            FEnd = *end;
            break;
        }
        if (n > 0) {
            // The lock is held only around the append, so Received() copies a consistent buffer.
            const std::lock_guard<std::mutex> lock(FLock);
            FReceived.append(buffer, n);
            FReceivedBytes += n;
        }
    }
    ::close(socket);
}

LiveDataReader::LiveDataReader(quint16 aPort, QByteArray aLogin,
                               std::function<int64_t()> aServerWaitMs)
    : FServerWaitMs(std::move(aServerWaitMs)),
      FThread([this, aPort, login = std::move(aLogin)] { Read(aPort, login); }) {}

LiveDataReader::~LiveDataReader() {
    FStopping = true;
    FThread.join();
}

// Closes the current span, counting the pause from the last arrival up to now, then returns the
// span and starts an empty one.
LiveDataReader::Span LiveDataReader::TakeSpan() {
    const int64_t serverWait = ServerWaitMs();
    const std::lock_guard<std::mutex> lock(FLock);
    NotePause(Clock::now(), serverWait);
    return std::exchange(FSpan, {});
}

void LiveDataReader::NotePause(Clock::time_point aNow, int64_t aServerWaitMs) {
    const int64_t gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(aNow - FLastArrival).count();
    FSpan.LongestGapMs = std::max(FSpan.LongestGapMs, gap);
    // The held part is the gap minus how far the server's reported wait grew since that arrival,
    // with no negative growth subtracted. For example, a wait of 100 at the arrival and 400 now,
    // with a gap of 350, gives 350 − 300 = 50.
    FSpan.LongestHeldMs =
        std::max(FSpan.LongestHeldMs, gap - std::max<int64_t>(0, aServerWaitMs - FWaitAtArrival));
}

void LiveDataReader::Read(quint16 aPort, const QByteArray& aLogin) {
    const int socket = ConnectTcp(aPort);
    if (socket < 0) {
        FEnd = End::Failed;
        return;
    }
    WaitAtMostATenth(socket);
    // The connect time is the first arrival, so a silence before any byte is measured from here.
    Arrived(Clock::now());
    std::vector<char> buffer(256 * 1024);
    // Keeps the bytes of a message that is not yet complete across recv calls.
    QByteArray pending;
    while (!FStopping) {
        const ssize_t n = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (const std::optional<End> end = EndOf(n)) {
            FEnd = *end;
            break;
        }
        if (n > 0) {
            Arrived(Clock::now());
            pending.append(buffer.data(), n);
            if (!TakeMessages(socket, aLogin, pending)) {
                FEnd = End::Failed;
                break;
            }
        }
    }
    ::close(socket);
}

void LiveDataReader::Arrived(Clock::time_point aNow) {
    // Asked now and then: bytes come thousands of times a second in a flood, and a pause of the
    // live data is longer than this anyway.
    if (aNow - FWaitAskedAt >= std::chrono::milliseconds(5)) {
        // The wait is asked at most every 5 ms; between asks the last answer is used.
        FWaitAsked = ServerWaitMs();
        FWaitAskedAt = aNow;
    }
    const std::lock_guard<std::mutex> lock(FLock);
    // The pause is noted before FLastArrival moves, so the gap ending now is counted.
    NotePause(aNow, FWaitAsked);
    FLastArrival = aNow;
    FWaitAtArrival = FWaitAsked;
}

bool LiveDataReader::TakeMessages(int aSocket, const QByteArray& aLogin, QByteArray& aPending) {
    std::map<uint16_t, int64_t> samples;
    qsizetype at = 0;
    // Each message has its type at offset 0 and its length, header included, at 4. Parsing stops
    // at an incomplete message or a length below the header size.
    while (aPending.size() - at >= TqelProtocol::kHeaderSize) {
        const char* message = aPending.constData() + at;
        const int32_t length = qFromLittleEndian<int32_t>(message + 4);
        if (length < TqelProtocol::kHeaderSize || aPending.size() - at < length) {
            break;
        }
        const int32_t type = qFromLittleEndian<int32_t>(message);
        // The login goes out once, on the first ProtocolVersion message. A failed send makes Read
        // end with Failed.
        if (type == msg::ProtocolVersion && !FGreeted) {
            if (!SendAll(aSocket, aLogin)) {
                return false;
            }
            FGreeted = true;
        } else if (type == msg::Update) {
            // The count, then the samples' wire bytes.
            const char* first = message + TqelProtocol::kHeaderSize + 4;
            // After the header comes a 4-byte count field, which is not used. The number of
            // samples follows from the remaining length divided by the size of a sample's wire
            // bytes.
            const auto count = (message + length - first) / qsizetype(sizeof(RqelLPMSample::bytes));
            RqelLPMSample sample;
            for (qsizetype i = 0; i < count; ++i) {
                std::memcpy(sample.bytes, first + i * sizeof sample.bytes, sizeof sample.bytes);
                ++samples[sample.AntennaID()];
            }
            FServed = true;
        }
        at += length;
    }
    // Consumed messages are removed and the unfinished tail stays. The per-antenna counts are
    // merged into the span under the lock in one step.
    aPending.remove(0, at);
    const std::lock_guard<std::mutex> lock(FLock);
    for (const auto& [antenna, count] : samples) {
        FSpan.Samples[antenna] += count;
    }
    return true;
}

}  // namespace qel::test
