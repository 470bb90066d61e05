// Running a team calculation: Execute's stepping and failures, the ball state a step hands on,
// the averages, vertical compactness, Init from a definition, and a run through a real team
// that is written and read back.

#include <QBuffer>
#include <QtEndian>
#include <cmath>
#include <stdexcept>

#include "analysis/shape/group_calculation.h"
#include "analysis/shape/team_analyses.h"
#include "database/analysis/analyze_definitions.h"
#include "foundation/model_interfaces.h"
#include "model/groups/team_shape_fixture.h"
#include "platform/binary_stream.h"
#include "platform/crash_reporter.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// A team whose values are given per time: extents, area, direction and member positions
// (unsorted, as a group hands them). With Group set, the dataset is reached through it.
class TeamCalcScriptedTeam : public IqelGroupData {
public:
    // Each hook defaults to zero or no direction, so a test scripts only the values it checks; the
    // calculation calls them with the step's time.
    std::function<double(int32_t)> Length = [](int32_t) { return 0.0; };
    std::function<double(int32_t)> Width = [](int32_t) { return 0.0; };
    std::function<double(int32_t)> Area = [](int32_t) { return 0.0; };
    std::function<TqelPlayDirection(int32_t)> Direction = [](int32_t) { return pldNone; };
    // X in m of each member, the TP id its index + 1.
    std::function<QList<double>(int32_t)> MemberX = [](int32_t) { return QList<double>(); };
    // With Group null there is no dataset to reach, so no outside ball data can be read and GetID
    // falls back to ID.
    TqelGroup* Group = nullptr;
    int32_t ID = 1;

    TqelGroup* GetGroupVaruza() override { return Group; }
    int32_t GetID() override { return Group ? Group->ID() : ID; }
    double calcGroupLength(int32_t aTime) override { return Length(aTime); }
    double calcGroupWidth(int32_t aTime) override { return Width(aTime); }
    double calcGroupArea(int32_t aTime) override { return Area(aTime); }
    TqelPlayDirection CurrentPlayDirection(int32_t aTime) override { return Direction(aTime); }
    // Rebuilds the array on each call and gives every member Y 5 and on-field, so only X varies;
    // four X values give TP ids 1 to 4 and a return of 4.
    int32_t IndexMemberPositions(int32_t aTime, TqelCalculatedPositionArray& anArray,
                                 bool) override {
        anArray.resize(0);
        const QList<double> xs = MemberX(aTime);
        for (qsizetype i = 0; i < xs.size(); ++i) {
            RqelCalculatedPosition p;
            p.XinM = xs[i];
            p.YinM = 5;
            p.TransponderID = static_cast<int32_t>(i + 1);
            p.OnField = true;
            anArray.append(p);
        }
        return static_cast<int32_t>(anArray.size());
    }
};

// One recorded ProcessTimeFrame call; defaulted equality lets a whole list of steps be compared at
// once.
struct TeamCalcProbeStep {
    int32_t Time;
    TqelPlayDirection Direction;
    bool Possession;
    bool Alive;
    bool operator==(const TeamCalcProbeStep&) const = default;
};

// Records its steps; the step at RaiseAt raises (a std::exception unless RaiseOther).
class TeamCalcProbe : public TqelGroupCalcVaruza {
public:
    using TqelGroupCalcVaruza::TqelGroupCalcVaruza;
    QList<TeamCalcProbeStep> Steps;
    // -1 matches no step time used in these tests, so by default every step runs.
    int32_t RaiseAt = -1;
    bool RaiseOther = false;
    // The counters let tests check that Finalize runs once per Execute even when the run ends
    // early.
    int32_t InitCount = 0;
    int32_t FinalizeCount = 0;

    bool Init() override {
        ++InitCount;
        return true;
    }
    void ProcessTimeFrame(int32_t aTime, TqelPlayDirection aDirection, bool aPossession,
                          bool anAlive) override {
        // Raises before recording, so the failing step is absent from Steps.
        if (aTime == RaiseAt) {
            if (RaiseOther) {
                throw 42;
            }
            throw std::runtime_error("probe fault");
        }
        Steps.append({aTime, aDirection, aPossession, anAlive});
    }
    // The stream hooks do nothing, so a probe adds no bytes to a written block.
    void ReadFromStream(qel::BinaryReader&, uint8_t) override {}
    void writeToStream(qel::BinaryWriter&) const override {}
    void Finalize() override { ++FinalizeCount; }
};

QList<int32_t> TeamCalcStepTimes(const TeamCalcProbe& aProbe) {
    QList<int32_t> times;
    for (const TeamCalcProbeStep& step : aProbe.Steps) {
        times << step.Time;
    }
    return times;
}

// Serializes aCalc into a byte array so tests can compare whole blocks or read fields at fixed
// offsets.
QByteArray TeamCalcBlock(const TqelGroupCalculation& aCalc) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    BinaryWriter writer(buffer);
    aCalc.writeToStream(writer);
    return data;
}

class TeamCalculation : public ::testing::Test {
protected:
    void SetUp() override {
        // Crash reports raised by failing steps are written into the temporary folder; TearDown
        // clears the name again.
        CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    }
    void TearDown() override { CrashReporter::SetLogFileName(QString()); }

    // The calculation over [aBegin, anEnd) of the scripted team, with one probe.
    TeamCalcProbe& Setup(int32_t aBegin, int32_t anEnd, TqeldbAnalyzeDef* aDefinition = nullptr) {
        // The cancel callback reads the first probe's step count: with cancelAfter 3 it turns true
        // once steps 0, 10 and 20 are recorded, so the step at 30 never runs; -1 disables it.
        calc.Init(0, 0, 0, team.GetID(), &team, aDefinition, aBegin, anEnd,
                  [this] { return cancelAfter >= 0 && steps() >= cancelAfter; });
        return AddProbe();
    }
    TeamCalcProbe& AddProbe() {
        // The calculation takes ownership; probes keeps a raw pointer that stays valid while calc
        // holds the object.
        auto probe = std::make_unique<TeamCalcProbe>(&calc);
        TeamCalcProbe& result = *probe;
        calc.AddGroupCalcVaruza(std::move(probe));
        probes.push_back(&result);
        return result;
    }
    int32_t steps() const { return static_cast<int32_t>(probes.front()->Steps.size()); }

    TempFolder folder;
    TeamCalcScriptedTeam team;
    TqelGroupCalculation calc{nullptr, 0, 0, 0, nullptr, nullptr, 0, 0, {}};
    // Built empty; Setup supplies team, range and definition through Init, and Execute refuses
    // until a team is set.
    std::vector<TeamCalcProbe*> probes;
    int32_t cancelAfter = -1;
};

TEST_F(TeamCalculation, ExecuteStepsFromTheBeginRoundedHalfToEvenUpToTheEnd) {
    struct Case {
        int32_t Begin, End, Step;
        QList<int32_t> Times;
    };
    // The first step is Begin / Step rounded half to even, times Step, and steps run while below
    // End: 149/100 = 1.49 gives 100, -150/100 = -1.5 gives -200, and 50..10 starts at 50, already
    // past End.
    const Case cases[] = {
        {25, 60, 10, {20, 30, 40, 50}},  // 2.5 steps rounds down to 2
        {35, 60, 10, {40, 50}},          // 3.5 rounds up to 4
        {149, 400, 100, {100, 200, 300}},
        {-150, 0, 100, {-200, -100}},
        {15, 20, 10, {}},  // the first step lies at the end: nothing runs, still finalized
        {50, 10, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Begin << ".." << c.End << " by " << c.Step);
        // Clearing the fixture's list keeps steps() on this case's probe; fresh gives each case an
        // untouched calculation.
        probes.clear();
        TqelGroupCalculation fresh{nullptr, 0, 0, 0, nullptr, nullptr, 0, 0, {}};
        fresh.Init(0, 0, 0, 0, &team, nullptr, c.Begin, c.End, {});
        auto probe = std::make_unique<TeamCalcProbe>(&fresh);
        TeamCalcProbe& p = *probe;
        fresh.AddGroupCalcVaruza(std::move(probe));
        EXPECT_TRUE(fresh.Execute(c.Step));
        EXPECT_EQ(TeamCalcStepTimes(p), c.Times);
        EXPECT_EQ(p.FinalizeCount, 1);
        // A completed run records the step width and still leaves the results marked as needing
        // recalculation.
        EXPECT_EQ(fresh.TimeFrame(), c.Step);
        EXPECT_TRUE(fresh.RecalculationNeeded());
    }
}

TEST_F(TeamCalculation, ExecuteRefusesWithoutStepOrTeamAndSkipsFreshResults) {
    TeamCalcProbe& probe = Setup(0, 100);
    // A step of zero or less is refused and leaves the mark set.
    EXPECT_FALSE(calc.Execute(0));
    EXPECT_FALSE(calc.Execute(-10));
    EXPECT_TRUE(calc.RecalculationNeeded());

    // No team was passed, so Execute refuses even with a valid step.
    TqelGroupCalculation teamless{nullptr, 0, 0, 0, nullptr, nullptr, 0, 100, {}};
    EXPECT_FALSE(teamless.Execute(10));

    // With results marked fresh, Execute succeeds without stepping or finalizing anything.
    calc.setRecalculationNeeded(false);
    EXPECT_TRUE(calc.Execute(10));
    EXPECT_FALSE(calc.RecalculationNeeded());
    EXPECT_TRUE(probe.Steps.isEmpty());
    EXPECT_EQ(probe.FinalizeCount, 0);
}

TEST_F(TeamCalculation, AFailingStepEndsTheRunAfterReportingAndStillFinalizes) {
    TeamCalcProbe& first = Setup(0, 100);
    TeamCalcProbe& second = AddProbe();
    // The first probe raises at 30; the second, added after it, also misses 30 and every later
    // step, so one failure stops all objects from that step on.
    first.RaiseAt = 30;
    const int64_t reports = CrashReporter::ReportCount();
    EXPECT_FALSE(calc.Execute(10));
    EXPECT_EQ(CrashReporter::ReportCount(), reports + 1);
    EXPECT_EQ(TeamCalcStepTimes(first), QList<int32_t>({0, 10, 20}));
    EXPECT_EQ(TeamCalcStepTimes(second), QList<int32_t>({0, 10, 20}));
    EXPECT_EQ(first.FinalizeCount, 1);
    EXPECT_EQ(second.FinalizeCount, 1);
    EXPECT_TRUE(calc.RecalculationNeeded());

    // Only the exception family is caught.
    first.RaiseAt = 0;
    first.RaiseOther = true;
    // An int is not a std::exception, so it passes out of Execute.
    EXPECT_THROW(calc.Execute(10), int);
}

TEST_F(TeamCalculation, ACancelEndsTheRunAndFinalizes) {
    TeamCalcProbe& probe = Setup(0, 1000);
    // Cancel is checked before each step: after three recorded steps the run stops before 30, and
    // Execute still reports success.
    cancelAfter = 3;
    EXPECT_TRUE(calc.Execute(10));
    EXPECT_EQ(TeamCalcStepTimes(probe), QList<int32_t>({0, 10, 20}));
    EXPECT_EQ(probe.FinalizeCount, 1);
    EXPECT_TRUE(calc.RecalculationNeeded());
}

TEST_F(TeamCalculation, WithoutOutsideBallDataEveryStepIsAliveAndOwnPossession) {
    // Direction is asked of the team per step: 100 is left to right, 200 and 300 right to left.
    team.Direction = [](int32_t t) { return t < 200 ? pldLeftToRight : pldRightToLeft; };
    TqelGroup datasetless(nullptr, 4, gtGame);
    // Neither no group nor a group without a dataset gives outside ball data.
    for (TqelGroup* group : {static_cast<TqelGroup*>(nullptr), &datasetless}) {
        team.Group = group;
        probes.clear();
        TeamCalcProbe& probe = Setup(100, 400);
        ASSERT_TRUE(calc.Execute(100));
        EXPECT_EQ(probe.Steps, QList<TeamCalcProbeStep>({{100, pldLeftToRight, true, true},
                                                         {200, pldRightToLeft, true, true},
                                                         {300, pldRightToLeft, true, true}}));
        // Possession time adds the step width for each alive own step: 3 × 100 = 300.
        EXPECT_EQ(calc.TimeInPossessionMS(), 300);
        EXPECT_EQ(calc.TimeOppPossessionMS(), 0);
    }
}

TEST_F(TeamCalculation, OutsideBallDataDecideAliveAndSideByTheTeamsID) {
    TqelDataset dataset;
    dataset.setDurationInMS(10000);
    TqelGroup* own = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"))->GetTeam(0);
    const auto ownID = static_cast<uint8_t>(own->ID());
    ASSERT_NE(ownID, 0);  // slots without data name team 0
    dataset.setBallPossessionExternalFramerate(10);
    // Slots of 100 ms: own alive, other alive, own dead, other dead, own alive, nothing.
    const uint8_t teams[] = {ownID, uint8_t(ownID + 1), ownID, uint8_t(ownID + 1), ownID};
    const uint8_t alive[] = {1, 1, 0, 0, 1};
    for (int32_t slot = 0; slot < 5; ++slot) {
        dataset.BallPossessionExternal(slot * 100, teams[slot], alive[slot]);
    }
    team.Group = own;
    TeamCalcProbe& probe = Setup(0, 600);

    // Outside data is read only with source 4, as the later part of the test shows.
    dataset.setDataSource(4);
    ASSERT_TRUE(calc.Execute(100));
    // Possession is true where the slot names the own team's ID; the empty sixth slot names team
    // 0, neither alive nor own.
    EXPECT_EQ(probe.Steps, QList<TeamCalcProbeStep>({{0, pldNone, true, true},
                                                     {100, pldNone, false, true},
                                                     {200, pldNone, true, false},
                                                     {300, pldNone, false, false},
                                                     {400, pldNone, true, true},
                                                     {500, pldNone, false, false}}));
    // Only alive steps count: own at 0 and 400 give 200, the other team at 100 gives 100; the dead
    // steps at 200 and 300 count for neither side.
    EXPECT_EQ(calc.TimeInPossessionMS(), 200);
    EXPECT_EQ(calc.TimeOppPossessionMS(), 100);

    // Any other source leaves the outside data unread.
    dataset.setDataSource(1);
    // Re-Init clears the totals rather than adding to them; with the outside data unread, every
    // step counts as alive own possession: 6 × 100 = 600.
    calc.Init(0, 0, 0, 0, &team, nullptr, 0, 600, {});
    probe.Steps.clear();
    ASSERT_TRUE(calc.Execute(100));
    EXPECT_EQ(calc.TimeInPossessionMS(), 600);
    EXPECT_EQ(calc.TimeOppPossessionMS(), 0);
}

// --- Averages ---

class TeamCalcAverages : public TeamCalculation {
protected:
    // All three averages are enabled, so Init creates area, width and length objects.
    TeamCalcAverages() {
        definition.setTeamAvgArea(true);
        definition.setTeamAvgWidth(true);
        definition.setTeamAvgLength(true);
    }
    TqeldbAnalyzeDef definition{nullptr};
};

TEST_F(TeamCalcAverages, WholeUnitsPerStepRoundedHalfToEvenAreAveragedPerSide) {
    // Each value is rounded to a whole unit half to even before averaging: 20.4 gives 20, 21.5
    // gives 22, 30.5 gives 30, 31.5 gives 32.
    team.Width = [](int32_t t) { return t == 0 ? 20.4 : 21.5; };
    team.Length = [](int32_t t) { return t == 0 ? 30.5 : 31.5; };
    team.Area = [](int32_t) { return 100.5; };
    Setup(0, 200, &definition);
    ASSERT_TRUE(calc.Execute(100));
    EXPECT_EQ(calc.Width()->AvgWidthPoss(), 21);    // (20 + 22) / 2
    EXPECT_EQ(calc.Length()->AvgLengthPoss(), 31);  // (30 + 32) / 2
    // 100.5 rounds to 100 at each step, a total of 200 over the two possession steps; no opponent
    // steps leave the opponent divider and average at 0.
    EXPECT_EQ(calc.Area()->AvgAreaPoss(), 100);
    EXPECT_EQ(calc.Area()->TotalPossession(), 200);
    EXPECT_EQ(calc.Width()->DeviderPossession(), 2);
    EXPECT_EQ(calc.Width()->DeviderOpponent(), 0);
    EXPECT_EQ(calc.Width()->AvgWidthOpp(), 0);
}

TEST_F(TeamCalcAverages, DeadBallStepsCountNowhereAndTheOpponentsStepsApart) {
    // An empty range only creates the objects; steps are then fed by hand to the width object.
    Setup(0, 0, &definition);
    team.Width = [](int32_t t) { return t / 10.0; };
    TqelTeamAvgWidth& width = *calc.Width();
    // t / 10 gives width 10 at 100 (own, alive) and 20 and 40 for the opponent's alive steps; both
    // dead steps at 800 are skipped: own average 10, opponent (20 + 40) / 2 = 30.
    width.ProcessTimeFrame(100, pldNone, true, true);
    width.ProcessTimeFrame(200, pldNone, false, true);
    width.ProcessTimeFrame(400, pldNone, false, true);
    width.ProcessTimeFrame(800, pldNone, true, false);
    width.ProcessTimeFrame(800, pldNone, false, false);
    EXPECT_EQ(width.AvgWidthPoss(), 10);
    EXPECT_EQ(width.AvgWidthOpp(), 30);
    EXPECT_EQ(width.DeviderOpponent(), 2);
}

TEST_F(TeamCalcAverages, AValueThatIsNoNumberFailsTheStepForTheLaterObjects) {
    // Area is NaN only at 100, so step 0 succeeds and step 100 fails; the run ends there and 200
    // never runs.
    team.Area = [](int32_t t) { return t == 100 ? std::nan("") : 50.0; };
    team.Width = [](int32_t) { return 20.0; };
    Setup(0, 300, &definition);
    const int64_t reports = CrashReporter::ReportCount();
    EXPECT_FALSE(calc.Execute(100));
    EXPECT_EQ(CrashReporter::ReportCount(), reports + 1);
    // The area comes first: width and length miss the failing step.
    EXPECT_EQ(calc.Area()->DeviderPossession(), 1);
    // Each object thus has exactly one counted step, the one at 0.
    EXPECT_EQ(calc.Width()->DeviderPossession(), 1);
    EXPECT_EQ(calc.Length()->DeviderPossession(), 1);
}

// --- Vertical compactness ---

class TeamCalcVertical : public TeamCalculation {
protected:
    TeamCalcVertical() {
        definition.setTeamCalcVertCompactness(true);
        // 40000 mm is a 40 m limit; a team longer than that counts as stretched.
        definition.setTeamVertCompMaxLengthMM(40000);
        definition.setTeamVertCompMinTimeMS(2000);
    }
    // Runs [9000, 14000) in 100 ms steps.
    TqelTeamVerticalCompactness& Run() {
        Setup(9000, 14000, &definition);
        EXPECT_TRUE(calc.Execute(100));
        return *calc.VerticalCompactness();
    }
    TqeldbAnalyzeDef definition{nullptr};
};

TEST_F(TeamCalcVertical, APeriodIsKeptWhenItLastsLongerThanTheMinimum) {
    struct Case {
        int32_t LastStretched;
        int32_t Kept;
    };
    // Stretched to 45 m from 10000 up to the last stretched step, compact after it.
    for (const Case c : {Case{12500, 1}, Case{11900, 0}, Case{12000, 0}, Case{12100, 1}}) {
        SCOPED_TRACE(c.LastStretched);
        probes.clear();
        // Member X values 1 and 46 make the team 45 m long, stretched; with 30 as the front it is
        // 29 m, compact.
        team.MemberX = [c](int32_t t) {
            const bool stretched = t >= 10000 && t <= c.LastStretched;
            return QList<double>({20, 1, stretched ? 46.0 : 30.0, 10});
        };
        // The duration is the last stretched step minus 10000 and must exceed 2000: 2500 and 2100
        // are kept, 1900 and exactly 2000 are not.
        TqelTeamVerticalCompactness& vertical = Run();
        EXPECT_EQ(vertical.MaxLengthM(), 40);
        EXPECT_EQ(vertical.MinDuration(), 2000);
        ASSERT_EQ(vertical.Items().size(), size_t(c.Kept));
        if (c.Kept) {
            EXPECT_EQ(vertical.Items()[0]->BeginTimeMS(), 10000);
            // The end is the last stretched step, not the first compact one.
            EXPECT_EQ(vertical.Items()[0]->EndTimeMS(), c.LastStretched);
        }
        // Once the team is compact again the period is closed, so no current item remains.
        EXPECT_EQ(vertical.CurrentItem(), nullptr);
    }
}

TEST_F(TeamCalcVertical, GapsAndLengthOfThePeriodTakeTheirLargestValues) {
    // Rear gap 10, front gap 16 at 10000; later a longer team and a larger rear gap.
    team.MemberX = [](int32_t t) {
        if (t == 10000) {
            return QList<double>({30, 0, 46, 10});  // TP ids 1..4 in this order
        }
        if (t == 10100) {
            return QList<double>({30, 1, 51, 40});  // length 50, gaps 29 and 11
        }
        if (t > 10100 && t <= 12500) {
            return QList<double>({30, 1, 45, 40});
        }
        return QList<double>({20, 1, 30, 10});
    };
    TqelTeamVerticalCompactness& vertical = Run();
    ASSERT_EQ(vertical.Items().size(), 1u);
    const TqelTeamVerticalCompItem& period = *vertical.Items()[0];
    // Sorted X at 10100 are 1, 30, 40, 51: the rear gap of 29 belongs to the rearmost member, TP
    // 2, and beats the earlier front gap of 16.
    EXPECT_EQ(period.MaxDistPlayerM(), 29);
    EXPECT_EQ(period.PlayerMax(), 2);
    EXPECT_EQ(period.MaxDistPlayerTimeMS(), 10100);
    EXPECT_EQ(period.MaxLengthM(), 50);
    EXPECT_EQ(period.MaxLengthTime(), 10100);
    // 2500 spans 10000 to the last stretched step at 12500.
    EXPECT_EQ(period.DurationMS(), 2500);

    // At the first stretched step alone: the front gap wins.
    team.MemberX = [](int32_t) { return QList<double>({30, 0, 46, 10}); };
    // A single step at 0 leaves the period open, so its values are read from CurrentItem.
    Setup(0, 100, &definition);
    calc.Execute(100);
    const TqelTeamVerticalCompItem& open = *calc.VerticalCompactness()->CurrentItem();
    // Sorted X are 0, 10, 30, 46: the front gap of 16 up to TP 3 beats the rear gap of 10, and the
    // length is 46 − 0.
    EXPECT_EQ(open.MaxDistPlayerM(), 16);
    EXPECT_EQ(open.PlayerMax(), 3);
    EXPECT_EQ(open.MaxLengthM(), 46);
}

TEST_F(TeamCalcVertical, StepsWithThreePlayersLeaveThePeriodOpenAndAnOpenOneIsNotKept) {
    team.MemberX = [](int32_t t) {
        // Three members spanning 1 to 50 would be stretched, yet these steps neither end nor
        // restart the period.
        if (t >= 11000 && t < 12000) {
            return QList<double>({1, 50, 10});
        }
        return QList<double>({20, 1, t >= 10000 && t <= 12500 ? 46.0 : 30.0, 10});
    };
    ASSERT_EQ(Run().Items().size(), 1u);
    // The period still runs from 10000 to 12500 across the three-player steps.
    EXPECT_EQ(calc.VerticalCompactness()->Items()[0]->DurationMS(), 2500);

    // Stretched until the run ends: nothing kept, nothing written.
    team.MemberX = [](int32_t t) { return QList<double>({20, 1, t >= 10000 ? 46.0 : 30.0, 10}); };
    // The period is still open when the run ends, so it is dropped and Items stays empty.
    EXPECT_TRUE(Run().Items().empty());
    const QByteArray block = TeamCalcBlock(calc);
    // The vertical block ends the objects: its item count precedes the closing flag.
    EXPECT_EQ(qFromLittleEndian<int32_t>(block.constData() + block.size() - 5), 0);
}

// --- Init ---

TEST_F(TeamCalculation, InitCreatesTheAskedObjectsOnceInTheirOrderAndRestartsThemWhenStale) {
    TqeldbAnalyzeDef definition{nullptr};
    definition.setID(17);
    definition.setTeamAvgArea(true);
    definition.setTeamAvgWidth(true);
    definition.setTeamAvgLength(true);
    definition.setTeamCalcVertCompactness(true);
    definition.setTeamVertCompMaxLengthMM(40000);
    calc.Init(0, 0, 0, 0, &team, &definition, 0, 1000, {});
    EXPECT_EQ(calc.AnalyseID(), 17);
    // GroupCalcVaruzas holds the objects in the order area, width, length, vertical compactness.
    const std::vector<TqelGroupCalcVaruza*> made = {calc.Area(), calc.Width(), calc.Length(),
                                                    calc.VerticalCompactness()};
    ASSERT_EQ(calc.GroupCalcVaruzas().size(), 4u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(calc.GroupCalcVaruzas()[i].get(), made[i]);
    }
    team.Width = [](int32_t) { return 20.0; };
    // Ten steps over 0..1000 give the width a divider of 10, checked after the next Init.
    ASSERT_TRUE(calc.Execute(100));

    // Results fresh: a second Init keeps objects and results.
    calc.setRecalculationNeeded(false);
    definition.setTeamHorzCompMaxLengthMM(9000);  // carried only: does not mark
    calc.Init(0, 0, 0, 0, &team, &definition, 0, 1000, {});
    EXPECT_FALSE(calc.RecalculationNeeded());
    EXPECT_EQ(calc.TeamHorzCompMaxLengthMM(), 9000);
    EXPECT_EQ(calc.Width(), made[1]);
    EXPECT_EQ(calc.GroupCalcVaruzas().size(), 4u);
    // Unchanged vertical values reset nothing, so the ten counted steps survive.
    EXPECT_EQ(calc.Width()->DeviderPossession(), 10);

    // A changed vertical parameter marks and every object starts afresh.
    definition.setTeamVertCompMinTimeMS(3000);
    // A changed vertical parameter resets the totals, width included, while keeping the same
    // objects.
    calc.Init(0, 0, 0, 0, &team, &definition, 0, 1000, {});
    EXPECT_TRUE(calc.RecalculationNeeded());
    EXPECT_EQ(calc.Width()->DeviderPossession(), 0);
    EXPECT_EQ(calc.VerticalCompactness()->MinDuration(), 3000);
    EXPECT_EQ(calc.Width(), made[1]);

    // Without a definition: no analysis id, nothing made.
    TqelGroupCalculation bare{nullptr, 0, 0, 0, nullptr, &definition, 0, 0, {}};
    bare.Init(1, 2, 3, 4, &team, nullptr, 0, 1000, {});
    EXPECT_EQ(bare.AnalyseID(), 0);
    EXPECT_TRUE(bare.GroupCalcVaruzas().empty());
    EXPECT_EQ(bare.DtsID(), 1);
    EXPECT_EQ(bare.GroupID(), 4);
}

TEST_F(TeamCalculation, DurationOfARangeBeyondThe32BitSpanDoesNotOverflow) {
    calc.setBeginTimeInMS(-2'000'000'000);
    calc.setEndTimeInMS(2'000'000'000);
    // Begin and end are 4,000,000,000 ms apart, beyond int32; the expected value is that span
    // computed in 64 bits and narrowed to 32, which is −294,967,296.
    EXPECT_EQ(calc.DurationInMS(), static_cast<int32_t>(int64_t{4'000'000'000}));
}

// --- A run through a real team ---

class TeamCalcOfGroup : public TeamShapeTest {};

TEST_F(TeamCalcOfGroup, ARunFromADefinitionIsCarriedByteForByteAndRepeatsItsTotals) {
    TqelGroup* group = Team();
    Stand(group, 1, -40, 6, 2);  // the keeper counts nowhere
    Stand(group, 2, -20, 5);
    Stand(group, 3, -10, 25);
    Stand(group, 4, 5, -10);
    // Member 5 stands at X 25 until 5000 ms, then at 15: with the field members from −20 the team
    // is 45 m long, then 35 m.
    Track(5, [](int32_t t) { return QPointF(t < 5000 ? 25 : 15, 10); });
    group->NewMember(5);
    TqeldbAnalyzeDef definition{nullptr};
    definition.setTeamAvgArea(true);
    definition.setTeamAvgWidth(true);
    definition.setTeamAvgLength(true);
    definition.setTeamCalcVertCompactness(true);
    definition.setTeamVertCompMaxLengthMM(40000);
    definition.setTeamVertCompMinTimeMS(2000);

    TqelGroupCalculation& calc = *group->GroupCalculation();
    const auto run = [&] {
        // The same Init on each call, so a second run must reproduce the first block exactly.
        calc.Init(7, 8, 9, group->ID(), group, &definition, 0, 10000, {});
        EXPECT_TRUE(calc.Execute(100));
        return TeamCalcBlock(calc);
    };
    const QByteArray first = run();
    // 45 m long for 50 steps, then 35 m; 35 m wide; hull 825 m², then 650 m².
    EXPECT_EQ(calc.Length()->AvgLengthPoss(), 40);
    EXPECT_EQ(calc.Width()->AvgWidthPoss(), 35);
    // (825 + 650) / 2 = 737.5, with 50 steps at each value.
    EXPECT_EQ(calc.Area()->AvgAreaPoss(), 737.5);
    EXPECT_EQ(calc.TimeInPossessionMS(), 10000);
    ASSERT_EQ(calc.VerticalCompactness()->Items().size(), 1u);
    const TqelTeamVerticalCompItem& period = *calc.VerticalCompactness()->Items()[0];
    // Stretched while member 5 stands at 25, which is steps 0 to 4900.
    EXPECT_EQ(period.BeginTimeMS(), 0);
    EXPECT_EQ(period.EndTimeMS(), 4900);
    EXPECT_EQ(period.PlayerMax(), 5);
    // Sorted X are −20, −10, 5, 25: the front gap from 5 to 25 is 20 m and belongs to member 5.
    EXPECT_EQ(period.MaxDistPlayerM(), 20);

    EXPECT_EQ(run(), first);

    // Reading resolves the team from this dataset by the group id stored in the block.
    TqelGroupCalculation read(&dataset, 0, 0, 0, nullptr, nullptr, 0, 0, {});
    QByteArray data = first;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    BinaryReader reader(buffer);
    read.ReadFromStream(reader, TqelGroup::StreamVersion);
    // The block is consumed completely, and writing the read calculation gives the same bytes.
    EXPECT_TRUE(buffer.atEnd());
    EXPECT_EQ(read.Team(), group);
    EXPECT_EQ(TeamCalcBlock(read), first);

    // A block naming no group of the dataset leaves the team unset: nothing runs.
    QByteArray orphan = first;
    // The block begins with the group id, and 999 matches no group.
    qToLittleEndian<int32_t>(999, orphan.data());
    QBuffer orphanBuffer(&orphan);
    orphanBuffer.open(QIODevice::ReadOnly);
    BinaryReader orphanReader(orphanBuffer);
    read.ReadFromStream(orphanReader, TqelGroup::StreamVersion);
    EXPECT_EQ(read.Team(), nullptr);
    EXPECT_TRUE(read.RecalculationNeeded());
    // The team stays unresolved, so Execute refuses.
    EXPECT_FALSE(read.Execute(100));
}

}  // namespace
}  // namespace qel::test
