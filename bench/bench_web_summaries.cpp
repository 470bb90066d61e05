// The web summaries of a 90-minute dataset: one athlete's speed and heart-rate series over the
// whole recording (1,001 points) beside a plain loop copying the same slots out of a vector;
// and the exercise overview of a match of four parts with player values for 30 athletes, asked a
// second time with nothing changed (no part is computed again) beside the first call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/web_info.h"
#include "index_slot.h"
#include "model/dataset/dataset.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kSlots = kDurationMS / 100;
constexpr int kAthletes = 30;
constexpr int32_t kPartMS = kDurationMS / 4;

// A replayed dataset at its end: a match of four 22.5-minute parts whose two teams hold the
// athletes, every athlete's 10 Hz index filled over the whole recording.
struct SummaryBench {
    std::unique_ptr<TqelDataset> dataset = std::make_unique<TqelDataset>();
    // Athlete 0's slots as plain copies, for the baseline.
    std::vector<RqelSampleIdx10Hz> plainSlots;

    explicit SummaryBench(int anAthletes) {
        dataset->setDurationInMS(kDurationMS);
        TqelGame* match = dataset->addGame(0, gameMatch, -1, QStringLiteral("Match"));
        for (int32_t part = 0; part < 4; ++part) {
            match->AddPart(QString(), -1, part * kPartMS, (part + 1) * kPartMS, true);
        }
        for (int a = 0; a < anAthletes; ++a) {
            TqelTransponderData* tp = dataset->AddTransponder(100 + a, nullptr, 0);
            tp->Grow10HzIndex(kSlots + 1);
            for (int32_t q = 0; q <= kSlots; ++q) {
                const RqelSampleIdx10Hz slot = qel::bench::IndexSlot(a, q);
                tp->Set10HzSlot(q, slot);
                if (a == 0) {
                    plainSlots.push_back(slot);
                }
            }
            tp->setLiveUpdateTimestamp(kDurationMS);
            match->GetTeam(a % 2)->NewMember(tp->TPid());
        }
        dataset->setPlayposInMS(kDurationMS);
    }
};

void BM_SpeedAndHeartbeat(benchmark::State& state) {
    SummaryBench bench(1);
    TqelSpeedAndHeartbeatInfo request;
    request.SetTransponderID(bench.dataset->getTransponder(0)->TPid());
    for (auto _ : state) {
        bench.dataset->GetSpeedAndHeartbeat(request);
        benchmark::DoNotOptimize(request.DataCount());
    }
    if (request.DataCount() != 1001) {
        state.SkipWithError("the series does not have 1,001 points");
    }
}

// The same 1,001 slots copied out of a plain vector into a reused series.
void BM_SpeedAndHeartbeatBaseline(benchmark::State& state) {
    SummaryBench bench(1);
    std::vector<TqelSpeedAndHeartbeatData> series;
    series.reserve(1001);
    constexpr int32_t step = kDurationMS / 1000;
    for (auto _ : state) {
        series.clear();
        for (int32_t t = 0; t < kDurationMS; t += step) {
            const RqelSampleIdx10Hz& slot = bench.plainSlots[static_cast<size_t>(t / 100)];
            series.push_back({slot.Heartbeat(), t, slot.Speed()});
        }
        const RqelSampleIdx10Hz& last = bench.plainSlots[kSlots];
        series.push_back({last.Heartbeat(), kDurationMS, last.Speed()});
        benchmark::DoNotOptimize(series.data());
    }
}

// The second call with nothing changed; its baseline is the first call, on a fresh info.
void BM_ExerciseInfoAgain(benchmark::State& state) {
    SummaryBench bench(kAthletes);
    TqelDataSetInfo info;
    bench.dataset->GetExerciseInfo(info, true);
    for (auto _ : state) {
        bench.dataset->GetExerciseInfo(info, true);
        benchmark::DoNotOptimize(info.ExerciseInfoCount());
    }
    if (info.ExerciseInfoCount() != 1 ||
        info.GetExerciseInfo(0).GetPart(0).PlayerDataCount() != kAthletes) {
        state.SkipWithError("the match does not list every athlete");
    }
}

void BM_ExerciseInfoAgainBaseline(benchmark::State& state) {
    SummaryBench bench(kAthletes);
    for (auto _ : state) {
        TqelDataSetInfo info;
        bench.dataset->GetExerciseInfo(info, true);
        benchmark::DoNotOptimize(info.ExerciseInfoCount());
    }
}

BENCHMARK(BM_SpeedAndHeartbeat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeedAndHeartbeatBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExerciseInfoAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExerciseInfoAgainBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
