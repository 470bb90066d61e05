// The index rebuild: one 90-minute transponder sampled at 10 Hz rebuilt by the position branch
// (no database) and by the analysis branch (a SQLite database with an analysis definition), each
// with its time per slot and the position cache's hit rate over the whole rebuild, and 30 of them
// rebuilt on 1 thread, on 2 and on one per core by each branch, beside a baseline that
// copies one transponder's index (54,000 slots of 66 bytes).

#include <benchmark/benchmark.h>

#include <QThread>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "analysis_database.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/transponder/sample_index.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kSlots = kDurationMS / 100;

enum Branch { kPositionBranch = 0, kAnalysisBranch = 1 };

using qel::bench::AnalysisDatabase;

// The dataset of a benchmark and the database it reads, when it has one.
struct BenchDataset {
    std::unique_ptr<AnalysisDatabase> database;
    std::unique_ptr<TqelDataset> dataset;
};

BenchDataset DatasetWith(int aTransponders, Branch aBranch) {
    BenchDataset result;
    if (aBranch == kAnalysisBranch) {
        result.database = std::make_unique<AnalysisDatabase>();
    }
    result.dataset =
        std::make_unique<TqelDataset>(result.database ? result.database->get() : nullptr);
    TqelDataset& dataset = *result.dataset;
    if (aBranch == kAnalysisBranch && !dataset.AnalyzeDef()) {
        throw std::runtime_error("the dataset did not take the analysis definition");
    }
    for (int i = 0; i < aTransponders; ++i) {
        const auto antenna = static_cast<uint16_t>(100 + i);
        TqelTransponderData* tp = dataset.AddTransponder(antenna, nullptr, 0);
        for (int32_t t = 0; t <= kDurationMS; t += 100) {
            RqelLPMSample sample;
            sample.setAntennaID(antenna);
            sample.setXinMM(-30000 + (t / 7) % 60000);
            sample.setYinMM(-20000 + (t / 11) % 40000 + i * 10);
            sample.setZinMM(1000);
            sample.setQuality(0x7800);
            tp->AddSample(t, sample);
        }
    }
    dataset.setDurationInMS(kDurationMS);
    return result;
}

// The dataset's cache counters hold a rate over the last 1000 to 2000 requests: older counts are
// halved away once the requests pass 2000. Counting up from far below that keeps every request
// of the run. The rebuild's closing lap detection asks for every 100 ms again after the cache
// (39 s) has wrapped, so those requests all miss and the windowed rate ends at 0.
constexpr int32_t kCountRequestsFrom = std::numeric_limits<int32_t>::min();

void CountEveryCacheRequest(TqelDataset& aDataset) {
    aDataset.setCacheRequests(kCountRequestsFrom);
    aDataset.setCacheHits(0);
}

double CacheHitPercent(const TqelDataset& aDataset) {
    const int64_t requests = int64_t{aDataset.CacheRequests()} - kCountRequestsFrom;
    return requests > 0 ? 100.0 * aDataset.CacheHits() / static_cast<double>(requests) : 0;
}

void RebuildOneTransponder(benchmark::State& state, Branch aBranch) {
    BenchDataset bench = DatasetWith(1, aBranch);
    TqelTransponderData* tp = bench.dataset->getTransponder(0);
    CountEveryCacheRequest(*bench.dataset);
    for (auto _ : state) {
        tp->invalidatePositionCache();
        tp->rebuildIndexes(aBranch == kAnalysisBranch);
    }
    state.counters["time/slot"] = benchmark::Counter(
        kSlots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cache hit %"] = CacheHitPercent(*bench.dataset);
}

void BM_RebuildPositionBranch(benchmark::State& state) {
    RebuildOneTransponder(state, kPositionBranch);
}

void BM_RebuildAnalysisBranch(benchmark::State& state) {
    RebuildOneTransponder(state, kAnalysisBranch);
}

void CopyOneIndex(benchmark::State& state) {
    std::vector<RqelSampleIdx10Hz> source(kSlots);
    std::vector<RqelSampleIdx10Hz> target(kSlots);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sizeof(RqelSampleIdx10Hz) * kSlots);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void BM_RebuildPositionBranchBaseline(benchmark::State& state) {
    CopyOneIndex(state);
}

void BM_RebuildAnalysisBranchBaseline(benchmark::State& state) {
    CopyOneIndex(state);
}

// Arguments: threads (0: one per core), branch.
void BM_RebuildDatasetParallel(benchmark::State& state) {
    BenchDataset bench = DatasetWith(30, static_cast<Branch>(state.range(1)));
    const int threads =
        state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount();
    bench.dataset->setRebuildThreadCount(threads);
    for (auto _ : state) {
        bench.dataset->rebuildIndexes({});
    }
    state.counters["threads"] = threads;
    // Wall time per slot of all 30 transponders (the calling thread only waits).
    state.counters["time/slot"] = benchmark::Counter(
        30.0 * kSlots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RebuildDatasetParallelBaseline(benchmark::State& state) {
    std::vector<RqelSampleIdx10Hz> source(kSlots);
    std::vector<RqelSampleIdx10Hz> target(kSlots);
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            std::memcpy(target.data(), source.data(), sizeof(RqelSampleIdx10Hz) * kSlots);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
}

}  // namespace

BENCHMARK(BM_RebuildPositionBranch)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildPositionBranchBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAnalysisBranch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAnalysisBranchBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDatasetParallel)
    ->ArgsProduct({{1, 2, 0}, {kPositionBranch, kAnalysisBranch}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDatasetParallelBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
