/*
 * Frames everything the peer has received into messages by their headers (type as a little-endian
 * int32 at offset 0, the whole message's length at offset 4) and builds typed views on top:
 * messages of one type, decoded samples, and measurement and video-recording states. skip_ is the
 * shared starting point: clearReceived() moves it past the complete messages, and messages() and
 * unfinished() both read from it, so each view is recomputed from the received bytes on every
 * call. Sending goes through the peer, with the codec encoding the messages.
 */
#include "fakes/fake_client_program.h"

#include <QtEndian>
#include <cstring>

#include "foundation/protocol/client_protocol.h"
#include "platform/queued_call.h"

namespace qel::test {

std::vector<QByteArray> FakeClientProgram::messages() const {
    std::vector<QByteArray> result;
    const QByteArray bytes = peer_.received();
    qsizetype at = skip_;
    // Stops as soon as fewer bytes than a header remain, so a partly received header is never
    // read.
    while (bytes.size() - at >= TqelProtocol::kHeaderSize) {
        const int32_t length = qFromLittleEndian<int32_t>(bytes.constData() + at + 4);
        // A length below the header size, such as the 3 that sendCorruptFrame() writes, stops the
        // framing for good: that frame and everything after it stay in unfinished(). A message
        // whose bytes have not all arrived stops the framing too, until the rest comes.
        if (length < TqelProtocol::kHeaderSize || bytes.size() - at < length) {
            break;
        }
        result.push_back(bytes.mid(at, length));
        at += length;
    }
    return result;
}

QByteArray FakeClientProgram::unfinished() const {
    qsizetype whole = skip_;
    // Recomputes the complete messages and starts after them, so the result is whatever the
    // framing could not take: a message still arriving or a frame with a bad length.
    for (const QByteArray& message : messages()) {
        whole += message.size();
    }
    return peer_.received().mid(whole);
}

std::vector<QByteArray> FakeClientProgram::messagesOfType(int32_t aType) const {
    std::vector<QByteArray> result;
    for (const QByteArray& message : messages()) {
        if (qFromLittleEndian<int32_t>(message.constData()) == aType) {
            result.push_back(message);
        }
    }
    return result;
}

bool FakeClientProgram::waitForMessages(int32_t aType, size_t aCount, int aTimeoutMs) {
    return ProcessMessagesFor(aTimeoutMs, [&] { return messagesOfType(aType).size() >= aCount; });
}

// Copies the message because QBuffer needs a byte array it can point to, and the argument is
// const.
std::vector<RqelLPMSample> FakeClientProgram::decodeSamples(const QByteArray& aMessage) {
    QByteArray copy = aMessage;
    QBuffer datagram(&copy);
    datagram.open(QIODevice::ReadOnly);
    datagram.seek(copy.size());
    int32_t count = 0;
    TqelProtocol::decodeUpdate(datagram, count);
    // The count comes from the decoded message; each sample is then filled with exactly
    // sizeof(sample.bytes) raw bytes read from the buffer, and a count of 0 gives an empty vector.
    std::vector<RqelLPMSample> result(static_cast<size_t>(count));
    for (RqelLPMSample& sample : result) {
        datagram.read(reinterpret_cast<char*>(sample.bytes), sizeof(sample.bytes));
    }
    return result;
}

std::vector<RqelLPMSample> FakeClientProgram::samples() const {
    std::vector<RqelLPMSample> result;
    // Samples are appended message by message, in the order the messages arrived.
    for (const QByteArray& message : messagesOfType(msg::Update)) {
        const std::vector<RqelLPMSample> part = decodeSamples(message);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

std::vector<TqelMeasurementStatus> FakeClientProgram::measurementStates() const {
    std::vector<TqelMeasurementStatus> states;
    // Each message is taken by value so that the QBuffer can point to a copy it is allowed to
    // hold.
    for (QByteArray message : messagesOfType(msg::MeasurementStateChanged)) {
        QBuffer datagram(&message);
        datagram.open(QIODevice::ReadOnly);
        TqelMeasurementStatus status = imsNone;
        int32_t remaining = 0;
        TqelProtocol::decodeMeasurementStateChanged(datagram, status, remaining);
        states.push_back(status);
    }
    return states;
}

std::vector<bool> FakeClientProgram::videoRecordingStates() const {
    std::vector<bool> states;
    for (QByteArray message : messagesOfType(msg::VideoRecording)) {
        QBuffer datagram(&message);
        datagram.open(QIODevice::ReadOnly);
        bool on = false;
        TqelProtocol::decodeVideoRecording(datagram, on);
        states.push_back(on);
    }
    return states;
}

void FakeClientProgram::clearReceived() {
    // A message still arriving is kept: skipped in part, the rest would be read as messages.
    for (const QByteArray& message : messages()) {
        // Only whole messages move the offset, so the bytes of the message still arriving stay in
        // front of the next framing pass.
        skip_ += message.size();
    }
}

void FakeClientProgram::send(const QBuffer& aDatagram, const std::vector<int>& aPieces) {
    peer_.send(aDatagram.data(), aPieces);
}

void FakeClientProgram::sendLiveData(int32_t aState, const std::vector<int>& aPieces) {
    QBuffer datagram;
    TqelProtocol::encodeLiveData(datagram, aState);
    send(datagram, aPieces);
}

// Only a header goes out, with no payload: its length field of 3 is below the header size, so the
// receiver can never find where the next message starts.
void FakeClientProgram::sendCorruptFrame() {
    QByteArray frame(TqelProtocol::kHeaderSize, '\0');
    qToLittleEndian<int32_t>(msg::LiveData, frame.data());
    qToLittleEndian<int32_t>(3, frame.data() + 4);
    peer_.send(frame);
}

void FakeClientProgram::stopReading() {
    peer_.stopReading();
}

}  // namespace qel::test
