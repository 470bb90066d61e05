/*
 * Tests for `qel::BinaryReader`, `BinaryWriter` and `BinaryRun` over `QBuffer` and `QFile`. They
 * check little-endian fixed-width values, the ten-byte extended format, and that every short read
 * or oversized count raises `EReadError` before taking data. The reader reads ahead of the device
 * and keeps its own position. The device catches up on `syncDevice`, `seek` and destruction, which
 * lets a later reader or plain device code continue where it stopped.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/binary_stream.h"
#include "support/temp_folder.h"

namespace {

// Each int is truncated to one byte, so 0xFF and -1 give the same byte.
QByteArray Bytes(std::initializer_list<int> aValues) {
    QByteArray result;
    for (int v : aValues) {
        result.append(static_cast<char>(v));
    }
    return result;
}

}  // namespace

// The values are read in order of width, and a bool byte of 0x02 reads as true.
TEST(BinaryStream, ReadsLittleEndianFixture) {
    QByteArray data = Bytes({0x01,                                            // u8
                             0x34, 0x12,                                      // u16 0x1234
                             0xFE, 0xFF,                                      // i16 -2
                             0x78, 0x56, 0x34, 0x12,                          // u32
                             0xFF, 0xFF, 0xFF, 0x7F,                          // i32 max
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // double 1.0
                             0x02});                                          // bool
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    EXPECT_EQ(reader.readU8(), 1);
    EXPECT_EQ(reader.readU16(), 0x1234);
    EXPECT_EQ(reader.readI16(), -2);
    EXPECT_EQ(reader.readU32(), 0x12345678u);
    EXPECT_EQ(reader.readI32(), 0x7FFFFFFF);
    EXPECT_EQ(reader.readDouble(), 1.0);
    EXPECT_TRUE(reader.readBool());
    EXPECT_TRUE(reader.atEnd());
}

// A run decodes its copy like the reader decodes the stream, and the reader goes on after it;
// a stream shorter than the run raises before anything is taken.
TEST(BinaryStream, RunTakesItsBytesWholeAndDecodesThemInOrder) {
    QByteArray data = Bytes({0x01,                                            // u8
                             0x34, 0x12,                                      // u16 0x1234
                             0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
                             0x78, 0x56, 0x34, 0x12,                          // u32
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF,  // double -1.0
                             0x02,                                            // bool
                             0xFF,                                            // i8 -1
                             0x2A});                                          // after the run
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    {
        // The 21 bytes are 1+2+4+4+8+1+1, exactly the values read inside the block, which leaves
        // 0x2A for the reader.
        qel::BinaryRun<21> run(reader);
        EXPECT_EQ(run.readU8(), 1);
        EXPECT_EQ(run.readU16(), 0x1234);
        EXPECT_EQ(run.readI32(), -2);
        EXPECT_EQ(run.readU32(), 0x12345678u);
        EXPECT_EQ(run.readDouble(), -1.0);
        EXPECT_TRUE(run.readBool());
        EXPECT_EQ(run.readI8(), -1);
    }
    EXPECT_EQ(reader.readU8(), 0x2A);
    EXPECT_TRUE(reader.atEnd());

    // Twenty bytes are one short of the run, so constructing it must raise.
    QByteArray shortData = data.left(20);
    QBuffer shortBuffer(&shortData);
    shortBuffer.open(QIODevice::ReadOnly);
    qel::BinaryReader shortReader(shortBuffer);
    EXPECT_THROW(qel::BinaryRun<21>{shortReader}, EReadError);
}

// True is written as 0x01, and -1 as a 64-bit value is eight 0xFF bytes.
TEST(BinaryStream, WriterProducesTheSameBytes) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    writer.writeU16(0x1234);
    writer.writeI32(-2);
    writer.writeDouble(1.0);
    writer.writeBool(true);
    writer.writeI64(-1);
    const QByteArray expected = Bytes({0x34, 0x12,                                      // u16
                                       0xFE, 0xFF, 0xFF, 0xFF,                          // i32 -2
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
                                       0x01,                                            // bool
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(data, expected);
}

// Every read must refuse a buffer that is one byte short, whatever its length.
TEST(BinaryStream, EveryShortBufferRaises) {
    const QByteArray full = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Lengths run from 0 to 9. `readU64` and `readI32` are checked only while the data is too
    // short for them. `readExtended` needs ten bytes, so it always fails here. `readBytes` asks
    // for one byte more than there is.
    for (int length = 0; length < full.size(); ++length) {
        QByteArray data = full.left(length);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        if (length < 8) {
            EXPECT_THROW(reader.readU64(), EReadError) << length;
        }
        // Seeking the buffer back lets each check start again from the first byte.
        buffer.seek(0);
        if (length < 4) {
            EXPECT_THROW(reader.readI32(), EReadError) << length;
        }
        buffer.seek(0);
        EXPECT_THROW(reader.readExtended(), EReadError) << length;
        buffer.seek(0);
        EXPECT_THROW(reader.readBytes(length + 1), EReadError) << length;
    }
}

// After one byte is read, three are left. `checkCount(count, size)` fails when count times size
// exceeds that: 2×2=4 fails and 3×1=3 passes. The maximum count times 8, which overflows 64 bits,
// must fail as well.
TEST(BinaryStream, RefusesCountsBeyondTheDataWithoutAllocating) {
    QByteArray data = Bytes({1, 2, 3, 4});
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    qel::BinaryReader reader(buffer);
    reader.readU8();
    // A terabyte would fail under the sanitizers if it were allocated before the check.
    EXPECT_THROW(reader.readBytes(qint64(1) << 40), EReadError);
    EXPECT_THROW(reader.readBytes(-1), EReadError);
    EXPECT_THROW(reader.checkCount(std::numeric_limits<qint64>::max(), 8), EReadError);
    EXPECT_THROW(reader.checkCount(2, 2), EReadError);
    EXPECT_NO_THROW(reader.checkCount(3, 1));
    // The refused reads consumed nothing, so the remaining three bytes still follow.
    EXPECT_EQ(reader.readBytes(3), Bytes({2, 3, 4}));
}

TEST(BinaryStream, ExtendedFixturesAndRoundTrip) {
    const struct {
        long double value;
        QByteArray bytes;
    } fixtures[] = {
        {1.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {-2.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
        {0.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {3.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40})},
    };
    // Each fixture is checked in both directions, so encoding and decoding must match these bytes
    // exactly.
    for (const auto& f : fixtures) {
        unsigned char bytes[10];
        qel::EncodeExtended(f.value, bytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), 10), f.bytes)
            << static_cast<double>(f.value);
        EXPECT_EQ(qel::DecodeExtended(reinterpret_cast<const unsigned char*>(f.bytes.data())),
                  f.value);
    }
    // Each value must come back exactly equal after an encode and decode.
    for (long double v : {123456.789L, -1e-300L, 1e300L, 1e-4940L, 0.1L}) {
        unsigned char bytes[10];
        qel::EncodeExtended(v, bytes);
        EXPECT_EQ(qel::DecodeExtended(bytes), v) << static_cast<double>(v);
    }
    unsigned char bytes[10];
    qel::EncodeExtended(std::numeric_limits<long double>::infinity(), bytes);
    // Infinity and NaN are checked only by their class, not by their bytes.
    EXPECT_TRUE(std::isinf(qel::DecodeExtended(bytes)));
    qel::EncodeExtended(std::nanl(""), bytes);
    EXPECT_TRUE(std::isnan(qel::DecodeExtended(bytes)));
}

TEST(BinaryStream, WorksOnFiles) {
    qel::test::TempFolder folder;
    QFile file(folder.file("data.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The temporary writer is destroyed at the end of this statement, before the file is closed,
    // and the four bytes are already in the file.
    qel::BinaryWriter(file).writeU32(0xDEADBEEF);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    qel::BinaryReader reader(file);
    EXPECT_EQ(reader.bytesLeft(), 4);
    EXPECT_EQ(reader.readU32(), 0xDEADBEEFu);
    // After the only value in the file, even one more byte raises.
    EXPECT_THROW(reader.readU8(), EReadError);
}

// Readers that follow each other on one device, or code that goes on with the device itself,
// start where the previous reader stopped.
TEST(BinaryStream, TheDeviceFollowsTheReader) {
    QByteArray data = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    {
        qel::BinaryReader reader(buffer);
        EXPECT_EQ(reader.readU8(), 1);
        // The reader's position moves ahead at once, but the buffer is only checked after
        // `syncDevice`.
        EXPECT_EQ(reader.position(), 1);
        reader.syncDevice();
        EXPECT_EQ(buffer.pos(), 1);
        EXPECT_EQ(reader.readU16(), 0x0302);
        reader.skip(1);
    }
    // Destroying the reader moved the buffer to the reader's position: one byte, then a `u16`,
    // then one skipped byte.
    EXPECT_EQ(buffer.pos(), 4);
    qel::BinaryReader next(buffer);
    EXPECT_EQ(next.bytesLeft(), 4);
    EXPECT_EQ(next.readU32(), 0x08070605u);
    // The value that ends the data leaves the buffer at its end too.
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_THROW(next.readU8(), EReadError);
    // A seek on the reader moves the buffer as well.
    next.seek(2);
    EXPECT_EQ(buffer.pos(), 2);
    EXPECT_EQ(next.readU8(), 3);
}

// A file larger than what the reader reads ahead: values that straddle a read-ahead boundary,
// a read larger than the read-ahead, skips inside and beyond it, and a short read at the end.
TEST(BinaryStream, FileReadsAcrossReadAheadBlocks) {
    // The file holds one byte and then 100000 `u32` words numbered 0 to 99999, so word i starts at
    // byte 1+4i.
    constexpr int kWords = 100000;
    qel::test::TempFolder folder;
    QFile file(folder.file("words.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        qel::BinaryWriter writer(file);
        writer.writeU8(0xAA);  // every word after it is unaligned
        for (int i = 0; i < kWords; ++i) {
            writer.writeU32(static_cast<uint32_t>(i));
        }
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    {
        qel::BinaryReader reader(file);
        EXPECT_EQ(reader.readU8(), 0xAA);
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(reader.readU32(), static_cast<uint32_t>(i));
        }
        std::vector<uint32_t> run(30000);
        // This reads 120000 bytes in one call, words 20000 to 49999.
        reader.readExact(run.data(), qint64{4} * 30000);
        EXPECT_EQ(run.front(), 20000u);
        EXPECT_EQ(run.back(), 49999u);
        // Skipping word 50000 leaves 50001 as the next word.
        reader.skip(4);
        EXPECT_EQ(reader.readU32(), 50001u);
        reader.skip(qint64{4} * 40000);
        // Skipping 40000 more words lands on word 90002, which starts at byte 1+4×90002.
        EXPECT_EQ(reader.position(), 1 + qint64{4} * 90002);
        EXPECT_EQ(reader.bytesLeft(), qint64{4} * (kWords - 90002));
        EXPECT_EQ(reader.readU32(), 90002u);
    }
    // After word 90002 has been read, the file position follows the reader's on destruction.
    EXPECT_EQ(file.pos(), 1 + qint64{4} * 90003);
    qel::BinaryReader tail(file);
    // Starting at word 90003, skipping 100000−90004 words reaches word 99999, the last one, after
    // which even a `u16` is too much.
    tail.skip(qint64{4} * (kWords - 90004));
    EXPECT_EQ(tail.readU32(), static_cast<uint32_t>(kWords - 1));
    EXPECT_THROW(tail.readU16(), EReadError);
}
