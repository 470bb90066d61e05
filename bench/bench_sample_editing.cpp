// Editing a two-hour transponder sampled at 40 Hz (288,000 raw samples): shifting every time,
// removing marked samples and replacing 3 s of samples in the middle, each beside copying the
// sample bytes once. The dataset's data source brings its own index, so the shift's rebuild is
// skipped. Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kEditedSamples = 2 * 3600 * 40;
constexpr int32_t kEditedStepMS = 25;
// The data source whose producer delivers the index: no rebuild runs.
constexpr uint8_t kOwnIndexSource = 16;
constexpr uint16_t kEditedAntenna = 17;

// A walk to and fro across the field; every hundredth sample marked when aMarked.
std::vector<RqelRawSample> WalkSamples(bool aMarked) {
    std::vector<RqelRawSample> samples(kEditedSamples);
    for (int32_t i = 0; i < kEditedSamples; ++i) {
        RqelRawSample& sample = samples[static_cast<size_t>(i)];
        sample.SetValues(i * kEditedStepMS, 10000 + (i % 4000) * 10, 20000 + (i % 300) * 20, 1500,
                         1, 0x7800, 0, i * 25, 1000, 0);
        if (aMarked && i % 100 == 50) {
            sample.SetMark(ldsInvalidated);
        }
    }
    return samples;
}

class EditedTransponder {
public:
    explicit EditedTransponder(bool aMarked) : FValues(WalkSamples(aMarked)) {
        FDataset.setDataSource(kOwnIndexSource);
        FDataset.setDurationInMS(kEditedSamples * kEditedStepMS);
        FTransponder = FDataset.AddTransponder(kEditedAntenna, nullptr, 0);
        Refill();
    }
    // Every sample as it was made.
    void Refill() { FTransponder->InsertRangeSamples(FValues); }
    TqelTransponderData& Transponder() { return *FTransponder; }
    const std::vector<RqelRawSample>& Values() const { return FValues; }

private:
    std::vector<RqelRawSample> FValues;
    TqelDataset FDataset;
    TqelTransponderData* FTransponder = nullptr;
};

void CopySampleBytes(benchmark::State& aState) {
    const std::vector<RqelRawSample> samples = WalkSamples(false);
    std::vector<RqelRawSample> copy(samples.size());
    for (auto _ : aState) {
        std::memcpy(static_cast<void*>(copy.data()), samples.data(),
                    samples.size() * sizeof(RqelRawSample));
        benchmark::ClobberMemory();
    }
    aState.SetItemsProcessed(aState.iterations() * kEditedSamples);
}

void BM_ChangeTimeStamp(benchmark::State& aState) {
    EditedTransponder edited(false);
    int32_t shift = 1000;
    for (auto _ : aState) {
        // Back and forth, so that the first second goes before the start and returns.
        shift = -shift;
        edited.Transponder().ChangeTimeStamp(shift);
        benchmark::DoNotOptimize(edited.Transponder().SampleCount());
    }
    aState.SetItemsProcessed(aState.iterations() * kEditedSamples);
}

void BM_RemoveMarked(benchmark::State& aState) {
    EditedTransponder edited(true);
    for (auto _ : aState) {
        aState.PauseTiming();
        edited.Refill();
        aState.ResumeTiming();
        benchmark::DoNotOptimize(edited.Transponder().removeMarked());
    }
    aState.SetItemsProcessed(aState.iterations() * kEditedSamples);
}

void BM_InsertRangeSamples(benchmark::State& aState) {
    EditedTransponder edited(false);
    // 3 s in the middle of the recording, replaced by the same samples each time.
    const std::vector<RqelRawSample>& values = edited.Values();
    const std::span<const RqelRawSample> middle(values.data() + kEditedSamples / 2, 120);
    for (auto _ : aState) {
        edited.Transponder().InsertRangeSamples(middle);
        benchmark::DoNotOptimize(edited.Transponder().SampleCount());
    }
    aState.SetItemsProcessed(aState.iterations() * kEditedSamples);
}

void BM_ChangeTimeStampBaseline(benchmark::State& aState) {
    CopySampleBytes(aState);
}
void BM_RemoveMarkedBaseline(benchmark::State& aState) {
    CopySampleBytes(aState);
}
void BM_InsertRangeSamplesBaseline(benchmark::State& aState) {
    CopySampleBytes(aState);
}

BENCHMARK(BM_ChangeTimeStamp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeTimeStampBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveMarked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveMarkedBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertRangeSamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertRangeSamplesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
