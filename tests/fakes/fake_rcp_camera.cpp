/*
 * Plays an RCP camera for tests. Received bytes collect in pending_, and take cuts whole frames
 * from them by the frame length at offset 2, records each one and hands it to answer. answer
 * builds replies with the static encoders and sends them later through a timer. Each encoder
 * writes a 4-byte frame header and a 16-byte RCP header before the payload, so an honest frame is
 * 20 bytes plus its payload. Position, client id and fault are read when a reply is built, and
 * delivery when it is sent. Each new accepted connection empties pending_, so a partial frame is
 * never joined to a new connection's bytes.
 */
#include "fakes/fake_rcp_camera.h"

#include <QTimer>

#include "platform/queued_call.h"

namespace qel::test {

namespace {

// Big-endian, high byte first: 0x09A5 appends 0x09 and then 0xA5. Every 16-bit field of both
// headers is written this way.
void RcpFakePut16(QByteArray& aBytes, uint16_t aValue) {
    aBytes.append(static_cast<char>(aValue >> 8));
    aBytes.append(static_cast<char>(aValue & 0xFF));
}

// Reads a big-endian 16-bit value without a bounds check, so the caller must hold at least
// anOffset + 2 bytes; the 20-byte check in take covers every offset up to 18.
uint16_t RcpFakeGet16(const QByteArray& aBytes, qsizetype anOffset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(aBytes[anOffset]) << 8 |
                                 static_cast<uint8_t>(aBytes[anOffset + 1]));
}

// The RCP header (16 bytes) with the given payload length field.
QByteArray RcpFakeHeader(uint16_t aTag, uint8_t anAction, uint16_t aClientID, uint8_t aDataType,
                         uint16_t aPayloadLength) {
    // Counted from the start of the frame, past the 4-byte frame header, this puts the tag at 4,
    // the data type at 6, version and access at 7, the action at 8, the client id at 10, the
    // numeric descriptor at 16 and the payload length at 18, which are the offsets take reads
    // back.
    QByteArray header;
    RcpFakePut16(header, aTag);
    header.append(static_cast<char>(aDataType));
    header.append('\x30');
    header.append(static_cast<char>(anAction));
    header.append('\0');
    RcpFakePut16(header, aClientID);
    header.append(4, '\0');
    RcpFakePut16(header, 0);
    RcpFakePut16(header, aPayloadLength);
    return header;
}

// The payload length inside aRcpHeader and aFrameLength are passed separately so that the faults
// can make them disagree with each other and with the bytes actually appended.
QByteArray RcpFakeFrame(const QByteArray& aRcpHeader, const QByteArray& aPayload,
                        uint16_t aFrameLength) {
    QByteArray bytes;
    bytes.append('\x03');
    bytes.append('\0');
    RcpFakePut16(bytes, aFrameLength);
    return bytes + aRcpHeader + aPayload;
}

}  // namespace

FakeRcpCamera::FakeRcpCamera() {
    peer_.listen();
    peer_.onAccepted = [this] { pending_.clear(); };
    peer_.onReceivedBytes = [this](const QByteArray& aBytes) { take(aBytes); };
}

// Example: a 12-byte payload gets payload length 12 and frame length 32.
QByteArray FakeRcpCamera::Encode(uint16_t aTag, uint8_t anAction, uint16_t aClientID,
                                 const QByteArray& aPayload, uint8_t aDataType) {
    const auto length = static_cast<uint16_t>(aPayload.size());
    return RcpFakeFrame(RcpFakeHeader(aTag, anAction, aClientID, aDataType, length), aPayload,
                        static_cast<uint16_t>(20 + length));
}

// A 6-byte prefix plus three 16-bit values makes a 12-byte payload and a 32-byte frame, with
// action 1 and client id 0.
QByteArray FakeRcpCamera::PositionReply(uint16_t aPan, uint16_t aTilt, uint16_t aZoom) {
    QByteArray payload = QByteArray::fromHex("870006 01D0 01");
    RcpFakePut16(payload, aPan);
    RcpFakePut16(payload, aTilt);
    RcpFakePut16(payload, aZoom);
    return Encode(0x09A5, 1, 0, payload);
}

QByteArray FakeRcpCamera::SpeedModeReply(uint8_t aMode) {
    QByteArray payload = QByteArray::fromHex("870006 0190 01 00");
    payload.append(static_cast<char>(aMode));
    return Encode(0x09A5, 1, 0, payload);
}

// Action 3 and a one-byte payload make a 21-byte frame.
QByteArray FakeRcpCamera::ErrorReply(uint8_t aCode, uint16_t aTag) {
    return Encode(aTag, 3, 0, QByteArray(1, static_cast<char>(aCode)));
}

QByteArray FakeRcpCamera::FaultFrame(Fault aFault, uint8_t anErrorCode) {
    switch (aFault) {
        case Fault::ErrorReply:
            return ErrorReply(anErrorCode);
        case Fault::FrameLengthBelow20:
            // Announces 16 bytes: no frame boundary can be found after it.
            return RcpFakeFrame(RcpFakeHeader(0x09A5, 1, 0, 0x0C, 0), {}, 16);
        // Both length fields match the 300 bytes sent (320 in all), so only the payload size
        // itself is out of bounds.
        case Fault::PayloadOver256: {
            const QByteArray payload(300, '\x11');
            return RcpFakeFrame(RcpFakeHeader(0x09A5, 1, 0, 0x0C, 300), payload, 20 + 300);
        }
        case Fault::PayloadBeyondFrame: {
            // 12 payload bytes sent, 40 announced.
            const QByteArray payload = PositionReply(1000, 2000, 300).mid(20);
            // The frame length of 32 matches the bytes sent, so only the payload length field
            // points past the frame.
            return RcpFakeFrame(RcpFakeHeader(0x09A5, 1, 0, 0x0C, 40), payload, 20 + 12);
        }
        case Fault::ShortPosition:
            // Two value bytes instead of six give an 8-byte payload inside a well-formed 28-byte
            // frame.
            return Encode(0x09A5, 1, 0, QByteArray::fromHex("870006 01D0 01 1234"));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

void FakeRcpCamera::setPosition(uint16_t aPan, uint16_t aTilt, uint16_t aZoom) {
    pan_ = aPan;
    tilt_ = aTilt;
    zoom_ = aZoom;
}

// The fault is one-shot: answer clears the flag when it serves the next position query, and a
// second call made before then overwrites the fault and the code.
void FakeRcpCamera::failNextPosition(Fault aFault, uint8_t anErrorCode) {
    failNext_ = true;
    fault_ = aFault;
    errorCode_ = anErrorCode;
}

void FakeRcpCamera::send(const std::vector<QByteArray>& aFrames) {
    QByteArray all;
    for (const QByteArray& frame : aFrames) {
        all += frame;
    }
    switch (delivery_) {
        case Delivery::Whole:
            for (const QByteArray& frame : aFrames) {
                peer_.send(frame);
                // Messages run after each frame before the next one is written; Glued is the mode
                // that writes them all together.
                qel::ProcessMessages();
            }
            break;
        case Delivery::ByteByByte:
            // One piece per byte: a vector of 1s exactly as long as the joined bytes.
            peer_.send(all, std::vector<int>(static_cast<size_t>(all.size()), 1));
            break;
        case Delivery::Glued:
            peer_.send(all);
            break;
    }
}

// Both conditions are needed because after a drop the count may already be reached while the old
// connection is gone. Passing aCount 2 waits for a second accept and an open connection.
bool FakeRcpCamera::waitForConnection(int aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(
        aTimeoutMs, [&] { return peer_.acceptedCount() >= aCount && peer_.isConnected(); });
}

bool FakeRcpCamera::waitForFrames(size_t aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(aTimeoutMs, [&] { return frames_.size() >= aCount; });
}

int FakeRcpCamera::countBicom(const QByteArray& aPayloadStart) const {
    int count = 0;
    for (const Frame& frame : frames_) {
        count += frame.IsBicom(aPayloadStart) ? 1 : 0;
    }
    return count;
}

// Glued frames are cut one after another within the same call, and a partial frame stays in
// pending_ until its remaining bytes arrive.
void FakeRcpCamera::take(const QByteArray& aBytes) {
    pending_ += aBytes;
    // Twenty bytes hold both headers, so every offset read below is in range.
    while (pending_.size() >= 20) {
        const uint16_t length = RcpFakeGet16(pending_, 2);
        // A length below 20 could never consume the headers. Parsing on this connection stops here
        // for good, and the bytes stay until the next accept clears pending_.
        if (length < 20) {
            // The driver never sends this: keep the bytes for the test to see.
            return;
        }
        if (pending_.size() < length) {
            return;
        }
        Frame frame;
        // acceptedCount is 1 during the first connection, which is why Connection counts from 1.
        frame.Connection = peer_.acceptedCount();
        frame.Bytes = pending_.left(length);
        frame.Tag = RcpFakeGet16(pending_, 4);
        frame.DataType = static_cast<uint8_t>(pending_[6]);
        frame.VersionAccess = static_cast<uint8_t>(pending_[7]);
        frame.Action = static_cast<uint8_t>(pending_[8]);
        frame.ClientID = RcpFakeGet16(pending_, 10);
        frame.NumericDescriptor = RcpFakeGet16(pending_, 16);
        // The payload is the announced payload length but never reaches past the frame: a 32-byte
        // frame announcing 40 gets min(40, 12), which is 12 payload bytes.
        frame.Payload =
            pending_.mid(20, std::min<qsizetype>(RcpFakeGet16(pending_, 18), length - 20));
        pending_.remove(0, length);
        frames_.push_back(frame);
        // The frame is recorded before it is answered, so received() already holds it when the
        // reply is built.
        answer(frame);
    }
}

// Replies are chosen by tag and payload prefix; any other frame is only recorded.
void FakeRcpCamera::answer(const Frame& aFrame) {
    if (silent_) {
        return;
    }
    std::vector<QByteArray> answers;
    // The registration is answered with the id from setClientID in the reply's header.
    if (aFrame.Tag == 0xFF00) {
        answers.push_back(Encode(0xFF00, 1, clientID_, QByteArray::fromHex("01000000")));
    } else if (aFrame.IsBicom(QByteArray::fromHex("870006 01D0 01"))) {
        // The fault frame is queued first and the correct reply after it in the same send, so the
        // driver meets the wrong frame before the right one.
        if (failNext_) {
            failNext_ = false;
            answers.push_back(FaultFrame(fault_, errorCode_));
        }
        answers.push_back(PositionReply(pan_, tilt_, zoom_));
    } else if (aFrame.IsBicom(QByteArray::fromHex("870006 0190 01"))) {
        answers.push_back(SpeedModeReply(speedMode_));
    }
    if (answers.empty()) {
        return;
    }
    // Never from inside the socket's readyRead: bytes that came in during the pieces' event
    // passes would wait there for the next readyRead.
    QTimer::singleShot(delayMs_, &peer_, [this, answers] { send(answers); });
}

}  // namespace qel::test
