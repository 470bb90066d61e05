// The transponder grid's share of a status pass: AntennaToGrid for 1,000 transponders with fresh
// positions and two camera slots inside one update bracket, against copying the same values of
// each transponder into a plain array. Counts the model resets (there must be none) and the
// dataChanged notices per pass.

#include <benchmark/benchmark.h>

#include <QString>
#include <vector>

#include "allocation_counter.h"
#include "app/transponder_grid_model.h"
#include "idle_antenna_peers.h"
#include "measurement/control/antenna_list.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

constexpr int kGridTransponders = 1000;

// The list with every transponder positioned now and two camera slots, and a grid made from it.
struct BenchGridSetup {
    BenchGridSetup() {
        list.AddCamera(1, 0);
        list.AddCamera(2, 1);
        const auto now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
        for (int i = 0; i < kGridTransponders; ++i) {
            RqelPositionRec position = RqelPositionRec::Create();
            position.AntennaID = static_cast<uint16_t>(i + 1);
            position.TimeStampInMS = now;
            position.XinMM = 1000 + i;
            position.YinMM = 2000 + i;
            position.ZinMM = 300;
            position.Valid = true;
            list.AddData(&control, position);
            TqelAntennaData* antenna = list.ItemByAntennaID(static_cast<uint16_t>(i + 1));
            antenna->setVestID(QString::number(i + 1));
            antenna->setAthleteName(QStringLiteral("Player %1").arg(i + 1));
            antenna->setLastNumBS(7);
        }
        grid.SetCameraCount(2);
        grid.ReloadTransponderGrid(&list);
        QObject::connect(&grid, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&grid, &QAbstractItemModel::dataChanged, [this] { ++notices; });
    }

    qel::bench::IdleMeasurementControl control;
    qel::bench::IdleAntennaListOwner listOwner;
    TqelAntennaList list{&listOwner};
    qel::TransponderGridModel grid;
    int64_t resets = 0;
    int64_t notices = 0;
};

void BM_TransponderGridPass(benchmark::State& aState) {
    BenchGridSetup setup;
    int64_t pass = 0;
    const int64_t before = qel::bench::AllocationCount();
    for (auto _ : aState) {
        // One transponder moves per pass, so that the pass has a cell to tell.
        const int32_t moved = static_cast<int32_t>(pass++ % kGridTransponders);
        setup.list.GetItems(moved)->setLastHeartbeat(static_cast<int32_t>(pass));
        setup.grid.BeginUpdate();
        for (int32_t i = 0; i < kGridTransponders; ++i)
            setup.grid.AntennaToGrid(*setup.list.GetItems(i), setup.list);
        setup.grid.EndUpdate();
    }
    const double passes = static_cast<double>(std::max<int64_t>(aState.iterations(), 1));
    aState.counters["resets"] = static_cast<double>(setup.resets);
    aState.counters["notices/pass"] = static_cast<double>(setup.notices) / passes;
    aState.counters["allocs/pass"] =
        static_cast<double>(qel::bench::AllocationCount() - before) / passes;
}

// The same values of every transponder copied into a plain array of rows.
void BM_TransponderGridPassBaseline(benchmark::State& aState) {
    BenchGridSetup setup;
    std::vector<qel::TransponderGridRow> rows(kGridTransponders);
    for (qel::TransponderGridRow& row : rows)
        row.Cameras.resize(2);
    for (auto _ : aState) {
        for (int32_t i = 0; i < kGridTransponders; ++i) {
            const TqelAntennaData& a = *setup.list.GetItems(i);
            qel::TransponderGridRow& row = rows[static_cast<size_t>(i)];
            row.AntennaID = a.AntennaID();
            row.ID = a.TPid();
            row.Vest = a.VestID();
            row.DNAS = !a.CanAutoFollow();
            row.Active = a.Enabled();
            row.Role = a.TPRole();
            row.Name = a.AthleteName();
            row.Shortcut = a.ShortcutChar();
            row.Field = a.MeasurementSystemIndex();
            row.Quality = a.Quality();
            row.Freq = a.Frequency();
            row.BatteryState = a.BatteryState();
            row.BatteryPerc = a.BatteryPercentage();
            row.Basestations = a.LastNumBS();
            row.Heartbeat = a.LastHeartbeat();
            row.Accel = a.LastGravity();
            const RqelPositionRec last = a.LastKnown();
            row.HasPosition = last.AntennaID != 0;
            row.X = last.XinMM / 1000.0;
            row.Y = last.YinMM / 1000.0;
            row.Z = last.ZinMM / 1000.0;
            row.MacAddress = a.MacAddress();
            for (int32_t slot = 0; slot < 2; ++slot)
                row.Cameras[static_cast<size_t>(slot)] = a.GetFollowData(slot)->Following();
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_TransponderGridPass);
BENCHMARK(BM_TransponderGridPassBaseline);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
