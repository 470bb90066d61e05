#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QSettings>
#include <memory>
#include <vector>

#include "../dome/dome_camera_fixture.h"
#include "../dome/dome_test_driver.h"
#include "../dome/dome_test_owner.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera_factory.h"
#include "foundation/system/relative_paths.h"
#include "platform/date_time.h"
#include "support/temp_folder.h"

namespace qel::test {

// Antenna ids for comparisons: Qt's comparison of two empty lists of plain values trips the
// sanitizer.
inline std::vector<uint16_t> IdList(const TqelArrayOfWord& anIDs) {
    return {anIDs.begin(), anIDs.end()};
}

// The owner of the frames under test, as the composition root is: it implements their callback
// interface with a real antenna list (transponders 1, 2 and 3 registered, no camera slot yet)
// and records what the frames tell it.
class DomeControlTestOwner : public DomeTestAntennas,
                             public QObject,
                             public IqelDomeControlCallbacks {
public:
    struct FollowReport {
        uint8_t CameraIndex;
        TqelArrayOfWord IDs;
        TqelTrackingMode Mode;
    };

    DomeControlTestOwner() {
        for (uint16_t antennaID : {1, 2, 3}) {
            Antennas.AddAntenna(nullptr, antennaID, 1, antennaID);
        }
    }

    void FollowAntennasChanged(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                               TqelTrackingMode aTrackMode) override {
        FollowReports.push_back({aCameraIndex, anAntennaIDs, aTrackMode});
    }
    void ZoomChanged(uint8_t, int32_t aZoomPercentage) override {
        Zooms.push_back(aZoomPercentage);
    }
    void ComStateChanged(uint8_t, TqelCamConnection aComState) override {
        States.push_back(aComState);
    }
    void CameraLPMStartSet(uint8_t, int32_t aLPMStartTime) override {
        LPMStarts.push_back(aLPMStartTime);
    }
    void CameraStoppedFollowing(uint8_t, TqelAntennaData*) override {}
    void CameraStartedFollowing(uint8_t, TqelAntennaData*) override {}
    void SendCameraPosition(const RqelCamPosCommunication& aCamPos) override {
        Positions.push_back(aCamPos);
    }
    TqelField* GetFieldDef() override { return nullptr; }
    TqelMeasurementStatus GetMeasurementStatus() override { return imsActivated; }
    int32_t GetCurrentLPMTime() override { return LPMTime; }
    TqelAntennaList* GetAntennaList() override { return &Antennas; }
    int32_t GetBaseStationsPos(int32_t, TqelArrayOfPositionRec& aPositions) override {
        aPositions.clear();
        return 0;
    }

    // What GetCurrentLPMTime answers.
    int32_t LPMTime = 0;
    std::vector<FollowReport> FollowReports;
    std::vector<int32_t> Zooms;
    std::vector<TqelCamConnection> States;
    std::vector<int32_t> LPMStarts;
    std::vector<RqelCamPosCommunication> Positions;
};

// A frame for camera index 0 (a PTZ camera of type ctBoschIP, made as the test driver) on its
// own settings, a registry and program folder in temporary folders and a clock at noon.
class DomeControlFixture : public ::testing::Test {
protected:
    DomeControlFixture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FRegistryFolder.path());
        qel::SetExecutableFolderForTests(ProgramFolder.path());
        Factory.Register(ctBoschIP, [](QObject* anOwner, int32_t aSlot) -> TqelDomeCamera* {
            return new DomeTestDriver(anOwner, aSlot);
        });
        DomeTestSettings::Camera(0).setCameraType(ctBoschIP);
    }
    ~DomeControlFixture() override {
        frame.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // The frame made and initialised for camera index 0.
    void Start() {
        frame = std::make_unique<TqelDomeControlFrame>(owner.get(), 0, &Factory);
        frame->InitializeDomecontrol(0);
        driver = static_cast<DomeTestDriver*>(frame->DomeCamera());
    }
    // The clock's millisecond of the day.
    static int32_t NowMs() { return static_cast<int32_t>(MilliSecondOfTheDay(Now())); }
    // A sample of the transponder, aAgeMS before now by the clock.
    void Feed(uint16_t anAntennaID, int32_t aXinMM, int32_t aYinMM, bool aValid = true,
              int32_t aTimeStampInMS = -1) {
        RqelPositionRec position = RqelPositionRec::Create();
        position.AntennaID = anAntennaID;
        position.TimeStampInMS = aTimeStampInMS < 0 ? NowMs() : aTimeStampInMS;
        position.XinMM = aXinMM;
        position.YinMM = aYinMM;
        position.Valid = aValid;
        owner->Antennas.AddData(nullptr, position);
    }

    TempFolder FRegistryFolder;
    TempFolder ProgramFolder;
    FakeClock FClock{EncodeDateTime(2026, 12, 11, 12, 0, 0, 0)};
    ScopedClock FScopedClock{FClock};
    DomeTestSettings settings;
    qel::DomeCameraFactory Factory;
    std::unique_ptr<DomeControlTestOwner> owner = std::make_unique<DomeControlTestOwner>();
    std::unique_ptr<TqelDomeControlFrame> frame;
    DomeTestDriver* driver = nullptr;
};

}  // namespace qel::test
