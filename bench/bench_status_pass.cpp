// The status display's pass of the composition root on the main thread, with 1,000 transponders
// (each with a full ring of samples) and a measurement system of 20 base stations: link panels,
// recording state, statistics, the published transponders, the overall state and the base-station
// rows. The baseline copies the same transponders' values out of the antenna list into a plain
// array in this run; the ratio is printed at the end, with the heap allocations per pass.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <vector>

#include "allocation_counter.h"
#include "app/main_form.h"
#include "fakes/fake_measurement_system.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "plain_transponder_state.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

constexpr int kStatusTransponders = 1000;
constexpr int kStatusBaseStations = 20;

// 1,000 transponders, each with a full ring of samples 100 ms apart up to now.
void FillStatusAntennas(TqelAntennaList& aList) {
    const int32_t now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
    for (int32_t slot = static_cast<int32_t>(TqelAntennaData::MaxTrack); slot > 0; --slot) {
        for (int i = 1; i <= kStatusTransponders; ++i) {
            RqelPositionRec position = RqelPositionRec::Create();
            position.AntennaID = static_cast<uint16_t>(i);
            position.TimeStampInMS = now - slot * 100;
            position.XinMM = 1000 * i;
            position.YinMM = 2000;
            position.Valid = true;
            position.BatteryPerc = 80;
            position.BatteryState = 3;
            position.NumberBS = 6;
            aList.AddData(nullptr, position);
        }
    }
    for (int32_t i = 0; i < aList.Count(); ++i)
        aList.GetItems(i)->setAthleteName(QStringLiteral("Athlete %1").arg(i));
}

// The root on a SQLite file of its own, a pitch measured by a fake driver with 20 stations.
class StatusPassRoot {
public:
    StatusPassRoot() {
        TqelServerConfig& settings = *ServerConfig();
        settings.setDatabaseConnectionString(
            QStringLiteral("Provider=SQLite;Data Source=%1").arg(FFolder.filePath("qel.db")));
        settings.setServerPort(QStringLiteral("0"));
        settings.setWebServerInterfacePort(0);
        settings.setEnableRemoteControl(true);
        settings.AddFieldSetting()->setFieldName(QStringLiteral("North"));
        FRoot.setMeasurementSystemFactory([](const TqelFieldSettings&, bool) {
            auto driver = std::make_unique<qel::test::FakeMeasurementSystem>();
            driver->State = startRunning;
            for (int i = 0; i < kStatusBaseStations; ++i) {
                auto station = std::make_unique<TBaseStation>();
                station->HUBid = 1 + i / 8;
                station->PortID = i % 8;
                station->setNormValue(120);
                station->NormValueSet = true;
                station->setDBValue(static_cast<uint8_t>(110 + i));
                driver->BaseStationAdd(std::move(station));
            }
            return driver;
        });
        FRoot.setGUIUpdateInterval(3600 * 1000);
        FRoot.FormCreate();
        // No preparation: the activation stops after making the driver, which stays.
        QString error;
        FRoot.SetSelectedField(settings.FieldSettings(0)->FieldID(), 0, error);
        FillStatusAntennas(*FRoot.Server()->AntennaList());
    }

    TQelvaniServerMainForm& Root() { return FRoot; }

private:
    QTemporaryDir FFolder;
    TQelvaniServerMainForm FRoot;
};

void ReportStatusPasses(benchmark::State& state, int64_t anAllocationsBefore) {
    const auto passes = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["allocs/pass"] =
        static_cast<double>(qel::bench::AllocationCount() - anAllocationsBefore) / passes;
}

void BM_StatusPass(benchmark::State& state) {
    StatusPassRoot root;
    // The first pass makes the published entries and the rows; the passes after it refresh them.
    root.Root().timGUIUpdateTimer();
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    for (auto _ : state) {
        root.Root().timGUIUpdateTimer();
        benchmark::DoNotOptimize(root.Root().StatusDisplay().SignalOK.data());
    }
    ReportStatusPasses(state, allocationsBefore);
}
BENCHMARK(BM_StatusPass)->Unit(benchmark::kMicrosecond);

// What a pass shows of each transponder, copied into a plain array.
void BM_StatusPassBaseline(benchmark::State& state) {
    StatusPassRoot root;
    TqelAntennaList& list = *root.Root().Server()->AntennaList();
    std::vector<qel::bench::PlainTransponderState> plain(static_cast<size_t>(list.Count()));
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    for (auto _ : state) {
        qel::bench::CopyPlainTransponderStates(list, plain);
        benchmark::DoNotOptimize(plain.data());
    }
    ReportStatusPasses(state, allocationsBefore);
}
BENCHMARK(BM_StatusPassBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
