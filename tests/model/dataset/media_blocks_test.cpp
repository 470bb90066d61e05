/*
 * Checks the binary blocks of cameras, video streams and stitch files, and the dataset's handling
 * of these media. Hex fixtures must read into known values and write back byte for byte. OldCamera
 * and OldVideoStream build the layout of each stream version, so every version from 1 to the
 * current reads to the same values and then round-trips as current. Truncated blocks and counts
 * that cannot fit must throw EReadError. MediaDataset logs the signals emitted by adding, changing
 * and deleting. VideoFolder creates empty files to see which ones FindMatchingVideoFiles attaches
 * or copies, and under which names.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "foundation/stream_strings.h"
#include "model/blocks/camera.h"
#include "model/blocks/stitch_file.h"
#include "model/blocks/video_stream.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/field/field_bytes.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

namespace {

using qel::test::LoggingSubscriber;
using qel::test::SignalLog;

// The current stream version; fixtures in the current layout are read with it.
constexpr uint16_t kMediaBlockVersion = 151;

// Reads from a copy because QBuffer needs a non-const array. It fails the test when bytes remain
// unread, so a reader that consumes too little is caught.
template <class T>
void ReadBlock(T& anObject, const QByteArray& aBytes, uint16_t aVersion) {
    QByteArray copy = aBytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    anObject.readFromStream(reader, aVersion);
    EXPECT_TRUE(reader.atEnd()) << "version " << aVersion;
}

// Camera 2 with one record at 40 ms of transponders 1 and 9.
const QByteArray CameraFixture = QByteArray::fromHex(
    "02"  // CameraIndex
    "01000000"
    "ffffffff"
    "2c010000"
    "05000000"  // CamPosX 1, Y -1, Z 300, PanOffset 5
    "01000080"
    "4100"      // AutoFollowStartLine "A"
    "00000080"  // AutoFollowFinishLine ""
    "03000000"
    "07000000"  // FollowOrder 3, SectionID 7
    "01000000"  // one record
    "28000000"
    "e803"
    "c800"
    "2c01"                          // 40 ms, pan 1000, tilt 200, zoom 300
    "02020000000000000000000000");  // TPids 1 and 9

// Reading the fixture and writing it back must give the same bytes, so any change of field order
// or width shows up here.
TEST(MediaBlocks, CameraFixtureReadsAndWritesBackByteForByte) {
    TqelCamera camera(nullptr, 255);
    ReadBlock(camera, CameraFixture, kMediaBlockVersion);
    EXPECT_EQ(camera.CameraIndex(), 2);
    EXPECT_EQ(camera.CamPosX(), 1);
    EXPECT_EQ(camera.CamPosY(), -1);
    EXPECT_EQ(camera.CamPosZ(), 300);
    EXPECT_EQ(camera.PanOffset(), 5);
    EXPECT_EQ(camera.AutoFollowStartLine(), QStringLiteral("A"));
    EXPECT_EQ(camera.AutoFollowFinishLine(), QString());
    EXPECT_EQ(camera.FollowOrder(), 3);
    EXPECT_EQ(camera.SectionID(), 7);
    ASSERT_EQ(camera.RawDataCount(), 1);
    const TqelCameraPosition record = camera.GetRawData(0);
    EXPECT_EQ(record.Timestamp, 40);
    EXPECT_EQ(record.PanInRad, 1000);
    EXPECT_EQ(record.Tilt, 200);
    EXPECT_EQ(record.Zoom, 300);
    EXPECT_EQ(record.Transponders, TqelTransponderSet({1, 9}));
    EXPECT_EQ(WriteBytes(camera), CameraFixture);
}

// Adding a record reserves capacity in PositionStep units, and writing trims the capacity to the
// one record. The size is 1 index byte, 16 for the four mounting values, 8 for the two empty
// strings at 4 bytes each, 8 for follow order and section, 4 for the count, and one record.
TEST(MediaBlocks, CameraWritingTrimsTheRecordsToTheCount) {
    TqelCamera camera(nullptr, 4);
    camera.AddRecord(10, RqelCamPosCommunication());
    ASSERT_EQ(camera.RawDataCapacity(), TqelCamera::PositionStep);
    const QByteArray bytes = WriteBytes(camera);
    EXPECT_EQ(camera.RawDataCapacity(), 1);
    EXPECT_EQ(bytes.size(), 1 + 16 + 8 + 8 + 4 + TqelCamera::RecordSize);
}

// A camera block as the writer of aVersion laid it out: index 3, mounting 10..13, lines "S"
// and "F", follow order 4, section 6, one record at 80 ms with pan 11, tilt 12, zoom 13 and
// the transponder bits aOldBits (list positions + 1) or TPid 5.
QByteArray OldCamera(uint16_t aVersion, int anOldBit) {
    // From version 83 the index is one byte; before that it is a 32-bit field. Version 92 adds the
    // two lines, follow order and section. From version 82 records are packed, with a 13-byte
    // transponder set by TPid in which bit 5 names TPid 5. Before that, each record has
    // OldRecordSize bytes with fields at fixed offsets and transponder bits from byte 37, numbered
    // by list position plus one.
    FieldBytes b;
    if (aVersion >= 83) {
        b.u8(3);
    } else {
        b.i32(0x7703);  // only the low byte is the index
    }
    b.i32(10).i32(11).i32(12).i32(13);
    if (aVersion >= 92) {
        b.str("S").str("F").i32(4).i32(6);
    }
    b.i32(1);
    if (aVersion >= 82) {
        uint8_t set[13] = {};
        set[0] = 1 << 5;
        b.i32(80).u16(11).u16(12).u16(13);
        b.raw(set, 13);
    } else {
        QByteArray record(TqelCamera::OldRecordSize, '\0');
        qToLittleEndian<int32_t>(80, record.data() + 1);
        // Only the low 16 bits of this field reach the pan, which the tests expect as 11.
        qToLittleEndian<int32_t>(0x10000 + 11, record.data() + 13);
        qToLittleEndian<int32_t>(12, record.data() + 17);
        qToLittleEndian<int32_t>(13, record.data() + 21);
        record[37 + anOldBit / 8] = char(1 << (anOldBit % 8));
        b.raw(record);
    }
    return b.data();
}

// Antennas 7, 8 and 9 take list positions 0 to 2, and the third is given TPid 5, so old bit 3 and
// packed bit 5 both name it. Before version 92 the follow fields read as empty strings and 0.
TEST(MediaBlocks, CameraBlocksOfEveryVersionReadAndWriteAsCurrent) {
    TqelDataset dataset;
    // List positions 0, 1, 2 with TPids 1, 2, 5.
    for (const int antenna : {7, 8, 9}) {
        dataset.AddTransponder(antenna, nullptr, 0);
    }
    dataset.getTransponder(2)->setTPid(5);
    for (uint16_t version = 1; version <= kMediaBlockVersion; ++version) {
        TqelCamera camera(&dataset, 255);
        // Bit 3: the third transponder.
        ReadBlock(camera, OldCamera(version, 3), version);
        const bool follow = version >= 92;
        // Pass 0 checks the block of the old version; pass 1 checks that block rewritten in the
        // current layout and read again.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(camera.CameraIndex(), 3) << version;
            EXPECT_EQ(camera.CamPosX(), 10);
            EXPECT_EQ(camera.PanOffset(), 13);
            EXPECT_EQ(camera.AutoFollowStartLine(), follow ? "S" : "");
            EXPECT_EQ(camera.AutoFollowFinishLine(), follow ? "F" : "");
            EXPECT_EQ(camera.FollowOrder(), follow ? 4 : 0);
            EXPECT_EQ(camera.SectionID(), follow ? 6 : 0);
            ASSERT_EQ(camera.RawDataCount(), 1) << version;
            const TqelCameraPosition r = camera.GetRawData(0);
            EXPECT_EQ(r.Timestamp, 80) << version;
            EXPECT_EQ(r.PanInRad, 11) << version;
            EXPECT_EQ(r.Tilt, 12);
            EXPECT_EQ(r.Zoom, 13);
            EXPECT_EQ(r.Transponders, TqelTransponderSet({5})) << version;
            const QByteArray current = WriteBytes(camera);
            camera = TqelCamera(&dataset, 255);
            ReadBlock(camera, current, kMediaBlockVersion);
        }
    }
}

// With a single transponder, bit 2 points at list position 1, which does not exist, and bit 0 at
// no position, so none of the set bits yields a TPid.
TEST(MediaBlocks, OldCameraBitsOfMissingTransponders) {
    TqelDataset dataset;
    dataset.AddTransponder(7, nullptr, 0);
    TqelCamera camera(&dataset, 255);
    // Bit 2 is the second transponder, which does not exist; bit 0 names nobody.
    QByteArray block = OldCamera(81, 2);
    block[block.size() - TqelCamera::OldRecordSize + 37] = char(block[block.size() - 32] | 1 | 4);
    ReadBlock(camera, block, 81);
    EXPECT_EQ(camera.GetRawData(0).Transponders, TqelTransponderSet());
}

// The counts are the maximum, -1, and 2 where only one record follows; the block can hold none of
// them. They must throw before any record storage is reserved, leaving capacity 0. From version 92
// the count follows index, mounting, the strings S and F at 6 bytes each, and follow order with
// section: 1 + 16 + 6 + 6 + 8 = 37. For version 81 it follows a 32-bit index and the mounting: 4 +
// 16 = 20.
TEST(MediaBlocks, CameraCountsThatCannotHoldAreRefusedBeforeAllocating) {
    for (const int32_t count : {std::numeric_limits<int32_t>::max(), -1, 2}) {
        for (const uint16_t version : {uint16_t(81), kMediaBlockVersion}) {
            QByteArray block = OldCamera(version, 1);
            const int at = version >= 92 ? 1 + 16 + 6 + 6 + 8 : 4 + 16;
            qToLittleEndian<int32_t>(count, block.data() + at);
            TqelCamera camera(nullptr, 255);
            QBuffer buffer(&block);
            buffer.open(QIODevice::ReadOnly);
            qel::BinaryReader reader(buffer);
            EXPECT_THROW(camera.readFromStream(reader, version), EReadError)
                << count << " v" << version;
            EXPECT_EQ(camera.RawDataCapacity(), 0);
        }
    }
}

// Every prefix of a block, of the packed and the old record layout, is refused as a read error.
TEST(MediaBlocks, CameraBlocksCutShortAreRefused) {
    const struct {
        QByteArray Block;
        uint16_t Version;
    } cases[] = {{CameraFixture, kMediaBlockVersion}, {OldCamera(81, 3), 81}};
    for (const auto& c : cases) {
        // Sizes run from empty up to one byte short of the whole block.
        for (qsizetype size = 0; size < c.Block.size(); ++size) {
            QByteArray cut = c.Block.left(size);
            QBuffer buffer(&cut);
            buffer.open(QIODevice::ReadOnly);
            qel::BinaryReader reader(buffer);
            TqelCamera camera(nullptr, 255);
            EXPECT_THROW(camera.readFromStream(reader, c.Version), EReadError)
                << "v" << c.Version << ", " << size << " bytes";
        }
    }
}

// ID 5, "a_dome2.mp4", "cam", offset -40, start 1000, duration 60000, camera 1.
QByteArray VideoStreamBlock() {
    // Numbers are little-endian; the duration takes 8 bytes and the camera index one.
    return QByteArray::fromHex(
        "05000000"  // ID
        "0b000080"
        "61005f0064006f006d00650032002e006d0070003400"  // "a_dome2.mp4"
        "03000080"
        "630061006d00"      // "cam"
        "d8ffffff"          // offset -40
        "e8030000"          // start 1000
        "60ea000000000000"  // duration 60000
        "01");              // camera 1
}

TEST(MediaBlocks, VideoStreamFixtureReadsAndWritesBackByteForByte) {
    TqelVideoStream stream(nullptr, 0);
    const QByteArray fixture = VideoStreamBlock();
    ReadBlock(stream, fixture, kMediaBlockVersion);
    EXPECT_EQ(stream.ID(), 5);
    EXPECT_EQ(stream.Filename(), QStringLiteral("a_dome2.mp4"));
    EXPECT_EQ(stream.Description(), QStringLiteral("cam"));
    EXPECT_EQ(stream.OffsetInMS(), -40);
    EXPECT_EQ(stream.StartLPMtimeInMS(), 1000);
    EXPECT_EQ(stream.DurationInMS(), 60000);
    EXPECT_EQ(stream.CameraIndex(), 1);
    EXPECT_TRUE(stream.Initialized());
    EXPECT_EQ(WriteBytes(stream), fixture);
}

// Version 20 adds the ID, 53 the start time, 89 a 64-bit duration written as two 32-bit halves,
// and 90 the camera index. Version 83 alone carries one extra byte that the reader has to skip,
// since ReadBlock checks that every byte is consumed.
QByteArray OldVideoStream(uint16_t aVersion, const QString& aName) {
    FieldBytes b;
    if (aVersion >= 20) {
        b.i32(8);
    }
    b.str(aName).str("d").i32(30);
    if (aVersion >= 53) {
        b.i32(700);
    }
    if (aVersion == 83) {
        b.u8(0xee);
    }
    if (aVersion >= 89) {
        b.u32(5000).u32(0);
    }
    if (aVersion >= 90) {
        b.u8(6);
    }
    return b.data();
}

// Without an ID field the stream reads -1. Before version 90 the camera comes from the file name,
// so x_dome3 gives index 2.
TEST(MediaBlocks, VideoStreamBlocksOfEveryVersionReadAndWriteAsCurrent) {
    for (uint16_t version = 1; version <= kMediaBlockVersion; ++version) {
        auto read = std::make_unique<TqelVideoStream>(nullptr, 0);
        ReadBlock(*read, OldVideoStream(version, "x_dome3.mp4"), version);
        for (int pass = 0; pass < 2; ++pass) {
            const TqelVideoStream& stream = *read;
            EXPECT_EQ(stream.ID(), version >= 20 ? 8 : -1) << version;
            EXPECT_EQ(stream.Filename(), QStringLiteral("x_dome3.mp4"));
            EXPECT_EQ(stream.Description(), QStringLiteral("d"));
            EXPECT_EQ(stream.OffsetInMS(), 30);
            EXPECT_EQ(stream.StartLPMtimeInMS(), version >= 53 ? 700 : 0) << version;
            EXPECT_EQ(stream.DurationInMS(), version >= 89 ? 5000 : 0) << version;
            EXPECT_EQ(stream.CameraIndex(), version >= 90 ? 6 : 2) << version;
            const QByteArray current = WriteBytes(*read);
            // A fresh object for each pass, so nothing from the earlier read carries over.
            read = std::make_unique<TqelVideoStream>(nullptr, 0);
            ReadBlock(*read, current, kMediaBlockVersion);
        }
    }
}

// The camera index is the number in the name minus one, in any letter case and with or without
// "dome" before it. A name without a number, or with 0, gives 255.
TEST(MediaBlocks, OldVideoStreamsTakeTheCameraFromTheirName) {
    const struct {
        const char* name;
        uint8_t index;
    } cases[] = {
        {"x_dome3", 2},      {"x_DOME12.mp4", 11}, {"dome0", 255}, {"domeX.mp4", 255},
        {"abc04xyz.mp4", 3}, {"abcd", 255},        {"ab", 255},    {"", 255},
    };
    for (const auto& c : cases) {
        TqelVideoStream stream(nullptr, 0);
        ReadBlock(stream, OldVideoStream(89, c.name), 89);
        EXPECT_EQ(stream.CameraIndex(), c.index) << c.name;
    }
}

// A stitch file holds an ID, two strings and two signed 32-bit times; the start of -100 shows that
// negative values round-trip.
TEST(MediaBlocks, StitchFileFixtureReadsAndWritesBackByteForByte) {
    const QByteArray fixture = QByteArray::fromHex(
        "02000000"  // ID 2
        "03000080"
        "73002e006d00"  // "s.m"
        "00000080"      // ""
        "f4010000"      // offset 500
        "9cffffff");    // start -100
    TqelStitchFile file(nullptr, 0);
    ReadBlock(file, fixture, kMediaBlockVersion);
    EXPECT_EQ(file.ID(), 2);
    EXPECT_EQ(file.Filename(), QStringLiteral("s.m"));
    EXPECT_EQ(file.Description(), QString());
    EXPECT_EQ(file.OffsetInMS(), 500);
    EXPECT_EQ(file.StartInMS(), -100);
    EXPECT_TRUE(file.Initialized());
    EXPECT_EQ(WriteBytes(file), fixture);
}

// Subscribes in the constructor and unsubscribes in the destructor body, before any member is
// destroyed. log is declared before subscriber, which is built on it.
class MediaDataset : public ::testing::Test {
protected:
    MediaDataset() { dataset.subscribeToSignals(&subscriber); }
    ~MediaDataset() override { dataset.unsubscribeToSignals(&subscriber); }

    SignalLog log;
    LoggingSubscriber subscriber{QStringLiteral("s"), log};
    TqelDataset dataset;
};

// Stitch file IDs keep counting after clearStitchFiles, so the next one is 3. GetStitchFile and
// DeleteStitchFile throw on an index out of range. Each change emits a signal naming the item type
// and ID, and clearing reports ID 0.
TEST_F(MediaDataset, StitchFileIdsKeepCountingAfterAClearAndVideoIdsRestart) {
    dataset.addStitchFile("a", "a.mp4", 1);
    TqelStitchFile* second = dataset.addStitchFile("b", "b.mp4", 2);
    EXPECT_EQ(second->ID(), 2);
    EXPECT_TRUE(second->Initialized());
    EXPECT_EQ(dataset.GetStitchFileByID(2), second);
    EXPECT_EQ(dataset.GetStitchFileByID(3), nullptr);
    EXPECT_THROW(dataset.GetStitchFile(2), EArgumentOutOfRangeException);
    EXPECT_THROW(dataset.DeleteStitchFile(-1), EArgumentOutOfRangeException);
    second->setOffsetInMS(9);
    dataset.DeleteStitchFile(0);
    EXPECT_EQ(dataset.GetStitchFile(0), second);
    dataset.clearStitchFiles();
    EXPECT_EQ(dataset.addStitchFile("c", "c.mp4", 0)->ID(), 3);

    const int stitch = int(itemStitchFile);
    EXPECT_EQ(log.Take(), QStringList({QStringLiteral("s added %1 1").arg(stitch),
                                       QStringLiteral("s added %1 2").arg(stitch),
                                       QStringLiteral("s changed %1 2").arg(stitch),
                                       QStringLiteral("s deleting %1 1").arg(stitch),
                                       QStringLiteral("s deleted %1 1").arg(stitch),
                                       QStringLiteral("s cleared %1 0").arg(stitch),
                                       QStringLiteral("s added %1 3").arg(stitch)}));

    // The stream added under rec2.qel reports camera index 1. DeleteVideoStream(5) is out of range
    // yet does not throw. After clearVideoStreams the IDs restart at 1.
    dataset.setFilename("rec1.qel");
    dataset.addVideoStream("v", "v.mp4", 0);
    dataset.setFilename("rec2.qel");
    dataset.addVideoStream("w", "w.mp4", 0);
    dataset.DeleteVideoStream(5);
    dataset.DeleteVideoStream(0);
    EXPECT_EQ(dataset.VideoStreamCount(), 1);
    EXPECT_EQ(dataset.GetVideoStreamByID(2), dataset.getVideoStream(0));
    EXPECT_EQ(dataset.GetVideoStreamByCameraIndex(1), dataset.getVideoStream(0));
    EXPECT_EQ(dataset.GetVideoStreamByCameraIndex(0), nullptr);
    dataset.clearVideoStreams();
    EXPECT_EQ(dataset.addVideoStream("x", "x.mp4", 0)->ID(), 1);
}

// The first stream in list order that runs at the given time wins. Late runs only after 1000,
// shortOne only before 500, and at time 0 none is returned.
TEST_F(MediaDataset, FirstVideoStreamByTimeSkipsStreamsNotRunningThen) {
    // Starts 1000 ms late; has ended at dataset time 500; runs from the start, open ended.
    TqelVideoStream* late = dataset.addVideoStream("a", "a", -1000);
    TqelVideoStream* shortOne = dataset.addVideoStream("b", "b", 0);
    shortOne->setDurationInMS(500);
    TqelVideoStream* open = dataset.addVideoStream("c", "c", 0);
    const struct {
        int32_t time;
        TqelVideoStream* stream;
    } cases[] = {{1000, open}, {1001, late}, {500, open}, {499, shortOne}, {0, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(dataset.FirstVideoStreamByTime(c.time), c.stream) << c.time;
    }
}

// The offset is the timestamp minus the recording start in milliseconds, at 1/86400 of a day per
// second, so 2.5 seconds gives 2500. A timestamp before the start gives 0.
TEST_F(MediaDataset, RecordingVideoOffset) {
    const TDateTime start = EncodeDateTime(2026, 5, 4, 15, 30, 0, 0);
    dataset.setRecordingStartedAt(start);
    dataset.setTimestamp(start);
    EXPECT_EQ(dataset.RecordingVideoOffsetInMS(), 0);
    dataset.setTimestamp(start - 1.0 / 86400);
    EXPECT_EQ(dataset.RecordingVideoOffsetInMS(), 0);
    dataset.setTimestamp(start + 2.5 / 86400);
    EXPECT_EQ(dataset.RecordingVideoOffsetInMS(), 2500);
}

class VideoFolder : public MediaDataset {
protected:
    // Creates an empty file; only its name matters.
    void Touch(const QString& aName) {
        QFile file(folder.file(aName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Lists each stream as its file name followed by its camera index.
    QStringList Attached() const {
        QStringList names;
        for (int i = 0; i < dataset.VideoStreamCount(); ++i) {
            const TqelVideoStream* s = dataset.getVideoStream(i);
            names << QStringLiteral("%1 %2").arg(s->Filename()).arg(s->CameraIndex());
        }
        return names;
    }

    qel::test::TempFolder folder;
};

// Attach-only mode takes files named after the part of the dataset's name before the dash,
// followed by _dome and a number. It takes them with .mp4, with no extension, or with .ts, which
// is attached under an .mp4 name. The .asx and .M3U8 files, the one with a different stem and the
// cam file are left out. pairs maps each source file to the name it was attached as, and a second
// search finds nothing new.
TEST_F(VideoFolder, AttachesTheRecordingsFilesOnce) {
    dataset.setFilename("/data/20260504 1530-1705.qel");
    for (const char* name :
         {"20260504 1530_dome1.mp4", "20260504 1530_Dome2.ts", "20260504 1530_dome3.asx",
          "20260504 1530_dome4.M3U8", "20260504 1530_dome5", "20260504 1531_dome6.mp4",
          "20260504 1530_cam7.mp4"}) {
        Touch(name);
    }
    QStringList pairs;
    dataset.FindMatchingVideoFiles(coaAttachOnly, folder.path(), &pairs);
    // Every stream takes the camera of the dataset's name (its last digit 5).
    EXPECT_EQ(Attached(), QStringList({"20260504 1530_dome1.mp4 4", "20260504 1530_Dome2.mp4 4",
                                       "20260504 1530_dome5 4"}));
    EXPECT_EQ(pairs, QStringList({"20260504 1530_dome1.mp4=20260504 1530_dome1.mp4",
                                  "20260504 1530_Dome2.ts=20260504 1530_Dome2.mp4",
                                  "20260504 1530_dome5=20260504 1530_dome5"}));
    pairs.clear();
    dataset.FindMatchingVideoFiles(coaAttachOnly, folder.path(), &pairs);
    EXPECT_EQ(dataset.VideoStreamCount(), 3);
    EXPECT_TRUE(pairs.isEmpty());
}

// With a camera defined, only the file whose number matches it is taken: camera 1 matches dome2,
// while dome1 and dome22 are left out. The stream still takes its camera index from the dataset's
// name.
TEST_F(VideoFolder, WithCamerasOnlyTheirFilesAreTaken) {
    dataset.setFilename("/data/20260504 1530-1705.qel");
    dataset.CameraAdd(1);
    for (const char* name :
         {"20260504 1530_dome1.mp4", "20260504 1530_dome2.mp4", "20260504 1530_dome22.mp4"}) {
        Touch(name);
    }
    dataset.FindMatchingVideoFiles(coaAttachOnly, folder.path(), nullptr);
    EXPECT_EQ(Attached(), QStringList({"20260504 1530_dome2.mp4 4"}));
}

// Copy mode names the copies after the dataset's name up to the extension. The stream already
// attached under the source's own name is renamed, and its description follows the new name.
TEST_F(VideoFolder, CopyingRenamesAStreamAttachedUnderTheFilesOwnName) {
    dataset.setFilename("/data/20260504 1530-1705.qel");
    Touch("20260504 1530x_dome1.mp4");
    Touch("20260504 1530x_dome2.mp4");
    dataset.addVideoStream("old", "20260504 1530x_dome1.mp4", 0);
    QStringList pairs;
    dataset.FindMatchingVideoFiles(coaCopyFiles, folder.path(), &pairs);
    EXPECT_EQ(Attached(),
              QStringList({"20260504 1530-1705_dome1.mp4 4", "20260504 1530-1705_dome2.mp4 4"}));
    EXPECT_EQ(dataset.getVideoStream(0)->Description(), "20260504 1530-1705_dome1");
    EXPECT_EQ(pairs, QStringList({"20260504 1530x_dome1.mp4=20260504 1530-1705_dome1.mp4",
                                  "20260504 1530x_dome2.mp4=20260504 1530-1705_dome2.mp4"}));
}

}  // namespace
