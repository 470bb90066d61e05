// The transponder's stream block against fixtures written from its item and layout tables, every
// older version through a small writer that follows the gates, and corrupt blocks.

#include <QBuffer>
#include <map>

#include "analysis/framework/calculation.h"
#include "foundation/protocol/client_protocol.h"
#include "model/field/field_bytes.h"
#include "model/transponder/laps_sectors.h"
#include "old_transponder_block.h"
#include "platform/binary_stream.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;
using qel::test::TransponderFixture;

// A current 10 Hz slot: valid, aLast, position, speed, values distinct per field.
void Slot151(FieldBytes& b, int32_t aLast, int32_t aBase) {
    // The slot takes 66 bytes: a u32 and four i32 (20), three u16 (6), nine i32 (36) and two u16
    // (4). Fields built from aBase stay distinct, so with aBase 200 the fourth of the nine words
    // is 213, the CumSpeedIndex the full-block test reads back from slot 1.
    b.u32(1).i32(aLast).i32(aBase + 1).i32(aBase + 2).i32(aBase + 3);
    b.u16(1200).u16(static_cast<uint16_t>(-300)).u16(15000);
    for (int i = 0; i < 9; ++i) {
        b.i32(aBase + 10 + i);
    }
    b.u16(70).u16(80);
}

// Items 1 to 27 of a version-151 block with a distinct value in each.
FieldBytes Properties151(bool aPropertiesOnly) {
    FieldBytes b;
    // TPid 42, then the vest ID.
    b.i32(42).str(QStringLiteral("V-7"));
    // The IDs of antennas 1 to 4.
    b.u16(301).u16(302).u16(303).u16(304);
    b.u8(3);  // rolePlayerHome
    // The player role, read back as PlayerRole 5.
    b.i32(5);
    // Athlete name, then category.
    b.str(QStringLiteral("Anna")).str(QStringLiteral("U19"));
    // Athlete colour, a zero byte read back as not visible in 3D, and the maximum heartbeat 198.
    b.i32(0x00FF00).u8(0).i32(198);
    // Maximum speed, acceleration and deceleration, then the shirt number.
    b.f64(9.5).f64(4.25).f64(5.75).i32(11);
    // Weight, height, recon, FTP, FTP time and preferred arm, in that order.
    b.f64(68.5).f64(1.72).f64(3.5).f64(250.0).i32(600).i32(1);
    b.str(QStringLiteral("SYS")).str(QStringLiteral("EXT")).str(QStringLiteral("note"));
    // BadData set, BadHB clear, and the last byte marks the block as properties only; with it set
    // nothing else follows, as the end-of-buffer check in Read confirms.
    b.u8(1).u8(0).u8(aPropertiesOnly ? 1 : 0);
    return b;
}

// Runs the current writer on an untouched transponder of the same dataset, so the embedded
// calculation block is whatever that writer emits rather than a fixed byte list.
QByteArray CalculationBlock(TqelDataset& aDataset) {
    TqelTransponderData other(&aDataset, false);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    other.Calculation()->writeToStream(writer);
    return data;
}

class TransponderBlock : public TransponderFixture {
protected:
    // 150 ms gives two 10 Hz slots by duration div 100 plus one, as many as the full block
    // carries.
    TransponderBlock() { dataset.setDurationInMS(150); }

    // Takes the bytes by value because QBuffer needs a mutable array; the atEnd check fails any
    // read that leaves bytes of the block unconsumed.
    static void Read(TqelTransponderData& aTarget, QByteArray aData, uint8_t aVersion) {
        QBuffer buffer(&aData);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        aTarget.readFromStream(reader, aVersion, nullptr);
        EXPECT_TRUE(buffer.atEnd()) << "version " << int{aVersion};
    }
    // With aPropertiesOnly set the writer emits only items 1 to 27, which must equal
    // Properties151(true) byte for byte.
    static QByteArray Written(TqelTransponderData& aSource, bool aPropertiesOnly) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        qel::BinaryWriter writer(buffer);
        aSource.writeToStream(writer, nullptr, aPropertiesOnly);
        return data;
    }
    std::unique_ptr<TqelTransponderData> Fresh() {
        return std::make_unique<TqelTransponderData>(&dataset, true);
    }

    // The full version-151 fixture of the item and record tables.
    QByteArray FullBlock() {
        FieldBytes b = Properties151(false);
        // Each count precedes its records: three raw samples here, two 10 Hz slots below and one 1
        // Hz row of ten values after them.
        b.i32(3);
        RawSample(b, 0, 1000, 2000, 150);
        b.u32(0x00640064).u32(25000);
        RawSample(b, 50, 1100, 2100, 151);
        b.u32(0x00C80065).u32(25100);
        RawSample(b, 120, -1200, 2200, 152);
        b.u32(0xFF380066).u32(25200);
        b.i32(2);
        Slot151(b, 0, 100);
        Slot151(b, 2, 200);
        // Ten values form one 1 Hz entry, read back as MIPDist1Hz(0).Value(9) equal to 1009.
        b.i32(1);
        for (int i = 0; i < 10; ++i) {
            b.i32(1000 + i);
        }
        // Because the same writer produced these bytes, the byte-for-byte round trip of the full
        // block covers the calculation block as well.
        b.u8(1).raw(CalculationBlock(dataset));
        b.i32(2).i32(100).u8(60).u8(0).u16(800).i32(900).u8(60).u8(0).u16(780).u8(1);
        b.i32(2).u8(0);
        b.u32(10).u8(10).u8(20).u8(56);
        b.u32(0x80000000u | 120).u8(0xF6).u8(0).u8(14);
        b.i32(2).i32(1).i32(1);
        b.i32(1).i32(1000).u8(100).u16(3700).u8(9);
        b.i32(1).i32(1).i32(0).i32(120);
        b.i32(1).i32(1).i32(0).i32(2).i32(10).i32(110);
        return b.data();
    }
};

// A receiver with no dataset accepts a properties-only block, sets every item, holds no samples
// and writes the same bytes back.
TEST_F(TransponderBlock, PropertiesOnlyBlockAndMessage72ReadAndWriteBackByteForByte) {
    const QByteArray fixture = Properties151(true).data();
    TqelTransponderData received(nullptr, false);
    Read(received, fixture, 151);
    EXPECT_EQ(received.TPid(), 42);
    EXPECT_EQ(received.VestID(), QStringLiteral("V-7"));
    EXPECT_EQ(received.Antenna1ID(), 301);
    EXPECT_EQ(received.Antenna4ID(), 304);
    EXPECT_EQ(received.Role(), rolePlayerHome);
    EXPECT_EQ(received.PlayerRole(), 5);
    EXPECT_EQ(received.AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(received.AthleteCategory(), QStringLiteral("U19"));
    EXPECT_EQ(received.AthleteColor(), 0x00FF00u);
    EXPECT_FALSE(received.VisibleIn3D());
    EXPECT_EQ(received.AthleteMaxHeartbeat(), 198);
    EXPECT_DOUBLE_EQ(received.AthleteMaxSpeed(), 9.5);
    EXPECT_DOUBLE_EQ(received.AthleteMaxAcceleration(), 4.25);
    EXPECT_DOUBLE_EQ(received.AthleteMaxDeceleration(), 5.75);
    EXPECT_EQ(received.ShirtNumber(), 11);
    EXPECT_DOUBLE_EQ(received.AthleteWeight(), 68.5);
    EXPECT_DOUBLE_EQ(received.AthleteHeight(), 1.72);
    EXPECT_DOUBLE_EQ(received.AthleteRecon(), 3.5);
    EXPECT_DOUBLE_EQ(received.AthleteFTP(), 250.0);
    EXPECT_EQ(received.AthleteFTPtime(), 600);
    EXPECT_EQ(received.AthletePreferredArm(), 1);
    EXPECT_EQ(received.SystemID(), QStringLiteral("SYS"));
    EXPECT_EQ(received.ExternalID(), QStringLiteral("EXT"));
    EXPECT_EQ(received.Remark(), QStringLiteral("note"));
    EXPECT_TRUE(received.BadData());
    EXPECT_FALSE(received.BadHB());
    EXPECT_TRUE(received.Initialized());
    EXPECT_EQ(received.SampleCount(), 0);
    EXPECT_EQ(Written(received, true), fixture);

    // Message 72: version 151, presence 1, then the block, behind the 8-byte header.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TqelProtocol::encodeTransponderToClients(buffer, &received);
    EXPECT_EQ(buffer.data().mid(TqelProtocol::kHeaderSize), QByteArray("\x97\x01", 2) + fixture);
}

// The second read carries the properties-only flag, so the samples, slots, laps and sectors of the
// first read remain.
TEST_F(TransponderBlock, PropertiesOnlyReadLeavesRecordedDataUntouched) {
    Read(*tp, FullBlock(), 151);
    Read(*tp, Properties151(true).data(), 151);
    EXPECT_EQ(tp->SampleCount(), 3);
    EXPECT_EQ(tp->Sample10HzCount(), 2);
    EXPECT_EQ(tp->LapCount(), 1);
    EXPECT_EQ(tp->SectorCount(), 1);
    EXPECT_TRUE(tp->Initialized());
}

TEST_F(TransponderBlock, FullBlockReadsToItsValuesAndWritesBackByteForByte) {
    const QByteArray fixture = FullBlock();
    Read(*tp, fixture, 151);
    ASSERT_EQ(tp->SampleCount(), 3);
    // The capacity equals the count: the reader allocates exactly the stored number of samples.
    EXPECT_EQ(tp->SampleCapacity(), 3);
    EXPECT_EQ(tp->GetSampleTimeInMS(1), 50);
    EXPECT_EQ(tp->GetSampleXinMM(2), -1200);
    EXPECT_EQ(tp->GetSampleZinMM(2), 1520);
    EXPECT_EQ(tp->GetSample(1).DistanceInMM(), 25100);
    ASSERT_EQ(tp->Sample10HzCount(), 2);
    EXPECT_EQ(tp->Get10HzSlot(1).LastSampleIndex(), 2);
    EXPECT_EQ(tp->Get10HzSlot(1).CumSpeedIndex(), 213);
    EXPECT_EQ(tp->LiveUpdateTimestamp(), 200);
    EXPECT_EQ(tp->MIPDist1HzCapacity(), 1);
    EXPECT_EQ(tp->MIPDist1Hz(0).Value(9), 1009);
    EXPECT_EQ(tp->HeartbeatCount(), 2);
    EXPECT_TRUE(tp->HeartbeatFiltered());
    EXPECT_EQ(tp->HeartbeatSample(1).TelemetryData(), 780);
    EXPECT_EQ(tp->HeartbeatIdx1Hz(0), 1);
    EXPECT_EQ(tp->AccelerometerCount(), 2);
    EXPECT_TRUE(tp->AccelerometerSample(1).HighRange());
    EXPECT_EQ(tp->AccelerometerIdx10Hz(0), 1);
    EXPECT_EQ(tp->BatteryCount(), 1);
    EXPECT_EQ(tp->BatterySample(0).Voltage(), 3700);
    ASSERT_EQ(tp->LapCount(), 1);
    EXPECT_EQ(tp->getLap(0)->ExitInMS(), 120);
    ASSERT_EQ(tp->SectorCount(), 1);
    EXPECT_EQ(tp->getSector(0)->SectorIndex(), 2);
    EXPECT_EQ(tp->PositionAlgorithm(), dataset.PositionAlgorithm());
    EXPECT_TRUE(tp->Initialized());
    // The block read must write back to the same bytes, including the calculation block and every
    // record section.
    EXPECT_EQ(Written(*tp, false), fixture);
}

TEST_F(TransponderBlock, WriterShortensLongIndexesToTheDuration) {
    Read(*tp, FullBlock(), 151);
    dataset.setDurationInMS(50);  // one slot: 50 div 100 + 1
    // Writing trims the stored indexes as a side effect, which the next two checks see on tp
    // itself.
    const QByteArray written = Written(*tp, false);
    EXPECT_EQ(tp->Sample10HzCount(), 1);
    EXPECT_EQ(tp->AccelerometerIdx10HzCapacity(), 1);
    // Dropping one slot removes its 66 bytes and one accelerometer index entry removes a 4-byte
    // i32.
    EXPECT_EQ(written.size(), FullBlock().size() - 66 - 4);
}

// The intake keeps the link of its newest slot aside until it leaves the slot: the written
// block holds it all the same.
TEST_F(TransponderBlock, TheIntakesNewestLinksAreWritten) {
    // 10 and 50 ms fall in slot 0 as indexes 0 and 1, 120 and 140 ms in slot 1 as indexes 2 and 3,
    // so the newest links are 1 and 3.
    tp->AddSample(10, PositionSample(1000, 2000));
    tp->AddSample(50, PositionSample(1100, 2100));
    tp->AddSample(120, PositionSample(1200, 2200));
    tp->AddSample(140, PositionSample(1300, 2300));
    auto target = Fresh();
    Read(*target, Written(*tp, false), 151);
    ASSERT_EQ(target->Sample10HzCount(), 2);
    EXPECT_EQ(target->Get10HzSlot(0).LastSampleIndex(), 1);
    EXPECT_EQ(target->Get10HzSlot(1).LastSampleIndex(), 3);
}

// The intake keeps the links of its last few slots aside, one entry for each slot modulo their
// number: more slots than entries, a gap, slots sharing an entry, a return to an earlier slot
// and a link set in a kept slot each read back as the newest link, before and after writing.
TEST_F(TransponderBlock, EveryLinkTheIntakeKeepsAsideIsReadAndWritten) {
    // 4000 ms gives 41 slots, 0 to 40, and check inspects every one of them.
    dataset.setDurationInMS(4000);
    std::map<int32_t, int32_t> newest;
    // The map records the index the next sample takes before AddSample runs; a later sample in the
    // same slot overwrites it.
    const auto add = [&](int32_t aTimeInMS) {
        newest[aTimeInMS / 100] = tp->SampleCount();
        tp->AddSample(aTimeInMS, PositionSample(1000 + aTimeInMS, 2000));
    };
    const auto check = [&](TqelTransponderData& aTp) {
        for (int32_t slot = 0; slot <= 40; ++slot) {
            const auto it = newest.find(slot);
            ASSERT_EQ(aTp.Get10HzSlot(slot).LastSampleIndex(), it == newest.end() ? -1 : it->second)
                << "slot " << slot;
        }
    };
    // Steps of 45 ms from 10 to 1180 add 27 samples across slots 0 to 11, checking every slot
    // after each one.
    for (int32_t t = 10; t < 1200; t += 45) {
        add(t);
        check(*tp);
    }
    // Sets slot 10's link to 3 by hand and updates the expectation, so the next adds must not
    // bring back the intake's own value.
    RqelSampleIdx10Hz kept = tp->Get10HzSlot(10);
    kept.setLastSampleIndex(3);
    tp->Set10HzSlot(10, kept);
    newest[10] = 3;
    // 11, 19 and 27 share an entry, as do 10 and 2.
    for (int32_t t : {1950, 2750, 1960, 1030, 250, 2760, 3990}) {
        add(t);
        check(*tp);
    }
    auto target = Fresh();
    Read(*target, Written(*tp, false), 151);
    check(*target);
}

// Every prefix from empty to one byte short must throw, each into a fresh target so a partial read
// cannot carry over.
TEST_F(TransponderBlock, EveryCutOfTheFullBlockRaises) {
    const QByteArray fixture = FullBlock();
    for (qsizetype size = 0; size < fixture.size(); ++size) {
        auto target = Fresh();
        EXPECT_THROW(Read(*target, fixture.left(size), 151), EStreamError) << size;
    }
}

TEST_F(TransponderBlock, CorruptCountsAreRefusedBeforeAllocating) {
    // Offset of the raw-sample count, directly after the 27 items.
    const qsizetype countAt = Properties151(false).size();
    const QByteArray fixture = FullBlock();
    // Bytes after that count, all the room the sample records could occupy.
    const int32_t bytesLeft = static_cast<int32_t>(fixture.size() - countAt - 4);
    // A negative count, the int32 maximum and one more than bytesLeft/20 must each be refused.
    for (int32_t count : {-1, INT32_MAX, bytesLeft / 20 + 1}) {
        QByteArray bad = fixture;
        // The block's integers are little-endian; this overwrites only the four bytes of the
        // count.
        qToLittleEndian<int32_t>(count, bad.data() + countAt);
        auto target = Fresh();
        EXPECT_THROW(Read(*target, bad, 151), EReadError) << count;
        // A refused count leaves no samples and no allocated capacity behind.
        EXPECT_EQ(target->SampleCount(), 0);
        EXPECT_EQ(target->SampleCapacity(), 0);
    }
}

TEST_F(TransponderBlock, NewerVersionsRecordingDatasetsAndFullBlocksWithoutDatasetAreRefused) {
    // A version above 151 is refused.
    EXPECT_THROW(Read(*Fresh(), Properties151(true).data(), 152), EReadError);
    TqelTransponderData received(nullptr, false);
    // A full block needs a dataset; the dataset-less receiver takes only properties-only blocks
    // and holds no samples after the refusal.
    EXPECT_THROW(Read(received, FullBlock(), 151), EReadError);
    EXPECT_EQ(received.SampleCount(), 0);

    // While the dataset records, reading or writing a full block throws ETransponderBusy, yet a
    // properties-only write still goes through.
    dataset.setRecording(true);
    EXPECT_THROW(Read(*tp, FullBlock(), 151), qel::ETransponderBusy);
    EXPECT_EQ(tp->SampleCount(), 0);
    EXPECT_THROW(Written(*tp, false), qel::ETransponderBusy);
    EXPECT_NO_THROW(Written(*tp, true));
    dataset.setRecording(false);
}

// OldBlock(v) writes each layout's gated fields; values absent from a version come out as the
// reader's defaults, such as "Unknown athlete" below 2 or a maximum deceleration of 7.0 below 25.
TEST_F(TransponderBlock, EveryVersionReadsToItsValuesAndWritesBackAs151) {
    for (int v = 1; v <= 151; ++v) {
        SCOPED_TRACE(v);
        auto target = Fresh();
        Read(*target, OldBlock(v), static_cast<uint8_t>(v));
        EXPECT_EQ(target->TPid(), v >= 77 ? 9 : 0);
        EXPECT_EQ(target->AthleteName(), v >= 2 ? QStringLiteral("Old") : "Unknown athlete");
        EXPECT_EQ(target->AthleteCategory(), v >= 27 ? QStringLiteral("Cat") : QString());
        EXPECT_DOUBLE_EQ(target->AthleteWeight(), v >= 23 ? 70.0 : v >= 2 ? 80.0 : 0.0);
        EXPECT_DOUBLE_EQ(target->AthleteMaxDeceleration(), v >= 88 ? 3.5 : v >= 25 ? 3.0 : 7.0);
        // Every version carries the same two samples, the second at 200 ms and (1000, 2000) mm.
        ASSERT_EQ(target->SampleCount(), 2);
        EXPECT_EQ(target->GetSampleTimeInMS(1), 200);
        EXPECT_EQ(target->GetSampleXinMM(1), 1000);
        EXPECT_EQ(target->GetSampleYinMM(1), 2000);
        if (v >= 26) {
            ASSERT_EQ(target->Sample10HzCount(), 2);
            EXPECT_EQ(target->Get10HzSlot(1).CumDistanceInMM(), 1062);
            EXPECT_EQ(target->Get10HzSlot(0).FStatus(), 1u);
            EXPECT_EQ(target->Get10HzSlot(1).CumEnergyConsumption(), 5);
        } else {
            // No index in these layouts, or one without energy: it is rebuilt from the two
            // samples.
            ASSERT_GE(target->Sample10HzCount(), 3);
            // The rebuilt index reaches the sample at 200 ms, slot 2, so that slot's last link is
            // sample 1.
            EXPECT_EQ(target->Get10HzSlot(2).LastSampleIndex(), 1);
        }
        EXPECT_EQ(target->HeartbeatCount(), 2);
        EXPECT_EQ(target->AccelerometerCount(), v >= 37 ? 2 : 0);
        EXPECT_EQ(target->BatteryCount(), v >= 104 ? 1 : 0);
        EXPECT_EQ(target->LapCount(), v >= 60 ? 1 : 0);
        EXPECT_EQ(target->SectorCount(), v >= 60 ? 1 : 0);
        EXPECT_EQ(target->BadData(), v >= 93);
        EXPECT_EQ(target->BadHB(), v >= 97);
        EXPECT_TRUE(target->Initialized());

        // Each old version's block is written as 151 and read back; the name, the sample's third
        // word and BadHB must survive.
        const QByteArray written = Written(*target, false);
        auto again = Fresh();
        Read(*again, written, 151);
        EXPECT_EQ(again->AthleteName(), target->AthleteName());
        EXPECT_EQ(again->GetSample(1).val3(), target->GetSample(1).val3());
        EXPECT_EQ(again->BadHB(), target->BadHB());
        // Below 64 the accelerometer index is built from the samples, from 64 on it is read
        // and completed: the reread index differs there by the reader's own rules.
        if (v >= 64) {
            EXPECT_EQ(Written(*again, false), written);
        }
    }
}

TEST_F(TransponderBlock, VersionOneWordFormulasCarryIntoTheCoordinate) {
    FieldBytes b;
    b.u32(0).i32(1).u32((300u << 8) | 0x13).u16(static_cast<uint16_t>(-5)).u16(7);
    b.i32(0).i32(1).f64(0);
    auto target = Fresh();
    Read(*target, b.data(), 1);
    // The third word holds the time above its low byte: 300 shifted left by 8 reads back as 300
    // ms.
    EXPECT_EQ(target->GetSampleTimeInMS(0), 300);
    EXPECT_EQ(target->GetSample(0).val2(), ((static_cast<uint32_t>(-50) & 0xFFFFF) << 12) + 0x300);
    // (0x13 and 0xF8) shl 8 is bit 12: Y 70 mm becomes 71.
    EXPECT_EQ(target->GetSampleYinMM(0), 71);
}

// Version 140 reads the sum as 7000 where version 130 reads 7, a factor of 1000 for the scaled
// range.
TEST_F(TransponderBlock, IndexSumsOfVersions133To145AreScaled) {
    auto v140 = Fresh();
    Read(*v140, OldBlock(140), 140);
    EXPECT_EQ(v140->Get10HzSlot(1).CumSpeedIndex(), 7000);
    auto v130 = Fresh();
    Read(*v130, OldBlock(130), 130);
    EXPECT_EQ(v130->Get10HzSlot(1).CumSpeedIndex(), 7);
}

// Version 71 reads 1230 mm as 120 and switches to linear interpolation at sensitivity 10; version
// 72 keeps the height as written.
TEST_F(TransponderBlock, BallHeightsBeforeVersion72AreDividedBy10) {
    OldBlockOptions ball;
    ball.Ball = true;
    ball.BallHeightMM = 1230;
    auto v71 = Fresh();
    Read(*v71, OldBlock(71, ball), 71);
    EXPECT_EQ(v71->GetSampleZinMM(0), 120);
    EXPECT_EQ(v71->PositionAlgorithm(), posLinearInterpolation);
    EXPECT_EQ(v71->PositionSensitivity(), 10);
    auto v72 = Fresh();
    Read(*v72, OldBlock(72, ball), 72);
    EXPECT_EQ(v72->GetSampleZinMM(0), 1230);
}

// Before version 45 the default first heartbeat type marks the track filtered; type 60 leaves both
// samples in place.
TEST_F(TransponderBlock, HeartbeatFilteredByTypeBeforeVersion45) {
    auto filtered = Fresh();
    Read(*filtered, OldBlock(44), 44);
    EXPECT_TRUE(filtered->HeartbeatFiltered());
    OldBlockOptions other;
    other.FirstHeartbeatType = 60;
    auto unfiltered = Fresh();
    Read(*unfiltered, OldBlock(44, other), 44);
    EXPECT_EQ(unfiltered->HeartbeatCount(), 2);
}

// Before version 106 a range byte of 124 sets HighRange on both accelerometer samples, 125 leaves
// sample 0 low, and at 106 the byte no longer sets it.
TEST_F(TransponderBlock, RangeByteSetsTheHighRangeBeforeVersion106) {
    OldBlockOptions high;
    high.RangeByte = 124;
    auto v50 = Fresh();
    Read(*v50, OldBlock(50, high), 50);
    EXPECT_TRUE(v50->AccelerometerSample(0).HighRange());
    EXPECT_TRUE(v50->AccelerometerSample(1).HighRange());
    high.RangeByte = 125;
    auto other = Fresh();
    Read(*other, OldBlock(50, high), 50);
    EXPECT_FALSE(other->AccelerometerSample(0).HighRange());
    high.RangeByte = 124;
    auto v106 = Fresh();
    Read(*v106, OldBlock(106, high), 106);
    EXPECT_FALSE(v106->AccelerometerSample(0).HighRange());
}

// 100 ms gives slots 0 and 1, so each of the two samples has its entry; at 50 ms only slot 0
// exists and the sample at 120 ms gets none instead of extending the index.
TEST_F(TransponderBlock, AccelerometerIndexBeforeVersion64IsBuiltAndSkipsLateSamples) {
    dataset.setDurationInMS(100);  // slots 0 and 1; the sample at 120 ms lies in slot 1
    auto v63 = Fresh();
    Read(*v63, OldBlock(63), 63);
    EXPECT_EQ(v63->AccelerometerIdx10HzCapacity(), 2);
    EXPECT_EQ(v63->AccelerometerIdx10Hz(0), 0);
    EXPECT_EQ(v63->AccelerometerIdx10Hz(1), 1);
    dataset.setDurationInMS(50);  // one slot: the sample at 120 ms has none
    auto late = Fresh();
    Read(*late, OldBlock(63), 63);
    EXPECT_EQ(late->AccelerometerIdx10HzCapacity(), 1);
    EXPECT_EQ(late->AccelerometerIdx10Hz(0), 0);
}

// A first sample at 5000 ms lies beyond the 150 ms duration and is read at 0 ms.
TEST_F(TransponderBlock, FirstSampleAfterTheDurationMovesToZero) {
    OldBlockOptions late;
    late.FirstSampleMS = 5000;
    auto target = Fresh();
    Read(*target, OldBlock(151, late), 151);
    EXPECT_EQ(target->GetSampleTimeInMS(0), 0);
}

}  // namespace
