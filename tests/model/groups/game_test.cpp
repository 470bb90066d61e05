/*
 * Exercises the game model through the groups fixture's dataset: new games of each type with their
 * whole part and teams, how part times push and pull each other and the game's span, lookup of
 * parts and games by time, code and name, copying a game into sliced parts, merging games from
 * another server by GUID, rest times between parts, and what deletions clear. Parts renders a game
 * as one line per part, whole part first, so a game's full state is compared in one expectation. A
 * second fixture on a database file checks the marker rows kept while recording and the flagging
 * of member distance results when a part moves.
 */
#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_info.h"
#include "database/match_analysis_definition.h"
#include "database/sqlite_file_fixture.h"
#include "model/groups/groups_fixture.h"
#include "platform/date_time.h"
#include "platform/exception.h"

namespace {

using qel::test::GroupsFixture;

class GameTest : public GroupsFixture {
protected:
    // "<name> [begin, end] ended" of every part, in list order.
    static QStringList Parts(const TqelGame& aGame) {
        QStringList parts;
        for (int32_t i = 0; i < aGame.PartCount(); ++i) {
            const TqelGamePart& part = *aGame.GetPart(i);
            // The ended suffix appears only for ended parts, so an open part shows its bare span,
            // as in "Second [6000, 6000]".
            parts << QStringLiteral("%1 [%2, %3]%4")
                         .arg(part.PartName())
                         .arg(part.BeginTimeInMS())
                         .arg(part.EndTimeInMS())
                         .arg(part.PartIsEnded() ? QStringLiteral(" ended") : QString());
        }
        return parts;
    }
};

// Each game type gets its own whole-part name and team list; a new game's whole part spans just
// its begin, [1000, 1000], and starts open.
TEST_F(GameTest, NewGamesTheirWholePartAndTeams) {
    struct Case {
        TqelGameType Type;
        const char* WholePart;
        QStringList Teams;
    } cases[] = {{gameNone, "Part 0", {}},
                 {gameExercise, "Whole exercise", {"Team 1"}},
                 {gameMatch, "Whole game", {"Team 1", "Team 2"}}};
    for (const Case& c : cases) {
        TqelGame* game = dataset.addGame(1000, c.Type, -1, QStringLiteral("G"));
        EXPECT_EQ(Parts(*game), QStringList{QStringLiteral("%1 [1000, 1000]").arg(c.WholePart)});
        QStringList teams;
        for (TqelGroup* team : game->Teams()) {
            teams << team->Name();
            // Every team points back at the game that made it.
            EXPECT_EQ(team->Game(), game);
        }
        EXPECT_EQ(teams, c.Teams) << int(c.Type);
        // The two bounds differ: one past the last team gives null, a negative index throws.
        EXPECT_EQ(game->GetTeam(game->TeamCount()), nullptr);
        EXPECT_THROW(game->GetTeam(-1), EArgumentOutOfRangeException);
    }
    // Games keep the order they were added in: 0 from gameNone with no team, 1 the exercise, 2 the
    // match; the match team's group type is gtGame, the exercise's gtExercise.
    EXPECT_EQ(dataset.getGame(0)->GetTeam(0), nullptr);
    EXPECT_EQ(dataset.getGame(2)->GetTeam(0)->GroupType(), gtGame);
    EXPECT_EQ(dataset.getGame(1)->GetTeam(0)->GroupType(), gtExercise);
    EXPECT_EQ(dataset.getGame(3), nullptr);
    EXPECT_EQ(dataset.NumberGames(gameMatch), 1);
    // Lookup by name ignores case: g matches all three games named G and gives the first added.
    EXPECT_EQ(dataset.GameByName(QStringLiteral("g")), dataset.getGame(0));
}

TEST_F(GameTest, TimeCascade) {
    TqelGame* game = dataset.addGame(0, gameMatch, 0, QStringLiteral("M"));
    // The game's end stops at the dataset's duration.
    game->setEndTimeInMS(5'000'000);
    // The 5,000,000 asked for is clamped to 3,600,000, the fixture dataset's duration.
    EXPECT_EQ(game->EndTimeInMS(), 3'600'000);

    // An empty name is replaced by Part and the part's number.
    TqelGamePart* first = game->AddPart(QString(), -1, 1000, 5000, true);
    EXPECT_EQ(first->PartName(), QStringLiteral("Part 1"));
    EXPECT_EQ(game->BeginTimeInMS(), 1000) << "part 1 moves the game's begin";
    EXPECT_EQ(game->EndTimeInMS(), 5000) << "the last part moves the game's end";
    TqelGamePart* second = game->AddPart(QStringLiteral("Second"), -1, 6000, 9000, true);
    EXPECT_EQ(game->EndTimeInMS(), 9000);
    // Moving a part that is not the last leaves the game's end at the last part's 9000.
    first->setEndTimeInMS(5500);
    EXPECT_EQ(game->EndTimeInMS(), 9000) << "only the last part";

    // An end of 0 or less: end = begin, open.
    second->setEndTimeInMS(0);
    // An end of 0 falls back to the begin, 6000, and reopens the part; the game's end follows to
    // 6000.
    EXPECT_EQ(Parts(*game).last(), QStringLiteral("Second [6000, 6000]"));
    EXPECT_EQ(game->EndTimeInMS(), 6000);
    // An open part's end follows its begin.
    second->setBeginTimeInMS(7000);
    EXPECT_EQ(Parts(*game).last(), QStringLiteral("Second [7000, 7000]"));
    second->setEndTimeInMS(8000);
    EXPECT_EQ(Parts(*game).last(), QStringLiteral("Second [7000, 8000] ended"));
    // An end below the begin moves the begin.
    second->setEndTimeInMS(6500);
    // With the begin at 7000, an end of 6500 pulls the begin down to 6500 and leaves the part
    // open.
    EXPECT_EQ(Parts(*game).last(), QStringLiteral("Second [6500, 6500]"));
    // A begin past an ended part's end moves the end.
    first->setBeginTimeInMS(6000);
    // Index 1 is Part 1, index 0 being the whole part; its span [1000, 5500] is pushed to [6000,
    // 6000] and shows open, and the game's begin follows it to 6000.
    EXPECT_EQ(Parts(*game)[1], QStringLiteral("Part 1 [6000, 6000]"));
    EXPECT_EQ(game->BeginTimeInMS(), 6000);

    // A part's code finds it again through the dataset; the same code with other leading
    // characters finds no game.
    EXPECT_EQ(second->PartCode(), QStringLiteral("00010002"));
    EXPECT_EQ(second->GamePartName(), QStringLiteral("M/Second"));
    EXPECT_EQ(dataset.GetGamePartByCode(QStringLiteral("00010002")), second);
    EXPECT_EQ(dataset.GetGameByPartCode(QStringLiteral("zz010002")), nullptr);
    // Deleting index 0, the whole part, removes nothing: the count stays at 3, the whole part and
    // the two added.
    game->DeletePart(0);
    EXPECT_EQ(game->PartCount(), 3);
}

TEST_F(GameTest, ReopeningAPartReopensItsGame) {
    TqelGame* game = dataset.addGame(0, gameExercise, 0, QString());
    TqelGamePart* part = game->AddPart(QString(), -1, 0, 1000, true);
    game->setGameIsEnded(true);
    part->setPartIsEnded(false);
    EXPECT_FALSE(game->GameIsEnded());
}

TEST_F(GameTest, PartAndGameByTime) {
    TqelGame* game = dataset.addGame(0, gameMatch, 0, QString());
    game->AddPart(QString(), -1, 0, 10000, true);
    game->AddPart(QString(), -1, 20000, 30000, true);
    // At 15000 no added part runs, so the whole part, ID 0 spanning [0, 30000], is found.
    EXPECT_EQ(game->GetPartByTime(15000)->ID(), 0) << "between periods";
    EXPECT_EQ(game->GetPartByTime(25000)->ID(), 2);
    // Past the game's end of 30000 no part matches.
    EXPECT_EQ(game->GetPartByTime(30001), nullptr);
    game->AddPart(QString(), -1, 5000, 25000, true);
    // At 22000 both part 2 [20000, 30000] and part 3 [5000, 25000] run; the one added later, ID 3,
    // wins.
    EXPECT_EQ(game->GetPartByTime(22000)->ID(), 3) << "overlapping: the later one";

    // ActiveGame: the first game that is open or covers the time.
    TqelGame* open = dataset.addGame(40000, gameExercise, 0, QString());
    // 50000 lies past the first game's end of 30000, yet it is returned because it has not been
    // ended.
    EXPECT_EQ(dataset.ActiveGame(50000), game) << "games start open";
    game->setGameIsEnded(true);
    // With the first game ended, the exercise begun at 40000 is the first open game.
    EXPECT_EQ(dataset.ActiveGame(50000), open);
    // GameByTime goes by span and still finds the ended game covering 5000.
    EXPECT_EQ(dataset.GameByTime(5000), game);
    open->setGameIsEnded(true);
    // Both games are ended and neither covers 50000, the exercise spanning only [40000, 40000], so
    // none is active.
    EXPECT_EQ(dataset.ActiveGame(50000), nullptr);
    EXPECT_EQ(dataset.GamePartByTime(5000), nullptr);
}

TEST_F(GameTest, AddGameWithPartsCutsSlices) {
    // Long enough for the 61-minute period, which ends at 62 minutes, past the default 3,600,000
    // ms.
    dataset.setDurationInMS(10'000'000);
    constexpr int32_t Minute = 60000;
    struct Case {
        int32_t PeriodMinutes;
        int32_t SliceMinutes;
        QList<int32_t> Slices;
    } cases[] = {
        {60, 20, {20, 40}}, {61, 20, {20, 20, 21}}, {60, 30, {60}}, {60, 0, {60}}, {60, -5, {60}}};
    for (const Case& c : cases) {
        TqelGame* source = dataset.addGame(0, gameExercise, -1, QStringLiteral("Source"));
        // The period runs from minute 1 to minute 1 + PeriodMinutes and is ended.
        source->AddPart(QString(), -1, Minute, (1 + c.PeriodMinutes) * Minute, true);
        UpTo(1);
        source->GetTeam(0)->NewMember(1);
        // The name passed is not used; the copy keeps the source's name.
        TqelGame* copy = dataset.AddGameWithParts(source, c.SliceMinutes, QStringLiteral("unused"));
        EXPECT_EQ(copy->Name(), QStringLiteral("Source"));
        QList<int32_t> slices;
        // Index 0 is the copy's whole part, so the slices start at 1.
        for (int32_t i = 1; i < copy->PartCount(); ++i) {
            slices << copy->GetPart(i)->DurationInMS() / Minute;
        }
        EXPECT_EQ(slices, c.Slices) << c.PeriodMinutes << "/" << c.SliceMinutes;
        EXPECT_EQ(copy->GetPart(1)->BeginTimeInMS(), Minute);
        // The team's members are copied along with the parts.
        EXPECT_EQ(copy->GetTeam(0)->MemberSet(), TqelTransponderSet({1}));
    }
    // Several periods with slices of 0: one part each.
    TqelGame* source = dataset.addGame(0, gameMatch, 0, QString());
    source->AddPart(QString(), -1, 0, 1000, true);
    source->AddPart(QString(), -1, 2000, 3000, true);
    // With slices of 0 each period becomes one part, and the whole part spans both, [0, 3000],
    // ended.
    TqelGame* copy = dataset.AddGameWithParts(source, 0, QString());
    EXPECT_EQ(Parts(*copy), QStringList({"Whole game [0, 3000] ended", "Part 1 [0, 1000] ended",
                                         "Part 2 [2000, 3000] ended"}));
}

// A game from another server is merged by GUID, its times shifted by the difference between the
// two datasets' first LPM times.
TEST_F(GameTest, GamesFromOtherServersMergeByGuid) {
    // A game of message 71: no dataset; its dataset began 5000 ms of LPM time after this one.
    TqelGame other(nullptr, 9, gameMatch);
    other.setName(QStringLiteral("Remote"));
    other.setDatasetFirstLPMtime(5000);
    other.AddPart(QStringLiteral("First"), -1, 1000, 2000, true);

    // The second call finds the game by GUID and returns it, so the count stays at 1.
    TqelGame* game = dataset.HandleGameFromOther(other);
    EXPECT_EQ(dataset.HandleGameFromOther(other), game);
    EXPECT_EQ(dataset.GameCount(), 1);
    EXPECT_EQ(game->GUID(), other.GUID());
    EXPECT_EQ(game->Name(), QStringLiteral("Remote"));
    EXPECT_EQ(game->GameType(), gameMatch);
    // Part First [1000, 2000] arrives shifted by 5000 as [6000, 7000], and the whole game spans
    // it.
    EXPECT_EQ(Parts(*game),
              QStringList({"Whole game [6000, 7000] ended", "First [6000, 7000] ended"}));
    EXPECT_EQ(game->GetPart(1)->GUID(), other.GetPart(1)->GUID());
    // The copied part is given a group in this dataset.
    EXPECT_NE(game->GetPart(1)->Group(), nullptr);
    EXPECT_EQ(game->LastPartID(), 1) << "a later part takes no copied id";

    // A moved part keeps its identity; a part the other game lacks goes.
    other.GetPart(1)->setEndTimeInMS(2500);
    TqelGamePart* extra = game->AddPart(QString(), -1, 8000, 9000, true);
    dataset.setSelectedPart(extra);
    game->AssignFromOther(other);
    EXPECT_EQ(Parts(*game),
              QStringList({"Whole game [6000, 7500] ended", "First [6000, 7500] ended"}));
    EXPECT_EQ(dataset.SelectedPart(), nullptr);
}

// FindClosestGamePartName names the part boundary nearest the time within the given window, or
// gives an empty string when none lies within it.
TEST_F(GameTest, ClosestBoundaryName) {
    TqelGame* game = dataset.addGame(1000, gameExercise, 0, QStringLiteral("Run"));
    game->AddPart(QString(), -1, 1000, 1500, true);
    // A window of 0 matches only an exact boundary: 1000 is the begin, 1001 matches nothing.
    EXPECT_EQ(dataset.FindClosestGamePartName(1000, 0), QStringLiteral("Begin Run/Whole exercise"));
    EXPECT_EQ(dataset.FindClosestGamePartName(1001, 0), QString());
    // End of part 0 and of part 1 are equally close: the earlier wins.
    EXPECT_EQ(dataset.FindClosestGamePartName(1300, 500), QStringLiteral("End Run/Whole exercise"));
    // At 1100 the begin, 100 away, beats the end at 1500, 400 away.
    EXPECT_EQ(dataset.FindClosestGamePartName(1100, 500),
              QStringLiteral("Begin Run/Whole exercise"));
    // The boundary nearest 3000 is the end at 1500, outside the 500 window.
    EXPECT_EQ(dataset.FindClosestGamePartName(3000, 500), QString());
}

TEST_F(GameTest, RestTimes) {
    dataset.setTimestamp(EncodeDateTime(2026, 5, 4, 15, 30, 10, 0));
    TqelGame* game = dataset.addGame(0, gameExercise, 0, QString());
    TqelGamePart* first = game->AddPart(QString(), -1, 0, 10000, true);
    TqelGamePart* last = game->AddPart(QString(), -1, 15000, 20 * 60000, true);
    // First ends at 10000 and last begins at 15000, so the first part rests 5000; the last has no
    // next part and rests 0.
    EXPECT_EQ(first->RestTimeInMS(), 5000);
    EXPECT_EQ(last->RestTimeInMS(), 0);
    EXPECT_EQ(dataset.LastPart(), last);
    // 15:30:10 plus 20 minutes, less the 10 s the begin was rounded by.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), dataset.EndTraining()),
              QStringLiteral("15:50:00"));

    // While recording the last rest follows the duration.
    dataset.setRecording(true);
    // While recording the last part's rest is the duration less its end: 21 minutes less 20 is
    // 60000.
    dataset.setDurationInMS(21 * 60000);
    dataset.updatePartsRestTime();
    EXPECT_EQ(last->RestTimeInMS(), 60000);
    dataset.RecalculatePartsRestTime();
    EXPECT_EQ(last->RestTimeInMS(), 60000) << "kept while recording";
    // A new part while recording closes the last one's rest.
    TqelGamePart* next = game->AddPart(QString(), -1, 20 * 60000 + 3000, 0, false);
    EXPECT_EQ(last->RestTimeInMS(), 3000);
    EXPECT_EQ(dataset.LastPart(), next);
    dataset.updatePartsRestTime();
    EXPECT_EQ(next->RestTimeInMS(), 0) << "an open part has no rest yet";
}

// Parts of all games in order of begin; of equal begins the earlier game's part comes first.
TEST_F(GameTest, RestTimesAcrossGamesWithEqualBegins) {
    TqelGame* first = dataset.addGame(0, gameMatch, 0, QString());
    TqelGame* second = dataset.addGame(0, gameMatch, 0, QString());
    TqelGamePart* a1 = first->AddPart(QString(), -1, 0, 1000, true);
    TqelGamePart* b1 = second->AddPart(QString(), -1, 5000, 5500, true);
    TqelGamePart* a2 = first->AddPart(QString(), -1, 5000, 6000, true);
    TqelGamePart* b2 = second->AddPart(QString(), -1, 8000, 9000, true);
    // Both b1 and a2 begin at 5000; a2 belongs to the earlier game and comes first, so a1 rests
    // from 1000 to 5000, 4000 ms.
    EXPECT_EQ(a1->RestTimeInMS(), 4000);
    // A rest is negative when the next part, b1, begins before this one ends: 5000 less 6000.
    EXPECT_EQ(a2->RestTimeInMS(), 5000 - 6000);
    // b1 rests until b2 begins at 8000, 2500 ms; b2 is the last part and rests 0.
    EXPECT_EQ(b1->RestTimeInMS(), 8000 - 5500);
    EXPECT_EQ(b2->RestTimeInMS(), 0);
    EXPECT_EQ(dataset.LastPart(), b2);
}

// Under AddressSanitizer: no selection, last part or part group keeps a freed game or part.
TEST_F(GameTest, DeletesClearWhatPointsAtTheFreedObjects) {
    UpTo(2);
    TqelGame* game = Match();
    game->GetTeam(0)->NewMember(1);
    TqelGroup* partGroup = game->GetPart(1)->Group();
    dataset.setSelectedGame(game);
    dataset.setSelectedExercise(game);
    dataset.setSelectedPart(game->GetPart(2));
    // Part 3 is the dataset's last part before any deletion; the log is emptied so that only the
    // deletions are compared.
    EXPECT_EQ(dataset.LastPart(), game->GetPart(3));
    log.Take();

    // Deleting the last part clears LastPart rather than moving it to another part.
    game->DeletePart(3);
    EXPECT_EQ(dataset.LastPart(), nullptr);
    // Deleting the selected part logs the change of selection between its deleting and deleted
    // events.
    game->DeletePart(2);
    EXPECT_EQ(dataset.SelectedPart(), nullptr);
    EXPECT_EQ(log.Take(),
              QStringList({Line("deleting", itemGamePart, 3), Line("deleted", itemGamePart, 3),
                           Line("deleting", itemGamePart, 2), Line("selected", itemGamePart, 0),
                           Line("deleted", itemGamePart, 2)}));
    // Rest times are recalculated over the remaining parts before the game goes, so the checks
    // below see what deleteGame itself clears.
    dataset.RecalculatePartsRestTime();
    const int32_t groups = dataset.GroupCount();
    dataset.deleteGame(game);
    EXPECT_EQ(dataset.GameCount(), 0);
    EXPECT_EQ(dataset.SelectedGame(), nullptr);
    EXPECT_EQ(dataset.SelectedExercise(), nullptr);
    EXPECT_EQ(dataset.LastPart(), nullptr);
    EXPECT_EQ(dataset.GroupCount(), groups - 2) << "the teams go, the part groups stay";
    // The part group stays but no longer points at the freed game or part, and reports no play
    // direction.
    EXPECT_EQ(partGroup->Game(), nullptr);
    EXPECT_EQ(partGroup->Part(), nullptr);
    EXPECT_EQ(partGroup->CurrentPlayDirection(100), pldNone);
    // Must run over the remaining parts without touching the freed ones.
    dataset.updatePartsRestTime();

    // clearGames leaves the teams without their game.
    TqelGame* exercise = dataset.addGame(0, gameExercise, -1, QString());
    TqelGroup* team = exercise->GetTeam(0);
    exercise->AddPart(QString(), -1, 0, 1000, true);
    dataset.setSelectedGame(exercise);
    // clearGames removes every game, but the team object outlives it and still takes members.
    dataset.clearGames();
    EXPECT_EQ(team->Game(), nullptr);
    EXPECT_EQ(dataset.SelectedGame(), nullptr);
    EXPECT_EQ(dataset.LastPart(), nullptr);
    team->NewMember(2);
    EXPECT_EQ(team->ToString(gtsGameAndName), QStringLiteral("Group - Team 1"));
}

// While recording, a clock-based game keeps both itself and its parts: after both deletions there
// are still 1 game and 2 parts.
TEST_F(GameTest, ClockBasedGamesStayWhileRecording) {
    TqelGame* game = dataset.addGame(0, gameMatch, 0, QString());
    game->AddPart(QString(), -1, 0, 1000, true);
    game->setClockBasedGame(true);
    dataset.setRecording(true);
    game->DeletePart(1);
    dataset.deleteGame(game);
    EXPECT_EQ(dataset.GameCount(), 1);
    EXPECT_EQ(game->PartCount(), 2);
}

class GameMarkerRows : public qel::test::SqliteFileTest {};

// However often a part moves, one row per part and marker type is kept, holding the latest time.
TEST_F(GameMarkerRows, ARecordingWithLivePositionsKeepsOneRowPerPartAndType) {
    TqelDataset dataset(database.get());
    dataset.setDBDtsID(42);
    dataset.setDurationInMS(100000);
    dataset.setStoreLivePositions(true);
    dataset.setRecording(true);
    TqelGame* game = dataset.addGame(1000, gameExercise, 0, QStringLiteral("Run"));
    TqelGamePart* part = game->AddPart(QStringLiteral("Lap"), -1, 2000, 0, false);
    part->setEndTimeInMS(5000);
    part->setEndTimeInMS(6000);
    part->setBeginTimeInMS(2500);
    // Opened at 2000, ended at 5000 and then 6000, and begun at 2500: type 1 rows hold the begin
    // 2500 and type 2 the end 6000, for the whole part (PRT_ID 0) under the game's name and for
    // the part under its own.
    EXPECT_EQ(
        Rows(QStringLiteral("select EXR_ID, PRT_ID, MRK_TYPE, MRK_TIMESTAMP_MS, "
                            "MRK_DESCRIPTION from MARKERS where DTS_ID = 42 "
                            "order by PRT_ID, MRK_TYPE")),
        QStringList({"1 0 1 2500 Run", "1 0 2 6000 Run", "1 1 1 2500 Lap", "1 1 2 6000 Lap"}));
}

// A moved part begin or end changes the span its members' most intense distances were searched in.
TEST_F(GameMarkerRows, APartBeginOrEndMarksItsMembersDistanceResultsForRecalculation) {
    // The definition is added before the dataset is made; the dataset is then expected to have an
    // AnalyzeDef.
    ASSERT_EQ(qel::test::AddMatchAnalysisDefinition(*database), 1);
    TqelDataset dataset(database.get());
    dataset.setDurationInMS(100000);
    ASSERT_NE(dataset.AnalyzeDef(), nullptr);
    dataset.AddTransponder(2001, nullptr, 0);
    TqelGame* game = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
    TqelGamePart* part = game->AddPart(QString(), -1, 10000, 40000, true);
    game->GetTeam(0)->NewMember(dataset.GetTransponderByTP(1)->TPid());
    // Putting the transponder on the team gives the part's group a member with a calculation.
    TqelCalculation* calculation = part->Group()->GetMember(0)->Calculation();
    ASSERT_NE(calculation, nullptr);
    TqelMIPInfo* mip = calculation->GameSpeedInfo();
    ASSERT_NE(mip, nullptr);
    // Both flags start cleared so each later change is seen on its own.
    mip->GameSpeedResultDistance().setRecalculateNeeded(false);
    mip->GameSpeedResultHeartbeat().setRecalculateNeeded(false);

    // Setting the begin it already has is not a change.
    part->setBeginTimeInMS(10000);
    EXPECT_FALSE(mip->GameSpeedResultDistance().RecalculateNeeded()) << "the same begin";
    part->setBeginTimeInMS(12000);
    EXPECT_TRUE(mip->GameSpeedResultDistance().RecalculateNeeded());
    EXPECT_FALSE(mip->GameSpeedResultHeartbeat().RecalculateNeeded()) << "only the distance";

    mip->GameSpeedResultDistance().setRecalculateNeeded(false);
    part->setEndTimeInMS(40000);
    EXPECT_FALSE(mip->GameSpeedResultDistance().RecalculateNeeded()) << "the same end";
    part->setEndTimeInMS(45000);
    EXPECT_TRUE(mip->GameSpeedResultDistance().RecalculateNeeded());
}

}  // namespace
