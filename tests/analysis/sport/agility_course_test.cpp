/*
 * Tests one course calculation, stepped directly rather than through the whole calculation, mostly
 * on the fixture's straight course of START, GATE and FINISH. MakeCalc initialises it, and Walk or
 * StepAt feed it positions together with scripted speed, acceleration and on-field values. After
 * every step, Walk and StepAt run the queued calls and log each one with its time. The checks
 * cover run and section timing, distance, speed extremes, when notices go out, when a run starts,
 * and whether a plain step allocates.
 */
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "analysis/sport/agility_fixture.h"

namespace qel::test {
namespace {

// 10 m/s along y = 0 from x = -0.03 at 1000 ms: every 10 ms step moves 0.1 m and each line of
// the straight course is crossed 0.3 into a step.
const std::vector<AgilityWaypoint> kAgilityStraightRun{{1000, -0.03, 0}, {4000, 29.97, 0}};

class AgilityCourseTest : public AgilityFixture {};

TEST_F(AgilityCourseTest, ThreeLineCourseIsTimedLineByLine) {
    auto calc = MakeCalc(*StraightCourse());
    speedAt = [](int32_t t) {
        return t == 1010 ? 5.0 : t == 1500 ? 9.0 : t == 2010 ? 7.0 : t == 2500 ? 8.0 : 6.0;
    };
    // Speeding up up to the gate (the gate's step at 0), slowing down after it.
    accelAt = [](int32_t t) {
        if (t < 2010) {
            return t == 1500 ? 2.0 : 0.5;
        }
        return t == 2010 ? 0.0 : t == 2500 ? -3.0 : -0.5;
    };
    // Lines are crossed 0.3 into a step: START at 1003 ms in step 1010, GATE at 2003 ms in step
    // 2010, FINISH at 3003 ms in step 3010.
    Walk(*calc, kAgilityStraightRun, 1000, 3100);

    // The start step draws a number and announces the run. The gate step sends "stop" and
    // "changed", and the finish step sends a last "changed".
    EXPECT_EQ(log, QStringList({"1010: draw", "1010: added 1", "2010: stop 7 12", "2010: changed 1",
                                "3010: changed 1"}));
    ASSERT_TRUE(calc->RunningTests().empty());
    ASSERT_EQ(calc->AgilityTests().size(), 1u);
    const auto& run = static_cast<const TqelAgilityTest&>(*calc->AgilityTests()[0]);
    EXPECT_EQ(run.State(), agsFinished);
    EXPECT_EQ(run.Number(), 1);
    EXPECT_EQ(run.TgID(), 1);
    // These are the dataset, game, part and team ids the fixture gives the shared calculation.
    EXPECT_EQ((std::vector<int32_t>{run.DtsID(), run.ExrID(), run.PrtID(), run.GrpID()}),
              (std::vector<int32_t>{31, 32, 33, 34}));
    EXPECT_EQ(run.EntryInMS(), 1003);
    EXPECT_EQ(run.ExitInMS(), 3003);
    EXPECT_NEAR(run.StartCrossingPoint().XinM, 0, 1e-9);
    // 20 m over the 2000 ms from 1003 to 3003 gives the 10 m/s average.
    EXPECT_NEAR(run.DistanceM(), 20.0, 1e-9);
    EXPECT_NEAR(run.AvgSpeed(), 10.0, 1e-9);
    EXPECT_EQ(run.MaxSpeed(), 9.0);
    EXPECT_EQ(run.MaxAccel(), 2.0);
    EXPECT_EQ(run.MaxDecel(), -3.0);

    ASSERT_EQ(run.Crossings().size(), 2u);
    struct Expected {
        int32_t LineID, Entry, Crossing;
        double MaxSpeed, MaxAccel, MaxDecel;
    };
    // Step 2010, with acceleration 0, counts in both sections: it is the first section's
    // deceleration floor and the second section's acceleration peak. Speed 9 at 1500 falls in the
    // first section and 8 at 2500 in the second.
    const Expected expected[] = {{2, 1003, 2003, 9.0, 2.0, 0.0}, {3, 2003, 3003, 8.0, 0.0, -3.0}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TqeldbAgilityCrossing& crossing = *run.Crossings()[i];
        ASSERT_NE(crossing.Line(), nullptr);
        EXPECT_EQ(crossing.Line()->LineID(), expected[i].LineID);
        EXPECT_EQ(crossing.EntryInMS(), expected[i].Entry);
        EXPECT_EQ(crossing.CrossingInMS(), expected[i].Crossing);
        EXPECT_EQ(crossing.DurationInMS(), 1000);
        // The 7 cm beyond the line belong to the next section, but count in this one's speed.
        EXPECT_NEAR(crossing.DistanceM(), 10.0, 1e-9);
        EXPECT_NEAR(crossing.AvgSpeed(), 10.07, 1e-9);
        EXPECT_EQ(crossing.MaxSpeed(), expected[i].MaxSpeed);
        EXPECT_EQ(crossing.MaxAccel(), expected[i].MaxAccel);
        EXPECT_EQ(crossing.MaxDecel(), expected[i].MaxDecel);
    }

    // A new pass keeps the finished runs.
    EXPECT_TRUE(calc->Init());
    EXPECT_EQ(calc->AgilityTests().size(), 1u);
}

TEST_F(AgilityCourseTest, CallsWaitForRunPendingCallsAndFollowTheDataset) {
    auto calc = MakeCalc(*StraightCourse());
    const auto stepTo = [&](int32_t t) {
        // This steps without running the queued calls, so the calls stay pending.
        calc->ProcessTimeFrame(t, true, AgilityPathAt(kAgilityStraightRun, t), 0, 6, 6, 0, 0, 0,
                               false, pldNone, true, true);
    };
    stepTo(1000);
    stepTo(1010);
    ASSERT_EQ(calc->PendingCalls().size(), 2u);
    EXPECT_EQ(calc->PendingCalls()[0].Kind, qel::AgilityCallKind::DrawNumber);
    EXPECT_EQ(calc->PendingCalls()[1].Kind, qel::AgilityCallKind::Added);
    EXPECT_TRUE(context.Calls.isEmpty());
    // The run has no TgID until its queued draw runs.
    EXPECT_EQ(calc->RunningTests()[0]->TgID(), 0);
    calc->RunPendingCalls();
    EXPECT_EQ(context.Calls, QStringList({"draw", "added 1"}));
    EXPECT_TRUE(calc->PendingCalls().empty());

    // Not recording and without database access a new run is neither numbered nor announced;
    // the deleting notice needs only a transponder.
    context.Calls.clear();
    context.DatasetRecords = false;
    calc->setCanAccessDatabase(false);
    calc->MarkTestAsInvalid(calc->RunningTests()[0].get());
    Walk(*calc, {{5000, -1, 0}, {5100, 1, 0}}, 5000, 5100);
    EXPECT_EQ(log, QStringList({"5000: deleting 1"}));
    ASSERT_EQ(calc->RunningTests().size(), 1u);
    EXPECT_EQ(calc->RunningTests()[0]->TgID(), 0);
}

TEST_F(AgilityCourseTest, DetectDecelAfterFinishFollowsTheDecelerationForOneSecond) {
    TqeldbAgilityDef* course = StraightCourse();
    course->setDetectDecelAfterFinish(true);
    auto calc = MakeCalc(*course);
    accelAt = [](int32_t t) {
        // The finish is crossed at 3003 ms, yet the run stays running in state finished. The -6 at
        // step 4020 still counts before the run is closed in that step, while the -9 at 4030 comes
        // after it. Exit time and distance stay at the finish.
        return t == 3500 ? -5.0 : t == 4020 ? -6.0 : t == 4030 ? -9.0 : 0.0;
    };
    Walk(*calc, kAgilityStraightRun, 1000, 4010);
    ASSERT_EQ(calc->RunningTests().size(), 1u);
    EXPECT_EQ(calc->RunningTests()[0]->State(), agsFinished);
    Walk(*calc, kAgilityStraightRun, 4020, 4100);

    EXPECT_EQ(log, QStringList({"1010: draw", "1010: added 1", "2010: stop 7 12", "2010: changed 1",
                                "4020: changed 1"}));
    ASSERT_EQ(calc->AgilityTests().size(), 1u);
    const TqeldbAgilityTest& run = *calc->AgilityTests()[0];
    EXPECT_EQ(run.ExitInMS(), 3003);
    EXPECT_NEAR(run.DistanceM(), 20.0, 1e-9);
    EXPECT_EQ(run.MaxDecel(), -6.0);
}

TEST_F(AgilityCourseTest, StepsOffTheFieldFreezeTheRun) {
    auto calc = MakeCalc(*StraightCourse());
    // Steps 1500 to 1590 are off the field, and 1600 is the first step back.
    onFieldAt = [](int32_t t) { return t < 1500 || t >= 1600; };
    // Neither the steps off the field nor the first one back count.
    speedAt = [](int32_t t) { return t >= 1500 && t <= 1600 ? 20.0 : 6.0; };
    Walk(*calc, kAgilityStraightRun, 1000, 2010);

    ASSERT_EQ(calc->RunningTests().size(), 1u);
    const TqelAgilityTest& run = *calc->RunningTests()[0];
    ASSERT_EQ(run.Crossings().size(), 1u);
    // The 11 steps from 1500 to 1600, each moving 0.1 m, drop 1.1 m from the first section.
    EXPECT_NEAR(run.Crossings()[0]->DistanceM(), 10.0 - 1.1, 1e-9);
    EXPECT_EQ(run.MaxSpeed(), 6.0);
    // The gate crossing time is not shifted by the dropped steps.
    EXPECT_EQ(run.Crossings()[0]->CrossingInMS(), 2003);
}

TEST_F(AgilityCourseTest, OnlyAMoveAcrossTheStartLineBelow60MetresStartsARun) {
    AddGate(QStringLiteral("start"), 5);
    AddGate(QStringLiteral("finish"), 40);
    auto calc = MakeCalc(*AddCourse(12, {{QStringLiteral("START"), CrossPositiveX},
                                         {QStringLiteral("FINISH"), CrossPositiveX}}));

    // From where nothing stood before: the origin lies before the start line.
    StepAt(*calc, 1000, 6);
    // After Init there is no previous position, so the step at 1020 is a first step again and
    // starts nothing.
    StepAt(*calc, 1010, 4);
    calc->Init();
    StepAt(*calc, 1020, 6);
    EXPECT_TRUE(calc->RunningTests().empty());

    // A 60 m move across the start line is rejected.
    StepAt(*calc, 1030, -25);
    StepAt(*calc, 1040, 35);
    EXPECT_TRUE(calc->RunningTests().empty());
    // A 59.9 m move starts a run.
    StepAt(*calc, 1050, -24.95);
    StepAt(*calc, 1060, 34.95);
    EXPECT_EQ(calc->RunningTests().size(), 1u);
}

TEST_F(AgilityCourseTest, ACourseOfOneLineNeverStarts) {
    AddGate(QStringLiteral("start"), 0);
    TqeldbAgilityDef* course = AddCourse(20, {{QStringLiteral("START"), CrossPositiveX}});
    // The calculation is built directly, without MakeCalc, so Init's result can be checked.
    TqelAgilityCalc calc(*calculation, 20, nullptr);
    // Init fails but still finds the definition, and leaves no start line.
    EXPECT_FALSE(calc.Init());
    EXPECT_EQ(calc.AgilityDef(), course);
    EXPECT_EQ(calc.StartLine(), nullptr);
    EXPECT_NO_THROW(Walk(calc, kAgilityStraightRun, 1000, 1100));
    EXPECT_TRUE(calc.RunningTests().empty());
}

TEST_F(AgilityCourseTest, ASectionWithoutDurationHasNoAverageSpeed) {
    AddGate(QStringLiteral("start"), 0);
    AddGate(QStringLiteral("finish"), 0.004);
    auto calc = MakeCalc(*AddCourse(12, {{QStringLiteral("START"), CrossPositiveX},
                                         {QStringLiteral("FINISH"), CrossPositiveX}}));
    // The start at the end of a step, the finish early in the next: both at 1010 ms.
    StepAt(*calc, 1000, -0.1);
    StepAt(*calc, 1010, 0);
    StepAt(*calc, 1020, 0.1);

    ASSERT_EQ(calc->AgilityTests().size(), 1u);
    const TqeldbAgilityTest& run = *calc->AgilityTests()[0];
    // A zero duration gives an average speed of 0 in place of a division.
    EXPECT_EQ(run.DurationInMS(), 0);
    EXPECT_EQ(run.AvgSpeed(), 0.0);
    ASSERT_EQ(run.Crossings().size(), 1u);
    EXPECT_EQ(run.Crossings()[0]->DurationInMS(), 0);
    EXPECT_EQ(run.Crossings()[0]->AvgSpeed(), 0.0);
    EXPECT_NEAR(run.DistanceM(), 0.004, 1e-9);
}

TEST_F(AgilityCourseTest, AStepWithoutStartOrCrossingAllocatesNothing) {
    auto calc = MakeCalc(*StraightCourse());
    Walk(*calc, kAgilityStraightRun, 1000, 1100);
    ASSERT_EQ(calc->RunningTests().size(), 1u);
    // The position is moved by hand 0.1 m per step, from 1.17 m at 1110 to 5.07 m at 1490. It
    // stays between START and GATE, so no step starts a run or crosses a line.
    RqelCalculatedPosition pos = AgilityPathAt(kAgilityStraightRun, 1110);
    const int64_t before = qel::bench::AllocationCount();
    for (int32_t t = 1110; t < 1500; t += 10) {
        pos.XinM += 0.1;
        calc->ProcessTimeFrame(t, true, pos, 0, 6, 6, 0.5, 0, 0, false, pldNone, true, true);
        calc->RunPendingCalls();
    }
    EXPECT_EQ(qel::bench::AllocationCount() - before, 0);
}

}  // namespace
}  // namespace qel::test
