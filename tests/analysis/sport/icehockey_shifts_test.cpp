/*
 * Drives the ice-hockey shift calculation step by step and checks the on- and off-ice records it
 * keeps. SetUp fills the shared context before Make, sets the thresholds, then calls Init. Stay
 * feeds 10 ms position steps, and Shift reads a record back. Each record carries a direction (0
 * on, 1 or 2 off), a shift number, begin and end times, a game time and two durations. Further
 * tests read and write the record block and use OnIce, InsideFieldBox, CopyIcehockeyShifts and
 * WalkIcehockeyShifts on the same object.
 */
#include "analysis/sport/icehockey_shifts.h"
#include "analysis/analysis_steps.h"
#include "analysis/calculation_fixture.h"
#include "model/field/field_bytes.h"
#include "model/transponder/icehockey_shift_walk.h"

namespace qel::test {
namespace {

// A 60 m x 30 m ice (X -30 .. 30 m, Y -15 .. 15 m); going on needs 1 m inside, going off 1 m
// outside, each for more than 500 ms; 10 ms steps. The game clock runs and shows t / 100 s.
class IcehockeyShifts : public CalculationFixture {
protected:
    // Binds the shifts slot to a factory for TqelIcehockeyShifts, so that the calculation from
    // Make hands out the shift object SetUp asserts on.
    ScopedCalculationClass shiftsClass{CalcSlot::IcehockeyShifts,
                                       &MakeCalculation<TqelIcehockeyShifts>};
    std::unique_ptr<TqelCalculation> calc;
    TqelIcehockeyShifts* shifts = nullptr;

    // The context is filled before Make, and Init runs after the setters, so the calculation
    // starts with this field, clock and these thresholds. The field corners are in mm. ClockTime
    // gives seconds: the step at 2000 ms shows 20, which is stored as a game time of 20000 ms.
    void SetUp() override {
        context.Sport = sportIceHockey;
        context.Field = {{-30000, 15000}, {30000, -15000}};
        context.ClockData = true;
        context.ClockTime = [](int32_t t) { return t / 100; };
        calc = Make();
        calc->setTimeFrame(10);
        // With both margins at 1000 mm, going on needs |Y| under 14 m and going off needs it past
        // 16 m; between the two nothing changes.
        calc->setIcehockeyShiftsTransitionDistanceIn(1000);
        calc->setIcehockeyShiftsTransitionDistanceOut(1000);
        // The transition must last more than 500 ms, counted from the last step that confirmed the
        // old state: 1500 − 990 = 510 completes it, while 1490 − 990 = 500 does not.
        calc->setIcehockeyShiftsTransitionTime(500);
        shifts = calc->IcehockeyShifts();
        ASSERT_NE(shifts, nullptr);
        shifts->Init();
    }
    // Steps [aFrom, aTo) 10 ms apart at (aX, aY) m.
    void Stay(int32_t aFrom, int32_t aTo, double aX, double aY) {
        // aTo is exclusive: Stay(0, 1000, …) sends the 100 steps 0 .. 990 ms.
        for (int32_t t = aFrom; t < aTo; t += 10) {
            // Only the time and position are set; the other step values keep their defaults.
            StepValues step{t};
            step.Pos.XinM = aX;
            step.Pos.YinM = aY;
            Step(*shifts, step);
        }
    }
    // There is no null check here, so callers make sure the index exists, mostly by asserting
    // ShiftCount first.
    const RIcehockeyShift& Shift(int32_t anIndex) { return *shifts->GetIcehockeyShift(anIndex); }
};

// The single step at 2000 ms writes one record whatever the position. Y 16 and 14.5 are not more
// than 1 m inside the 15 m edge, so they give an off record (direction 1, shift number 0), while
// 13.9 and 0 open shift 1 on the ice. A single step has no duration, so the effective time is 0.
TEST_F(IcehockeyShifts, TheFirstStepDecidesByTheEntryMargin) {
    struct Case {
        double Y;
        int32_t ShiftNumber;
        uint8_t Direction;
    } cases[] = {{16, 0, 1}, {14.5, 0, 1}, {13.9, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        // Init clears the records of the case before.
        shifts->Init();
        Stay(2000, 2010, 0, c.Y);
        ASSERT_EQ(shifts->ShiftCount(), 1);
        EXPECT_EQ(Shift(0).ShiftNumber, c.ShiftNumber) << c.Y;
        EXPECT_EQ(Shift(0).Direction, c.Direction) << c.Y;
        EXPECT_EQ(Shift(0).BeginTimeMS, 2000);
        EXPECT_EQ(Shift(0).EndTimeMS, 2000);
        EXPECT_EQ(Shift(0).GameTimeInMS, 20000);
        EXPECT_EQ(Shift(0).EffectiveDurationInMS, 0);
    }
}

TEST_F(IcehockeyShifts, StandingWithinTheExitMarginStaysOnTheIce) {
    Stay(0, 1000, 0, 0);
    // Y 15.5 is 0.5 m outside the edge but within the 1 m exit margin, so no transition starts and
    // the player stays on for ten minutes.
    Stay(1000, 600000, 0, 15.5);
    ASSERT_EQ(shifts->ShiftCount(), 1);
    EXPECT_EQ(Shift(0).Direction, 0);
    // The clock time out there stays with the shift once it is confirmed again.
    Stay(600000, 600010, 0, 0);
    // The shift counts from 0 to 600000 ms with the clock running throughout.
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 600000);
    // Once records exist, OnIce answers from them: Y 20 is off the ice, yet the time says on.
    EXPECT_TRUE(shifts->OnIce(600000, 0, 20));
}

TEST_F(IcehockeyShifts, LeavingNearThePenaltyEdgeGivesTheirSide) {
    struct Case {
        TqelIceHockeyPenaltyArea Area;
        double X;
        double Y;
        uint8_t Direction;
    } cases[] = {
        {ipaNegY, 0, -16.5, 2}, {ipaNegY, 0, 16.5, 1},    {ipaPosY, 0, 16.5, 2},
        {ipaPosY, 0, -16.5, 1}, {ipaNone, 0, 16.5, 2},    {ipaNone, 0, -16.5, 1},
        {ipaNone, 31.5, 0, 1},  {ipaNone, 31.5, 14.1, 2}, {ipaNegY, -31.5, -14.1, 2},
    };
    // With ipaNegY or ipaPosY, leaving over that Y edge gives direction 2 and leaving over the
    // other gives 1; ipaNone acts like ipaPosY. Leaving over an X end gives 1, or 2 when Y is as
    // near the penalty edge as 14.1 m.
    for (const Case& c : cases) {
        context.PenaltyArea = c.Area;
        shifts->Init();
        // After one second on and one second outside, the transition completes after 500 ms, so a
        // second record (shift number 1, off) follows.
        Stay(0, 1000, 0, 0);
        Stay(1000, 2000, c.X, c.Y);
        ASSERT_EQ(shifts->ShiftCount(), 2) << int(c.Area) << " " << c.X << " " << c.Y;
        EXPECT_EQ(Shift(1).Direction, c.Direction) << int(c.Area) << " " << c.X << " " << c.Y;
        EXPECT_EQ(Shift(1).ShiftNumber, 1);
    }
}

TEST_F(IcehockeyShifts, AnIncompleteTransitionReturnsItsClockTime) {
    Stay(0, 1000, 0, 0);
    // 300 ms out, less than the transition time.
    Stay(1000, 1300, 0, 17);
    // While the transition runs, the shift ends at 990, its last confirmed step, and its effective
    // time stops there.
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 990);
    EXPECT_EQ(Shift(0).EndTimeMS, 990);
    Stay(1300, 1310, 0, 0);
    ASSERT_EQ(shifts->ShiftCount(), 1);
    // Coming back before 500 ms have passed cancels the transition: the 300 ms outside count
    // again, and the shift ends at 1300.
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 1300);
    EXPECT_EQ(Shift(0).EndTimeMS, 1300);
    // Only while the clock runs.
    context.ClockRunning = [](int32_t t) { return t < 2000; };
    Stay(1310, 3000, 0, 0);
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 1990);
}

TEST_F(IcehockeyShifts, ACompletedTransitionBeginsWhereTheOldStateWasLastConfirmed) {
    Stay(0, 1000, 0, 0);
    // Out from 1000 ms: the timer runs from 990, so the step at 1500 completes it.
    Stay(1000, 1490, 0, 17);
    ASSERT_EQ(shifts->ShiftCount(), 1);
    Stay(1490, 1510, 0, 17);
    ASSERT_EQ(shifts->ShiftCount(), 2);
    // Closing the on record sets its absolute duration to end minus begin, 990 − 0.
    EXPECT_EQ(Shift(0).AbsolutDurationInMS, 990);
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 990);
    const RIcehockeyShift off = Shift(1);
    EXPECT_EQ(off.Direction, 2);
    EXPECT_EQ(off.ShiftNumber, 1);
    // The off record begins at 990 with game time ClockTime(990) = 9 s and effective time 1500 −
    // 990 = 510; the newest record has no absolute duration yet.
    EXPECT_EQ(off.BeginTimeMS, 990);
    EXPECT_EQ(off.EndTimeMS, 1500);
    EXPECT_EQ(off.GameTimeInMS, 9000);
    EXPECT_EQ(off.EffectiveDurationInMS, 510);
    EXPECT_EQ(off.AbsolutDurationInMS, 0);

    // Confirmed off the ice until 2990 ms; then within the entry margin the timer starts again
    // at every step, and the way on completes at 5500 ms.
    Stay(1510, 3000, 0, 17);
    Stay(3000, 5000, 0, 14.5);
    ASSERT_EQ(shifts->ShiftCount(), 2);
    EXPECT_EQ(Shift(1).EndTimeMS, 2990);
    // At Y 14.5 the player is neither 1 m inside nor 1 m outside, so off was last confirmed at
    // 2990, and the timer for the way on restarts at each step. The last such step is 4990, and
    // 5500 is 510 ms after it.
    Stay(5000, 5500, 0, 0);
    ASSERT_EQ(shifts->ShiftCount(), 2);
    Stay(5500, 5510, 0, 0);
    ASSERT_EQ(shifts->ShiftCount(), 3);
    const RIcehockeyShift on = Shift(2);
    EXPECT_EQ(on.EndTimeMS, 5500);
    EXPECT_EQ(on.Direction, 0);
    EXPECT_EQ(on.ShiftNumber, 2);
    // The on record begins at 2990, where off was last confirmed. Its game time is ClockTime(2990)
    // = 29 s, its effective time is 5500 − 2990 = 2510, and the off record before it gets 2990 −
    // 990 = 2000 as its absolute duration.
    EXPECT_EQ(on.BeginTimeMS, 2990);
    EXPECT_EQ(on.GameTimeInMS, 29000);
    EXPECT_EQ(on.EffectiveDurationInMS, 2510);
    EXPECT_EQ(Shift(1).AbsolutDurationInMS, 2000);
    EXPECT_EQ(Shift(2).AbsolutDurationInMS, 0);
    Stay(5510, 6000, 0, 0);
    // Finalize ends the open record at the last step, 5990, and fills in its absolute duration,
    // 5990 − 2990 = 3000.
    shifts->Finalize();
    EXPECT_EQ(Shift(2).EndTimeMS, 5990);
    EXPECT_EQ(Shift(2).AbsolutDurationInMS, 3000);
}

TEST_F(IcehockeyShifts, WithoutClockSamplesOrDatasetTheClockIsStopped) {
    for (bool dataset : {true, false}) {
        // The first pass has a dataset but no clock samples, and the second has clock samples but
        // no dataset. In both, the effective time stays 0, and only with a dataset does the game
        // time come from ClockTime (1000 ms gives 10 s).
        context.ClockData = dataset ? false : true;
        context.Dataset = dataset;
        shifts->Init();
        Stay(1000, 2000, 0, 0);
        EXPECT_EQ(Shift(0).EffectiveDurationInMS, 0) << dataset;
        EXPECT_EQ(Shift(0).GameTimeInMS, dataset ? 10000 : 0) << dataset;
    }
}

// With no steps, Finalize adds no record, and indexes 0 and -1 both give null.
TEST_F(IcehockeyShifts, FinalizeWithoutAStepDoesNothing) {
    shifts->Finalize();
    EXPECT_EQ(shifts->ShiftCount(), 0);
    EXPECT_EQ(shifts->GetIcehockeyShift(0), nullptr);
    EXPECT_EQ(shifts->GetIcehockeyShift(-1), nullptr);
}

// Three records as a file holds them: on 1000 .. 2000, off 3000 .. 3500, on from 4000 for 0 ms.
FieldBytes ShiftFixture() {
    // Each record is six 32-bit values: shift number, direction, begin, effective duration,
    // absolute duration and game time. No end time is stored: the first record reads back with an
    // end of 1000 + 1000 = 2000.
    FieldBytes b;
    b.i32(3);
    b.i32(1).i32(0).i32(1000).i32(900).i32(1000).i32(61000);
    b.i32(1).i32(2).i32(3000).i32(0).i32(500).i32(63000);
    b.i32(2).i32(0).i32(4000).i32(0).i32(0).i32(64000);
    return b;
}

TEST_F(IcehockeyShifts, ABlockReadsToItsRecordsAndWritesBack) {
    const QByteArray fixture = ShiftFixture().data();
    ASSERT_TRUE(ReadObject(*shifts, fixture));
    ASSERT_EQ(shifts->ShiftCount(), 3);
    EXPECT_EQ(Shift(0).EndTimeMS, 2000);
    EXPECT_EQ(Shift(0).EffectiveDurationInMS, 900);
    EXPECT_EQ(Shift(0).GameTimeInMS, 61000);
    EXPECT_EQ(Shift(1).Direction, 2);
    EXPECT_EQ(Shift(1).EndTimeMS, 3500);
    EXPECT_EQ(Shift(2).ShiftNumber, 2);
    // Writing the read records back reproduces the block byte for byte.
    EXPECT_EQ(WrittenObject(*shifts), fixture);
    // The version does not matter; the direction is the low byte.
    FieldBytes high;
    // One record with shift number 1, direction word 0x0102 and begin 5; the remaining values are
    // zero.
    high.i32(1).i32(1).i32(0x0102).i32(5).i32(0).i32(0).i32(0);
    ASSERT_TRUE(ReadObject(*shifts, high.data(), 103));
    EXPECT_EQ(Shift(0).Direction, 2);
    // The read replaced the three earlier records, so the copy holds only this one.
    EXPECT_EQ(shifts->CopyShifts().size(), 1u);
}

TEST_F(IcehockeyShifts, CountsBeyondTheDataOrNegativeAreRefused) {
    ASSERT_TRUE(ReadObject(*shifts, ShiftFixture().data()));
    // Each bad count raises EReadError: -1, 0x7FFFFFFF, and 4 where only three records follow. In
    // every case the three records from the earlier read stay in place.
    for (int32_t count : {-1, 0x7FFFFFFF, 4}) {
        FieldBytes b;
        b.i32(count).raw(ShiftFixture().data().mid(4));
        EXPECT_THROW(ReadObject(*shifts, b.data()), EReadError) << count;
        EXPECT_EQ(shifts->ShiftCount(), 3);
    }
}

TEST_F(IcehockeyShifts, OnIceLooksUpTheRecords) {
    // Before any step: the entry margin.
    EXPECT_TRUE(shifts->OnIce(0, 0, 13.9));
    EXPECT_FALSE(shifts->OnIce(0, 0, 14.5));
    ASSERT_TRUE(ReadObject(*shifts, ShiftFixture().data()));
    struct Case {
        int32_t TimeInMS;
        bool OnIce;
    } cases[] = {{999, false},  {1000, true},  {1999, true},  {2000, false}, {2500, false},
                 {3000, false}, {3499, false}, {4000, false}, {4001, true}};
    // A record spans [begin, end): 1000 and 1999 are on, 2000 is not, and off records and gaps
    // give false. The last on record, of 0 ms, counts only after its begin, so 4001 is on and 4000
    // is not.
    for (const Case& c : cases) {
        // The position no longer counts.
        EXPECT_EQ(shifts->OnIce(c.TimeInMS, 100, 100), c.OnIce) << c.TimeInMS;
    }
    // A step after the read goes on from the last record.
    Stay(4010, 4020, 0, 0);
    // The step at 4010 lengthens the last record to end at 4010 instead of adding a record, after
    // which 4000 lies inside it.
    EXPECT_EQ(shifts->ShiftCount(), 3);
    EXPECT_EQ(Shift(2).EndTimeMS, 4010);
    EXPECT_TRUE(shifts->OnIce(4000, 0, 0));
}

TEST_F(IcehockeyShifts, TheBoxTestIsStrictAndTrueWithoutTransponder) {
    struct Case {
        double X;
        double Y;
        int32_t Margin;
        bool Inside;
    } cases[] = {
        {0, 0, 0, true},        {30, 0, 0, false},      {29.999, 0, 0, true},
        {0, -15, 0, false},     {0, 14, 1000, false},   {0, 13.999, 1000, true},
        {0, 15.9, -1000, true}, {-31, 0, -1000, false},
    };
    // Each edge is strict. A positive margin in mm moves the edges inward and a negative one moves
    // them outward: with 1000 the Y edge sits at 14 m, so 14 is outside and 13.999 inside; with
    // -1000 the X edge sits at -31 m.
    for (const Case& c : cases) {
        EXPECT_EQ(InsideFieldBox(*calc, c.X, c.Y, c.Margin), c.Inside)
            << c.X << " " << c.Y << " " << c.Margin;
    }
    // A margin from a file cannot wrap the edges.
    EXPECT_FALSE(InsideFieldBox(*calc, 0, 0, 0x7FFFFFFF));
    // Built with a null transponder, the calculation answers true even for a point at 1000 m, 1000
    // m.
    TqelCalculation alone(nullptr, &definition, {}, false, &context);
    EXPECT_TRUE(InsideFieldBox(alone, 1000, 1000, 0));
}

TEST_F(IcehockeyShifts, CopiesComeOutUnderTheResultLock) {
    Stay(0, 1000, 0, 0);
    Stay(1000, 2000, 0, 17);
    // After one second on and one second outside, the copy holds both records, the off one
    // beginning at 990.
    const std::vector<RIcehockeyShift> copy = CopyIcehockeyShifts(calc.get());
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1].BeginTimeMS, 990);
    EXPECT_TRUE(CopyIcehockeyShifts(nullptr).empty());
    // A null factory for the slot gives the next calculation no shift object. The copy from that
    // calculation is empty, like the copy from a null calculation.
    ScopedCalculationClass none{CalcSlot::IcehockeyShifts, nullptr};
    TqelCalculation without(&transponder, &definition, {}, false, &context);
    EXPECT_TRUE(CopyIcehockeyShifts(&without).empty());
}

TEST_F(IcehockeyShifts, TheSpanReadersWalkTheRecordedShifts) {
    // On 40 s, off on the penalty side, on 30 s, off, on 50 s: the return from the penalty side
    // goes on with the shift before it.
    FieldBytes b;
    b.i32(5);
    b.i32(1).i32(0).i32(0).i32(40000).i32(40000).i32(0);
    b.i32(1).i32(2).i32(40000).i32(0).i32(20000).i32(40000);
    b.i32(1).i32(0).i32(60000).i32(30000).i32(30000).i32(40000);
    b.i32(1).i32(1).i32(90000).i32(0).i32(10000).i32(70000);
    b.i32(2).i32(0).i32(100000).i32(50000).i32(50000).i32(70000);
    // Five records with shift numbers 1, 1, 1, 1 and 2: the on record at 60000 keeps number 1
    // after the penalty-side off record.
    ASSERT_TRUE(ReadObject(*shifts, b.data()));
    ShiftWalk all;
    WalkIcehockeyShifts(*calc, 0, 200000, all);
    // Over the whole span the walk counts two shifts, with (40000 + 30000 + 50000) / 2 = 60000 ms
    // on the ice for each.
    EXPECT_EQ(all.Shifts(), 2);
    EXPECT_EQ(all.AverageTimeOnIceMS(), 60000);
    ShiftWalk firstMinute;
    WalkIcehockeyShifts(*calc, 0, 60000, firstMinute);
    // Up to 60000, only the first 40 s of shift 1 count; the on record beginning at 60000 stays
    // out.
    EXPECT_EQ(firstMinute.Shifts(), 1);
    EXPECT_EQ(firstMinute.AverageTimeOnIceMS(), 40000);
}

}  // namespace
}  // namespace qel::test
