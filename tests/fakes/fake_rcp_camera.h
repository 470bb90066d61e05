#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "fakes/fake_tcp_peer.h"

namespace qel::test {

// A Bosch IP camera's RCP+ port on 127.0.0.1: a FakeTcpPeer that parses every frame the driver
// sends (its own parser, apart from the driver's codec) and answers the registration with a
// chosen client id, a position query with a 0x01D0 reply of settable raw pan, tilt and zoom and
// a speed-mode query with a 0x0190 reply.
//
// Faults on request: silence, late answers, a wrong answer to the next position query (an error
// reply with any code, a frame length below 20, a payload length above 256 or beyond the frame,
// a short 0x01D0 reply) followed by the right one, answers delivered whole, byte by byte or
// glued into one write, and a closed connection.
//
// Main thread only, like the driver under test.
class FakeRcpCamera {
public:
    // One frame as the camera sees it.
    struct Frame {
        // Counted from 1: the connection the frame came on.
        int Connection = 0;
        uint16_t Tag = 0;
        uint8_t DataType = 0;
        uint8_t VersionAccess = 0;
        uint8_t Action = 0;
        uint16_t ClientID = 0;
        uint16_t NumericDescriptor = 0;
        QByteArray Payload;
        QByteArray Bytes;

        // A Bicom frame whose payload starts with the bytes.
        bool IsBicom(const QByteArray& aPayloadStart) const {
            return Tag == 0x09A5 && Payload.startsWith(aPayloadStart);
        }
    };

    enum class Delivery { Whole, ByteByByte, Glued };
    enum class Fault {
        ErrorReply,
        FrameLengthBelow20,
        PayloadOver256,
        PayloadBeyondFrame,
        ShortPosition,
    };

    // Listens at once.
    FakeRcpCamera();

    quint16 port() const { return peer_.port(); }
    FakeTcpPeer& peer() { return peer_; }

    // A frame as the camera sends it, written here byte by byte: frame header, RCP header
    // (version 3, read access) and payload.
    static QByteArray Encode(uint16_t aTag, uint8_t anAction, uint16_t aClientID,
                             const QByteArray& aPayload, uint8_t aDataType = 0x0C);
    // A 0x01D0 reply of the raw values (hundredths).
    static QByteArray PositionReply(uint16_t aPan, uint16_t aTilt, uint16_t aZoom);
    // A 0x0190 reply whose eighth payload byte is aMode.
    static QByteArray SpeedModeReply(uint8_t aMode);
    // An error reply with the code as its only payload byte.
    static QByteArray ErrorReply(uint8_t aCode, uint16_t aTag = 0x09A5);
    // The wrong answer of a fault.
    static QByteArray FaultFrame(Fault aFault, uint8_t anErrorCode = 0x21);

    void setClientID(uint16_t aValue) { clientID_ = aValue; }
    void setPosition(uint16_t aPan, uint16_t aTilt, uint16_t aZoom);
    void setSpeedMode(uint8_t aValue) { speedMode_ = aValue; }
    void setDelivery(Delivery aValue) { delivery_ = aValue; }
    // Answers only after the delay (0: at once).
    void setAnswerDelay(int aMilliseconds) { delayMs_ = aMilliseconds; }
    // Answers nothing at all while set.
    void setSilent(bool aValue) { silent_ = aValue; }
    // The next position query is answered with the fault's frame and then the right reply.
    void failNextPosition(Fault aFault, uint8_t anErrorCode = 0x21);

    // Bytes as they stand, delivered as set.
    void send(const std::vector<QByteArray>& aFrames);
    // Closes the connection (FIN); the port keeps listening.
    void close() { peer_.close(); }
    // Resets the connection; the port keeps listening.
    void drop() { peer_.abort(); }

    // Waits for the driver's connection (the first, or a new one after a drop).
    bool waitForConnection(int aCount = 1, int aTimeoutMs = 10000);
    // Every whole frame received so far, on every connection.
    const std::vector<Frame>& received() const { return frames_; }
    bool waitForFrames(size_t aCount, int aTimeoutMs = 10000);
    // Frames that started with the Bicom payload bytes.
    int countBicom(const QByteArray& aPayloadStart) const;

private:
    void take(const QByteArray& aBytes);
    void answer(const Frame& aFrame);

    FakeTcpPeer peer_;
    QByteArray pending_;
    std::vector<Frame> frames_;
    uint16_t clientID_ = 1;
    uint16_t pan_ = 0;
    uint16_t tilt_ = 0;
    uint16_t zoom_ = 0;
    uint8_t speedMode_ = 1;
    Delivery delivery_ = Delivery::Whole;
    int delayMs_ = 0;
    bool silent_ = false;
    bool failNext_ = false;
    Fault fault_ = Fault::ErrorReply;
    uint8_t errorCode_ = 0x21;
};

}  // namespace qel::test
