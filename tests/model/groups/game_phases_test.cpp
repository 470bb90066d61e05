/*
 * Tests a match game's in-memory lists and its computed values. It covers passes that are added,
 * sorted and looked up by time, and handball phases that are added, renumbered, found and deleted.
 * It also checks that phase references are cleared when the dataset deletes transponders and
 * groups, and that calcDynamicValue answers for time, pass, outside-ball and ball-acceleration
 * types. GamePhasesTest starts each test from the fixture's Match() game and renders passes and
 * phases as short strings, so list order can be compared directly. GameDynamicValuesTest adds a
 * definition builder and a shortcut that asks for one value at one timestamp.
 */
#include <QDateTime>

#include "foundation/position_records.h"
#include "foundation/settings/dynamic_values.h"
#include "model/blocks/handball_phase.h"
#include "model/blocks/passes.h"
#include "model/groups/groups_fixture.h"
#include "platform/date_time.h"
#include "platform/exception.h"

namespace {

using qel::test::GroupsFixture;

class GamePhasesTest : public GroupsFixture {
protected:
    GamePhasesTest() { game = Match(); }

    // "begin-end" of every pass, in list order.
    QStringList Passes() const {
        QStringList passes;
        for (int32_t i = 0; i < game->PassCount(); ++i) {
            passes << QStringLiteral("%1-%2")
                          .arg(game->PassByIndex(i)->TimeBeginInMS())
                          .arg(game->PassByIndex(i)->TimeEndInMS());
        }
        return passes;
    }
    // "ID:begin" of every phase, in list order.
    QStringList Phases() const {
        QStringList phases;
        for (int32_t i = 0; i < game->PhaseCount(); ++i) {
            const TqelHandballGamePhase& phase = *game->GethandballGamePhase(i);
            phases << QStringLiteral("%1:%2").arg(phase.ID()).arg(phase.BeginTimeInMS());
        }
        return phases;
    }

    TqelGame* game = nullptr;
};

TEST_F(GamePhasesTest, PassesAddSortAndLookUp) {
    // The arguments are begin, end, sender, start X and Y, receiver, end X and Y, and team in
    // possession, as the checks below read them back.
    TqelPasses* pass = game->PassAdd(5000, 6000, 3, 1.5, -2, 7, 10, 20, 2);
    game->PassAdd(1000, 2000, 4, 0, 0, 5, 0, 0, 2);
    game->PassAdd(1500, 2500, 5, 0, 0, 4, 0, 0, 2);
    EXPECT_EQ(pass->TPidSend(), 3);
    EXPECT_EQ(pass->TPidReceived(), 7);
    EXPECT_EQ(pass->TeamIdPossession(), 2);
    const RqelCalculatedPosition& start = pass->PositionStart();
    const RqelCalculatedPosition& end = pass->PositionEnd();
    EXPECT_EQ(QList<double>({start.XinM, start.YinM, end.XinM, end.YinM}),
              QList<double>({1.5, -2, 10, 20}));
    EXPECT_EQ(start.TransponderID, 3);
    EXPECT_EQ(end.TransponderID, 7);
    // Both ends carry the same set flags and zeroed height, angle and spikes.
    for (const RqelCalculatedPosition* p : {&start, &end}) {
        EXPECT_TRUE(p->OnField);
        EXPECT_TRUE(p->ValideForSpeed);
        EXPECT_EQ(p->ZinM, 0);
        EXPECT_EQ(p->Angle, 0);
        EXPECT_EQ(p->SpikeLow + p->SpikeHigh, 0);
    }

    // Both ends count; overlapping passes give the first in list order.
    struct Case {
        int32_t Time;
        int32_t Begin;  // -1: none
    } cases[] = {{999, -1},  {1000, 1000}, {1500, 1000}, {2000, 1000}, {2200, 1500},
                 {2501, -1}, {5000, 5000}, {6000, 5000}, {6001, -1}};
    for (const Case& c : cases) {
        const TqelPasses* found = game->PassByTime(c.Time);
        EXPECT_EQ(found ? found->TimeBeginInMS() : -1, c.Begin) << c.Time;
    }

    // PassAdd appends, and the order changes only on PassesSortOnTime.
    EXPECT_EQ(Passes(), QStringList({"5000-6000", "1000-2000", "1500-2500"}));
    game->PassesSortOnTime();
    EXPECT_EQ(Passes(), QStringList({"1000-2000", "1500-2500", "5000-6000"}));
    // An index past the end gives null, while a negative index throws.
    EXPECT_EQ(game->PassByIndex(3), nullptr);
    EXPECT_THROW(game->PassByIndex(-1), EArgumentOutOfRangeException);
    game->PassesClear();
    EXPECT_EQ(game->PassCount(), 0);
    EXPECT_EQ(game->PassByTime(1500), nullptr);
}

TEST_F(GamePhasesTest, PhasesAddSortFindAndDelete) {
    for (const int32_t begin : {3000, 1000, 2000}) {
        TqelHandballGamePhase* phase = game->PhaseAdd();
        EXPECT_EQ(phase->GamePhase(), gmpOrganizationalPhase);
        EXPECT_EQ(phase->Game(), game);
        phase->setBeginTimeInMS(begin);
    }
    // The counter goes up before the first phase takes it.
    EXPECT_EQ(Phases(), QStringList({"2:3000", "3:1000", "4:2000"}));
    EXPECT_EQ(game->LastHandBallGamePhaseID(), 3);
    // No phase has id 1 yet, because numbering began at 2.
    EXPECT_EQ(game->GetPhaseByID(1), nullptr);

    // Sorting renumbers by begin time: 1000 becomes 1, 2000 becomes 2 and 3000 becomes 3.
    game->PhasesSortOnTime();
    EXPECT_EQ(Phases(), QStringList({"1:1000", "2:2000", "3:3000"}));
    EXPECT_EQ(game->GetPhaseByID(1), game->GethandballGamePhase(0));
    EXPECT_EQ(game->GetPhaseByID(1)->BeginTimeInMS(), 1000);
    EXPECT_THROW(game->GethandballGamePhase(3), EArgumentOutOfRangeException);
    EXPECT_THROW(game->GethandballGamePhase(-1), EArgumentOutOfRangeException);

    // Deleting index 0 leaves two phases, so index 2 is now out of range.
    game->PhaseDelete(0);
    EXPECT_THROW(game->PhaseDelete(2), EArgumentOutOfRangeException);
    TqelGame* other = dataset.addGame(0, gameMatch, 0, QStringLiteral("Other"));
    game->PhaseRemove(other->PhaseAdd());  // not this game's: nothing
    game->PhaseRemove(game->GetPhaseByID(3));
    EXPECT_EQ(Phases(), QStringList({"2:2000"}));
    EXPECT_EQ(other->PhaseCount(), 1);

    game->PhasesClear();
    EXPECT_EQ(game->PhaseCount(), 0);
    // After clearing, numbering starts over and the first new phase gets 2 again.
    EXPECT_EQ(game->PhaseAdd()->ID(), 2);
}

// A phase must not keep a transponder or group that the dataset frees.
TEST_F(GamePhasesTest, DeletePathsClearPhaseReferences) {
    UpTo(4);
    // Team 0 holds transponders 1 and 2, and team 1 holds transponder 3.
    game->GetTeam(0)->NewMember(1);
    game->GetTeam(0)->NewMember(2);
    game->GetTeam(1)->NewMember(3);
    TqelHandballGamePhase& phase = *game->PhaseAdd();
    TqelHandballGamePhase& other = *dataset.addGame(0, gameMatch, -1, QString())->PhaseAdd();
    phase.setFirstPlayerWithBall(dataset.GetTransponderByTP(2));
    phase.setLastPlayerWithBall(dataset.GetTransponderByTP(2));
    other.setLastPlayerWithBall(dataset.GetTransponderByTP(2));
    other.setAttackingTeam(game->GetTeam(1));
    ASSERT_EQ(phase.LastPlayer(), dataset.GetTransponderByTP(2));
    phase.CheckPass(dataset.GetTransponderByTP(1));

    // Both phases, including the other game's, lose their references to transponder 2. The last
    // player, transponder 1 after CheckPass, stays.
    dataset.removeTransponder(1);  // transponder 2
    EXPECT_EQ(phase.FirstPlayerWithBall(), nullptr);
    EXPECT_EQ(phase.LastPlayerWithBall(), nullptr);
    EXPECT_EQ(other.LastPlayerWithBall(), nullptr);
    EXPECT_EQ(phase.LastPlayer(), dataset.GetTransponderByTP(1));
    EXPECT_EQ(phase.AttackingTeam(), game->GetTeam(0));

    TqelGroup* opponents = game->GetTeam(1);
    // Deleting team 1 clears it wherever a phase holds it: as defender here and as attacker in the
    // other game. Team 0 is left in place.
    dataset.deleteGroup(opponents);
    EXPECT_EQ(phase.DefendingTeam(), nullptr);
    EXPECT_EQ(other.AttackingTeam(), nullptr);
    EXPECT_NE(phase.AttackingTeam(), nullptr);

    dataset.clearGroups();
    EXPECT_EQ(phase.AttackingTeam(), nullptr);
}

class GameDynamicValuesTest : public GamePhasesTest {
protected:
    // A graph definition of the given type for game objects. The value is converted only when
    // aUnitType names a unit.
    static TqelDynaValueDef Def(uint8_t aType, TqelDynaValueUnitType aUnitType = dvutNone) {
        return TqelDynaValueDef(aType, TqelDynaValueScope{dvscopeGraphs}, QString(), QString(),
                                QString(), dvatNone, aUnitType, QString(),
                                TqelDynaValueVaruzaTypes{dvotGame});
    }
    // Uses aTimestamp both as the time and as the fifth argument. Type 2 returns aTimestamp minus
    // aRangeStart.
    QVariant Value(uint8_t aType, int32_t aTimestamp, int32_t aRangeStart = 0) const {
        return game->calcDynamicValue(Def(aType), 0, aTimestamp, aRangeStart, aTimestamp, 0);
    }
};

TEST_F(GameDynamicValuesTest, TimesPassesAndUnknownNumbers) {
    // The first sample at LPM tick 400,000,000 ms: later LPM times pass 2^31.
    RqelLPMSample first;
    // The recorded first tick is a tenth of this timestamp: 400,000,000.
    first.setTimestamp(4'000'000'000u);
    first.setAntennaID(9999);
    dataset.recordLPMSample(first);
    ASSERT_EQ(dataset.FirstSampleTick(), 400'000'000u);
    dataset.setTimestamp(EncodeDateTime(2023, 3, 15, 12, 0, 0, 0));
    game->PassAdd(1000, 2000, 1, 0, 0, 2, 0, 0, 1);

    // Type 1 is the time itself. Type 2 turns negative when the start lies later: 90,000 - 100,000
    // = -10,000.
    EXPECT_EQ(Value(1, 90'000), QVariant(90'000));
    EXPECT_EQ(Value(2, 90'000, 30'000), QVariant(60'000));
    EXPECT_EQ(Value(2, 90'000, 100'000), QVariant(-10'000));
    // Type 3 adds the time to the dataset's clock: 12:00:00 plus 90.5 s gives 12:01:30.500.
    EXPECT_EQ(Value(3, 90'500).toDateTime(),
              QDateTime(QDate(2023, 3, 15), QTime(12, 1, 30, 500), Qt::LocalTime));
    // Type 4 is the first tick plus the time: 400,000,000 + 2,000,000,000 = 2,400,000,000. That is
    // above the int32 range, so it comes back unsigned.
    const QVariant lpm = Value(4, 2'000'000'000);
    EXPECT_EQ(lpm.typeId(), QMetaType::UInt);
    EXPECT_EQ(lpm.toUInt(), 2'400'000'000u);
    // Type 122 is 1 while a pass is on, with both ends included, and 0 one millisecond after it.
    for (const int32_t t : {1000, 1500, 2000}) {
        EXPECT_EQ(Value(122, t), QVariant(1)) << t;
    }
    EXPECT_EQ(Value(122, 2001), QVariant(0));
    // Types that are not handled give a null value.
    for (const uint8_t type : {0, 5, 138}) {
        EXPECT_TRUE(Value(type, 1000).isNull()) << int(type);
    }

    // A value goes out in the asked unit: the time read as a distance in km.
    EXPECT_EQ(game->calcDynamicValue(Def(1, dvutDistance), 1, 1234, 0, 0, 0), QVariant(1.234));
}

TEST_F(GameDynamicValuesTest, OutsideBallTeamAndBallAlive) {
    EXPECT_EQ(Value(124, 1000), QVariant(0)) << "no outside data";
    EXPECT_EQ(Value(125, 1000), QVariant(0));
    // At 25 frames a second, a record at 1000 covers times up to 1039. There type 124 gives team 2
    // and type 125 gives 1, and type 125 drops to 0 at 1040.
    dataset.setBallPossessionExternalFramerate(25);
    dataset.BallPossessionExternal(1000, 2, 1);
    EXPECT_EQ(Value(124, 1039), QVariant(2));
    EXPECT_EQ(Value(125, 1039), QVariant(1));
    EXPECT_EQ(Value(125, 1040), QVariant(0));
}

TEST_F(GameDynamicValuesTest, BallAcceleration) {
    // Both an unset ball id and a ball missing from the dataset give null.
    EXPECT_TRUE(Value(123, 1000).isNull()) << "no ball";
    game->setBallID(5);
    EXPECT_TRUE(Value(123, 1000).isNull()) << "ball not in the dataset";
    // Making transponder 5 puts the ball in the dataset. The value must then equal its
    // acceleration at 1000, converted to the definition's unit.
    TqelTransponderData* ball = UpTo(5);
    const TqelDynaValueDef def = Def(123, dvutAcceleration);
    EXPECT_EQ(game->calcDynamicValue(def, 0, 1000, 0, 1000, 0),
              def.convertToUnit(QVariant(ball->calcAcceleration(1000)), 0));
    EXPECT_FALSE(Value(123, 1000).isNull());
}

}  // namespace
