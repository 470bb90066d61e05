// The dataset's live path: recordLPMSample for 30 and 100 transponders at 25 and 40 Hz over a
// 90-minute recording, beside a baseline that copies each sample into a ring and a second one
// that writes the bytes the intake stores into fresh blocks, which on a given machine costs at
// least what its first touch of memory costs; and the heartbeat
// spike filter over 3 hours at 1 Hz, beside copying the series. Reports heap allocations per
// sample, which after each transponder's arrays are made grows only with its blocks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "allocation_counter.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/transponder/heartbeat_spikes.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

// 90 minutes is 5,400,000 ms, which divides evenly by both steps (40 ms at 25 Hz, 25 ms at 40 Hz).
// So each recording has an exact tick count: at 25 Hz, 135,000 ticks times 30 transponders makes
// 4,050,000 samples.
constexpr int64_t kRecordingMS = 90 * 60 * 1000;
constexpr uint32_t kFirstTickMS = 1000000;

// The timestamp is (kFirstTickMS + t) * 10, so its largest value, (1,000,000 + 5,400,000) * 10 =
// 64,000,000, fits in uint32. X sweeps 10000..14999 with time while Y stays fixed.
RqelLPMSample LiveSample(uint16_t anAntennaID, int64_t aTimeMS) {
    RqelLPMSample sample;
    sample.setTimestamp(static_cast<uint32_t>((kFirstTickMS + aTimeMS) * 10));
    sample.setAntennaID(anAntennaID);
    sample.setXinMM(10000 + static_cast<int32_t>(aTimeMS % 5000));
    sample.setYinMM(20000);
    return sample;
}

// Allocations are counted against anAllocationsBefore, and max keeps the division defined when no
// sample ran. kIsRate with kInvert turns samples per second into time per sample.
void Report(benchmark::State& state, int64_t anAllocationsBefore, int64_t aSamples) {
    state.SetItemsProcessed(aSamples);
    state.counters["allocs/sample"] =
        static_cast<double>(qel::bench::AllocationCount() - anAllocationsBefore) /
        static_cast<double>(std::max<int64_t>(aSamples, 1));
    state.counters["ns/sample"] = benchmark::Counter(
        static_cast<double>(aSamples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecordLPMSample(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const int64_t stepMS = 1000 / state.range(1);
    int64_t samples = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Building the dataset sits outside the timed part and outside the allocation window, so
        // only recordLPMSample's own allocations count.
        auto dataset = std::make_unique<TqelDataset>();
        state.ResumeTiming();
        const int64_t before = qel::bench::AllocationCount();
        for (int64_t t = stepMS; t <= kRecordingMS; t += stepMS) {
            for (int tp = 0; tp < transponders; ++tp) {
                dataset->recordLPMSample(LiveSample(static_cast<uint16_t>(100 + tp), t));
            }
        }
        allocations += qel::bench::AllocationCount() - before;
        // This matches the loop's count exactly, because t runs from stepMS to kRecordingMS
        // inclusive in even steps.
        samples += kRecordingMS / stepMS * transponders;
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    // Subtracting the summed timed allocations from the current count makes Report's difference
    // equal just those. The dataset's construction and reset are left out.
    Report(state, qel::bench::AllocationCount() - allocations, samples);
}

void BM_RecordLPMSampleBaseline(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const int64_t stepMS = 1000 / state.range(1);
    // 4096 is a power of two, so slot & 4095 wraps the index without a division.
    std::vector<RqelLPMSample> ring(4096);
    int64_t samples = 0;
    for (auto _ : state) {
        size_t slot = 0;
        for (int64_t t = stepMS; t <= kRecordingMS; t += stepMS) {
            for (int tp = 0; tp < transponders; ++tp) {
                const RqelLPMSample sample = LiveSample(static_cast<uint16_t>(100 + tp), t);
                std::memcpy(&ring[slot++ & 4095], &sample, sizeof sample);
            }
        }
        benchmark::DoNotOptimize(ring.data());
        samples += kRecordingMS / stepMS * transponders;
    }
    // Passing the current count makes allocs/sample read zero, because nothing allocated here is
    // meant to count.
    Report(state, qel::bench::AllocationCount(), samples);
}

// One transponder's share of the intake's writes: a raw sample each, and a 10 Hz slot for every
// 100 ms, in blocks from the sample store's allocator written on this thread with no other help.
struct FreshTrack {
    TqelTransponderData::SampleArray Samples;
    TqelTransponderData::Idx10HzArray Slots;
    int32_t SampleCount = 0;
    int32_t SlotCount = 0;

    // Only the leading sizeof(RqelRawSample) bytes of the LPM sample are copied; the static_assert
    // keeps that within the source.
    void Write(const RqelLPMSample& aSample, int32_t aTimeMS) {
        static_assert(sizeof(RqelRawSample) <= sizeof(RqelLPMSample));
        if (SampleCount >= Samples.Capacity()) {
            Samples.Grow();
        }
        std::memcpy(static_cast<void*>(&Samples[SampleCount]), &aSample, sizeof(RqelRawSample));
        // Several samples can share a slot. At 25 Hz, t = 40 and t = 80 both land in slot 0, and
        // the slot ends holding index 1, the last one written. At t = 120 the sample goes to slot
        // 1.
        const int32_t slot = aTimeMS / 100;
        // This is a loop, not a single check, because one Grow is not shown to reach an index far
        // past the capacity.
        while (slot >= Slots.Capacity()) {
            Slots.Grow();
        }
        RqelSampleIdx10Hz value;
        // Every slot from SlotCount up to this one is first set to -1. The current slot then
        // receives the sample's index, so slots not yet reached by any sample read -1.
        value.setLastSampleIndex(-1);
        for (; SlotCount <= slot; ++SlotCount) {
            Slots[SlotCount] = value;
        }
        Slots[slot].setLastSampleIndex(SampleCount++);
    }
};

void BM_RecordLPMSampleBaselineFreshMemory(benchmark::State& state) {
    const int transponders = static_cast<int>(state.range(0));
    const int64_t stepMS = 1000 / state.range(1);
    int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The tracks are made untimed, but each Grow inside Write falls in the timed part. That is
        // where the first touch of fresh memory is paid.
        std::vector<std::unique_ptr<FreshTrack>> tracks;
        for (int tp = 0; tp < transponders; ++tp) {
            tracks.push_back(std::make_unique<FreshTrack>());
        }
        state.ResumeTiming();
        for (int64_t t = stepMS; t <= kRecordingMS; t += stepMS) {
            for (int tp = 0; tp < transponders; ++tp) {
                tracks[tp]->Write(LiveSample(static_cast<uint16_t>(100 + tp), t),
                                  static_cast<int32_t>(t));
            }
        }
        samples += kRecordingMS / stepMS * transponders;
        state.PauseTiming();
        tracks.clear();
        state.ResumeTiming();
    }
    Report(state, qel::bench::AllocationCount(), samples);
}

std::vector<double> HeartbeatSeries() {
    // The fixed seed gives the same series on every run. 10800 values is 3 hours at 1 Hz; about
    // one value in 20 is a spike in 40..239, and the rest lie in 120..128.
    std::mt19937 random(7);
    std::vector<double> bpm(10800);
    for (double& b : bpm) {
        b = random() % 20 == 0 ? 40 + random() % 200 : 120 + random() % 9;
    }
    return bpm;
}

void BM_RemoveHeartbeatSpikes(benchmark::State& state) {
    const std::vector<double> bpm = HeartbeatSeries();
    // flags is kept across iterations, so the filter may reuse its storage.
    std::vector<uint8_t> flags;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qel::HeartbeatSpikeFilter::Run(bpm, flags));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bpm.size()));
}

void BM_RemoveHeartbeatSpikesBaseline(benchmark::State& state) {
    const std::vector<double> bpm = HeartbeatSeries();
    std::vector<double> copy(bpm.size());
    for (auto _ : state) {
        // Copying the series marks the lowest cost of touching every value once.
        std::memcpy(copy.data(), bpm.data(), bpm.size() * sizeof(double));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bpm.size()));
}

// One iteration each, since every iteration is a whole 90-minute recording. ArgsProduct yields the
// four pairs of transponder count and rate.
BENCHMARK(BM_RecordLPMSample)
    ->ArgsProduct({{30, 100}, {25, 40}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLPMSampleBaseline)
    ->ArgsProduct({{30, 100}, {25, 40}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLPMSampleBaselineFreshMemory)
    ->ArgsProduct({{30, 100}, {25, 40}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The heartbeat benchmarks leave the iteration count to the library.
BENCHMARK(BM_RemoveHeartbeatSpikes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveHeartbeatSpikesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
