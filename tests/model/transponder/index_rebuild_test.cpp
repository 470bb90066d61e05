/*
 * Tests the rebuild of a transponder's 10 Hz index from its stored samples. The tests cover which
 * sample each slot names and where the index ends, both in memory and after a save and read back.
 * They also cover the telemetry indexes, the cases where a rebuild leaves everything alone or
 * throws, slot validity and ball distances, and agreement with the index built live. Each test
 * adds samples, sets the dataset duration, calls rebuildIndexes and reads the slots back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/probe_calculation.h"
#include "model/file/dataset_file_support.h"
#include "model/transponder/transponder_fixture.h"
#include "platform/numbers.h"

namespace {

using qel::test::PositionSample;

// Adds Walk to the shared transponder fixture, and every test in the fixture uses its tp and
// dataset.
class IndexRebuild : public qel::test::TransponderFixture {
protected:
    // Samples every 100 ms from aStart to anEnd (inclusive) moving at aSpeed m/s along X from
    // aX0 m, at Y = 5 m.
    void Walk(int32_t aStart, int32_t anEnd, double aX0, double aSpeed) {
        for (int32_t t = aStart; t <= anEnd; t += 100) {
            // The position is worked out in metres, then rounded to millimetres: with aX0 = 10 and
            // aSpeed = 1, the sample at t = 2000 lands at X = 12000 mm.
            tp->AddSample(t, PositionSample(static_cast<int32_t>(std::lround(
                                                (aX0 + aSpeed * (t - aStart) / 1000.0) * 1000)),
                                            5000));
        }
        // Sets the dataset's duration so that it ends at the walk's last sample.
        dataset.setDurationInMS(anEnd);
    }
};

TEST_F(IndexRebuild, EachSlotNamesTheLastSampleBeforeItsEnd) {
    for (int32_t t : {0, 50, 150, 480}) {
        tp->AddSample(t, PositionSample(10000, 5000));
    }
    tp->rebuildIndexes(false);
    // Samples 0..3 lie at 0, 50, 150 and 480 ms, so slot 0 names sample 1, slot 1 names sample 2
    // and slot 4 names sample 3; slot 2 is expected to read -1.
    const int32_t expected[] = {1, 2, -1, 2, 3};
    for (int32_t q = 0; q < 5; ++q) {
        EXPECT_EQ(tp->Get10HzSlot(q).LastSampleIndex(), expected[q]) << "slot " << q;
    }
    EXPECT_EQ(tp->Get10HzSlot(5).LastSampleIndex(), -1) << "beyond the length reads empty";
    // 500 is the end of slot 4, the slot that holds the last sample.
    EXPECT_EQ(tp->LiveUpdateTimestamp(), 500);
}

// A walk at 1 m/s sampled every 100 ms to 10 s and once more at 10,050 ms, in a longer
// dataset: the index ends at the last sample's slot, not at the end of a growth block.
TEST_F(IndexRebuild, IndexEndsAtTheLastSamplesSlot) {
    Walk(0, 10000, 10, 1);
    // Adds 50 mm of travel in 50 ms, so that the last sample falls inside slot 100 rather than at
    // its start.
    tp->AddSample(10050, PositionSample(20050, 5000));
    dataset.setDurationInMS(12000);
    tp->rebuildIndexes(false);

    // 101 slots cover 0..10,099 ms; the 12 s duration adds no further slots.
    EXPECT_EQ(tp->Sample10HzCount(), 101);
    EXPECT_EQ(tp->LiveUpdateTimestamp(), 10100);
    EXPECT_EQ(tp->MIPDist1HzCapacity(), 11);
    EXPECT_NEAR(tp->calcDistance(0, 10050), 9.66, 0.05);
    EXPECT_GT(tp->calcDistance(9550, 10050), 0.2);
    EXPECT_GT(tp->indexDistance(0, 10100), 9.5);
    const RqelSampleIdx10Hz last = tp->Get10HzSlot(100);
    // 10,500 ms lies past the index's end, so the position comes from slot 100.
    const RqelCalculatedPosition beyond = tp->IndexPosition(10500);
    EXPECT_TRUE(beyond.OnField);
    EXPECT_DOUBLE_EQ(beyond.XinM, last.XinMM() / 1000.0) << "the last slot answers";
    EXPECT_DOUBLE_EQ(beyond.YinM, 5.0);
}

// An athlete who stopped sending at 10 s of a 20 s recording, saved and read back.
TEST(IndexRebuildStored, IndexEndsWhereTheSamplesEnd) {
    constexpr uint16_t antenna = 1301;
    TqelDataset source;
    TqelTransponderData* walker = source.AddTransponder(antenna, nullptr, 0);
    for (int32_t t = 0; t <= 10000; t += 100) {
        // X grows by 1 mm per ms, which is 1 m/s from 10 m.
        walker->AddSample(t, PositionSample(10000 + t, 5000, antenna));
    }
    source.setDurationInMS(20000);
    walker->rebuildIndexes(false);

    TqelDataset target;
    // A zero result is expected from reading back the bytes stored from source into target.
    ASSERT_EQ(qel::test::RetrieveBytes(target, qel::test::StoredBytes(source)), 0);
    ASSERT_EQ(target.TransponderCount(), 1);
    TqelTransponderData* read = target.getTransponder(0);
    EXPECT_EQ(read->Sample10HzCount(), 101);
    EXPECT_TRUE(read->IndexPosition(10000).OnField);
    // The recording runs to 20 s, but the read-back index stops at slot 100.
    EXPECT_FALSE(read->IndexPosition(15000).OnField) << "no position after the last sample";
    EXPECT_FALSE(read->IndexPosition(19900).OnField);
}

TEST_F(IndexRebuild, TelemetryIndexesPointAtTheFirstSampleOfEachSlot) {
    dataset.setUseTelemetryIDs(true);
    for (int32_t t : {0, 250, 260}) {
        tp->AddSample(t, qel::test::AccelerometerSample(1, 2, 3, false));
    }
    for (int32_t t : {0, 2500, 2600}) {
        tp->AddHeartbeat(t, 500, 0);
    }
    // Invalidates only the heartbeat at 2500 ms, which is sample 1, as the assertion checks.
    tp->setHeartbeatValidity(2500, 2501, true);
    ASSERT_TRUE(tp->HeartbeatSample(1).GetInvalid());

    // Each rebuild reads the duration set just before it: 300 ms for the accelerometer slots and
    // 3000 ms for the heartbeat seconds. Index 3 lies past both, so it reads -1.
    dataset.setDurationInMS(300);
    tp->rebuildAccelerometerIndexes();
    dataset.setDurationInMS(3000);
    tp->rebuildHeartbeatIndexes();
    const int32_t expected[] = {1, 1, 1, -1};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tp->AccelerometerIdx10Hz(i), expected[i]) << "accelerometer slot " << i;
        EXPECT_EQ(tp->HeartbeatIdx1Hz(i), expected[i]) << "heartbeat second " << i;
    }
}

TEST_F(IndexRebuild, EmptyTransponderGetsAnEmptyIndexAndAFreshRun) {
    tp->AddLap(1000);
    tp->Calculation()->AddCalcVaruza(
        std::make_unique<qel::test::ProbeCalculation>(*tp->Calculation()));
    // Grows the index to 10 slots beforehand, so that an empty count afterwards shows the rebuild
    // shrank it.
    tp->Grow10HzIndex(10);
    tp->rebuildIndexes(false);
    EXPECT_EQ(tp->Sample10HzCount(), 0);
    EXPECT_EQ(tp->Calculation()->CalcVaruzaCount(), 0) << "a new run";
    EXPECT_EQ(tp->LapCount(), 1) << "laps stay";
}

TEST_F(IndexRebuild, OwnIndexDataSourceAndRecordingLeaveEverythingAlone) {
    Walk(0, 2000, 10, 1);
    tp->rebuildIndexes(false);
    RqelSampleIdx10Hz marker = tp->Get10HzSlot(5);
    // A hand-set value that only an untouched slot keeps, so it shows whether the rebuild rewrote
    // slot 5.
    marker.setCumHIDInMM(4242);
    tp->Set10HzSlot(5, marker);
    TqelCalculation* run = tp->Calculation();

    // With data source 16 the rebuild returns without rewriting the slot or replacing the
    // calculation.
    dataset.setDataSource(16);
    tp->rebuildIndexes(false);
    EXPECT_EQ(tp->Get10HzSlot(5).CumHIDInMM(), 4242);
    EXPECT_EQ(tp->Calculation(), run);

    dataset.setDataSource(1);
    tp->AddLap(1000);
    dataset.setRecording(true);
    // While recording, the transponder's rebuild and both dataset overloads throw. The checks
    // below show that the slot, the calculation and the lap are unchanged.
    EXPECT_THROW(tp->rebuildIndexes(false), qel::EIndexRebuildRefused);
    EXPECT_THROW(dataset.rebuildIndexes(false, {}), qel::EIndexRebuildRefused);
    EXPECT_THROW(dataset.rebuildIndexes({}), qel::EIndexRebuildRefused);
    dataset.setRecording(false);
    EXPECT_EQ(tp->Get10HzSlot(5).CumHIDInMM(), 4242);
    EXPECT_EQ(tp->Calculation(), run);
    EXPECT_EQ(tp->LapCount(), 1);
}

TEST_F(IndexRebuild, SlotsWithoutABelievablePositionAreInvalid) {
    // 10 m, 5 m, except: X = 0 at 1 s, outside the measure box at 3 s, no samples 5..12 s.
    tp->SetPositionFunction(posLastKnown);
    for (int32_t t = 0; t <= 15000; t += 100) {
        if (t > 5000 && t < 12000) {
            continue;
        }
        const int32_t x = t == 1000 ? 0 : (t == 3000 ? 60000 : 10000);
        tp->AddSample(t, PositionSample(x, 5000));
    }
    dataset.setDurationInMS(15000);
    // Positions inside the gap, as a cache filled earlier would answer them.
    RqelCalculatedPosition cached;
    cached.XinM = 10;
    cached.YinM = 5;
    // These cache entries fall inside the sample gap; slot 101 must still come out invalid, so the
    // rebuild does not take positions from this cache.
    for (int32_t t : {10000, 10100, 10200}) {
        tp->CachePosition(t, cached);
    }
    tp->rebuildIndexes(false);
    struct Case {
        int32_t slot;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{8, true},
                                           {9, false},  // the next position is at X = 0
                                           {10, false},
                                           {11, true},
                                           {29, false},  // the next one is outside the box
                                           {30, false},
                                           {31, true},
                                           {100, true},  // 5 s after the last sample
                                           {101, false},
                                           {119, false},  // no position at all
                                           {120, true}}) {
        EXPECT_EQ(tp->Get10HzSlot(c.slot).GetValid(), c.valid) << "slot " << c.slot;
    }
    EXPECT_EQ(tp->Get10HzSlot(10).XinMM(), 0);
    EXPECT_EQ(tp->Get10HzSlot(30).XinMM(), 60000);
    EXPECT_EQ(tp->Get10HzSlot(101).XinMM(), 10000) << "a position, but too old";
}

TEST_F(IndexRebuild, BallCountsEveryStepOnceAndNoJumps) {
    tp->setRole(roleBall);
    Walk(0, 12000, 10, 1);
    RqelSampleIdx10Hz stale;
    stale.setCumHIDInMM(777);
    stale.setFHeartbeat(9000);
    stale.SetMarked(true);
    stale.SetValid(true);
    // Slot 50 is filled with values that the rebuild must clear, apart from its mark.
    tp->Set10HzSlot(50, stale);

    tp->rebuildIndexes(false);
    // 10 s at 1 m/s gives 10,000 mm by slot 100.
    EXPECT_NEAR(tp->Get10HzSlot(100).CumDistanceInMM(), 10000, 1);
    const RqelSampleIdx10Hz cleared = tp->Get10HzSlot(50);
    EXPECT_EQ(cleared.CumHIDInMM(), 0);
    EXPECT_EQ(cleared.FHeartbeat(), 0);
    EXPECT_TRUE(cleared.GetMarked()) << "marks stay";
    // The mark on slot 50 must not spread to the slot after it.
    EXPECT_EQ(tp->Get10HzSlot(51).FStatus() & RqelSampleIdx10Hz::MarkedBit, 0u);
}

TEST_F(IndexRebuild, StepsFasterThan50MetresPerSecondAreNotCounted) {
    tp->setRole(roleBall);
    Walk(0, 5000, 10, 1);
    // 6 m more within the next 100 ms, then on at 1 m/s.
    tp->AddSample(5100, PositionSample(21100, 5000));
    for (int32_t t = 5200; t <= 12000; t += 100) {
        tp->AddSample(t, PositionSample(21100 + (t - 5100), 5000));
    }
    dataset.setDurationInMS(12000);
    tp->rebuildIndexes(false);
    // Only the steps from 0 to 5000 ms (5 m) and from 5100 to 10,000 ms (4.9 m) count, giving 9900
    // mm.
    EXPECT_NEAR(tp->Get10HzSlot(100).CumDistanceInMM(), 9900, 1);
}

TEST_F(IndexRebuild, LiveAndRebuiltPositionsAgree) {
    dataset.setLiveIndexCalcDelay(1050);
    dataset.setSpeedFrameInterval(1000);
    tp->InitLiveDBPosition();
    for (int32_t t = 0; t <= 20000; t += 100) {
        tp->AddSample(t, PositionSample(10000 + t / 3, 5000 + (t % 700)));
        dataset.setDurationInMS(t);
        if (t % 1000 == 0) {
            // Updates the live index once every simulated second as the samples arrive, the way a
            // recording would.
            tp->updateLiveIndex();
        }
    }
    const int32_t computed = tp->LiveUpdateTimestamp() / 100;
    // Makes sure the live index has advanced past 15 s, so that the comparison spans most of the
    // walk.
    ASSERT_GT(computed, 150);
    std::vector<RqelSampleIdx10Hz> live;
    for (int32_t q = 0; q <= computed; ++q) {
        live.push_back(tp->Get10HzSlot(q));
    }
    tp->rebuildIndexes(false);
    int32_t compared = 0;
    for (int32_t q = 0; q <= computed; ++q) {
        const RqelSampleIdx10Hz rebuilt = tp->Get10HzSlot(q);
        // Compares only slots that both indexes hold as valid.
        if (!live[q].GetValid() || !rebuilt.GetValid()) {
            continue;
        }
        ++compared;
        EXPECT_NEAR(rebuilt.XinMM(), live[q].XinMM(), 1) << "slot " << q;
        EXPECT_NEAR(rebuilt.YinMM(), live[q].YinMM(), 1) << "slot " << q;
    }
    // Requires more than 100 compared slots, so that the test cannot pass by skipping every slot.
    EXPECT_GT(compared, 100);
}

}  // namespace
