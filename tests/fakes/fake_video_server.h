#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// The outside video server on 127.0.0.1: a FakeTcpPeer that takes the client's connection, sends
// the 262-byte frames a test scripts and decodes what the client sends. Faults on request: frames
// split at any byte (pieces) or several in one write, unknown commands, a burst of frames, a late
// reply to the recording start, silence (the default) and a dropped or refused connection.
//
// Main thread only, like the client under test.
class FakeVideoServer {
public:
    static constexpr int kFrameSize = 262;

    // One frame as the video server sees it.
    struct Frame {
        uint16_t CommandID = 0;
        int32_t Param = 0;
        QByteArray Payload;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    // Listens at once.
    FakeVideoServer();

    quint16 port() const { return peer_.port(); }
    FakeTcpPeer& peer() { return peer_; }

    // The frame's 262 bytes, written here apart from the client's codec.
    static QByteArray Encode(uint16_t aCommandID, int32_t aParam, const QByteArray& aPayload = {});
    // The payload of a speed command: three signed 32-bit values.
    static QByteArray SpeedPayload(int32_t aPan, int32_t aTilt, int32_t aZoom);

    // Waits for the client's connection (the first, or a new one after a drop).
    bool waitForConnection(int aCount = 1, int aTimeoutMs = 10000);
    // Bytes as they stand, in one write or in pieces of the given sizes.
    void sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces = {});
    // aCount copies of the frame in one write.
    void sendBurst(const QByteArray& aFrame, int aCount);
    // Answers the client's recording start with a recording start of the camera and the text,
    // aDelayMs after it arrived.
    void replyToRecordingStart(int32_t aCameraNumber, const QByteArray& aText, int aDelayMs);
    // Resets the connection; the port keeps listening.
    void drop() { peer_.abort(); }
    // Refuses connections from now on.
    void refuse() { peer_.stopListening(); }

    // Every whole frame the client has sent so far; a frame cut short is left out.
    std::vector<Frame> received() const;
    bool waitForFrames(size_t aCount, int aTimeoutMs = 10000);

private:
    void answer();

    FakeTcpPeer peer_;
    qsizetype answeredBytes_ = 0;
    bool replyToStart_ = false;
    int32_t replyCamera_ = 0;
    QByteArray replyText_;
    int replyDelayMs_ = 0;
};

}  // namespace qel::test
