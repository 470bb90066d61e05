// Near-ball spans of one player, fed step by step, and the trackers of a game.

#include "analysis/possession/player_near_ball.h"
#include "possession_fixture.h"

namespace qel::test {
namespace {

// One stretch of steps (10 ms apart, both ends included), near the ball or far from it.
struct NearBallStretch {
    int32_t From;
    int32_t To;
    bool Near;
};

struct NearBallCase {
    const char* Name;
    std::vector<NearBallStretch> Stretches;
    bool Finalize;
    // The events written, as "start-end".
    QStringList Events;
};

class PlayerNearBall : public PossessionMatch,
                       public ::testing::WithParamInterface<NearBallCase> {};

TEST_P(PlayerNearBall, Spans) {
    TqelPlayerNearBallEvent tracker(Tp(2));
    RqelCalculatedPosition at;
    for (const NearBallStretch& stretch : GetParam().Stretches) {
        for (int32_t t = stretch.From; t <= stretch.To; t += 10) {
            at.XinM = t / 1000.0;
            at.YinM = 3;
            tracker.ProcessTimeFrame(t, at, stretch.Near ? 1.0 : 10.0);
        }
    }
    if (GetParam().Finalize) {
        tracker.Finalize();
        EXPECT_EQ(tracker.BallNearStartInMS, 0);
    }
    QStringList written;
    for (int32_t i = 0; i < dataset.EventCount(); ++i) {
        const TqelEvent& e = *dataset.GetEvent(i);
        EXPECT_EQ(e.EventKind(), evkNearball);
        EXPECT_EQ(e.Labels(), QStringList({"Near ball"}));
        EXPECT_EQ(e.AthleteID(), 2);
        EXPECT_EQ(e.TargetID(), 0);
        // The player where the span opened.
        EXPECT_DOUBLE_EQ(e.XinM(), e.TimeStart() / 1000.0);
        written << QStringLiteral("%1-%2").arg(e.TimeStart()).arg(e.TimeEnd());
    }
    EXPECT_EQ(written, GetParam().Events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerNearBall,
    ::testing::Values(
        // 200 ms is no span to write, but not short enough to be dropped: it stays open until
        // 5 s away, then closes without an event.
        NearBallCase{"Exactly200", {{1000, 1200, true}, {1210, 6300, false}}, false, {}},
        NearBallCase{"Exactly200Finalized", {{1000, 1200, true}, {1210, 3000, false}}, true, {}},
        // 250 ms, then 4 s away and near again: one span, written 5 s after the last near step.
        NearBallCase{
            "GapWithinSpan",
            {{1000, 1250, true}, {1260, 5250, false}, {5260, 5300, true}, {5310, 10310, false}},
            false,
            {"1000-5300"}},
        // Less than 200 ms is dropped after 200 ms away: the next span starts afresh.
        NearBallCase{"ShortDropped",
                     {{1000, 1100, true}, {1110, 1310, false}, {1320, 1600, true}},
                     true,
                     {"1320-1600"}},
        // Start 0 means no span: near from time 0 opens at the next near step.
        NearBallCase{"NotAtZero", {{0, 500, true}}, true, {"10-500"}},
        NearBallCase{"OpenAtTheEnd", {{1000, 1300, true}}, true, {"1000-1300"}}),
    [](const ::testing::TestParamInfo<NearBallCase>& anInfo) {
        return std::string(anInfo.param.Name);
    });

TEST_F(PossessionMatch, NearBallTrackersOfEveryTeamMember) {
    StandAll({{-30, 10}, {-20, 10}, {-10, 10}, {10, 10}, {20, 10}, {30, 10}});
    // Player 2 plays in both teams: two trackers.
    away->NewMember(2);
    TqelPlayerNearBallData trackers(game);
    ASSERT_EQ(trackers.Count(), 7);
    const std::vector<int32_t> order{1, 2, 3, 4, 5, 6, 2};
    for (int32_t i = 0; i < trackers.Count(); ++i) {
        EXPECT_EQ(trackers.Player(i).Transponder->TPid(), order[static_cast<size_t>(i)]);
    }
    // The ball 2 m from player 2 over 300 ms: both of his trackers write the span.
    RqelCalculatedPosition ballAt;
    ballAt.XinM = -20;
    ballAt.YinM = 8;
    for (int32_t t = 1000; t <= 1300; t += 10) {
        trackers.ProcessTimeFrame(t, 10, ballAt);
    }
    trackers.Finilize();
    EXPECT_EQ(Events(true), QStringList({"17 Near ball 1000-1300 2>0 (-20.00,10.00) 0/0/0",
                                         "17 Near ball 1000-1300 2>0 (-20.00,10.00) 0/0/0"}));
}

}  // namespace
}  // namespace qel::test
