#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cameras/control/dome_control_callbacks.h"
#include "cameras/control/ffmpeg_recording_texts.h"
#include "cameras/dome/dome_camera_interfaces.h"
#include "foundation/position_records.h"
#include "foundation/shared_enums.h"

class TqelCameraSettings;
class TqelCommandLine;
class TqelDomeCamera;
class TqelField;
class TqelFieldLineVaruza;
class TqelFieldRectangleVaruza;
class TqelFieldSettings;
class TqelFollowAntennas;
class TqelShowTextDialog;

namespace qel {
class DomeCameraFactory;

// The choice of the auxiliary command group: the command kind sent with it.
enum class AuxChoice : uint8_t { None, On, Off, Set };

// One of the four preset buttons as the panel shows it.
struct DomePresetButton {
    bool Visible = false;
    QString Caption;
};

// Pan, tilt (whole degrees) and zoom (rounded) of one camera value.
struct DomePTZShown {
    int32_t Pan = 0;
    int32_t Tilt = 0;
    int32_t Zoom = 0;
};

// What the panel's Settings page shows, taken at each refresh.
struct DomeSettingsPageValues {
    // The transponder position in metres, "0.0"; Valid tells the label's colour.
    QString TPX;
    QString TPY;
    QString TPZ;
    bool TPValid = false;
    DomePTZShown CamPosition;
    DomePTZShown CamSpeed;
    DomePTZShown CalcPosition;
    // ",0" with thousands separators.
    QString RecordingStartAtLPMTime;
    int32_t RTPPacketsMissed = 0;
    int32_t RecordingStartDelayInMS = 0;
    int32_t ClientID = 0;
    QString LastMessage;
    QString LastError;
    QString FFMpegVersion;
    // The version is 3 or older: the label turns red with a hint.
    bool FFMpegVersionOld = false;
};

// The parts of the dome settings dialog the frame needs; the panel that opens the dialog
// installs them. Empty functions: no dialog.
struct DomeSettingsDialogHook {
    std::function<bool()> SettingsModified;
    std::function<void()> Reload;
};

}  // namespace qel

// The control of one configured camera, without its widgets: it owns the camera's driver,
// switches its tracking mode, runs auto-follow, reports the camera's position to its owner and
// keeps the recording state and the camera's log. The panel (a widget) shows it and forwards the
// operator's actions to its operations; headless the owner alone drives it.
//
// Made by the composition root, which implements IqelDomeControlCallbacks, frees it after
// Finalize, and clears every frame's FieldDefinition before it frees a field definition.
//
// Threads: main thread only. Several operations wait for the camera while letting messages run
// (Finalize, the joystick release, the position report, "Set Position"); a frame freed inside
// such a wait is left alone by the waiting code, and a finalising frame ignores operator and
// timer events.
class TqelDomeControlFrame : public QObject,
                             public IqelDomeCameraCallback,
                             public IqelDomeOrientaionCallBacks {
    Q_OBJECT

public:
    static constexpr int kAutoFollowIntervalMS = 100;
    static constexpr int kSendCamPosIntervalMS = 1000;
    static constexpr int kCamaraLoggingIntervalMS = 500;
    // A followed athlete without a valid position is let go after this long.
    static constexpr int32_t kAutoFollowLostMS = 5000;
    // Unchanged size reports after which a recording counts as stalled.
    static constexpr int32_t kRecordingStallCount = 6;
    static constexpr int kPresetButtonCount = 4;
    static constexpr int kJoystickPadSize = 200;
    static constexpr int kZoomSpeedSteps = 7;

    // anOwner is not the QObject parent: the owner parents the panel. It is asked for
    // IqelDomeControlCallbacks; an owner without it leaves the frame without callbacks. aFactory
    // makes the driver; nullptr takes the program's makes.
    TqelDomeControlFrame(QObject* anOwner, uint8_t aCameraIndex,
                         const qel::DomeCameraFactory* aFactory = nullptr);
    ~TqelDomeControlFrame() override;
    TqelDomeControlFrame(const TqelDomeControlFrame&) = delete;
    TqelDomeControlFrame& operator=(const TqelDomeControlFrame&) = delete;

    // Registers the camera's follow slot (once), makes the driver (once; raises Exception for a
    // camera type without driver) and brings the frame up. Called again after settings changes.
    void InitializeDomecontrol(uint8_t aCameraIndex);
    void DoSettingsChanged();
    bool SettingsModified() const;
    // Resolves start line, finish line and area in aField; auto-follow is possible when all
    // three exist.
    void AutoFollowSettings(TqelField* aField, const QString& aStartLine,
                            const QString& aFinishLine, uint8_t aStartDirection,
                            uint8_t aFinishDirection);

    void FollowAntennasAdd(uint16_t anAntennaID);
    void FollowAntennasDelete(uint16_t anAntennaID);
    void FollowAntennasClear();
    void SetFollowAntennasIDs(const TqelArrayOfWord& anAntennaIDs);
    void GetFollowAntennasIDs(TqelArrayOfWord& anAntennaIDs);
    // Waits for the camera's answer (about a second at most).
    TqelPTZRad GetPosition();
    // Every preset of that description, in list order.
    void GotoPreset(const QString& aPreset);
    // Fractions -1 .. 1; only while connected.
    void PTZSpeed(double aPanSpeed, double aTiltSpeed, double aZoomSpeed);
    void Reboot();
    void ResetRecordingState();
    // Records the camera's stream with ffmpeg into the video folder under aFileName (with the
    // playlist muxer: its ".m3u8" and ".ts"), when the settings record video without the
    // recording server; otherwise only resets the recording state. A recording still running is
    // stopped first. When ffmpeg cannot be started, the log and the driver's last error say why
    // and the camera's state becomes comNotRecording.
    void StartRecording(const QString& aFileName);
    // Asks ffmpeg to quit and sets the frame not recording. ffmpeg finishes its files by itself;
    // a single-file recording is then copied into an mp4 file. An ffmpeg that has not ended when
    // its runner is freed (10 s on, or with the frame) is ended by the runner.
    void StopRecording();
    // The recording's first frame in LPM time from a time stamp pair of the recording server.
    void RecordingLPMTimeAtTimeStamp(int32_t aLPMTimeStampInMS, int32_t aReceivedTimeStamp);
    // Winds the camera down before the owner frees the frame.
    void Finalize();

    // Properties.
    IqelDomeControlCallbacks* Callback() const { return FCallBack; }
    void setCallback(IqelDomeControlCallbacks* aValue) { FCallBack = aValue; }
    // The driver; nullptr before InitializeDomecontrol succeeded.
    TqelDomeCamera* DomeCamera() const { return FDomeCamera; }
    TqelShowTextDialog* DomecontrolLog() const { return FDomecontrolLog; }
    bool JoystickActive() const { return FJoystickActive; }
    // Active: the follow list is emptied; either way the mode becomes trkJoystick.
    void setJoystickActive(bool aValue);
    int32_t JoystickX() const { return FJoystickX; }
    int32_t JoystickY() const { return FJoystickY; }
    // Half the pad's width and height.
    int32_t JoystickWidth() const { return FJoystickPadWidth / 2; }
    int32_t JoystickHeight() const { return FJoystickPadHeight / 2; }
    void setJoystickPadSize(int32_t aWidth, int32_t aHeight);
    bool InUse() const { return FInUse; }
    // Also the log's file: "yyyymmdd CAMn.log" in the program's folder while in use.
    void setInUse(bool aValue);
    bool IsPTZ() const;
    // The server settings' camera at CameraIndex, looked up on every use.
    std::shared_ptr<TqelCameraSettings> Settings() const;
    TqelFieldSettings* Field() const { return FField; }
    void setField(TqelFieldSettings* aValue);
    TqelField* FieldDefinition() const { return FFieldDefinition; }
    // Forgets the auto-follow objects of the previous definition and stops auto-follow until
    // AutoFollowSettings resolves them again.
    void setFieldDefinition(TqelField* aValue);
    int32_t CameraID() const { return FCameraIndex + 1; }
    uint8_t CameraIndex() const { return FCameraIndex; }
    TqelCamConnection ComState() const { return FComState; }
    bool Recording1() const { return FRecording; }
    void setRecording1(bool aValue);
    int64_t RecordingFilesize() const { return FRecordingFilesize; }
    // The owner's size report (every 10 s): a size unchanged kRecordingStallCount times after a
    // change ends the recording as stalled.
    void setRecordingFilesize(int64_t aValue);
    // A single-file playlist (".m3u8") is reported by its segment file (".ts").
    QString RecordingFilename1() const;
    void setRecordingFilename1(const QString& aValue) { FRecordingFilename = aValue; }
    int32_t RecordingTimeout() const { return FRecordingTimeout; }
    int32_t RecordingStartDelayInMS() const { return FRecordingStartDelayInMS; }
    void setRecordingStartDelayInMS(int32_t aValue);
    // The stored start plus the start delay, 0.1 ms.
    int32_t RecordingStartAtLPMTime() const;
    void setRecordingStartAtLPMTime(int32_t aValue);
    int32_t RecordingInitiatedAt() const { return FRecordingInitiatedAt; }
    void setRecordingInitiatedAt(int32_t aValue);
    bool RecordingLPMTimeSet() const { return RecordingStartAtLPMTime() != 0; }
    // The start itself was set, whatever the start delay adds.
    bool RecordingLPMStartStored() const { return FRecordingStartAtLPMTime != 0; }
    int32_t RecordingFrameCount() const { return FRecordingFrameCount; }
    void setRecordingFrameCount(int32_t aValue) { FRecordingFrameCount = aValue; }
    int32_t RTPPacketsMissed() const { return FRTPPacketsMissed; }
    void setRTPPacketsMissed(int32_t aValue) { FRTPPacketsMissed = aValue; }
    QString FFMpegVersion() const { return FFFMpegVersion; }
    void setFFMpegVersion(const QString& aValue) { FFFMpegVersion = aValue; }
    bool FFMpegVersionOld() const { return FFFMpegVersionOld; }
    void setFFMpegVersionOld(bool aValue) { FFFMpegVersionOld = aValue; }
    // The runner of the running recording; nullptr when none is held.
    TqelCommandLine* RecordingCommandLine() const;
    QString RTSPStream();
    // The preset names joined by ";".
    QString Presets() const { return FPresets.join(QLatin1Char(';')); }
    QStringList PresetNames() const { return FPresets; }
    TqelTrackingMode TrackMode();
    void setTrackMode(TqelTrackingMode aValue);
    int32_t ZoomPercentage();
    void setZoomPercentage(int32_t aValue);
    bool AutoFollowPossible() const { return FAutoFollowPossible; }
    bool Connected();
    int32_t CamFollowIndex() const { return FCamFollowIndex; }
    TqelFieldLineVaruza* AutoFollowStartLine() const { return FAutoFollowStartLine; }
    TqelFieldLineVaruza* AutoFollowEndLine() const { return FAutoFollowEndLine; }
    TqelFieldRectangleVaruza* AutoFollowArea() const { return FAutoFollowArea; }

    // What the panel shows.
    QString Caption() const { return FCaptionText; }
    bool ControlVisible() const { return FControlVisible; }
    bool ManZoomVisible() const { return FManZoomVisible; }
    bool AutoFollowChecked() const { return FAutoFollowChecked; }
    int32_t ZoomLevelShown() const { return FZoomLevelShown; }
    const qel::DomePresetButton& PresetButton(int anIndex) const;
    bool SettingsPageShown() const { return FSettingsPageShown; }
    const qel::DomeSettingsPageValues& SettingsPageValues() const { return FSettingsPageValues; }
    void setSettingsDialogHook(qel::DomeSettingsDialogHook aHook) { FSettingsDialog = aHook; }

    // The operator's actions, forwarded by the panel.
    // cbxAutoFollow: trkAuto when checked, trkJoystick when cleared.
    void AutoFollowClicked(bool aChecked);
    // cbxManZoom: the camera zooms by the zoom-level slider instead of by itself.
    void ManZoomClicked(bool aChecked);
    void JoystickMouseDown(int32_t aX, int32_t aY);
    void JoystickMouseMove(int32_t aX, int32_t aY);
    void JoystickMouseUp();
    void JoystickMouseLeave() { JoystickRelease(false); }
    // While connected and (aForce, or dragging in trkJoystick): ends the drag and stops.
    void JoystickRelease(bool aForce);
    // The zoom-speed slider, -7 .. 7.
    void ZoomSpeedMouseDown(int32_t aPosition);
    void ZoomSpeedChanged(int32_t aPosition);
    // Mouse up on either slider; the panel puts the zoom-speed slider back to 0.
    void SliderMouseUp();
    // The zoom-level slider, 1 .. 100.
    void ZoomLevelChanged(int32_t aPosition);
    // A click on a preset button or "Goto position"; aTag is 1 .. 4.
    void PresetClicked(int aTag);
    // Whether "Goto position" is offered in the button's menu.
    bool PresetExists(int aTag) const;
    // "Set Position": the current position stored as preset aTag after asking for its name.
    void SetPresetPosition(int aTag);
    void PropSpeedOnClicked();
    void PropSpeedOffClicked();
    void PropSpeedStatusClicked();
    void FindHomeClicked();
    void RebootClicked();
    void SetTimeClicked();
    void AUXSendClicked(qel::AuxChoice aChoice, int32_t aNumber);
    // Before the settings dialog shows the camera: the resolved line and area names are written
    // into the camera's settings.
    void PrepareSettingsDialog();
    void ShowLog();
    // The group box's double click: the next page; the Settings page refreshes while shown.
    void SwitchPage();

    // IqelDomeCameraCallback
    int32_t GetCurrentLPMTime() override;
    void PositionUpdated() override;
    void SetTrackMode(TqelTrackingMode aTrackMode) override;
    void LogMessage(const QString& aText) override;
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    TqelAntennaList* GetAntennaList() override;
    void SetComState(TqelCamConnection aComState) override;

    // IqelDomeOrientaionCallBacks
    bool GetCurrentCameraPTZ(double& aPan, double& aTilt, double& aZoom) override;
    void SetPosition(double aPan, double aTilt, double aZoom) override;
    void SettingsChanged() override;
    int32_t GetBaseStationsPos(int32_t aFieldID, TqelArrayOfPositionRec& aPositions) override;

    // The timers and their steps; tests and the panel look at them.
    const QTimer& AutoFollowTimer() const { return tmrAutoFollow; }
    const QTimer& SendCamPosTimer() const { return tmrSendCamPos; }
    const QTimer& CamaraLoggingTimer() const { return tmrCamaraLogging; }
    // One auto-follow step: releases, then at most one pick-up at the start line.
    void tmrAutoFollowTimer();
    // The camera-position report.
    void tmrSendCamPosTimer();
    void tmrCamaraLoggingTimer();

signals:
    // The panel repaints what changed.
    void CaptionChanged();
    void AutoFollowCheckedChanged(bool aChecked);
    void ZoomLevelShownChanged(int32_t aValue);
    void PresetButtonsChanged();
    void JoystickChanged();
    void SettingsPageRefreshed();
    void PageChanged(bool aSettingsPageShown);

private:
    // The driver's GetCurrentPosition, which lets messages run. False when the frame was freed
    // inside: the caller then returns without touching it.
    bool QueryCurrentPosition(TqelPTZRad& aPosition);
    void SendCamPos();
    void UpdateSendCamPosTimer();
    void UpdateAutoFollowTimer();
    void ForgetAutoFollowObjects();
    void ReportFollowAntennas();
    void RebuildPresetButtons();
    void UpdateCaption();
    void MoveJoystick(int32_t aX, int32_t aY);
    void SendZoomSpeed(int32_t aPosition);
    void ReportLPMStart();
    void ReportConnectionState();
    // Operator and timer events are dropped while finalising or without a driver.
    bool Accepting() const { return !FFinalizing && FDomeCamera != nullptr; }
    void ApplyLogFile();

    // One ffmpeg run: a recording or the copy of a recording into mp4. The runner's hooks reach
    // the frame through it; a stopped recording keeps it until its finished hook has run.
    struct FFmpegRun {
        uint64_t Id = 0;
        bool Conversion = false;
        // The recording's file in the video folder (".m3u8" with the playlist muxer).
        QString RecordingFilename;
        // A conversion's source (the ".ts" segment file) and its mp4 copy, as paths.
        QString SegmentFile;
        QString CopyFile;
        bool CloseSent = false;
        bool Finished = false;
        // Counts the progress lines of this run.
        qel::FFmpegOutputReader Output;
        std::unique_ptr<TqelCommandLine> Runner;
    };
    std::unique_ptr<FFmpegRun> NewFFmpegRun(bool aConversion, const QString& aRecordingFilename);
    void RecordingOutput(FFmpegRun& aRun, const QString& aText);
    void RecordingClose(FFmpegRun& aRun, TqelCommandLine* aRunner);
    void RecordingFinished(FFmpegRun& aRun);
    // ffmpeg failed: logged; for a recording also the camera's last error, and for the current
    // one the frame no longer records.
    void RecordingFailed(const FFmpegRun& aRun, const QString& anError);
    void StartMp4Conversion(const QString& aRecordingFilename);
    // Lets go of the held recording: "q" at once, freed when ffmpeg ended or after a while.
    void RetireRecording();
    void FreeFFmpegRun(uint64_t anId);
    void FreeAllFFmpegRuns();

    // The owner's follow slot registration and the driver's follow list.
    TqelFollowAntennas* FollowList() const;
    void ReleaseFollowed(TqelAntennaList& anAntennas, int32_t aNow, bool& aChanged);
    void PickUpAtStartLine(TqelAntennaList& anAntennas, bool& aChanged);

    TqelCamConnection FComState = comNA;
    TqelDomeCamera* FDomeCamera = nullptr;  // a child; it may detach itself when freed in a wait
    TqelShowTextDialog* FDomecontrolLog = nullptr;  // a child
    IqelDomeControlCallbacks* FCallBack = nullptr;
    const qel::DomeCameraFactory* FFactory;
    uint8_t FCameraIndex = 0;
    bool FJoystickActive = false;
    int32_t FJoystickX = 0;
    int32_t FJoystickY = 0;
    int32_t FJoystickPadWidth = kJoystickPadSize;
    int32_t FJoystickPadHeight = kJoystickPadSize;
    QString FCaption;
    QString FCaptionText;
    std::array<qel::DomePresetButton, kPresetButtonCount> FPresetButtons;
    qel::DomeSettingsDialogHook FSettingsDialog;
    TqelFieldLineVaruza* FAutoFollowStartLine = nullptr;
    uint8_t FAutoFollowStartDirection = 0;
    TqelFieldLineVaruza* FAutoFollowEndLine = nullptr;
    TqelFieldRectangleVaruza* FAutoFollowArea = nullptr;
    uint8_t FAutoFollowEndDirection = 0;
    int32_t FCamFollowIndex = -1;
    bool FAutoFollowPossible = false;
    int64_t FRecordingFilesize = -1;
    bool FRecording = false;
    int32_t FRecordingTimeout = -1;
    QString FRecordingFilename;
    int32_t FRecordingFrameCount = 0;
    int32_t FRecordingStartAtLPMTime = 0;
    bool FInUse = false;
    int32_t FRTPPacketsMissed = 0;
    int32_t FRecordingInitiatedAt = 0;
    int32_t FRecordingStartDelayInMS = 0;
    QStringList FPresets;
    TqelFieldSettings* FField = nullptr;
    TqelField* FFieldDefinition = nullptr;
    QString FFFMpegVersion;
    bool FFFMpegVersionOld = false;
    // The held recording (FcmdLine) and the stopped recordings and conversions still running.
    std::unique_ptr<FFmpegRun> FcmdLine;
    std::vector<std::unique_ptr<FFmpegRun>> FFFmpegRuns;
    uint64_t FFFmpegRunSerial = 0;

    bool FControlVisible = false;
    bool FManZoomVisible = false;
    bool FAutoFollowChecked = false;
    int32_t FZoomLevelShown = 100;
    bool FSettingsPageShown = false;
    qel::DomeSettingsPageValues FSettingsPageValues;
    bool FFinalizing = false;
    bool FWritingTrackMode = false;
    // Reused by the auto-follow step so that a step allocates nothing.
    TqelArrayOfWord FReportedIDs;

    QTimer tmrCamaraLogging;
    QTimer tmrSendCamPos;
    QTimer tmrAutoFollow;
};
