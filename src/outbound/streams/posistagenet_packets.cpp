/*
 * Encodes PosiStageNet info and data packets into a buffer the caller has already sized. The size
 * functions compute the exact byte count of each packet so the buffer can be resized beforehand,
 * and the write functions must lay chunks out in the same order those sums assume. Each write
 * opens the root chunk with the packet id, adds the header chunk and then the name or tracker
 * chunks, and each EndChunk fills in the header it reserved once the data length is known.
 * Overflow or misuse raises from out-of-line helpers.
 */
#include "outbound/streams/posistagenet_packets.h"

#include <QtEndian>
#include <cstring>

#include "platform/ansi_codec.h"

namespace {

constexpr qsizetype kPSNChunkHeaderSize = 4;
// Timestamp, two version bytes, frame id and packet count.
constexpr qsizetype kPSNPacketHeaderLength = 12;
// A data tracker: its chunk header and six value chunks of 12 bytes but status, which has 4.
constexpr qsizetype kPSNDataTrackerSize = 4 + 5 * (4 + 12) + (4 + 4);

void WritePSNPacketHeader(qel::PSNChunkWriter& aWriter, const TqelPSNInfoPacketHeader& aHeader) {
    aWriter.BeginChunk(0x0000, false);
    aWriter.WriteU64(aHeader.Timestamp);
    aWriter.WriteU8(aHeader.VersionHigh);
    aWriter.WriteU8(aHeader.VersionLow);
    aWriter.WriteU8(aHeader.FrameId);
    aWriter.WriteU8(aHeader.FramePacketCount);
    aWriter.EndChunk();
}

void WritePSNName(qel::PSNChunkWriter& aWriter, uint16_t anId, const TqelPSNName& aName) {
    aWriter.BeginChunk(anId, false);
    aWriter.WriteBytes(aName.AnsiName.constData(), aName.AnsiName.size());
    aWriter.EndChunk();
}

}  // namespace

void TqelPSNName::setName(const QString& aName) {
    Name = aName;
    // AnsiName is produced once here so the size sum and the writer use the same byte count;
    // assigning Name directly would leave AnsiName stale.
    AnsiName = qel::ToWindows1252(aName);
}

namespace qel {

// Root header, header chunk header, 12 header bytes and the tracker list's header; one tracker
// gives 4 + 4 + 12 + 4 + 92 = 116 bytes.
qsizetype PSNDataPacketSize(qsizetype aTrackerCount) {
    return kPSNChunkHeaderSize + kPSNChunkHeaderSize + kPSNPacketHeaderLength +
           kPSNChunkHeaderSize + kPSNDataTrackerSize * aTrackerCount;
}

qsizetype PSNInfoPacketSize(const TqelPSNInfo& anInfo) {
    // Adds the system name chunk and the tracker list header, then per tracker its own chunk
    // header, its name chunk header and the name bytes, matching WritePSNInfoPacket chunk for
    // chunk.
    qsizetype size = kPSNChunkHeaderSize + kPSNChunkHeaderSize + kPSNPacketHeaderLength +
                     kPSNChunkHeaderSize + anInfo.SystemName.AnsiName.size() + kPSNChunkHeaderSize;
    for (const TqelPSNInfoTracker& tracker : anInfo.TrackerNameList.Trackers) {
        size += 2 * kPSNChunkHeaderSize + tracker.TrackerName.AnsiName.size();
    }
    return size;
}

void PSNChunkWriter::RaiseFull() const {
    throw EPSNPacketError(
        QStringLiteral("PosiStageNet packet larger than its buffer of %1 bytes").arg(FCapacity));
}

// Out of line, so that the chunk writer's calls stay small enough to inline.
void PSNChunkWriter::RaiseMisuse(const char* aText) {
    throw EAssertionFailed(QString::fromLatin1(aText));
}

void PSNChunkWriter::RaiseTooLong(uint16_t anId, qsizetype aLength) {
    // The id is printed as four hex digits, so tracker 1 appears as 0x0001.
    throw EPSNPacketError(
        QStringLiteral("PosiStageNet chunk 0x%1 of %2 bytes is longer than a chunk can be")
            .arg(anId, 4, 16, QLatin1Char('0'))
            .arg(aLength));
}

void PSNChunkWriter::WriteBytes(const char* aData, qsizetype aCount) {
    // An empty name reserves and copies nothing, leaving only its chunk header.
    if (aCount > 0) {
        std::memcpy(Reserve(aCount), aData, static_cast<size_t>(aCount));
    }
}

QByteArrayView WritePSNInfoPacket(const TqelPSNInfo& anInfo, QByteArray& aBuffer) {
    // Capacity is the buffer's current size and writing starts at offset 0, so the buffer must
    // already be sized by PSNInfoPacketSize.
    PSNChunkWriter writer(aBuffer.data(), aBuffer.size());
    writer.BeginChunk(kPSNInfoPacketId, true);
    WritePSNPacketHeader(writer, anInfo.Header);
    WritePSNName(writer, 0x0001, anInfo.SystemName);
    // The name list chunk holds one chunk per tracker keyed by TrackerID, each wrapping a name
    // chunk with id 0; root, list, tracker and name reach four levels of nesting.
    writer.BeginChunk(0x0002, true);
    for (const TqelPSNInfoTracker& tracker : anInfo.TrackerNameList.Trackers) {
        writer.BeginChunk(tracker.TrackerID, true);
        WritePSNName(writer, 0x0000, tracker.TrackerName);
        writer.EndChunk();
    }
    writer.EndChunk();
    writer.EndChunk();
    // The view points into aBuffer and stays valid only until the buffer is resized or written
    // again.
    return QByteArrayView(aBuffer.constData(), writer.Size());
}

QByteArrayView WritePSNDataPacket(const TqelPSNData& aData, QByteArray& aBuffer) {
    PSNChunkWriter writer(aBuffer.data(), aBuffer.size());
    writer.BeginChunk(kPSNDataPacketId, true);
    WritePSNPacketHeader(writer, aData.Header);
    // Each tracker chunk holds six value chunks in id order 0 to 5; only status, id 3, carries a
    // single float.
    writer.BeginChunk(0x0001, true);
    for (const TqelPSNDataTracker& tracker : aData.TrackerDataList.Trackers) {
        writer.BeginChunk(tracker.TrackerID, true);
        writer.WriteVectorChunk(0x0000, tracker.Pos.PosX, tracker.Pos.PosY, tracker.Pos.PosZ);
        writer.WriteVectorChunk(0x0001, tracker.Speed.SpeedX, tracker.Speed.SpeedY,
                                tracker.Speed.SpeedZ);
        writer.WriteVectorChunk(0x0002, tracker.Ori.OriX, tracker.Ori.OriY, tracker.Ori.OriZ);
        writer.WriteFloatChunk(0x0003, tracker.State.Status);
        writer.WriteVectorChunk(0x0004, tracker.Accel.AccelX, tracker.Accel.AccelY,
                                tracker.Accel.AccelZ);
        writer.WriteVectorChunk(0x0005, tracker.Target.TrgtX, tracker.Target.TrgtY,
                                tracker.Target.TrgtZ);
        writer.EndChunk();
    }
    writer.EndChunk();
    writer.EndChunk();
    return QByteArrayView(aBuffer.constData(), writer.Size());
}

}  // namespace qel
