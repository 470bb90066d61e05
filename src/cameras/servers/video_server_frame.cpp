/*
 * Converts frames to and from their fixed 262-byte little-endian layout. Decode reads the header
 * fields and leaves Payload pointing into the caller's bytes. Encode writes a zero-filled buffer
 * of kSize bytes. The boundary check tells the socket where each frame ends.
 */
#include "cameras/servers/video_server_frame.h"

#include <QString>
#include <QtEndian>
#include <cstring>

namespace qel {

VideoServerFrame VideoServerFrame::Decode(const char* aBytes) {
    VideoServerFrame frame;
    frame.CommandID = qFromLittleEndian<uint16_t>(aBytes);
    frame.Param = qFromLittleEndian<int32_t>(aBytes + 2);
    frame.PayloadLength = static_cast<uint8_t>(aBytes[6]);
    frame.Payload = aBytes + kPayloadOffset;
    return frame;
}

QByteArray VideoServerFrame::Encode() const {
    QByteArray bytes(kSize, '\0');
    char* out = bytes.data();
    qToLittleEndian<uint16_t>(CommandID, out);
    qToLittleEndian<int32_t>(Param, out + 2);
    out[6] = static_cast<char>(PayloadLength);
    if (Payload) {
        // A length byte cannot exceed the 255 bytes of room.
        std::memcpy(out + kPayloadOffset, Payload, PayloadLength);
    }
    return bytes;
}

int32_t VideoServerFrame::PayloadInt32(int32_t anOffset) const {
    return qFromLittleEndian<int32_t>(Payload + anOffset);
}

QString VideoServerFrame::PayloadText() const {
    return QString::fromLatin1(Payload, PayloadLength);
}

void VideoServerFrameBoundaryCheck(const char*, int32_t aDatagramSize, int32_t& aLength) {
    if (aDatagramSize >= VideoServerFrame::kSize) {
        // With fewer than kSize bytes available, aLength is left as the caller passed it.
        aLength = VideoServerFrame::kSize;
    }
}

}  // namespace qel
