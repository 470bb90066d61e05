#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "cameras/dome/dome_camera.h"
#include "measurement/control/antenna_data.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/antenna_list_interfaces.h"
#include "measurement/control/follow_antennas.h"

namespace qel::test {

// The follow notifications of the test owner's antenna list, as "start <camera index>:<antenna
// id>" and "stop ...".
class DomeTestFollowEvents final : public IqelAntennaListCallback {
public:
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override {
        Events << QStringLiteral("start %1:%2").arg(aCameraIndex).arg(anAntennaData->AntennaID());
    }
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override {
        Events << QStringLiteral("stop %1:%2").arg(aCameraIndex).arg(anAntennaData->AntennaID());
    }

    QStringList Events;
};

// The antenna list of a test owner. A base of the owner ahead of QObject, so that it is built
// before and freed after the cameras, which are the owner's QObject children.
struct DomeTestAntennas {
    DomeTestFollowEvents FollowEvents;
    TqelAntennaList Antennas{&FollowEvents};
};

// The owner of the cameras under test, as the camera control is: their QObject parent and
// callback, with a real antenna list in which camera index kCameraIndex has the follow slot
// FollowSlot and transponders 1, 2 and 3 are registered. It collects what the cameras tell it
// and shuts its cameras down before they go.
class DomeTestOwner : public DomeTestAntennas, public QObject, public IqelDomeCameraCallback {
public:
    static constexpr int32_t kCameraIndex = 0;

    DomeTestOwner() : FollowSlot(Antennas.AddCamera(kCameraIndex + 1, kCameraIndex)) {
        for (uint16_t antennaID : {1, 2, 3}) {
            Antennas.AddAntenna(nullptr, antennaID, 1, antennaID);
        }
    }
    ~DomeTestOwner() override {
        for (TqelDomeCamera* camera : findChildren<TqelDomeCamera*>(Qt::FindDirectChildrenOnly)) {
            camera->Shutdown();
        }
    }
    DomeTestOwner(const DomeTestOwner&) = delete;
    DomeTestOwner& operator=(const DomeTestOwner&) = delete;

    // A camera of this owner on its follow slot.
    template <typename Driver>
    Driver* MakeCamera() {
        return new Driver(this, FollowSlot);
    }

    int32_t GetCurrentLPMTime() override { return LPMTime; }
    void PositionUpdated() override {
        ++PositionUpdates;
        if (OnPositionUpdated) {
            OnPositionUpdated();
        }
    }
    void SetTrackMode(TqelTrackingMode aTrackMode) override { Modes.push_back(aTrackMode); }
    void LogMessage(const QString& aText) override { Lines << aText; }
    // The cameras never raise these two; the camera control passes them on.
    void CameraStoppedFollowing(int32_t, TqelAntennaData*) override {}
    void CameraStartedFollowing(int32_t, TqelAntennaData*) override {}
    TqelAntennaList* GetAntennaList() override { return &Antennas; }
    void SetComState(TqelCamConnection aComState) override { States.push_back(aComState); }

    const int32_t FollowSlot;
    // What GetCurrentLPMTime answers.
    int32_t LPMTime = 0;
    QStringList Lines;
    // Vectors: Qt's comparison of two empty lists of plain values trips the sanitizer.
    std::vector<TqelCamConnection> States;
    std::vector<TqelTrackingMode> Modes;
    int PositionUpdates = 0;
    // Runs inside PositionUpdated.
    std::function<void()> OnPositionUpdated;
};

}  // namespace qel::test
