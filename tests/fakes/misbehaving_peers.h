#pragma once

#include <netinet/in.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Peers of the server's ports on 127.0.0.1 on threads of their own: ones that misbehave, and a
// client that behaves and takes live data beside them, so that however busy the thread that made
// them is, neither they nor that client wait for it.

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

// Connections that connect again as soon as the server closes them, until they are freed. Each
// sends the trickle's first bytes once connected, then its next bytes at every interval; without
// a trickle they send nothing.
class ReconnectingTcpPeers {
public:
    struct Trickle {
        QByteArray First;
        QByteArray Next;
        std::chrono::milliseconds Interval;
    };

    ReconnectingTcpPeers(quint16 aPort, int aCount, Trickle aTrickle = {});
    ~ReconnectingTcpPeers();
    ReconnectingTcpPeers(const ReconnectingTcpPeers&) = delete;
    ReconnectingTcpPeers& operator=(const ReconnectingTcpPeers&) = delete;

    // Connections made so far, the first ones among them.
    int Connections() const { return FConnections; }

private:
    void Hold(quint16 aPort, int aCount, const Trickle& aTrickle);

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

// A client of the client port that takes live data: once greeted it sends aLogin (its login and
// its request for live data) and then reads whatever comes as soon as it comes. It counts the
// samples of the live data by antenna and notes the pauses between two arrivals, also less the
// time that aServerWaitMs (a clock of the milliseconds the server's main thread has waited for a
// CPU; none when empty) counted meanwhile: a busy machine then does not count as a server that
// held the live data.
//
// Threads: it reads on a thread of its own; any thread may ask it, and aServerWaitMs is called
// from both.
class LiveDataReader {
public:
    using End = SteadyReader::End;
    // What came since the span before.
    struct Span {
        std::map<uint16_t, int64_t> Samples;
        // The longest pause; one still open counts too.
        int64_t LongestGapMs = 0;
        // The longest pause less the server's waits for a CPU meanwhile.
        int64_t LongestHeldMs = 0;
    };

    LiveDataReader(quint16 aPort, QByteArray aLogin, std::function<int64_t()> aServerWaitMs);
    // Stops reading within a second.
    ~LiveDataReader();
    LiveDataReader(const LiveDataReader&) = delete;
    LiveDataReader& operator=(const LiveDataReader&) = delete;

    // Whether a live-data message came.
    bool Served() const { return FServed; }
    End Ended() const { return FEnd; }
    Span TakeSpan();

private:
    using Clock = std::chrono::steady_clock;

    void Read(quint16 aPort, const QByteArray& aLogin);
    void Arrived(Clock::time_point aNow);
    // Takes the whole messages at the front of aPending; false when the login could not be sent.
    bool TakeMessages(int aSocket, const QByteArray& aLogin, QByteArray& aPending);
    int64_t ServerWaitMs() const { return FServerWaitMs ? FServerWaitMs() : 0; }
    // A pause that ends at aNow: its length, and that less the server's waits.
    void NotePause(Clock::time_point aNow, int64_t aServerWaitMs);

    const std::function<int64_t()> FServerWaitMs;
    std::atomic<End> FEnd{End::Reading};
    std::atomic<bool> FServed{false};
    std::atomic<bool> FStopping{false};
    // The thread's alone: whether the login went out, the server's waits as last asked, and
    // when.
    bool FGreeted = false;
    Clock::time_point FWaitAskedAt;
    int64_t FWaitAsked = 0;
    mutable std::mutex FLock;
    // Guarded by FLock: the last arrival and the server's waits by then.
    Clock::time_point FLastArrival = Clock::now();
    int64_t FWaitAtArrival = 0;
    Span FSpan;
    std::thread FThread;
};

}  // namespace qel::test
