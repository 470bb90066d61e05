// The raw position export of a 90-minute recording of 30 transponders at 25 Hz (135,000 samples
// each) to a file, against fwrite of the same bytes to a file beside it. Reports the file size,
// heap allocations per call and the process's peak resident memory; ratios are printed at the
// end.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "allocation_counter.h"
#include "foundation/position_records.h"
#include "foundation/shared_enums.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

using qel::bench::AllocationCount;

// The loop adds samples while time < kExportDurationMS, so sample times run from 0 to 5,399,960
// ms.
constexpr int32_t kExportStepMS = 40;
constexpr int32_t kExportDurationMS = 90 * 60 * 1000;
// Each transponder gets antenna 1000 + i, from 1000 to 1029.
constexpr int32_t kExportTransponders = 30;

// A single instance is built on the first SharedExport call, before either benchmark's timed loop,
// and both benchmarks share it.
struct ExportRecording {
    TqelDataset Dataset;
    TqelTransponderSet All;
    QTemporaryDir Folder;

    ExportRecording() {
        Dataset.setDurationInMS(kExportDurationMS);
        for (int32_t i = 0; i < kExportTransponders; ++i) {
            const auto antenna = static_cast<uint16_t>(1000 + i);
            TqelTransponderData* tp = Dataset.AddTransponder(antenna, nullptr, 0);
            for (int32_t time = 0, step = 0; time < kExportDurationMS;
                 time += kExportStepMS, ++step) {
                RqelLPMSample sample;
                sample.setAntennaID(antenna);
                // X cycles over 10000–49999 mm, and Y falls from 20000 to -9999 mm. The offsets i
                // * 131 and i * 17 make each transponder's path differ.
                sample.setXinMM(10000 + (step * 7 + i * 131) % 40000);
                sample.setYinMM(20000 - (step * 3 + i * 17) % 30000);
                sample.setZinMM(1200);
                tp->AddSample(time, sample);
            }
            // All gathers every transponder's id and is passed as the set to export.
            All.include(tp->TPid());
        }
    }

    // Output paths lie in Folder, which is removed when the static recording is destroyed at exit.
    QString File(const char* aName) const { return Folder.filePath(QString::fromLatin1(aName)); }
};

ExportRecording& SharedExport() {
    static ExportRecording recording;
    return recording;
}

// Allocations are counted from the caller's snapshot and divided by the iteration count.
// SetBytesProcessed turns the file size into bytes per second. ru_maxrss is the whole process's
// peak, including the shared recording, and on Linux it is in kilobytes, hence / 1024 for MB.
void ReportExport(benchmark::State& aState, int64_t anAllocationsBefore, qint64 aFileSize) {
    aState.counters["allocs/call"] = static_cast<double>(AllocationCount() - anAllocationsBefore) /
                                     static_cast<double>(aState.iterations());
    aState.counters["file MB"] = static_cast<double>(aFileSize) / 1e6;
    aState.SetBytesProcessed(aState.iterations() * aFileSize);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    aState.counters["peak RSS MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportRawPosition(benchmark::State& aState) {
    ExportRecording& recording = SharedExport();
    const QString file = recording.File("raw.txt");
    const int64_t before = AllocationCount();
    for (auto _ : aState) {
        // Each iteration rewrites the same file, and its size is read once after the loop.
        recording.Dataset.exportRawPosition(file, recording.All, 0, kExportDurationMS);
    }
    ReportExport(aState, before, QFile(file).size());
}

// The export's own bytes, written whole with fwrite and closed.
void BM_ExportRawPositionBaseline(benchmark::State& aState) {
    ExportRecording& recording = SharedExport();
    const QString exported = recording.File("raw-source.txt");
    // The export runs once, untimed, so the baseline writes exactly the bytes the export produces.
    recording.Dataset.exportRawPosition(exported, recording.All, 0, kExportDurationMS);
    QFile source(exported);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    const QByteArray name = QFile::encodeName(recording.File("fwrite.txt"));
    // The snapshot is taken after setup, so only the fopen/fwrite/fclose loop counts toward
    // allocs/call.
    const int64_t before = AllocationCount();
    for (auto _ : aState) {
        std::FILE* file = std::fopen(name.constData(), "wb");
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
        std::fclose(file);
    }
    ReportExport(aState, before, bytes.size());
}

BENCHMARK(BM_ExportRawPositionBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportRawPosition)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
