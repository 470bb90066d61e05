#pragma once

#include <netinet/in.h>

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Peers of the server's ports on 127.0.0.1 that misbehave from threads of their own, so that the
// event loop of the thread that made them stays free to time what a client that behaves gets.

namespace qel::test {

// Connections that each send their bytes (none: an idle connection) and then neither read nor
// send until they are freed, or that leave right after their bytes went out.
class SilentTcpPeers {
public:
    enum class Leave : uint8_t { WhenFreed, AtOnce };

    SilentTcpPeers(quint16 aPort, int aCount, QByteArray aBytes, Leave aLeave = Leave::WhenFreed);
    ~SilentTcpPeers();
    SilentTcpPeers(const SilentTcpPeers&) = delete;
    SilentTcpPeers& operator=(const SilentTcpPeers&) = delete;

    // Every connection was tried and its bytes sent.
    bool Sent() const { return FSent; }
    int Connected() const { return FConnected; }

private:
    // Written by the thread alone until it is joined.
    std::vector<int> FSockets;
    std::atomic<bool> FSent{false};
    std::atomic<int> FConnected{0};
    std::thread FThread;
};

// Connections that send nothing and connect again as soon as the server closes them, until they
// are freed.
class ReconnectingTcpPeers {
public:
    ReconnectingTcpPeers(quint16 aPort, int aCount);
    ~ReconnectingTcpPeers();
    ReconnectingTcpPeers(const ReconnectingTcpPeers&) = delete;
    ReconnectingTcpPeers& operator=(const ReconnectingTcpPeers&) = delete;

    // Connections made so far, the first ones among them.
    int Connections() const { return FConnections; }

private:
    void Hold(quint16 aPort, int aCount);

    std::atomic<bool> FStopping{false};
    std::atomic<int> FConnections{0};
    std::thread FThread;
};

// Sends datagrams to a UDP port.
class UdpSender {
public:
    explicit UdpSender(quint16 aPort);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    void Send(const QByteArray& aDatagram);
    // Datagrams of 20 whole 56-byte LPM records, as fast as they go, until Stop: records of one
    // transponder that no one has (aAntenna), without a time, their other bytes random.
    void Flood(uint16_t anAntenna);
    void Stop();
    int64_t Sent() const { return FSent; }

private:
    int FSocket = -1;
    sockaddr_in FAddress{};
    std::thread FThread;
    std::atomic<bool> FFlooding{false};
    std::atomic<int64_t> FSent{0};
};

// A client that sends one request and then reads the answer at a steady pace through a small
// receive buffer, so that most of a large answer waits on the server's side, until the server
// closes or resets the connection.
class SteadyReader {
public:
    enum class End : uint8_t { Reading, Closed, Reset, Failed };

    SteadyReader(quint16 aPort, QByteArray aRequest, int64_t aBytesPerSecond);
    // Stops reading within a second.
    ~SteadyReader();
    SteadyReader(const SteadyReader&) = delete;
    SteadyReader& operator=(const SteadyReader&) = delete;

    End Ended() const { return FEnd; }
    int64_t ReceivedBytes() const { return FReceivedBytes; }
    // Everything received so far.
    QByteArray Received() const;

private:
    void Read(quint16 aPort, const QByteArray& aRequest, int64_t aBytesPerSecond);

    std::atomic<End> FEnd{End::Reading};
    std::atomic<int64_t> FReceivedBytes{0};
    std::atomic<bool> FStopping{false};
    mutable std::mutex FLock;
    // Guarded by FLock.
    QByteArray FReceived;
    std::thread FThread;
};

}  // namespace qel::test
