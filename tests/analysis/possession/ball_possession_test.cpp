// The possession run over scripted matches. Players stand 1.499 m beside the ball's line for a
// touch of one step (1.5 m is out of reach 10 cm further on), or 1 m beside it for a touch of
// several steps; the game runs from 0 to 10 s, the home team is group 1, the away team group 2.

#include <numbers>

#include "foundation/geometry.h"
#include "possession_fixture.h"

namespace qel::test {
namespace {

constexpr double kTouch = 5 + 1.499;
constexpr double kNear = 6.0;

using BallPossession = PossessionMatch;

TEST_F(BallPossession, TouchesPassByAndDeadStop) {
    // Home 1 touches once; away 4 lets the ball run past (1890-2110); home 2 stops it dead at
    // 3000 and plays it on at 4500; home 3 touches once; away 5 touches once and the game ends.
    StandAll({{-30, kTouch}, {-10, kNear}, {10, kTouch}, {-20, kNear}, {20, kTouch}, {30, -25}});
    Roll({{0, -40, 5, 10}, {3000, -10, 5}, {4500, -10, 5, 8}});
    dataset.AnalysePositionData(game);

    EXPECT_EQ(Events(), QStringList({
                            "1 [Pass] 1000-2890 1>2 (-30.00,5.00)>(-11.10,5.00) 1/1/1",
                            "10 [Transition A-H] 1000-5000 1>0 (-30.00,5.00) 1/1/1",
                            "14 [BP Home] 1000-7000 1>3 (0.00,0.00) 1/1/1",
                            "2 [Reception] 2890-2890 2>1 (-11.10,5.00) 1/1/1",
                            "1 [Pass] 4630-7000 2>3 (-8.96,5.00)>(10.00,5.00) 1/1/1",
                            "2 [Reception] 7000-7000 3>2 (10.00,5.00) 1/1/1",
                            "1 [Pass] 7000-8250 3>5 (10.00,5.00)>(20.00,5.00) 1/1/1",
                            "3 [Interception] 8250-8250 5>3 (20.00,5.00) 2/1/1",
                        }));
    EXPECT_EQ(Passes(), QStringList({
                            "1000-2890 1>2 (-30.00,5.00)>(-11.10,5.00) 1",
                            "4630-7000 2>3 (-8.96,5.00)>(10.00,5.00) 1",
                            "7000-8250 3>5 (10.00,5.00)>(20.00,5.00) 2",
                        }));
    // The away possession opened by 5 is still open at the end: it has no team marks.
    EXPECT_EQ(Slots(), QStringList({"100-100 1/1", "101-288 0/1", "289-463 2/1", "464-699 0/1",
                                    "700-700 3/0", "825-825 5/0"}));
}

TEST_F(BallPossession, PossessionLostAfterTwoSpells) {
    StandAll({{-35, kTouch}, {-5, kTouch}, {30, -25}, {5, kTouch}, {15, kTouch}, {35, -25}});
    Roll({{0, -45, 5, 10}});
    dataset.AnalysePositionData(game);

    // The home possession of 3000 ms gets its transition when it ends, then its possession
    // event; the away possession stays open.
    EXPECT_EQ(Events(), QStringList({
                            "1 [Pass] 1000-4000 1>2 (-35.00,5.00)>(-5.00,5.00) 1/1/1",
                            "10 [Transition A-H] 1000-4000 1>0 (-35.00,5.00) 1/1/1",
                            "14 [BP Home] 1000-4000 1>2 (0.00,0.00) 1/1/1",
                            "2 [Reception] 4000-4000 2>1 (-5.00,5.00) 1/1/1",
                            "1 [Pass] 4000-5000 2>4 (-5.00,5.00)>(5.00,5.00) 1/1/1",
                            "3 [Interception] 5000-5000 4>2 (5.00,5.00) 2/1/1",
                            "1 [Pass] 5000-6000 4>5 (5.00,5.00)>(15.00,5.00) 2/1/1",
                            "2 [Reception] 6000-6000 5>4 (15.00,5.00) 2/1/1",
                        }));
    EXPECT_EQ(Passes(), QStringList({
                            "1000-4000 1>2 (-35.00,5.00)>(-5.00,5.00) 1",
                            "4000-5000 2>4 (-5.00,5.00)>(5.00,5.00) 2",
                            "5000-6000 4>5 (5.00,5.00)>(15.00,5.00) 2",
                        }));
    EXPECT_EQ(Slots(), QStringList({"100-100 1/1", "101-399 0/1", "400-400 2/0", "500-500 4/0",
                                    "600-600 5/0"}));
}

TEST_F(BallPossession, WithoutAHomeTeamTheAwayKinds) {
    // A game of one team: the four touches are one possession, whose transition at the third
    // spell takes the away kind.
    StandAll({{-35, kTouch}, {-5, kTouch}, {30, -25}, {5, kTouch}, {15, kTouch}, {35, -25}});
    game->DeleteTeam(1);
    home->NewMember(4);
    home->NewMember(5);
    Roll({{0, -45, 5, 10}});
    dataset.AnalysePositionData(game);

    EXPECT_EQ(EventsOf({evkTransitionA2H, evkTransitionH2A, evkBPH, evkBPA}),
              QStringList({"9 [Transition H-A] 1000-5000 1>0 (-35.00,5.00) 1/1/1"}));
}

TEST_F(BallPossession, FiveSpellsGiveOneTransitionOfAtMostFourSeconds) {
    // Out past 1, 2 and 3, back from -2 past 3 (a spell of 3000-5600 that turns the ball), 2
    // and 1; then the ball stops.
    StandAll({{-35, kTouch}, {-25, kTouch}, {-15, kTouch}, {30, -25}, {35, -25}, {40, -25}});
    Roll({{0, -45, 5, 10}, {4300, -2, 5, -10}, {8000, -39, 5}});
    dataset.AnalysePositionData(game);

    EXPECT_EQ(EventsOf({evkTransitionA2H, evkTransitionH2A, evkBPH, evkBPA}),
              QStringList({"10 [Transition A-H] 1000-5000 1>0 (-35.00,5.00) 1/1/1"}));
    EXPECT_EQ(EventsOf({evkReception}),
              QStringList({"2 [Reception] 2000-2000 2>1 (-25.00,5.00) 1/1/1",
                           "2 [Reception] 3000-3000 3>2 (-15.00,5.00) 1/1/1",
                           "2 [Reception] 6600-6600 2>3 (-25.00,5.00) 1/1/1",
                           "2 [Reception] 7600-7600 1>2 (-35.00,5.00) 1/1/1"}));
}

// Home 1 touches, the second toucher (home 2 or away 5) touches at 2000, the ball stops at
// 2800 far from everyone, rolls off at 4000 and runs past away 4 (5150-5510), who does not
// count: the game ends with a pass to nobody.
struct StandstillCase {
    int32_t Second;
    QStringList Events;
    QStringList Passes;
    QStringList Slots;
};

class BallPossessionStandstill : public PossessionMatch,
                                 public ::testing::WithParamInterface<StandstillCase> {};

TEST_P(BallPossessionStandstill, PassIntoTheSpellEndsAtTheFirstStandstill) {
    const bool homeSecond = GetParam().Second == 2;
    const std::pair<double, double> second{-20, kTouch};
    const std::pair<double, double> aside{25, -25};
    StandAll({{-30, kTouch},
              homeSecond ? second : aside,
              {30, -25},
              {-4, kNear},
              homeSecond ? aside : second,
              {35, -25}});
    Roll({{0, -40, 5, 10}, {2800, -12, 5}, {4000, -12, 5, 6}});
    dataset.AnalysePositionData(game);

    EXPECT_EQ(Events(), GetParam().Events);
    EXPECT_EQ(Passes(), GetParam().Passes);
    EXPECT_EQ(Slots(), GetParam().Slots);
}

INSTANTIATE_TEST_SUITE_P(
    Pickups, BallPossessionStandstill,
    ::testing::Values(
        // The ball stood still (first at 2850) and moved off (3970) before 4 came: the pass
        // into 2 goes to nobody and 2's reception has no sender.
        StandstillCase{2,
                       {"1 [Pass] 1000-2850 1>0 (-30.00,5.00)>(-12.00,5.00) 1/1/1",
                        "2 [Reception] 2000-2000 2>0 (-20.00,5.00) 1/1/1",
                        "1 [Pass] 2000-10000 2>0 (-20.00,5.00)>(24.00,5.00) 1/1/1"},
                       {"1000-2850 1>0 (-30.00,5.00)>(-12.00,5.00) 1",
                        "2000-10000 2>0 (-20.00,5.00)>(24.00,5.00) 2"},
                       {"100-100 1/0", "200-200 2/0"}},
        // The second toucher is of the other team: an interception of 1's ball, which closes
        // the home possession of one touch.
        StandstillCase{5,
                       {"1 [Pass] 1000-2850 1>0 (-30.00,5.00)>(-12.00,5.00) 1/1/1",
                        "10 [Transition A-H] 1000-1000 1>0 (-30.00,5.00) 1/1/1",
                        "14 [BP Home] 1000-1000 1>1 (0.00,0.00) 1/1/1",
                        "3 [Interception] 2000-2000 5>1 (-20.00,5.00) 2/1/1",
                        "1 [Pass] 2000-10000 5>0 (-20.00,5.00)>(24.00,5.00) 2/1/1"},
                       {"1000-2850 1>0 (-30.00,5.00)>(-12.00,5.00) 2",
                        "2000-10000 5>0 (-20.00,5.00)>(24.00,5.00) 1"},
                       {"100-100 1/0", "200-200 5/0"}}));

TEST_F(BallPossession, BearingsEitherSideOfZeroAreNoTurn) {
    // The ball rolls along +X; around away 4's pass-by (1890-2110) its Y jitters by a mm, so
    // that it comes in at a bearing just above 0 and leaves at one just below 2 pi.
    const auto jitter = [](int32_t t) {
        if (t < 1400 || t > 2600) {
            return 0;
        }
        return (t / 10) % 3 == 2 ? -1 : 1;
    };
    StandAll({{-30, kTouch}, {-10, kTouch}, {10, kTouch}, {-20, kNear}, {30, -25}, {35, -25}});
    // Past 3 the ball turns along +Y, away from everyone.
    Roll({{0, -40, 5, 10}, {6000, 20, 5, 0, 5}}, jitter);
    RqelCalculatedPosition in0 = BallAt(1490), in1 = BallAt(1890);
    RqelCalculatedPosition out0 = BallAt(2110), out1 = BallAt(2510);
    in0.YinM += jitter(1490) / 1000.0;
    in1.YinM += jitter(1890) / 1000.0;
    out0.YinM += jitter(2110) / 1000.0;
    out1.YinM += jitter(2510) / 1000.0;
    ASSERT_LT(CalcBearing(in0, in1), 0.01);
    ASSERT_GT(CalcBearing(out0, out1), 2 * std::numbers::pi - 0.01);

    dataset.AnalysePositionData(game);
    EXPECT_EQ(Events(), QStringList({
                            "1 [Pass] 1000-3000 1>2 (-30.00,5.00)>(-10.00,5.00) 1/1/1",
                            "10 [Transition A-H] 1000-5000 1>0 (-30.00,5.00) 1/1/1",
                            "2 [Reception] 3000-3000 2>1 (-10.00,5.00) 1/1/1",
                            "1 [Pass] 3000-5000 2>3 (-10.00,5.00)>(10.00,5.00) 1/1/1",
                            "2 [Reception] 5000-5000 3>2 (10.00,5.00) 1/1/1",
                        }));
}

}  // namespace
}  // namespace qel::test
