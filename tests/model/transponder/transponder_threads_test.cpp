// The main thread appends while the cadence thread extends the 10 Hz index and other threads
// read: run under ThreadSanitizer (scripts/tsan) this proves the store's locking.

#include <atomic>
#include <thread>

#include "transponder_fixture.h"

namespace {

using qel::test::AccelerometerSample;
using qel::test::TelemetrySample;
using qel::test::TransponderFixture;

// A million samples at 25 ms reach 24999975 ms, so the other threads overlap with a long run of
// appends.
constexpr int32_t kSamples = 1000000;
constexpr int32_t kIntakeStepMS = 25;  // 40 Hz
// e.g. with the newest sample at 5000 ms the live update fills slots up to (5000 - 1050) / 100 =
// 39.
constexpr int32_t kLiveDelayMS = 1050;

class TransponderThreads : public TransponderFixture {};

// As the live update does: grow the index behind the newest sample, fill the completed slots
// and read them back under the index lock.
void LiveUpdate(TqelTransponderData& aTp, const std::atomic<bool>& aDone) {
    while (!aDone.load()) {
        const int32_t last = aTp.getLastSampleTime();
        if (last < kLiveDelayMS) {
            std::this_thread::yield();
            continue;
        }
        const int32_t target = (last - kLiveDelayMS) / 100;
        // Sized for slots 0..target before the lock is taken; the loop then fills from where the
        // last pass ended.
        aTp.Grow10HzIndex(target + 1);
        std::lock_guard lock(aTp.IndexLock());
        // Starts at the slot of the last published time, so that slot is written again on each
        // pass.
        for (int32_t slot = aTp.LiveUpdateTimestamp() / 100; slot <= target; ++slot) {
            RqelSampleIdx10Hz& s = aTp.Sample10Hz(slot);
            s.setXinMM(slot);
            s.setYinMM(-slot);
            s.setFSpeedMMS(static_cast<uint16_t>(slot % 5000));
            s.setCumDistanceInMM(slot * 10);
        }
        // Published after the fill; with target 39 the reads below, at 3850 and 3870 ms, fall
        // inside the slot just written, still under the lock.
        aTp.setLiveUpdateTimestamp(target * 100);
        (void)aTp.indexSpeed(target * 100 - 50);
        (void)aTp.IndexPosition(target * 100 - 30);
    }
}

// Mixes every kind of look-up on the store while samples are appended; results are discarded, only
// races and the link check matter.
void Readers(TqelTransponderData& aTp, const std::atomic<bool>& aDone) {
    uint32_t round = 0;
    while (!aDone.load()) {
        ++round;
        const int32_t last = aTp.getLastSampleTime();
        // No sample yet: loop again.
        if (last < 0) {
            continue;
        }
        // 7919 times the round, modulo last + 1, spreads look-ups over 0..last; the unsigned
        // product wraps instead of overflowing.
        const int32_t t = static_cast<int32_t>(round * 7919u % static_cast<uint32_t>(last + 1));
        // The newest slot's link names a sample already counted, inside the slot.
        const int32_t link = aTp.Get10HzSlot(last / 100).LastSampleIndex();
        if (link >= 0) {
            ASSERT_LT(link, aTp.SampleCount());
            ASSERT_EQ(aTp.getSampleTime(link) / 100, last / 100);
        }
        const int32_t index = aTp.getSampleIndex(t);
        if (index >= 0) {
            (void)aTp.GetSampleXinMM(index);
        }
        (void)aTp.getFirstSampleIndexAfter(t, 200);
        (void)aTp.countSamples(t, t + 1000);
        (void)aTp.IndexPosition(t);
        (void)aTp.indexSpeed(t);
        (void)aTp.indexDistance(0, t);
        // Fills the position cache on a miss, and every 64th round clears it, so cache writes and
        // clears run against the look-ups.
        RqelCalculatedPosition position;
        if (!aTp.CachedPosition(t, position)) {
            aTp.CachePosition(t, aTp.IndexPosition(t));
        }
        if (round % 64 == 0) {
            aTp.invalidatePositionCache();
        }
        const int32_t second = t / 1000;
        // The capacity is checked first, since the 1 Hz heartbeat index may not reach this second
        // yet.
        if (second < aTp.HeartbeatIdx1HzCapacity()) {
            const int32_t heartbeat = aTp.HeartbeatIdx1Hz(second);
            if (heartbeat >= 0) {
                (void)aTp.HeartbeatSample(heartbeat).TelemetryData();
            }
        }
        if (t / 100 < aTp.AccelerometerIdx10HzCapacity()) {
            const int32_t accel = aTp.AccelerometerIdx10Hz(t / 100);
            if (accel >= 0) {
                (void)aTp.AccelerometerFiltered(accel).LowPassGrav;
            }
        }
        (void)aTp.PlayerID();
        (void)aTp.AthleteName();
        (void)aTp.getHeartbeatValue(t, false);
        (void)aTp.calcAverageHeartbeat(t - 3000, t);
        (void)aTp.calcImpact(t);
        (void)aTp.calcBatteryStatus(t);
        (void)aTp.calcBaseStationsUsed(t);
    }
}

TEST_F(TransponderThreads, AppendWhileTheIndexGrowsAndReadersLookUp) {
    dataset.setUseTelemetryIDs(true);
    std::atomic<bool> done{false};
    std::thread live(LiveUpdate, std::ref(*tp), std::cref(done));
    std::thread readers(Readers, std::ref(*tp), std::cref(done));

    for (int32_t i = 0; i < kSamples; ++i) {
        const int32_t t = i * kIntakeStepMS;
        // Rotates four sample kinds, so accelerometer readings make up exactly a quarter of the
        // samples.
        switch (i % 4) {
            case 0:
                tp->AddSample(t, TelemetrySample(61, static_cast<uint16_t>(400 + i % 300)));
                break;
            case 1:
                tp->AddSample(t, AccelerometerSample(static_cast<int8_t>(i % 7), 0, 56, false));
                break;
            case 2:
                tp->AddSample(
                    t, i % 40 == 2 ? TelemetrySample(101, 3700) : TelemetrySample(57, 0x7800));
                break;
            default:
                tp->AddSample(t, TelemetrySample(57, static_cast<uint16_t>(0x5000 + i % 9)));
                break;
        }
        // Renames the athlete ten times during the run while the readers read the name.
        if (i % 100000 == 0) {
            tp->setAthleteName(QStringLiteral("Athlete %1").arg(i));
        }
    }
    // Both threads stop only after the last append and are joined before the counts are checked.
    done = true;
    live.join();
    readers.join();

    EXPECT_EQ(tp->SampleCount(), kSamples);
    EXPECT_EQ(tp->RefusedSampleCount(), 0);
    EXPECT_EQ(tp->AccelerometerCount(), kSamples / 4);
    EXPECT_EQ(tp->BatteryCount(), kSamples / 40);
    EXPECT_GT(tp->HeartbeatCount(), kSamples / 4);
    // (999999 * 25) / 100 = 249999; that slot's link must name the final sample.
    const int32_t lastSlot = (kSamples - 1) * kIntakeStepMS / 100;
    EXPECT_EQ(tp->Get10HzSlot(lastSlot).LastSampleIndex(), kSamples - 1);
}

}  // namespace
