// Pass options and the closest opponent in a match of two teams on a 105 x 68 m pitch. Players
// stand (or run straight) with a sample every 20 ms and positions are the closest known sample,
// so every case can be worked out by hand at the time asked, 10 s into the match.

#include <cmath>
#include <numbers>
#include <vector>

#include "model/field/default_soccer_field.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;

constexpr int32_t kAt = 10000;
constexpr int32_t kMatchEnd = 20000;

class PassOptions : public ::testing::Test {
protected:
    PassOptions() {
        dataset.setDurationInMS(kMatchEnd);
        dataset.setSpeedFrameInterval(1000);
        dataset.setPositionAlgorithm(posClosestKnown);
        CreateDefaultSoccerField(*dataset.Field(), 105000, 68000);
        match = dataset.addGame(0, gameMatch, -1, QStringLiteral("Match"));
        match->AddPart(QString(), -1, 0, kMatchEnd, true);
        own = match->GetTeam(0);
        other = match->GetTeam(1);
        own->setPlayDirection(pldLeftToRight);
    }

    // Transponders up to aTPid (TP ids count from 1); the one of aTPid.
    TqelTransponderData* Tp(int32_t aTPid) {
        while (dataset.TransponderCount() < aTPid) {
            dataset.AddTransponder(3000 + dataset.TransponderCount() + 1, nullptr, 0);
        }
        return dataset.GetTransponderByTP(aTPid);
    }
    // A member of aTeam at (aX, aY) m at kAt, running at (aVX, aVY) m/s over the whole match.
    TqelTransponderData* Player(TqelGroup* aTeam, int32_t aTPid, double aX, double aY,
                                double aVX = 0, double aVY = 0, int32_t aRole = 0) {
        TqelTransponderData* tp = Tp(aTPid);
        tp->SetPositionFunction(posClosestKnown);
        for (int32_t t = 0; t <= kMatchEnd; t += 20) {
            const double seconds = (t - kAt) / 1000.0;
            tp->AddSample(
                t, PositionSample(static_cast<int32_t>(std::lround((aX + aVX * seconds) * 1000)),
                                  static_cast<int32_t>(std::lround((aY + aVY * seconds) * 1000)),
                                  tp->Antenna1ID()));
        }
        if (aTeam) {
            aTeam->NewMember(aTPid)->setRole(aRole);
        }
        return tp;
    }
    // The pass options of the passer, as "count: ids".
    QString Options(TqelTransponderData* aPasser, int32_t aTime = kAt) {
        TqelTransponderSet set;
        const int32_t count = aPasser->calcPassOptions(aTime, set);
        QStringList ids;
        for (int32_t id = 0; id < qel::TransponderSetCapacity; ++id) {
            if (set.contains(id)) {
                ids << QString::number(id);
            }
        }
        return QStringLiteral("%1: %2").arg(count).arg(ids.join(QLatin1Char(' ')));
    }

    TqelDataset dataset;
    TqelGame* match = nullptr;
    TqelGroup* own = nullptr;
    TqelGroup* other = nullptr;
};

TEST_F(PassOptions, NoMatchContext) {
    TqelTransponderData* passer = Player(nullptr, 1, -20, -10);
    Player(own, 2, -2, 8);
    TqelTransponderSet set{5};
    TqelGroup* team = other;
    EXPECT_EQ(passer->calcPassOptions(kAt, set, team), -1) << "in no team";
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(team, other);
    EXPECT_FALSE(passer->calcDistanceClosestOpponent(kAt).OnField);

    TqelGame* lonely = dataset.addGame(0, gameMatch, 1, QString());
    lonely->AddPart(QString(), -1, 0, kMatchEnd, true);
    lonely->GetTeam(0)->NewMember(1);
    lonely->GetTeam(0)->NewMember(2);
    EXPECT_EQ(Options(passer), QStringLiteral("-1: ")) << "a game of one team";

    own->NewMember(1);
    EXPECT_EQ(Options(passer), QStringLiteral("-1: ")) << "the passer's first team decides";
    dataset.deleteGame(lonely);
    EXPECT_EQ(passer->calcPassOptions(kAt, set, team), 1);
    EXPECT_EQ(team, own);
    EXPECT_EQ(Options(passer, kMatchEnd), QStringLiteral("1: 2")) << "the game's end is in it";
    EXPECT_EQ(Options(passer, kMatchEnd + 1), QStringLiteral("-1: "));
}

TEST_F(PassOptions, EligibleTeammates) {
    TqelTransponderData* passer = Player(own, 1, -20, -10);
    Player(own, 2, -2, 8);            // an option
    Player(own, 3, -20.5, -10.5);     // within 1 m
    Player(own, 4, -40, 5, 0, 0, 2);  // the keeper
    Player(own, 5, 35, 20);           // offside once there are defenders
    Player(own, 6, 60, 5);            // off the field
    Player(own, 7, 10, 0);            // Y 0 is no position
    Player(own, 104, -10, -20);       // counted, never in the set
    EXPECT_EQ(Options(passer), QStringLiteral("3: 2 5")) << "no opponent";

    // Defenders at X 45 and 30, far from every pass: the line is 30.
    Player(other, 8, 45, -30);
    Player(other, 9, 30, -30);
    EXPECT_EQ(Options(passer), QStringLiteral("2: 2"));
}

TEST_F(PassOptions, TeammatesBehindARunningPasser) {
    // The backward ray points to -X; teammates 6 m away at an angle from it.
    const auto behind = [](double aDegrees, double& aX, double& aY) {
        const double rad = aDegrees * std::numbers::pi / 180;
        aX = -6 * std::cos(rad);
        aY = 6 * std::sin(rad);
    };
    struct Case {
        double Speed;
        double Degrees;
        bool Kept;
    } cases[] = {{1.5, 10, true}, {1.6, 10, false}, {1.6, 59.9, false}, {1.6, 60.1, true}};
    int32_t tpid = 1;
    for (const Case& c : cases) {
        TqelTransponderData* passer = Player(own, tpid, -10, -10, c.Speed, 0);
        double x = 0;
        double y = 0;
        behind(c.Degrees, x, y);
        Player(own, tpid + 1, -10 + x, -10 + y);
        TqelTransponderSet set;
        EXPECT_EQ(passer->calcPassOptions(kAt, set), c.Kept ? 1 : 0) << c.Speed << " " << c.Degrees;
        own->ClearMembers();
        tpid += 2;
    }
}

TEST_F(PassOptions, PenaltyAreaReceiver) {
    struct Case {
        TqelPlayDirection Direction;
        double Sign;  // of X: the area attacked
        double Cover;
        bool Open;
    } cases[] = {{pldLeftToRight, 1, 1.9, false},
                 {pldLeftToRight, 1, 2.1, true},
                 {pldRightToLeft, -1, 1.9, false},
                 {pldRightToLeft, -1, 2.1, true},
                 {pldNone, 1, 1.9, true}};
    int32_t tpid = 1;
    for (const Case& c : cases) {
        own->ClearMembers();
        other->ClearMembers();
        own->setPlayDirection(c.Direction);
        // The opponent beyond the receiver, where it never reaches a pass by the lines.
        TqelTransponderData* passer = Player(own, tpid, c.Sign * 30, -10);
        Player(own, tpid + 1, c.Sign * 45, 5);
        Player(other, tpid + 2, c.Sign * (45 + c.Cover), 5);
        TqelTransponderSet set;
        const int32_t count = passer->calcPassOptions(kAt, set);
        EXPECT_EQ(count, c.Open ? 1 : 0) << c.Direction << " " << c.Cover;
        EXPECT_EQ(set.contains(tpid + 1), c.Open);
        tpid += 3;
    }
}

TEST_F(PassOptions, OpponentsOnThePassLine) {
    // The pass from (-20, -10) to (-2, 8) runs along y = x + 10; its middle is (-11, -1).
    const double r = std::numbers::sqrt2 / 2;
    // 4 m from the foot (-10, 0) below the line: too far for the first test, near enough for
    // the assumed speed.
    const double ox = -10 + 4 * r;
    const double oy = -4 * r;
    struct Case {
        const char* Name;
        double X, Y, VX, VY;
        bool Closes;
    } cases[] = {
        {"near the line", -9.5, -0.5, 0, 0, true},
        {"slow, along the pass", ox, oy, 3.33 * r, 3.33 * r, true},
        {"fast, towards the line", ox, oy, -3.35 * r, 3.35 * r, true},
        {"fast, along the pass", ox, oy, 3.35 * r, 3.35 * r, false},
        {"fast, away from the line", ox, oy, 3.35 * r, -3.35 * r, false},
        {"behind the passer", -23, -14, 0, 0, false},
        {"beyond the receiver", 2, 13, 0, 0, false},
    };
    TqelTransponderData* passer = Player(own, 1, -20, -10);
    Player(own, 2, -2, 8);
    int32_t tpid = 3;
    for (const Case& c : cases) {
        other->ClearMembers();
        Player(other, tpid++, c.X, c.Y, c.VX, c.VY);
        EXPECT_EQ(Options(passer), QString::fromLatin1(c.Closes ? "0: " : "1: 2")) << c.Name;
    }
}

TEST_F(PassOptions, ARunningOpponentIsReadOncePerCall) {
    // The opponent runs along the pass line y = x + 10 at a speed that decides nothing alone: for
    // every receiver on the line its speed and earlier position are needed.
    const double r = std::numbers::sqrt2 / 2;
    TqelTransponderData* passer = Player(own, 1, -20, -10);
    Player(own, 2, -2, 8);
    int32_t tpid = 10;
    const auto readsFor = [&](double aX, double aY, double aV) {
        other->ClearMembers();
        Player(other, tpid++, aX, aY, aV, aV);
        dataset.resetCacheStats();
        TqelTransponderSet set;
        (void)passer->calcPassOptions(kAt, set);
        return dataset.CacheRequests();
    };
    const auto runnersReads = [&] {
        return readsFor(-10 + 4 * r, -4 * r, 3.35 * r) - readsFor(-23, -14, 0);
    };
    const int32_t oneReceiver = runnersReads();
    EXPECT_GT(oneReceiver, 0);
    Player(own, 3, 0, 10);
    Player(own, 4, 2, 12);
    EXPECT_EQ(runnersReads(), oneReceiver) << "three receivers on the line";
}

TEST_F(PassOptions, PassesAlongTheAxes) {
    struct Case {
        const char* Name;
        double QX, QY, OX, OY;
        bool Open;
    } cases[] = {
        {"along X, opponent beside", -2, -10, -10, -10.5, false},
        {"along X, opponent far", -2, -10, -10, -25, true},
        {"along Y, opponent beside", -20, 10, -19.5, 0, true},
        {"along Y into the area", 45, 10, 45.5, 10, false},
    };
    int32_t tpid = 1;
    for (const Case& c : cases) {
        own->ClearMembers();
        other->ClearMembers();
        const double px = c.QX == 45 ? 45 : -20;
        TqelTransponderData* passer = Player(own, tpid, px, -10);
        Player(own, tpid + 1, c.QX, c.QY);
        Player(other, tpid + 2, c.OX, c.OY);
        TqelTransponderSet set;
        const int32_t count = passer->calcPassOptions(kAt, set);
        EXPECT_EQ(count, c.Open ? 1 : 0) << c.Name;
        EXPECT_EQ(set.contains(tpid + 1), c.Open) << c.Name;
        tpid += 3;
    }
}

TEST_F(PassOptions, ClosestOpponent) {
    TqelTransponderData* passer = Player(own, 1, -20, -10);
    // 3000.25 mm away, then 3000 mm: equal in whole millimetres, the earlier member wins.
    Player(other, 2, -20 + 2.121, -10 + 2.122);
    Player(other, 3, -17, -10);
    Player(other, 4, -19, -30);
    Tp(5);  // no samples: no position
    const RqelCalculatedPosition closest = passer->calcDistanceClosestOpponent(kAt);
    EXPECT_TRUE(closest.OnField);
    EXPECT_EQ(closest.TransponderID, 2);
    EXPECT_EQ(closest.SpikeLow, 3000);
    EXPECT_DOUBLE_EQ(closest.XinM, -17.879);
    EXPECT_DOUBLE_EQ(closest.YinM, -7.878);

    other->ClearMembers();
    other->NewMember(5);
    const RqelCalculatedPosition none = passer->calcDistanceClosestOpponent(kAt);
    EXPECT_FALSE(none.OnField);
    EXPECT_EQ(none.TransponderID, 0);
    EXPECT_EQ(none.SpikeLow, 0);
    EXPECT_EQ(none.XinM, 0);
}

TEST_F(PassOptions, OffSideSet) {
    struct Case {
        const char* Name;
        TqelPlayDirection Direction;
        std::vector<double> Defenders;
        std::vector<double> Attackers;
        double Ball;                   // X, 0: no ball
        std::vector<int32_t> OffSide;  // indexes into the attackers
    } cases[] = {
        {"beyond the line", pldLeftToRight, {45, 30}, {35, 25}, 0, {0}},
        {"behind the ball", pldLeftToRight, {45, 30}, {35, 25}, 40, {}},
        {"level with the line", pldLeftToRight, {45, 30}, {30, 35}, 0, {1}},
        {"mirrored", pldRightToLeft, {-45, -30}, {-35, -25}, 0, {0}},
        {"mirrored, behind the ball", pldRightToLeft, {-45, -30}, {-35, -25}, -40, {}},
        {"no direction", pldNone, {45, 30}, {35, 25}, 0, {}},
        {"one defender", pldLeftToRight, {45}, {35, 25}, 0, {}},
    };
    int32_t tpid = 1;
    for (const Case& c : cases) {
        own->ClearMembers();
        other->ClearMembers();
        own->setPlayDirection(c.Direction);
        for (double x : c.Defenders) {
            Player(other, tpid++, x, 5);
        }
        std::vector<int32_t> attackers;
        for (double x : c.Attackers) {
            attackers.push_back(tpid);
            Player(own, tpid++, x, 10);
        }
        int32_t ball = 0;
        if (c.Ball != 0) {
            ball = tpid;
            Player(nullptr, tpid++, c.Ball, 15);
        }
        TqelTransponderSet expected;
        for (int32_t index : c.OffSide) {
            expected.include(attackers[static_cast<size_t>(index)]);
        }
        EXPECT_EQ(dataset.CalcOffSide(kAt, nullptr, match, own, other, ball), expected) << c.Name;
    }

    // A second defender without a position, and an attacker with an id above 103.
    own->ClearMembers();
    other->ClearMembers();
    own->setPlayDirection(pldLeftToRight);
    Player(other, tpid++, 45, 5);
    other->NewMember(Tp(tpid++)->TPid());
    Player(own, tpid++, 35, 10);
    EXPECT_TRUE(dataset.CalcOffSide(kAt, nullptr, match, own, other, 0).empty());
    Player(other, tpid++, 30, 5);
    Player(own, 104, 40, 10);
    const TqelTransponderSet offSide = dataset.CalcOffSide(kAt, nullptr, match, own, other, 0);
    EXPECT_EQ(offSide.count(), 1);
    EXPECT_TRUE(offSide.contains(tpid - 2));
}

}  // namespace
