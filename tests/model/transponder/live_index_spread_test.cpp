// The live step that takes every due frame against the one that steps to whole slots only: over
// a recording they must leave the same slots, seconds and timestamps after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/transponder/span_dataset_fixture.h"

namespace {

using Reach = TqelTransponderData::LiveStepReach;

// An athlete on a 10 m circle about (30 m, 20 m): jogging, then sprinting, then standing, with
// a few centimetres of noise, about 25 samples a second at uneven times, and now and then a gap
// of up to 1.5 s without samples.
class SpreadRun {
public:
    // The next sample's time, and the sample.
    int32_t NextTime() const { return FNextTime; }
    RqelLPMSample Take() {
        const int32_t phase = FNextTime % 20000;
        const double speed = phase < 9000 ? 2.0 : phase < 14000 ? 7.5 : 0.0;
        const int32_t step = 30 + static_cast<int32_t>(Draw() % 21);
        FAngle += speed * step / 1000.0 / 10;
        const auto noise = [this] { return static_cast<int32_t>(Draw() % 61) - 30; };
        const RqelLPMSample sample = qel::test::PositionSample(
            static_cast<int32_t>(std::lround(30000 + 10000 * std::cos(FAngle))) + noise(),
            static_cast<int32_t>(std::lround(20000 + 10000 * std::sin(FAngle))) + noise());
        FNextTime += step;
        if (Draw() % 500 == 0) {
            FNextTime += 500 + static_cast<int32_t>(Draw() % 1000);
        }
        return sample;
    }

private:
    uint32_t Draw() {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }

    uint32_t FState = 12345;
    int32_t FNextTime = 0;
    double FAngle = 0;
};

bool SameSlot(TqelTransponderData& aSpread, TqelTransponderData& aWhole, int32_t aSlot) {
    const RqelSampleIdx10Hz spread = aSpread.Get10HzSlot(aSlot);
    const RqelSampleIdx10Hz whole = aWhole.Get10HzSlot(aSlot);
    return std::memcmp(&spread, &whole, sizeof spread) == 0;
}

bool SameSecond(TqelTransponderData& aSpread, TqelTransponderData& aWhole, int32_t aSecond) {
    const TqelMIPDistValue spread = aSpread.MIPDist1Hz(aSecond);
    const TqelMIPDistValue whole = aWhole.MIPDist1Hz(aSecond);
    return std::memcmp(&spread, &whole, sizeof spread) == 0;
}

// The fixture's dataset steps every due frame; a second one on the same database, with the same
// analyses and samples, steps to whole slots. Delay and speed frame as the recorder sets them.
class LiveIndexSpread : public qel::test::SpanAnalysisDataset {
protected:
    void SetUp() override {
        SpanAnalysisDataset::SetUp();
        whole = std::make_unique<TqelDataset>(database.get());
        wholeTp = whole->AddTransponder(qel::test::kAntenna, nullptr, 0);
        wholeTp->InitLiveDBPosition();
        for (TqelDataset* each : {dataset.get(), whole.get()}) {
            each->setLiveIndexCalcDelay(1050);
            each->setSpeedFrameInterval(500);
            each->setRecording(true);
        }
    }
    void TearDown() override {
        for (TqelDataset* each : {dataset.get(), whole.get()}) {
            each->setRecording(false);
        }
        whole.reset();
        SpanAnalysisDataset::TearDown();
    }

    std::unique_ptr<TqelDataset> whole;
    TqelTransponderData* wholeTp = nullptr;
};

TEST_F(LiveIndexSpread, EveryStepLeavesWhatTheWholeSlotStepLeavesOverTenMinutes) {
    constexpr int32_t kRecordingMS = 10 * 60 * 1000;
    SpreadRun run;
    int32_t checkedSlot = 0;
    int32_t checkedSecond = 0;
    int32_t stepsAhead = 0;
    for (int32_t t = 10; t <= kRecordingMS; t += 10) {
        while (run.NextTime() <= t) {
            const int32_t time = run.NextTime();
            const RqelLPMSample sample = run.Take();
            tp->AddSample(time, sample);
            wholeTp->AddSample(time, sample);
        }
        dataset->setDurationInMS(t);
        whole->setDurationInMS(t);
        tp->updateLiveIndex(Reach::DueFrames);
        wholeTp->updateLiveIndex(Reach::WholeSlots);

        ASSERT_EQ(tp->LiveUpdateTimestamp(), wholeTp->LiveUpdateTimestamp()) << t;
        ASSERT_EQ(tp->PreliminaryIndex(), wholeTp->PreliminaryIndex()) << t;
        ASSERT_EQ(tp->Sample10HzCount(), wholeTp->Sample10HzCount()) << t;
        // What this step may have written: the computed slots since the last step and the
        // provisional ones up to the duration.
        const int32_t lastSlot = std::min(t / 100, tp->Sample10HzCount() - 1);
        for (int32_t slot = checkedSlot; slot <= lastSlot; ++slot) {
            ASSERT_TRUE(SameSlot(*tp, *wholeTp, slot)) << "slot " << slot << " at " << t;
        }
        checkedSlot = std::max(0, tp->LiveUpdateTimestamp() / 100);
        for (; checkedSecond <= tp->LiveUpdateTimestamp() / 1000; ++checkedSecond) {
            ASSERT_TRUE(SameSecond(*tp, *wholeTp, checkedSecond)) << checkedSecond;
        }
        if (tp->LiveUpdateTimestampCalculator() > wholeTp->LiveUpdateTimestampCalculator()) {
            ++stepsAhead;
        }
    }
    EXPECT_GT(tp->LiveUpdateTimestamp(), kRecordingMS - 2000);
    EXPECT_GT(stepsAhead, 30000) << "the frames were spread over the steps";
    for (int32_t slot = 0; slot < tp->Sample10HzCount(); ++slot) {
        ASSERT_TRUE(SameSlot(*tp, *wholeTp, slot)) << "slot " << slot;
    }
    for (int32_t second = 0; second < tp->MIPDist1HzCapacity(); ++second) {
        ASSERT_TRUE(SameSecond(*tp, *wholeTp, second)) << "second " << second;
    }
    // The sprints reached the high-intensity distance and the most intense periods.
    EXPECT_GT(tp->Get10HzSlot(tp->LiveUpdateTimestamp() / 100).CumHIDInMM(), 100000);
    EXPECT_GT(tp->MIPDist1Hz(tp->LiveUpdateTimestamp() / 1000).Value(0), 0);
}

}  // namespace
