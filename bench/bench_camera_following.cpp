// One pass of the following step of every camera (target, speeds and the driver's conversion of
// the speeds, for the test driver, the ISAPI percentages and the RCP+ speed frame) for 8 cameras
// and for the settings' limit of 256, each following one transponder or a group of 40, on a real
// antenna list fed at 25 Hz. The baseline copies the sample windows the pass reads (each followed
// transponder's last second, per camera) out of a ring of the same samples. Prints the time per
// pass, its share of a 10 ms budget, the ratio to the baseline and the allocations per camera step
// after the first pass, which must be 0.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

#include "allocation_counter.h"
#include "cameras/dome/dome_test_driver.h"
#include "cameras/dome/dome_test_owner.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "cameras/drivers/hikvision_speeds.h"
#include "copy_baseline.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/control/gauss_weight_table.h"
#include "platform/date_time.h"
#include "platform/numbers.h"
#include "ratio_reporter.h"

namespace {

// The drivers whose speed conversion the pass runs: the test driver, which converts nothing; the
// RCP+ driver, which turns the speeds into its speed frame (its link is never opened, so the frame
// is built and then dropped, as for a camera that is away); and the test driver with the ISAPI
// driver's conversion into the camera's percentages (the request it would send is no part of the
// step's cost).
using FollowBenchTestDriver = qel::test::DomeTestDriver;

class FollowBenchIsapiDriver final : public qel::test::DomeTestDriver {
public:
    using qel::test::DomeTestDriver::DomeTestDriver;

    qel::HikSpeedPercentages LastPercentages;

protected:
    void _DoSetSpeed(const TqelPTZRad& aSpeed) override {
        qel::test::DomeTestDriver::_DoSetSpeed(aSpeed);
        qel::HikSpeedSettings settings;
        settings.ZoomLevel =
            qel::HikZoomLevel(qel::RoundToInt32Saturated(LastCamPosition().Zoom * 10));
        LastPercentages = qel::HikFollowSpeeds(aSpeed, settings);
    }
};

class FollowBenchRcpDriver final : public TqelBoschIPCamera {
public:
    using TqelBoschIPCamera::TqelBoschIPCamera;
    using TqelDomeCamera::RunFollowingStep;
};

template <class TDriver>
TDriver* MakeFollowBenchDriver(qel::test::DomeTestOwner& anOwner, int32_t aSlot) {
    auto* driver = new TDriver(&anOwner, aSlot);
    if constexpr (std::is_base_of_v<FollowBenchTestDriver, TDriver>) {
        // The test driver records its calls unless told not to.
        driver->Recording = false;
        driver->ZoomForAngle = 40;
    }
    return driver;
}

constexpr int kFollowBenchGroup = 40;
constexpr int kFollowBenchRing = static_cast<int>(TqelAntennaData::MaxTrack);
constexpr int32_t kFollowBenchSampleMS = 40;
constexpr int32_t kFollowBenchOffsetMS = 500;
// The samples the filters average: those within a second of the time looked at.
constexpr int kFollowBenchWindow = 1000 / kFollowBenchSampleMS;
constexpr double kFollowBenchBudgetS = 0.010;
// The first sample, 10:00 in the morning.
constexpr int32_t kFollowBenchStartMS = 36000000;

// Transponder anIndex at sample aSample: a team running across half a pitch at about 5 m/s.
RqelPositionRec FollowBenchSample(int anIndex, int aSample) {
    RqelPositionRec sample = RqelPositionRec::Create();
    sample.AntennaID = static_cast<uint16_t>(anIndex + 1);
    sample.TimeStampInMS = kFollowBenchStartMS + aSample * kFollowBenchSampleMS;
    const double t = aSample * kFollowBenchSampleMS / 1000.0;
    sample.XinMM = 30000 + (anIndex % 8) * 3000 + static_cast<int32_t>(5000 * t);
    sample.YinMM = 20000 + (anIndex / 8) * 4000 + static_cast<int32_t>(800 * std::sin(t + anIndex));
    sample.ZinMM = 1200;
    sample.Valid = true;
    sample.BatteryState = RqelPositionRec::NoBatteryState;
    return sample;
}

// Cameras around the pitch, 8 m up, following with their default factors.
template <class TDriver>
struct FollowBenchRig {
    FollowBenchRig(int aCameras, int aFollowed) : Followed(aFollowed) {
        BuildGaussWeightTable(85);
        for (int i = 0; i < kFollowBenchGroup; ++i) {
            for (int k = 0; k < kFollowBenchRing; ++k) {
                Rings[static_cast<size_t>(i)][static_cast<size_t>(k)] = FollowBenchSample(i, k);
                Owner->Antennas.AddData(nullptr,
                                        Rings[static_cast<size_t>(i)][static_cast<size_t>(k)]);
            }
        }
        for (int c = 0; c < aCameras; ++c) {
            TDriver* camera =
                MakeFollowBenchDriver<TDriver>(*Owner, Owner->Antennas.AddCamera(c + 1, c));
            TqelCameraSettings& s = *camera->Settings();
            s.setPosXinMM(c % 2 == 0 ? -5000 : 110000);
            s.setPosYinMM(5000 + (c * 7919) % 60000);
            s.setPosZinMM(8000);
            s.setMinPosOffset(0.5);
            s.setMinZoomLength(34);
            s.setMaxZoomLength(1224);
            s.setMaxZoomAtInMM(60000);
            s.setPanTPSpeedFactor(4);
            s.setTiltTPSpeedFactor(1);
            s.setZoomTPSpeedFactor(1);
            s.setPanCamSpeedFactor(1);
            s.setTiltCamSpeedFactor(1);
            s.setZoomCamSpeedFactor(1);
            camera->SetZoomPercentage(50);
            TqelArrayOfWord ids;
            for (int i = 0; i < aFollowed; ++i) {
                ids.append(static_cast<uint16_t>((aFollowed == 1 ? c % kFollowBenchGroup : i) + 1));
            }
            camera->SetFollowAntennasIDs(ids);
            Cameras.push_back(camera);
        }
        // The clock walks through the fed samples, its filters' windows always inside them.
        Clock.Set(TimeOfDayValue(FirstNowMS()));
    }
    ~FollowBenchRig() { qel::ResetGaussWeightTable(); }

    static int32_t FirstNowMS() { return kFollowBenchStartMS + 1500 + kFollowBenchOffsetMS; }
    static TDateTime TimeOfDayValue(int32_t aMS) {
        return EncodeDateTime(2026, 12, 11, 0, 0, 0, 0) + aMS / 86400000.0;
    }

    // Every camera's step, then the clock one sample on.
    void Pass() {
        for (TDriver* camera : Cameras) {
            camera->RunFollowingStep();
        }
        NowMS += kFollowBenchSampleMS;
        if (NowMS > kFollowBenchStartMS + (kFollowBenchRing - 2) * kFollowBenchSampleMS) {
            NowMS = FirstNowMS();
        }
        Clock.Set(TimeOfDayValue(NowMS));
    }

    // The sample windows a pass reads: per camera, the last second of each followed transponder.
    QByteArray Windows() const {
        QByteArray bytes;
        const int first =
            (NowMS - kFollowBenchOffsetMS - kFollowBenchStartMS) / kFollowBenchSampleMS -
            kFollowBenchWindow;
        for (size_t c = 0; c < Cameras.size(); ++c) {
            for (int i = 0; i < Followed; ++i) {
                const int transponder = Followed == 1 ? static_cast<int>(c) % kFollowBenchGroup : i;
                const auto& ring = Rings[static_cast<size_t>(transponder)];
                bytes.append(reinterpret_cast<const char*>(&ring[static_cast<size_t>(first)]),
                             static_cast<qsizetype>(sizeof(RqelPositionRec) * kFollowBenchWindow));
            }
        }
        return bytes;
    }

    qel::FakeClock Clock;
    qel::ScopedClock ClockScope{Clock};
    std::unique_ptr<qel::test::DomeTestOwner> Owner = std::make_unique<qel::test::DomeTestOwner>();
    std::vector<TDriver*> Cameras;
    std::array<std::array<RqelPositionRec, kFollowBenchRing>, kFollowBenchGroup> Rings;
    int Followed;
    int32_t NowMS = FirstNowMS();
};

template <class TDriver>
void RunFollowPasses(benchmark::State& state) {
    const auto rigHolder = std::make_unique<FollowBenchRig<TDriver>>(
        static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FollowBenchRig<TDriver>& rig = *rigHolder;
    // The first pass marks the followed transponders and sizes the group buffers.
    rig.Pass();
    int64_t passes = 0;
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.Pass();
        ++passes;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const int64_t allocations = qel::bench::AllocationCount() - allocationsBefore;
    const auto steps = static_cast<double>(passes * state.range(0));
    state.counters["allocs/step"] = static_cast<double>(allocations) / std::max(steps, 1.0);
    state.counters["budget%"] = 100.0 * elapsed.count() /
                                static_cast<double>(std::max<int64_t>(passes, 1)) /
                                kFollowBenchBudgetS;
    int moving = 0;
    for (TDriver* camera : rig.Cameras) {
        moving += camera->LastCamSpeed().Pan != 0 ? 1 : 0;
    }
    state.counters["cameras moving"] = moving;
}

void FollowBenchArgs(benchmark::internal::Benchmark* aBenchmark) {
    aBenchmark->ArgNames({"cameras", "followed"})
        ->Args({8, 1})
        ->Args({8, kFollowBenchGroup})
        ->Args({qel::kMaxCameraCount, 1})
        ->Args({qel::kMaxCameraCount, kFollowBenchGroup});
}

void BM_FollowPass(benchmark::State& state) {
    RunFollowPasses<FollowBenchTestDriver>(state);
}
BENCHMARK(BM_FollowPass)->Apply(FollowBenchArgs);

void BM_FollowPassBaseline(benchmark::State& state) {
    const auto rig = std::make_unique<FollowBenchRig<FollowBenchTestDriver>>(
        static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qel::bench::CopyBytesBaseline(state, rig->Windows());
}
BENCHMARK(BM_FollowPassBaseline)->Apply(FollowBenchArgs);

// The same passes with the ISAPI percentages and with the RCP+ speed frame, against the same copy.
void BM_FollowPassIsapi(benchmark::State& state) {
    RunFollowPasses<FollowBenchIsapiDriver>(state);
}
BENCHMARK(BM_FollowPassIsapi)->Apply(FollowBenchArgs);

void BM_FollowPassIsapiBaseline(benchmark::State& state) {
    BM_FollowPassBaseline(state);
}
BENCHMARK(BM_FollowPassIsapiBaseline)->Apply(FollowBenchArgs);

void BM_FollowPassRcp(benchmark::State& state) {
    RunFollowPasses<FollowBenchRcpDriver>(state);
}
BENCHMARK(BM_FollowPassRcp)->Apply(FollowBenchArgs);

void BM_FollowPassRcpBaseline(benchmark::State& state) {
    BM_FollowPassBaseline(state);
}
BENCHMARK(BM_FollowPassRcpBaseline)->Apply(FollowBenchArgs);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
