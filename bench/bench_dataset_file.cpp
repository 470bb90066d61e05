// The dataset file: store and retrieve of a 90-minute recording of 30 transponders at 25 Hz
// (135,000 samples each, heart-rate telemetry on every fourth), to and from memory, against
// copying the same bytes with memcpy. Reports the file size, heap allocations per call and the
// process's peak resident memory; ratios are printed at the end.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <memory>

#include "allocation_counter.h"
#include "copy_baseline.h"
#include "foundation/model_interfaces.h"
#include "foundation/position_records.h"
#include "foundation/system/progress_state.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

using qel::bench::AllocationCount;

constexpr int32_t kStepMS = 40;
constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kTransponders = 30;

struct Recording {
    TqelDataset Dataset;
    QByteArray File;
    qel::ProgressState Progress;

    Recording() {
        Dataset.setDurationInMS(kDurationMS);
        for (int32_t i = 0; i < kTransponders; ++i) {
            const auto antenna = static_cast<uint16_t>(1000 + i);
            TqelTransponderData* tp = Dataset.AddTransponder(antenna, nullptr, 0);
            for (int32_t time = 0, step = 0; time < kDurationMS; time += kStepMS, ++step) {
                RqelLPMSample sample;
                sample.setAntennaID(antenna);
                sample.setXinMM(10000 + (step * 7 + i * 131) % 40000);
                sample.setYinMM(20000 - (step * 3 + i * 17) % 30000);
                sample.setZinMM(1200);
                if (step % 4 == 0) {
                    RqelTelemetry telemetry;
                    telemetry.setType_(61);
                    telemetry.setData(static_cast<uint16_t>(450 + step % 97));
                    sample.setTelemetry(telemetry);
                }
                tp->AddSample(time, sample);
            }
            tp->Grow10HzIndex(kDurationMS / 100 + 1);
        }
        File = Store();
    }

    QByteArray Store() {
        QByteArray data;
        data.reserve(File.size() + 4096);
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        Dataset.store(buffer, &Progress);
        return data;
    }
};

Recording& Shared() {
    static Recording recording;
    return recording;
}

void Report(benchmark::State& aState, int64_t anAllocationsBefore) {
    aState.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(AllocationCount() - anAllocationsBefore) /
                           static_cast<double>(aState.iterations()));
    aState.counters["file MB"] = static_cast<double>(Shared().File.size()) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    aState.counters["peak RSS MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_StoreDataset(benchmark::State& aState) {
    Recording& recording = Shared();
    const int64_t before = AllocationCount();
    for (auto _ : aState) {
        benchmark::DoNotOptimize(recording.Store());
    }
    Report(aState, before);
}

void BM_StoreDatasetBaseline(benchmark::State& aState) {
    qel::bench::CopyBytesBaseline(aState, Shared().File);
}

void BM_RetrieveDataset(benchmark::State& aState) {
    Recording& recording = Shared();
    const int64_t before = AllocationCount();
    for (auto _ : aState) {
        TqelDataset target;
        QBuffer buffer(&recording.File);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(
            target.retrieve(buffer, QStringLiteral("bench.qel"), &recording.Progress));
    }
    Report(aState, before);
}

void BM_RetrieveDatasetBaseline(benchmark::State& aState) {
    qel::bench::CopyBytesBaseline(aState, Shared().File);
}

}  // namespace

BENCHMARK(BM_StoreDataset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDatasetBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDataset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDatasetBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
