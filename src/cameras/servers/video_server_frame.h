#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qel {

// The one message unit of the video-server link, the same in both directions: 262 bytes,
// little-endian, CommandID (uint16), Param (int32), PayloadLength (uint8) and 255 payload bytes of
// which the first PayloadLength are meaningful, the rest zero.
struct VideoServerFrame {
    static constexpr int32_t kSize = 262;
    static constexpr int32_t kPayloadOffset = 7;
    static constexpr int32_t kPayloadCapacity = kSize - kPayloadOffset;

    uint16_t CommandID = 0;
    int32_t Param = 0;
    uint8_t PayloadLength = 0;
    // Points into the decoded bytes (kPayloadCapacity of them); null for a frame to encode
    // without payload.
    const char* Payload = nullptr;

    // Reads the header of kSize bytes at aBytes; the payload stays where it is.
    static VideoServerFrame Decode(const char* aBytes);
    // The frame's kSize bytes. The payload's first PayloadLength bytes are taken (none without a
    // payload pointer), the rest zero-filled.
    QByteArray Encode() const;

    // The signed 32-bit value at anOffset of the payload (0 .. kPayloadCapacity - 4).
    int32_t PayloadInt32(int32_t anOffset) const;
    // The payload's meaningful bytes, one character per byte.
    QString PayloadText() const;
};

// The framing check of the link: every frame is exactly VideoServerFrame::kSize bytes.
void VideoServerFrameBoundaryCheck(const char* aDatagram, int32_t aDatagramSize, int32_t& aLength);

}  // namespace qel
