// Merging a match of 30 athletes over 90 minutes (positions at 20 Hz, accelerometer readings at
// 10 Hz, a heartbeat a second) into an empty dataset, beside copying the same sample bytes into
// fresh memory. The data source brings its own index, so the merge's rebuild is skipped. The
// ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kMergedAthletes = 30;
constexpr int32_t kMergedDurationMS = 90 * 60 * 1000;
constexpr int32_t kMergedStepMS = 50;
// The data source whose producer delivers the index: no rebuild runs.
constexpr uint8_t kMergedOwnIndexSource = 16;

// The same match each time: made once.
TqelDataset& MergeSource() {
    static std::unique_ptr<TqelDataset> source = [] {
        auto dataset = std::make_unique<TqelDataset>();
        dataset->setDataSource(kMergedOwnIndexSource);
        dataset->setUseTelemetryIDs(true);
        for (int32_t a = 0; a < kMergedAthletes; ++a) {
            const auto antenna = static_cast<uint16_t>(100 + a);
            TqelTransponderData* transponder = dataset->AddTransponder(antenna, nullptr, 0);
            for (int32_t t = 0; t <= kMergedDurationMS; t += kMergedStepMS) {
                RqelLPMSample sample;
                sample.setAntennaID(antenna);
                sample.setXinMM(10000 + (t / 10) % 40000);
                sample.setYinMM(20000 + a * 500);
                sample.setZinMM(1500);
                sample.setQuality(0x7800);
                if (t % 100 == 0) {
                    sample.setTelemetryType(125);
                }
                transponder->AddSample(t, sample);
                if (t % 1000 == 0) {
                    transponder->AddHeartbeat(t, 500, 0x3C);
                }
            }
        }
        dataset->setDurationInMS(kMergedDurationMS);
        return dataset;
    }();
    return *source;
}

int64_t MergedBytes(TqelDataset& aSource) {
    int64_t bytes = 0;
    for (int32_t i = 0; i < aSource.TransponderCount(); ++i) {
        const TqelTransponderData& tp = *aSource.getTransponder(i);
        bytes += int64_t{tp.SampleCount()} * int64_t{sizeof(RqelRawSample)} +
                 int64_t{tp.HeartbeatCount()} * int64_t{sizeof(RqelHeartbeatSample)} +
                 int64_t{tp.AccelerometerCount()} * int64_t{sizeof(RqelAccelerometerSample)};
    }
    return bytes;
}

void BM_MergeTranspondersFromDataset(benchmark::State& aState) {
    TqelDataset& source = MergeSource();
    for (auto _ : aState) {
        aState.PauseTiming();
        auto target = std::make_unique<TqelDataset>();
        target->setDataSource(kMergedOwnIndexSource);
        target->setDurationInMS(kMergedDurationMS);
        aState.ResumeTiming();
        target->MergeTranspondersFromDataset(source, 0, 0);
        benchmark::DoNotOptimize(target->TransponderCount());
        aState.PauseTiming();
        target.reset();
        aState.ResumeTiming();
    }
    aState.SetBytesProcessed(aState.iterations() * MergedBytes(source));
}

// The same bytes copied once into memory allocated for them.
void BM_MergeTranspondersFromDatasetBaseline(benchmark::State& aState) {
    const int64_t bytes = MergedBytes(MergeSource());
    const std::vector<char> samples(static_cast<size_t>(bytes), 1);
    for (auto _ : aState) {
        auto copy = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bytes));
        std::memcpy(copy.get(), samples.data(), samples.size());
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(aState.iterations() * bytes);
}

BENCHMARK(BM_MergeTranspondersFromDataset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeTranspondersFromDatasetBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
