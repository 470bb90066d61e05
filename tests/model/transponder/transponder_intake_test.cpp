/*
 * Tests how AddSample files each incoming sample. The position goes to the raw table and is linked
 * from its 10 Hz slot. Telemetry goes to the heartbeat, accelerometer or battery tables depending
 * on the dataset's telemetry-id setting. Samples that cannot be stored are refused with
 * qel::ESampleRefused and counted. The accelerometer filter is checked on its own too. EdgeCases
 * builds a fresh transponder for each case after applying that case's dataset settings, so no case
 * sees another's samples.
 */
#include <cmath>
#include <functional>

#include "model/field/field.h"
#include "model/transponder/accelerometer_filter.h"
#include "transponder_fixture.h"

namespace {

using qel::test::AccelerometerSample;
using qel::test::PositionSample;
using qel::test::TelemetrySample;
using qel::test::TransponderFixture;

class SampleIntake : public TransponderFixture {};

// One table row: the dataset settings to apply first, the samples to add, and the assertions made
// on the resulting transponder.
struct IntakeCase {
    const char* name;
    bool useTelemetryIDs;
    // Cast to uint8_t and passed as the field's transpose rotation; the cases use 0 to 3.
    double rotation;
    std::function<void(TqelDataset&, TqelTransponderData&)> add;
    std::function<void(TqelTransponderData&)> check;
};

TEST_F(SampleIntake, EdgeCases) {
    const IntakeCase cases[] = {
        {"negative time is ignored", false, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(-1, PositionSample(1, 2)); },
         [](TqelTransponderData& t) {
             // A negative time stores nothing and grows no index.
             EXPECT_EQ(t.SampleCount(), 0);
             EXPECT_EQ(t.Sample10HzCount(), 0);
             EXPECT_EQ(t.HeartbeatCount(), 0);
         }},
        {"antenna slot 5 is ignored", false, 0,
         [](TqelDataset& d, TqelTransponderData& t) {
             // Antenna 9 is mapped to slot 5, and such a sample is dropped entirely, heartbeat
             // included.
             d.setAntennaEntry(9, {0, 5});
             t.AddSample(10, PositionSample(1, 2, 9));
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.SampleCount(), 0);
             EXPECT_EQ(t.HeartbeatCount(), 0);
         }},
        {"antenna id beyond 14 bits has no slot", false, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(10, PositionSample(1, 2, 20000)); },
         [](TqelTransponderData& t) {
             // The sample is kept, with its antenna read back as 0.
             ASSERT_EQ(t.SampleCount(), 1);
             EXPECT_EQ(t.GetSampleAntenna(0), 0);
         }},
        {"rotation 1", false, 1,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(0, PositionSample(1000, 2000)); },
         [](TqelTransponderData& t) {
             // Rotation 1 maps (x, y) to (-y, x): (1000, 2000) becomes (-2000, 1000).
             EXPECT_EQ(t.GetSampleXinMM(0), -2000);
             EXPECT_EQ(t.GetSampleYinMM(0), 1000);
         }},
        {"rotation 2", false, 2,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(0, PositionSample(1000, 2000)); },
         [](TqelTransponderData& t) {
             // Rotation 2 negates both: (-1000, -2000).
             EXPECT_EQ(t.GetSampleXinMM(0), -1000);
             EXPECT_EQ(t.GetSampleYinMM(0), -2000);
         }},
        {"rotation 3", false, 3,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(0, PositionSample(1000, 2000)); },
         [](TqelTransponderData& t) {
             // Rotation 3 maps (x, y) to (y, -x): (2000, -1000).
             EXPECT_EQ(t.GetSampleXinMM(0), 2000);
             EXPECT_EQ(t.GetSampleYinMM(0), -1000);
         }},
        {"negative X without rotation, and the other fields", false, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(1234, PositionSample(-5, 7)); },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.GetSampleXinMM(0), -5);
             EXPECT_EQ(t.GetSampleYinMM(0), 7);
             // The remaining values are those PositionSample fills in by default.
             EXPECT_EQ(t.GetSampleZinMM(0), 1500);
             EXPECT_EQ(t.GetSampleAntenna(0), 1);
             EXPECT_EQ(t.GetSampleQuality(0), 15);
             EXPECT_EQ(t.GetSampleTimeInMS(0), 1234);
         }},
        {"index grows by an hour", false, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(3599999, PositionSample(1, 2)); },
         [](TqelTransponderData& t) {
             // Time 3599999 falls in slot 35999, so the index grows to 36000 slots, one hour at
             // 100 ms. Earlier slots read as new, and the last one links sample 0.
             EXPECT_EQ(t.Sample10HzCount(), 36000);
             EXPECT_TRUE(t.Get10HzSlot(0).GetValid());
             EXPECT_EQ(t.Get10HzSlot(0).LastSampleIndex(), -1);
             EXPECT_EQ(t.Get10HzSlot(35999).LastSampleIndex(), 0);
         }},
        {"index grows by two hours", false, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(3600000, PositionSample(1, 2)); },
         [](TqelTransponderData& t) {
             // Time 3600000 falls in slot 36000, one past an hour, so the index grows to two
             // hours.
             EXPECT_EQ(t.Sample10HzCount(), 72000);
             EXPECT_EQ(t.Get10HzSlot(36000).LastSampleIndex(), 0);
         }},
        {"two samples in one slot: the second is linked", false, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // Both times fall in slot 5, and the slot links the later sample, index 1.
             t.AddSample(510, PositionSample(1, 2));
             t.AddSample(590, PositionSample(3, 4));
         },
         [](TqelTransponderData& t) { EXPECT_EQ(t.Get10HzSlot(5).LastSampleIndex(), 1); }},
        {"links set in the slots hold until the next sample of the slot", false, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             t.AddSample(510, PositionSample(1, 2));
             t.AddSample(590, PositionSample(3, 4));
             // Sample10Hz changes slot 5 in place, while slot 6 is rewritten through Set10HzSlot.
             t.Sample10Hz(5).setLastSampleIndex(0);
             t.AddSample(610, PositionSample(5, 6));
             t.AddSample(630, PositionSample(7, 8));
             RqelSampleIdx10Hz slot = t.Get10HzSlot(6);
             slot.setLastSampleIndex(2);
             t.Set10HzSlot(6, slot);
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.Get10HzSlot(5).LastSampleIndex(), 0);
             EXPECT_EQ(t.Get10HzSlot(6).LastSampleIndex(), 2);
             // Both hand-set links hold until a new sample lands in their slot; 650 then moves
             // slot 6's link to sample 4.
             t.AddSample(650, PositionSample(9, 10));
             EXPECT_EQ(t.Get10HzSlot(6).LastSampleIndex(), 4);
         }},
        {"repeated heart-rate telemetry is one heartbeat sample", true, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // The same word at 0 and 40 ms makes one heartbeat sample, while all three positions
             // are stored. In the 1 Hz index, second 0 names sample 0, second 1 (1500 ms) names
             // sample 1, and second 2 has none. The capacity of 3600 covers one hour.
             t.AddSample(0, TelemetrySample(61, 512));
             t.AddSample(40, TelemetrySample(61, 512));
             t.AddSample(1500, TelemetrySample(57, 0x7800));
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.SampleCount(), 3);
             ASSERT_EQ(t.HeartbeatCount(), 2);
             EXPECT_EQ(t.HeartbeatSample(0).GetTimestampInMS(), 0);
             EXPECT_EQ(t.GetRawHeartbeat(0), 120);
             EXPECT_EQ(t.GetRawHeartbeat(1), 120);
             EXPECT_EQ(t.HeartbeatIdx1Hz(0), 0);
             EXPECT_EQ(t.HeartbeatIdx1Hz(1), 1);
             EXPECT_EQ(t.HeartbeatIdx1Hz(2), -1);
             EXPECT_EQ(t.HeartbeatIdx1HzCapacity(), 3600);
             EXPECT_FALSE(t.HeartbeatFiltered());
         }},
        {"without telemetry ids every kind is a heartbeat", false, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // With telemetry ids off, the accelerometer and battery-kind samples both land in the
             // heartbeat table.
             t.AddSample(0, AccelerometerSample(1, 2, 3, false));
             t.AddSample(100, TelemetrySample(100, 3700));
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.HeartbeatCount(), 2);
             EXPECT_EQ(t.AccelerometerCount(), 0);
             EXPECT_EQ(t.BatteryCount(), 0);
         }},
        {"other telemetry kinds store the position only", true, 0,
         [](TqelDataset&, TqelTransponderData& t) { t.AddSample(0, TelemetrySample(40, 1)); },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.SampleCount(), 1);
             EXPECT_EQ(t.HeartbeatCount() + t.AccelerometerCount() + t.BatteryCount(), 0);
         }},
        {"accelerometer gap of two slots", true, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // Slot 10 gets sample 0 and slot 13 gets sample 1. Slots 11 and 12 between them keep
             // pointing to sample 0, and slot 14 has none.
             t.AddSample(1000, AccelerometerSample(1, 2, 3, true));
             t.AddSample(1300, AccelerometerSample(1, 2, 3, false));
         },
         [](TqelTransponderData& t) {
             ASSERT_EQ(t.AccelerometerCount(), 2);
             EXPECT_EQ(t.AccelerometerIdx10Hz(10), 0);
             EXPECT_EQ(t.AccelerometerIdx10Hz(11), 0);
             EXPECT_EQ(t.AccelerometerIdx10Hz(12), 0);
             EXPECT_EQ(t.AccelerometerIdx10Hz(13), 1);
             EXPECT_EQ(t.AccelerometerIdx10Hz(14), -1);
             EXPECT_TRUE(t.AccelerometerSample(0).HighRange());
             EXPECT_FALSE(t.AccelerometerSample(1).HighRange());
             EXPECT_EQ(t.AccelerometerSample(1).TimestampInMS(), 1300);
             EXPECT_EQ(t.AccelerometerSample(1).XAcceleration(), 1);
             EXPECT_EQ(t.AccelerometerSample(1).YAcceleration(), 2);
             EXPECT_EQ(t.AccelerometerSample(1).ZAcceleration(), 3);
         }},
        {"accelerometer gap of one slot", true, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // With only one slot between them, slot 11 keeps sample 0 and slot 12 takes sample 1.
             t.AddSample(1000, AccelerometerSample(1, 2, 3, true));
             t.AddSample(1200, AccelerometerSample(1, 2, 3, true));
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.AccelerometerIdx10Hz(11), 0);
             EXPECT_EQ(t.AccelerometerIdx10Hz(12), 1);
         }},
        {"battery: a wrong check byte is dropped, a right one kept", true, 0,
         [](TqelDataset&, TqelTransponderData& t) {
             // The sample flagged with a wrong check byte still stores its position but adds no
             // battery sample.
             t.AddSample(0, TelemetrySample(101, 3700, true));
             t.AddSample(100, TelemetrySample(101, 3800));
         },
         [](TqelTransponderData& t) {
             EXPECT_EQ(t.SampleCount(), 2);
             ASSERT_EQ(t.BatteryCount(), 1);
             EXPECT_EQ(t.BatteryCapacity(), 240);
             EXPECT_EQ(t.BatterySample(0).TimeStampInMS(), 100);
             EXPECT_EQ(t.BatterySample(0).Flag(), 101);
             EXPECT_EQ(t.BatterySample(0).Voltage(), 3800);
         }},
    };
    for (const IntakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are applied before the transponder is built and before any of its samples
        // arrive.
        dataset.setUseTelemetryIDs(c.useTelemetryIDs);
        dataset.Field()->setTransposeRotationdegrees(static_cast<uint8_t>(c.rotation));
        TqelTransponderData t(&dataset, false);
        c.add(dataset, t);
        c.check(t);
    }
}

// 26843545 is the last time accepted. One ms more throws, is counted, and leaves the raw count at
// 1.
TEST_F(SampleIntake, RefusesATimeThatWouldWrapAndCountsIt) {
    tp->AddSample(26843545, PositionSample(1, 2));
    EXPECT_EQ(tp->GetSampleTimeInMS(0), 26843545);
    EXPECT_THROW(tp->AddSample(26843546, PositionSample(1, 2)), qel::ESampleRefused);
    EXPECT_EQ(tp->SampleCount(), 1);
    EXPECT_EQ(tp->RefusedSampleCount(), 1);
    EXPECT_EQ(tp->Get10HzIndex(26843545), -1);  // the live update has not reached it
}

TEST_F(SampleIntake, AFullBlockTableRefusesTheAppendAndKeepsThePosition) {
    // A limit of one block caps the heartbeat table at HeartbeatStep entries. Each word differs
    // (500 + i), so no two fills merge into one heartbeat.
    tp->HeartbeatForTest().setBlockLimit(1);
    for (int i = 0; i < TqelTransponderData::HeartbeatStep; ++i) {
        tp->AddSample(i * 10, TelemetrySample(61, static_cast<uint16_t>(500 + i)));
    }
    EXPECT_EQ(tp->HeartbeatCount(), TqelTransponderData::HeartbeatStep);
    // The refused heartbeat is counted, but its position is still stored, which makes SampleCount
    // one more than the heartbeat count.
    EXPECT_THROW(tp->AddSample(30000, TelemetrySample(61, 400)), qel::ESampleRefused);
    EXPECT_EQ(tp->RefusedSampleCount(), 1);
    EXPECT_EQ(tp->HeartbeatCount(), TqelTransponderData::HeartbeatStep);
    EXPECT_EQ(tp->SampleCount(), TqelTransponderData::HeartbeatStep + 1);
}

TEST_F(SampleIntake, AFullRawSampleTableRefusesThePositionItself) {
    tp->SamplesForTest().setBlockLimit(1);
    // Times i / 20 put twenty samples on each ms, which fills the single raw block.
    for (int i = 0; i < TqelTransponderData::SampleStep; ++i) {
        tp->AddSample(i / 20, PositionSample(1, 2));
    }
    // Here the position itself is refused, so slot 300 (time 30000) gets no link.
    EXPECT_THROW(tp->AddSample(30000, PositionSample(1, 2)), qel::ESampleRefused);
    EXPECT_EQ(tp->SampleCount(), TqelTransponderData::SampleStep);
    EXPECT_EQ(tp->RefusedSampleCount(), 1);
    EXPECT_EQ(tp->Get10HzSlot(300).LastSampleIndex(), -1);
}

TEST(TransponderWithoutDataset, AllocatesNothingUntilUsedAndStoresEverySample) {
    // Nothing is allocated up front. The first sample stores its antenna as 0 and leaves the
    // position cache unallocated.
    TqelTransponderData t(nullptr, true);
    EXPECT_EQ(t.SampleCapacity(), 0);
    EXPECT_EQ(t.Sample10HzCount(), 0);
    EXPECT_FALSE(t.PositionCacheAllocated());
    t.AddSample(100, qel::test::PositionSample(1, 2, 12345));
    EXPECT_EQ(t.SampleCount(), 1);
    EXPECT_EQ(t.GetSampleAntenna(0), 0);
    EXPECT_EQ(t.HeartbeatCount(), 1);  // no telemetry ids: the word is a heartbeat
    EXPECT_FALSE(t.PositionCacheAllocated());
}

// A sensor lying still reads 1 g straight up. Seeded from a first reading along X, the gravity
// estimate turns to the still reading and the linear acceleration goes to 0.
TEST_F(SampleIntake, StillAccelerometerConvergesToOneGAndNoLinearAcceleration) {
    // Telemetry ids on, so these readings go to the accelerometer table.
    dataset.setUseTelemetryIDs(true);
    // The reading of 56 along X gives LowPassGrav 1.0. Because the gravity estimate equals this
    // reading, the linear acceleration starts at 0.
    tp->AddSample(0, AccelerometerSample(56, 0, 0, false));
    const RqelAccelerometerFiltered& first = tp->AccelerometerFiltered(0);
    EXPECT_DOUBLE_EQ(first.LowPassGrav, 1.0);  // sample 0 seeds G with itself
    EXPECT_FLOAT_EQ(first.XAcceleration, 0.0f);
    for (int i = 1; i <= 100; ++i) {
        tp->AddSample(i * 10, AccelerometerSample(0, 0, 56, false));
    }
    const RqelAccelerometerFiltered& early = tp->AccelerometerFiltered(1);
    // The gravity estimate lags the turn to Z, so the second reading still shows more than 0.5 of
    // linear acceleration.
    EXPECT_GT(early.GetAcceleration(), 0.5);
    const RqelAccelerometerFiltered& last = tp->AccelerometerFiltered(100);
    EXPECT_EQ(last.TimeStampInMS, 1000);
    EXPECT_NEAR(last.LowPassGrav, 1.0, 1e-6);
    EXPECT_NEAR(last.XAcceleration, 0.0, 1e-6);
    EXPECT_NEAR(last.YAcceleration, 0.0, 1e-6);
    EXPECT_NEAR(last.ZAcceleration, 0.0, 1e-6);
}

// An all-zero reading leaves the gravity estimate at 0. With Alpha 1 it stays 0, so the filtered X
// equals the raw 1 g reading and the timestamp passes through.
TEST(AccelerometerFilter, ZeroGravityKeepsTheReading) {
    RqelAccelerometerFilteringData state;
    RqelAccelerometerSample zero;
    zero.SetData(5, 0, 0, 0, true);
    RqelAccelerometerFiltered filtered = qel::FilterAccelerometerSample(state, zero, true);
    EXPECT_EQ(filtered.LowPassGrav, 0);
    RqelAccelerometerSample tick;
    tick.SetData(6, 14, 0, 0, true);  // 1 g in the 8 g range
    state.Alpha = 1;                  // G stays 0: k = 1
    filtered = qel::FilterAccelerometerSample(state, tick, false);
    EXPECT_FLOAT_EQ(filtered.XAcceleration, 1.0f);
    EXPECT_EQ(filtered.TimeStampInMS, 6);
}

}  // namespace
