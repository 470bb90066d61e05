// Exercises start and stop on the main thread while the cadence thread runs the live update
// and the parts' rest time and a feed thread reads live summaries with team information: run
// under ThreadSanitizer (scripts/tsan) this proves that games, parts and teams are shared
// safely.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"

namespace {

// First tick in ms, well above LPM time 0, which the intake ignores, and far from the counter's
// wrap.
constexpr int64_t kEventThreadsFirstTickMS = 2000000;
constexpr int32_t kEventThreadsAntennas = 4;

TEST(GamePartEventThreads, EventsArriveWhileTheCadenceAndAFeedReadTheGames) {
    TqelDataset dataset;
    dataset.setRecording(true);
    RqelLPMSample sample;
    sample.setXinMM(10000);
    sample.setYinMM(20000);
    int64_t now = 0;
    // Shares now with the caller, so each call continues one 100 ms step after the last recorded
    // time; each step feeds antennas 100 to 103.
    const auto recordUpTo = [&](int64_t anEndMS) {
        for (; now <= anEndMS; now += 100) {
            for (int32_t a = 0; a < kEventThreadsAntennas; ++a) {
                sample.setTimestamp(static_cast<uint32_t>((kEventThreadsFirstTickMS + now) * 10));
                sample.setAntennaID(static_cast<uint16_t>(100 + a));
                dataset.recordLPMSample(sample);
            }
        }
    };
    recordUpTo(5000);
    // The last transponder, index 3, becomes the ball before the threads start.
    dataset.getTransponder(kEventThreadsAntennas - 1)->setRole(roleBall);

    std::atomic<bool> done{false};
    std::atomic<int64_t> updates{0};
    std::atomic<int64_t> summaries{0};
    std::thread cadence([&] {
        while (!done.load()) {
            dataset.updateLiveData();
            dataset.updatePartsRestTime();
            ++updates;
        }
    });
    std::thread feed([&] {
        while (!done.load()) {
            const int32_t end = dataset.DurationInMS();
            for (int32_t i = 0; i < kEventThreadsAntennas; ++i) {
                TqelTransponderData& transponder = *dataset.getTransponder(i);
                dataset.LiveStages().CalcLiveData(transponder, 0, end, 100, true, true);
                ++summaries;
            }
        }
    });

    // 120 events without a time: types cycle marker, start, stop, so k = 0, 3, ..., 117 give the
    // 40 markers, while the text cycles through four exercise names.
    for (int32_t k = 0; k < 120; ++k) {
        recordUpTo(5000 + int64_t{k} * 500);
        RqelEventFromWeb event;
        event.EventType = static_cast<uint8_t>(k % 3);
        event.EventText = QStringLiteral("Exercise %1").arg(k % 4);
        event.EventGUID = QUuid::createUuid();
        dataset.HandleGamePartEvent(event);
    }
    // Waits until both threads have run at least twice, so their reads overlap the events before
    // they are stopped.
    while (updates.load() < 2 || summaries.load() < 2) {
        std::this_thread::yield();
    }
    done = true;
    cadence.join();
    feed.join();

    // No sample was counted as an exception while the events came in.
    EXPECT_EQ(dataset.ExceptionCount(), 0);
    EXPECT_EQ(dataset.GameCount(), 4);
    EXPECT_EQ(dataset.MarkerCount(), 40);
    dataset.setRecording(false);
}

}  // namespace
