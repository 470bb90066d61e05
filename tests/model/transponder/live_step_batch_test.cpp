// Random recordings stepped live twice: one transponder reads the positions of a step's frames
// in batches, its twin reads each position alone through the separate speed and acceleration
// calls. Every frame's position and motion and every stored 10 Hz slot must come out the same,
// bit for bit, whatever the stream does: gaps, late and repeated samples, frames off the field,
// stalls of the live update, every position algorithm, the ball. QEL_STEP_BATCH_STREAMS=n runs n
// streams instead of the run's 10,000.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/probe_calculation.h"
#include "model/transponder/transponder_fixture.h"

namespace {

using qel::test::PositionSample;
using qel::test::ProbeCalculation;
using qel::test::ProbeStep;

constexpr uint16_t kBatchDiffFirstAntenna = 41;
// Streams of the normal run; QEL_STEP_BATCH_STREAMS asks for more (or fewer).
constexpr int kBatchDiffStreams = 10000;

int BatchDiffStreamCount() {
    const char* count = std::getenv("QEL_STEP_BATCH_STREAMS");
    return count && std::atoi(count) > 0 ? std::atoi(count) : kBatchDiffStreams;
}

// A small generator of its own: the same streams on every platform and library.
class BatchDiffDraws {
public:
    explicit BatchDiffDraws(uint64_t aSeed) : FState(aSeed * 0x9E3779B97F4A7C15u + 1) {}
    uint32_t Next() {
        FState = FState * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(FState >> 33);
    }
    // From aLow to aHigh, both included.
    int32_t Between(int32_t aLow, int32_t aHigh) {
        return aLow + static_cast<int32_t>(Next() % static_cast<uint32_t>(aHigh - aLow + 1));
    }
    bool Chance(int aPerMille) { return static_cast<int>(Next() % 1000) < aPerMille; }
    template <class T, size_t N>
    T Pick(const std::array<T, N>& aChoices) {
        return aChoices[Next() % N];
    }

private:
    uint64_t FState;
};

struct BatchDiffSettings {
    TqelPositionAlgorithm Algorithm = posWeightedAverage;
    bool Ball = false;
    int32_t SpeedFrameMS = 500;
    int32_t AccelFrameMS = 50;
    int32_t DelayMS = 1050;
    int32_t Sensitivity = 10;

    std::string Describe() const {
        std::ostringstream text;
        text << "algorithm " << static_cast<int>(Algorithm) << (Ball ? ", ball" : ", athlete")
             << ", speed frame " << SpeedFrameMS << ", acceleration frame " << AccelFrameMS
             << ", delay " << DelayMS << ", sensitivity " << Sensitivity;
        return text.str();
    }
};

struct BatchDiffSample {
    int32_t DeliveredAt;
    int32_t TimeInMS;
    int32_t XinMM;
    int32_t YinMM;
    uint16_t Antenna;
};

// One stream: its settings, and its samples in the order they arrive.
struct BatchDiffStream {
    BatchDiffSettings Settings;
    std::vector<BatchDiffSample> Samples;
    int32_t EndInMS = 0;
};

BatchDiffStream MakeBatchDiffStream(uint64_t aSeed) {
    BatchDiffDraws draw(aSeed);
    BatchDiffStream stream;
    BatchDiffSettings& settings = stream.Settings;
    settings.Algorithm = draw.Pick(std::array{posLastKnown, posClosestKnown, posLinearInterpolation,
                                              posWeightedAverage, posWeightedSportVU});
    settings.Ball = draw.Chance(250);
    settings.SpeedFrameMS = draw.Pick(std::array{500, 500, 1000, 300, 250, 333, 505, 750, 125});
    settings.AccelFrameMS = draw.Pick(std::array{50, 50, 50, 55, 100, 35, 150});
    // Short delays take the frames into the last second, which the cache does not keep.
    settings.DelayMS = draw.Pick(std::array{1050, 1050, 500, 200, 0, 1500});
    settings.Sensitivity = draw.Pick(std::array{10, 10, 5, 20, 3});
    // Frames are due from the delay and the speed frame on: some tenths of a second of them.
    stream.EndInMS = settings.DelayMS + settings.SpeedFrameMS + draw.Between(400, 1000);

    // Near the field's end line at X 55 m, so that the object leaves the field and comes back.
    double x = draw.Between(48000, 62000);
    double y = draw.Between(-30000, 30000);
    double vx = 0;
    double vy = 0;
    for (int32_t time = draw.Between(0, 40); time <= stream.EndInMS;) {
        vx = std::clamp(vx + draw.Between(-600, 600), -9000.0, 9000.0);
        vy = std::clamp(vy + draw.Between(-600, 600), -9000.0, 9000.0);
        const int32_t step = draw.Between(10, 60);
        x = std::clamp(x + vx * step / 1000, 45000.0, 65000.0);
        y = std::clamp(y + vy * step / 1000, -40000.0, 40000.0);
        BatchDiffSample sample{time, time, static_cast<int32_t>(x) + draw.Between(-50, 50),
                               static_cast<int32_t>(y) + draw.Between(-50, 50),
                               static_cast<uint16_t>(kBatchDiffFirstAntenna + draw.Between(0, 3))};
        if (draw.Chance(10)) {
            // A measuring error metres away, or no coordinates at all.
            sample.XinMM += draw.Between(-8000, 8000);
            if (draw.Chance(300)) {
                sample.XinMM = 0;
                sample.YinMM = 0;
            }
        }
        // Most arrive at once; some late, behind newer ones.
        if (draw.Chance(80)) {
            sample.DeliveredAt += draw.Between(50, 2500);
        } else {
            sample.DeliveredAt += draw.Between(0, 30);
        }
        stream.Samples.push_back(sample);
        if (draw.Chance(20)) {
            BatchDiffSample again = sample;
            again.DeliveredAt += draw.Between(0, 1500);
            again.XinMM += draw.Chance(500) ? 0 : draw.Between(-300, 300);
            stream.Samples.push_back(again);
        }
        time += step;
        // A gap: the object unseen for a while.
        if (draw.Chance(20)) {
            time += draw.Between(300, 2500);
        }
    }
    std::stable_sort(stream.Samples.begin(), stream.Samples.end(),
                     [](const BatchDiffSample& a, const BatchDiffSample& b) {
                         return a.DeliveredAt < b.DeliveredAt;
                     });
    return stream;
}

// A recording transponder with a probe of what its live steps hand to the analyses. The
// dataset serves one stream after the other (made anew for each, it cost as much as a stream);
// each stream gets a transponder of its own.
class BatchDiffTwin {
public:
    explicit BatchDiffTwin(bool aBatched) : FBatched(aBatched) {
        for (uint8_t antenna = 1; antenna <= 4; ++antenna) {
            dataset.setAntennaEntry(kBatchDiffFirstAntenna + antenna - 1, {0, antenna});
        }
    }

    void Start(const BatchDiffSettings& aSettings) {
        dataset.setPositionAlgorithm(aSettings.Algorithm);
        dataset.setPositionSensitivity(aSettings.Sensitivity);
        dataset.setSpeedFrameInterval(aSettings.SpeedFrameMS);
        dataset.setAccelFrameInterval(aSettings.AccelFrameMS);
        dataset.setLiveIndexCalcDelay(aSettings.DelayMS);
        dataset.setDurationInMS(0);
        tp = std::make_unique<TqelTransponderData>(&dataset, false);
        tp->setTPid(5);
        if (aSettings.Ball) {
            tp->setRole(roleBall);
            // The ball's own algorithm, or the one the possession analysis selects.
            if (aSettings.Algorithm != posLinearInterpolation) {
                tp->SetPositionFunction(aSettings.Algorithm);
            }
        }
        tp->setBatchedPositionReads(FBatched);
        auto owned = std::make_unique<ProbeCalculation>(*tp->Calculation());
        probe = owned.get();
        tp->Calculation()->AddCalcVaruza(std::move(owned));
        tp->InitLiveDBPosition();
        dataset.setRecording(true);
    }
    void Finish() {
        dataset.setRecording(false);
        probe = nullptr;
        tp.reset();
    }

    TqelDataset dataset;
    std::unique_ptr<TqelTransponderData> tp;
    ProbeCalculation* probe = nullptr;

private:
    bool FBatched;
};

uint64_t BatchDiffBits(double aValue) {
    return std::bit_cast<uint64_t>(aValue);
}

bool SameProbeStep(const ProbeStep& a, const ProbeStep& b) {
    return a.TimeInMS == b.TimeInMS && a.OnField == b.OnField &&
           BatchDiffBits(a.Pos.XinM) == BatchDiffBits(b.Pos.XinM) &&
           BatchDiffBits(a.Pos.YinM) == BatchDiffBits(b.Pos.YinM) &&
           BatchDiffBits(a.Pos.ZinM) == BatchDiffBits(b.Pos.ZinM) &&
           BatchDiffBits(a.Pos.Angle) == BatchDiffBits(b.Pos.Angle) &&
           a.Pos.SpikeLow == b.Pos.SpikeLow && a.Pos.SpikeHigh == b.Pos.SpikeHigh &&
           BatchDiffBits(a.Speed) == BatchDiffBits(b.Speed) &&
           BatchDiffBits(a.FifaSpeed) == BatchDiffBits(b.FifaSpeed) &&
           BatchDiffBits(a.Acceleration) == BatchDiffBits(b.Acceleration) &&
           BatchDiffBits(a.Distance) == BatchDiffBits(b.Distance);
}

std::string DescribeProbeStep(const ProbeStep& aStep) {
    std::ostringstream text;
    text.precision(17);
    text << aStep.TimeInMS << " ms: " << (aStep.OnField ? "on" : "off") << " the field at ("
         << aStep.Pos.XinM << ", " << aStep.Pos.YinM << "), speed " << aStep.Speed << ", second "
         << aStep.FifaSpeed << ", acceleration " << aStep.Acceleration;
    return text.str();
}

// What the two twins of a stream did, and the first difference; empty when none.
struct BatchDiffOutcome {
    std::string Difference;
    int32_t Frames = 0;
    int32_t OnField = 0;
    int32_t Moving = 0;
    int32_t FramesInOneStep = 0;
};

// What the twins stepped and left in their 10 Hz slots up to aNow.
BatchDiffOutcome CompareBatchDiffTwins(BatchDiffTwin& aBatched, BatchDiffTwin& aSeparate,
                                       int32_t aNow, int32_t aFramesInOneStep) {
    BatchDiffOutcome outcome;
    outcome.FramesInOneStep = aFramesInOneStep;
    const QList<ProbeStep>& got = aBatched.probe->Steps;
    const QList<ProbeStep>& want = aSeparate.probe->Steps;
    outcome.Frames = static_cast<int32_t>(want.size());
    if (got.size() != want.size()) {
        outcome.Difference = "stepped " + std::to_string(got.size()) + " frames against " +
                             std::to_string(want.size());
        return outcome;
    }
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (!SameProbeStep(got[i], want[i])) {
            outcome.Difference = "batched " + DescribeProbeStep(got[i]) + "\n separate " +
                                 DescribeProbeStep(want[i]);
            return outcome;
        }
        outcome.OnField += want[i].OnField ? 1 : 0;
        outcome.Moving += want[i].Speed > 0.5 ? 1 : 0;
    }
    const int32_t lastSlot = std::min(aNow / 100, aSeparate.tp->Sample10HzCount() - 1);
    for (int32_t slot = 0; slot <= lastSlot; ++slot) {
        const RqelSampleIdx10Hz gotSlot = aBatched.tp->Get10HzSlot(slot);
        const RqelSampleIdx10Hz wantSlot = aSeparate.tp->Get10HzSlot(slot);
        if (std::memcmp(&gotSlot, &wantSlot, sizeof gotSlot) != 0) {
            outcome.Difference = "10 Hz slot " + std::to_string(slot) + ": speed " +
                                 std::to_string(gotSlot.FSpeedMMS()) + " against " +
                                 std::to_string(wantSlot.FSpeedMMS()) + " mm/s";
            return outcome;
        }
    }
    return outcome;
}

// Steps aStream on both twins, as the live update steps them, and compares them.
BatchDiffOutcome RunBatchDiffStream(const BatchDiffStream& aStream, uint64_t aSeed,
                                    BatchDiffTwin& aBatched, BatchDiffTwin& aSeparate) {
    aBatched.Start(aStream.Settings);
    aSeparate.Start(aStream.Settings);
    BatchDiffDraws cadence(aSeed ^ 0xC0FFEEu);
    int32_t framesInOneStep = 0;
    size_t next = 0;
    int32_t now = 0;
    while (next < aStream.Samples.size()) {
        // The live update runs every 10 ms, but now and then later.
        now += cadence.Chance(100) ? cadence.Between(20, 300) : 10;
        for (; next < aStream.Samples.size() && aStream.Samples[next].DeliveredAt <= now; ++next) {
            const BatchDiffSample& sample = aStream.Samples[next];
            const RqelLPMSample lpm = PositionSample(sample.XinMM, sample.YinMM, sample.Antenna);
            aBatched.tp->AddSample(sample.TimeInMS, lpm);
            aSeparate.tp->AddSample(sample.TimeInMS, lpm);
        }
        const qsizetype before = aSeparate.probe->Steps.size();
        for (BatchDiffTwin* twin : {&aBatched, &aSeparate}) {
            twin->dataset.setDurationInMS(now);
            twin->tp->updateLiveIndex(TqelTransponderData::LiveStepReach::DueFrames);
        }
        const qsizetype stepped = aSeparate.probe->Steps.size() - before;
        framesInOneStep += stepped > 1 ? static_cast<int32_t>(stepped) : 0;
    }
    BatchDiffOutcome outcome = CompareBatchDiffTwins(aBatched, aSeparate, now, framesInOneStep);
    aBatched.Finish();
    aSeparate.Finish();
    return outcome;
}

// The streams are shared out among this many tests, which the test run spreads over its shards.
constexpr int kBatchDiffParts = 8;

class LiveStepBatch : public ::testing::TestWithParam<int> {};

TEST_P(LiveStepBatch, RandomRecordingsStepAsTheSeparateCalls) {
    const int streams = BatchDiffStreamCount();
    BatchDiffTwin batched(true);
    BatchDiffTwin separate(false);
    int differing = 0;
    int run = 0;
    BatchDiffOutcome total;
    for (int s = GetParam(); s < streams; s += kBatchDiffParts) {
        const auto seed = static_cast<uint64_t>(s);
        const BatchDiffStream stream = MakeBatchDiffStream(seed);
        const BatchDiffOutcome outcome = RunBatchDiffStream(stream, seed, batched, separate);
        ++run;
        if (!outcome.Difference.empty() && ++differing <= 3) {
            ADD_FAILURE() << "stream " << s << " (" << stream.Settings.Describe()
                          << ") differs: " << outcome.Difference;
        }
        total.Frames += outcome.Frames;
        total.OnField += outcome.OnField;
        total.Moving += outcome.Moving;
        total.FramesInOneStep += outcome.FramesInOneStep;
    }
    EXPECT_EQ(differing, 0) << "of " << run << " streams";
    // The streams stepped frames on and off the field, moving, several to a step.
    EXPECT_GT(total.OnField, total.Frames / 4);
    EXPECT_LT(total.OnField, total.Frames - total.Frames / 10);
    EXPECT_GT(total.Moving, total.Frames / 4);
    EXPECT_GT(total.FramesInOneStep, total.Frames / 4);
}

INSTANTIATE_TEST_SUITE_P(Streams, LiveStepBatch, ::testing::Range(0, kBatchDiffParts));

}  // namespace
