// The published state's share of one status pass with 1,000 transponders (each with a full ring of
// samples, a name and a battery value): the measurement system, the recording, an entry per
// transponder, the overall state. The baseline reads the same values of the same transponders into
// plain structs in this run; the ratio is printed at the end, with the heap allocations per pass.

#include <benchmark/benchmark.h>

#include <vector>

#include "allocation_counter.h"
#include "app/published_state.h"
#include "measurement/control/antenna_list.h"
#include "outbound/web/web_state.h"
#include "plain_transponder_state.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

constexpr int kPublishedTransponders = 1000;

// 1,000 transponders, each with a full ring of samples 100 ms apart up to now.
std::unique_ptr<TqelAntennaList> PublishedAntennaList() {
    auto list = std::make_unique<TqelAntennaList>(nullptr);
    const int32_t now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
    for (int32_t slot = static_cast<int32_t>(TqelAntennaData::MaxTrack); slot > 0; --slot) {
        for (int i = 1; i <= kPublishedTransponders; ++i) {
            RqelPositionRec position = RqelPositionRec::Create();
            position.AntennaID = static_cast<uint16_t>(i);
            position.TimeStampInMS = now - slot * 100;
            position.XinMM = 1000 * i;
            position.YinMM = 2000;
            position.Valid = true;
            position.BatteryPerc = 80;
            position.BatteryState = 3;
            position.NumberBS = 6;
            list->AddData(nullptr, position);
        }
    }
    for (int32_t i = 0; i < list->Count(); ++i)
        list->GetItems(i)->setAthleteName(QStringLiteral("Athlete %1").arg(i));
    return list;
}

void ReportPasses(benchmark::State& state, int64_t anAllocationsBefore) {
    const auto passes = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["allocs/pass"] =
        static_cast<double>(qel::bench::AllocationCount() - anAllocationsBefore) / passes;
}

void BM_PublishedStatePass(benchmark::State& state) {
    const auto list = PublishedAntennaList();
    TqelStateVaruza published;
    published.FLPMSystems.AddLPMSystem(0, QString());
    qel::PublishedStateInputs inputs;
    inputs.PreparationID = 4;
    inputs.PreparationText = QStringLiteral("Session 4");
    inputs.PitchText = QStringLiteral("North");
    inputs.Recording = true;
    inputs.DurationInMS = 60000;
    inputs.RemainingInMS = -1;
    inputs.Antennas = list.get();
    // The first pass makes the entries; the passes after it refresh them.
    qel::RefreshPublishedState(published, inputs);
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    for (auto _ : state) {
        qel::RefreshPublishedState(published, inputs);
        benchmark::DoNotOptimize(published.FState);
    }
    ReportPasses(state, allocationsBefore);
}
BENCHMARK(BM_PublishedStatePass);

// The values the pass publishes, read from the same transponders into plain structs.
void BM_PublishedStatePassBaseline(benchmark::State& state) {
    const auto list = PublishedAntennaList();
    std::vector<qel::bench::PlainTransponderState> plain(static_cast<size_t>(list->Count()));
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    for (auto _ : state) {
        qel::bench::CopyPlainTransponderStates(*list, plain);
        benchmark::DoNotOptimize(plain.data());
    }
    ReportPasses(state, allocationsBefore);
}
BENCHMARK(BM_PublishedStatePassBaseline);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
