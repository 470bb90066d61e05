/*
 * Tests how one raw sample packs time, status, coordinates, antenna, quality, speed, acceleration
 * and distance into five 32-bit words, and how those fields read back. One hand-written 20-byte
 * image checks the layout in both directions and the array layout used by file blocks. Further
 * cases push values past their field widths to show the wrap. The rest covers the status nibble in
 * the first word's low four bits: marks set by SetMark, status 10 for times before the start, and
 * how AddTimeInMS sets, clears and keeps them.
 */
#include "model/transponder/raw_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "model/transponder/record_stream.h"

namespace {

// Written from the raw sample's layout: 1234 ms; X -2, Y 300,000; Z 1,234 mm (123 cm = 0x007B);
// antenna 2; quality word 0x5800 (bits 11..14: 11); distance 0x01234567; 5,000 mm/s; -300 mm/s².
const uint8_t kRawSample[20] = {
    0x40, 0x03, 0x03, 0x00,  // val1: 1234 x 160, status 0
    0x00, 0xE2, 0xFF, 0xFF,  // val2: X 0xFFFFE << 12, antenna 2 << 8, height high byte 0x00
    0x7B, 0x0B, 0x3E, 0x49,  // val3: Y 0x493E0 << 12, quality 11 << 8, height low byte 0x7B
    0x88, 0x13, 0xD4, 0xFE,  // val4: acceleration 0xFED4 << 16, speed 0x1388
    0x67, 0x45, 0x23, 0x01,  // val5: distance
};

// Only time, coordinates, antenna and quality vary; the four trailing values stay zero, so each
// case isolates the fields it reads.
RqelRawSample Packed(int32_t aTime, int32_t aX, int32_t aY, int32_t aZ = 0, int32_t anAntenna = 1,
                     int32_t aQuality = 0) {
    RqelRawSample sample;
    sample.SetValues(aTime, aX, aY, aZ, anAntenna, aQuality, 0, 0, 0, 0);
    return sample;
}

// The status is the low four bits of the first word, which is time × 160 plus status; for example
// 500 ms unmarked gives 80000 and status 0.
uint32_t StatusOf(const RqelRawSample& aSample) {
    return aSample.val1() & 0xF;
}

}  // namespace

TEST(RawSample, PacksToTheHandWrittenBytesAndReadsThemBack) {
    RqelRawSample sample;
    // Z is stored in whole centimetres, so 1234 mm is written as 123 cm and reads back as 1230.
    sample.SetValues(1234, -2, 300000, 1234, 2, 0x5800, 99, 0x01234567, 5000, -300);
    EXPECT_EQ(WrittenBytes(sample), Fixture(kRawSample));

    // Reads the same hand-written bytes back, so the packing and the reading are each checked
    // against the fixed image, not only against each other.
    const auto read = ReadRecord<RqelRawSample>(kRawSample);
    EXPECT_EQ(read.TimeStampInMS(), 1234);
    EXPECT_EQ(read.XinMM(), -2);
    EXPECT_EQ(read.YinMM(), 300000);
    EXPECT_EQ(read.ZinMM(), 1230);
    EXPECT_EQ(read.GetAntenna(), 2);
    EXPECT_EQ(read.GetQuality(), 11);
    EXPECT_DOUBLE_EQ(read.SpeedInMS(), 5.0);
    EXPECT_DOUBLE_EQ(read.Acceleration(), -0.3);
    EXPECT_EQ(read.DistanceInMM(), 0x01234567);
    EXPECT_EQ(read.GetStatus(), ldsOK);
}

// A transponder's samples are one block of bytes in the dataset file.
TEST(RawSample, ArraysAreContiguousImages) {
    // Two samples written as one block must give 40 bytes with no padding, the first 20 equal to
    // the fixture, and must read back in place.
    RqelRawSample samples[2];
    samples[0] = ReadRecord<RqelRawSample>(kRawSample);
    samples[1].SetValues(7, 1, 1, 0, 1, 0, 0, 0, 0, 0);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    qel::BinaryWriter(buffer).writeBytes(samples, sizeof samples);
    ASSERT_EQ(data.size(), 40);
    EXPECT_EQ(data.left(20), Fixture(kRawSample));

    buffer.seek(0);
    RqelRawSample read[2];
    qel::BinaryReader(buffer).readExact(read, sizeof read);
    EXPECT_EQ(read[0].YinMM(), 300000);
    EXPECT_EQ(read[1].TimeStampInMS(), 7);
}

TEST(RawSample, ValuesWrapToTheirFieldWidths) {
    // X and Y are 20-bit signed fields, so 600000 − 2^20 = −448576 and −600000 + 2^20 = 448576;
    // −524288 and 524287 are the ends of the range.
    EXPECT_EQ(Packed(0, 600000, 1).XinMM(), -448576);
    EXPECT_EQ(Packed(0, 1, -600000).YinMM(), 448576);
    EXPECT_EQ(Packed(0, -524288, 524287).XinMM(), -524288);
    EXPECT_EQ(Packed(0, -524288, 524287).YinMM(), 524287);
    // Z keeps 16 bits of centimetres: −50 mm is −5 cm, stored as 65531 and read as 655310 mm.
    EXPECT_EQ(Packed(0, 1, 1, -50).ZinMM(), 655310);
    EXPECT_EQ(Packed(0, 1, 1, 1234).ZinMM(), 1230);
    // −1239 mm truncates toward zero to −123 cm, giving 65536 − 123 = 65413 cm.
    EXPECT_EQ(Packed(0, 1, 1, -1239).ZinMM(), 654130);  // truncated to -123 cm, not -124
    // Quality comes from bits 11..14 of the quality word: 0x7800 gives 15, 0x07FF has none of
    // those bits, and bit 15 of 0xFFFF is dropped.
    EXPECT_EQ(Packed(0, 1, 1, 0, 1, 0x7800).GetQuality(), 15);
    EXPECT_EQ(Packed(0, 1, 1, 0, 1, 0x07FF).GetQuality(), 0);
    EXPECT_EQ(Packed(0, 1, 1, 0, 1, 0xFFFF).GetQuality(), 15);
    EXPECT_EQ(Packed(0, 1, 1, 0, 3).GetAntenna(), 3);
    // Antenna 4 reads back as 0, as 3 is the largest value the field keeps.
    EXPECT_EQ(Packed(0, 1, 1, 0, 4).GetAntenna(), 0);

    // 26843545 × 160 still fits in 32 bits, while 26843546 × 160 passes 2^32 by 64, which reads
    // back as 0 ms.
    EXPECT_EQ(Packed(26843545, 1, 1).TimeStampInMS(), 26843545);
    EXPECT_EQ(Packed(26843546, 1, 1).TimeStampInMS(), 0);

    RqelRawSample sample;
    // Speed −1 keeps 16 unsigned bits, giving 65535 mm/s. Acceleration −32769 wraps to 32767
    // mm/s². Distance −1 keeps 28 bits.
    sample.SetValues(0, 1, 1, 0, 1, 0, 0, -1, -1, -32769);
    EXPECT_DOUBLE_EQ(sample.SpeedInMS(), 65.535);
    EXPECT_DOUBLE_EQ(sample.Acceleration(), 32.767);
    EXPECT_EQ(sample.DistanceInMM(), 0x0FFFFFFF);
}

TEST(RawSample, SetXYAndSetZKeepTheOtherBits) {
    RqelRawSample sample = ReadRecord<RqelRawSample>(kRawSample);
    // Y 600000 wraps as in the packing test; Z, antenna and quality sit in the same words as X and
    // Y and must survive.
    sample.SetXY(-7, 600000);
    EXPECT_EQ(sample.XinMM(), -7);
    EXPECT_EQ(sample.YinMM(), -448576);
    EXPECT_EQ(sample.ZinMM(), 1230);
    EXPECT_EQ(sample.GetAntenna(), 2);
    EXPECT_EQ(sample.GetQuality(), 11);

    // SetZ writes the height bytes spread over two words; everything else, including the time
    // word, must stay unchanged.
    sample.SetZ(-50);
    EXPECT_EQ(sample.ZinMM(), 655310);
    EXPECT_EQ(sample.XinMM(), -7);
    EXPECT_EQ(sample.YinMM(), -448576);
    EXPECT_EQ(sample.GetAntenna(), 2);
    EXPECT_EQ(sample.GetQuality(), 11);
    EXPECT_EQ(sample.TimeStampInMS(), 1234);
}

TEST(RawSample, StatusReportsAllZeroCoordinates) {
    // Status is computed on read: both coordinates zero report ldsAllZeroCoords unless a mark is
    // set.
    EXPECT_EQ(Packed(100, 0, 0).GetStatus(), ldsAllZeroCoords);
    EXPECT_EQ(Packed(100, 0, 1).GetStatus(), ldsOK);
    RqelRawSample marked = Packed(100, 0, 0);
    marked.SetMark(ldsInvalidated);
    EXPECT_EQ(marked.GetStatus(), ldsInvalidated);
}

TEST(RawSample, AddTimeInMSMarksAndUndoesTimesBeforeTheStart) {
    RqelRawSample sample = Packed(500, 1, 1);
    // Moving 500 ms back by 1000 gives −500, which is stored under status 10, not as a wrapped
    // unsigned time.
    sample.AddTimeInMS(-1000);
    EXPECT_EQ(StatusOf(sample), ldsBeforeBeginDts);
    EXPECT_EQ(sample.TimeStampInMS(), -500) << "read signed, so the samples stay in time order";

    const struct {
        int32_t start, shift;
    } cases[] = {{0, 1000}, {500, 1000}, {0, 2000}, {500, 2000}, {26843545, 5000}};
    for (const auto& c : cases) {
        RqelRawSample moved = Packed(c.start, 1, 1);
        moved.AddTimeInMS(-c.shift);
        EXPECT_EQ(StatusOf(moved), c.start < c.shift ? ldsBeforeBeginDts : ldsOK) << c.start;
        moved.AddTimeInMS(c.shift);
        EXPECT_EQ(moved.TimeStampInMS(), c.start) << c.start << " by " << c.shift;
        EXPECT_EQ(StatusOf(moved), ldsOK) << c.start << " by " << c.shift;
    }

    // A mark is kept: a marked sample moved below 0 keeps its mark and its time wraps.
    RqelRawSample marked = Packed(500, 1, 1);
    // A marked sample has no room for status 10. Its time wraps instead: −500 ms becomes (2^32 −
    // 80000) / 160, rounded down to 26843045.
    marked.SetMark(ldsInvalidated);
    marked.AddTimeInMS(-1000);
    EXPECT_EQ(StatusOf(marked), ldsInvalidated);
    EXPECT_EQ(marked.TimeStampInMS(), 26843045);
    // 26843045 + 2000 passes the wrap point of 2^32 / 160 = 26843545.6 ms. The fraction is lost,
    // so the time reads 1499, not 1500.
    marked.AddTimeInMS(2000);
    EXPECT_EQ(StatusOf(marked), ldsInvalidated);
    EXPECT_EQ(marked.TimeStampInMS(), 1499);
}

TEST(RawSample, SetMark) {
    const struct {
        uint32_t status;
        int mark;
        uint32_t expected;
    } cases[] = {
        {2, 7, 2},    {1, 8, 1},    {3, 0, 3},   {0, 7, 7},     {7, 8, 15}, {15, 0, 0},
        {10, 0, 10},  {0, 0, 0},    {7, 1, 7},   {0, 3, 0},     {7, -1, 7}, {0, -9, 0},
        {0, 0x80, 0}, {0, 0x14, 4}, {10, 7, 10}, {4, 0x107, 7},
    };
    // Each case ORs a status into the time word, then marks. Only some combinations change it: 7
    // on 0 gives 7, 8 on 7 gives 15, 0 on 15 gives 0, 0x14 on 0 gives 4, while 7 on 2 and 3 on 0
    // change nothing. The time must stay 500 throughout.
    for (const auto& c : cases) {
        RqelRawSample sample = Packed(500, 1, 1);
        sample.setVal1(sample.val1() | c.status);
        sample.SetMark(c.mark);
        EXPECT_EQ(StatusOf(sample), c.expected) << c.status << " marked " << c.mark;
        EXPECT_EQ(sample.TimeStampInMS(), 500);
    }

    // The sequence of the marking steps.
    RqelRawSample sample = Packed(500, 1, 1);
    // Marks build on each other: 7 then 8 reach 15, and a single 0 clears both.
    sample.SetMark(7);
    sample.SetMark(8);
    EXPECT_EQ(StatusOf(sample), 15u);
    sample.SetMark(0);
    EXPECT_EQ(StatusOf(sample), 0u);
}

// Before-start samples, from hand-written time words: the time is signed only under status 10.
TEST(RawSample, StatusTenWordReadsItsSignedTime) {
    const struct {
        uint8_t word[4];
        int32_t time;
        uint32_t status;
    } cases[] = {
        {{0x8A, 0xC7, 0xFE, 0xFF}, -500, ldsBeforeBeginDts},  // -500 x 160 + 10
        {{0x80, 0xC7, 0xFE, 0xFF}, 26843045, ldsOK},          // the same time word, status 0
        {{0x87, 0xC7, 0xFE, 0xFF}, 26843045, ldsInvalidated},
        {{0x8F, 0xC7, 0xFE, 0xFF}, 26843045, 15},
        {{0x87, 0x38, 0x01, 0x00}, 500, ldsInvalidated},  // 500 x 160 + 7
    };
    // Only the first word is filled; the other 16 bytes stay zero, so only time and status are
    // read from each case.
    for (const auto& c : cases) {
        uint8_t bytes[20] = {};
        std::copy(std::begin(c.word), std::end(c.word), bytes);
        const auto sample = ReadRecord<RqelRawSample>(bytes);
        EXPECT_EQ(sample.TimeStampInMS(), c.time) << c.time;
        EXPECT_EQ(StatusOf(sample), c.status) << c.time;
    }

    const uint8_t before[20] = {0x8A, 0xC7, 0xFE, 0xFF};
    auto moved = ReadRecord<RqelRawSample>(before);
    // Adding 1000 to −500 ms clears status 10 and leaves a plain word of exactly 500 × 160.
    moved.AddTimeInMS(1000);
    EXPECT_EQ(moved.TimeStampInMS(), 500);
    EXPECT_EQ(StatusOf(moved), ldsOK);
    EXPECT_EQ(moved.val1(), 500u * 160);

    // Status 10 is a time, not a mark: neither a mark nor clearing one changes it.
    auto marked = ReadRecord<RqelRawSample>(before);
    // Neither an invalidation mark nor a clearing mark may overwrite status 10, since that status
    // carries the sign of the time.
    marked.SetMark(ldsInvalidated);
    EXPECT_EQ(StatusOf(marked), ldsBeforeBeginDts);
    marked.SetMark(0);
    EXPECT_EQ(StatusOf(marked), ldsBeforeBeginDts);
    EXPECT_EQ(marked.TimeStampInMS(), -500);
}
