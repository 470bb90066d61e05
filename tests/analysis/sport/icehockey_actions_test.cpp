#include "analysis/sport/icehockey_actions.h"
#include "analysis/analysis_steps.h"
#include "analysis/calculation_fixture.h"
#include "model/field/field_bytes.h"

namespace qel::test {
namespace {

// Actions start above 2 m/s with at least 1 m/s², end 1 m/s below their maximum, below
// -3 m/s² or after 3000 ms, and count from 500 ms; 10 ms steps on an ice-hockey dataset.
class IcehockeyActions : public CalculationFixture {
protected:
    ScopedCalculationClass actionsClass{CalcSlot::IcehockeyActions,
                                        &MakeCalculation<TqelIcehockeyActions>};
    std::unique_ptr<TqelCalculation> calc;
    TqelIcehockeyActions* actions = nullptr;

    void SetUp() override {
        context.Sport = sportIceHockey;
        calc = Make();
        calc->setTimeFrame(10);
        calc->setIcehockeyActionMinSpeed(2);
        calc->setIcehockeyActionMinAccel(1);
        calc->setIcehockeyActionMinDeltaSpeed(1);
        calc->setIcehockeyActionMinDecel(3);
        calc->setIcehockeyActionMaxTime(3000);
        calc->setIcehockeyActionMinTime(500);
        actions = calc->IcehockeyActions();
        ASSERT_NE(actions, nullptr);
        actions->Init();
    }
    // Steps [aFrom, aTo) 10 ms apart at aSpeed and anAccel, 50 mm each.
    void Skate(int32_t aFrom, int32_t aTo, double aSpeed, double anAccel, bool anOnField = true,
               bool aClock = true) {
        for (int32_t t = aFrom; t < aTo; t += 10) {
            Step(*actions, {t, aSpeed, anAccel, 50, anOnField, aClock});
        }
    }
    const RIcehockeyAction& Current() { return *actions->CurrentAction(); }
};

TEST_F(IcehockeyActions, AnActionThatNeverSlowsDownEndsAfterTheMaximumTime) {
    Skate(0, 3020, 5, 1.5);
    EXPECT_EQ(actions->ActionCount(), 0);
    EXPECT_EQ(Current().DurationInMS(), 3010);
    // The step after the duration passed 3000 ms ends it and starts nothing.
    Skate(3020, 3030, 5, 1.5);
    ASSERT_EQ(actions->ActionCount(), 1);
    const RIcehockeyAction& action = *actions->GetIcehockeyAction(0);
    EXPECT_EQ(action.StartTimeInMS, 0);
    EXPECT_EQ(action.DurationInMS(), 3010);
    EXPECT_EQ(action.OnFieldTime, 3020);
    EXPECT_EQ(action.EffectiveTime, 3020);
    EXPECT_TRUE(action.InitClockRunning);
    // The start step adds no distance.
    EXPECT_DOUBLE_EQ(action.ActionDistanceInMM, 301 * 50.0);
    EXPECT_EQ(Current().StartTimeInMS, -1);
    Skate(3030, 3040, 5, 1.5);
    EXPECT_EQ(Current().StartTimeInMS, 3030);
}

TEST_F(IcehockeyActions, AShortActionIsDroppedAndTheNextStepMayStartAgain) {
    Skate(0, 410, 5, 1.5);
    Skate(410, 420, 3.9, 0);
    EXPECT_EQ(actions->ActionCount(), 0);
    EXPECT_EQ(Current().StartTimeInMS, -1);
    EXPECT_EQ(Current().EndTimeInMS, -1);
    EXPECT_EQ(Current().MaxSpeedMS, 0);
    EXPECT_EQ(Current().ActionDistanceInMM, 0);
    Skate(420, 430, 5, 1.5);
    EXPECT_EQ(Current().StartTimeInMS, 420);
    EXPECT_EQ(actions->GetIcehockeyAction(0), nullptr);
}

TEST_F(IcehockeyActions, StartAndEndTests) {
    struct Case {
        double Speed;
        double Accel;
        bool Qualifies;
    };
    // Start: faster than 2 m/s with at least 1 m/s².
    for (const Case& c : {Case{2.0, 1.0, false}, Case{2.01, 1.0, true}, Case{3, 0.99, false}}) {
        actions->Init();
        Skate(0, 10, c.Speed, c.Accel);
        EXPECT_EQ(Current().StartTimeInMS == 0, c.Qualifies) << c.Speed << " " << c.Accel;
    }
    // End, after 600 ms at 5 m/s: 1 m/s below that maximum, or below -3 m/s², both strict.
    for (const Case& c :
         {Case{4.0, 0, false}, Case{3.99, 0, true}, Case{5, -3.0, false}, Case{5, -3.01, true}}) {
        actions->Init();
        Skate(0, 600, 5, 1.5);
        Skate(600, 610, c.Speed, c.Accel);
        EXPECT_EQ(actions->ActionCount() == 1, c.Qualifies) << c.Speed << " " << c.Accel;
    }
    // The maximum time is a strict bound: a duration of exactly 3000 ms goes on.
    actions->Init();
    Skate(0, 3010, 5, 1.5);
    EXPECT_EQ(Current().DurationInMS(), 3000);
    EXPECT_EQ(actions->ActionCount(), 0);
    // The tests run in their order on the maxima before the step: slowing down after the
    // maximum time ends the action all the same.
    Skate(3010, 3020, 1, -5);
    EXPECT_EQ(actions->ActionCount(), 1);
    EXPECT_EQ(actions->GetIcehockeyAction(0)->DurationInMS(), 3000);
}

TEST_F(IcehockeyActions, OffFieldStepsMoveTheEndOnlyAndEffectiveTimeNeedsTheClock) {
    // Started on the field with the clock stopped: no effective time, and that is remembered.
    Skate(0, 10, 5, 1.5, true, false);
    EXPECT_EQ(Current().OnFieldTime, 10);
    EXPECT_EQ(Current().EffectiveTime, 0);
    EXPECT_FALSE(Current().InitClockRunning);
    // Off the field, faster and harder: only the end moves.
    Skate(10, 110, 5.5, 2.5, false, true);
    EXPECT_EQ(Current().EndTimeInMS, 100);
    EXPECT_EQ(Current().MaxSpeedMS, 5);
    EXPECT_EQ(Current().MaxAccelerationMS2, 1.5);
    EXPECT_EQ(Current().ActionDistanceInMM, 0);
    EXPECT_EQ(Current().OnFieldTime, 10);
    // On the field with the clock stopped: time on the field only.
    Skate(110, 210, 5.5, 2.5, true, false);
    EXPECT_EQ(Current().OnFieldTime, 110);
    EXPECT_EQ(Current().EffectiveTime, 0);
    EXPECT_EQ(Current().MaxSpeedMS, 5);
    // With the clock: everything.
    Skate(210, 310, 5.5, 2.5);
    EXPECT_EQ(Current().OnFieldTime, 210);
    EXPECT_EQ(Current().EffectiveTime, 100);
    EXPECT_EQ(Current().MaxSpeedMS, 5.5);
    EXPECT_EQ(Current().MaxAccelerationMS2, 2.5);
    EXPECT_EQ(Current().ActionDistanceInMM, 500);
    EXPECT_EQ(Current().EndTimeInMS, 300);
    // The start step takes no effective time when it is off the field.
    actions->Init();
    Skate(0, 10, 5, 1.5, false, true);
    EXPECT_EQ(Current().OnFieldTime, 0);
    EXPECT_EQ(Current().EffectiveTime, 0);
    EXPECT_TRUE(Current().InitClockRunning);
}

TEST_F(IcehockeyActions, FinalizeCountsOrRemovesTheOpenSlot) {
    Skate(0, 600, 5, 1.5);
    actions->Finalize();
    EXPECT_EQ(actions->ActionCount(), 1);
    EXPECT_EQ(actions->GetIcehockeyAction(0)->DurationInMS(), 590);
    EXPECT_EQ(actions->CurrentAction(), nullptr);
    // Twice changes nothing.
    actions->Finalize();
    EXPECT_EQ(actions->ActionCount(), 1);

    actions->Init();
    Skate(0, 300, 5, 1.5);
    actions->Finalize();
    EXPECT_EQ(actions->ActionCount(), 0);
    EXPECT_EQ(actions->CurrentAction(), nullptr);

    // An empty slot is never counted, whatever the minimum time.
    calc->setIcehockeyActionMinTime(0);
    actions->Init();
    Skate(0, 100, 1, 0);
    actions->Finalize();
    EXPECT_EQ(actions->ActionCount(), 0);
    EXPECT_EQ(WrittenObject(*actions), FieldBytes().i32(0).data());
}

TEST_F(IcehockeyActions, StepsAfterFinalizeWithoutInitGoOnInANewSlot) {
    Skate(0, 600, 5, 1.5);
    actions->Finalize();
    Skate(600, 1300, 6, 1.5);
    actions->Finalize();
    ASSERT_EQ(actions->ActionCount(), 2);
    EXPECT_EQ(actions->GetIcehockeyAction(1)->StartTimeInMS, 600);
    // As Execute does after a setter changed.
    calc->Init(&definition, {}, 0, 1000, 0, 0, {}, 0, {}, 0, {}, nullptr);
    EXPECT_EQ(actions->ActionCount(), 0);
}

// Two actions as a file of aVersion holds them.
FieldBytes ActionFixture(int aVersion) {
    FieldBytes b;
    b.i32(2);
    for (int i = 0; i < 2; ++i) {
        b.f64(6.5 + i).f64(3.25).f64(0.5 * i).i32(1000 + i * 5000).i32(1800 + i * 5000);
        b.f64(4200.5).i32(7 * i).i32(i + 1);
        if (aVersion >= 142) {
            b.u8(i == 0 ? 0 : 1).i32(600 + i);
        }
        if (aVersion >= 143) {
            b.i32(700 + i);
        }
    }
    return b;
}

TEST_F(IcehockeyActions, BlocksOfEachLayoutReadToTheirValues) {
    struct Case {
        int Version;
        bool InitClockRunning;
        int32_t EffectiveTime;
        int32_t OnFieldTime;
    } cases[] = {{141, true, 800, 800}, {142, false, 600, 600}, {151, false, 600, 700}};
    for (const Case& c : cases) {
        const QByteArray fixture = ActionFixture(c.Version).data();
        ASSERT_TRUE(ReadObject(*actions, fixture, static_cast<uint8_t>(c.Version))) << c.Version;
        ASSERT_EQ(actions->ActionCount(), 2);
        const RIcehockeyAction& first = *actions->GetIcehockeyAction(0);
        EXPECT_EQ(first.MaxSpeedMS, 6.5);
        EXPECT_EQ(first.MaxAccelerationMS2, 3.25);
        EXPECT_EQ(first.LastSpeed, 0);
        EXPECT_EQ(first.StartTimeInMS, 1000);
        EXPECT_EQ(first.EndTimeInMS, 1800);
        EXPECT_EQ(first.ActionDistanceInMM, 4200.5);
        EXPECT_EQ(first.ActionCategory, 1);
        EXPECT_EQ(first.InitClockRunning, c.InitClockRunning) << c.Version;
        EXPECT_EQ(first.EffectiveTime, c.EffectiveTime) << c.Version;
        EXPECT_EQ(first.OnFieldTime, c.OnFieldTime) << c.Version;
        const RIcehockeyAction& second = *actions->GetIcehockeyAction(1);
        EXPECT_EQ(second.LastSpeed, 0.5);
        EXPECT_EQ(second.AccelStartTimeInMS, 7);
        EXPECT_TRUE(second.InitClockRunning);
        EXPECT_EQ(actions->CurrentAction(), nullptr);
        if (c.Version == 151) {
            EXPECT_EQ(WrittenObject(*actions), fixture);
        }
    }
}

TEST_F(IcehockeyActions, AReadBlockSteppedWithoutInitGoesOnAfterItsActions) {
    ASSERT_TRUE(ReadObject(*actions, ActionFixture(151).data()));
    Skate(10000, 10600, 5, 1.5);
    actions->Finalize();
    ASSERT_EQ(actions->ActionCount(), 3);
    EXPECT_EQ(actions->GetIcehockeyAction(1)->StartTimeInMS, 6000);
    EXPECT_EQ(actions->GetIcehockeyAction(2)->StartTimeInMS, 10000);
}

TEST_F(IcehockeyActions, CountsBeyondTheDataOrNegativeAreRefused) {
    Skate(0, 600, 5, 1.5);
    actions->Finalize();
    for (int32_t count : {-1, 0x7FFFFFFF}) {
        FieldBytes b;
        b.i32(count).raw(ActionFixture(151).data().mid(4));
        EXPECT_THROW(ReadObject(*actions, b.data()), EReadError) << count;
        EXPECT_EQ(actions->ActionCount(), 1);
    }
    // One action short of its bytes.
    EXPECT_THROW(ReadObject(*actions, ActionFixture(151).data().chopped(1)), EReadError);
    EXPECT_EQ(actions->ActionCount(), 1);
}

}  // namespace
}  // namespace qel::test
