#pragma once

#include <cstdint>

#include "foundation/position_records.h"
#include "foundation/protocol/client_protocol_types.h"
#include "foundation/shared_enums.h"

class TqelAntennaData;
class TqelAntennaList;
class TqelField;

// What a camera control frame tells and asks its owner (the composition root), always on the
// main thread. The frame finds it on the owner it is created with; the owner outlives the frame.
class IqelDomeControlCallbacks {
public:
    virtual ~IqelDomeControlCallbacks() = default;

    // After every change of the follow list or of the tracking mode; aTrackMode is the mode read
    // back from the camera (trkAuto marks an auto-following camera).
    virtual void FollowAntennasChanged(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                                       TqelTrackingMode aTrackMode) = 0;
    virtual void ZoomChanged(uint8_t aCameraIndex, int32_t aZoomPercentage) = 0;
    // Every state, the recording states included.
    virtual void ComStateChanged(uint8_t aCameraIndex, TqelCamConnection aComState) = 0;
    // The recording's start in LPM time, 0.1 ms.
    virtual void CameraLPMStartSet(uint8_t aCameraIndex, int32_t aLPMStartTime) = 0;
    virtual void CameraStoppedFollowing(uint8_t aCameraIndex, TqelAntennaData* anAntennaData) = 0;
    virtual void CameraStartedFollowing(uint8_t aCameraIndex, TqelAntennaData* anAntennaData) = 0;
    virtual void SendCameraPosition(const RqelCamPosCommunication& aCamPos) = 0;
    virtual TqelField* GetFieldDef() = 0;
    virtual TqelMeasurementStatus GetMeasurementStatus() = 0;
    // The time stamp of the newest position, local ms of the day.
    virtual int32_t GetCurrentLPMTime() = 0;
    // Lives as long as the owner.
    virtual TqelAntennaList* GetAntennaList() = 0;
    // The base-station positions of the pitch aFieldID; returns their count.
    virtual int32_t GetBaseStationsPos(int32_t aFieldID, TqelArrayOfPositionRec& aPositions) = 0;
};

// What the camera orientation form asks of the camera control frame that opened it. Main thread
// only.
class IqelDomeOrientaionCallBacks {
public:
    virtual ~IqelDomeOrientaionCallBacks() = default;

    // The camera's current position; false and zeros when the camera gave none.
    virtual bool GetCurrentCameraPTZ(double& aPan, double& aTilt, double& aZoom) = 0;
    virtual void SetPosition(double aPan, double aTilt, double aZoom) = 0;
    virtual TqelAntennaList* GetAntennaList() = 0;
    // The form stored new settings.
    virtual void SettingsChanged() = 0;
    virtual int32_t GetBaseStationsPos(int32_t aFieldID, TqelArrayOfPositionRec& aPositions) = 0;
};
