// Cadencer drives a recording on the main thread while the recorder's cadence thread runs the
// live update and a third thread reads "now": run under ThreadSanitizer (scripts/tsan) this
// proves that two live updates of one dataset keep apart and that the play position and rate
// are read whole.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"

namespace {

constexpr int32_t kCadencerTransponders = 6;
constexpr int64_t kCadencerStepMS = 25;  // 40 Hz
constexpr int64_t kCadencerRecordingMS = 30 * 1000;
constexpr int64_t kCadencerFirstTickMS = 1000000;

// Every transponder's sample at dataset time aTimeMS, each running along x at its own speed.
void RecordCadencerStep(TqelDataset& aDataset, int64_t aTimeMS) {
    RqelLPMSample sample;
    sample.setTimestamp(static_cast<uint32_t>((kCadencerFirstTickMS + aTimeMS) * 10));
    for (int32_t tp = 0; tp < kCadencerTransponders; ++tp) {
        sample.setAntennaID(static_cast<uint16_t>(100 + tp));
        sample.setXinMM(static_cast<int32_t>(aTimeMS * (tp + 1) / 10));
        sample.setYinMM(20000 + tp * 1000);
        aDataset.recordLPMSample(sample);
    }
}

TEST(CadencerThreads, CadencerAndTheCadenceThreadUpdateOneRecordingAsOneThreadAlone) {
    // Updated by one thread only, every 100 ms.
    TqelDataset alone;
    alone.setRecording(true);

    TqelDataset dataset;
    dataset.setRecording(true);
    dataset.Play();
    std::atomic<bool> done{false};
    std::atomic<int64_t> cadenceUpdates{0};
    std::thread cadence([&] {
        while (!done.load()) {
            dataset.updateLiveData();
            ++cadenceUpdates;
        }
    });
    std::atomic<int64_t> reads{0};
    std::atomic<int32_t> backwards{0};
    std::atomic<int32_t> otherRates{0};
    std::thread reader([&] {
        int32_t last = 0;
        while (!done.load()) {
            const int32_t position = dataset.PlayposInMS();
            if (position < last) {
                ++backwards;
            }
            last = position;
            if (dataset.PlayRate() != 1.0) {
                ++otherRates;
            }
            ++reads;
        }
    });

    for (int64_t t = 0; t <= kCadencerRecordingMS; t += kCadencerStepMS) {
        RecordCadencerStep(dataset, t);
        dataset.Cadencer(kCadencerFirstTickMS + t);
        RecordCadencerStep(alone, t);
        if (t % 100 == 0) {
            alone.updateLiveData();
        }
    }
    while (cadenceUpdates.load() < 2 || reads.load() < 2) {
        std::this_thread::yield();
    }
    done = true;
    cadence.join();
    reader.join();
    dataset.updateLiveData();
    alone.updateLiveData();

    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(otherRates.load(), 0);
    EXPECT_EQ(dataset.PlayposInMS(), kCadencerRecordingMS) << "held at the newest time";
    // 1,201 steps: the count restarted after 1,000.
    EXPECT_EQ(dataset.IndexUpdateCount(), 201);
    EXPECT_EQ(dataset.ExceptionCount(), 0);
    ASSERT_EQ(dataset.TransponderCount(), kCadencerTransponders);
    ASSERT_EQ(alone.TransponderCount(), kCadencerTransponders);
    for (int32_t i = 0; i < kCadencerTransponders; ++i) {
        TqelTransponderData& tp = *dataset.getTransponder(i);
        TqelTransponderData& expected = *alone.getTransponder(i);
        EXPECT_GT(tp.LiveUpdateTimestamp(), kCadencerRecordingMS - 2000) << i;
        EXPECT_EQ(tp.LiveUpdateTimestamp(), expected.LiveUpdateTimestamp()) << i;
        EXPECT_EQ(tp.LiveUpdateTimestampCalculator(), expected.LiveUpdateTimestampCalculator())
            << i;
        ASSERT_EQ(tp.Sample10HzCount(), expected.Sample10HzCount()) << i;
        int32_t differing = 0;
        for (int32_t slot = 0; slot < tp.Sample10HzCount(); ++slot) {
            if (std::memcmp(&tp.Sample10Hz(slot), &expected.Sample10Hz(slot),
                            sizeof(RqelSampleIdx10Hz)) != 0) {
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << i;
    }
    dataset.setRecording(false);
    alone.setRecording(false);
}

}  // namespace
