/*
 * Decodes PSN datagrams and collects them from a local UDP socket. PsnDecodeInto walks a buffer as
 * a sequence of chunks, each with a 4-byte little-endian header holding a 16-bit id, a 15-bit
 * length and a sub-chunk flag, and recurses into flagged chunks. DecodePsnPacket requires exactly
 * one root chunk and reads its 12-byte header. It then reads either the system name and tracker
 * names of an info packet or the five vectors and the status of each tracker in a data packet.
 * FakePsnReceiver sorts each datagram into infos_, data_ or errors_, both on readyRead and in
 * every step of waitFor.
 */
#include "fakes/fake_psn_receiver.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <cstring>

#include "platform/ansi_codec.h"
#include "platform/queued_call.h"

namespace qel::test {

namespace {

// Little-endian values read byte by byte, apart from the product's writer.
uint32_t PsnU32(const char* aData) {
    // The bytes are read as unsigned so that high bytes do not sign-extend. Bytes 01 02 03 04 give
    // 0x04030201.
    const auto* bytes = reinterpret_cast<const unsigned char*>(aData);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

float PsnFloat(const QByteArray& aData, qsizetype anAt) {
    const uint32_t bits = PsnU32(aData.constData() + anAt);
    float value = 0;
    // memcpy copies the 32-bit pattern into the float, the defined way to reinterpret it.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool PsnDecodeInto(const char* aBegin, const char* anEnd, std::vector<PsnChunk>& aChunks,
                   QString* anError) {
    const char* at = aBegin;
    while (at < anEnd) {
        // Fewer than four bytes left is an error, so trailing bytes are never silently ignored.
        if (anEnd - at < 4) {
            *anError = QStringLiteral("chunk header passes its parent's end");
            return false;
        }
        const uint32_t header = PsnU32(at);
        PsnChunk chunk;
        // For example, header 0x80120001 gives id 0x0001, length 0x0012 = 18 bytes, and the
        // sub-chunk flag set.
        chunk.id = static_cast<uint16_t>(header & 0xFFFF);
        const qsizetype length = (header >> 16) & 0x7FFF;
        chunk.hasSubChunks = (header & 0x80000000u) != 0;
        at += 4;
        if (anEnd - at < length) {
            *anError = QStringLiteral("chunk 0x%1 of %2 bytes passes its parent's end")
                           .arg(chunk.id, 4, 16, QLatin1Char('0'))
                           .arg(length);
            return false;
        }
        // data keeps the raw bytes even when the chunk has children, so a parent also holds its
        // children's bytes.
        chunk.data = QByteArray(at, length);
        // Children are decoded only within the parent's range. A child's error message is passed
        // up unchanged, and each level consumes at least four bytes, so the depth is bounded by
        // the datagram size.
        if (chunk.hasSubChunks && !PsnDecodeInto(at, at + length, chunk.children, anError)) {
            return false;
        }
        at += length;
        aChunks.push_back(std::move(chunk));
    }
    return true;
}

// Returns the first child with that id and ignores later duplicates; returns nullptr when there is
// none.
const PsnChunk* PsnChild(const PsnChunk& aParent, uint16_t anId) {
    for (const PsnChunk& child : aParent.children) {
        if (child.id == anId)
            return &child;
    }
    return nullptr;
}

bool PsnReadHeader(const PsnChunk& aPacket, PsnHeader& aHeader, QString* anError) {
    const PsnChunk* header = PsnChild(aPacket, 0x0000);
    // The header is child 0x0000 and must be a leaf of exactly 12 bytes: two 32-bit halves of the
    // timestamp, then four single bytes.
    if (!header || header->hasSubChunks || header->data.size() != 12) {
        *anError = QStringLiteral("no packet header of 12 bytes");
        return false;
    }
    const char* bytes = header->data.constData();
    // The low 32 bits come first.
    aHeader.timestamp = uint64_t(PsnU32(bytes)) | uint64_t(PsnU32(bytes + 4)) << 32;
    aHeader.versionHigh = static_cast<uint8_t>(bytes[8]);
    aHeader.versionLow = static_cast<uint8_t>(bytes[9]);
    aHeader.frameId = static_cast<uint8_t>(bytes[10]);
    aHeader.packetCount = static_cast<uint8_t>(bytes[11]);
    return true;
}

bool PsnReadVector(const PsnChunk& aTracker, uint16_t anId, std::array<float, 3>& aValue,
                   QString* anError) {
    const PsnChunk* chunk = PsnChild(aTracker, anId);
    // The value chunk must be exactly 12 bytes, holding three floats at offsets 0, 4 and 8. The
    // message prints the ids in decimal.
    if (!chunk || chunk->data.size() != 12) {
        *anError = QStringLiteral("tracker %1 has no value chunk %2 of 12 bytes")
                       .arg(aTracker.id)
                       .arg(anId);
        return false;
    }
    for (int i = 0; i < 3; ++i)
        aValue[static_cast<size_t>(i)] = PsnFloat(chunk->data, 4 * i);
    return true;
}

}  // namespace

std::optional<std::vector<PsnChunk>> DecodePsnChunks(const QByteArray& aBytes, QString* anError) {
    std::vector<PsnChunk> chunks;
    if (!PsnDecodeInto(aBytes.constData(), aBytes.constData() + aBytes.size(), chunks, anError))
        return std::nullopt;
    return chunks;
}

std::optional<PsnPacket> DecodePsnPacket(const QByteArray& aDatagram, QString* anError) {
    const auto chunks = DecodePsnChunks(aDatagram, anError);
    if (!chunks)
        return std::nullopt;
    // Several root chunks, or a root without sub-chunks, fail the whole datagram.
    if (chunks->size() != 1 || !(*chunks)[0].hasSubChunks) {
        *anError = QStringLiteral("not one packet chunk with sub-chunks");
        return std::nullopt;
    }
    const PsnChunk& root = (*chunks)[0];
    PsnPacket packet;
    if (!PsnReadHeader(root, packet.header, anError))
        return std::nullopt;
    // The header is read before the root id is checked, so a packet with an unknown id but no
    // valid header reports the header error.
    if (root.id == 0x6756) {
        packet.info = true;
        const PsnChunk* system = PsnChild(root, 0x0001);
        const PsnChunk* list = PsnChild(root, 0x0002);
        if (!system || !list) {
            *anError = QStringLiteral("info packet without system name or tracker list");
            return std::nullopt;
        }
        packet.systemName = FromWindows1252(system->data);
        // Each child of the tracker list is one tracker, whose chunk id is the tracker id. Info
        // trackers carry only an id and a name.
        for (const PsnChunk& trackerChunk : list->children) {
            const PsnChunk* name = PsnChild(trackerChunk, 0x0000);
            if (!name) {
                *anError = QStringLiteral("tracker %1 without a name").arg(trackerChunk.id);
                return std::nullopt;
            }
            PsnTracker tracker;
            tracker.id = trackerChunk.id;
            tracker.name = FromWindows1252(name->data);
            packet.trackers.push_back(tracker);
        }
        return packet;
    }
    if (root.id != 0x6755) {
        *anError = QStringLiteral("unknown packet 0x%1").arg(root.id, 4, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    const PsnChunk* list = PsnChild(root, 0x0001);
    if (!list) {
        *anError = QStringLiteral("data packet without tracker list");
        return std::nullopt;
    }
    // In a data packet, child 0x0000 is the position vector, whereas in an info packet it is the
    // name. A missing vector or status fails the whole packet rather than just that tracker.
    for (const PsnChunk& trackerChunk : list->children) {
        PsnTracker tracker;
        tracker.id = trackerChunk.id;
        const PsnChunk* status = PsnChild(trackerChunk, 0x0003);
        if (!PsnReadVector(trackerChunk, 0x0000, tracker.pos, anError) ||
            !PsnReadVector(trackerChunk, 0x0001, tracker.speed, anError) ||
            !PsnReadVector(trackerChunk, 0x0002, tracker.orientation, anError) ||
            !PsnReadVector(trackerChunk, 0x0004, tracker.acceleration, anError) ||
            !PsnReadVector(trackerChunk, 0x0005, tracker.target, anError))
            return std::nullopt;
        if (!status || status->data.size() != 4) {
            *anError = QStringLiteral("tracker %1 without a status of 4 bytes").arg(tracker.id);
            return std::nullopt;
        }
        // The 4-byte status is read as a float, like the vector components.
        tracker.status = PsnFloat(status->data, 0);
        packet.trackers.push_back(tracker);
    }
    return packet;
}

FakePsnReceiver::FakePsnReceiver() {
    socket_.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { poll(); });
}

void FakePsnReceiver::poll() {
    // Each datagram is decoded on its own. Failures keep only their error text, and successful
    // packets are split by the info flag.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        QString error;
        const auto packet = DecodePsnPacket(datagram.data(), &error);
        if (!packet)
            errors_ << error;
        else if (packet->info)
            infos_.push_back(*packet);
        else
            data_.push_back(*packet);
    }
}

// poll runs in every step, so packets are collected even before readyRead is delivered. aDone
// reads the collected lists through the receiver's accessors.
bool FakePsnReceiver::waitFor(const std::function<bool()>& aDone, int aMilliseconds) {
    return qel::ProcessMessagesFor(aMilliseconds, [&] {
        poll();
        return aDone();
    });
}

void FakePsnReceiver::clear() {
    // Polls first, so datagrams already waiting are discarded with the rest instead of turning up
    // after the clear.
    poll();
    infos_.clear();
    data_.clear();
    errors_.clear();
}

}  // namespace qel::test
