// One auto-follow step of a camera control over 1,000 transponders that move at 25 Hz: most jog
// behind the start line; with runners:1 every 100th runs over the start and the finish line
// again and again, so the camera picks one up, follows it and lets it go at the finish. Each step
// runs after the samples of its 100 ms have arrived (four per transponder; they are not timed).
// The baseline copies the transponders' last known positions into a plain array in the same run.
// Reports heap allocations per step.

#include <benchmark/benchmark.h>

#include <QObject>
#include <array>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera.h"
#include "cameras/dome/dome_camera_factory.h"
#include "foundation/geometry.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_list.h"
#include "model/field/field.h"
#include "model/field/field_varuzas.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "ratio_reporter.h"

namespace {

constexpr int kTransponders = 1000;
constexpr int kSamplesPerStep = 4;
constexpr int kRunnerEvery = 100;

// A driver that speaks to no camera.
class BenchDomeDriver final : public TqelDomeCamera {
public:
    using TqelDomeCamera::TqelDomeCamera;

protected:
    QString _DoRTSPString(int32_t, int32_t) override { return {}; }
    void _DoConnect() override {}
    void _DoDisconnect() override {}
    void _DoReconnect() override {}
    bool _DoGetConnected() override { return false; }
    void _DoAUXCommand(uint8_t, int32_t) override {}
    void _DoReboot() override {}
    void _DoFindHomePosition() override {}
    void _DoPropSpeedOn() override {}
    void _DoPropSpeedOff() override {}
    void _DoPropSpeedStatus() override {}
    void _DoSetPosition(const TqelPTZRad&) override {}
    void _DoGetPosition() override {}
    void _DoSetSpeed(const TqelPTZRad&) override {}
    void _DoPTZSpeedPerc(double, double, double) override {}
    void _DoSetTime() override {}
    double _DoZoomForAngle(double) override { return 0; }
};

// The owner as the composition root is, without keeping what it hears.
class BenchDomeOwner final : public QObject, public IqelDomeControlCallbacks {
public:
    explicit BenchDomeOwner(TqelAntennaList* anAntennas) : FAntennas(anAntennas) {}

    void FollowAntennasChanged(uint8_t, const TqelArrayOfWord&, TqelTrackingMode) override {
        ++Reports;
    }
    void ZoomChanged(uint8_t, int32_t) override {}
    void ComStateChanged(uint8_t, TqelCamConnection) override {}
    void CameraLPMStartSet(uint8_t, int32_t) override {}
    void CameraStoppedFollowing(uint8_t, TqelAntennaData*) override {}
    void CameraStartedFollowing(uint8_t, TqelAntennaData*) override {}
    void SendCameraPosition(const RqelCamPosCommunication&) override {}
    TqelField* GetFieldDef() override { return nullptr; }
    TqelMeasurementStatus GetMeasurementStatus() override { return imsRecording; }
    int32_t GetCurrentLPMTime() override {
        return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
    }
    TqelAntennaList* GetAntennaList() override { return FAntennas; }
    int32_t GetBaseStationsPos(int32_t, TqelArrayOfPositionRec&) override { return 0; }

    int64_t Reports = 0;

private:
    TqelAntennaList* FAntennas;
};

// The transponders' field, clock and samples.
class AutoFollowScene {
public:
    explicit AutoFollowScene(bool aRunners) : FRunners(aRunners), FScopedClock(FClock) {
        FField.AddLine(0, -10000, 0, 10000, QStringLiteral("start"));
        FField.AddLine(20000, -10000, 20000, 10000, QStringLiteral("finish"));
        TqelFieldRectangleVaruza* area = FField.AddRectangle({-30000, 15000}, {30000, -15000});
        TqelFieldCameraVaruza* camera = FField.AddCamera(0, 0, 0, 0, 0, QStringLiteral("cam1"));
        camera->setCameraIndex(0);
        camera->setArea(area->Name());
        qel::IniFile none(QStringLiteral("/nonexistent/qel_bench_auto_follow.ini"));
        ServerConfig()->LoadCameras(1, &none);
        TqelCameraSettings& settings = *ServerConfig()->GetCamera(0);
        settings.setCameraType(ctBoschIP);
        settings.setPTZCamera(true);
        settings.setStartLine(QStringLiteral("start"));
        settings.setStartLineDirection(qel::CrossPositiveX);
        settings.setFinishLine(QStringLiteral("finish"));
        settings.setFinishLineDirection(qel::CrossPositiveX);
        for (int i = 0; i < kTransponders; ++i) {
            FAntennas.AddAntenna(nullptr, static_cast<uint16_t>(i + 1), 1, i + 1);
        }
        FFactory.Register(ctBoschIP, [](QObject* anOwner, int32_t aSlot) -> TqelDomeCamera* {
            return new BenchDomeDriver(anOwner, aSlot);
        });
        FFrame = std::make_unique<TqelDomeControlFrame>(&FOwner, 0, &FFactory);
        FFrame->InitializeDomecontrol(0);
        FFrame->setFieldDefinition(&FField);
        FFrame->DoSettingsChanged();
        FFrame->setTrackMode(trkAuto);
        // Positions first: the registration of the samples may allocate, the steps not.
        for (int step = 0; step < 10; ++step) {
            Advance();
            FFrame->tmrAutoFollowTimer();
        }
    }
    ~AutoFollowScene() {
        FFrame->setFieldDefinition(nullptr);
        FFrame.reset();
        qel::IniFile none(QStringLiteral("/nonexistent/qel_bench_auto_follow.ini"));
        ServerConfig()->LoadCameras(0, &none);
    }

    // The samples of the next 100 ms.
    void Advance() {
        for (int sample = 0; sample < kSamplesPerStep; ++sample) {
            FClock.Advance(25);
            ++FTick;
            const auto now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
            for (int i = 0; i < kTransponders; ++i) {
                RqelPositionRec position = RqelPositionRec::Create();
                position.AntennaID = static_cast<uint16_t>(i + 1);
                position.TimeStampInMS = now;
                position.Valid = true;
                position.YinMM = (i % 190 - 95) * 100;
                if (FRunners && i % kRunnerEvery == 0) {
                    // 7 m/s from -4 m to 25 m and round again.
                    position.XinMM = -4000 + static_cast<int32_t>((FTick * 280 + i * 97) % 29000);
                } else {
                    // Jogging to and fro behind the start line.
                    position.XinMM = -20000 + static_cast<int32_t>((FTick * 40 + i * 13) % 10000);
                }
                FAntennas.AddData(nullptr, position);
            }
        }
    }

    TqelDomeControlFrame& Frame() { return *FFrame; }
    TqelAntennaList& Antennas() { return FAntennas; }
    BenchDomeOwner& Owner() { return FOwner; }

private:
    bool FRunners;
    qel::FakeClock FClock{EncodeDateTime(2026, 12, 11, 12, 0, 0, 0)};
    qel::ScopedClock FScopedClock;
    TqelField FField;
    TqelAntennaList FAntennas{nullptr};
    BenchDomeOwner FOwner{&FAntennas};
    qel::DomeCameraFactory FFactory;
    std::unique_ptr<TqelDomeControlFrame> FFrame;
    int64_t FTick = 0;
};

void BM_AutoFollowStep(benchmark::State& state) {
    AutoFollowScene scene(state.range(0) != 0);
    int64_t steps = 0;
    int64_t allocations = 0;
    const int64_t reportsBefore = scene.Owner().Reports;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Advance();
        const int64_t before = qel::bench::AllocationCount();
        state.ResumeTiming();
        scene.Frame().tmrAutoFollowTimer();
        state.PauseTiming();
        allocations += qel::bench::AllocationCount() - before;
        ++steps;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(steps * kTransponders);
    state.counters["allocs/step"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(steps, 1));
    state.counters["changes/step"] = static_cast<double>(scene.Owner().Reports - reportsBefore) /
                                     static_cast<double>(std::max<int64_t>(steps, 1));
}
BENCHMARK(BM_AutoFollowStep)->ArgName("runners")->Arg(0)->Arg(1);

// The least a step must do: read every transponder's last known position.
void BM_AutoFollowStepBaseline(benchmark::State& state) {
    AutoFollowScene scene(true);
    static std::array<RqelPositionRec, kTransponders> positions;
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Advance();
        state.ResumeTiming();
        TqelAntennaList& antennas = scene.Antennas();
        for (int32_t i = 0; i < antennas.Count(); ++i) {
            positions[static_cast<size_t>(i)] = antennas.GetItems(i)->LastKnown();
        }
        benchmark::DoNotOptimize(positions.data());
        ++steps;
    }
    state.SetItemsProcessed(steps * kTransponders);
}
BENCHMARK(BM_AutoFollowStepBaseline);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
