// The dataset file: store and retrieve of a 90-minute recording of 30 transponders at 25 Hz
// (135,000 samples each, heart-rate telemetry on every fourth), to and from memory, against
// copying the same bytes with memcpy; and retrieve from a file in the page cache, against a plain
// read of the file. Reports the file size, heap allocations per call and the
// process's peak resident memory; ratios are printed at the end.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "allocation_counter.h"
#include "copy_baseline.h"
#include "foundation/model_interfaces.h"
#include "foundation/position_records.h"
#include "foundation/system/progress_state.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"
#include "recorded_samples.h"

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
            qel::bench::RecordSamples(*Dataset.AddTransponder(antenna, nullptr, 0), antenna, i,
                                      kDurationMS, kStepMS);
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

// Storing into fresh memory each round pays for the first touch of its pages: so does this
// baseline, a copy of the file's bytes into freshly allocated memory.
void BM_StoreDatasetFresh(benchmark::State& aState) {
    BM_StoreDataset(aState);
}

void BM_StoreDatasetFreshBaseline(benchmark::State& aState) {
    const QByteArray& bytes = Shared().File;
    const auto size = static_cast<size_t>(bytes.size());
    for (auto _ : aState) {
        const auto fresh = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(fresh.get(), bytes.constData(), size);
        benchmark::DoNotOptimize(fresh.get());
        benchmark::ClobberMemory();
    }
}

// The file in the page cache, read by the dataset against a plain read of its bytes into freshly
// allocated memory.
const QString& StoredFile() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString name = folder.filePath(QStringLiteral("bench.qel"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(Shared().File) != Shared().File.size()) {
            std::abort();
        }
        return name;
    }();
    return path;
}

void BM_RetrieveDatasetFromFile(benchmark::State& aState) {
    Recording& recording = Shared();
    const QString& path = StoredFile();
    const int64_t before = AllocationCount();
    for (auto _ : aState) {
        TqelDataset target;
        benchmark::DoNotOptimize(target.retrieve(path, &recording.Progress));
    }
    Report(aState, before);
}

void BM_RetrieveDatasetFromFileBaseline(benchmark::State& aState) {
    const QString& path = StoredFile();
    const auto size = static_cast<size_t>(Shared().File.size());
    for (auto _ : aState) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            aState.SkipWithError("cannot open the file");
            break;
        }
        const auto fresh = std::make_unique_for_overwrite<char[]>(size);
        benchmark::DoNotOptimize(file.read(fresh.get(), static_cast<qint64>(size)));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_StoreDataset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDatasetBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDataset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDatasetBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDatasetFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreDatasetFreshBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDatasetFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetrieveDatasetFromFileBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
