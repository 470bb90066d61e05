// The stop of a long recording: 60 transponders at 50 Hz for 45 minutes (135,000 samples each,
// heart-rate telemetry on every fourth) written to a file and freed. Measures the longest the
// main thread's event loop stands still meanwhile, its 10 ms timer being late: with the save off
// the main thread, against the file's bytes written with fwrite and against the file written and
// the dataset freed on the main thread. Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "foundation/position_records.h"
#include "foundation/system/progress_state.h"
#include "measurement/control/dataset_saver.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/queued_call.h"
#include "ratio_reporter.h"
#include "recorded_samples.h"

namespace {

constexpr int32_t kStepMS = 20;
constexpr int32_t kDurationMS = 45 * 60 * 1000;
constexpr int32_t kTransponders = 60;
constexpr int kTickMS = 10;

std::unique_ptr<TqelDataset> Recorded() {
    auto dataset = std::make_unique<TqelDataset>();
    dataset->setDurationInMS(kDurationMS);
    for (int32_t i = 0; i < kTransponders; ++i) {
        const auto antenna = static_cast<uint16_t>(1000 + i);
        qel::bench::RecordSamples(*dataset->AddTransponder(antenna, nullptr, 0), antenna, i,
                                  kDurationMS, kStepMS);
    }
    return dataset;
}

QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

QString FileName() {
    return Folder().filePath(QStringLiteral("recording.qel"));
}

// The longest interval between the ticks of a kTickMS timer while aDone() is false, in seconds.
double LongestTickGap(const std::function<bool()>& aDone) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start(kTickMS);
    qel::ProcessMessagesFor(60000, aDone);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return static_cast<double>(longest) / 1e9;
}

void BM_SaveStopsTheMainThread(benchmark::State& aState) {
    for (auto _ : aState) {
        std::unique_ptr<TqelDataset> dataset = Recorded();
        qel::DatasetSaver saver;
        QElapsedTimer save;
        save.start();
        saver.Start(
            std::move(dataset),
            [](TqelDataset& aDataset) {
                qel::ProgressState progress;
                aDataset.store(FileName(), &progress);
            },
            nullptr);
        aState.SetIterationTime(LongestTickGap([&] { return !saver.Busy(); }));
        aState.counters["save ms"] = static_cast<double>(save.elapsed());
    }
}

// As a stop once did: written and freed on the main thread, whose loop waits for it.
void BM_SaveStopsTheMainThreadBaselineOnIt(benchmark::State& aState) {
    for (auto _ : aState) {
        std::unique_ptr<TqelDataset> dataset = Recorded();
        bool done = false;
        QTimer::singleShot(kTickMS, [&] {
            qel::ProgressState progress;
            dataset->store(FileName(), &progress);
            dataset.reset();
            done = true;
        });
        aState.SetIterationTime(LongestTickGap([&] { return done; }));
    }
}

void BM_SaveStopsTheMainThreadBaseline(benchmark::State& aState) {
    const qint64 size = QFileInfo(FileName()).size();
    const QByteArray bytes(size > 0 ? size : 1, 'Z');
    for (auto _ : aState) {
        QElapsedTimer clock;
        clock.start();
        FILE* file = std::fopen(qPrintable(Folder().filePath(QStringLiteral("plain.bin"))), "wb");
        if (!file || std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file) !=
                         static_cast<size_t>(bytes.size())) {
            aState.SkipWithError("cannot write the file");
        }
        if (file) {
            std::fclose(file);
        }
        aState.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    aState.counters["file MB"] = static_cast<double>(bytes.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_SaveStopsTheMainThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStopsTheMainThreadBaselineOnIt)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStopsTheMainThreadBaseline)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
