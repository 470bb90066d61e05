// The motion of an analysis step, worked out from one read of each position, against the
// separate speed and acceleration calls it replaces: equal bit for bit over a recorded run, live
// (the step memo, the uncached live end) and afterwards (the cache alone).

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <utility>
#include <vector>

#include "model/transponder/position_memo.h"
#include "transponder_fixture.h"

namespace {

using qel::test::PositionSample;

constexpr uint16_t kStepMotionFirstAntenna = 31;
constexpr int32_t kRunMS = 40000;
constexpr int32_t kFrameMS = 10;
constexpr int32_t kSecondFrameMS = 950;
constexpr int32_t kLoneFrameMS = 1000;

struct RunSample {
    int32_t TimeInMS;
    int32_t XinMM;
    int32_t YinMM;
    uint16_t Antenna;
};

// A player at 25 Hz over four antennas: standing to sprinting on a curve, a few centimetres of
// noise, half a second lost every nine seconds and one sample six metres off.
std::vector<RunSample> RecordedRun() {
    std::vector<RunSample> run;
    uint32_t noise = 12345;
    double x = 0;
    double y = 0;
    for (int32_t t = 0; t <= kRunMS; t += 40) {
        const double phase = t / 7000.0;
        const double speed = 4.0 - 4.0 * std::cos(phase * 2 * std::numbers::pi);
        x += speed * 0.040 * std::cos(phase);
        y += speed * 0.040 * std::sin(phase);
        noise = noise * 1103515245u + 12345u;
        const auto jitter = static_cast<int32_t>((noise >> 16) % 61) - 30;
        if (t % 9000 > 8500) {
            continue;
        }
        const int32_t jump = t == 12000 ? 6000 : 0;
        run.push_back({t, 20000 + static_cast<int32_t>(std::lround(x * 1000)) + jitter + jump,
                       15000 + static_cast<int32_t>(std::lround(y * 1000)) - jitter,
                       static_cast<uint16_t>(kStepMotionFirstAntenna + (t / 40) % 4)});
    }
    return run;
}

struct StepCase {
    const char* Name;
    TqelPositionAlgorithm Algorithm;
    TqelTransponderRole Role;
    int32_t SpeedFrameMS;
};

std::ostream& operator<<(std::ostream& aStream, const StepCase& aCase) {
    return aStream << aCase.Name;
}

// One of two transponders fed the same samples: one steps with calcStepMotion, the other with
// the calls it replaces, each of which reads its positions one by one.
struct Twin {
    Twin(const StepCase& aCase, bool aBatched) {
        dataset.setPositionAlgorithm(aCase.Algorithm);
        dataset.setSpeedFrameInterval(aCase.SpeedFrameMS);
        for (int antenna = 1; antenna <= 4; ++antenna) {
            dataset.setAntennaEntry(kStepMotionFirstAntenna + antenna - 1,
                                    {0, static_cast<uint8_t>(antenna)});
        }
        tp = std::make_unique<TqelTransponderData>(&dataset, false);
        tp->setTPid(9);
        tp->setRole(aCase.Role);
        tp->setBatchedPositionReads(aBatched);
    }
    void Add(const RunSample& aSample) {
        tp->AddSample(aSample.TimeInMS,
                      PositionSample(aSample.XinMM, aSample.YinMM, aSample.Antenna));
    }

    TqelDataset dataset;
    std::unique_ptr<TqelTransponderData> tp;
};

// How a step reads: without a step memo, in the live update's memo serving the frames of a
// slot, or in a memo of the caller's own (a rebuild).
struct StepScope {
    int32_t Slot = -1;
    bool OwnMemo = false;
};

class StepMotion : public ::testing::TestWithParam<StepCase> {
protected:
    StepMotion() : fresh(GetParam(), true), old(GetParam(), false) {}

    // Both transponders' motion at aTime, the position read first as the step reads it. A
    // thread runs one scope at a time, so each transponder's step opens its own.
    void ExpectSameStep(int32_t aTime, StepScope aScope = {}) {
        RqelCalculatedPosition freshPos;
        RqelCalculatedPosition oldPos;
        RqelStepMotion got;
        RqelStepMotion want;
        // A speed on its own, as the pass options read one: a batch of its own.
        bool gotValid = false;
        bool wantValid = false;
        double gotSpeed = 0;
        double wantSpeed = 0;
        InScope(fresh, freshMemo, aScope, [&] {
            freshPos = fresh.tp->calcPosition(aTime);
            got = fresh.tp->calcStepMotion(aTime, kSecondFrameMS);
            gotSpeed = fresh.tp->calcSpeed(aTime, gotValid, kLoneFrameMS);
        });
        InScope(old, oldMemo, aScope, [&] {
            oldPos = old.tp->calcPosition(aTime);
            want = old.tp->IqelTransponderData::calcStepMotion(aTime, kSecondFrameMS);
            wantSpeed = old.tp->calcSpeed(aTime, wantValid, kLoneFrameMS);
        });
        ASSERT_EQ(Bits(freshPos.XinM), Bits(oldPos.XinM)) << aTime;
        EXPECT_EQ(Bits(gotSpeed), Bits(wantSpeed)) << "lone speed at " << aTime;
        EXPECT_EQ(gotValid, wantValid) << "lone speed at " << aTime;
        EXPECT_EQ(Bits(got.Speed), Bits(want.Speed)) << "speed at " << aTime;
        EXPECT_EQ(Bits(got.SecondSpeed), Bits(want.SecondSpeed)) << "second speed at " << aTime;
        EXPECT_EQ(Bits(got.Acceleration), Bits(want.Acceleration)) << "acceleration at " << aTime;
        moving += want.Speed > 0.5 && want.SecondSpeed > 0.5 ? 1 : 0;
        accelerating += want.Acceleration != 0 ? 1 : 0;
    }
    static void InScope(Twin& aTwin, qel::PositionMemo& aMemo, StepScope aScope,
                        const std::function<void()>& aReads) {
        if (aScope.OwnMemo) {
            const qel::PositionMemoScope scope(*aTwin.tp, aMemo);
            aReads();
        } else if (aScope.Slot >= 0) {
            qel::PositionMemoScope scope(*aTwin.tp);
            scope.ServeFramesOfSlot(aScope.Slot);
            aReads();
        } else {
            aReads();
        }
    }
    static uint64_t Bits(double aValue) { return std::bit_cast<uint64_t>(aValue); }
    void ForBoth(const std::function<void(Twin&)>& anAction) {
        anAction(fresh);
        anAction(old);
    }

    Twin fresh;
    Twin old;
    qel::PositionMemo freshMemo;
    qel::PositionMemo oldMemo;
    int32_t moving = 0;
    int32_t accelerating = 0;
};

// The live update's steps: samples arrive while the frames follow the newest one at the delay;
// the cache is invalidated once on the way.
TEST_P(StepMotion, LiveStepsMatchTheSeparateCalls) {
    const std::vector<RunSample> run = RecordedRun();
    ForBoth([](Twin& aTwin) { aTwin.dataset.setRecording(true); });
    const int32_t delay = fresh.dataset.LiveIndexCalcDelay() + fresh.dataset.SpeedFrameInterval();
    size_t next = 0;
    for (int32_t now = 0; now <= kRunMS; now += kFrameMS) {
        for (; next < run.size() && run[next].TimeInMS <= now; ++next) {
            ForBoth([&](Twin& aTwin) { aTwin.Add(run[next]); });
        }
        ForBoth([&](Twin& aTwin) { aTwin.dataset.setDurationInMS(now); });
        if (now == 20000) {
            ForBoth([](Twin& aTwin) { aTwin.tp->invalidatePositionCache(); });
        }
        const int32_t frame = now - delay;
        if (frame >= 0) {
            ExpectSameStep(frame, {(frame + 99) / 100, false});
            if (HasFailure()) {
                return;
            }
        }
    }
    ForBoth([](Twin& aTwin) { aTwin.dataset.setRecording(false); });
    EXPECT_GT(moving, 1000);
    EXPECT_GT(accelerating, 1000);
}

// The live update's steps as it runs them: each time samples arrive, one step runs the frames
// due, and its frames read their positions in one batch. The motion is the separate calls'
// bit for bit, and the cache's statistics count each frame's reads as a step of one frame.
TEST_P(StepMotion, LiveStepsOfSeveralFramesMatchTheSeparateCalls) {
    Twin single(GetParam(), true);
    const std::vector<RunSample> run = RecordedRun();
    const auto all = [&](const std::function<void(Twin&)>& anAction) {
        ForBoth(anAction);
        anAction(single);
    };
    all([](Twin& aTwin) { aTwin.dataset.setRecording(true); });
    const int32_t delay = fresh.dataset.LiveIndexCalcDelay() + fresh.dataset.SpeedFrameInterval();
    // Frames of one step: with batches, frame by frame, and by the separate calls.
    const auto step = [&](Twin& aTwin, int32_t aFirst, int32_t aLast, bool aBatch, bool aSeparate,
                          std::vector<RqelStepMotion>& aMotions) {
        qel::PositionMemoScope scope(*aTwin.tp);
        if (aBatch) {
            scope.ServeStep(aLast, kFrameMS);
        }
        for (int32_t t = aFirst; t <= aLast; t += kFrameMS) {
            scope.ServeFramesOfSlot(qel::FramesSlotOf(t));
            (void)aTwin.tp->calcPosition(t);
            aMotions.push_back(
                aSeparate ? aTwin.tp->IqelTransponderData::calcStepMotion(t, kSecondFrameMS)
                          : aTwin.tp->calcStepMotion(t, kSecondFrameMS));
        }
    };
    int32_t due = 0;
    int32_t steps = 0;
    size_t next = 0;
    for (int32_t now = 0; now <= kRunMS; now += 40) {
        for (; next < run.size() && run[next].TimeInMS <= now; ++next) {
            all([&](Twin& aTwin) { aTwin.Add(run[next]); });
        }
        all([&](Twin& aTwin) { aTwin.dataset.setDurationInMS(now); });
        if (now == 20000) {
            all([](Twin& aTwin) { aTwin.tp->invalidatePositionCache(); });
        }
        const int32_t last = now - delay;
        if (last < due) {
            continue;
        }
        std::vector<RqelStepMotion> got;
        std::vector<RqelStepMotion> alone;
        std::vector<RqelStepMotion> want;
        step(fresh, due, last, true, false, got);
        step(single, due, last, false, false, alone);
        step(old, due, last, false, true, want);
        for (size_t i = 0; i < want.size(); ++i) {
            const int32_t t = due + static_cast<int32_t>(i) * kFrameMS;
            ASSERT_EQ(Bits(got[i].Speed), Bits(want[i].Speed)) << "speed at " << t;
            ASSERT_EQ(Bits(got[i].SecondSpeed), Bits(want[i].SecondSpeed)) << t;
            ASSERT_EQ(Bits(got[i].Acceleration), Bits(want[i].Acceleration)) << t;
            moving += want[i].Speed > 0.5 && want[i].SecondSpeed > 0.5 ? 1 : 0;
            accelerating += want[i].Acceleration != 0 ? 1 : 0;
        }
        ASSERT_EQ(fresh.dataset.CacheRequests(), single.dataset.CacheRequests()) << now;
        ASSERT_EQ(fresh.dataset.CacheHits(), single.dataset.CacheHits()) << now;
        due = last + kFrameMS;
        ++steps;
    }
    EXPECT_GT(steps, 900);
    EXPECT_GT(moving, 1000);
    EXPECT_GT(accelerating, 1000);
}

// Afterwards every time of the run, its clipped ends included, once without a step memo and
// once in a memo of the caller's own.
TEST_P(StepMotion, RecordedStepsMatchTheSeparateCalls) {
    for (const RunSample& sample : RecordedRun()) {
        ForBoth([&](Twin& aTwin) { aTwin.Add(sample); });
    }
    ForBoth([](Twin& aTwin) { aTwin.dataset.setDurationInMS(kRunMS + 5); });
    for (int32_t t = 0; t <= kRunMS + 5; t += kFrameMS / 2) {
        ExpectSameStep(t);
        if (HasFailure()) {
            return;
        }
    }
    ForBoth([](Twin& aTwin) { aTwin.tp->invalidatePositionCache(); });
    for (int32_t t = kRunMS + 5; t >= 0; t -= 3 * kFrameMS) {
        ExpectSameStep(t, {-1, true});
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(moving, 1000);
}

// A waiting override is answered by the calls themselves, which drop it or serve its time.
TEST_P(StepMotion, AnOverrideIsServedAsByTheSeparateCalls) {
    for (const RunSample& sample : RecordedRun()) {
        ForBoth([&](Twin& aTwin) { aTwin.Add(sample); });
    }
    ForBoth([](Twin& aTwin) { aTwin.dataset.setDurationInMS(kRunMS); });
    for (int32_t t : {3000, 3010, 7000}) {
        ForBoth([&](Twin& aTwin) { aTwin.tp->SetTempPosition(t, 1.0, 2.0); });
        ExpectSameStep(t);
        ExpectSameStep(t + kFrameMS);
    }
}

// The weighted average's slot sums as plain per-slot additions, each slot's samples in order.
RqelCalculatedPosition SlotMeans(TqelTransponderData& aTP, TqelDataset& aDataset, int32_t aTime) {
    const auto kernels = aDataset.Kernels();
    std::array<double, 4> x{};
    std::array<double, 4> y{};
    std::array<double, 4> z{};
    std::array<double, 4> w{};
    for (int32_t i = 0; i < aTP.SampleCount(); ++i) {
        const RqelRawSample& sample = aTP.GetSample(i);
        const int32_t time = sample.TimeStampInMS();
        if (time <= aTime - 999 || time >= aTime + 999 || sample.GetStatus() != ldsOK ||
            sample.XinMM() == 0 || sample.YinMM() == 0) {
            continue;
        }
        const double weight = kernels->PositionWeight(aTime - time);
        const auto slot = static_cast<size_t>(sample.GetAntenna() & 3);
        x[slot] += sample.XinMM() / 1000.0 * weight;
        y[slot] += sample.YinMM() / 1000.0 * weight;
        z[slot] += sample.ZinMM() / 1000.0 * weight;
        w[slot] += 1000.0 / 1000.0 * weight;
    }
    RqelCalculatedPosition mean;
    int counted = 0;
    for (size_t slot = 0; slot < 4; ++slot) {
        if (!(w[slot] <= 0)) {
            mean.XinM += x[slot] / w[slot];
            mean.YinM += y[slot] / w[slot];
            mean.ZinM += z[slot] / w[slot];
            ++counted;
        }
    }
    if (counted == 0) {
        return mean;
    }
    mean.XinM /= counted;
    mean.YinM /= counted;
    mean.ZinM /= counted;
    if (!(w[0] <= 0) && !(w[3] <= 0)) {
        mean.Angle =
            std::atan2(y[3] / w[3] - y[0] / w[0], x[3] / w[3] - x[0] / w[0]) + std::numbers::pi;
    }
    mean.OnField = true;
    return mean;
}

TEST(WeightedAverage, SumsEachAntennaSlotInOrder) {
    Twin twin({"WeightedAverage", posWeightedAverage, roleAthlete, 500}, true);
    for (const RunSample& sample : RecordedRun()) {
        twin.Add(sample);
    }
    twin.dataset.setDurationInMS(kRunMS);
    int32_t found = 0;
    for (int32_t t = 0; t <= kRunMS; t += 7) {
        RqelCalculatedPosition got;
        const bool gotFound = twin.tp->calcPositionByWeightedAverage(t, got);
        const RqelCalculatedPosition want = SlotMeans(*twin.tp, twin.dataset, t);
        ASSERT_EQ(gotFound, want.OnField) << t;
        if (!gotFound) {
            continue;
        }
        ++found;
        for (const auto& [gotValue, wantValue] : {std::pair{got.XinM, want.XinM},
                                                  {got.YinM, want.YinM},
                                                  {got.ZinM, want.ZinM},
                                                  {got.Angle, want.Angle}}) {
            ASSERT_EQ(std::bit_cast<uint64_t>(gotValue), std::bit_cast<uint64_t>(wantValue)) << t;
        }
    }
    EXPECT_GT(found, 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StepMotion,
    ::testing::Values(StepCase{"WeightedAverage", posWeightedAverage, roleAthlete, 500},
                      StepCase{"WeightedRuns", posWeightedSportVU, roleAthlete, 500},
                      StepCase{"WeightedRunsBall", posWeightedSportVU, roleBall, 500},
                      StepCase{"Interpolated", posLinearInterpolation, roleAthlete, 300},
                      StepCase{"ClosestKnown", posClosestKnown, roleAthlete, 1000},
                      // Frames wider than a step memo holds: answered by the separate calls.
                      StepCase{"WideFrame", posWeightedAverage, roleAthlete, 2000}),
    [](const ::testing::TestParamInfo<StepCase>& anInfo) { return anInfo.param.Name; });

}  // namespace
