#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/position_records.h"
#include "platform/exception.h"

// The PosiStageNet packets the server sends: an info packet (system and tracker names) and a
// data packet (the trackers' positions), each a tree of chunks. Every chunk starts with a 32-bit
// little-endian header: the chunk id in bits 0-15, the length of its data in bits 16-30 and bit
// 31 set when the data are sub-chunks. Integers and floats are little-endian, names one byte per
// character in Windows-1252.

// A chunk longer than its 15-bit length can say, or a packet larger than its buffer.
QEL_DECLARE_EXCEPTION(EPSNPacketError, Exception);

struct TqelPSNInfoPacketHeader {
    uint64_t Timestamp = 0;
    uint8_t VersionHigh = 0;
    uint8_t VersionLow = 0;
    uint8_t FrameId = 0;
    uint8_t FramePacketCount = 0;
};

// A name as it is shown and as it is sent.
struct TqelPSNName {
    QString Name;
    QByteArray AnsiName;

    void setName(const QString& aName);
};

struct TqelPSNInfoTracker {
    uint16_t TrackerID = 0;
    TqelPSNName TrackerName;
};

struct TqelPSNInfoTrackerList {
    uint16_t TrackerCount = 0;
    std::vector<TqelPSNInfoTracker> Trackers;
};

struct TqelPSNInfo {
    TqelPSNInfoPacketHeader Header;
    TqelPSNName SystemName;
    TqelPSNInfoTrackerList TrackerNameList;
};

// Position in metres, FZOffset added to Z; FLastPos is the position the previous pass used.
struct TqelPSNDataTrackerPos {
    float PosX = 0;
    float PosY = 0;
    float PosZ = 0;
    double FZOffset = 0;
    RqelPositionRec FLastPos = RqelPositionRec::Create();
};

struct TqelPSNDataTrackerSpeed {
    float SpeedX = 0;
    float SpeedY = 0;
    float SpeedZ = 0;
};

struct TqelPSNDataTrackerOri {
    float OriX = 0;
    float OriY = 0;
    float OriZ = 0;
};

struct TqelPSNDataTrackerState {
    float Status = 0;
};

struct TqelPSNDataTrackerAccel {
    float AccelX = 0;
    float AccelY = 0;
    float AccelZ = 0;
};

struct TqelPSNDataTrackerTarget {
    float TrgtX = 0;
    float TrgtY = 0;
    float TrgtZ = 0;
};

struct TqelPSNDataTracker {
    uint16_t TrackerID = 0;
    TqelPSNDataTrackerPos Pos;
    TqelPSNDataTrackerSpeed Speed;
    TqelPSNDataTrackerOri Ori;
    TqelPSNDataTrackerState State;
    TqelPSNDataTrackerAccel Accel;
    TqelPSNDataTrackerTarget Target;
};

struct TqelPSNDataTrackerList {
    uint16_t TrackerCount = 0;
    std::vector<TqelPSNDataTracker> Trackers;
};

struct TqelPSNData {
    TqelPSNInfoPacketHeader Header;
    TqelPSNDataTrackerList TrackerDataList;
};

namespace qel {

constexpr uint16_t kPSNInfoPacketId = 0x6756;
constexpr uint16_t kPSNDataPacketId = 0x6755;
// The largest chunk data length the header can carry.
constexpr qsizetype kPSNMaxChunkLength = 0x7FFF;
// A data packet is 24 + 92 bytes per tracker; its outer length (20 + 92 n) must fit 15 bits.
constexpr int32_t kPSNMaxTrackers = 355;

qsizetype PSNDataPacketSize(qsizetype aTrackerCount);
// The info packet's size with the names it holds now.
qsizetype PSNInfoPacketSize(const TqelPSNInfo& anInfo);

// Writes chunks into a buffer of fixed capacity; allocates nothing. A chunk is opened, filled
// with values or sub-chunks and closed, which writes its header.
class PSNChunkWriter {
public:
    PSNChunkWriter(char* aBuffer, qsizetype aCapacity) : FBuffer(aBuffer), FCapacity(aCapacity) {}

    // Inline, as Reserve: a packet of 100 trackers opens and closes about 700 chunks.
    void BeginChunk(uint16_t anId, bool aHasSubChunks) {
        if (FDepth >= static_cast<int>(FOpen.size())) {
            RaiseMisuse("PosiStageNet chunks nested too deep");
        }
        FOpen[static_cast<size_t>(FDepth++)] = {FSize, anId, aHasSubChunks};
        Reserve(kChunkHeaderSize);
    }
    // Raises EPSNPacketError when the data do not fit the 15-bit length.
    void EndChunk() {
        if (FDepth <= 0) {
            RaiseMisuse("No PosiStageNet chunk is open");
        }
        const OpenChunk chunk = FOpen[static_cast<size_t>(--FDepth)];
        const qsizetype length = FSize - chunk.Start - kChunkHeaderSize;
        if (length > kPSNMaxChunkLength) {
            RaiseTooLong(chunk.Id, length);
        }
        const uint32_t header = chunk.Id | (static_cast<uint32_t>(length) << 16) |
                                (chunk.HasSubChunks ? 0x80000000u : 0u);
        qToLittleEndian<uint32_t>(header, FBuffer + chunk.Start);
    }

    void WriteU8(uint8_t aValue) { *Reserve(1) = static_cast<char>(aValue); }
    void WriteU64(uint64_t aValue) { qToLittleEndian<uint64_t>(aValue, Reserve(8)); }
    void WriteFloat(float aValue) { qToLittleEndian<float>(aValue, Reserve(4)); }
    void WriteBytes(const char* aData, qsizetype aCount);
    // A chunk without sub-chunks holding three floats, or one: the data packet's values, written
    // with one bounds check and a known length.
    void WriteVectorChunk(uint16_t anId, float aX, float aY, float aZ) {
        char* at = Reserve(kChunkHeaderSize + 3 * sizeof(float));
        qToLittleEndian<uint32_t>(anId | (3u * sizeof(float)) << 16, at);
        qToLittleEndian<float>(aX, at + kChunkHeaderSize);
        qToLittleEndian<float>(aY, at + kChunkHeaderSize + sizeof(float));
        qToLittleEndian<float>(aZ, at + kChunkHeaderSize + 2 * sizeof(float));
    }
    void WriteFloatChunk(uint16_t anId, float aValue) {
        char* at = Reserve(kChunkHeaderSize + sizeof(float));
        qToLittleEndian<uint32_t>(anId | static_cast<uint32_t>(sizeof(float)) << 16, at);
        qToLittleEndian<float>(aValue, at + kChunkHeaderSize);
    }

    qsizetype Size() const { return FSize; }

private:
    struct OpenChunk {
        qsizetype Start;
        uint16_t Id;
        bool HasSubChunks;
    };

    // Inline: a packet of 100 trackers writes about 2,500 values, a hundred times a second.
    char* Reserve(qsizetype aCount) {
        if (aCount > FCapacity - FSize) {
            RaiseFull();
        }
        char* at = FBuffer + FSize;
        FSize += aCount;
        return at;
    }
    [[noreturn]] void RaiseFull() const;
    [[noreturn]] static void RaiseMisuse(const char* aText);
    [[noreturn]] static void RaiseTooLong(uint16_t anId, qsizetype aLength);

    static constexpr qsizetype kChunkHeaderSize = 4;

    char* FBuffer;
    qsizetype FCapacity;
    qsizetype FSize = 0;
    std::array<OpenChunk, 4> FOpen{};
    int FDepth = 0;
};

// Write the packet into aBuffer from its start (the buffer is not resized) and return the bytes
// written. Raise EPSNPacketError when it does not fit the buffer or a chunk's length.
QByteArrayView WritePSNInfoPacket(const TqelPSNInfo& anInfo, QByteArray& aBuffer);
QByteArrayView WritePSNDataPacket(const TqelPSNData& aData, QByteArray& aBuffer);

}  // namespace qel
