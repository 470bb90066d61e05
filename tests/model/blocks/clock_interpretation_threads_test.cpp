// The live clock update on another thread while the main thread frees the match, its periods and
// the clock's events: run under AddressSanitizer and ThreadSanitizer this proves that the update
// never writes into what the main thread freed.

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "model/blocks/clock_period_setting.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/groups/model_lock.h"
#include "platform/queued_call.h"

namespace {

// Reading k of a clock that runs, stops every 40 readings for 5 s, runs down to 0 and is set up
// for the next of three periods every 300 readings, and scores now and then.
RqelClockSample ClockThreadReading(int32_t k, int32_t aFull) {
    const int32_t period = 1 + (k / 300) % 3;
    const int32_t inPeriod = k % 300;
    const int32_t gameTime = inPeriod == 299 ? 0 : aFull - inPeriod;
    const int32_t stops = k / 40;
    RqelClockSample sample;
    sample.SetValues(k * 1000 + stops * 5000, gameTime, period, (k / 97) % 16, (k / 131) % 16,
                     false);
    return sample;
}

TEST(ClockInterpretationThreads, TheMainThreadFreesWhatTheLiveUpdateBuilds) {
    qel::test::ClockPeriodSetting period;
    TqelDataset dataset;
    dataset.setDurationInMS(std::numeric_limits<int32_t>::max());
    dataset.setRecording(true);
    TqelTimeOnIce& clock = *dataset.TimeOnIce();
    const auto full = static_cast<int32_t>(clock.PeriodDurationInSec());
    constexpr int32_t kReadings = 3000;
    std::atomic<bool> done{false};
    std::thread cadence([&] {
        for (int32_t k = 0; k < kReadings; ++k) {
            clock.AddRecord(ClockThreadReading(k, full));
            clock.UpdateClock();
        }
        done = true;
    });
    int32_t rounds = 0;
    while (!done.load()) {
        switch (rounds++ % 3) {
            case 0:
                dataset.clearEvents(255, 0, 0);
                break;
            case 1: {
                TqelEvent* open = nullptr;
                {
                    qel::ModelLockGuard lock(&dataset);
                    open = clock.Event();
                }
                dataset.deleteEvent(open);
                break;
            }
            default:
                dataset.clearGames();
                break;
        }
        qel::ProcessMessages();
        std::this_thread::yield();
    }
    cadence.join();
    qel::ProcessMessages();
    EXPECT_GT(rounds, 0);
    dataset.setRecording(false);
}

}  // namespace
