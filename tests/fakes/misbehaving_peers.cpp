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
#include <random>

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

// Whether every byte went out.
bool SendAll(int aSocket, const QByteArray& aBytes) {
    for (qsizetype sent = 0; sent < aBytes.size();) {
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

SilentTcpPeers::SilentTcpPeers(quint16 aPort, int aCount, QByteArray aBytes, Leave aLeave)
    : FThread([this, aPort, aCount, bytes = std::move(aBytes), aLeave] {
          for (int i = 0; i < aCount; ++i) {
              const int socket = ConnectTcp(aPort);
              if (socket < 0) {
                  continue;
              }
              ++FConnected;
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
    FThread.join();
    for (const int socket : FSockets) {
        ::close(socket);
    }
}

ReconnectingTcpPeers::ReconnectingTcpPeers(quint16 aPort, int aCount)
    : FThread([this, aPort, aCount] { Hold(aPort, aCount); }) {}

ReconnectingTcpPeers::~ReconnectingTcpPeers() {
    FStopping = true;
    FThread.join();
}

void ReconnectingTcpPeers::Hold(quint16 aPort, int aCount) {
    std::vector<pollfd> sockets(static_cast<size_t>(aCount), pollfd{-1, POLLIN, 0});
    while (!FStopping) {
        for (pollfd& socket : sockets) {
            if (socket.fd < 0 && (socket.fd = ConnectTcp(aPort)) >= 0) {
                ++FConnections;
            }
        }
        // Waits no longer than this, so that a stop is seen.
        ::poll(sockets.data(), sockets.size(), 50);
        for (pollfd& socket : sockets) {
            if (socket.fd < 0 || socket.revents == 0) {
                continue;
            }
            // The greeting is read and dropped; the end of the stream or a reset closes.
            char buffer[4096];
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
        std::mt19937 random(7);
        QByteArray datagram(20 * 56, '\0');
        while (FFlooding) {
            for (qsizetype at = 0; at < datagram.size(); ++at) {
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
    if (socket < 0 || !SendAll(socket, aRequest)) {
        FEnd = End::Failed;
        if (socket >= 0) {
            ::close(socket);
        }
        return;
    }
    // Waits for bytes no longer than this, so that a stop is seen.
    timeval wait{0, 100 * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    char buffer[16 * 1024];
    while (!FStopping) {
        // What the pace allows by now.
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        const int64_t allowed = aBytesPerSecond * elapsedUs / 1000000 - FReceivedBytes;
        if (allowed <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::recv(socket, buffer, std::min<size_t>(sizeof buffer, allowed), 0);
        if (n > 0) {
            const std::lock_guard<std::mutex> lock(FLock);
            FReceived.append(buffer, n);
            FReceivedBytes += n;
        } else if (n == 0) {
            FEnd = End::Closed;
            break;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            FEnd = errno == ECONNRESET ? End::Reset : End::Failed;
            break;
        }
    }
    ::close(socket);
}

}  // namespace qel::test
