// The span values on the live road: the live summary record, and the fatigue words that the live
// step, the rebuild and the dataset's fatigue rebuild write.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/framework/calculation.h"
#include "database/datasets/live_position.h"
#include "model/transponder/span_dataset_fixture.h"
#include "platform/numbers.h"

namespace {

// An athlete running round a circle of 10 m about (30 m, 20 m) at 25 Hz, 8 s at 1.5 m/s and
// then 5 s at 8 m/s, over and over.
RqelLPMSample SpanCircleSample(int32_t aTimeMS, double& anAngle) {
    // The position in a 13 s cycle picks the speed: t % 13000 below 8000 runs at 1.5 m/s, the rest
    // at 8 m/s.
    const double speed = aTimeMS % 13000 < 8000 ? 1.5 : 8.0;
    // The angle grows by the arc of one 40 ms step over the 10 m radius, e.g. 1.5 × 0.040 / 10 =
    // 0.006 rad.
    anAngle += speed * 0.040 / 10;
    return qel::test::PositionSample(
        static_cast<int32_t>(std::lround(30000 + 10000 * std::cos(anAngle))),
        static_cast<int32_t>(std::lround(20000 + 10000 * std::sin(anAngle))));
}

// One athlete recorded live over 60 s.
class SpanLiveRoad : public qel::test::SpanAnalysisDataset {
protected:
    // Samples come every 40 ms, with the duration following each one; t % 100 == 0 only holds on
    // multiples of 200, so the live index is stepped every 200 ms.
    void SetUp() override {
        SpanAnalysisDataset::SetUp();
        double angle = 0;
        for (int32_t t = 0; t <= 60000; t += 40) {
            tp->AddSample(t, SpanCircleSample(t, angle));
            dataset->setDurationInMS(t);
            if (t % 100 == 0) {
                tp->updateLiveIndex();
            }
        }
        // The live time lags the last sample; past 55 s leaves the tests a long computed span.
        ASSERT_GT(tp->LiveUpdateTimestamp(), 55000);
    }
};

TEST_F(SpanLiveRoad, TheLiveSummaryCarriesWhatTheReadersGive) {
    const int32_t b = 5000;
    // Ending 50 ms before the live time keeps the span inside computed data.
    const int32_t e = tp->LiveUpdateTimestamp() - 50;
    // Efforts and sprints of the recording, whatever the definition's thresholds let through.
    using qel::test::ScriptedEffort;
    qel::test::ScriptEfforts(
        *tp->Calculation()->AccelAct(),
        {ScriptedEffort(6000, 1), ScriptedEffort(7000, 3), ScriptedEffort(8000, 4)},
        {ScriptedEffort(9000, 2)});
    qel::test::ScriptSprints(*tp->Calculation()->SprintAct(),
                             {qel::test::ScriptedSprint(10000, 2, 3.5, 2500)});
    // From category 0, the efforts starting at 6000, 7000 and 8000 ms all count.
    ASSERT_EQ(tp->calcNumberAccelerations(b, e, 0), 3);
    const TqeldbPosition record = tp->CalcLiveData(b, e, 100, true, true, false);

    std::vector<int32_t> accel;
    std::vector<int32_t> decel;
    std::vector<int32_t> actions;
    EXPECT_EQ(record.Accelerations(), tp->calcNumberAccelPerCategory(accel, b, e, 0));
    EXPECT_EQ(record.Decelerations(), tp->calcNumberDecelPerCategory(decel, b, e, 0));
    EXPECT_EQ(record.Actions(), tp->calcNumberActionsPerCategory(actions, b, e, 0));
    EXPECT_EQ(record.AccelArray(), accel);
    EXPECT_EQ(record.DecelArray(), decel);
    EXPECT_EQ(record.ActionArray(), actions);
    // Categories 1 and 3 each fill their own entry, while category 4 sits at the list's length, 3
    // + 1, and fills none.
    EXPECT_EQ(accel, (std::vector<int32_t>{0, 1, 0, 1}));
    // The single sprint's 2500 mm give 2.5 m.
    EXPECT_EQ(record.HIDinM(), 2.5);
    EXPECT_DOUBLE_EQ(record.HIDinM(), qel::RoundTo2Decimals(tp->calcHIDinM(b, e)));
    EXPECT_DOUBLE_EQ(record.SpeedIndex(), tp->calcSpeedIndex(b, e));
    EXPECT_DOUBLE_EQ(record.AccelIndex(), tp->calcAccelIndex(b, e));
    EXPECT_DOUBLE_EQ(record.DecelIndex(), tp->calcDecelIndex(b, e));
    EXPECT_DOUBLE_EQ(record.HRIndex(), tp->calcHeartIndex(b, e));
    EXPECT_EQ(record.HeartbeatHITimeMS(), tp->calcHIHBTime(b, e));
    EXPECT_EQ(record.NumberIcehockeyShifts(), tp->calcNumberIcehockeyShifts(b, e));
    EXPECT_EQ(record.AvgTOIShiftInMS(), tp->calcAvgTOIPerShift(b, e));

    // A temporary word below 100 makes the exertion checks below meaningful.
    ASSERT_LT(tp->calcFatigueTemp(e), 100) << "the sprints tire";
    EXPECT_EQ(record.FatigueIndex(), std::lrint(tp->calcFatigueTotal(e)));
    EXPECT_EQ(record.FitnessIndex(), std::lrint(tp->calcFatigueChronical(e)));
    EXPECT_EQ(record.ExertionIndex(), 100 - std::lrint(tp->calcFatigueTemp(e)));
    EXPECT_GT(record.ExertionIndex(), 0);

    // The shared record keeps its lists' room: filled again, they stay as long.
    const TqeldbPosition shared = tp->CalcLiveData(b, e, 100, false, true, false);
    EXPECT_EQ(shared.AccelArray(), accel);
}

TEST_F(SpanLiveRoad, LiveRebuiltAndFatigueRebuiltWordsAgree) {
    // The last computed 10 Hz slot, e.g. a live time of 56000 ms gives slot 560.
    const int32_t computed = tp->LiveUpdateTimestamp() / 100;
    int32_t tired = 0;
    for (int32_t q = 0; q <= computed; ++q) {
        // The slot is copied before the recomputation so the two words can be compared.
        const RqelSampleIdx10Hz live = tp->Get10HzSlot(q);
        tp->CalcFatigueAt10HzIndex(q);
        const RqelSampleIdx10Hz again = tp->Get10HzSlot(q);
        ASSERT_EQ(live.FFatigueTemporary(), again.FFatigueTemporary()) << "slot " << q;
        ASSERT_EQ(live.FFatigueChroncal(), again.FFatigueChroncal()) << "slot " << q;
        // 10000 is the full word; any lower value counts as tired.
        tired += live.FFatigueTemporary() < 10000 ? 1 : 0;
    }
    // More than 100 tired slots mean the comparison covers changing values, not only full words.
    EXPECT_GT(tired, 100);

    // The full rebuild's words are copied as the reference for the dataset's fatigue rebuild.
    tp->rebuildIndexes(false);
    std::vector<RqelSampleIdx10Hz> rebuilt;
    for (int32_t q = 0; q < tp->Sample10HzCount(); ++q) {
        rebuilt.push_back(tp->Get10HzSlot(q));
    }
    ASSERT_GT(rebuilt.size(), 500u);
    // A chronic word below full at slot 300 makes the chronic comparison meaningful.
    ASSERT_LT(rebuilt[300].FFatigueChroncal(), 10000);
    dataset->rebuildFatigueIndexes();
    // The rebuild computes from slot 1 on.
    for (int32_t q = 1; q < tp->Sample10HzCount(); ++q) {
        const RqelSampleIdx10Hz again = tp->Get10HzSlot(q);
        ASSERT_EQ(again.FFatigueTemporary(), rebuilt[q].FFatigueTemporary()) << "slot " << q;
        ASSERT_EQ(again.FFatigueChroncal(), rebuilt[q].FFatigueChroncal()) << "slot " << q;
    }
}

}  // namespace
