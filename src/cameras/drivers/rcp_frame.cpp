/*
 * Holds one RCP+ frame as a 16-byte header plus a fixed 256-byte payload area, and converts it to
 * and from wire bytes. Building goes Build, then Append calls, then WriteTo or Bytes. Receiving
 * goes through RcpFrameBoundaryCheck to cut a frame from the stream, then Read, which validates
 * with Check before copying. FPayloadUsed limits how much of the payload area Clear and Read must
 * zero again, which keeps bytes past the payload at zero.
 */
#include "cameras/drivers/rcp_frame.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

// Each char is cast to uint8_t first, so a byte of 0x80 or more is not sign-extended.
uint16_t RcpBigEndian16(const char* aBytes) {
    return static_cast<uint16_t>(static_cast<uint8_t>(aBytes[0]) << 8 |
                                 static_cast<uint8_t>(aBytes[1]));
}

}  // namespace

RcpFrame::RcpFrame() {
    // The whole area is zeroed once here, because Clear only zeroes the first FPayloadUsed bytes.
    std::memset(FPayload, 0, sizeof(FPayload));
    Clear();
}

void RcpFrame::Clear() {
    std::memset(FHeader, 0, sizeof(FHeader));
    std::memset(FPayload, 0, static_cast<size_t>(FPayloadUsed));
    FPayloadUsed = 0;
    // The version sits in the high nibble of byte 3.
    FHeader[3] = kVersion << 4;
}

void RcpFrame::Build(uint16_t aTag, uint8_t aDataType, bool aWrite, uint8_t anAction,
                     uint16_t aClientID, uint16_t aNumericDescriptor) {
    Clear();
    SetHeaderU16(0, aTag);
    FHeader[2] = aDataType;
    // Bit 0 of byte 3 is the write flag.
    FHeader[3] = static_cast<uint8_t>(kVersion << 4 | (aWrite ? 0x01 : 0x00));
    // Bit 7 of the action byte is not the action's: it stays as it is.
    FHeader[4] = static_cast<uint8_t>((FHeader[4] & 0x80) | (anAction & 0x7F));
    SetHeaderU16(6, aClientID);
    SetHeaderU16(12, aNumericDescriptor);
}

void RcpFrame::Append(const uint8_t* aBytes, int32_t aCount) {
    // The payload length is kept in the header at offset 14, and appending starts there.
    const int32_t length = PayloadLength();
    qel::Assert(aCount >= 0 && aCount <= kPayloadCapacity - length,
                QStringLiteral("An RCP+ payload holds at most 256 bytes."));
    if (aCount > 0) {
        std::memcpy(FPayload + length, aBytes, static_cast<size_t>(aCount));
    }
    SetHeaderU16(14, static_cast<uint16_t>(length + aCount));
    // FPayloadUsed only grows here, so it still covers every byte that may be non-zero.
    FPayloadUsed = std::max(FPayloadUsed, length + aCount);
}

void RcpFrame::AppendU16(uint16_t aValue) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(aValue >> 8), static_cast<uint8_t>(aValue)};
    Append(bytes, 2);
}

uint32_t RcpFrame::SessionID() const {
    // Header words 8 and 10 make the high and low halves of the session id.
    return uint32_t{HeaderU16(8)} << 16 | HeaderU16(10);
}

void RcpFrame::WriteTo(QByteArray& aBytes) const {
    // A 9-byte payload gives 20 + 9 = 29, written as out[2] = 0 and out[3] = 29.
    const int32_t length = FrameLength();
    aBytes.resize(length);
    auto* out = reinterpret_cast<uint8_t*>(aBytes.data());
    out[0] = kVersion;
    out[1] = 0;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    std::memcpy(out + kFrameHeaderSize, FHeader, kRcpHeaderSize);
    // Only the payload is copied; the zero tail of the area is not sent.
    std::memcpy(out + kHeadersSize, FPayload, PayloadLength());
}

QByteArray RcpFrame::Bytes() const {
    QByteArray bytes;
    WriteTo(bytes);
    return bytes;
}

RcpReadResult RcpFrame::Read(const char* aBytes, int32_t aSize) {
    // Nothing is copied from bytes that fail the check.
    const RcpReadResult result = Check(aBytes, aSize);
    if (result != RcpReadResult::Ok) {
        Clear();
        return result;
    }
    const int32_t payloadLength = RcpBigEndian16(aBytes + kFrameHeaderSize + 14);
    std::memcpy(FHeader, aBytes + kFrameHeaderSize, kRcpHeaderSize);
    std::memcpy(FPayload, aBytes + kHeadersSize, static_cast<size_t>(payloadLength));
    // A longer earlier frame leaves stale bytes behind: with 40 used before and a new length of
    // 10, bytes 10 to 39 are zeroed.
    if (FPayloadUsed > payloadLength) {
        std::memset(FPayload + payloadLength, 0, static_cast<size_t>(FPayloadUsed - payloadLength));
    }
    FPayloadUsed = payloadLength;
    return RcpReadResult::Ok;
}

RcpReadResult RcpFrame::Check(const char* aBytes, int32_t aSize) {
    // The frame length sits in bytes 2 and 3, so fewer than 4 bytes cannot be checked.
    if (aSize < kFrameHeaderSize) {
        return RcpReadResult::SizeMismatch;
    }
    const int32_t frameLength = RcpBigEndian16(aBytes + 2);
    // The datagram must be exactly one frame, neither a part of one nor several.
    if (aSize != frameLength) {
        return RcpReadResult::SizeMismatch;
    }
    if (frameLength < kHeadersSize) {
        return RcpReadResult::FrameTooShort;
    }
    const int32_t payloadLength = RcpBigEndian16(aBytes + kFrameHeaderSize + 14);
    // The capacity check comes first and bounds the copy in Read. For example, frame length 30
    // with payload length 12 fails next, since 12 > 30 - 20.
    if (payloadLength > kPayloadCapacity) {
        return RcpReadResult::PayloadTooLong;
    }
    if (payloadLength > frameLength - kHeadersSize) {
        return RcpReadResult::PayloadBeyondFrame;
    }
    return RcpReadResult::Ok;
}

RcpTagKind RcpFrame::KindOfTag(uint16_t aTag) {
    switch (aTag) {
        case kTagClientRegistration:
            return RcpTagKind::ClientRegistration;
        case kTagBicom:
            return RcpTagKind::Bicom;
        case kTagUnused:
            return RcpTagKind::Unused;
        case kTagReboot:
            return RcpTagKind::Reboot;
        case kTagTimeSet:
            return RcpTagKind::TimeSet;
        default:
            return RcpTagKind::None;
    }
}

void RcpFrameBoundaryCheck(const char* aDatagram, int32_t aDatagramSize, int32_t& aLength) {
    // Bytes 2 and 3 are needed to read the length, so aLength is left as it is.
    if (aDatagramSize <= 3) {
        return;
    }
    const int32_t frameLength = RcpBigEndian16(aDatagram + 2);
    if (frameLength < RcpFrame::kHeadersSize) {
        // Nothing after this frame could be found again.
        throw ERcpFrameError(
            QStringLiteral("RCP+ frame length %1 is shorter than its headers").arg(frameLength));
    }
    // When the frame is not yet complete, aLength keeps its value and the caller waits for more
    // bytes.
    if (aDatagramSize >= frameLength) {
        aLength = frameLength;
    }
}

// Codes with no case return an empty view.
QLatin1StringView RcpErrorText(uint8_t aCode) {
    switch (aCode) {
        case 0x10:
            return QLatin1StringView("RCP_ERROR_INVALID_VERSION");
        case 0x20:
            return QLatin1StringView("RCP_ERROR_NOT_REGISTERED");
        case 0x21:
            return QLatin1StringView("RCP_ERROR_INVALID_CLIENT_ID");
        case 0x30:
            return QLatin1StringView("RCP_ERROR_INVALID_METHOD");
        case 0x40:
            return QLatin1StringView("RCP_ERROR_INVALID_CMD");
        case 0x50:
            return QLatin1StringView("RCP_ERROR_INVALID_ACCESS_TYPE");
        case 0x60:
            return QLatin1StringView("RCP_ERROR_INVALID_DATA_TYPE");
        case 0x70:
            return QLatin1StringView("RCP_ERROR_WRITE_ERROR");
        case 0x80:
            return QLatin1StringView("RCP_ERROR_PACKET_SIZE");
        case 0x90:
            return QLatin1StringView("RCP_ERROR_READ_NOT_SUPPORTED");
        case 0xA0:
            return QLatin1StringView("RCP_ERROR_INVALID_AUTH_LEVEL");
        case 0xB0:
            return QLatin1StringView("RCP_ERROR_INVAILD_SESSION_ID");
        case 0xC0:
            return QLatin1StringView("RCP_ERROR_TRY_LATER");
        case 0xE0:
            return QLatin1StringView("RCP_ERROR_COMMAND_SPECIFIC");
        case 0xFF:
            return QLatin1StringView("RCP_ERROR_UNKNOWN");
        default:
            return {};
    }
}

}  // namespace qel
