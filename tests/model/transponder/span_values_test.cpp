/*
 * Tests of the transponder's span readers over hand-set data, each fixture planting exactly what a
 * reader takes. SpanIndexes fills cumulative 10 Hz slots for the index, distance and heart-rate
 * readers; SpanFatigue plants distances for the fatigue words and energy; SpanCounts scripts
 * efforts and sprints into the analyses through the stream helpers. A 1 Hz most-intense-period
 * table, filled by SpanMIPTable::Fill, feeds the window distance, game speed value and peak output
 * readers, the last over a real SQLite database. Expected values follow by hand from the fixtures'
 * formulas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_info.h"
#include "database/test_database_manager.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/game_speed_values.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/icehockey_shift_walk.h"
#include "model/transponder/span_dataset_fixture.h"
#include "model/transponder/transponder_fixture.h"

namespace {

using qel::test::PositionSample;

// Slots 0..40 of a live index computed up to 4,000 ms: the speed and acceleration indexes rise
// by 100 a slot, the HML distance by 10 k² mm and the high heart-rate time by k² ms at slot k.
class SpanIndexes : public qel::test::TransponderFixture {
protected:
    SpanIndexes() {
        tp->AddSample(0, PositionSample(1000, 2000));
        // Slots 0..40 must exist before they are set; a live time of 4000 ms makes slot 40 the
        // last computed one.
        tp->Grow10HzIndex(41);
        for (int32_t k = 0; k <= 40; ++k) {
            // The slot is a copy, so the changes only count once Set10HzSlot writes it back.
            RqelSampleIdx10Hz slot = tp->Get10HzSlot(k);
            slot.setCumSpeedIndex(100 * k);
            slot.setCumAccelIndex(100 * k);
            slot.setCumHMLDinMM(10 * k * k);
            slot.setCumHIHBTimeMS(k * k);
            tp->Set10HzSlot(k, slot);
        }
        tp->setLiveUpdateTimestamp(4000);
    }
};

TEST_F(SpanIndexes, InterpolatedIndexesAndPlainSlotDifferences) {
    struct Case {
        int32_t begin, end;
        double speed, accel, hmlMetres;
        int32_t hihb;
        const char* why;
    };
    // Plain values take slot begin / 100 to slot end / 100 + 1, e.g. 1200..1300 gives slots 12 and
    // 14: 10 × (196 − 144) mm = 0.52 m; interpolated ones rise by 100 per 100 ms. Slots 12 and 13
    // for 1200..1250 read 0. For 3000..4550 the plain values take slot 40: 10 × (1600 − 900) mm =
    // 7.0 m.
    const Case cases[] = {
        {1250, 2250, 1.0, 1000, 3.85, 385, "slot 23 minus slot 12 for the plain values"},
        {1200, 1300, 0.1, 100, 0.52, 52, "an end on a slot border rounds up"},
        {1200, 1250, 0, 0, 0, 0, "adjacent slots"},
        {3000, 4550, 0.95, 950, 7.0, 700, "less than a second past the live time: last slot"},
        {3000, 5000, 0, 0, 0, 0, "a second past the live time"},
        {-100, 2250, 0, 0, 0, 0, "a negative begin has no slot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(tp->calcSpeedIndex(c.begin, c.end), c.speed);
        EXPECT_DOUBLE_EQ(tp->calcAccelIndex(c.begin, c.end), c.accel);
        EXPECT_DOUBLE_EQ(tp->calcHMLDistanceInM(c.begin, c.end), c.hmlMetres);
        EXPECT_EQ(tp->calcHIHBTime(c.begin, c.end), c.hihb);
    }
}

// Half a slot of a rise of 10^8 thousandths is a product beyond 32 bits.
TEST_F(SpanIndexes, LargeRisesAreInterpolatedWithoutOverflow) {
    // Slots 12, 13 and 14 rise 0, 10^8, 2·10^8; the expected 10^8 runs from 5·10^7 at 1250 ms to
    // 1.5·10^8 at 1350 ms.
    for (const int32_t k : {12, 13, 14}) {
        RqelSampleIdx10Hz slot = tp->Get10HzSlot(k);
        slot.setCumAccelIndex((k - 12) * 100000000);
        tp->Set10HzSlot(k, slot);
    }
    EXPECT_DOUBLE_EQ(tp->calcAccelIndex(1250, 1350), 100000000);
}

TEST_F(SpanIndexes, IntensitiesPerMinuteAndOfTheMaximumHeartRate) {
    // A speed index of 1.0 over one second is 60 per minute; the accel index of 1000 gives 60000.
    EXPECT_DOUBLE_EQ(tp->calcSpeedIntensity(1250, 2250), 60);
    EXPECT_DOUBLE_EQ(tp->calcAccelIntensity(1250, 2250), 60000);
    // An end equal to or before the begin gives 0 for each intensity.
    for (const int32_t end : {2250, 1250}) {
        EXPECT_EQ(tp->calcSpeedIntensity(2250, end), 0) << end;
        EXPECT_EQ(tp->calcAccelIntensity(2250, end), 0) << end;
        EXPECT_EQ(tp->calcHeartIntensity(2250, end), 0) << end;
    }

    for (int32_t t = 0; t <= 4000; t += 500) {
        tp->AddHeartbeatBPM(t, 120, 0);
    }
    const double average = tp->calcAverageHeartbeat(0, 4000);
    ASSERT_GT(average, 100);
    // With no maximum heart rate the reader divides by 220; with 200 it gives the average as a
    // percentage of 200.
    tp->setAthleteMaxHeartbeat(0);
    EXPECT_DOUBLE_EQ(tp->calcHeartIntensity(0, 4000), average * 100 / 220);
    tp->setAthleteMaxHeartbeat(200);
    EXPECT_DOUBLE_EQ(tp->calcHeartIntensity(0, 4000), average / 2);
}

// --- Fatigue ---

class SpanFatigue : public qel::test::TransponderFixture {
protected:
    SpanFatigue() { tp->AddSample(0, PositionSample(1000, 2000)); }

    // Slots 0..aLast with the distance aDistanceOf(k) mm.
    template <class DistanceOf>
    void Distances(int32_t aLast, DistanceOf aDistanceOf) {
        // Sizing to aLast + 1 slots and setting the live time to aLast × 100 makes slot aLast the
        // last computed one.
        tp->Grow10HzIndex(aLast + 1);
        for (int32_t k = 0; k <= aLast; ++k) {
            RqelSampleIdx10Hz slot = tp->Get10HzSlot(k);
            slot.setCumDistanceInMM(aDistanceOf(k));
            tp->Set10HzSlot(k, slot);
        }
        tp->setLiveUpdateTimestamp(aLast * 100);
    }
};

TEST_F(SpanFatigue, ChronicalWordCountsDistanceAndHighIntensityDistance) {
    struct Case {
        int32_t distanceMM, hidMM;
        uint16_t word;
    };
    // Slot 5 must exist; each case writes a fresh slot, so every other field is zero.
    tp->Grow10HzIndex(6);
    // 11 km lower the chronic word from 10000 to 9000, 2.5 km at high intensity on top lower it to
    // 7000, and 200 km take it to 0.
    for (const Case& c : {Case{0, 0, 10000}, Case{11000000, 0, 9000}, Case{11000000, 2500000, 7000},
                          Case{200000000, 0, 0}}) {
        RqelSampleIdx10Hz slot;
        slot.setCumDistanceInMM(c.distanceMM);
        slot.setCumHIDInMM(c.hidMM);
        tp->Set10HzSlot(5, slot);
        tp->CalcFatigueAt10HzIndex(5);
        EXPECT_EQ(tp->Get10HzSlot(5).FFatigueChroncal(), c.word) << c.distanceMM << " " << c.hidMM;
    }
}

TEST_F(SpanFatigue, FiveMinutesAtEightMetresPerSecondEndTheTemporaryWordAtZero) {
    // 800 mm a slot is 8 m/s at 10 Hz; 3000 slots are 300 s.
    Distances(3000, [](int32_t k) { return 800 * k; });
    tp->rebuildFatigueIndex();
    EXPECT_EQ(tp->Get10HzSlot(0).FFatigueTemporary(), 10000);
    int32_t firstZero = -1;
    uint16_t previous = 10000;
    // The temporary word may only fall, and must reach 0 before the last slot.
    for (int32_t k = 1; k <= 3000; ++k) {
        const uint16_t word = tp->Get10HzSlot(k).FFatigueTemporary();
        ASSERT_LE(word, previous) << "slot " << k;
        if (word == 0 && firstZero < 0) {
            firstZero = k;
        }
        previous = word;
    }
    ASSERT_GT(firstZero, 0);
    EXPECT_LT(firstZero, 3000);
    EXPECT_EQ(tp->calcFatigueTemp(300000), 0) << "held at 0, never wrapped";
}

// Slot 600 of a speed ramp (k² / 4 mm at slot k, 2.9 m/s over its last 3 s, 100 m at high
// intensity). Over the thirteen rows: mean speeds 2.925, 2.85, 2.6625, 2.25, 1.5, 0.75, 0.3,
// 2.775, 2.625, 2.55, 2.25, 1.9875, 1.3125 m/s; above 2.037 m/s they give 15.4086, 16.0577,
// 18.0629, 10.3248, 12.8058, 10.2030, 10.1323 and 4.2070 % of their reference, weighing 10.7037
// points: 89.30 %. Fitness: 100 - 0.0818 - 0.8 points.
TEST_F(SpanFatigue, OneSlotOfASpeedRampByHand) {
    // Integer division keeps k² / 4 whole; slot 600 holds 90000 mm.
    Distances(600, [](int32_t k) { return k * k / 4; });
    RqelSampleIdx10Hz slot = tp->Get10HzSlot(600);
    // The 100 m at high intensity are set on slot 600 only.
    slot.setCumHIDInMM(100000);
    tp->Set10HzSlot(600, slot);
    tp->CalcFatigueAt10HzIndex(600);
    EXPECT_EQ(tp->Get10HzSlot(600).FFatigueTemporary(), 8930);
    EXPECT_EQ(tp->Get10HzSlot(600).FFatigueChroncal(), 9912);

    // 60050 ms reads slot 600, whose word 8930 is 89.30 %.
    EXPECT_DOUBLE_EQ(tp->calcFatigueTemp(60050), 89.30);
    EXPECT_DOUBLE_EQ(tp->calcFatigueChronical(60050), 99.12);
    EXPECT_DOUBLE_EQ(tp->calcFatigueTotal(60050), 89.30 * 99.12 / 100);
    // −1 ms lies before slot 0 and 61000 ms past slot 600; both read 0.
    for (const int32_t t : {-1, 61000}) {
        EXPECT_EQ(tp->calcFatigueTemp(t), 0) << t;
        EXPECT_EQ(tp->calcFatigueChronical(t), 0) << t;
        EXPECT_EQ(tp->calcFatigueTotal(t), 0) << t;
    }
}

// --- Energy ---

TEST_F(SpanFatigue, EnergyConsumptionAtATimeAndBetweenSlots) {
    dataset.setSpeedFrameInterval(1000);
    for (int32_t t = 0; t <= 10000; t += 100) {
        // x = 10000 + t² / 2000 mm with t in ms is a constant 1 m/s², so the speed at 3000 ms is 3
        // m/s.
        tp->AddSample(t, PositionSample(10000 + t * t / 2000, 5000));
    }
    dataset.setDurationInMS(10000);
    for (const int32_t t : {3000, 6050}) {
        ASSERT_GT(tp->calcSpeed(t, 0), 0.5);
        EXPECT_DOUBLE_EQ(tp->calcEnergyConsumption(t),
                         tp->calcEnergy(tp->calcSpeed(t, 0), tp->calcAcceleration(t), 4.0))
            << t;
    }

    // Only slots 10 and 30 carry energy; every other slot stays 0.
    tp->Grow10HzIndex(31);
    RqelSampleIdx10Hz slot;
    slot.setCumEnergyConsumption(500);
    tp->Set10HzSlot(10, slot);
    slot.setCumEnergyConsumption(1700);
    tp->Set10HzSlot(30, slot);
    // Slots taken directly: no live limit applies.
    tp->setLiveUpdateTimestamp(0);
    // 1099 ms falls in slot 10 and 3000 ms in slot 30: 1700 − 500 = 1200; swapped ends give the
    // negative difference.
    EXPECT_EQ(tp->calcEnergyConsumption(1099, 3000), 1200);
    EXPECT_EQ(tp->calcEnergyConsumption(3000, 1000), -1200);
    // A time of count × 100 ms names a slot past the last one.
    const int32_t outside = tp->Sample10HzCount() * 100;
    EXPECT_EQ(tp->calcEnergyConsumption(1000, outside), 0);
    EXPECT_EQ(tp->calcEnergyConsumption(-100, 3000), 0);
}

// --- Analysis counts ---

// A transponder whose analyses hold scripted efforts and sprints, counted over 1,000..5,000 ms
// with three categories of each kind in the settings.
class SpanCounts : public qel::test::SpanAnalysisDataset {
protected:
    void SetUp() override {
        SpanAnalysisDataset::SetUp();
        TqelCalculation* calculation = tp->Calculation();
        ASSERT_NE(calculation->AccelAct(), nullptr);
        ASSERT_NE(calculation->SprintAct(), nullptr);
        using qel::test::ScriptedEffort;
        using qel::test::ScriptedSprint;
        // Starts at 999 and 5001 ms fall outside 1000..5000; efforts of categories 1, 0, 4 and 3
        // lie inside, decelerations of 1 and 2, and sprints of 1, 4 and 2, the one at 6000 ms
        // lying outside.
        qel::test::ScriptEfforts(
            *calculation->AccelAct(),
            {ScriptedEffort(999, 2), ScriptedEffort(1000, 1), ScriptedEffort(2000, 0),
             ScriptedEffort(3000, 4), ScriptedEffort(5000, 3), ScriptedEffort(5001, 2)},
            {ScriptedEffort(1500, 1), ScriptedEffort(4000, 2)});
        qel::test::ScriptSprints(
            *calculation->SprintAct(),
            {ScriptedSprint(1000, 1, 3.0, 1500), ScriptedSprint(2500, 4, 4.0, 250),
             ScriptedSprint(5000, 2, 5.0, 500), ScriptedSprint(6000, 1, 9.0, 999)});
    }
};

TEST_F(SpanCounts, StartsAtBothEndsCountFromTheMinimumCategory) {
    struct Case {
        int32_t minCategory, accelerations, decelerations, actions;
    };
    // Both ends count: from category 2 the accelerations left are those of categories 4 and 3, the
    // sprints those of 4 and 2.
    for (const Case& c : {Case{0, 4, 2, 3}, Case{1, 3, 2, 3}, Case{2, 2, 1, 2}, Case{5, 0, 0, 0}}) {
        SCOPED_TRACE(c.minCategory);
        EXPECT_EQ(tp->calcNumberAccelerations(1000, 5000, c.minCategory), c.accelerations);
        EXPECT_EQ(tp->calcNumberDecelerations(1000, 5000, c.minCategory), c.decelerations);
        EXPECT_EQ(tp->calcNumberActions(1000, 5000, c.minCategory), c.actions);
    }
}

// A category at the list's length (count + 1) counts nowhere.
TEST_F(SpanCounts, PerCategoryListsHoldTheSettingsCountPlusOne) {
    // The nine-filled input is cut to four entries and cleared before counting.
    std::vector<int32_t> accel{9, 9, 9, 9, 9, 9, 9};
    std::vector<int32_t> decel;
    std::vector<int32_t> actions;
    // Categories 1, 0 and 3 fill entries 0, 1 and 3 and the result counts those 3; category 4
    // fills none.
    EXPECT_EQ(tp->calcNumberAccelPerCategory(accel, 1000, 5000, 0), 3);
    EXPECT_EQ(accel, (std::vector<int32_t>{1, 1, 0, 1}));
    EXPECT_EQ(tp->calcNumberAccelPerCategory(accel, 1000, 5000, 1), 2);
    EXPECT_EQ(accel, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(tp->calcNumberDecelPerCategory(decel, 1000, 5000, 0), 2);
    EXPECT_EQ(decel, (std::vector<int32_t>{0, 1, 1, 0}));
    // The sprint of category 4 is left out here, so 2, where calcNumberActions counts 3.
    EXPECT_EQ(tp->calcNumberActionsPerCategory(actions, 1000, 5000, 0), 2);
    EXPECT_EQ(actions, (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST_F(SpanCounts, SprintMeansAndHighIntensityDistance) {
    // Mean of the three inner sprints' peaks: (3 + 4 + 5) / 3 = 4.0; their high intensity distance
    // is (1500 + 250 + 500) mm = 2.25 m.
    EXPECT_DOUBLE_EQ(tp->calcAvgMaxAccAction(1000, 5000), 4.0);
    EXPECT_DOUBLE_EQ(tp->calcHIDinM(1000, 5000), 2.25);
    // The sprint at 6000 ms starts before 7000 ms, so the span holds none.
    EXPECT_EQ(tp->calcAvgMaxAccAction(7000, 8000), 0) << "no sprint in the span";
    EXPECT_EQ(tp->calcHIDinM(7000, 8000), 0);
}

TEST_F(SpanCounts, WithoutTheAnalysesListsHoldZerosAndEveryCountIsZero) {
    // A dataset without database runs no analyses.
    TqelDataset plain;
    TqelTransponderData* bare = plain.AddTransponder(qel::test::kAntenna, nullptr, 0);
    ASSERT_EQ(bare->Calculation()->AccelAct(), nullptr);
    std::vector<int32_t> accel;
    std::vector<int32_t> decel{5};
    std::vector<int32_t> actions;
    EXPECT_EQ(bare->calcNumberAccelPerCategory(accel, 0, 10000, 0), 0);
    EXPECT_EQ(bare->calcNumberDecelPerCategory(decel, 0, 10000, 0), 0);
    EXPECT_EQ(bare->calcNumberActionsPerCategory(actions, 0, 10000, 0), 0);
    // Even without analyses each list gets the settings count plus one entries, all 0; decel's
    // single 5 is replaced.
    EXPECT_EQ(accel, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(decel, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(actions, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(bare->calcNumberAccelerations(0, 10000, 0), 0);
    EXPECT_EQ(bare->calcNumberDecelerations(0, 10000, 0), 0);
    EXPECT_EQ(bare->calcNumberActions(0, 10000, 0), 0);
    EXPECT_EQ(bare->calcAvgMaxAccAction(0, 10000), 0);
    EXPECT_EQ(bare->calcHIDinM(0, 10000), 0);
}

// --- Ice-hockey shifts ---

TEST(SpanShiftWalk, AReturnFromThePenaltySideContinuesTheShift) {
    struct Case {
        std::vector<qel::ShiftWalkRecord> records;
        int32_t shifts, averageMS;
    };
    // In the first case the 40 s and 30 s on either side of the penalty record form one 70 s shift
    // and the last 50 s a second: (70000 + 50000) / 2 = 60000 ms; in the second, (1000 + 2000) / 2
    // = 1500 ms.
    const Case cases[] = {
        // On 40 s, penalty, on 30 s, off, on 50 s.
        {{{0, 0, 40000}, {40000, 2, 0}, {60000, 0, 30000}, {90000, 1, 0}, {120000, 0, 50000}},
         2,
         60000},
        {{{0, 0, 1000}, {1000, 1, 0}, {2000, 0, 2000}}, 2, 1500},
        {{{0, 2, 0}, {5000, 7, 0}, {6000, 0, 3000}}, 0, 0},  // another value keeps the flag
        {{{0, 1, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case walks a fresh ShiftWalk.
        qel::ShiftWalk walk;
        for (const qel::ShiftWalkRecord& record : c.records) {
            walk.Add(record);
        }
        EXPECT_EQ(walk.Shifts(), c.shifts);
        EXPECT_EQ(walk.AverageTimeOnIceMS(), c.averageMS);
    }
}

TEST_F(SpanIndexes, ShiftReadersAnswerZeroWithoutShiftRecords) {
    EXPECT_EQ(tp->calcNumberIcehockeyShifts(0, 4000), 0);
    EXPECT_EQ(tp->calcAvgTOIPerShift(0, 4000), 0);
}

// --- Most intense periods ---

// A 1 Hz table of 121 seconds: window k holds 1,000 (k + 1) + s mm at second s, and 5,000 mm
// more at second 60.
class SpanMIPTable : public qel::test::TransponderFixture {
protected:
public:
    // Fill is public so SpanPeakOutput can fill its own transponder's table.
    static void Fill(TqelTransponderData& aTransponder) {
        aTransponder.MIPDist1HzForTest().Resize(121);
        for (int32_t s = 0; s <= 120; ++s) {
            TqelMIPDistValue entry;
            for (int32_t k = 0; k < TqelMIPDistValue::Count; ++k) {
                // At second 60 the entry is 1000 (k + 1) + 5000 instead of 1000 (k + 1) + 60.
                entry.setValue(k, 1000 * (k + 1) + (s == 60 ? 5000 : s));
            }
            aTransponder.MIPDist1HzForTest()[s] = entry;
        }
    }

protected:
    SpanMIPTable() { Fill(*tp); }
};

TEST_F(SpanMIPTable, DistanceIndexOfAWindowAtASecond) {
    struct Case {
        int32_t time, window;
        double metres;
    };
    // The time's whole second picks the entry: 60999 ms is second 60, 6000 mm for window 0; second
    // 121, times below 0, even −1 ms, and windows 10 and −1 all read 0.
    for (const Case& c :
         {Case{60999, 0, 6.0}, Case{30000, 9, 10.03}, Case{120999, 2, 3.12}, Case{121000, 0, 0},
          Case{-1000, 0, 0}, Case{-1, 0, 0}, Case{30000, 10, 0}, Case{30000, -1, 0}}) {
        EXPECT_DOUBLE_EQ(tp->calcMIPDistIndex(c.time, c.window), c.metres)
            << c.time << " " << c.window;
    }
}

// Part 0..120 s: window k's best lies at second 60 while its first second, (W / 1000), is at
// most 60; the 90 s window starts at second 90 and takes second 120; from 120 s on no window
// fits and its value stays.
TEST_F(SpanMIPTable, BestMetresPerMinuteOfEachWindowWithinThePart) {
    TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
    TqelGamePart* part = game->AddPart(QString(), -1, 0, 120000, true);
    TqelGameSpeedValues values;
    for (int32_t k = 0; k < 10; ++k) {
        values.SetValues(k, 77);
    }
    tp->RecalcGameSpeedDistance(part, &values);
    // Read as metres per minute, 72 is window 0's 6 m at second 60 over 5 s, 10 is window 4's 10 m
    // over one minute, and 6.12 / 1.5 is window 5's 6.12 m at second 120 over 90 s; windows 6..9
    // keep their preset 77.
    const double expected[] = {72, 42, 32, 18, 10, 6.12 / 1.5, 77, 77, 77, 77};
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(values.GetValues(k), expected[k]) << "window " << k;
    }
    EXPECT_FALSE(values.RecalculateNeeded()) << "finalised";

    // Calls with a null part or null values carry no expectation beyond returning.
    tp->RecalcGameSpeedDistance(part, nullptr);
    tp->RecalcGameSpeedDistance(nullptr, &values);
}

TEST_F(SpanMIPTable, APartEndingPastTheTableStopsAtItsLastEntry) {
    TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
    // A part ending at 4,000,000 ms stops at second 120 of the table, so windows 0 and 5 read as
    // in the test above.
    TqelGamePart* part = game->AddPart(QString(), -1, 0, 4000000, true);
    TqelGameSpeedValues values;
    tp->RecalcGameSpeedDistance(part, &values);
    EXPECT_DOUBLE_EQ(values.GetValues(0), 72);
    EXPECT_DOUBLE_EQ(values.GetValues(5), 6.12 / 1.5);
    // The fresh values start at 0 where the test above preset 77.
    EXPECT_EQ(values.GetValues(6), 0) << "its first second is the table's last";
}

// An athlete (player 4) in the first team of a match over a published SQLite database with an
// analysis definition that computes the most intense periods.
class SpanPeakOutput : public ::testing::Test {
protected:
    void SetUp() override {
        manager.Publish();
        ASSERT_TRUE(manager.Database->Initialize(qel::test::ConnectionStringFor(
            qel::test::DatabaseRoad::SQLite, folder.file(QStringLiteral("qel.db")))));
        ASSERT_EQ(qel::test::AddMatchAnalysisDefinition(*manager.Database), 1);
        dataset = std::make_unique<TqelDataset>(manager.Database.get());
        tp = dataset->AddTransponder(qel::test::kAntenna, nullptr, 0);
        tp->setPlayerID(4);
        SpanMIPTable::Fill(*tp);
        game = dataset->addGame(0, gameMatch, -1, QStringLiteral("Match"));
        part = game->AddPart(QString(), -1, 0, 120000, true);
        // The transponder joins team 0 before the member's MIP info is looked up through the
        // part's group.
        game->GetTeam(0)->NewMember(tp->TPid());
        mip = part->Group()->GetMemberByTransponderID(tp->TPid())->Calculation()->GameSpeedInfo();
        ASSERT_NE(mip, nullptr);
    }
    void TearDown() override {
        dataset.reset();
        ::DatabaseManager = nullptr;
    }

    qel::test::TestDatabaseManager manager;
    qel::test::TempFolder folder;
    std::unique_ptr<TqelDataset> dataset;
    TqelTransponderData* tp = nullptr;
    TqelGame* game = nullptr;
    TqelGamePart* part = nullptr;
    TqelMIPInfo* mip = nullptr;
};

// The reference row comes after the member's run was made: the first question loads it.
// Windows 0..4 measure 72, 42, 32, 18 and 10 m/min against 144, 84, 64, 36 and 40: 50 % four
// times and 25 % once.
TEST_F(SpanPeakOutput, AnEndedPartRecalculatesWithTheAthletesReferenceRow) {
    ASSERT_FALSE(mip->GameSpeedResultDistance().ReferenceValuesLoaded());
    TqelQuery query(manager.Database->Connection());
    query.setText(
        QStringLiteral("insert into PLAYER_GAMESPEED values (4, 1, 2, null, 144, 84, 64, 36, 40, "
                       "0, 0, 0, 0, 0)"));
    ASSERT_EQ(query.ExecSQL(), 1);

    // An open part answers 0 and leaves the distance result marked for recalculation.
    part->setPartIsEnded(false);
    EXPECT_EQ(tp->calcMIPPeakOutput(part), 0) << "an open part";
    EXPECT_TRUE(mip->GameSpeedResultDistance().RecalculateNeeded());

    part->setPartIsEnded(true);
    // The mean of 50, 50, 50, 50 and 25 % is 225 / 5 = 45.
    EXPECT_EQ(tp->calcMIPPeakOutput(part), 45);
    EXPECT_TRUE(mip->GameSpeedResultDistance().ReferenceValuesLoaded());
    EXPECT_DOUBLE_EQ(mip->GameSpeedResultDistance().GetValues(0), 72);
    // The inserted row holds 0 for the long windows.
    EXPECT_EQ(tp->calcMIPStamina(part), 0) << "no reference for the long windows";

    EXPECT_EQ(tp->calcMIPPeakOutput(nullptr), 0);
    EXPECT_EQ(tp->calcMIPStamina(nullptr), 0);
    // A transponder in no team answers 0 for the same part.
    TqelTransponderData* stranger = dataset->AddTransponder(qel::test::kAntenna + 1, nullptr, 0);
    EXPECT_EQ(stranger->calcMIPPeakOutput(part), 0) << "not a member";
}

}  // namespace
