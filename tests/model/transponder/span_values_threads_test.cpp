// The span values read beside the live step: run under ThreadSanitizer (build-tsan) this proves
// the index lock around the fatigue words and the 1 Hz table, the calculation's result lock
// around the sprints and efforts, and the order of the model lock before a result lock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/intensity/mip_info.h"
#include "database/datasets/live_position.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/model_lock.h"
#include "model/transponder/span_dataset_fixture.h"

namespace {

// The athlete is a member of the first team in an ended part of a match.
class SpanThreads : public qel::test::SpanAnalysisDataset {
protected:
    void SetUp() override {
        SpanAnalysisDataset::SetUp();
        TqelGame* game = dataset->addGame(0, gameMatch, -1, QStringLiteral("Match"));
        part = game->AddPart(QString(), -1, 0, 30000, true);
        game->GetTeam(0)->NewMember(tp->TPid());
        member = part->Group()->GetMemberByTransponderID(tp->TPid())->Calculation();
        ASSERT_NE(member->GameSpeedInfo(), nullptr);
    }

    TqelGamePart* part = nullptr;
    TqelCalculation* member = nullptr;
};

// The main thread appends the samples of a run with sprints and asks for the part's peak output
// while the cadence thread steps the live update (sprints, efforts, fatigue words, 1 Hz table)
// and three feeds share the summary record.
TEST_F(SpanThreads, FeedsAndThePeakOutputReadWhileTheLiveStepWrites) {
    constexpr int32_t kEndMS = 40000;
    std::atomic<bool> done{false};
    std::atomic<int32_t> recorded{0};
    std::atomic<int32_t> failures{0};
    std::thread cadence([&] {
        while (!done.load()) {
            try {
                dataset->updateLiveData();
            } catch (...) {
                ++failures;
            }
        }
    });
    std::vector<std::thread> feeds;
    std::atomic<int32_t> badRecords{0};
    for (int feed = 0; feed < 3; ++feed) {
        feeds.emplace_back([&] {
            while (!done.load()) {
                const TqeldbPosition copy =
                    tp->CalcLiveData(0, recorded.load(), 100, false, false, true);
                if (copy.AccelArray().size() != 4 || copy.ExertionIndex() < 0) {
                    ++badRecords;
                }
            }
        });
    }
    double x = 10;
    for (int32_t t = 0; t <= kEndMS; t += 40) {
        // 6 s at 1.5 m/s, 4 s at 7 m/s along X, back and forth.
        const double speed = t % 10000 < 6000 ? 1.5 : 7.0;
        x += (t / 10000 % 2 == 0 ? 1 : -1) * speed * 0.040;
        tp->AddSample(t, qel::test::PositionSample(static_cast<int32_t>(x * 1000), 20000));
        dataset->setDurationInMS(t);
        recorded = t;
        if (t % 500 == 0) {
            {
                const qel::ModelLockGuard lock(dataset.get());
                std::lock_guard resultLock(member->ResultLock());
                member->GameSpeedInfo()->GameSpeedResultDistance().setRecalculateNeeded(true);
            }
            (void)tp->calcMIPPeakOutput(part);
            (void)tp->calcMIPDistIndex(t - 3000, 0);
        }
    }
    // The cadence thread catches up with the last sample before the threads stop.
    const int32_t lastComputed = (kEndMS - 1050 - 1000) / 100 * 100;
    while (tp->LiveUpdateTimestamp() < lastComputed && failures.load() == 0) {
        std::this_thread::yield();
    }
    done = true;
    cadence.join();
    for (std::thread& feed : feeds) {
        feed.join();
    }
    EXPECT_EQ(badRecords.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tp->LiveUpdateTimestamp(), lastComputed);
    EXPECT_LT(tp->calcFatigueTemp(lastComputed), 100);
}

}  // namespace
