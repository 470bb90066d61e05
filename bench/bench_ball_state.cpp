// The ball state as one live step reads it: 60 athletes each ask the possession code and the
// outside ball-alive value under one hold of the dataset's shared lock, beside the same reads from
// plain copies of the slots without a lock. Reports each step's share of the 10 ms step budget.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "model/dataset/dataset.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kRecordingMS = 90 * 60 * 1000;
constexpr int32_t kAthletes = 60;
constexpr int32_t kStepMS = 10;
constexpr double kBudgetNS = 10'000'000.0;

// A match of 90 minutes: the ball changes teams every 7 s, the outside line at 25 Hz.
void FillBallState(TqelDataset& aDataset) {
    aDataset.setDurationInMS(kRecordingMS);
    for (int32_t t = 0; t < kRecordingMS; t += 7000) {
        aDataset.SetTeamWithBall(t, t + 7000, (t / 7000) % 2 + 1);
    }
    aDataset.setBallPossessionExternalFramerate(25);
    for (int32_t t = 0; t < kRecordingMS; t += 40) {
        aDataset.BallPossessionExternal(t, static_cast<uint8_t>((t / 7000) % 2 + 1), 1);
    }
}

void ReportSteps(benchmark::State& state, int64_t aSteps) {
    state.SetItemsProcessed(aSteps);
    state.counters["budget %/step"] =
        benchmark::Counter(static_cast<double>(aSteps) * kBudgetNS * 1e-9 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BallStateStep(benchmark::State& state) {
    TqelDataset dataset;
    FillBallState(dataset);
    int32_t t = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t athlete = 0; athlete < kAthletes; ++athlete) {
            // Each athlete reads anew, as each athlete's calculation does.
            benchmark::DoNotOptimize(t);
            const TqelDataset::BallStateAtTime ball = dataset.BallStateAt(t);
            sum += ball.Possession + ball.AliveExtern;
        }
        benchmark::DoNotOptimize(sum);
        t = (t + kStepMS) % kRecordingMS;
        ++steps;
    }
    ReportSteps(state, steps);
}

void BM_BallStateStepBaseline(benchmark::State& state) {
    TqelDataset dataset;
    FillBallState(dataset);
    const TqelDataset::BallDataCopy copy = dataset.CopyBallData();
    int32_t t = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t athlete = 0; athlete < kAthletes; ++athlete) {
            benchmark::DoNotOptimize(t);
            const size_t slot = static_cast<size_t>(t / copy.TimeFrame);
            const size_t outside = static_cast<size_t>(t / copy.ExternalFrame);
            const RqelBallData& data = copy.Slots[slot];
            sum += (data.Transition != 0 ? 0 : data.TeamID) +
                   (outside < copy.External.size() ? copy.External[outside].BallAlive : 0);
        }
        benchmark::DoNotOptimize(sum);
        t = (t + kStepMS) % kRecordingMS;
        ++steps;
    }
    ReportSteps(state, steps);
}

}  // namespace

BENCHMARK(BM_BallStateStep);
BENCHMARK(BM_BallStateStepBaseline);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
