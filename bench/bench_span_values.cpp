// The live summary's span values: CalcLiveData (the transponder's own record, from the index)
// for 60 athletes of a 90-minute recording with their efforts and sprints, each call over the
// span from the start to a time spread over the recording, beside a baseline that reads the same
// slots and records from plain copies without locks into a reused record. Reports the heap
// allocations per call once every record has its lists.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "analysis/framework/calculation.h"
#include "analysis_database.h"
#include "database/datasets/live_position.h"
#include "index_slot.h"
#include "model/dataset/dataset.h"
#include "model/transponder/span_records.h"
#include "model/transponder/transponder_data.h"
#include "ratio_reporter.h"

namespace {

// Sixty athletes over 90 minutes; kSlots is the 10 Hz slot count, 5,400,000 / 100 = 54,000, and
// each index holds kSlots + 1 slots (0 to 54,000), so a read at an end's slot and the one after it
// stays inside.
constexpr int kAthletes = 60;
constexpr int32_t kDurationMS = 90 * 60 * 1000;
constexpr int32_t kSlots = kDurationMS / 100;
constexpr int32_t kEfforts = 300;
constexpr int32_t kSprints = 150;
constexpr int32_t kCategories = 3;
constexpr int kCalls = 6000;

// The end of call i: spread over the recording, never on a slot border alone.
int32_t CallEnd(int i) {
    // The product is taken in 64 bits: 5,999 * 7919 * 1013 is about 4.8e10, past int32. The range
    // is 1000 to 5,398,999, so anEnd / 100 + 1 is at most 53,990. For i = 1: 8,021,947 % 5,398,000
    // + 1000 = 2,624,947, slot 26,249 with 47 ms over.
    return static_cast<int32_t>((int64_t{i} * 7919 * 1013) % (kDurationMS - 2000)) + 1000;
}

// Efforts come every kDurationMS / kEfforts = 18,000 ms from anOffsetMS. Categories run 0 to
// kCategories + 1 = 4, one past what the baseline's lists hold, so category 4 efforts lie in the
// span but are not counted.
std::vector<RqelAcceleration> BenchEfforts(int anAthlete, int32_t anOffsetMS) {
    std::vector<RqelAcceleration> efforts;
    for (int32_t i = 0; i < kEfforts; ++i) {
        efforts.push_back(qel::test::ScriptedEffort(i * (kDurationMS / kEfforts) + anOffsetMS,
                                                    (i + anAthlete) % (kCategories + 2)));
    }
    return efforts;
}

// Sprints come every 36,000 ms from 700 ms, with categories 0 to 4 like the efforts.
std::vector<RSprintBin> BenchSprints(int anAthlete) {
    std::vector<RSprintBin> sprints;
    for (int32_t i = 0; i < kSprints; ++i) {
        sprints.push_back(qel::test::ScriptedSprint(i * (kDurationMS / kSprints) + 700,
                                                    (i + anAthlete) % (kCategories + 2), 2 + i % 5,
                                                    1000 + i * 10));
    }
    return sprints;
}

// 60 athletes on the analysis database, their indexes and analyses filled in.
struct SpanBench {
    // database is declared before dataset, because dataset is built on it and members are built in
    // declaration order (and destroyed in reverse).
    qel::bench::AnalysisDatabase database;
    qel::test::SpanCategorySettings categories{kCategories, kCategories, kCategories};
    std::unique_ptr<TqelDataset> dataset = std::make_unique<TqelDataset>(database.get());
    // The same slots and records as plain copies, for the baseline.
    std::vector<std::vector<RqelSampleIdx10Hz>> indexes;
    std::vector<std::vector<RqelAcceleration>> accelerations;
    std::vector<std::vector<RqelAcceleration>> decelerations;
    std::vector<std::vector<RSprintBin>> sprints;

    SpanBench() {
        dataset->setDurationInMS(kDurationMS);
        for (int a = 0; a < kAthletes; ++a) {
            TqelTransponderData* tp = dataset->AddTransponder(100 + a, nullptr, 0);
            // The index is grown to its full size before the slots are set one by one; the same
            // slot goes into the plain copy, so both paths read equal values.
            tp->Grow10HzIndex(kSlots + 1);
            indexes.emplace_back();
            for (int32_t q = 0; q <= kSlots; ++q) {
                indexes.back().push_back(qel::bench::IndexSlot(a, q));
                tp->Set10HzSlot(q, indexes.back().back());
            }
            tp->setLiveUpdateTimestamp(kDurationMS);
            accelerations.push_back(BenchEfforts(a, 300));
            decelerations.push_back(BenchEfforts(a, 5300));
            sprints.push_back(BenchSprints(a));
            qel::test::ScriptEfforts(*tp->Calculation()->AccelAct(), accelerations.back(),
                                     decelerations.back());
            qel::test::ScriptSprints(*tp->Calculation()->SprintAct(), sprints.back());
        }
    }
};

void BM_LiveSummarySpans(benchmark::State& state) {
    SpanBench bench;
    // One call per athlete outside the timing and the counters, so the counted allocations come
    // from records that already have their lists.
    for (int a = 0; a < kAthletes; ++a) {
        benchmark::DoNotOptimize(
            bench.dataset->getTransponder(a)->CalcLiveData(0, 1000, 100, false, true, false));
    }
    int64_t allocations = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        // Allocations are counted per iteration around the calls only, so the framework's own work
        // between iterations is left out.
        const int64_t before = qel::bench::AllocationCount();
        for (int i = 0; i < kCalls; ++i) {
            TqelTransponderData* tp = bench.dataset->getTransponder(i % kAthletes);
            benchmark::DoNotOptimize(tp->CalcLiveData(0, CallEnd(i), 100, false, true, false));
        }
        allocations += qel::bench::AllocationCount() - before;
        calls += kCalls;
    }
    // Each caller gets a copy of the shared record, whose three lists are allocated anew: what
    // the copies take is told apart from what filling the record takes.
    const int64_t beforeCopies = qel::bench::AllocationCount();
    for (int i = 0; i < kCalls; ++i) {
        benchmark::DoNotOptimize(
            TqeldbPosition(*bench.dataset->getTransponder(i % kAthletes)->DBPos()));
    }
    const double copyAllocations =
        static_cast<double>(qel::bench::AllocationCount() - beforeCopies) / kCalls;
    state.SetItemsProcessed(calls);
    // A rate of calls, inverted, gives the time per call.
    state.counters["ns/call"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["copy allocs/call"] = copyAllocations;
    // What each call allocates in all, less what its copy allocates, is what filling the shared
    // record allocates.
    state.counters["fill allocs/call"] =
        static_cast<double>(allocations) / static_cast<double>(calls) - copyAllocations;
}

// --- Baseline: the same reads from plain copies ---

double PlainInterpolated(const std::vector<RqelSampleIdx10Hz>& aSlots, int32_t aBegin,
                         int32_t anEnd, int32_t (RqelSampleIdx10Hz::*aValue)() const) {
    // The cumulative value over [aBegin, anEnd]: the value at anEnd, interpolated between slot s1
    // - 1 and s1, less the value at aBegin, interpolated between s0 and s0 + 1. For 0 to
    // 2,624,947: slot 26,249 plus 47/100 of its step to slot 26,250, less slot 0. Slots s0 + 1 and
    // s1 must exist.
    const int32_t s0 = aBegin / 100;
    const int32_t s1 = anEnd / 100 + 1;
    const int64_t c0 = (aSlots[s0].*aValue)();
    const int64_t c1 = (aSlots[s1].*aValue)();
    const int64_t afterC0 = (aSlots[s0 + 1].*aValue)();
    const int64_t beforeC1 = (aSlots[s1 - 1].*aValue)();
    // The product of remainder and step is formed in 64-bit integers before the division by 100 in
    // double.
    return beforeC1 + static_cast<double>(anEnd % 100 * (c1 - beforeC1)) / 100 -
           (c0 + static_cast<double>(aBegin % 100 * (afterC0 - c0)) / 100);
}

int32_t PlainEffortList(const std::vector<RqelAcceleration>& anEfforts, int32_t aBegin,
                        int32_t anEnd, std::vector<int32_t>& aList) {
    // assign resets the reused list to kCategories + 1 zeros on every call, so counts never carry
    // over and, after the first call, the list keeps its storage.
    aList.assign(kCategories + 1, 0);
    int32_t added = 0;
    for (const RqelAcceleration& effort : anEfforts) {
        // Starts count on both borders; a category outside the list is skipped and is not in the
        // returned total either.
        if (aBegin <= effort.StartTimeInMS && effort.StartTimeInMS <= anEnd &&
            effort.Category >= 0 && effort.Category < static_cast<int32_t>(aList.size())) {
            ++aList[static_cast<size_t>(effort.Category)];
            ++added;
        }
    }
    return added;
}

void PlainSummary(const SpanBench& aBench, int anAthlete, int32_t aBegin, int32_t anEnd,
                  TqeldbPosition& aRecord) {
    const std::vector<RqelSampleIdx10Hz>& index = aBench.indexes[static_cast<size_t>(anAthlete)];
    const RqelSampleIdx10Hz& at = index[anEnd / 100];
    const RqelSampleIdx10Hz& next = index[anEnd / 100 + 1];
    // Position, speed and acceleration are interpolated linearly between the slot at anEnd and the
    // next; heart rate is taken from the slot at anEnd alone.
    const double fraction = (anEnd % 100) / 100.0;
    aRecord.setx_pos((at.XinMM() + (next.XinMM() - at.XinMM()) * fraction) / 1000);
    aRecord.sety_pos((at.YinMM() + (next.YinMM() - at.YinMM()) * fraction) / 1000);
    aRecord.setSpeed(at.Speed() + (next.Speed() - at.Speed()) * fraction);
    aRecord.setAcceleration(at.Acceleration() +
                            (next.Acceleration() - at.Acceleration()) * fraction);
    aRecord.setHeartbeat(at.Heartbeat());
    aRecord.setDistanceInM(
        PlainInterpolated(index, aBegin, anEnd, &RqelSampleIdx10Hz::CumDistanceInMM) / 1000);
    aRecord.setSpeedIndex(
        PlainInterpolated(index, aBegin, anEnd, &RqelSampleIdx10Hz::CumSpeedIndex) / 1000);
    aRecord.setAccelIndex(
        PlainInterpolated(index, aBegin, anEnd, &RqelSampleIdx10Hz::CumAccelIndex));
    aRecord.setDecelIndex(
        PlainInterpolated(index, aBegin, anEnd, &RqelSampleIdx10Hz::CumDecelIndex));
    aRecord.setHRIndex(PlainInterpolated(index, aBegin, anEnd, &RqelSampleIdx10Hz::CumHeartIndex));
    // No interpolation here: the slot after anEnd less the slot at aBegin.
    aRecord.setHeartbeatHITimeMS(index[anEnd / 100 + 1].CumHIHBTimeMS() -
                                 index[aBegin / 100].CumHIHBTimeMS());
    aRecord.setAccelerations(PlainEffortList(aBench.accelerations[static_cast<size_t>(anAthlete)],
                                             aBegin, anEnd, aRecord.AccelArray()));
    aRecord.setDecelerations(PlainEffortList(aBench.decelerations[static_cast<size_t>(anAthlete)],
                                             aBegin, anEnd, aRecord.DecelArray()));
    aRecord.ActionArray().assign(kCategories + 1, 0);
    int32_t actions = 0;
    double hid = 0;
    for (const RSprintBin& sprint : aBench.sprints[static_cast<size_t>(anAthlete)]) {
        // Every sprint starting in the span adds to the HID distance, but only categories 0 to
        // kCategories count as actions, so a category 4 sprint adds distance and no action.
        if (aBegin <= sprint.StartTimeInMS && sprint.StartTimeInMS <= anEnd) {
            hid += sprint.HIDDistanceInMM / 1000;
            if (sprint.SprintCategory >= 0 && sprint.SprintCategory <= kCategories) {
                ++aRecord.ActionArray()[static_cast<size_t>(sprint.SprintCategory)];
                ++actions;
            }
        }
    }
    aRecord.setActions(actions);
    aRecord.setHIDinM(hid);
    aRecord.setFatigueIndex(at.FFatigueTemporary() * at.FFatigueChroncal() / 1000000);
    aRecord.setFitnessIndex(at.FFatigueChroncal() / 100);
    aRecord.setExertionIndex(100 - at.FFatigueTemporary() / 100);
}

void BM_LiveSummarySpansBaseline(benchmark::State& state) {
    SpanBench bench;
    // One record per athlete, reused by every call for that athlete as the shared record is on the
    // measured path.
    std::vector<TqeldbPosition> records(kAthletes, TqeldbPosition(0, 0));
    int64_t calls = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            TqeldbPosition& record = records[static_cast<size_t>(i % kAthletes)];
            PlainSummary(bench, i % kAthletes, 0, CallEnd(i), record);
            benchmark::DoNotOptimize(record);
        }
        calls += kCalls;
    }
    state.SetItemsProcessed(calls);
    state.counters["ns/call"] = benchmark::Counter(
        static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both report in milliseconds per iteration of kCalls calls, so their times compare directly.
BENCHMARK(BM_LiveSummarySpans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSummarySpansBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the registered benchmarks and prints the ratios at the end.
int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
