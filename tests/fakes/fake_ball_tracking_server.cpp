/*
 * Plays the ball-tracking server in tests: it listens through peer_, splits the bytes a client
 * sends into messages, records each as a Request and answers the types it knows. Each message is a
 * little-endian type word and a length word counting the 8 header bytes plus the payload; texts
 * are a length word followed by Windows-1252 bytes. Replies draw on public fields such as Status
 * and Presets, and can be suppressed with Silent, held with Late until releaseLate, or split by
 * Pieces. The wait methods process events until enough connections or requests arrive or the
 * timeout passes.
 */
#include "fakes/fake_ball_tracking_server.h"

#include <QtEndian>

#include "platform/ansi_codec.h"
#include "platform/queued_call.h"

namespace qel::test {

FakeBallTrackingServer::FakeBallTrackingServer() {
    // A new connection starts decoding after the bytes already received, so earlier bytes are not
    // read again.
    peer_.onAccepted = [this] { decoded_ = peer_.received().size(); };
    peer_.onReceived = [this] { decode(); };
    peer_.listen();
}

QByteArray FakeBallTrackingServer::U32(uint32_t aValue) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(aValue, bytes.data());
    return bytes;
}

QByteArray FakeBallTrackingServer::String(const QString& aText) {
    const QByteArray bytes = qel::ToWindows1252(aText);
    return U32(static_cast<uint32_t>(bytes.size())) + bytes;
}

QByteArray FakeBallTrackingServer::MessageWithLength(uint32_t aType, uint32_t aLength,
                                                     const QByteArray& aPayload) {
    return U32(aType) + U32(aLength) + aPayload;
}

QByteArray FakeBallTrackingServer::Message(uint32_t aType, const QByteArray& aPayload) {
    // The length includes the header: a 4-byte payload gives 12.
    return MessageWithLength(aType, static_cast<uint32_t>(8 + aPayload.size()), aPayload);
}

QByteArray FakeBallTrackingServer::StatusReply(uint32_t aStatus, uint32_t aNumberCam,
                                               uint32_t anActiveCam, const QString& aPreset) {
    // Status, a zero word, camera count and active camera, with the preset text only when one is
    // set.
    QByteArray payload = U32(aStatus) + U32(0) + U32(aNumberCam) + U32(anActiveCam);
    if (!aPreset.isEmpty()) {
        payload += String(aPreset);
    }
    return Message(5, payload);
}

bool FakeBallTrackingServer::waitForConnection(int aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(
        aTimeoutMs, [&] { return peer_.acceptedCount() >= aCount && peer_.isConnected(); });
}

int FakeBallTrackingServer::requestCount(uint32_t aType) const {
    int count = 0;
    for (const Request& request : requests_) {
        count += request.Type == aType ? 1 : 0;
    }
    return count;
}

bool FakeBallTrackingServer::waitForRequests(uint32_t aType, int aCount, int aTimeoutMs) {
    return qel::ProcessMessagesFor(aTimeoutMs, [&] { return requestCount(aType) >= aCount; });
}

void FakeBallTrackingServer::releaseLate() {
    // held_ is copied and cleared before sending, so replies held afterwards start a new batch.
    const QByteArray held = held_;
    held_.clear();
    peer_.send(held, Pieces);
}

void FakeBallTrackingServer::sendRaw(const QByteArray& aBytes, const std::vector<int>& aPieces) {
    peer_.send(aBytes, aPieces);
}

void FakeBallTrackingServer::decode() {
    const QByteArray received = peer_.received();
    // Runs while a whole 8-byte header lies past decoded_; a 12-byte message followed by 5 bytes
    // decodes the first and keeps the 5 for a later call.
    while (received.size() - decoded_ >= 8) {
        const char* at = received.constData() + decoded_;
        Request request;
        request.Type = qFromLittleEndian<uint32_t>(at);
        request.Length = qFromLittleEndian<uint32_t>(at + 4);
        if (request.Length < 8) {
            // Not a message of this protocol: keep it as it is and stop decoding.
            request.Payload = received.mid(decoded_);
            requests_.push_back(request);
            decoded_ = received.size();
            return;
        }
        // A message longer than the bytes received so far waits, undecoded, for more data.
        if (received.size() - decoded_ < request.Length) {
            return;
        }
        request.Payload = received.mid(decoded_ + 8, request.Length - 8);
        decoded_ += request.Length;
        requests_.push_back(request);
        answer(request);
    }
}

void FakeBallTrackingServer::answer(const Request& aRequest) {
    if (Silent) {
        return;
    }
    QByteArray reply;
    switch (aRequest.Type) {
        // Type 4 gets a status reply (5), 10 gets 11 with PresetSelectResult, 12 gets 13 with the
        // preset count and the names joined by '|', 18 gets 19 and 24 gets 25 with a zero word.
        case 4:
            reply = StatusReply(Status, NumberCam, ActiveCam, Preset);
            break;
        case 10:
            reply = Message(11, U32(PresetSelectResult));
            break;
        case 12:
            reply =
                Message(13, U32(static_cast<uint32_t>(Presets.size())) +
                                (Presets.isEmpty() ? QByteArray() : String(Presets.join(u'|'))));
            break;
        case 18:
            reply = Message(19, U32(RecordingStatus));
            break;
        case 24:
            reply = Message(25, U32(0));
            break;
        default:
            // Other types are recorded but get no reply.
            return;
    }
    // Held replies keep their order and go out together on releaseLate.
    if (Late) {
        held_ += reply;
        return;
    }
    peer_.send(reply, Pieces);
}

}  // namespace qel::test
