/*
 * Wraps a FakeTcpPeer as a server exchanging fixed 262-byte frames: a 2-byte little-endian
 * command, a 4-byte parameter, a length byte and up to 255 payload bytes, zero padded. received()
 * decodes the whole byte log again on each call. answer(), hooked to onReceived, walks the same
 * log from answeredBytes_ and schedules a delayed reply to command 0x1002 when one is configured.
 * On each accepted connection, answeredBytes_ jumps to the end of the log, so frames from an
 * earlier connection are not answered again.
 */
#include "fakes/fake_video_server.h"

#include <QTimer>

#include "platform/queued_call.h"

namespace qel::test {

namespace {

// Writes the low aSize bytes of aValue, least significant first. For example, 0x1002 with size 2
// becomes 0x02 then 0x10. The caller keeps the range inside aBytes.
void PutLittleEndian(QByteArray& aBytes, int anOffset, uint32_t aValue, int aSize) {
    for (int i = 0; i < aSize; ++i) {
        aBytes[anOffset + i] = static_cast<char>((aValue >> (8 * i)) & 0xFF);
    }
}

uint32_t GetLittleEndian(const QByteArray& aBytes, qsizetype anOffset, int aSize) {
    uint32_t value = 0;
    for (int i = 0; i < aSize; ++i) {
        // The uint8_t cast comes before widening, so bytes above 0x7F do not sign-extend into the
        // higher bits.
        value |= static_cast<uint32_t>(static_cast<uint8_t>(aBytes[anOffset + i])) << (8 * i);
    }
    return value;
}

}  // namespace

FakeVideoServer::FakeVideoServer() {
    peer_.listen();
    peer_.onReceived = [this] { answer(); };
    peer_.onAccepted = [this] { answeredBytes_ = peer_.received().size(); };
}

QByteArray FakeVideoServer::Encode(uint16_t aCommandID, int32_t aParam,
                                   const QByteArray& aPayload) {
    // Layout: bytes 0–1 hold the command, 2–5 the parameter, 6 the payload length and 7 onward the
    // payload. 7 + 255 = 262, so the largest payload ends exactly at the frame's end.
    QByteArray bytes(kFrameSize, '\0');
    PutLittleEndian(bytes, 0, aCommandID, 2);
    PutLittleEndian(bytes, 2, static_cast<uint32_t>(aParam), 4);
    const qsizetype length = std::min<qsizetype>(aPayload.size(), 255);
    bytes[6] = static_cast<char>(length);
    // Replacing with a run of equal length keeps the frame at 262 bytes.
    bytes.replace(7, length, aPayload.left(length));
    return bytes;
}

// Pan, tilt and zoom sit at offsets 0, 4 and 8, written as two's complement through the uint32_t
// cast.
QByteArray FakeVideoServer::SpeedPayload(int32_t aPan, int32_t aTilt, int32_t aZoom) {
    QByteArray payload(12, '\0');
    PutLittleEndian(payload, 0, static_cast<uint32_t>(aPan), 4);
    PutLittleEndian(payload, 4, static_cast<uint32_t>(aTilt), 4);
    PutLittleEndian(payload, 8, static_cast<uint32_t>(aZoom), 4);
    return payload;
}

bool FakeVideoServer::waitForConnection(int aCount, int aTimeoutMs) {
    // Requires both the aCount-th accepted connection and that connection still being open.
    return qel::ProcessMessagesFor(
        aTimeoutMs, [&] { return peer_.acceptedCount() >= aCount && peer_.isConnected(); });
}

void FakeVideoServer::sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces) {
    peer_.send(aBytes, aPieces);
}

void FakeVideoServer::sendBurst(const QByteArray& aFrame, int aCount) {
    // The copies form one buffer, and send writes it in one call.
    peer_.send(aFrame.repeated(aCount));
}

void FakeVideoServer::replyToRecordingStart(int32_t aCameraNumber, const QByteArray& aText,
                                            int aDelayMs) {
    // Only records the setting; it applies to start commands that arrive later, including on later
    // connections.
    replyToStart_ = true;
    replyCamera_ = aCameraNumber;
    replyText_ = aText;
    replyDelayMs_ = aDelayMs;
}

std::vector<FakeVideoServer::Frame> FakeVideoServer::received() const {
    const QByteArray bytes = peer_.received();
    std::vector<Frame> frames;
    // Steps through the log from 0 in whole frames; trailing bytes short of a frame are skipped.
    for (qsizetype at = 0; at + kFrameSize <= bytes.size(); at += kFrameSize) {
        Frame frame;
        frame.CommandID = static_cast<uint16_t>(GetLittleEndian(bytes, at, 2));
        frame.Param = static_cast<int32_t>(GetLittleEndian(bytes, at + 2, 4));
        // The length byte is read unsigned, so a value of 255 stays positive.
        frame.Payload = bytes.mid(at + 7, static_cast<uint8_t>(bytes[at + 6]));
        frames.push_back(frame);
    }
    return frames;
}

bool FakeVideoServer::waitForFrames(size_t aCount, int aTimeoutMs) {
    // Each poll decodes the whole log again.
    return qel::ProcessMessagesFor(aTimeoutMs, [&] { return received().size() >= aCount; });
}

void FakeVideoServer::answer() {
    const QByteArray bytes = peer_.received();
    // answeredBytes_ moves only over whole frames, so a frame split across reads is answered once
    // it is complete.
    for (; answeredBytes_ + kFrameSize <= bytes.size(); answeredBytes_ += kFrameSize) {
        const auto command = static_cast<uint16_t>(GetLittleEndian(bytes, answeredBytes_, 2));
        if (command != 0x1002 || !replyToStart_) {
            continue;
        }
        const QByteArray reply = Encode(0x1002, replyCamera_, replyText_);
        // Each 0x1002 frame gets its own timer holding its own copy of the reply. The timer is
        // tied to peer_, so it does not fire once peer_ is gone.
        QTimer::singleShot(replyDelayMs_, &peer_, [this, reply] { peer_.send(reply); });
    }
}

}  // namespace qel::test
