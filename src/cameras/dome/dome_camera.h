#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "cameras/dome/camera_following.h"
#include "cameras/dome/dome_camera_interfaces.h"
#include "foundation/position_records.h"
#include "foundation/shared_enums.h"

class TqelCameraSettings;
class TqelFieldSettings;
class TqelFollowAntennas;

// The controller of one PTZ camera: keeps its last reported pan, tilt and zoom, polls it for
// its position and, on every answer while it follows transponders, sends it the speeds of one
// following step. Whatever speaks to a real camera is a _Do... operation of the vendor driver.
//
// Made by its owner (the camera control), which is its QObject parent and implements
// IqelDomeCameraCallback; then InitializeCam, SetField when it serves a pitch, SetInUse(true),
// which connects. Before the owner frees the camera it calls Shutdown: a base destructor can no
// longer reach the driver.
//
// Threads: everything runs on the main thread (timers, interface calls, the drivers' answers,
// which they hand back to it) except _DoSetTime, which runs in a pool task. Shutdown and the
// destructor wait for that task. A driver hands what its _DoSetTime touches on the main thread
// back with qel::QueueCall on itself, and must not block on the main thread there.
class TqelDomeCamera : public QObject, public IqelDomeCamera {
    Q_OBJECT

public:
    static constexpr int kInitialPositionDelayMS = 30000;

    // Raises EAssertionFailed when anOwner does not implement IqelDomeCameraCallback.
    // aCamFollowIndex is the antenna list's camera slot that the owner registered for it.
    TqelDomeCamera(QObject* anOwner, int32_t aCamFollowIndex);
    ~TqelDomeCamera() override;
    TqelDomeCamera(const TqelDomeCamera&) = delete;
    TqelDomeCamera& operator=(const TqelDomeCamera&) = delete;

    // Drops the callback, stops the camera and the timers, waits for a clock setting still
    // running. Called once by the owner before it frees the camera; later calls do nothing. A
    // driver that extends it calls this one.
    virtual void Shutdown();

    // Takes the server settings' camera aCameraIndex as its own copy, sets the polling timer
    // from it and places the camera in its pitch. The first call also sets the camera's clock
    // at the next full second when the settings ask for it.
    void InitializeCam(int32_t aCameraIndex) override;
    // One poll while following: counts and reports unanswered requests and asks again.
    virtual void TrackCamOnSpeed();
    // 0: the camera has no registration.
    int32_t ClientID() override { return 0; }
    // State comNotconnected, then the driver closes its link.
    void Disconnect();

    // IqelDomeCamera
    void AUXCommand(int32_t aFunction, int32_t aNumber) override;
    TqelPTZRad GetCurrentPosition() override;
    TqelPTZRad LastCamPosition() override { return FCamPTZCur; }
    TqelPTZRad LastCalcPosition() override { return FTPPTZLast; }
    TqelPTZRad LastCamSpeed() override { return FCamSpeedLast; }
    RqelPositionRec LastTPPosition() override { return FTPPosLast; }
    TqelPTZRad LastTPPosPTZ() override { return FTPPTZLast; }
    void AskCurrentPosition() override { _DoGetPosition(); }
    void Reboot() override { _DoReboot(); }
    void FindHomePosition() override;
    void PropSpeedOn() override { _DoPropSpeedOn(); }
    void PropSpeedOff() override { _DoPropSpeedOff(); }
    void PropSpeedStatus() override { _DoPropSpeedStatus(); }
    void StopPTZ() override;
    void PTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc, double aZoomSpeedPerc) override {
        _DoPTZSpeedPerc(aPanSpeedPerc, aTiltSpeedPerc, aZoomSpeedPerc);
    }
    void SetTime() override { _DoSetTime(); }
    void SetPosition(const TqelPTZRad& aPTZ) override { _DoSetPosition(aPTZ); }
    bool GetConnected() override { return _DoGetConnected(); }
    // Clears what the camera knew, empties the follow list, then the driver opens its link.
    void Connect() override;
    QString RTSPString(int32_t aStreamIndex, int32_t aLineIndex) override {
        return _DoRTSPString(aStreamIndex, aLineIndex);
    }
    QString LastMessage() override { return FLastMessage; }
    QString GetLastError() override { return FLastError; }
    void SetLastError(const QString& aValue) override { FLastError = aValue; }
    // A change connects or disconnects; polling runs while a PTZ camera is in use.
    void SetInUse(bool aValue) override;
    TqelTrackingMode GetTrackMode() override { return FTrackMode; }
    void SetTrackMode(TqelTrackingMode aValue) override;
    void SetAutoFollowLastStartCrossPos(int32_t aXinMM, int32_t aYinMM, int32_t aZinMM) override;
    void SetAutoFollowPossible(bool aValue) override { FAutoFollowPossible = aValue; }
    void SetZoomPercentage(int32_t aValue) override { FZoomPercentage = aValue; }
    int32_t GetZoomPercentage() override { return FZoomPercentage; }
    void SetManualZooming(bool aValue) override { FManualZooming = aValue; }
    void SetManualZoomSpeed(int32_t aValue) override { FManualZoomSpeed = aValue; }
    TqelFollowAntennas* GetFollowAntennas() override { return FFollowAntennas.get(); }
    // The four follow-list changes switch between trkTransponder (something followed) and
    // trkJoystick (nothing), except in trkAuto.
    void FollowAntennaAdd(uint16_t anAntennaID) override;
    void FollowAntennaDelete(uint16_t anAntennaID) override;
    void FollowAntennasClear() override;
    void SetFollowAntennasIDs(const TqelArrayOfWord& anAntennaIDs) override;
    int32_t GetFollowingAntennaIDs(TqelArrayOfWord& aAntennaIds) override;
    TqelFieldSettings* GetField() override { return FField; }
    void SetField(TqelFieldSettings* aValue) override;

    // Properties.
    QString LastError() const { return FLastError; }
    TqelTrackingMode TrackMode() const { return FTrackMode; }
    bool InUse() const { return FInUse; }
    TqelCamConnection ComState() const { return FComState; }
    // The camera's own copy, replaced at every InitializeCam.
    TqelCameraSettings* Settings() const { return FSettings.get(); }
    int32_t CameraIndex() const { return FCameraIndex; }
    TqelFieldSettings* Field() const { return FField; }
    double CurrentZoom() const { return FCamPTZCur.Zoom; }
    bool Connected() { return _DoGetConnected(); }
    bool ManualZooming() const { return FManualZooming; }

protected:
    // What a driver does with the real camera.
    virtual QString _DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) = 0;
    virtual void _DoConnect() = 0;
    virtual void _DoDisconnect() = 0;
    virtual void _DoReconnect() = 0;
    virtual bool _DoGetConnected() = 0;
    virtual void _DoAUXCommand(uint8_t aFunction, int32_t aNumber) = 0;
    virtual void _DoReboot() = 0;
    virtual void _DoFindHomePosition() = 0;
    virtual void _DoPropSpeedOn() = 0;
    virtual void _DoPropSpeedOff() = 0;
    virtual void _DoPropSpeedStatus() = 0;
    virtual void _DoSetPosition(const TqelPTZRad& aPTZ) = 0;
    // The answer comes later through DoPositionReceived.
    virtual void _DoGetPosition() = 0;
    // The periodic query of the position; a driver whose queries can pile up on a slow camera
    // skips it while one is on its way.
    virtual void _DoPollPosition() { _DoGetPosition(); }
    // Pan and tilt in rad/s, zoom in the driver's zoom-speed unit.
    virtual void _DoSetSpeed(const TqelPTZRad& aSpeed) = 0;
    virtual void _DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                                 double aZoomSpeedPerc) = 0;
    // Runs in a pool task.
    virtual void _DoSetTime() = 0;
    // The zoom that shows aViewAngle (radians) horizontally.
    virtual double _DoZoomForAngle(double aViewAngle) = 0;

    // The driver's reports, on the main thread.
    // The camera's position (radians, zoom units); the driver's time stamp is not used.
    void DoPositionReceived(const TqelPTZRad& aPTZ);
    // The text becomes LastMessage and goes to the owner.
    void LogMessage(const QString& aText);
    // The text becomes LastError and is logged after "Error - ".
    void ErrorMessage(const QString& aText);
    // Only a change reaches the owner.
    void SetComState(TqelCamConnection aValue);
    // The camera accepted the driver's registration: clock, speed mode, daily home search.
    void DoRegistrationFollowUp();
    // One following step on the camera's last position: target and speeds, which go to the
    // driver, then the owner hears of them. Allocates nothing once the follow list has been
    // this long before.
    void RunFollowingStep();
    // A driver that reopened its link counts its requests from 0 again.
    void ClearPositionAsked() { FPositionAsked = 0; }

    // The timers and their handlers; drivers and tests may look at or run them.
    const QTimer& SyncTimeTimer() const { return tmrSyncTime; }
    const QTimer& ControlTimer() const { return tmrCamaraControl; }
    const QTimer& InitialPositionTimer() const { return tmrInitialPosition; }
    void tmrCamaraControlTimer();
    void tmrSyncTimeTimer();
    void tmrInitialPositionTimer();

private:
    bool Following() const { return FTrackMode == trkTransponder || FTrackMode == trkAuto; }
    // Sets the polling interval; 0 or less stops the timer (it would spin).
    void SetControlInterval(int64_t anInterval);
    // Runs the polling timer exactly while a PTZ camera is in use and the interval is positive.
    void UpdateControlTimer();
    void ArmClockAtNextSecond();
    void PlaceInPitch();
    void FollowListChanged();
    // The owner goes while GetCurrentPosition waits: the camera leaves it and frees itself
    // after the wait.
    void OwnerDestroyedInWait();

    // Following (the target and speeds of one step). The camera's own values are read again
    // only when its settings changed; the server-wide ones every step.
    qel::DomeFollowSettings FollowSettings();
    // The smoothed point the camera aims at while it follows one transponder (FTPPosLast).
    RqelPositionRec CalcFollowPosition(const qel::DomeFollowSettings& aSettings);
    TqelPTZRad CalcPanTiltZoomTP(const qel::DomeFollowSettings& aSettings);
    TqelPTZRad CalcPanTiltZoomGroup(const qel::DomeFollowSettings& aSettings);
    TqelPTZRad CalcPTZSpeed(const TqelPTZRad& aTarget, const TqelPTZRad& aCamera,
                            const TqelPTZRad& aPreviousTarget,
                            const qel::DomeFollowSettings& aSettings);

    int32_t FPositionAsked = 0;
    TqelCamConnection FComState = comNA;
    int32_t FCameraIndex = 0;
    std::unique_ptr<TqelCameraSettings> FSettings;
    // The follow settings as last read, and the settings' change stamp then (0: never read).
    qel::DomeFollowSettings FFollowSettings;
    uint64_t FFollowSettingsStamp = 0;
    IqelDomeCameraCallback* FCallback = nullptr;
    bool FHasReceivedData = false;
    std::unique_ptr<TqelFollowAntennas> FFollowAntennas;
    bool FInUse = false;
    TqelPTZRad FCamPTZCur;
    TqelPTZRad FCamSpeedLast;
    TqelPTZRad FTPPTZLast;
    RqelPositionRec FTPPosLast = RqelPositionRec::Create();
    TqelTrackingMode FTrackMode = trkNone;
    int32_t FOutOfGroupCount = 0;
    int32_t FZoomPercentage = 0;
    bool FAutoFollowPossible = false;
    RqelPositionRec FAutoFollowLastStartCrossPos = RqelPositionRec::Create();
    bool FManualZooming = false;
    int32_t FManualZoomSpeed = 0;
    QTimer tmrSyncTime;
    QTimer tmrCamaraControl;
    QTimer tmrInitialPosition;
    TqelFieldSettings* FField = nullptr;
    QString FLastError;
    QString FLastMessage;
    // The follow entries as the last group step saw them.
    std::vector<qel::DomeGroupMember> FGroupMembers;

    // Set only while GetCurrentPosition waits: the wait's own flag, raised by the answer.
    bool* FPositionAnswered = nullptr;
    bool FFreeAfterWait = false;
    bool FShutDown = false;
    bool FInitialized = false;
    QFuture<void> FClockTask;
};
