// The cadence thread computes positions while the main thread records and changes the smoothing:
// run under ThreadSanitizer (scripts/tsan) this proves the cache, override and kernel handling.

#include <atomic>
#include <thread>
#include <vector>

#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;

constexpr int32_t kPositionTransponders = 10;
constexpr int32_t kSteps = 20000;  // 500 s at 40 Hz
constexpr int32_t kPositionStepMS = 25;
constexpr uint16_t kThreadsFirstAntenna = 100;

void ComputeNearNewest(TqelDataset& aDataset, const std::atomic<bool>& aDone,
                       std::atomic<int64_t>& aFound) {
    uint32_t round = 0;
    RqelCalculatedPosition position;
    while (!aDone.load()) {
        ++round;
        for (int32_t i = 0; i < aDataset.Transponders().Count(); ++i) {
            TqelTransponderData* tp = aDataset.Transponders().At(i);
            const int32_t newest = tp->getLastSampleTime();
            if (newest < 0) {
                continue;
            }
            const int32_t t = newest - static_cast<int32_t>(round % 1500);
            position = tp->calcPosition(t);
            aFound += position.OnField ? 1 : 0;
            (void)tp->calcPositionByLastKnown(t, position);
            (void)tp->calcPositionByClosestKnown(t, position);
            (void)tp->calcPositionByLinearInterpolation(t, position);
            (void)tp->calcPositionByWeightedAverage(t, position);
            (void)tp->calcPositionByWeightedSportVU(t, position);
            position = tp->CalcLongAvgPos(t - 5000, t);
            (void)tp->IndexPosition(t);
        }
        (void)aDataset.getHeartbeatWeight(static_cast<int32_t>(round % 20));
        (void)aDataset.getAccelerometerWeight(static_cast<int32_t>(round % 80));
    }
}

TEST(PositionThreads, ComputeWhileTheMainThreadRecordsAndChangesSettings) {
    TqelDataset dataset;
    dataset.setHeartbeatInterval(10);
    dataset.setRecording(true);
    std::vector<TqelTransponderData*> transponders;
    for (int32_t i = 0; i < kPositionTransponders; ++i) {
        transponders.push_back(dataset.AddTransponder(kThreadsFirstAntenna + i, nullptr, 0));
    }
    std::atomic<bool> done{false};
    std::atomic<int64_t> found{0};
    std::thread cadence(ComputeNearNewest, std::ref(dataset), std::cref(done), std::ref(found));

    const TqelPositionAlgorithm algorithms[] = {posLastKnown, posClosestKnown,
                                                posLinearInterpolation, posWeightedAverage,
                                                posWeightedSportVU};
    for (int32_t step = 1; step <= kSteps; ++step) {
        const int32_t t = step * kPositionStepMS;
        for (int32_t i = 0; i < kPositionTransponders; ++i) {
            transponders[static_cast<size_t>(i)]->AddSample(
                t, PositionSample(10000 + step % 4000 + i * 100, 20000 - step % 3000,
                                  static_cast<uint16_t>(kThreadsFirstAntenna + i)));
        }
        dataset.setDurationInMS(t);
        if (step % 97 == 0) {
            transponders[static_cast<size_t>(step % kPositionTransponders)]->SetTempPosition(
                t - 500, 1.5, 2.5);
        }
        if (step % 400 == 0) {
            dataset.setPositionAlgorithm(algorithms[(step / 400) % 5]);
        }
        if (step % 700 == 0) {
            dataset.setPositionSensitivity(step % 1400 == 0 ? 10 : 75);
            dataset.setHeartbeatSensitivity(step % 1400 == 0 ? 0 : 75);
        }
        if (step % 300 == 0) {
            transponders[static_cast<size_t>(step % kPositionTransponders)]
                ->invalidatePositionCache();
        }
        if (step % 1000 == 0) {
            TqelTransponderData* tp =
                transponders[static_cast<size_t>(step % kPositionTransponders)];
            tp->setRole(tp->Role() == roleBall ? roleAthlete : roleBall);
        }
    }
    done = true;
    cadence.join();
    dataset.setRecording(false);

    EXPECT_GT(found.load(), 0);
    EXPECT_TRUE(transponders[0]->calcPosition(kSteps * kPositionStepMS - 2000).OnField);
}

// A position worked out while the main thread switches the algorithm must not stay in the cache
// once the switch is done: after each switch, every kept time of those the other thread worked out
// around it must hold what the algorithm now chosen gives.
TEST(PositionThreads, NoPositionOfTheFormerAlgorithmIsKeptAfterASwitch) {
    TqelDataset dataset;  // not recording: every position worked out is kept
    TqelTransponderData* tp = dataset.AddTransponder(kThreadsFirstAntenna, nullptr, 0);
    constexpr int32_t kSamples = 2000;
    for (int32_t i = 1; i <= kSamples; ++i) {
        tp->AddSample(
            i * kPositionStepMS,
            PositionSample(10000 + (i * i) % 7919, 20000 + (i * 37) % 500, kThreadsFirstAntenna));
    }
    dataset.setDurationInMS(kSamples * kPositionStepMS);
    constexpr int32_t kFirst = 1000;
    constexpr int32_t kLast = 48000;
    std::atomic<bool> done{false};
    std::atomic<int32_t> working{kFirst};
    std::atomic<int64_t> worked{0};
    std::thread other([&] {
        for (int32_t t = kFirst; !done.load(); t = t >= kLast ? kFirst : t + 1) {
            working.store(t);
            (void)tp->calcPosition(t);
            ++worked;
        }
    });

    int32_t stale = 0;
    int32_t checked = 0;
    for (int32_t round = 0; round < 200 && stale == 0; ++round) {
        const TqelPositionAlgorithm chosen = round % 2 == 0 ? posLastKnown : posWeightedAverage;
        const int32_t from = working.load();
        dataset.setPositionAlgorithm(chosen);
        // The position under way during the switch is done once two more are.
        const int64_t after = worked.load();
        while (worked.load() < after + 2) {
            std::this_thread::yield();
        }
        const int32_t to = working.load();
        for (int32_t t = from; t <= to; ++t) {
            RqelCalculatedPosition kept;
            if (!tp->CachedPosition(t, kept)) {
                continue;
            }
            RqelCalculatedPosition expected;
            (void)(chosen == posLastKnown ? tp->calcPositionByLastKnown(t, expected)
                                          : tp->calcPositionByWeightedAverage(t, expected));
            ++checked;
            if (kept.XinM != expected.XinM || kept.YinM != expected.YinM) {
                ADD_FAILURE() << "round " << round << ": time " << t << " keeps x " << kept.XinM
                              << ", the chosen algorithm gives " << expected.XinM;
                ++stale;
            }
        }
    }
    done = true;
    other.join();
    EXPECT_GT(checked, 0);
}

// The live end, which the cache does not keep, read on the cadence thread while a feed asks the
// main thread for an older position, the first the cache keeps and allocates it for: the reads
// must see the cache's address published, not race with its allocation. The flag is relaxed on
// purpose, so that it orders nothing between the two threads.
TEST(PositionThreads, ReadsOfTheLiveEndMeetTheCachesAllocation) {
    TqelDataset dataset;
    dataset.setPositionAlgorithm(posClosestKnown);
    dataset.setRecording(true);
    TqelTransponderData* tp = dataset.AddTransponder(kThreadsFirstAntenna, nullptr, 0);
    constexpr int32_t kNewestMS = 10000;
    for (int32_t t = 0; t <= kNewestMS; t += kPositionStepMS) {
        tp->AddSample(t, PositionSample(10000 + t, 20000, kThreadsFirstAntenna));
    }
    dataset.setDurationInMS(kNewestMS);
    ASSERT_FALSE(tp->PositionCacheAllocated());
    std::atomic<bool> asked{false};
    std::thread cadence([&] {
        bool valid = false;
        // A frame within the last second: every position is worked out, none is kept.
        for (int after = 0; after < 50;) {
            (void)tp->calcSpeed(kNewestMS - 400, valid, 250);
            after += asked.load(std::memory_order_relaxed) ? 1 : 0;
        }
    });
    EXPECT_TRUE(tp->calcPosition(kNewestMS / 2).OnField);
    asked.store(true, std::memory_order_relaxed);
    cadence.join();
    dataset.setRecording(false);
    EXPECT_TRUE(tp->PositionCacheAllocated());
}

}  // namespace
