#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "analysis/framework/model_calculation_context.h"
#include "model/groups/event.h"
#include "model/groups/groups_fixture.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

namespace qel::test {
namespace {

// The ballSlots whose byte (chosen by aField) equals aValue, as "first-last" runs.
QString RunsOf(const std::vector<RqelBallData>& aSlots, uint8_t RqelBallData::*aField,
               uint8_t aValue) {
    QStringList runs;
    size_t i = 0;
    while (i < aSlots.size()) {
        if (aSlots[i].*aField != aValue) {
            ++i;
            continue;
        }
        const size_t first = i;
        while (i < aSlots.size() && aSlots[i].*aField == aValue) {
            ++i;
        }
        runs << QStringLiteral("%1-%2").arg(first).arg(i - 1);
    }
    return runs.join(QLatin1Char(' '));
}

class BallState : public GroupsFixture {
protected:
    std::vector<RqelBallData> Slots() const { return dataset.CopyBallData().Slots; }
};

TEST_F(BallState, HolderAndTeamMarksAsOneTable) {
    ASSERT_EQ(dataset.BallPossesionTimeFrame(), 10);
    dataset.SetPlayerWithBall(95, 130, 7);
    dataset.SetTeamWithBall(95, 130, 3);
    // Holder marks include the end's slot, team marks stop before the slot starting at it.
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TransponderID, 7), QStringLiteral("9-13"));
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TeamID, 3), QStringLiteral("9-12"));
    EXPECT_EQ(Slots().size(), 14u);

    // A negative begin starts at slot 0 for both.
    dataset.SetPlayerWithBall(-30, 15, 8);
    dataset.SetTeamWithBall(-30, 15, 4);
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TransponderID, 8), QStringLiteral("0-1"));
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TeamID, 4), QStringLiteral("0-1"));

    // Ids as their low byte: 300 finds transponder 44; 0x102 is team 2.
    EXPECT_EQ(dataset.PlayerWithBall(95), nullptr);  // no transponder 7 yet
    TqelTransponderData* tp44 = UpTo(44);
    EXPECT_EQ(dataset.PlayerWithBall(95), dataset.GetTransponderByTP(7));
    EXPECT_EQ(dataset.PlayerWithBall(50), nullptr);  // no holder
    dataset.SetPlayerWithBall(200, 209, 300);
    dataset.SetTeamWithBall(200, 220, 0x102);
    EXPECT_EQ(Slots()[20].TransponderID, 44);
    EXPECT_EQ(dataset.PlayerWithBall(205), tp44);
    EXPECT_EQ(dataset.BallPossesion(215), bpAway);
    dataset.SetTeamWithBall(220, 230, 1);
    EXPECT_EQ(dataset.BallPossesion(225), bpHome);
    EXPECT_EQ(dataset.BallPossesion(95), bpNone);  // team 3
    // The transition comes first.
    dataset.SetTransition(220, 220, 2);
    dataset.SetTransition(200, 200, 1);
    EXPECT_EQ(dataset.BallPossesion(225), bpH2A);
    EXPECT_EQ(dataset.BallPossesion(205), bpA2H);
    dataset.SetTransition(200, 200, 7);
    EXPECT_EQ(dataset.BallPossesion(205), bpNone);

    // Slot 23 (the end 230's) is the last: it answers, but its data is never handed out.
    ASSERT_EQ(Slots().size(), 24u);
    dataset.SetPlayerWithBall(230, 230, 44);
    dataset.SetTransition(230, 230, 1);
    EXPECT_EQ(dataset.PlayerWithBall(239), tp44);
    EXPECT_EQ(dataset.BallPossesion(239), bpA2H);
    ASSERT_NE(dataset.BallPossesionData(22), nullptr);
    EXPECT_EQ(dataset.BallPossesionData(22)->TeamID, 1);
    EXPECT_EQ(dataset.BallPossesionData(23), nullptr);
    EXPECT_EQ(dataset.BallPossesionData(-1), nullptr);
    // Beyond the ballSlots and before them.
    EXPECT_EQ(dataset.BallPossesion(240), bpNone);
    EXPECT_EQ(dataset.PlayerWithBall(240), nullptr);
    EXPECT_EQ(dataset.BallPossesion(-5), bpNone);
    EXPECT_EQ(dataset.PlayerWithBall(-5), nullptr);
    EXPECT_EQ(dataset.BallPossTeamExtern(0), 0);
    EXPECT_EQ(dataset.BallAliveExtern(0), 0);

    // An end of 2^31 - 1 lengthens only up to the raw-time range.
    dataset.SetPlayerWithBall(26843540, std::numeric_limits<int32_t>::max(), 9);
    dataset.SetTeamWithBall(26843540, std::numeric_limits<int32_t>::max(), 9);
    const std::vector<RqelBallData> ballSlots = Slots();
    ASSERT_EQ(ballSlots.size(), 26843545u / 10 + 1);
    EXPECT_EQ(ballSlots.back().TransponderID, 9);
    EXPECT_EQ(ballSlots.back().TeamID, 9);
}

TEST_F(BallState, OutsideLineByFrameRate) {
    dataset.setDurationInMS(500);
    dataset.setBallPossessionExternalFramerate(25);
    EXPECT_EQ(dataset.BallPossessionExternalFramerate(), 40);
    EXPECT_EQ(dataset.CopyBallData().External.size(), 13u);
    dataset.BallPossessionExternal(1000, 3, 1);
    ASSERT_EQ(dataset.CopyBallData().External.size(), 26u);
    EXPECT_EQ(dataset.BallPossTeamExtern(1000), 3);
    EXPECT_EQ(dataset.BallAliveExtern(1039), 1);
    EXPECT_EQ(dataset.BallAliveExtern(1040), 0);
    EXPECT_EQ(dataset.BallAliveExtern(999), 0);
    EXPECT_EQ(dataset.BallAliveExtern(-1), 0);
    // The combined read answers what the three single reads answer.
    dataset.SetTeamWithBall(0, 2000, 2);
    for (int32_t t : {-1, 0, 999, 1000, 1039, 1040, 5000}) {
        const TqelDataset::BallStateAtTime state = dataset.BallStateAt(t);
        EXPECT_EQ(state.Possession, dataset.BallPossesion(t)) << t;
        EXPECT_EQ(state.TeamExtern, dataset.BallPossTeamExtern(t)) << t;
        EXPECT_EQ(state.AliveExtern, dataset.BallAliveExtern(t)) << t;
    }
    // Times outside the raw range are ignored.
    dataset.BallPossessionExternal(-40, 5, 5);
    dataset.BallPossessionExternal(std::numeric_limits<int32_t>::max(), 5, 5);
    EXPECT_EQ(dataset.CopyBallData().External.size(), 26u);
    EXPECT_EQ(dataset.BallAliveExtern(0), 0);

    for (int32_t rate : {0, 1001, -1}) {
        EXPECT_THROW(dataset.setBallPossessionExternalFramerate(rate), EZeroDivide) << rate;
        EXPECT_EQ(dataset.BallPossessionExternalFramerate(), 40);
        EXPECT_EQ(dataset.CopyBallData().External.size(), 26u);
    }
    // 1000 frames per second: one ms each, sized to the duration.
    dataset.setBallPossessionExternalFramerate(1000);
    EXPECT_EQ(dataset.CopyBallData().External.size(), 501u);
    EXPECT_EQ(dataset.BallAliveExtern(40), 0);

    // Without a frame rate nothing is stored and both readers answer 0.
    TqelDataset fresh;
    fresh.BallPossessionExternal(1000, 3, 1);
    EXPECT_TRUE(fresh.CopyBallData().External.empty());
    EXPECT_EQ(fresh.BallPossTeamExtern(1000), 0);
    EXPECT_EQ(fresh.BallAliveExtern(1000), 0);
}

TEST_F(BallState, InitClearsOneGamesSpanAndKeepsTheOthers) {
    TqelGame* game = Match();  // 0 to 60 s
    TqelGame* later = dataset.addGame(0, gameMatch, -1, QStringLiteral("Later"));
    later->AddPart(QString(), -1, 100000, 120000, true);
    dataset.SetPlayerWithBall(0, 130000, 5);
    dataset.InitPlayerWithBallData(later);
    std::vector<RqelBallData> ballSlots = dataset.CopyBallData().Slots;
    // Sized from the duration of an hour.
    ASSERT_EQ(ballSlots.size(), 360002u);
    EXPECT_EQ(RunsOf(ballSlots, &RqelBallData::TransponderID, 5),
              QStringLiteral("0-9999 12001-13000"));
    dataset.InitPlayerWithBallData(game);
    ballSlots = dataset.CopyBallData().Slots;
    EXPECT_EQ(RunsOf(ballSlots, &RqelBallData::TransponderID, 5),
              QStringLiteral("6001-9999 12001-13000"));
}

// Team 0 holds transponders 1 and 2, team 1 holds 3 and 4; 5 is in no team.
class TeamPossession : public BallState {
protected:
    TeamPossession() {
        UpTo(5);
        game = Match();
        for (int32_t tpid = 1; tpid <= 4; ++tpid) {
            game->GetTeam(tpid <= 2 ? 0 : 1)->NewMember(tpid);
        }
        home = static_cast<uint8_t>(game->GetTeam(0)->ID());
        away = static_cast<uint8_t>(game->GetTeam(1)->ID());
        dataset.InitPlayerWithBallData(game);
    }
    // Holder marks by slot, one slot each.
    void Hold(int32_t aFirstSlot, int32_t aLastSlot, int32_t aTPid) {
        dataset.SetPlayerWithBall(aFirstSlot * 10, aLastSlot * 10, aTPid);
    }

    TqelGame* game = nullptr;
    uint8_t home = 0;
    uint8_t away = 0;
};

TEST_F(TeamPossession, BackFillWalkAndGoBackAtEachChangeOfTeam) {
    ASSERT_NE(home, away);
    Hold(500, 509, 1);
    Hold(520, 529, 2);  // same team: no event
    Hold(560, 569, 3);  // away takes it from the last home touch at slot 529
    Hold(580, 580, 5);  // in no team: passed over
    Hold(600, 609, 4);
    Hold(650, 650, 1);  // home again from slot 609
    dataset.getTransponder(1)->SetTempPosition(5290, 12.5, -3.25);
    dataset.AnalyseTeamPossession(game);

    const std::vector<RqelBallData> ballSlots = Slots();
    EXPECT_EQ(RunsOf(ballSlots, &RqelBallData::TeamID, home),
              QStringLiteral("0-528 609-%1").arg(ballSlots.size() - 1));
    EXPECT_EQ(RunsOf(ballSlots, &RqelBallData::TeamID, away), QStringLiteral("529-608"));

    ASSERT_EQ(dataset.EventCount(), 2);
    struct Expected {
        int32_t Start;
        int32_t Athlete;
        int32_t Target;
        TqelEventKind Kind;
        const char* Label;
    } expected[] = {{5290, 2, 3, evkTransitionH2A, "[Transition H-A]"},
                    {6090, 4, 1, evkTransitionA2H, "[Transition A-H]"}};
    for (int32_t i = 0; i < 2; ++i) {
        const TqelEvent* event = dataset.GetEvent(i);
        const Expected& e = expected[i];
        EXPECT_EQ(event->Source(), 1);
        EXPECT_EQ(event->TimeStart(), e.Start);
        EXPECT_EQ(event->TimeEnd(), e.Start);
        EXPECT_EQ(event->AthleteID(), e.Athlete);
        EXPECT_EQ(event->TargetID(), e.Target);
        EXPECT_EQ(event->EventKind(), e.Kind);
        EXPECT_EQ(event->Labels(), QStringList{QString::fromLatin1(e.Label)});
        EXPECT_EQ(event->TeamID(), 0);
        EXPECT_EQ(event->PartID(), 0);
    }
    EXPECT_DOUBLE_EQ(dataset.GetEvent(0)->XinM(), 12.5);
    EXPECT_DOUBLE_EQ(dataset.GetEvent(0)->YinM(), -3.25);
}

TEST_F(TeamPossession, NothingWithoutHolderOrTeams) {
    dataset.AnalyseTeamPossession(game);
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TeamID, 0),
              QStringLiteral("0-%1").arg(Slots().size() - 1));

    TqelGame* teamless = dataset.addGame(0, gameMatch, -1, QStringLiteral("No teams"));
    while (teamless->TeamCount() > 0) {
        teamless->DeleteTeam(0);
    }
    Hold(10, 20, 1);
    dataset.AnalyseTeamPossession(teamless);
    EXPECT_EQ(RunsOf(Slots(), &RqelBallData::TeamID, 0),
              QStringLiteral("0-%1").arg(Slots().size() - 1));
    EXPECT_EQ(dataset.EventCount(), 0);
}

// Run under ThreadSanitizer: the analyses read the state while both lines grow.
TEST_F(BallState, ReadsWhileBothLinesLengthen) {
    dataset.setBallPossessionExternalFramerate(25);
    std::atomic<bool> done{false};
    std::atomic<int32_t> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            (void)dataset.BallPossesion(reads * 1000);
            (void)dataset.BallAliveExtern(reads * 1000);
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // A second a step, far below the longest time the lines hold. Ten times on the way the
    // writer waits for one more read, so the reads fall among the writes however the threads
    // are scheduled, and the lines end where the checks below expect them.
    constexpr int32_t kSteps = 1000;
    constexpr int32_t kReadPoints = 10;
    static_assert(kSteps * 1000 < TqelTransponderData::MaxSampleTimeInMS);
    int32_t end = 0;
    for (int32_t step = 1; step <= kSteps; ++step) {
        end += 1000;
        dataset.SetPlayerWithBall(end - 1000, end, 1);
        dataset.SetTeamWithBall(end - 1000, end, 1);
        dataset.BallPossessionExternal(end, 1, 1);
        if (step % (kSteps / kReadPoints) == 0) {
            const int32_t readsBefore = step / (kSteps / kReadPoints);
            while (reads.load() < readsBefore) {
                std::this_thread::yield();
            }
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(dataset.BallPossesion(end - 1), bpHome);
    EXPECT_EQ(dataset.BallAliveExtern(end), 1);
}

// The soccer step of the calculations reads the possession through the model's context.
TEST_F(TeamPossession, SoccerStepCreditsPossessionByTeam) {
    dataset.setSportType(sportSoccer);
    ModelCalculationContext homeContext(dataset.GetTransponderByTP(1));
    ModelCalculationContext awayContext(dataset.GetTransponderByTP(3));
    // Slots 0 to 3: team 1, team 2, transition to home, transition to away.
    dataset.SetTeamWithBall(0, 10, 1);
    dataset.SetTeamWithBall(10, 20, 2);
    dataset.SetTransition(20, 20, 1);
    dataset.SetTransition(30, 30, 2);
    struct Case {
        int32_t Time;
        bool Home;
        bool Away;
    } cases[] = {{5, true, false},
                 {15, false, true},
                 {25, true, false},
                 {35, false, true},
                 {45, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(homeContext.GameContextAt(c.Time).TeamHasPossession, c.Home) << c.Time;
        EXPECT_EQ(awayContext.GameContextAt(c.Time).TeamHasPossession, c.Away) << c.Time;
        EXPECT_TRUE(homeContext.GameContextAt(c.Time).BallAlive);
    }

    // Outside data: the team by its id, the ball alive from the outside line; dead without it.
    dataset.setDataSource(4);
    dataset.setBallPossessionExternalFramerate(25);
    dataset.BallPossessionExternal(0, away, 1);
    dataset.BallPossessionExternal(40, home, 0);
    EXPECT_FALSE(homeContext.GameContextAt(5).TeamHasPossession);
    EXPECT_TRUE(awayContext.GameContextAt(5).TeamHasPossession);
    EXPECT_TRUE(awayContext.GameContextAt(5).BallAlive);
    EXPECT_TRUE(homeContext.GameContextAt(45).TeamHasPossession);
    EXPECT_FALSE(homeContext.GameContextAt(45).BallAlive);
    EXPECT_FALSE(homeContext.GameContextAt(85).TeamHasPossession);
    EXPECT_FALSE(awayContext.GameContextAt(85).TeamHasPossession);
    EXPECT_FALSE(awayContext.GameContextAt(85).BallAlive);
}

}  // namespace
}  // namespace qel::test
