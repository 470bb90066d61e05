// 10,000, 20,000 and 40,000 events and as many markers written to memory and read back as the
// dataset file holds them, each against a memcpy of the same bytes. Prints the ratios at the end:
// a read that grows linearly with the count keeps its ratio across the three.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <cstring>
#include <memory>
#include <vector>

#include "copy_baseline.h"
#include "model/dataset/dataset.h"
#include "model/groups/event.h"
#include "model/groups/marker.h"
#include "platform/binary_stream.h"
#include "ratio_reporter.h"

namespace {

// A recording's worth of passes with two labels and a qualifier, and markers.
void Fill(TqelDataset& aDataset, int32_t aCount) {
    aDataset.setDurationInMS(aCount * 100);
    for (int32_t i = 0; i < aCount; ++i) {
        TqelEvent* event =
            aDataset.AddEvent(1, i * 100, i * 100 + 800, i % 22, (i + 1) % 22,
                              QStringLiteral("Pass\r\nForward"), i * 0.01, -i * 0.01, evkPass);
        event->Qualifiers().Add(140, QStringLiteral("Zone"), QStringLiteral("left"));
        aDataset.addMarker(i * 100, QStringLiteral("Marker"), 0, 0, QString());
    }
}

void WriteAll(const TqelDataset& aDataset, qel::BinaryWriter& aWriter) {
    for (int32_t i = 0; i < aDataset.EventCount(); ++i) {
        aDataset.GetEvent(i)->writeToStream(aWriter);
    }
    for (int32_t i = 0; i < aDataset.MarkerCount(); ++i) {
        aDataset.getMarker(i)->writeToStream(aWriter);
    }
}

QByteArray Written(int32_t aCount) {
    TqelDataset dataset(nullptr);
    Fill(dataset, aCount);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    WriteAll(dataset, writer);
    return bytes;
}

int32_t CountOf(const benchmark::State& aState) {
    return static_cast<int32_t>(aState.range(0));
}

void WithCounts(benchmark::internal::Benchmark* aBenchmark) {
    aBenchmark->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
}

void BM_EventsAndMarkersWrite(benchmark::State& aState) {
    TqelDataset dataset(nullptr);
    Fill(dataset, CountOf(aState));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    for (auto _ : aState) {
        buffer.seek(0);
        WriteAll(dataset, writer);
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(aState.iterations() * data.size());
}
BENCHMARK(BM_EventsAndMarkersWrite)->Apply(WithCounts);

// Into a fresh dataset each round, as the file reader enters them. The empty dataset is made
// and the filled one freed outside the timing: the baseline copies into a buffer it already has
// and frees nothing.
void BM_EventsAndMarkersRead(benchmark::State& aState) {
    const int32_t count = CountOf(aState);
    QByteArray data = Written(count);
    for (auto _ : aState) {
        aState.PauseTiming();
        auto target = std::make_unique<TqelDataset>(nullptr);
        target->setLoading(true);
        aState.ResumeTiming();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        target->LoadEvents(reader, 151, count);
        target->LoadMarkers(reader, 151, count);
        benchmark::DoNotOptimize(target->MarkerCount());
        aState.PauseTiming();
        target.reset();
        aState.ResumeTiming();
    }
    aState.SetBytesProcessed(aState.iterations() * data.size());
}
BENCHMARK(BM_EventsAndMarkersRead)->Apply(WithCounts);

void CopyBaseline(benchmark::State& aState) {
    qel::bench::CopyBytesBaseline(aState, Written(CountOf(aState)));
}

void BM_EventsAndMarkersWriteBaseline(benchmark::State& aState) {
    CopyBaseline(aState);
}
BENCHMARK(BM_EventsAndMarkersWriteBaseline)->Apply(WithCounts);

void BM_EventsAndMarkersReadBaseline(benchmark::State& aState) {
    CopyBaseline(aState);
}
BENCHMARK(BM_EventsAndMarkersReadBaseline)->Apply(WithCounts);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
