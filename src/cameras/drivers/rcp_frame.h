#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/exception.h"

// A received RCP+ stream that cannot be framed: its frame length is below the frame's own
// headers. The link drops its input and closes.
QEL_DECLARE_EXCEPTION(ERcpFrameError, Exception);

namespace qel {

// The kinds of RCP+ tags the camera driver tells apart; any other tag is of no kind.
enum class RcpTagKind : uint8_t {
    None,
    ClientRegistration,
    Bicom,
    Unused,
    Reboot,
    TimeSet,
};

// What reading a received frame found.
enum class RcpReadResult : uint8_t {
    Ok,
    // The bytes are not exactly one frame of the announced length: ignored.
    SizeMismatch,
    // Frame length below 20, payload length above the payload area or beyond the frame: the
    // frame is dropped and logged.
    FrameTooShort,
    PayloadTooLong,
    PayloadBeyondFrame,
};

// One RCP+ frame, big-endian on the wire: a 4-byte frame header (version 3, reserved, 16-bit
// length of the whole frame), a 16-byte RCP header and up to 256 payload bytes. The frame is kept
// as the RCP header followed by the payload area; the payload area beyond the payload is zero.
// Reading and building reuse the object's own storage: nothing is allocated.
class RcpFrame {
public:
    static constexpr int32_t kFrameHeaderSize = 4;
    static constexpr int32_t kRcpHeaderSize = 16;
    static constexpr int32_t kHeadersSize = kFrameHeaderSize + kRcpHeaderSize;
    static constexpr int32_t kPayloadCapacity = 256;
    static constexpr uint8_t kVersion = 3;

    static constexpr uint16_t kTagClientRegistration = 0xFF00;
    static constexpr uint16_t kTagBicom = 0x09A5;
    static constexpr uint16_t kTagUnused = 0xFFDD;
    static constexpr uint16_t kTagReboot = 0x0811;
    static constexpr uint16_t kTagTimeSet = 0x0A0F;

    static constexpr uint8_t kTypeFlag = 0x00;
    static constexpr uint8_t kTypeOctet = 0x01;
    static constexpr uint8_t kTypeWord = 0x02;
    static constexpr uint8_t kTypeInt = 0x04;
    static constexpr uint8_t kTypeDword = 0x08;
    static constexpr uint8_t kTypeOctetString = 0x0C;
    static constexpr uint8_t kTypeString = 0x10;
    static constexpr uint8_t kTypeUnicodeString = 0x14;

    static constexpr uint8_t kActionRequest = 0;
    static constexpr uint8_t kActionReply = 1;
    static constexpr uint8_t kActionMessage = 2;
    static constexpr uint8_t kActionError = 3;

    RcpFrame();

    // Header and payload area cleared, RCP version 3.
    void Clear();
    // A cleared frame with the given header fields; session id 0, no payload yet.
    void Build(uint16_t aTag, uint8_t aDataType, bool aWrite, uint8_t anAction, uint16_t aClientID,
               uint16_t aNumericDescriptor);
    // Appends to the payload; raises EAssertionFailed past the payload area (no frame the
    // driver builds gets there).
    void Append(const uint8_t* aBytes, int32_t aCount);
    void Append(uint8_t aByte) { Append(&aByte, 1); }
    void AppendU16(uint16_t aValue);

    // Replaces the contents of aBytes with the frame as sent (its room is reused).
    void WriteTo(QByteArray& aBytes) const;
    QByteArray Bytes() const;

    // Reads aSize bytes that should hold exactly one frame. On any result but Ok the frame is
    // left cleared; nothing is read beyond aSize bytes or the payload area.
    RcpReadResult Read(const char* aBytes, int32_t aSize);

    uint16_t Tag() const { return HeaderU16(0); }
    RcpTagKind TagKind() const { return KindOfTag(Tag()); }
    uint8_t DataType() const { return FHeader[2]; }
    uint8_t RcpVersion() const { return FHeader[3] >> 4; }
    bool Write() const { return (FHeader[3] & 0x01) != 0; }
    // Bits 0-6 of the action byte; bit 7 is kept as it came.
    uint8_t Action() const { return FHeader[4] & 0x7F; }
    uint8_t ActionByte() const { return FHeader[4]; }
    uint16_t ClientID() const { return HeaderU16(6); }
    uint32_t SessionID() const;
    uint16_t NumericDescriptor() const { return HeaderU16(12); }
    uint16_t PayloadLength() const { return HeaderU16(14); }
    const uint8_t* Payload() const { return FPayload; }
    // The whole frame's length as sent: headers and payload.
    int32_t FrameLength() const { return kHeadersSize + PayloadLength(); }

    static RcpTagKind KindOfTag(uint16_t aTag);

private:
    // Whether aSize bytes hold exactly one frame that fits the payload area.
    static RcpReadResult Check(const char* aBytes, int32_t aSize);
    uint16_t HeaderU16(int anOffset) const {
        return static_cast<uint16_t>(FHeader[anOffset] << 8 | FHeader[anOffset + 1]);
    }
    void SetHeaderU16(int anOffset, uint16_t aValue) {
        FHeader[anOffset] = static_cast<uint8_t>(aValue >> 8);
        FHeader[anOffset + 1] = static_cast<uint8_t>(aValue);
    }

    uint8_t FHeader[kRcpHeaderSize];
    uint8_t FPayload[kPayloadCapacity];
    // Only the first FPayloadUsed bytes of the payload area can be other than zero: clearing
    // touches no more (a stream of replies is read frame by frame).
    int32_t FPayloadUsed = 0;
};

// The framing check of the camera link: with 3 bytes or fewer the frame length is unknown;
// otherwise the first frame is complete once aDatagramSize reaches its frame length. A frame
// length below the headers raises ERcpFrameError (the stream cannot be framed any more).
void RcpFrameBoundaryCheck(const char* aDatagram, int32_t aDatagramSize, int32_t& aLength);

// The text of an error reply's code, as the camera's documentation names it; empty for a code
// it does not name.
QLatin1StringView RcpErrorText(uint8_t aCode);

}  // namespace qel
