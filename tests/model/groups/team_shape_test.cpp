// The team shape of a group on transponders placed by hand (team_shape_fixture.h).

#include <QPointF>
#include <cmath>
#include <functional>

#include "allocation_counter.h"
#include "foundation/settings/dynamic_values.h"
#include "model/field/field.h"
#include "model/groups/team_shape_fixture.h"

namespace {

using qel::test::ShapePoints;
using qel::test::TeamShapeTest;

// --- Keeper rule ---

// Each keeper-excluding operation of a group whose outfield players stand at (10, -10) and
// (20, 16) and whose keeper stands at (40, 30): the value without the keeper and with it (-1:
// worked out below).
struct KeeperCase {
    const char* Name;
    // The operation, run once on the team and once on the free group.
    std::function<double(TqelGroup&)> Value;
    double WithoutKeeper;
    // Expected for the free group, which keeps its keeper; -1 skips that check, and the mean
    // distance for that case is checked by hand after the loop.
    double WithKeeper;
};

TEST_F(TeamShapeTest, AFreeGroupKeepsItsKeeperWhereATeamLeavesItOut) {
    // Without the keeper the two players give centre (15, 3), X extent 20 - 10 = 10 and Y extent
    // 16 + 10 = 26; with it the centre is (70/3, 12) and the extents are 30 and 40. The 10 Hz
    // speeds of 1, 2 and 3 m/s average 1.5 or 2, while calcAvgSpeed gives 0 for members that stand
    // still.
    const KeeperCase cases[] = {
        {"calcMemberPositions",
         [](TqelGroup& g) {
             TqelCalculatedPositionArray a;
             return double(g.calcMemberPositions(5000, a, true));
         },
         2, 3},
        {"IndexMemberPositions",
         [](TqelGroup& g) {
             TqelCalculatedPositionArray a;
             return double(g.IndexMemberPositions(5000, a, true));
         },
         2, 3},
        {"calcPosition X", [](TqelGroup& g) { return g.calcPosition(5000, grpTeam).XinM; }, 15,
         70.0 / 3},
        {"IndexPosition Y", [](TqelGroup& g) { return g.IndexPosition(5000, grpTeam, true).YinM; },
         3, 12},
        {"calcCentroid X", [](TqelGroup& g) { return g.calcCentroid(5000).XinM; }, 15, 70.0 / 3},
        {"IndexCentroid Y", [](TqelGroup& g) { return g.IndexCentroid(5000).YinM; }, 3, 12},
        {"calcAvgSpeed", [](TqelGroup& g) { return g.calcAvgSpeed(5000, true); }, 0, 0},
        {"indexAvgSpeed", [](TqelGroup& g) { return g.indexAvgSpeed(5000, true); }, 1.5, 2},
        {"calcEnclosingBox right X",
         [](TqelGroup& g) {
             RqelCalculatedPosition leftTop;
             RqelCalculatedPosition rightBottom;
             g.calcEnclosingBox(5000, leftTop, rightBottom, true);
             return rightBottom.XinM;
         },
         20, 40},
        {"calcGroupLength", [](TqelGroup& g) { return g.calcGroupLength(5000); }, 10, 30},
        {"calcGroupWidth", [](TqelGroup& g) { return g.calcGroupWidth(5000); }, 26, 40},
        // The triangle (10, -10), (20, 16), (40, 30): |10 x 40 - 30 x 26| / 2.
        {"calcGroupArea", [](TqelGroup& g) { return g.calcGroupArea(5000); }, 0, 190},
        {"calcLengthPerWidthRatio", [](TqelGroup& g) { return g.calcLengthPerWidthRatio(5000); },
         10.0 / 26, 0.75},
        {"calcAverageDistanceFromCenterInM",
         [](TqelGroup& g) { return g.calcAverageDistanceFromCenterInM(5000); },
         std::hypot(5.0, 13.0), -1},
    };
    TqelGroup* free = dataset.addGroup(nullptr, gtGroup);
    TqelGroup* team = Team();
    for (TqelGroup* group : {free, team}) {
        // The free group's members are transponders 1 to 3 and the team's are 4 to 6, so each
        // group has its own tracks at the same spots.
        const int32_t base = group == free ? 0 : 3;
        Stand(group, base + 1, 10, -10, 0, 1000);
        Stand(group, base + 2, 20, 16, 0, 2000);
        // Role 2 marks the keeper in both groups.
        Stand(group, base + 3, 40, 30, 2, 3000);
    }
    for (const KeeperCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(c.Value(*team), c.WithoutKeeper, 1e-9);
        if (c.WithKeeper >= 0) {
            EXPECT_NEAR(c.Value(*free), c.WithKeeper, 1e-9);
        }
    }
    // The mean of the three distances from (70/3, 12) when the keeper counts.
    const double d1 = std::hypot(40.0 / 3, 22.0);
    const double d2 = std::hypot(10.0 / 3, 4.0);
    const double d3 = std::hypot(50.0 / 3, 18.0);
    EXPECT_NEAR(free->calcAverageDistanceFromCenterInM(5000), (d1 + d2 + d3) / 3, 1e-9);

    // The offside line counts the keeper in a team as well; the hull leaves it out in a free
    // group when asked.
    team->setPlayDirection(pldRightToLeft);
    // Right to left, the second player from the right among X 10, 20 and 40 is 20; without the
    // keeper it would be 10, the second of 10 and 20.
    EXPECT_EQ(team->calcPosition(5000, grpOffSideLine).XinM, 20);
    TqelCalculatedPositionArray hull;
    // With exclusion asked, the hull gets only the two outfield players, and two points stay as
    // they came; without it the area is the triangle's 190.
    free->calcConvexHullPositions(5000, hull, true);
    EXPECT_EQ(ShapePoints(hull), QList<QPointF>({{10, -10}, {20, 16}}));
    EXPECT_NEAR(free->calcConvexHullAreaInM2(5000, false), 190, 1e-9);
}

// --- Group positions ---

TEST_F(TeamShapeTest, GroupPositionsOfEachVisualisation) {
    TqelGroup* team = Team();
    // Without members on the field: the cleared position.
    for (TqelGroup* empty : {team, dataset.addGroup(nullptr, gtGroup)}) {
        // An empty team or free group gives a position off the field at (0, 0).
        const RqelCalculatedPosition cleared = empty->calcPosition(5000, grpHorAvgLine);
        EXPECT_FALSE(cleared.OnField);
        EXPECT_EQ(QPointF(cleared.XinM, cleared.YinM), QPointF(0, 0));
    }
    Stand(team, 1, 20, 15);
    // A single member gives a position on the field, but with X 0.
    RqelCalculatedPosition single = team->IndexPosition(5000, grpOffSideLine, true);
    EXPECT_TRUE(single.OnField);
    EXPECT_EQ(single.XinM, 0) << "one player draws no offside line";
    Stand(team, 2, 10, 5);
    Stand(team, 3, 30, 34);
    // Members at (20, 15), (10, 5) and (30, 34): mean X 60 / 3 = 20, mean Y 54 / 3 = 18, leftmost
    // X 10 and rightmost X 30; the horizontal line carries only Y, the vertical line only X, and
    // grpTeam and grpArea both give the centre.
    struct {
        TqelVisualisationType Type;
        QPointF Expected;
    } const cases[] = {
        {grpHorAvgLine, {0, 18}}, {grpVerAvgLine, {20, 0}}, {grpLeftLine, {10, 0}},
        {grpRightLine, {30, 0}},  {grpTeam, {20, 18}},      {grpArea, {20, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        // calcPosition and IndexPosition must agree for each type.
        for (const RqelCalculatedPosition& p :
             {team->calcPosition(5000, c.Type), team->IndexPosition(5000, c.Type, true)}) {
            EXPECT_TRUE(p.OnField);
            EXPECT_NEAR(p.XinM, c.Expected.x(), 1e-9);
            EXPECT_NEAR(p.YinM, c.Expected.y(), 1e-9);
        }
    }
}

TEST_F(TeamShapeTest, OffsideLineIsTheSecondPlayerFromTheOwnGoal) {
    TqelGroup* team = Team();
    for (int32_t i = 1; i <= 3; ++i) {
        Stand(team, i, 10.0 * i, 5);
    }
    const struct {
        TqelPlayDirection Direction;
        double ThreePlayers;
        double FourPlayers;
    } cases[] = {{pldLeftToRight, 20, 20}, {pldRightToLeft, 20, 30}, {pldNone, 20, 20}};
    for (const auto& c : cases) {
        team->setPlayDirection(c.Direction);
        EXPECT_EQ(team->calcPosition(5000, grpOffSideLine).XinM, c.ThreePlayers);
    }
    Stand(team, 4, 40, 5);
    for (const auto& c : cases) {
        team->setPlayDirection(c.Direction);
        EXPECT_EQ(team->calcPosition(5000, grpOffSideLine).XinM, c.FourPlayers);
        // The index variant with false agrees with calcPosition.
        EXPECT_EQ(team->IndexPosition(5000, grpOffSideLine, false).XinM, c.FourPlayers);
    }
}

TEST_F(TeamShapeTest, MembersWithoutTransponderAreSkipped) {
    // A group outside a dataset finds no transponder for its member.
    TqelGroup group(nullptr, 1, gtGroup);
    // The member is added by hand, with no transponder in any dataset behind it.
    group.AddMember(std::make_unique<TqelGroupMember>(&group, 1, false));
    ASSERT_EQ(group.MemberCount(), 1);
    // The array starts with one entry so the test can see calcMemberPositions empty it.
    TqelCalculatedPositionArray positions{RqelCalculatedPosition()};
    EXPECT_EQ(group.calcMemberPositions(0, positions, false), 0);
    EXPECT_TRUE(positions.isEmpty());
    EXPECT_FALSE(group.calcCentroid(0).OnField);
    EXPECT_EQ(group.calcGroupArea(0), 0);
    // Every speed falls back to 0 when no member has a position.
    EXPECT_EQ(group.calcSpeed(0, 1000), 0);
    EXPECT_EQ(group.indexCentroidSpeed(0, 1000, false), 0);
    EXPECT_EQ(group.calcAvgSpeed(0, false), 0);
}

// --- Lines, box and extents ---

TEST_F(TeamShapeTest, LinePositionsFollowTheLongerExtent) {
    TqelGroup* team = Team();
    TqelCalculatedPositionArray line;
    team->calcLinePositions(5000, line);
    // A team without members gives an empty line.
    EXPECT_TRUE(line.isEmpty());
    // The keeper counts; wider in X than in Y: sorted on X.
    Stand(team, 1, 30, 10);
    Stand(team, 2, 10, 12, 2);
    Stand(team, 3, 20, 8);
    // X extent 30 - 10 = 20 beats Y extent 12 - 8 = 4, so the members are sorted on X, and the
    // keeper at (10, 12) stays in.
    team->calcLinePositions(5000, line);
    EXPECT_EQ(ShapePoints(line), QList<QPointF>({{10, 12}, {20, 8}, {30, 10}}));
    // Now wider in Y.
    Stand(team, 4, 25, 30);
    // (25, 30) makes the Y extent 30 - 8 = 22, above the X extent 20, so the order becomes
    // ascending Y.
    team->calcLinePositions(5000, line);
    EXPECT_EQ(ShapePoints(line), QList<QPointF>({{20, 8}, {30, 10}, {10, 12}, {25, 30}}));
}

TEST_F(TeamShapeTest, EnclosingBoxAndExtents) {
    TqelGroup* team = Team();
    RqelCalculatedPosition leftTop;
    RqelCalculatedPosition rightBottom;
    // Without members the measure box's corners, swapped.
    team->calcEnclosingBox(5000, leftTop, rightBottom, true);
    EXPECT_EQ(QPointF(leftTop.XinM, leftTop.YinM), QPointF(55, -37));
    EXPECT_EQ(QPointF(rightBottom.XinM, rightBottom.YinM), QPointF(-55, 37));

    // One member: no extent.
    Stand(team, 1, 10, 10);
    EXPECT_EQ(team->calcGroupLength(5000), 0);
    EXPECT_EQ(team->calcGroupWidth(5000), 0);
    EXPECT_EQ(team->calcLengthPerWidthRatio(5000), 0);
    // On one horizontal line: length but no width, so no ratio.
    Stand(team, 2, 40, 10);
    EXPECT_EQ(team->calcGroupLength(5000), 30);
    EXPECT_EQ(team->calcLengthPerWidthRatio(5000), 0);
    // Length 40 - 10 = 30 but width 0: the ratio stays 0 rather than dividing by zero, and the
    // perimeter is 0.
    EXPECT_EQ(team->calcPerimeter(5000), 0);

    Stand(team, 3, 20, -30);
    // With (20, -30) the box spans X 10 to 40 and Y 10 down to -30: leftTop holds the lowest X and
    // highest Y, rightBottom the highest X and lowest Y.
    team->calcEnclosingBox(5000, leftTop, rightBottom, true);
    EXPECT_EQ(QPointF(leftTop.XinM, leftTop.YinM), QPointF(10, 10));
    EXPECT_EQ(QPointF(rightBottom.XinM, rightBottom.YinM), QPointF(40, -30));
    EXPECT_EQ(team->calcGroupWidth(5000), 40);
    // 30 / 40, length being the X extent and width the Y extent.
    EXPECT_EQ(team->calcLengthPerWidthRatio(5000), 0.75);
    // Centre (70/3, -10/3): distances by hand.
    RqelCalculatedPosition centre;
    const double mean = (std::hypot(40.0 / 3, 40.0 / 3) + std::hypot(50.0 / 3, 40.0 / 3) +
                         std::hypot(10.0 / 3, 80.0 / 3)) /
                        3;
    // The overload also fills centre with the point it measured from.
    EXPECT_NEAR(team->calcAverageDistanceFromCenterInM(5000, centre), mean, 1e-9);
    EXPECT_NEAR(centre.XinM, 70.0 / 3, 1e-9);
    EXPECT_NEAR(centre.YinM, -10.0 / 3, 1e-9);
}

TEST_F(TeamShapeTest, HullOfTheMembersOnTheField) {
    TqelGroup* team = Team();
    Stand(team, 1, 10, 10);
    Stand(team, 2, 20, 10);
    EXPECT_EQ(team->calcGroupArea(5000), 0) << "two members";
    Stand(team, 3, 20, 20);
    TqelCalculatedPositionArray hull;
    team->calcConvexHullPositions(5000, hull, true);
    EXPECT_EQ(ShapePoints(hull), QList<QPointF>({{10, 10}, {20, 10}, {20, 20}}));
    // The right triangle with 10 m legs: 10 x 10 / 2 = 50.
    EXPECT_EQ(team->calcGroupArea(5000), 50);
    Stand(team, 4, 10, 20);
    Stand(team, 5, 15, 15);
    Stand(team, 6, 90, 90);  // off the field
    // (15, 15) lies inside and (90, 90) is left out as off the field, so the hull is the 10 m
    // square with its pivot (20, 10) last.
    team->calcConvexHullPositions(5000, hull, true);
    EXPECT_EQ(ShapePoints(hull), QList<QPointF>({{20, 20}, {10, 20}, {10, 10}, {20, 10}}));
    EXPECT_EQ(team->calcConvexHullAreaInM2(5000, true), 100);
}

// --- Speeds ---

class TeamSpeedTest : public TeamShapeTest {
protected:
    TeamSpeedTest() {
        // The dataset runs 12 s with a 500 ms speed frame, while the track ends at 10 s.
        dataset.setDurationInMS(12000);
        dataset.setSpeedFrameInterval(500);
        team = Team();
        // Speeding up along X: x = 10 + t² / 4 (t in s), 5 m/s at 10 s.
        Track(1, [](int32_t t) { return QPointF(10 + t * double(t) / 4e6, 5); });
        // The only member plays in the outfield, so the group's position follows it.
        team->NewMember(1);
    }
    TqelGroup* team = nullptr;
};

struct GroupSpeedCase {
    // Time and Interval in ms, Speed in m/s.
    int32_t Time;
    int32_t Interval;
    double Speed;
};

TEST_F(TeamSpeedTest, CalcSpeedMovesItsWindowInsideTheData) {
    // calcSpeed takes a window of Interval centred on Time, moved inside [0, 10 s] when it sticks
    // out; at 9.8 s over 400 ms, (100 - 92.16) / 4 = 1.96 m in 0.4 s gives 4.9 m/s.
    const GroupSpeedCase cases[] = {
        {5000, 2000, 2.5},   // [4 s, 6 s]: 9 - 4 = 5 m in 2 s
        {0, 2000, 0.5},      // [0, 2 s] rather than [-1 s, 1 s]
        {10000, 2000, 4.5},  // [8 s, 10 s]: the last sample ends it
        {9800, 400, 4.9},    // [9.6 s, 10 s]
        {5000, 10000, 2.5},  // the whole data
        {5000, 10001, 0},    // longer than the data
        {5000, 0, 0},        // no interval: no speed rather than 0 / 0
        {5000, -2000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Time << " " << c.Interval);
        EXPECT_NEAR(team->calcSpeed(c.Time, c.Interval), c.Speed, 1e-9);
    }
    // The group's position excludes its keeper: a keeper alone moves nothing.
    team->GetMember(0)->setRole(2);
    // With its only member as keeper the group has no position to move, so the speed is 0.
    EXPECT_EQ(team->calcSpeed(5000, 2000), 0);
}

TEST_F(TeamSpeedTest, IndexCentroidSpeedOnTheTenHertzGrid) {
    // The limit: (12000 - 1000 - 500) div 100 x 100 = 10500.
    const GroupSpeedCase cases[] = {
        {5000, 2000, 2.5},               // 4000 .. 6000
        {5050, 2000, 2.5},               // 4050 goes down to 4000
        {300, 2000, 0.5},                // -700 is raised to 0: 0 .. 2000
        {9800, 2000, (25 - 19.36) / 2},  // 8800 .. 10500, the index's last slot
        {11000, 2000, 0},                // 10000 .. 10500 reads one slot twice
        {11600, 2000, 0},                // 10600 > 10500: the second time lies before the first
        {5000, 10001, 0},                // longer than the data
        {5000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Time << " " << c.Interval);
        EXPECT_NEAR(team->indexCentroidSpeed(c.Time, c.Interval, true), c.Speed, 1e-9);
    }
}

TEST_F(TeamShapeTest, AverageSpeedOfTheMembersOnTheField) {
    dataset.setSpeedFrameInterval(1000);
    TqelGroup* team = Team();
    // Along X at 1, 2 and 3 m/s.
    for (int32_t i = 1; i <= 3; ++i) {
        // X = -40 + i x t / 1000 m gives i m/s along X on rows Y 5, 10 and 15, with the same speed
        // written into the 10 Hz slots.
        Track(
            i, [i](int32_t t) { return QPointF(-40 + i * t / 1000.0, 5.0 * i); },
            static_cast<uint16_t>(i * 1000));
    }
    team->NewMember(1);
    EXPECT_NEAR(team->calcAvgSpeed(5000, true), 1, 0.01) << "one valid speed";
    bool valid = false;
    // With one member the average is that transponder's own calcSpeed.
    EXPECT_EQ(team->calcAvgSpeed(5000, true), UpTo(1)->calcSpeed(5000, valid, 0));
    team->NewMember(2);
    team->NewMember(3);
    EXPECT_NEAR(team->calcAvgSpeed(5000, true), 2, 0.01);
    // The index variant gives exactly (1 + 2 + 3) / 3 from the slot speeds.
    EXPECT_NEAR(team->indexAvgSpeed(5000, true), 2, 1e-9);
    // Past the samples nobody is on the field any longer.
    EXPECT_EQ(team->indexAvgSpeed(20000, true), 0);
}

// --- Game values ---

class TeamGameValuesTest : public TeamShapeTest {
protected:
    QVariant GameValue(TqelGame* aGame, uint8_t aType) {
        // Builds a value definition of aType scoped to graphs and games, then asks the game for
        // that value.
        const TqelDynaValueDef def(aType, TqelDynaValueScope{dvscopeGraphs}, QString(), QString(),
                                   QString(), dvatNone, dvutNone, QString(),
                                   TqelDynaValueVaruzaTypes{dvotGame});
        return aGame->calcDynamicValue(def, 0, 5000, 0, 5000, 0);
    }
};

TEST_F(TeamGameValuesTest, CentroidAndSpreadDifferencesOfTheFirstTwoTeams) {
    TqelGame* game = Match();
    Stand(game->GetTeam(0), 1, 10, 10);
    Stand(game->GetTeam(0), 2, 16, 18);  // centre (13, 14), both 5 m from it
    Stand(game->GetTeam(1), 3, 30, 4);
    Stand(game->GetTeam(1), 4, 2, 2, 2);  // the keeper is left out: centre (30, 4), spread 0
    // Type 110 expects the first team's centre X minus the second's, 111 the same for Y, and 112
    // the first team's 5 m spread minus the second's 0.
    EXPECT_NEAR(GameValue(game, 110).toDouble(), 13 - 30, 1e-9);
    EXPECT_NEAR(GameValue(game, 111).toDouble(), 14 - 4, 1e-9);
    EXPECT_NEAR(GameValue(game, 112).toDouble(), 5, 1e-9);
    // Without the second team none of the three values can be formed, so each comes back null.
    dataset.deleteGroup(game->GetTeam(1));
    for (uint8_t type : {110, 111, 112}) {
        EXPECT_TRUE(GameValue(game, type).isNull()) << int(type);
    }
}

// --- Allocation ---

TEST_F(TeamShapeTest, CallsWithRoomInTheArrayAllocateNothing) {
    TqelGroup* team = Team();
    for (int32_t i = 1; i <= 11; ++i) {
        // Eleven members on X 3 to 33 and Y 1 + (7i mod 11), all between 1 and 11, with member 1
        // as keeper and every slot speed 1000 mm/s.
        Stand(team, i, 3.0 * i, 1 + (i * 7) % 11, i == 1 ? 2 : 0, 1000);
    }
    TqelCalculatedPositionArray positions;
    // Room for every member, so no call needs to grow the array.
    positions.reserve(11);
    const RqelCalculatedPosition* data = positions.constData();
    // One frame runs every shape call on the same caller's array.
    const auto frame = [&](int32_t t) {
        double sum = team->calcGroupLength(t) + team->calcGroupWidth(t) + team->calcGroupArea(t) +
                     team->IndexMemberPositions(t, positions, true);
        sum += team->calcMemberPositions(t, positions, true);
        sum += team->calcCentroid(t).XinM + team->IndexCentroid(t).YinM;
        sum += team->calcPosition(t, grpOffSideLine).XinM;
        team->calcLinePositions(t, positions);
        team->calcConvexHullPositions(t, positions, false);
        sum += team->calcAvgSpeed(t, true) + team->indexAvgSpeed(t, true);
        sum += team->calcSpeed(t, 1000) + team->indexCentroidSpeed(t, 1000, true);
        sum += team->calcLengthPerWidthRatio(t) + team->calcAverageDistanceFromCenterInM(t);
        return sum;
    };
    (void)frame(4000);  // the position caches and the group's own array are made on first use
    const int64_t before = qel::bench::AllocationCount();
    double sum = 0;
    // Twenty frames, from 4000 to 5900 ms, after the first frame has run.
    for (int32_t t = 4000; t < 6000; t += 100) {
        sum += frame(t);
    }
    // Not one allocation across all twenty frames.
    EXPECT_EQ(qel::bench::AllocationCount() - before, 0);
    EXPECT_EQ(positions.constData(), data) << "the caller's array stays where it was";
    EXPECT_GT(sum, 0);
}

}  // namespace
