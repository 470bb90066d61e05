// Feeds arbitrary bytes to the camera link's RCP+ framing as the link does: the boundary check
// cuts the stream into frames and the reader takes each one from an exact copy, so that a read
// past a frame is a sanitizer report. The check may raise its own exception for a frame length
// below the headers (the link then drops its input); anything else, a crash, a sanitizer report
// or a frame read with more than 256 payload bytes or a dirty payload area is a finding.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "cameras/drivers/rcp_frame.h"

namespace {

void RcpFuzzCheck(bool aCondition) {
    if (!aCondition) {
        std::abort();
    }
}

void RcpFuzzRead(qel::RcpFrame& aFrame, const char* aBytes, int32_t aSize) {
    // An exact copy: the reader must stay within it.
    const auto copy = std::make_unique<char[]>(static_cast<size_t>(aSize > 0 ? aSize : 1));
    std::memcpy(copy.get(), aBytes, static_cast<size_t>(aSize));
    const qel::RcpReadResult result = aFrame.Read(copy.get(), aSize);
    const int32_t payloadLength = aFrame.PayloadLength();
    if (result != qel::RcpReadResult::Ok) {
        RcpFuzzCheck(payloadLength == 0 && aFrame.Tag() == 0);
    }
    RcpFuzzCheck(payloadLength <= qel::RcpFrame::kPayloadCapacity);
    RcpFuzzCheck(aFrame.FrameLength() <= aSize || result != qel::RcpReadResult::Ok);
    for (int32_t i = payloadLength; i < qel::RcpFrame::kPayloadCapacity; ++i) {
        RcpFuzzCheck(aFrame.Payload()[i] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const char*>(aData);
    const auto total = static_cast<int32_t>(aSize);
    qel::RcpFrame frame;
    // The whole input as one frame, as a datagram that is not one would reach the reader.
    RcpFuzzRead(frame, bytes, total);
    int32_t at = 0;
    while (at < total) {
        int32_t length = -1;
        try {
            qel::RcpFrameBoundaryCheck(bytes + at, total - at, length);
        } catch (const ERcpFrameError&) {
            break;
        }
        if (length <= 0) {
            break;
        }
        RcpFuzzCheck(length >= qel::RcpFrame::kHeadersSize && length <= total - at);
        RcpFuzzRead(frame, bytes + at, length);
        at += length;
    }
    return 0;
}
