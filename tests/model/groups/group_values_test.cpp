// The uncovered area, the defence counter, the offside set and the numbered values of a group,
// on transponders placed by hand (team_shape_fixture.h). Expected points were worked out on
// paper with T = tan 30° = 0.577350269.

#include <QPointF>
#include <random>

#include "foundation/settings/dynamic_values.h"
#include "model/field/field.h"
#include "model/groups/marker.h"
#include "model/groups/team_shape_fixture.h"

namespace {

using qel::test::ShapePoints;
using qel::test::TeamShapeTest;

constexpr int32_t kValuesAt = 5100;

void ExpectPointsNear(const TqelCalculatedPositionArray& anArray,
                      const QList<QPointF>& anExpected) {
    const QList<QPointF> points = ShapePoints(anArray);
    ASSERT_EQ(points.size(), anExpected.size()) << "points";
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x(), anExpected[i].x(), 1e-5) << "point " << i;
        EXPECT_NEAR(points[i].y(), anExpected[i].y(), 1e-5) << "point " << i;
    }
}

QList<QPointF> MirroredInX(QList<QPointF> aPoints) {
    for (QPointF& point : aPoints) {
        point.setX(-point.x());
    }
    return aPoints;
}

class GroupValuesTest : public TeamShapeTest {
protected:
    GroupValuesTest() { dataset.Field()->setFieldBox({{-52500, 34000}, {52500, -34000}}); }
};

// --- Uncovered area ---

TEST_F(GroupValuesTest, UncoveredAreaOfFourPlayersInBothDirections) {
    // Deepest (-30, 2); (-10, 5) stands ahead of its line and is skipped; the keeper behind
    // everybody is left out even in a free group. Upper meeting point: y1 = 10 / T + 2, m =
    // (20 + y1) / 2 = 19.660254, X = -30 + (m - 2) T; the touchline at 34 from (-20, 20):
    // X = -20 + 14 T. Lower: y1 = 2 - 8 / T, m = (-15 + y1) / 2 = -13.428203, X = -30 + (2 - m) T;
    // the touchline at -34 from (-22, -15): X = -22 + 19 T.
    const QList<QPointF> leftToRight = {
        {-30, 2}, {-19.803848, 19.660254},  {-20, 20},  {-11.917096, 34},  {-30, 34},
        {-30, 2}, {-21.092523, -13.428203}, {-22, -15}, {-11.030345, -34}, {-30, -34},
        {-30, 2},
    };
    struct {
        TqelPlayDirection Direction;
        double Sign;
    } const cases[] = {{pldLeftToRight, 1}, {pldRightToLeft, -1}, {pldNone, -1}};
    int32_t tpid = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Direction));
        TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
        group->setPlayDirection(c.Direction);
        Stand(group, tpid++, c.Sign * -45, 1, 2);
        const int32_t deepest = tpid;
        Stand(group, tpid++, c.Sign * -30, 2);
        Stand(group, tpid++, c.Sign * -20, 20);
        Stand(group, tpid++, c.Sign * -22, -15);
        Stand(group, tpid++, c.Sign * -10, 5);
        TqelCalculatedPositionArray area;
        EXPECT_EQ(group->calcUncoveredArea(5000, area), 11);
        ExpectPointsNear(area, c.Sign > 0 ? leftToRight : MirroredInX(leftToRight));
        // Player points are the members' own records.
        EXPECT_EQ(area[0].TransponderID, deepest);
        EXPECT_EQ(area[2].TransponderID, deepest + 1);
        EXPECT_EQ(area[10].TransponderID, deepest);
    }
}

TEST_F(GroupValuesTest, UncoveredAreaStepsBackTwoPlacesInEachChain) {
    // Upwards (20, 30) is taken first; (12, 31) meets its line below 30, so (20, 30) and its
    // point give way and (12, 31) meets the deepest player's line: y1 = 2 / T + 5, m =
    // 19.732051. Downwards (20, -20) gives way to (12, -21) alike: y1 = 5 - 2 / T, m = -9.732051.
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    group->setPlayDirection(pldLeftToRight);
    Stand(group, 1, 10, 5);
    Stand(group, 2, 20, 30);
    Stand(group, 3, 12, 31);
    Stand(group, 4, 20, -20);
    Stand(group, 5, 12, -21);
    TqelCalculatedPositionArray area;
    EXPECT_EQ(group->calcUncoveredArea(5000, area), 11);
    ExpectPointsNear(area, {{10, 5},
                            {18.505553, 19.732051},
                            {12, 31},
                            {13.732051, 34},
                            {10, 34},
                            {10, 5},
                            {18.505553, -9.732051},
                            {12, -21},
                            {19.505553, -34},
                            {10, -34},
                            {10, 5}});
}

TEST_F(GroupValuesTest, UncoveredAreaNeedsThreeOutfieldPlayersOnTheField) {
    TqelGroup* team = Team();
    team->setPlayDirection(pldLeftToRight);
    Stand(team, 1, -30, 2);
    Stand(team, 2, -20, 20);
    Stand(team, 3, -45, 1, 2);  // keeper
    Stand(team, 4, -70, 10);    // outside the measure box
    TqelCalculatedPositionArray area{RqelCalculatedPosition()};
    area[0].XinM = 7;
    EXPECT_EQ(team->calcUncoveredArea(5000, area), 0);
    ASSERT_EQ(area.size(), 1) << "the array is not touched";
    EXPECT_EQ(area[0].XinM, 7);
}

TEST_F(GroupValuesTest, UncoveredAreaOfRandomLineUpsStaysWithinItsBound) {
    // Each 10 Hz slot is a line-up of its own: 3 + slot mod 9 players on the field, the rest
    // beyond the measure box.
    constexpr int32_t kPlayers = 11;
    const auto onFieldAt = [](int32_t aSlot) { return 3 + aSlot % 9; };
    TqelGroup* group = dataset.addGroup(nullptr, gtGroup);
    for (int32_t p = 0; p < kPlayers; ++p) {
        Track(p + 1, [=](int32_t t) {
            const int32_t slot = t / 100;
            if (p >= onFieldAt(slot)) {
                return QPointF(80, 10);
            }
            std::mt19937 random(static_cast<uint32_t>(slot * kPlayers + p));
            std::uniform_real_distribution<double> x(1, 50);
            std::uniform_real_distribution<double> y(1, 33);
            return QPointF(random() % 2 ? x(random) : -x(random),
                           random() % 2 ? y(random) : -y(random));
        });
        group->NewMember(p + 1);
    }
    TqelCalculatedPositionArray area;
    for (TqelPlayDirection direction : {pldLeftToRight, pldRightToLeft}) {
        group->setPlayDirection(direction);
        for (int32_t slot = 0; slot <= qel::test::kShapeLastMS / 100; ++slot) {
            SCOPED_TRACE(testing::Message() << int(direction) << " slot " << slot);
            const double count = group->calcUncoveredArea(slot * 100, area);
            EXPECT_GE(count, 7);
            EXPECT_LE(count, 2 * onFieldAt(slot) + 5);
            ASSERT_EQ(area.size(), count);
            EXPECT_EQ(area.first().TransponderID, area.last().TransponderID);
        }
    }
}

// --- Defence counter ---

TEST_F(GroupValuesTest, DefenceCounterBalancesOwnPlayersAgainstOpponents) {
    // Distances from the own goal line (off X 0, which is never on the field), turned into X by
    // the direction: no direction sorts as right to left. The opponent's keeper at 3 is left out.
    struct Case {
        const char* Name;
        std::vector<double> Own;
        std::vector<double> Opponents;
        int32_t Limit;
        int32_t Sum;
        QList<double> Kept;
        QList<int32_t> Balances;
        int32_t FirstSpikeLow;
    } const cases[] = {
        {"sorted 1 6 11 21 31", {1, 11, 31}, {6, 21}, 10, -2, {1, 11, 31}, {0, 0, 0}, 0},
        {"limit 2", {1, 11, 31}, {6, 21}, 2, -1, {1}, {0}, 0},
        {"limit 0", {1, 11, 31}, {6, 21}, 0, 0, {}, {}, 0},
        {"negative limit", {1, 11, 31}, {6, 21}, -1, 0, {}, {}, 0},
        {"an opponent first", {11}, {1}, 10, -3, {1, 11}, {-2, -1}, 1},
    };
    const struct {
        TqelPlayDirection Direction;
        double Sign;
    } directions[] = {{pldLeftToRight, 1}, {pldRightToLeft, -1}, {pldNone, -1}};
    TqelGame* match = Match();
    TqelGroup* own = match->GetTeam(0);
    TqelGroup* other = match->GetTeam(1);
    int32_t tpid = 1;
    for (const auto& d : directions) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", direction " << int(d.Direction));
            own->ClearMembers();
            other->ClearMembers();
            own->setPlayDirection(d.Direction);
            for (double x : c.Own) {
                Stand(own, tpid++, d.Sign * x, 5);
            }
            for (double x : c.Opponents) {
                Stand(other, tpid++, d.Sign * x, -5);
            }
            Stand(other, tpid++, d.Sign * 3, 0.5, 2);
            TqelCalculatedPositionArray line{RqelCalculatedPosition()};
            EXPECT_EQ(own->calcDefenseCounter(5000, line, c.Limit), c.Sum);
            QList<double> kept;
            QList<int32_t> balances;
            for (const RqelCalculatedPosition& entry : line) {
                kept << d.Sign * entry.XinM;
                balances << entry.SpikeHigh;
            }
            EXPECT_EQ(kept, c.Kept);
            EXPECT_EQ(balances, c.Balances);
            if (!line.isEmpty()) {
                EXPECT_EQ(line.first().SpikeLow, c.FirstSpikeLow);
            }
        }
    }
}

TEST_F(GroupValuesTest, DefenceCounterWithoutGameOrOpponentIsEmpty) {
    TqelGroup* free = dataset.addGroup(nullptr, gtGroup);
    TqelGroup* lone = Team();  // an exercise has one team
    for (TqelGroup* group : {free, lone}) {
        Stand(group, dataset.TransponderCount() + 1, 10, 5);
        TqelCalculatedPositionArray line{RqelCalculatedPosition()};
        EXPECT_EQ(group->calcDefenseCounter(5000, line, 10), 0);
        EXPECT_TRUE(line.isEmpty());
    }
}

// --- Offside ---

TEST_F(GroupValuesTest, OffsideCountsABallOnlyInsideTheMeasureBox) {
    // Defenders at 45 and 30, one attacker at 35: a ball at X 40 ahead of the attacker takes it
    // out of the set, unless the ball is no ball (beyond the box, or on Y 0).
    TqelGame* match = Match();
    TqelGroup* own = match->GetTeam(0);
    TqelGroup* other = match->GetTeam(1);
    own->setPlayDirection(pldLeftToRight);
    Stand(other, 1, 45, 5);
    Stand(other, 2, 30, 5);
    Stand(own, 3, 35, 10);
    const struct {
        double BallY;
        bool OffSide;
    } cases[] = {{36, false}, {37, false}, {37.5, true}, {0, true}};
    int32_t ball = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BallY);
        Stand(nullptr, ball, 40, c.BallY);
        const TqelTransponderSet offSide =
            dataset.CalcOffSide(5000, nullptr, match, own, other, ball);
        EXPECT_EQ(offSide.contains(3), c.OffSide);
        ++ball;
    }
}

// --- Numbered values ---

class GroupDynamicValuesTest : public GroupValuesTest {
protected:
    static TqelDynaValueDef Def(uint8_t aType, TqelDynaValueUnitType aUnitType = dvutNone) {
        return TqelDynaValueDef(aType, TqelDynaValueScope{dvscopeGraphs}, QString(), QString(),
                                QString(), dvatNone, aUnitType, QString(),
                                TqelDynaValueVaruzaTypes{dvotGroup});
    }
    // A member whose raw samples run along X at aSpeed m/s while its 10 Hz slots stand at the
    // start, counting the distance run.
    void RunRawOnly(TqelGroup* aGroup, int32_t aTPid, double aSpeed) {
        TqelTransponderData* tp =
            Track(aTPid, [=](int32_t t) { return QPointF(-40 + aSpeed * t / 1000, 7); });
        for (int32_t s = 0; s <= qel::test::kShapeLastMS / 100; ++s) {
            RqelSampleIdx10Hz slot = tp->Get10HzSlot(s);
            slot.setXinMM(-40000);
            slot.setCumDistanceInMM(qRound(aSpeed * s * 100));
            tp->Set10HzSlot(s, slot);
        }
        aGroup->NewMember(aTPid);
    }
};

TEST_F(GroupDynamicValuesTest, ValuesOfATeamAsOneTable) {
    TqelGame* match = Match();
    TqelGroup* home = match->GetTeam(0);
    TqelGroup* away = match->GetTeam(1);
    home->setName(QStringLiteral("Home"));
    Stand(home, 1, 10, 10);
    Stand(home, 2, 20, 30);
    Stand(away, 4, -10, 5);
    // Members 3 and 104 run (as keepers, out of the team's position and extents); 104 is no
    // member id, so only 3's distance counts.
    RunRawOnly(home, 3, 2);
    RunRawOnly(home, 104, 3);
    home->GetMemberByTransponderID(3)->setRole(2);
    home->GetMember(home->MemberCount() - 1)->setRole(2);
    TqelTransponderData* runner = dataset.GetTransponderByTP(3);
    // Markers: the latest strictly before the time, the first listed of equal times.
    dataset.addMarker(1000, QStringLiteral("early"), 0, 0, QString());
    dataset.addMarker(3000, QStringLiteral("second"), 0, 0, QString());
    dataset.addMarker(3000, QStringLiteral("third"), 0, 0, QString());
    dataset.addMarker(kValuesAt, QStringLiteral("at the time"), 0, 0, QString());
    dataset.SetPlayerWithBall(4000, 6000, 2);
    dataset.setBallPossessionExternalFramerate(25);
    dataset.BallPossessionExternal(kValuesAt, static_cast<uint8_t>(home->ID()), 1);

    struct Case {
        uint8_t Type;
        int32_t Time;
        QVariant Expected;
        TqelDynaValueUnitType UnitType = dvutNone;
        int32_t Unit = 0;
    } const cases[] = {
        {1, kValuesAt, QVariant(kValuesAt)},
        {2, kValuesAt, QVariant(kValuesAt - 1000)},
        {10, kValuesAt, QVariant(15.0)},
        {11, kValuesAt, QVariant(20.0)},
        {25, kValuesAt, QVariant(QStringLiteral("second"))},
        {25, 1000, QVariant(QStringLiteral(""))},
        {40, kValuesAt, QVariant(runner->calcDistance(1000, 6000))},
        {90, kValuesAt, QVariant(QStringLiteral("Home"))},
        {97, kValuesAt, QVariant(15.0)},
        {101, kValuesAt, QVariant(10.0)},
        {102, kValuesAt, QVariant(20.0)},
        // In another unit: 20 m as cm.
        {102, kValuesAt, QVariant(2000.0), dvutDistance, 2},
        {120, kValuesAt, QVariant(2)},
        {120, 8000, QVariant()},
        {124, kValuesAt, QVariant(true)},
        {124, 8000, QVariant(false)},
        {125, kValuesAt, QVariant(1)},
        {5, kValuesAt, QVariant()},
    };
    ASSERT_EQ(home->MemberCount(), 4);
    ASSERT_GT(dataset.GetTransponderByTP(104)->calcDistance(1000, 6000), 0);
    ASSERT_NEAR(runner->calcDistance(1000, 6000), 10, 1e-9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Type) << " at " << c.Time);
        const QVariant value =
            home->calcDynamicValue(Def(c.Type, c.UnitType), c.Unit, c.Time, 1000, 6000, 0);
        EXPECT_EQ(value.isNull(), c.Expected.isNull());
        if (c.Expected.typeId() == QMetaType::Double) {
            EXPECT_NEAR(value.toDouble(), c.Expected.toDouble(), 1e-9);
        } else {
            EXPECT_EQ(value, c.Expected);
        }
    }
    EXPECT_EQ(away->calcDynamicValue(Def(124), 0, kValuesAt, 0, 0, 0), QVariant(false));
}

TEST_F(GroupDynamicValuesTest, SpeedFromTheIndexWhileRecordingAndNullAboveAHundred) {
    // The raw samples run at 2 m/s (or 150 m/s) while the 10 Hz slots stand still; the speed
    // frame is 1 s, so the window [4.6 s, 5.6 s] lies on samples.
    TqelGroup* walker = dataset.addGroup(nullptr, gtGroup);
    RunRawOnly(walker, 1, 2);
    TqelGroup* rocket = dataset.addGroup(nullptr, gtGroup);
    RunRawOnly(rocket, 2, 150);
    EXPECT_NEAR(walker->calcDynamicValue(Def(30), 0, kValuesAt, 0, 0, 0).toDouble(), 2, 1e-9);
    EXPECT_NEAR(walker->calcDynamicValue(Def(30, dvutSpeed), 1, kValuesAt, 0, 0, 0).toDouble(), 7.2,
                1e-9)
        << "km/h";
    EXPECT_TRUE(rocket->calcDynamicValue(Def(30), 0, kValuesAt, 0, 0, 0).isNull());
    dataset.setRecording(true);
    const QVariant recorded = walker->calcDynamicValue(Def(30), 0, kValuesAt, 0, 0, 0);
    EXPECT_FALSE(recorded.isNull());
    EXPECT_EQ(recorded.toDouble(), 0) << "read from the standing 10 Hz slots";
}

TEST_F(GroupDynamicValuesTest, PassOptionsOfThePlayerWithTheBall) {
    // Passer 1 with open passes to 3 and 7; the only opponent stands far behind. Ids count up
    // to the transponder count less one.
    TqelGame* match = Match();
    TqelGroup* home = match->GetTeam(0);
    Stand(home, 1, -20, -10);
    Stand(home, 3, -10, -10);
    Stand(home, 7, -20, 5);
    Stand(match->GetTeam(1), 2, 40, 30);
    ASSERT_EQ(dataset.TransponderCount(), 7);
    dataset.SetPlayerWithBall(4000, 6000, 1);
    TqelTransponderSet options;
    ASSERT_EQ(dataset.GetTransponderByTP(1)->calcPassOptions(5000, options), 2);
    const TqelDynaValueDef def = Def(121);
    EXPECT_EQ(home->calcDynamicValue(def, 0, 5000, 0, 0, 0), QVariant(QStringLiteral("3")));
    UpTo(8);
    EXPECT_EQ(home->calcDynamicValue(def, 0, 5000, 0, 0, 0), QVariant(QStringLiteral("3:7")));
    const QVariant noHolder = home->calcDynamicValue(def, 0, 8000, 0, 0, 0);
    EXPECT_FALSE(noHolder.isNull());
    EXPECT_EQ(noHolder, QVariant(QStringLiteral("")));
}

}  // namespace
