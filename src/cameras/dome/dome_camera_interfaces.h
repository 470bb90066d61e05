#pragma once

#include <QString>
#include <cstdint>

#include "foundation/position_records.h"
#include "foundation/shared_enums.h"

class TqelAntennaData;
class TqelAntennaList;
class TqelFieldSettings;
class TqelFollowAntennas;

// How a camera control drives its camera. The camera is its owner's child: holders of this
// interface never free it. Main thread only.
class IqelDomeCamera {
public:
    virtual ~IqelDomeCamera() = default;

    // The vendor's auxiliary command; aFunction is cut to 8 bits (1 on, 2 off, 4 set).
    virtual void AUXCommand(int32_t aFunction, int32_t aNumber) = 0;
    // Asks the camera and lets messages run until it answers, at most about one second; a
    // cleared record without answer or while another query waits.
    virtual TqelPTZRad GetCurrentPosition() = 0;
    virtual TqelPTZRad LastCamPosition() = 0;
    virtual TqelPTZRad LastCalcPosition() = 0;
    virtual TqelPTZRad LastCamSpeed() = 0;
    virtual RqelPositionRec LastTPPosition() = 0;
    virtual TqelPTZRad LastTPPosPTZ() = 0;
    virtual int32_t ClientID() = 0;
    // Asks for the position; the answer arrives later.
    virtual void AskCurrentPosition() = 0;
    virtual void Reboot() = 0;
    // Home search, then the first preset 30 s later.
    virtual void FindHomePosition() = 0;
    virtual void PropSpeedOn() = 0;
    virtual void PropSpeedOff() = 0;
    virtual void PropSpeedStatus() = 0;
    virtual void StopPTZ() = 0;
    // Fractions of the maximum speed, -1 to 1.
    virtual void PTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                              double aZoomSpeedPerc) = 0;
    virtual void SetTime() = 0;
    virtual void SetPosition(const TqelPTZRad& aPTZ) = 0;
    virtual bool GetConnected() = 0;
    virtual void Connect() = 0;
    // -1 takes the settings' stream or line index.
    virtual QString RTSPString(int32_t aStreamIndex, int32_t aLineIndex) = 0;
    virtual void InitializeCam(int32_t aCameraIndex) = 0;
    virtual QString LastMessage() = 0;
    virtual QString GetLastError() = 0;
    // Stores the text without logging it.
    virtual void SetLastError(const QString& aValue) = 0;
    virtual void SetInUse(bool aValue) = 0;
    virtual TqelTrackingMode GetTrackMode() = 0;
    virtual void SetTrackMode(TqelTrackingMode aValue) = 0;
    virtual void SetAutoFollowLastStartCrossPos(int32_t aXinMM, int32_t aYinMM, int32_t aZinMM) = 0;
    virtual void SetAutoFollowPossible(bool aValue) = 0;
    virtual void SetZoomPercentage(int32_t aValue) = 0;
    virtual int32_t GetZoomPercentage() = 0;
    virtual void SetManualZooming(bool aValue) = 0;
    virtual void SetManualZoomSpeed(int32_t aValue) = 0;
    // The camera's own list; it lives as long as the camera.
    virtual TqelFollowAntennas* GetFollowAntennas() = 0;
    virtual void FollowAntennaAdd(uint16_t anAntennaID) = 0;
    virtual void FollowAntennaDelete(uint16_t anAntennaID) = 0;
    virtual void FollowAntennasClear() = 0;
    virtual void SetFollowAntennasIDs(const TqelArrayOfWord& anAntennaIDs) = 0;
    // Fills aAntennaIds with the followed ids in list order and returns their count.
    virtual int32_t GetFollowingAntennaIDs(TqelArrayOfWord& aAntennaIds) = 0;
    virtual TqelFieldSettings* GetField() = 0;
    // Non-owning; places the camera in the pitch. nullptr: no pitch.
    virtual void SetField(TqelFieldSettings* aValue) = 0;
};

// What a camera asks of and tells its owner, always on the main thread. The owner outlives the
// camera's use of it: it shuts the camera down (which drops this callback) before it goes.
class IqelDomeCameraCallback {
public:
    virtual ~IqelDomeCameraCallback() = default;

    // The current LPM time in ms: the time stamp of every position answer.
    virtual int32_t GetCurrentLPMTime() = 0;
    // After every following step; target and speeds are then readable through the camera.
    virtual void PositionUpdated() = 0;
    virtual void SetTrackMode(TqelTrackingMode aTrackMode) = 0;
    // Every log line of the camera and its driver.
    virtual void LogMessage(const QString& aText) = 0;
    virtual void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) = 0;
    virtual void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) = 0;
    // Asked once, when the camera is made; the list outlives the camera.
    virtual TqelAntennaList* GetAntennaList() = 0;
    virtual void SetComState(TqelCamConnection aComState) = 0;
};
