/*
 * Tests a calculation's behaviour apart from storage: which type bits follow from the definition
 * and the sport, which objects creation makes, how Execute steps from start to end, finalizes,
 * cancels and copes with a failing object, and what each step hands the objects from the scripted
 * transponder and the game context. The fixture supplies the transponder, the context, the
 * definition, Make and the two probes First and Second that record every step. Later tests cover
 * the ice-hockey shifts gate, the context's maximum steady heart rate and ModelCalculationContext,
 * which reads a dataset. Tests change the context before Make, because the calculation takes what
 * it needs when it is built.
 */
#include <QtGlobal>
#include <cmath>
#include <limits>

#include "analysis/calculation_fixture.h"
#include "analysis/framework/model_calculation_context.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/icehockey_shifts.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// Packs a type set into a mask with bit i set for type i, so expected sets can be written as hex.
uint32_t TypeBits(const TqelCalculationTypes& aTypes) {
    uint32_t bits = 0;
    for (int i = 0; i < qel::CalculationTypeCount; ++i) {
        if (aTypes.contains(i)) {
            bits |= 1u << i;
        }
    }
    return bits;
}

using Calculation = CalculationFixture;

// Without a definition there are no types and no objects, yet a step still reads the transponder:
// at 2000 ms the scripted position is 2.0 m.
TEST_F(Calculation, WithoutDefinitionOrTransponderItIsEmpty) {
    TqelCalculation noDefinition(&transponder, nullptr, {}, false, &context);
    EXPECT_TRUE(noDefinition.CalculationTypes().empty());
    EXPECT_EQ(noDefinition.CalcVaruzaCount(), 0);
    EXPECT_EQ(noDefinition.TransponderID(), 7);
    noDefinition.setTimeFrame(10);
    EXPECT_TRUE(noDefinition.ProcessTimeFrame(2000, false));
    EXPECT_DOUBLE_EQ(noDefinition.Position().XinM, 2.0);
    EXPECT_DOUBLE_EQ(noDefinition.Speed(), 2.0);
    EXPECT_DOUBLE_EQ(noDefinition.Acceleration(), 0.5);

    // Without a transponder the ID is 0 and a step fails.
    TqelCalculation noTransponder(nullptr, &definition, {}, false, &context);
    EXPECT_TRUE(noTransponder.CalculationTypes().empty());
    EXPECT_EQ(noTransponder.CalcVaruzaCount(), 0);
    EXPECT_EQ(noTransponder.TransponderID(), 0);
    EXPECT_FALSE(noTransponder.ProcessTimeFrame(0, false));
}

TEST_F(Calculation, TypeSetFollowsDefinitionAndSport) {
    struct Case {
        TqelSports Sport;
        bool MIP;
        bool Heatmap;
        uint32_t Expected;
    } cases[] = {
        {sportSoccer, false, false, 0x2D8FF},    {sportSoccer, true, false, 0x6D8FF},
        {sportIceHockey, false, false, 0x2FAFF}, {sportEquestrian, false, false, 0x3D8FF},
        {sportSoccer, false, true, 0x2D9FF},
    };
    for (const Case& c : cases) {
        context.Sport = c.Sport;
        definition.setMIPDoCalc(c.MIP);
        definition.setHeatmapDoCalc(c.Heatmap);
        EXPECT_EQ(TypeBits(Make()->CalculationTypes()), c.Expected) << int(c.Sport);
    }
    // Without a dataset the sport adds nothing.
    context.Sport = sportIceHockey;
    // With no dataset the ice-hockey bits are not added and the base set remains.
    context.Dataset = false;
    definition.setMIPDoCalc(false);
    definition.setHeatmapDoCalc(false);
    EXPECT_EQ(TypeBits(Make()->CalculationTypes()), 0x2D8FFu);
}

// Init recomputes the MIP bit only: the heatmap switched on after construction does not reach the
// set.
TEST_F(Calculation, InitChangesOnlyTheMIPBit) {
    context.Sport = sportIceHockey;
    auto calc = Make();
    const uint32_t before = TypeBits(calc->CalculationTypes());
    definition.setMIPDoCalc(true);
    definition.setHeatmapDoCalc(true);
    calc->Init(&definition, {}, 0, 0, 0, 0, {}, 0, {}, 0, {}, nullptr);
    EXPECT_EQ(TypeBits(calc->CalculationTypes()), before | 0x40000u);
    definition.setMIPDoCalc(false);
    calc->Init(&definition, {}, 0, 0, 0, 0, {}, 0, {}, 0, {}, nullptr);
    EXPECT_EQ(TypeBits(calc->CalculationTypes()), before);
}

TEST_F(Calculation, CreationMakesRegisteredObjectsInProcessingOrder) {
    auto calc = Make();
    // Only the two probes are registered here: the other bits make nothing.
    ASSERT_EQ(calc->CalcVaruzaCount(), 2);
    EXPECT_EQ(calc->CalcVaruza(0), First(*calc));
    EXPECT_EQ(calc->CalcVaruza(1), Second(*calc));
    EXPECT_EQ(calc->Analysis(qel::CalcSlot::Energy), nullptr);
    EXPECT_EQ(calc->Analysis(qel::CalcSlot::Heatmap), nullptr);
    EXPECT_EQ(calc->SprintCount(), 0);
    EXPECT_EQ(calc->SprintObject(0), nullptr);
    // Made by both constructors; empty without agility definitions.
    ASSERT_NE(calc->AgilityInfo(), nullptr);
    EXPECT_EQ(calc->AgilityInfo()->Count(), 0);
    EXPECT_TRUE(calc->AgilityInfo()->CanAccessDatabase());
    EXPECT_EQ(First(*calc)->FatigueTimeFrame(), 0);
    // The constructor initialises each object once.
    EXPECT_EQ(First(*calc)->InitCount, 1);
    // Defaults of a new calculation, and a fresh one always needs a calculation.
    EXPECT_EQ(calc->FatigueTimeFrameInMS(), 300000);
    EXPECT_EQ(calc->HRTimeBeforeEndInMS(), 30000);
    EXPECT_EQ(calc->HRTimeAfterEndInMS(), 10000);
    EXPECT_DOUBLE_EQ(calc->ECCRF(), 1.25);
    EXPECT_EQ(calc->SpeedZones(), &definition.SpeedZones());
    EXPECT_TRUE(calc->RecalculationNeeded());
}

// Sprint objects are indexed; an index of -1 or past the count answers nullptr.
TEST_F(Calculation, SprintObjectsAreAnArray) {
    ProbeClasses sprints{qel::CalcSlot::Sprints};
    auto calc = Make();
    ASSERT_EQ(calc->SprintCount(), 1);
    EXPECT_EQ(calc->SprintObject(0), calc->Analysis(qel::CalcSlot::Sprints));
    EXPECT_EQ(calc->SprintObject(1), nullptr);
    EXPECT_EQ(calc->SprintObject(-1), nullptr);
}

QList<int32_t> StepTimes(const ProbeCalculation& aProbe) {
    QList<int32_t> times;
    for (const ProbeStep& step : aProbe.Steps) {
        times.append(step.TimeInMS);
    }
    return times;
}

// With a definition the types hold an acceleration analysis, and the step is capped at 10 ms
// though 25 was asked: 0, 10 and 20 before the end at 30; the time frame keeps the cap.
TEST_F(Calculation, ExecuteCapsTheStepOnlyWithAnAccelerationAnalysis) {
    auto calc = Make();
    calc->Init(&definition, {}, 0, 30, 0, 0, {}, 0, {}, 0, {}, nullptr);
    ASSERT_TRUE(calc->Execute(25));
    EXPECT_EQ(StepTimes(*First(*calc)), (QList<int32_t>{0, 10, 20}));
    EXPECT_EQ(calc->TimeFrame(), 10);

    // Without a definition the types hold neither acceleration analysis.
    TqelCalculation plain(&transponder, nullptr, {}, false, &context);
    plain.setEndTimeInMS(60);
    plain.AddCalcVaruza(std::make_unique<ProbeCalculation>(plain));
    ASSERT_TRUE(plain.Execute(25));
    EXPECT_EQ(StepTimes(*static_cast<ProbeCalculation*>(plain.CalcVaruza(0))),
              (QList<int32_t>{0, 25, 50}));
}

// The start is rounded to the nearest step, halves to even, and the end is exclusive: 45 ends
// after 40, 55 after 50.
TEST_F(Calculation, ExecuteStartsAtTheRoundedStepAndFinalizes) {
    struct Case {
        int32_t Start;
        int32_t End;
        QList<int32_t> Times;
    } cases[] = {
        {25, 45, {20, 30, 40}},  // 2.5 rounds to 2
        {35, 55, {40, 50}},      // 3.5 rounds to 4
        {40, 40, {}},            // an end at the first step: nothing to step
        {40, 35, {}},
    };
    for (const Case& c : cases) {
        auto calc = Make();
        calc->Init(&definition, {}, c.Start, c.End, 0, 0, {}, 0, {}, 0, {}, nullptr);
        ASSERT_TRUE(calc->Execute(10)) << c.Start;
        EXPECT_EQ(StepTimes(*First(*calc)), c.Times) << c.Start;
        // A completed run finalizes each object once and clears the stale flag; a second Execute
        // does nothing.
        EXPECT_EQ(First(*calc)->FinalizeCount, 1);
        EXPECT_FALSE(calc->RecalculationNeeded());
        // Finalized: nothing more to do.
        EXPECT_TRUE(calc->Execute(10));
        EXPECT_EQ(First(*calc)->FinalizeCount, 1);
    }
}

// A step of zero or less is refused before any step, and the results stay stale.
TEST_F(Calculation, ExecuteRefusesStepsOfZeroOrLess) {
    for (int32_t frame : {0, -5}) {
        auto calc = Make();
        calc->Init(&definition, {}, 0, 100, 0, 0, {}, 0, {}, 0, {}, nullptr);
        EXPECT_FALSE(calc->Execute(frame));
        EXPECT_TRUE(First(*calc)->Steps.isEmpty());
        EXPECT_TRUE(calc->RecalculationNeeded());
    }
}

TEST_F(Calculation, AFaultyObjectFailsTheStepButTheOthersStillStep) {
    TempFolder folder;
    // Crash reports go to a temporary log so the report count can be checked.
    qel::CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    const int64_t reportsBefore = qel::CrashReporter::ReportCount();
    auto calc = Make();
    calc->Init(&definition, {}, 0, 100, 0, 0, {}, 0, {}, 0, {}, nullptr);
    // The first probe raises at 30 ms; the second still takes that step, the run stops there and
    // nothing is finalized.
    First(*calc)->RaiseAt = 30;
    EXPECT_FALSE(calc->Execute(10));
    ASSERT_FALSE(Second(*calc)->Steps.isEmpty());
    EXPECT_EQ(Second(*calc)->Steps.last().TimeInMS, 30);
    EXPECT_EQ(First(*calc)->FinalizeCount, 0);
    EXPECT_EQ(Second(*calc)->FinalizeCount, 0);
    EXPECT_TRUE(calc->RecalculationNeeded());

    // The same fault again is counted, not reported again.
    EXPECT_FALSE(calc->ProcessTimeFrame(30, false));
    EXPECT_EQ(First(*calc)->StepFaultCount(), 2);
    EXPECT_EQ(qel::CrashReporter::ReportCount() - reportsBefore, 1);

    // Anything but a std::exception is not ours to swallow.
    First(*calc)->RaiseOther = true;
    // A non-std exception passes out of ProcessTimeFrame.
    EXPECT_THROW(calc->ProcessTimeFrame(30, false), int);
    // Clears the log name so later tests do not write to the removed folder.
    qel::CrashReporter::SetLogFileName({});
}

TEST_F(Calculation, CancelStopsTheRunUnfinalized) {
    int32_t stepsBeforeCancel = 3;
    auto calc = Make();
    calc->Init(
        &definition, [&] { return stepsBeforeCancel-- <= 0; }, 0, 1000, 0, 0, {}, 0, {}, 0, {},
        nullptr);
    // A canceled run still answers true but leaves the objects unfinalized and the results stale.
    EXPECT_TRUE(calc->Execute(10));
    EXPECT_EQ(First(*calc)->Steps.size(), 3);
    EXPECT_EQ(First(*calc)->FinalizeCount, 0);
    EXPECT_TRUE(calc->RecalculationNeeded());
    EXPECT_TRUE(calc->IsCanceled());
}

TEST_F(Calculation, StepValues) {
    auto calc = Make();
    calc->setTimeFrame(10);
    // On the field: the scripted values, distance in mm.
    ASSERT_TRUE(calc->ProcessTimeFrame(3000, false));
    ProbeStep step = First(*calc)->Steps.last();
    EXPECT_TRUE(step.OnField);
    EXPECT_TRUE(step.Pos.OnField);
    EXPECT_DOUBLE_EQ(step.Speed, 2.0);
    EXPECT_DOUBLE_EQ(step.FifaSpeed, 3.0);
    // 2 m/s over a step of 10 ms gives 20 mm.
    EXPECT_DOUBLE_EQ(step.Distance, 20.0);
    EXPECT_DOUBLE_EQ(step.Acceleration, 0.5);
    EXPECT_DOUBLE_EQ(step.Heartbeat, 120.0);
    // Bit 12 (impacts) is in the default set.
    EXPECT_DOUBLE_EQ(step.Impact, 1.5);

    // Off the field: the computed position, no motion.
    ASSERT_TRUE(calc->ProcessTimeFrame(-4000, false));
    step = First(*calc)->Steps.last();
    EXPECT_FALSE(step.OnField);
    EXPECT_FALSE(calc->Position().OnField);
    EXPECT_DOUBLE_EQ(step.Pos.XinM, -4.0);
    EXPECT_EQ(step.Speed + step.FifaSpeed + step.Distance + step.Acceleration, 0.0);
    EXPECT_DOUBLE_EQ(calc->Speed(), 0.0);

    // Bad position data: the previous position, nothing moves.
    calc->setBadData(true);
    transponder.Position = [](int32_t) {
        RqelCalculatedPosition pos;
        pos.XinM = 50;
        return pos;
    };
    ASSERT_TRUE(calc->ProcessTimeFrame(5000, false));
    step = First(*calc)->Steps.last();
    EXPECT_FALSE(step.OnField);
    EXPECT_DOUBLE_EQ(step.Pos.XinM, -4.0);
    EXPECT_EQ(step.Impact, 0.0);
    EXPECT_EQ(step.Speed, 0.0);

    // Bad heart rate data: 0.
    calc->setBadHB(true);
    ASSERT_TRUE(calc->ProcessTimeFrame(5010, false));
    EXPECT_EQ(First(*calc)->Steps.last().Heartbeat, 0.0);
}

// A live step reads the heart rate 5 s earlier: at 20000 ms it gives 100 + 15 = 115, a stored one
// 120.
TEST_F(Calculation, LiveHeartRateLagsFiveSeconds) {
    transponder.Heartbeat = [](int32_t t) { return 100.0 + t / 1000.0; };
    auto calc = Make();
    ASSERT_TRUE(calc->ProcessTimeFrame(20000, true));
    EXPECT_DOUBLE_EQ(calc->Heartbeat(), 115.0);
    ASSERT_TRUE(calc->ProcessTimeFrame(20000, false));
    EXPECT_DOUBLE_EQ(calc->Heartbeat(), 120.0);
}

TEST_F(Calculation, ImpactOnlyWithImpactsOrGallops) {
    // Types without bit 12 or 16: a calculation without definition.
    TqelCalculation plain(&transponder, nullptr, {}, false, &context);
    // The probe is added by hand, as no definition makes objects.
    plain.AddCalcVaruza(std::make_unique<ProbeCalculation>(plain));
    ASSERT_TRUE(plain.ProcessTimeFrame(1000, false));
    EXPECT_EQ(static_cast<ProbeCalculation*>(plain.CalcVaruza(0))->Steps.last().Impact, 0.0);
    // Nor a heart rate without the heart-rate zones.
    EXPECT_EQ(plain.Heartbeat(), 0.0);
}

// NaN and infinite transponder values all reach the objects as 0, and the calculation's own speed
// is 0 too.
TEST_F(Calculation, NonFiniteValuesReachTheObjectsAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    transponder.Speed = [=](int32_t, int32_t) { return nan; };
    transponder.Acceleration = [=](int32_t) { return inf; };
    transponder.Heartbeat = [=](int32_t) { return nan; };
    transponder.LowPassGrav = [=](int32_t) { return -inf; };
    auto calc = Make();
    calc->setTimeFrame(10);
    ASSERT_TRUE(calc->ProcessTimeFrame(1000, false));
    const ProbeStep step = First(*calc)->Steps.last();
    EXPECT_TRUE(step.OnField);
    EXPECT_EQ(step.Speed, 0.0);
    EXPECT_EQ(step.FifaSpeed, 0.0);
    EXPECT_EQ(step.Distance, 0.0);
    EXPECT_EQ(step.Acceleration, 0.0);
    EXPECT_EQ(step.Heartbeat, 0.0);
    EXPECT_EQ(step.Impact, 0.0);
    EXPECT_EQ(calc->Speed(), 0.0);

    // A position that is no number is off the field, whatever the field test says.
    transponder.Position = [=](int32_t) {
        RqelCalculatedPosition pos;
        pos.XinM = nan;
        return pos;
    };
    // The field test would say on, but a NaN position is still off the field.
    transponder.OnField = [](const RqelCalculatedPosition&) { return true; };
    ASSERT_TRUE(calc->ProcessTimeFrame(1010, false));
    EXPECT_FALSE(First(*calc)->Steps.last().OnField);
}

// Setting a value equal to the current one leaves the stale flag clear, and so does setSpeed.
TEST_F(Calculation, SettersMarkOnlyChanges) {
    auto calc = Make();
    calc->setRecalculationNeeded(false);
    calc->setSprintMinSprintSpeed(calc->SprintMinSprintSpeed());
    calc->setBadData(false);
    calc->setStartTimeInMS(0);
    EXPECT_FALSE(calc->RecalculationNeeded());
    calc->setSpeed(9);
    EXPECT_FALSE(calc->RecalculationNeeded());

    // A real change of a setting marks the results stale.
    calc->setAccelMinTimeMS(calc->AccelMinTimeMS() + 1);
    EXPECT_TRUE(calc->RecalculationNeeded());

    calc->setHeartbeat(std::numeric_limits<double>::quiet_NaN());
    calc->setRecalculationNeeded(false);
    // NaN never equals: storing it again still marks.
    calc->setHeartbeat(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(calc->RecalculationNeeded());
}

TEST_F(Calculation, PartCode) {
    auto calc = Make();
    struct Case {
        int32_t Exercise;
        int32_t Part;
        const char* Code;
    } cases[] = {{26, 3, "001A0003"}, {-1, 3, "FFFFFFFF0003"}, {0x12345, 0, "123450000"}};
    for (const Case& c : cases) {
        calc->setExerciseID(c.Exercise);
        calc->setPartID(c.Part);
        EXPECT_EQ(calc->PartCode(), QString::fromLatin1(c.Code));
    }
}

// --- Game context ---

class GameContextTest : public CalculationFixture {
protected:
    // A group whose game runs from 1000 to 9000 ms.
    CalculationGroup Team(int32_t anID, bool aHome, TqelPlayDirection aDirection) {
        CalculationGroup group;
        group.HasGame = true;
        group.GameBeginTimeInMS = 1000;
        group.GameEndTimeInMS = 9000;
        group.ID = anID;
        group.IsHomeTeam = aHome;
        group.PlayDirection = aDirection;
        return group;
    }
    // Makes a new calculation from the current context, takes one step and returns what the first
    // probe saw.
    ProbeStep StepAt(int32_t aTimeInMS) {
        auto calc = Make();
        EXPECT_TRUE(calc->ProcessTimeFrame(aTimeInMS, false));
        return First(*calc)->Steps.last();
    }
};

TEST_F(GameContextTest, PossessionCodesForHomeAndAway) {
    struct Case {
        TBallPossesion Code;
        bool Home;
        bool Away;
    } cases[] = {{bpNone, false, false},
                 {bpHome, true, false},
                 {bpAway, false, true},
                 {bpA2H, true, false},
                 {bpH2A, false, true}};
    for (const Case& c : cases) {
        context.Possession = [&](int32_t) { return c.Code; };
        context.Groups = {Team(11, true, pldLeftToRight)};
        ProbeStep step = StepAt(5000);
        EXPECT_EQ(step.TeamHasPossession, c.Home) << int(c.Code);
        EXPECT_EQ(step.PlayDirection, pldLeftToRight);
        context.Groups = {Team(12, false, pldRightToLeft)};
        step = StepAt(5000);
        EXPECT_EQ(step.TeamHasPossession, c.Away) << int(c.Code);
        EXPECT_EQ(step.PlayDirection, pldRightToLeft);
    }
}

// With source 4 possession is the team ID, compared with the group ID, and the ball is alive
// before 6000 ms.
TEST_F(GameContextTest, ExternalBallDataByTeamID) {
    context.Source = 4;
    context.PossessionTeam = [](int32_t) { return 12; };
    context.AliveExtern = [](int32_t t) { return t < 6000 ? 1 : 0; };
    context.Groups = {Team(12, false, pldRightToLeft)};
    ProbeStep step = StepAt(5000);
    EXPECT_TRUE(step.TeamHasPossession);
    EXPECT_TRUE(step.BallAlive);
    EXPECT_FALSE(StepAt(7000).BallAlive);
    context.Groups = {Team(11, true, pldLeftToRight)};
    EXPECT_FALSE(StepAt(5000).TeamHasPossession);
}

// Groups without a game or whose game does not span the time are skipped; the first that spans it
// decides.
TEST_F(GameContextTest, FirstGroupWhoseGameSpansTheTimeDecides) {
    context.Possession = [](int32_t) { return bpHome; };
    CalculationGroup noGame = Team(10, false, pldRightToLeft);
    noGame.HasGame = false;
    CalculationGroup later = Team(13, false, pldRightToLeft);
    later.GameBeginTimeInMS = 6000;
    context.Groups = {noGame, later, Team(11, true, pldLeftToRight),
                      Team(12, false, pldRightToLeft)};
    ProbeStep step = StepAt(5000);
    EXPECT_TRUE(step.TeamHasPossession);
    EXPECT_EQ(step.PlayDirection, pldLeftToRight);
    // Both ends of the game belong to it.
    EXPECT_EQ(StepAt(9000).PlayDirection, pldRightToLeft);
    EXPECT_EQ(StepAt(1000).PlayDirection, pldLeftToRight);
}

// With no group there is no direction and no possession, while the ball counts as alive and the
// clock as running.
TEST_F(GameContextTest, NoGroupMeansNoDirectionAndNoPossession) {
    context.Possession = [](int32_t) { return bpHome; };
    const ProbeStep step = StepAt(5000);
    EXPECT_EQ(step.PlayDirection, pldNone);
    EXPECT_FALSE(step.TeamHasPossession);
    EXPECT_TRUE(step.BallAlive);
    EXPECT_TRUE(step.ClockIsRunning);
}

// Only ice-hockey recording 1 with clock data asks the clock, which here runs before 3000 ms.
TEST_F(GameContextTest, IceHockeyClock) {
    context.Sport = sportIceHockey;
    context.Recording = 1;
    context.ClockRunning = [](int32_t t) { return t < 3000; };
    // Without clock data the clock counts as running.
    EXPECT_TRUE(StepAt(5000).ClockIsRunning);
    context.ClockData = true;
    EXPECT_TRUE(StepAt(2000).ClockIsRunning);
    EXPECT_FALSE(StepAt(5000).ClockIsRunning);
    // Other recordings do not ask the clock.
    context.Recording = 0;
    EXPECT_TRUE(StepAt(5000).ClockIsRunning);
}

// A player on an ice-hockey recording who skates off a 105 m x 68 m ice at 1000 ms; the shifts
// take him off after 500 ms 1 m outside it. The scripted transponder keeps him on its field.
class ShiftsGateTest : public CalculationFixture {
protected:
    // Registers the real shifts class so its decision gates the field flag.
    ScopedCalculationClass shiftsClass{CalcSlot::IcehockeyShifts,
                                       &MakeCalculation<TqelIcehockeyShifts>};

    void SetUp() override {
        context.Sport = sportIceHockey;
        context.Recording = 1;
        context.ClockData = true;
        // At 0 m before 1000 ms, at 60 m after.
        transponder.Position = [](int32_t t) {
            RqelCalculatedPosition pos;
            pos.XinM = t < 1000 ? 0 : 60;
            pos.YinM = 1;
            return pos;
        };
    }
    // What the first probe saw at aTimeInMS after steps of 10 ms from 0 on.
    ProbeStep SeenAt(int32_t aTimeInMS) {
        auto calc = Make();
        calc->setTimeFrame(10);
        calc->setIcehockeyShiftsTransitionDistanceIn(1000);
        calc->setIcehockeyShiftsTransitionDistanceOut(1000);
        calc->setIcehockeyShiftsTransitionTime(500);
        // Steps every 10 ms from 0 up to and including aTimeInMS.
        for (int32_t t = 0; t <= aTimeInMS; t += 10) {
            EXPECT_TRUE(calc->ProcessTimeFrame(t, false));
        }
        EXPECT_TRUE(calc->Position().OnField) << "the position keeps its own flag";
        return First(*calc)->Steps.last();
    }
};

TEST_F(ShiftsGateTest, APlayerOffTheIceIsOffTheFieldOnClockRecordings) {
    // The shifts answer before they take the step: off from the step after 1500 ms.
    EXPECT_TRUE(SeenAt(1500).OnField);
    const ProbeStep off = SeenAt(1510);
    EXPECT_FALSE(off.OnField);
    // Taken off by the shifts, the step still gets the scripted motion values, unlike a position
    // off the field.
    EXPECT_DOUBLE_EQ(off.Speed, 2.0);
    EXPECT_DOUBLE_EQ(off.Distance, 20.0);
    EXPECT_DOUBLE_EQ(off.Acceleration, 0.5);

    struct Case {
        int32_t Recording;
        bool ClockData;
    } ungated[] = {{0, true}, {1, false}};
    for (const Case& c : ungated) {
        context.Recording = c.Recording;
        context.ClockData = c.ClockData;
        EXPECT_TRUE(SeenAt(1510).OnField) << c.Recording << " " << c.ClockData;
    }
    // Nor without a shifts analysis.
    context.Recording = 1;
    context.ClockData = true;
    ScopedCalculationClass noShifts{CalcSlot::IcehockeyShifts, nullptr};
    EXPECT_TRUE(SeenAt(1510).OnField);
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

TEST(CalculationContextTest, MaxHeartbeatIsTheHighestSteadyRate) {
    ScriptedTransponder transponder;
    // Rising by 1 bpm a second to 150, then steady at 160.
    transponder.Heartbeat = [](int32_t t) { return t < 50000 ? 100 + t / 1000.0 : 160.0; };
    FakeCalculationContext context;
    int32_t time = -1;
    int32_t value = -1;
    ASSERT_TRUE(context.calcMaxHeartbeat(transponder, 0, 200000, 30, 10, time, value));
    // The highest steady rate is the 160 that starts at 50000 ms.
    EXPECT_EQ(time, 50000);
    EXPECT_EQ(value, 160);

    // A span shorter than the interval finds nothing and answers its start.
    EXPECT_FALSE(context.calcMaxHeartbeat(transponder, 7000, 37000, 30, 10, time, value));
    EXPECT_EQ(time, 7000);
    // Nor beyond the dataset's end.
    context.Duration = 60000;
    EXPECT_FALSE(context.calcMaxHeartbeat(transponder, 40000, 200000, 30, 10, time, value));
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// The context reads sport, IDs, duration, maximum values and the measure box from the
// transponder's dataset, and its game context at any time holds the defaults.
TEST(ModelCalculationContextTest, ReadsTheDatasetAndGivesTheStepDefaults) {
    TqelDataset dataset;
    dataset.setSportType(sportIceHockey);
    dataset.setDBDtsID(42);
    dataset.setDurationInMS(90000);
    dataset.setMaxPower(62.5);
    TqelTransponderData transponder(&dataset, false);
    const ModelCalculationContext context(&transponder);
    ASSERT_TRUE(context.HasDataset());
    EXPECT_EQ(context.SportType(), sportIceHockey);
    EXPECT_EQ(context.DBDtsID(), 42);
    EXPECT_EQ(context.DurationInMS(), 90000);
    EXPECT_EQ(context.MaxSpeed(), dataset.MaxSpeed());
    EXPECT_EQ(context.MaxPower(), 62.5);
    EXPECT_EQ(context.MeasureBox().LeftTop.XinMM, dataset.Field()->MeasureBox().LeftTop.XinMM);
    EXPECT_EQ(context.AgilityDefs(), nullptr);
    const GameContext game = context.GameContextAt(1000);
    EXPECT_EQ(game.PlayDirection, pldNone);
    EXPECT_FALSE(game.TeamHasPossession);
    EXPECT_TRUE(game.BallAlive);
    EXPECT_TRUE(game.ClockIsRunning);

    // A transponder received from a peer has no dataset.
    TqelTransponderData alone(nullptr, false);
    EXPECT_FALSE(ModelCalculationContext(&alone).HasDataset());
    // Without a dataset the maximum power comes from the client configuration.
    EXPECT_EQ(ModelCalculationContext(&alone).MaxPower(), ClientConfig()->MaxPower());
    EXPECT_FALSE(ModelCalculationContext(nullptr).HasDataset());
}

// The clock is read from the dataset's time-on-ice records, one sample at 10000 ms and one at
// 20000 ms.
TEST(ModelCalculationContextTest, AsksTheDatasetsGameClock) {
    TqelDataset dataset;
    TqelTransponderData transponder(&dataset, false);
    const ModelCalculationContext context(&transponder);
    EXPECT_FALSE(context.HasClockData());
    // Without records there is no clock data and the clock counts as running.
    EXPECT_TRUE(context.ClockIsRunning(1000));  // nothing to set aside without a clock

    RqelClockSample sample;
    sample.SetValues(10000, 1200, 1, 0, 0, false);
    dataset.TimeOnIce()->AddRecord(sample);
    sample.SetValues(20000, 1199, 1, 0, 0, true);
    dataset.TimeOnIce()->AddRecord(sample);
    EXPECT_TRUE(context.HasClockData());
    EXPECT_FALSE(context.ClockIsRunning(9999));
    EXPECT_TRUE(context.ClockIsRunning(10499));
    EXPECT_FALSE(context.ClockIsRunning(15000));
    EXPECT_TRUE(context.ClockIsRunning(20000));
    EXPECT_EQ(context.ClockTimeInS(15000), 1200);
    // Before the first sample the clock time is 0.
    EXPECT_EQ(context.ClockTimeInS(9999), 0);
}

// The penalty area comes from the dataset's field; without a dataset there is none and the clock
// time is 0.
TEST(ModelCalculationContextTest, PenaltyAreaAndClockTimeOfTheDataset) {
    TqelDataset dataset;
    dataset.Field()->setIcehockeyPenaltyArea(ipaNegY);
    TqelTransponderData transponder(&dataset, false);
    EXPECT_EQ(ModelCalculationContext(&transponder).IcehockeyPenaltyArea(), ipaNegY);
    TqelTransponderData alone(nullptr, false);
    EXPECT_EQ(ModelCalculationContext(&alone).IcehockeyPenaltyArea(), ipaNone);
    EXPECT_EQ(ModelCalculationContext(&alone).ClockTimeInS(1000), 0);
}

}  // namespace
}  // namespace qel::test
