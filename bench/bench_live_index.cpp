// The live index update: updateLiveData every 10 ms for 60 athletes sampled at 25 Hz, after a
// warm-up, beside a baseline that copies one 10 Hz slot per athlete per step, beside the same
// steps at the end of a 90-minute recording, and beside the same steps without the slots' fatigue
// words. Reports the mean, 99th percentile and longest of one step, the longest step of the
// warm-up (the first steps of a recording), the heap allocations per step outside the growth
// steps, and the cost of the step that grows the index against the steady steps before it.
// The same steps also run every 10 ms, as the server runs them, which is how the system
// schedules them beside other programs. All steps run at the priority the server gives its
// cadence thread (it inherits the raised main thread's) where the system grants it; the line
// before the results says which. Besides the steps' own length the bench reports the longest
// time the thread itself ran in a step. Both runs then replay their steps as plain arithmetic
// that runs as long as each step's thread ran: the replay's longest step is what the system and
// the host alone add to steps of that work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "analysis/framework/calculation.h"
#include "app/program_priority.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/transponder/sample_index.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"
#include "thread_time.h"

namespace {

constexpr int kAthletes = 60;
constexpr int64_t kSampleStepMS = 40;  // 25 Hz
constexpr int64_t kWarmUpMS = 30 * 1000;
constexpr int64_t kMeasuredMS = 60 * 1000;
constexpr uint32_t kFirstTickMS = 1000000;

RqelLPMSample LiveSample(uint16_t anAntennaID, int64_t aTimeMS) {
    RqelLPMSample sample;
    sample.setTimestamp(static_cast<uint32_t>((kFirstTickMS + aTimeMS) * 10));
    sample.setAntennaID(anAntennaID);
    sample.setXinMM(10000 + static_cast<int32_t>(aTimeMS % 5000) + anAntennaID);
    sample.setYinMM(20000);
    return sample;
}

// The samples due at aTimeMS.
void Tick(TqelDataset& aDataset, int64_t aTimeMS) {
    if (aTimeMS % kSampleStepMS == 0) {
        for (int tp = 0; tp < kAthletes; ++tp) {
            aDataset.recordLPMSample(LiveSample(static_cast<uint16_t>(100 + tp), aTimeMS));
        }
    }
}

// The samples of aLeadInMS without live steps, then the analyses brought up to them in two long
// steps (twice the long frame lies one slot above the last time due), as after a long recording
// whose live steps kept up.
void LeadIn(TqelDataset& aDataset, int64_t aLeadInMS) {
    for (int64_t t = 10; t <= aLeadInMS; t += 10) {
        Tick(aDataset, t);
    }
    const int32_t longFrameMS = static_cast<int32_t>((aLeadInMS - 1000) / 2);
    for (int i = 0; i < aDataset.TransponderCount(); ++i) {
        aDataset.getTransponder(i)->Calculation()->setTimeFrame(longFrameMS);
    }
    aDataset.updateLiveData();
    for (int i = 0; i < aDataset.TransponderCount(); ++i) {
        aDataset.getTransponder(i)->Calculation()->setTimeFrame(10);
    }
}

// Back to back, the measured steps cost only their own time; at the cadence, each waits for
// its 10 ms as the cadence thread does, which is how the system schedules it beside other work.
enum class Pace { BackToBack, Cadence };

// Nanoseconds of the steady clock since aStart.
double NanosecondsSince(std::chrono::steady_clock::time_point aStart) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - aStart)
                                   .count());
}

// A chain of dependent products: plain arithmetic that no other program's use of the caches or
// of memory slows down.
double ChainedProducts(int64_t anIterations) {
    double product = 1.0;
    double sum = 0;
    for (int64_t i = 0; i < anIterations; ++i) {
        sum += product;
        product *= 1.0000001;
    }
    return sum;
}

// Iterations of ChainedProducts per microsecond on this thread: the fastest of a few tries.
double ChainedProductsPerMicrosecond() {
    constexpr int64_t kTry = 200000;
    double fastestNS = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ChainedProducts(kTry));
        const auto ns = NanosecondsSince(start);
        fastestNS = i == 0 ? ns : std::min(fastestNS, ns);
    }
    return static_cast<double>(kTry) * 1000 / std::max(fastestNS, 1.0);
}

// The measured steps again, in their order and at their pace, each as arithmetic that runs as
// long as the step's thread ran (aStepRunNS): what the system and the host do to a thread that
// runs such steps, the floor under the live step's longest one. Answers the durations it
// measured.
std::vector<double> ReplayAsArithmetic(const std::vector<double>& aStepRunNS, Pace aPace) {
    const double perMicrosecond = ChainedProductsPerMicrosecond();
    std::vector<double> replayNS;
    replayNS.reserve(aStepRunNS.size());
    auto due = std::chrono::steady_clock::now();
    for (double ns : aStepRunNS) {
        if (aPace == Pace::Cadence) {
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
        const auto iterations = static_cast<int64_t>(ns / 1000 * perMicrosecond);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ChainedProducts(iterations));
        replayNS.push_back(NanosecondsSince(start));
    }
    return replayNS;
}

double MeanOf(const std::vector<double>& aValues) {
    double sum = 0;
    for (double value : aValues) {
        sum += value;
    }
    return aValues.empty() ? 0 : sum / static_cast<double>(aValues.size());
}

// The measured steps after the warm-up, with the slots' fatigue words or without them, from
// aLeadInMS into the recording; with aReplay, then the same steps as arithmetic beside them.
enum class Replay { No, AsArithmetic };
void RunLiveSteps(benchmark::State& state, bool aFatigueWords, int64_t aLeadInMS = 0,
                  Pace aPace = Pace::BackToBack, Replay aReplay = Replay::No) {
    std::vector<double> stepNS;
    // How long the thread ran in each step, read outside the step's own time.
    std::vector<double> stepRunNS;
    int64_t allocations = 0;
    int64_t steps = 0;
    // The first steps of a recording make each athlete's arrays and caches: reported apart.
    double longestWarmUpNS = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dataset = std::make_unique<TqelDataset>();
        dataset->setRecording(true);
        if (aLeadInMS > 0) {
            LeadIn(*dataset, aLeadInMS);
        }
        for (int64_t t = aLeadInMS + 10; t <= aLeadInMS + kWarmUpMS; t += 10) {
            Tick(*dataset, t);
            const auto start = std::chrono::steady_clock::now();
            dataset->updateLiveData();
            longestWarmUpNS = std::max(longestWarmUpNS, NanosecondsSince(start));
        }
        for (int i = 0; i < dataset->TransponderCount(); ++i) {
            dataset->getTransponder(i)->setLiveFatigueWords(aFatigueWords);
        }
        state.ResumeTiming();
        auto due = std::chrono::steady_clock::now();
        for (int64_t t = aLeadInMS + kWarmUpMS + 10; t <= aLeadInMS + kWarmUpMS + kMeasuredMS;
             t += 10) {
            state.PauseTiming();
            if (aPace == Pace::Cadence) {
                due += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(due);
            }
            Tick(*dataset, t);
            state.ResumeTiming();
            const int64_t before = qel::bench::AllocationCount();
            const double ranBefore = qel::bench::ThreadSeconds();
            const auto start = std::chrono::steady_clock::now();
            dataset->updateLiveData();
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const double ranNS = (qel::bench::ThreadSeconds() - ranBefore) * 1e9;
            // Before the bench's own push_back, whose growth would count as the step's.
            allocations += qel::bench::AllocationCount() - before;
            stepNS.push_back(static_cast<double>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
            stepRunNS.push_back(ranNS);
            ++steps;
        }
        state.PauseTiming();
        dataset->setRecording(false);
        dataset.reset();
        state.ResumeTiming();
    }
    if (aReplay == Replay::AsArithmetic) {
        std::vector<double> replayNS = ReplayAsArithmetic(stepRunNS, aPace);
        std::sort(replayNS.begin(), replayNS.end());
        state.counters["arithmetic mean us/step"] = MeanOf(replayNS) / 1000;
        state.counters["arithmetic longest us/step"] = replayNS.back() / 1000;
    }
    std::sort(stepNS.begin(), stepNS.end());
    state.SetItemsProcessed(steps);
    state.counters["mean us/step"] = MeanOf(stepNS) / 1000;
    state.counters["p99 us/step"] = stepNS[stepNS.size() * 99 / 100] / 1000;
    state.counters["longest us/step"] = stepNS.back() / 1000;
    // Of which the thread itself ran: the rest of a step was taken by the system or the host.
    state.counters["longest run us/step"] =
        (stepRunNS.empty() ? 0 : *std::max_element(stepRunNS.begin(), stepRunNS.end())) / 1000;
    state.counters["longest warm-up us/step"] = longestWarmUpNS / 1000;
    state.counters["allocs/step"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(steps, 1));
}

void BM_LiveIndexStep(benchmark::State& state) {
    RunLiveSteps(state, true, 0, Pace::BackToBack, Replay::AsArithmetic);
}

// The same steps every 10 ms, as the server runs them: a minute for one run.
void BM_LiveIndexStepAtCadence(benchmark::State& state) {
    RunLiveSteps(state, true, 0, Pace::Cadence, Replay::AsArithmetic);
}

// The same steps at the end of a 90-minute recording: the searches among each athlete's samples
// must not grow with it.
void BM_LiveIndexStepLate(benchmark::State& state) {
    RunLiveSteps(state, true, int64_t{90} * 60 * 1000);
}

// The same steps against themselves without the fatigue model.
void BM_LiveFatigueStep(benchmark::State& state) {
    RunLiveSteps(state, true);
}

void BM_LiveFatigueStepBaseline(benchmark::State& state) {
    RunLiveSteps(state, false);
}

void BM_LiveIndexStepBaseline(benchmark::State& state) {
    std::vector<RqelSampleIdx10Hz> ring(kAthletes * 600);
    RqelSampleIdx10Hz slot;
    int64_t steps = 0;
    for (auto _ : state) {
        for (int64_t t = kWarmUpMS + 10; t <= kWarmUpMS + kMeasuredMS; t += 10) {
            const size_t base = static_cast<size_t>(t / 10 % 600) * kAthletes;
            for (int tp = 0; tp < kAthletes; ++tp) {
                slot.setXinMM(static_cast<int32_t>(t + tp));
                std::memcpy(&ring[base + tp], &slot, sizeof slot);
            }
            benchmark::DoNotOptimize(ring.data());
            ++steps;
        }
    }
    state.SetItemsProcessed(steps);
}

// The step whose duration crosses the first hour, beside the steady steps of the second before
// it. The intake grows the 10 Hz index with the sample (untimed here, as in a recording); the
// live step grows the 1 Hz table by 3,600 entries and carries the totals on. The setup brings
// each analysis clock to the hour in two long steps instead of replaying the hour.
void BM_LiveIndexGrowthStep(benchmark::State& state) {
    constexpr int64_t kGrowthMS = int64_t{TqelTransponderData::Idx10HzStep} * 100;
    constexpr int64_t kCatchUpMS = kGrowthMS - 10000;
    // Twice this lies one slot above the catch-up's last target, (catch-up - 1050) rounded down
    // to a slot: the clock then goes on from there in 10 ms steps.
    constexpr int32_t kLongFrameMS = (kCatchUpMS - 1000) / 2;
    double steadyNS = 0;
    int64_t steadySteps = 0;
    int64_t growthAllocations = 0;
    bool grown = true;
    for (auto _ : state) {
        auto dataset = std::make_unique<TqelDataset>();
        dataset->setRecording(true);
        for (int tp = 0; tp < kAthletes; ++tp) {
            dataset->AddTransponder(100 + tp, nullptr, 0);
        }
        // Straight into the transponders' intake: the dataset's path refuses a jump of an hour.
        const auto tick = [&](int64_t aTimeMS) {
            if (aTimeMS % kSampleStepMS != 0) {
                return;
            }
            for (int tp = 0; tp < kAthletes; ++tp) {
                const RqelLPMSample sample = LiveSample(static_cast<uint16_t>(100 + tp), aTimeMS);
                dataset->getTransponder(tp)->AddSample(static_cast<int32_t>(aTimeMS), sample);
            }
            dataset->setDurationInMS(static_cast<int32_t>(aTimeMS));
        };
        tick(0);
        for (int i = 0; i < dataset->TransponderCount(); ++i) {
            dataset->getTransponder(i)->Calculation()->setTimeFrame(kLongFrameMS);
        }
        for (int64_t t = kCatchUpMS - 10000; t <= kCatchUpMS; t += 10) {
            tick(t);
        }
        dataset->updateLiveData();
        for (int i = 0; i < dataset->TransponderCount(); ++i) {
            dataset->getTransponder(i)->Calculation()->setTimeFrame(10);
        }
        for (int64_t t = kCatchUpMS + 10; t < kGrowthMS; t += 10) {
            tick(t);
            const auto start = std::chrono::steady_clock::now();
            dataset->updateLiveData();
            if (t >= kGrowthMS - 1000) {
                steadyNS += NanosecondsSince(start);
                ++steadySteps;
            }
        }
        const int32_t before = dataset->getTransponder(0)->MIPDist1HzCapacity();
        tick(kGrowthMS);
        const int64_t allocations = qel::bench::AllocationCount();
        const auto start = std::chrono::steady_clock::now();
        dataset->updateLiveData();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        growthAllocations += qel::bench::AllocationCount() - allocations;
        grown = grown && dataset->getTransponder(0)->MIPDist1HzCapacity() == before + 3600 &&
                dataset->getTransponder(0)->LiveUpdateTimestamp() > kGrowthMS - 3000;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        dataset->setRecording(false);
    }
    if (!grown) {
        state.SkipWithError("the 1 Hz table did not grow or the analysis did not keep up");
    }
    state.counters["steady us/step"] = steadyNS / static_cast<double>(steadySteps) / 1000;
    state.counters["allocs in growth step"] = static_cast<double>(growthAllocations);
}

// One step of the baseline: one slot copied per athlete.
void BM_LiveIndexGrowthStepBaseline(benchmark::State& state) {
    std::vector<RqelSampleIdx10Hz> ring(kAthletes);
    RqelSampleIdx10Hz slot;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int tp = 0; tp < kAthletes; ++tp) {
            slot.setXinMM(tp);
            std::memcpy(&ring[static_cast<size_t>(tp)], &slot, sizeof slot);
        }
        benchmark::DoNotOptimize(ring.data());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_LiveIndexStep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveIndexStepAtCadence)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveIndexStepLate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveIndexStepBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveFatigueStep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveFatigueStepBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveIndexGrowthStep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveIndexGrowthStepBaseline)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QString refusal;
    qel::RaiseProgramPriority([&refusal](const QString& aText) { refusal = aText; });
    std::printf("live steps at %s\n",
                refusal.isEmpty()
                    ? "the server's raised priority"
                    : qPrintable(QStringLiteral("normal priority (%1)").arg(refusal)));
    return qel::bench::RunWithRatios(argc, argv);
}
