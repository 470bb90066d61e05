#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/activation_supervision.h"
#include "app/base_station_rows.h"
#include "app/camera_frames.h"
#include "app/choice_list.h"
#include "app/lpm_maintenance.h"
#include "app/ntp_check.h"
#include "app/old_file_cleanup.h"
#include "app/server_client_callbacks.h"
#include "app/status_display.h"
#include "app/transponder_grid_model.h"
#include "app/transponder_rows.h"
#include "cameras/control/dome_control_callbacks.h"
#include "cameras/servers/recording_server_client.h"
#include "database/database_manager.h"
#include "foundation/shared_enums.h"
#include "measurement/clients/server_callbacks.h"
#include "measurement/control/measurement_control.h"
#include "measurement/control/measurement_system_factory.h"
#include "outbound/streams/nmea_thread.h"
#include "outbound/streams/posistagenet_thread.h"
#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_state_rules.h"
#include "platform/date_time.h"
#include "shared/socket_state.h"

class TqelDatabase;
class TqelDBMeasurementPitches;
class TqelDomeControlFrame;
class TqeldbPrepareRecordings;
class TqelPrepareRecording;
class TqelField;
class TqelFieldSettings;
class TqelLPMServer;
class TqelShowTextDialog;
class TqelStateVaruza;
class TqelBallTrackingClient;
class TqelLiveVideoCompilation;
class TqelVideoServerClient;
namespace qel {
class DomeCameraFactory;
class NmeaOutputs;
}  // namespace qel

// The composition root of the server: it creates every server component with itself as the
// component's callback, applies the server settings to them, starts them, and stops and frees
// them in a fixed order. It holds what the operator's window shows (the selection boxes, the
// status texts, the log windows) without being a widget, so the server runs the same with a
// window (qel::MainWindow) or headless.
//
// Threads: main thread only, except LogServerMessage (any thread; a line from another thread is
// queued to the main thread). GetCameraInfo stays main-thread only: the recorder asks for the
// camera list on the main thread.
//
// The video-server, ball-tracking and live-compilation interfaces name their state change and
// log line like the root's other interfaces do: they reach the root through the small
// forwarders of app/server_client_callbacks.h.
class TQelvaniServerMainForm : public QObject,
                               public IqelPosiStageNetCallback,
                               public IqelNMEACallback,
                               public IqelWebInterfaceServerCallback,
                               public IqelRecordingServerCallback,
                               public IqelDatabaseManager,
                               public IqelMeasurementControlCallBack,
                               public IqelDomeControlCallbacks,
                               public IqelServerCallbacks {
    Q_OBJECT

public:
    // Window messages: a client's activation request (wParam 1) and the socket state of the
    // video client (lParam 0) or the recording-server client (lParam 1).
    static constexpr int UM_FIELD_ACTIVATION = 0x601;
    static constexpr int UM_SOCKET_STATE = 0x602;
    static constexpr int kActivationTicks = 30;
    static constexpr int kActivationIntervalMS = 1000;
    static constexpr int kVideoRecordingIntervalMS = 2000;

    explicit TQelvaniServerMainForm(QObject* aParent = nullptr);
    // Closes first when nobody did (FormClose), then FormDestroy.
    ~TQelvaniServerMainForm() override;
    TQelvaniServerMainForm(const TQelvaniServerMainForm&) = delete;
    TQelvaniServerMainForm& operator=(const TQelvaniServerMainForm&) = delete;

    // Creates, wires and starts every component. A start that fails is logged and reported,
    // and the steps after it still run. Once a close began (a signal handled in one of its
    // waits) it does nothing more.
    void FormCreate();
    // Whether the window may close: not while recording or while a client gets live data,
    // unless aForced (Shift held). A refusal shows a warning.
    bool FormCloseQuery(bool aForced);
    // Stores the layout and stops the components; runs once, also on the ways out that skip
    // the window's close.
    void FormClose();
    // Stops and frees the components; runs once (the destructor calls it).
    void FormDestroy();
    // SIGTERM and SIGINT: a forced close, then the event loop ends.
    void CloseForced();
    // FormClose ran: the event loop must not start (or must end).
    bool Closed() const { return FClosed; }
    // Told first when the close begins (the program's close: no outside program starts then).
    std::function<void()> OnClosing;
    // Without a window, set before FormCreate: the measurement systems' messages, states and
    // errors, which the window would show, are written to a file beside the server log.
    void setHeadless(bool aValue) { FHeadless = aValue; }

    void ApplyServerConfig();
    void LoadPreparations(int32_t aFieldID);
    void UpdateBallTrackingServers(int32_t aFieldID);
    void FillVisibleToChoices();

    // Activation of a pitch with a preparation; aErrorText is empty on success, else the
    // translated reason. A roaming pitch that cannot take part raises. An activation asked for
    // while one runs (through its waits) does nothing and says so in aErrorText.
    void SetSelectedField(int32_t aFieldID, int32_t aPreparationID, QString& aErrorText);
    // The setter of the measurement status: sends it to the clients and updates the buttons.
    void UpdateMeasurementStatus(TqelMeasurementStatus aStatus);
    // Ends imsInitializing when everything the measurement needs is up.
    void CheckActivationComplete();
    // The operator's buttons; both do nothing while an activation runs.
    void btnActivateFieldClick();
    void btnDeactivateFieldClick();
    // Stops the measurement control, lets messages run for about a second and starts it again.
    void Reconnect();
    // The same for the system at anIndex, which is initialised again.
    void ReconnectSystem(int32_t anIndex);
    // The activation timer's pass.
    void tmrMeasurementActivationTimer();
    // One shot after the video or recording server connected.
    void tmrVideoStateTimer();

    // What the window shows.
    qel::ChoiceList& PitchBox() { return FPitchBox; }
    qel::ChoiceList& PreparationBox() { return FPreparationBox; }
    qel::ChoiceList& BallTrackingServerBox() { return FBallTrackingServerBox; }
    const QStringList& VisibleToChoices() const { return FVisibleToChoices; }
    bool VisibleToColumnVisible() const { return FVisibleToColumnVisible; }
    // The operator's transponder grid.
    qel::TransponderGridModel& TransponderGrid() { return FTransponderGrid; }
    // Creates or updates the transponder's row; the status pass calls it for every transponder
    // of the antenna list inside the grid's BeginUpdate/EndUpdate.
    void AntennaToGrid(TqelAntennaData* anAntennaData);
    // Empties the grid and adds a row per visible transponder of the antenna list.
    void ReloadTransponderGrid();
    // The grid's share of a status pass: AntennaToGrid for every transponder, in list order,
    // inside one update bracket.
    void RefreshTransponderGrid();
    // A client's follow list in the camera's column (the state object's "following" text
    // too), then the camera follows what its column checks. Nothing for a camera without
    // check column.
    void ShowFollowList(int32_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs);
    void ApplyFollowList(int32_t aCameraIndex);
    // Role column choices: values 0, 1 and 5.
    const std::vector<qel::ChoiceList::Item>& RoleChoices() const { return FRoleChoices; }
    bool SelectionGroupVisible() const { return FSelectionGroupVisible; }
    bool BallTrackingGroupVisible() const { return FBallTrackingGroupVisible; }
    bool RecordButtonVisible() const { return FRecordButtonVisible; }
    const QString& Caption() const { return FCaption; }
    const QString& Copyright() const { return FCopyright; }
    const QString& DatabaseHint() const { return FDatabaseHint; }
    const QString& LPMStatusText() const { return FLPMStatusText; }
    const QString& LPMErrorText() const { return FLPMErrorText; }
    TqelDBConnectionState DatabaseState() const { return FDatabaseState; }

    TqelShowTextDialog* MeasurementSystemLog() const { return FMeasurementSystemLog.get(); }
    TqelShowTextDialog* BallTrackingLog() const { return FBallTrackingLog.get(); }
    TqelShowTextDialog* VideoServerLog() const { return FVideoServerLog.get(); }
    TqelShowTextDialog* LPMServerLog() const { return FLPMServerLog.get(); }

    TqelLPMServer* Server() const { return FServer.get(); }
    TqelMeasurementControl* MeasurementControl() const { return FMeasurementControl.get(); }
    TqelDatabase* Database() const { return FDatabase.get(); }
    TqelDBMeasurementPitches* MeasurementPitches() const { return FMeasurementPitches.get(); }
    TqeldbPrepareRecordings* PrepareRec() const { return FPrepareRec.get(); }
    TqelWebInterfaceServer* WebServer() const { return FWebServer.get(); }
    // The state the web interface publishes.
    TqelStateVaruza* StateVaruza() const { return FStateVaruza.get(); }
    // The NMEA outputs of the activated preparation.
    qel::NmeaOutputs* NMEAThreads() const { return FNMEAThreads.get(); }

    // The id chosen in the pitch box (not the activated one), -1 when none.
    int32_t SelectedFieldID() const { return FPitchBox.Value(-1); }
    // The activated preparation while the measurement control runs, else the chosen one.
    int32_t PrepareRecordingID() const;
    bool MeasurementStarted() const;
    TqelMeasurementStatus MeasurementStatus() const { return FFMeasurementStatus; }
    bool ManualActivated() const { return FManualActivated; }
    TqelField* FieldDef() const { return FFieldDef.get(); }
    // The activated pitch's settings; nullptr before the first activation.
    const TqelFieldSettings* ActivatedField() const { return FField; }
    bool GUIUpdateActive() const { return FtimGUIUpdate.isActive(); }
    bool ActivateButtonVisible() const { return FActivateButtonVisible; }
    const QString& RecordButtonText() const { return FRecordButtonText; }
    const QString& FieldStatusText() const { return FFieldStatusText; }
    const QString& FieldErrorText() const { return FFieldErrorText; }
    bool ActivationTimerActive() const { return FtmrMeasurementActivation.isActive(); }
    int32_t ActivationTicksLeft() const { return FActivationTicks; }
    bool Activating() const { return FActivating; }
    int32_t VideoServerImage() const { return FVideoServerImage; }
    TSocketState VideoState() const { return FVideoState; }
    // The system tab the status and error texts follow.
    void setCurrentSystemTab(int32_t anIndex) { FCurrentSystemTab = anIndex; }
    int32_t CurrentSystemTab() const { return FCurrentSystemTab; }
    // The operator chose another system tab: its system's last status and error show, and a
    // status pass runs at once.
    void ChooseSystemTab(int32_t anIndex);
    // The page control of the transponders and the system state.
    enum ServerPage : int32_t { pgTransponders, pgSystemState };
    int32_t ServerPage() const { return FServerPage; }
    // The system-state page opened shows the current tab's last status and error.
    void setServerPage(int32_t aPage);
    // The page tabs show only for the long LPM data format.
    bool ServerPageTabsVisible() const { return FServerPageTabsVisible; }
    // The pitch names of the activated measurement systems, one system tab each; the tabs
    // show only with more than one.
    const QStringList& SystemTabs() const { return FSystemTabs; }
    bool SystemTabsVisible() const { return FSystemTabs.size() > 1; }
    // The base-station grid's "IP Address" column: wireless LPM only.
    bool BaseStationAddressVisible() const { return FBaseStationAddressVisible; }

    // What the status pass shows; ViewChanged announces a change.
    const qel::StatusDisplay& StatusDisplay() const { return FStatusDisplay; }
    // The base stations of the current system tab.
    qel::BaseStationRows& BaseStationRows() { return FBaseStationRows; }
    // Index into the database image collection: the connection state's.
    int32_t DatabaseImage() const { return static_cast<int32_t>(FDatabaseState); }
    // What the ball-tracking client shows the status pass; nothing without a client.
    using BallTrackingState =
        std::function<std::optional<qel::web::RqelBallTrackingClientValues>()>;
    void setBallTrackingState(BallTrackingState aState) { FBallTrackingState = std::move(aState); }
    // For tests: what the camera frame of a camera index shows the status pass in place of the
    // root's own frames; false without a frame.
    using CameraState = std::function<bool(int32_t aCameraIndex, qel::web::RqelCameraFrameValues&)>;
    void setCameraState(CameraState aState) { FCameraState = std::move(aState); }
    // For tests: runs inside every status pass after the transponders, where painting the
    // grid lets events in.
    void setStatusPassHook(std::function<void()> aHook) { FStatusPassHook = std::move(aHook); }

    // For tests, before FormCreate: the drivers the measurement control makes.
    void setMeasurementSystemFactory(qel::MeasurementSystemFactory aFactory) {
        FMeasurementSystemFactory = std::move(aFactory);
    }
    // For tests: the activation timer's interval and the trash old files go to.
    void setActivationInterval(int aMilliSeconds) {
        FtmrMeasurementActivation.setInterval(aMilliSeconds);
    }
    void setTrash(qel::TrashFile aTrash) { FTrash = std::move(aTrash); }
    // For tests: what FormCreate calls to raise the program's priority.
    using PriorityRaise = std::function<void(const std::function<void(const QString&)>&)>;
    void setPriorityRaise(PriorityRaise aRaise) { FRaisePriority = std::move(aRaise); }
    // For tests: camera frames the web services steer in place of the root's own; not owned.
    void setCameraFrames(qel::CameraFrames* aFrames) { FCameraFrames = aFrames; }

    // The camera frames, one per configured camera, in camera order.
    int32_t CameraCount() const { return static_cast<int32_t>(FCameras.size()); }
    // The frame of camera index anIndex; raises EArgumentOutOfRangeException outside the list.
    TqelDomeControlFrame* Camera(int32_t anIndex) const;
    // For tests, before FormCreate: the makes the frames' drivers come from (nullptr: the
    // program's). Not owned.
    void setCameraFactory(const qel::DomeCameraFactory* aFactory) { FCameraFactory = aFactory; }
    // The camera pages: the image of each page's tab (by the frame's state), whether it is shown
    // (the frame is in use), the page shown and whether the page control is shown at all.
    int32_t CameraPageImage(int32_t anIndex) const;
    bool CameraPageVisible(int32_t anIndex) const;
    int32_t ActiveCameraPage() const { return FActiveCameraPage; }
    // The window tells which page the operator chose.
    void setActiveCameraPage(int32_t anIndex) { FActiveCameraPage = anIndex; }
    bool CameraPagesVisible() const { return FCameraPagesVisible; }
    // The number of frames in use after the last activation.
    int32_t ActiveCameraCount() const { return FActiveCameraCount; }
    // For tests: the status display's interval, so that a test can count its own ticks.
    void setGUIUpdateInterval(int aMilliSeconds) { FtimGUIUpdate.setInterval(aMilliSeconds); }
    // For tests, before an activation: the port the PosiStageNet output sends to.
    void setPosiStageNetPort(int32_t aPort) { FPosiStageNetPort = aPort; }
    // The PosiStageNet output of the activated pitch; nil when none.
    TqelPosiStageNetThread* PosiStageNet() const { return FPSN.get(); }

    // The status display's pass (its timer's handler).
    void timGUIUpdateTimer();
    // What the recording-time display shows: visible while a recording runs (or until the next
    // tick after it), with the remaining time or else the elapsed time, in ms.
    bool RecordingTimeVisible() const { return FRecordingTimeVisible; }
    int32_t RecordingTimeShownMS() const { return FRecordingTimeShownMS; }
    // The selection group's enabled state (EnableFieldSelection).
    bool FieldSelectionEnabled() const { return FFieldSelectionEnabled; }
    // tmrVideorecording runs exactly while a recording runs; its tag is its running flag.
    bool VideoRecordingTimerActive() const { return FtmrVideorecording.isActive(); }
    int32_t VideoRecordingTimerTag() const { return FVideoRecordingTag; }
    // One tick of tmrVideorecording: the recorded files' names and sizes reach the frames.
    void tmrVideorecordingTimer();

    // The video-server, ball-tracking and recording-server clients and the live video
    // compilation (video_services.cpp, ball_tracking_services.cpp,
    // recording_server_services.cpp); nullptr before FormCreate and after FormDestroy.
    TqelVideoServerClient* VideoClient() const { return FVideoClient.get(); }
    TqelBallTrackingClient* BallTrackingClient() const { return FBallTrackingClient.get(); }
    TqelRecordingServerVaruza* RecordingServer() const { return FRecordingServer.get(); }
    TqelLiveVideoCompilation* VideoCompilation() const { return FVideoCompilation.get(); }
    // The video program of the video folder: started when it does not run, else told to
    // reload its settings when aReload. A missing program is ignored.
    void StartVideoProgram(bool aReload);
    // The camera-control program with the settings file aName + ".ini" of its ini folder
    // (written first when missing, then copied over "settings.ini"); without a name the file
    // it was started with last. A running program is left alone.
    void StartDomeControlProgram(const QString& aName = QString());
    // The camera-control program's settings file for the cameras in use; nothing without one.
    void WriteVideoIniFile(const QString& aFileName);
    // The video program's digitizers; true when the first device or the count changed.
    bool UpdateVideoIniDigitizers(int32_t aFirstDevice, int32_t aCount);
    // A recording's cameras (and compilation streams) on the recording server.
    void StartCameraRecordings();
    // The settings file the camera-control program was started with last.
    const QString& DomecontrolSettingFile() const { return FDomecontrolSettingFile; }
    // What the ball-tracking group shows: the server's presets (the server's own chosen), its
    // status text, the connection image and whether image acquisition runs.
    qel::ChoiceList& PresetBox() { return FPresetBox; }
    // The preset box's change comes from the server, not the operator: no request goes back.
    bool PresetChangeSuspended() const { return FPresetChangeSuspended; }
    const QString& BallTrackingStatus() const { return FBallTrackingStatus; }
    int32_t BallTrackingServerImage() const { return FBallTrackingServerImageIndex; }
    bool BallTrackingAcquiring() const { return FBallTrackingAcquiring; }
    // The video-server group shows while a camera is configured.
    bool VideoServerGroupVisible() const { return FVideoServerGroupVisible; }

    // Any thread; lines from other threads than the main thread end with " *".
    void LogServerMessage(const QString& aText);

    // The server log's file: the program file with "_LPM.log" in place of its extension.
    static QString ServerLogFileName(const QString& aProgramFile);
    // A log beside the server log: the program file with "_<aLogName>.log" in place of its
    // extension.
    static QString LogFileBeside(const QString& aProgramFile, const QString& aLogName);

    // IqelWebInterfaceServerCallback (web_services.cpp); LogMessage is the server callbacks'.
    const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() override;
    TqelPrepareRecording* GetPrepareRecording(int32_t aPrsID) override;
    void SaveTransponders(TqelPrepareRecording* aPrepRec) override;
    QString StartRecording(int32_t aPrsID, int32_t aDurationInMinutes) override;
    void StopRecording() override;
    void HandleEventFromWeb(uint8_t anEventType, const QString& aGUID, TDateTime anEventTime,
                            const QString& aDescription) override;
    bool SetEventTimestamp(const QString& aGUID, int32_t aTimeInMS) override;
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                      int32_t aBeginTimeInMS, int32_t anEndTimeInMS) override;
    TqelStateVaruza* GetDataState() override;
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) override;
    void GetExerciseNames(QStringList& aNames) override;
    void GetExerciseInfo(TqelDataSetInfo& anInfo, bool aPlayerData) override;
    void SetFollowTransponders(const QString& aCamera, const QString& aVestIDs) override;
    void GetEventInfo(TqelEventInfo& anInfo) override;
    int32_t ChangeAthletesVest(int32_t aPrsID, const QString& anOldVestID,
                               const QString& aNewVestID) override;
    int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) override;
    void TransponderEnable(int32_t anAntennaID, bool anEnable) override;
    void AddExercise(int32_t aPrsID, int32_t anExnID, const QString& aName,
                     int32_t aNumberOfParts) override;
    void SetPTZSpeed(const QString& aCamera, int32_t aPan, int32_t aTilt, int32_t aZoom) override;
    void GotoPreset(const QString& aCamera, const QString& aPreset) override;
    void GetZoneConfiguration(TqelConfiguration& aConfiguration) override;

    // IqelPosiStageNetCallback and IqelNMEACallback; LogMessage is the server callbacks'.
    TqelAntennaList* GetAntennaList() override;

    // IqelRecordingServerCallback (recording_server_services.cpp); every text goes to the
    // video-server log.
    void Connected(TqelRecordingServerVaruza* Sender) override;
    void Disconnected(TqelRecordingServerVaruza* Sender) override;
    void ConnectError(TqelRecordingServerVaruza* Sender, const QString& aText) override;
    void StateChanged(TSocketState aState) override;
    void StartRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                             const TqelRecorderEntries& anEntries) override;
    void StopRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                            const TqelRecorderEntries& anEntries) override;
    void LogReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                     const QStringList& aLines) override {}
    void VersionReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                         const QString& aVersion) override;
    void RecorderCountReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                               int32_t aCount) override {}
    void RecordingStatusReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                 const TqelRecorderEntries& anEntries) override;

    // IqelDatabaseManager
    TqelDatabase* GetDatabase() override { return FDatabase.get(); }
    void LogMessage(int32_t EventID, int32_t MessageID, const QString& sMessage) override;
    void ConnectionStateChanged(TqelDBConnectionState aState) override;

    // The window messages; other events go to QObject.
    bool event(QEvent* anEvent) override;
    // IqelMeasurementControlCallBack
    void log(int32_t aSystemIndex, const QString& aText) override;
    void status(int32_t aSystemIndex, int32_t aMessageID, const QString& aText) override;
    void error(int32_t aSystemIndex, int32_t aMessageID, const QString& aText) override;
    void stateChanged(int32_t aSystemIndex, TqelStartupSequence aState) override;
    void event(TqelMeasurementSystem* aSender, uint8_t anEventCode, int32_t aParameter) override;
    void positionReceived(IqelMeasurementControl* aControl,
                          const RqelPositionRec& aPosition) override;
    TqelAntennaList* getAntennaList() override;

    // IqelDomeControlCallbacks (camera_services.cpp); GetMeasurementStatus and GetAntennaList are
    // the other interfaces'.
    void FollowAntennasChanged(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                               TqelTrackingMode aTrackMode) override;
    void ZoomChanged(uint8_t aCameraIndex, int32_t aZoomPercentage) override;
    void ComStateChanged(uint8_t aCameraIndex, TqelCamConnection aComState) override;
    void CameraLPMStartSet(uint8_t aCameraIndex, int32_t aLPMStartTime) override;
    void CameraStoppedFollowing(uint8_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void CameraStartedFollowing(uint8_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void SendCameraPosition(const RqelCamPosCommunication& aCamPos) override;
    TqelField* GetFieldDef() override { return FFieldDef.get(); }
    int32_t GetCurrentLPMTime() override;
    int32_t GetBaseStationsPos(int32_t aFieldID, TqelArrayOfPositionRec& aPositions) override;

    // IqelServerCallbacks
    void RequestFieldActivation(int32_t aFieldID, int32_t aPreparationID) override;
    bool DeactivateMeasurement() override;
    int32_t GetCameraInfo(TqelArrayOfCamSetting& aCameraSettings) override;
    int32_t GetSelectedFieldID() override { return SelectedFieldID(); }
    int32_t GetPrepareRecordingID() override { return PrepareRecordingID(); }
    TqelMeasurementStatus GetMeasurementStatus() override { return FFMeasurementStatus; }
    int32_t GetRemainingRecordingTimeInMS() override;
    QString GetLastLPMError() override { return FLPMErrorText; }
    void SetFollowAntennaIDs(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs) override;
    void GotoPreset(uint8_t aCameraIndex, const QString& aPresetName) override;
    void SetPTZSpeed(uint8_t aCameraIndex, int32_t aPanSpeed, int32_t aTiltSpeed,
                     int32_t aZoomSpeed) override;
    void ZoomChanged(uint8_t aCameraIndex, uint8_t aRelativeZoom) override;
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void ServerRecordingStarted(bool aRecordingOn) override;
    void EnableFieldSelection(bool aEnable) override;
    void LogMessage(const QString& aText) override { LogServerMessage(aText); }
    void SetAthleteName(uint16_t anAntennaID, const QString& anAthleteName) override;
    // Any thread (the client server reads it at each recording start).
    TDateTime GetNTPTimeDifference() override { return FNTPTimeDifference.load(); }

    // The NTP time check: asks the NTP server of the settings in a pool task; its result
    // replaces the time difference and is logged. Started by FormCreate and by
    // ApplyServerConfig when the settings name another server.
    void CheckNTPTimeDifference();
    // For tests, before FormCreate: the NTP server's port and how long an answer is awaited.
    void setNTPPort(uint16_t aPort) { FNTPPort = aPort; }
    void setNTPTimeout(int aMilliSeconds) { FNTPTimeoutMs = aMilliSeconds; }

    // LPM maintenance (lpm_maintenance_services.cpp). The items a popup shows when it opens,
    // from the ones it shows now.
    qel::LPMPopupItems LPMPopupItemsToShow(qel::LPMPopup aPopup, qel::LPMPopupItems aShown) const;
    // A maintenance command of a popup, on the popup's pitch: the statistics panel's warns or
    // asks while the measurement runs, and says when the pitch box names no configured pitch;
    // the system-state page's does nothing without a current system.
    void RunLPMCommand(qel::LPMPopup aPopup, qel::LPMCommand aCommand);

    // Operator actions (operator_actions.cpp). "Start Rec" / "Stop Rec": while the recording time
    // shows, stops as the web interface does; otherwise starts the chosen preparation without
    // duration as the web interface does, its error not shown.
    void btnRecordClick();
    // The transponder page's "Select all", "Select none" and "Deselect off field".
    void btnSelectAllClick();
    void btnSelectNoneClick();
    void btnDeselectOffFieldClick();
    // "Tags To Database", shown for an activated ZXY pitch: the current tab's ZXY driver asks
    // for its tag data.
    bool ZXYTagsToDatabaseVisible() const;
    void btnZXYTagsToDatabaseClick();
    // The base-station popup's "Set Norm Values": the base stations of every system.
    void SetNormValues();
    // The camera selector's text after a released digit key; true when it is to be emptied.
    bool CameraSelectorInput(const QString& aText);
    // The peer addresses of the connected clients in a message box, one per line.
    void ShowClientAddresses();
    // The logs behind the connection images: the server log, the measurement-system log (only
    // with communication logging on) and the current tab's driver log.
    void ShowServerLog();
    void ShowMeasurementSystemLog();
    void ShowCurrentSystemLog();
    // The driver of the current system tab; nullptr when none.
    TqelMeasurementSystem* CurrentSystem() const;
    // Before the configuration dialog: camera settings modified in a frame are saved first.
    void SaveModifiedCameraSettings();
    // The about action: the product's web site in the desktop's browser.
    static constexpr const char* kProductWebSite = "https://www.qelvani.cloud/";
    void OpenProductWebSite();

    // The ball-tracking and video-server groups' actions (server_group_actions.cpp). Each
    // ball-tracking request asks for the status 1 ms later; the start and video buttons then
    // offer the opposite action.
    void BallTrackingStart();
    void BallTrackingStop();
    void BallTrackingVideoRecord();
    void BallTrackingVideoStop();
    // What the start button and the video button offer now.
    bool BallTrackingStartOffered() const { return FBallTrackingStartOffered; }
    bool BallTrackingVideoRecordOffered() const { return FBallTrackingVideoRecordOffered; }
    // The operator chose a server in the server box: the client changes to it (reconnects).
    void BallTrackingServerChosen();
    // A preset chosen in the preset box is requested by its text, unless the server chose it.
    void BallTrackingPresetChosen();
    void ShowBallTrackingLog();
    void ShowVideoServerLog();
    // Where the post-processing files lie, and a test post-processing of one of them (any
    // folder and extension are dropped).
    QString BallTrackingPostProcessFolder() const;
    void TestBallTrackingFile(const QString& aFileName);
    // "Activate": the video server enables the camera indexes 1 to 6.
    void btnVideoActivateClick();
    // "Restart": the camera-control program with the settings file it was started with last.
    void RestartDomeControl();
    // "Reconnect": the video client closes and connects again, with events running in between;
    // a recording of the client server is then taken up again. Entered again meanwhile, it
    // does nothing.
    void ReconnectVideoServer();
    bool VideoServerReconnecting() const { return FVideoReconnecting; }
    // "Start recording" and "Stop recording" by the recording road of the settings.
    void StartVideoRecording();
    void StopVideoRecording();
    // "Force stop recording": after the operator's OK every camera frame reboots its camera.
    void ForceStopVideoRecording();
    // "Recreate DomeControl ini-file": the activated pitch's camera-control settings file.
    void RecreateDomeControlIniFile();

signals:
    // The camera frames were made anew: the window rebuilds its camera pages.
    void CamerasRebuilt();
    // A camera page's image or visibility, the page shown or the page control's visibility
    // changed.
    void CameraPagesChanged();
    // The window restores its layout from the registry (FormCreate) or stores it (FormClose).
    void LayoutRestoreRequested();
    void LayoutStoreRequested();
    // Something the window shows besides the boxes changed (caption, status texts,
    // visibility of groups, the database state).
    void ViewChanged();

private:
    // Runs one start of FormCreate; a raise is logged and reported and does not stop the
    // steps after it.
    void RunStartStep(const QString& aName, const std::function<void()>& aStart);
    // Logs a failure with the exception's class and message and reports it by dialog.
    void ReportFailure(const QString& aContext, const std::exception& anError);
    // A line the operator must see: the server log, and standard error while the log has no
    // file (not made yet, or held by another instance).
    void ReportToOperator(const QString& aText);
    bool ServerLogFileOpen() const;
    // ApplyServerConfig's steps.
    void ConnectDatabase();
    void MatchPitchRows();
    void FillPitchBox();
    // The pitch box's choice changed (the operator's or the program's).
    void PitchChosen();
    // The remaining recording time of each status tick: shown, and sent to the clients while
    // a recording with a duration runs.
    void UpdateRemainingRecordingTime();
    // The activation's steps (the order of SetSelectedField).
    void RunSetSelectedField(int32_t aFieldID, int32_t aPreparationID, QString& aErrorText);
    bool ActivationRefused() const;
    void AddRoamingFields(TqelPrepareRecording& aPreparation);
    void LoadFieldDefinition(TqelPrepareRecording& aPreparation);
    // Switches the outlets the pitch wants on or off, each switch in a pool task while events
    // run; failures are reported by dialog and the next switch follows.
    void SetPowerControls();
    void StartMeasurementControl();
    // Message 0x601 with wParam 1.
    void HandleActivationRequest();
    // Runs aStop (a stop that lets events in) with client activation requests held.
    void HoldActivationsDuring(const std::function<void()>& aStop);
    // Posts a held request again once neither an activation nor a stop runs.
    void PostHeldActivationRequest();
    void HandleSocketState(TSocketState aState, int64_t aSource);
    // What the supervision of the starting measurement looks at now.
    qel::ActivationConditions CurrentActivationConditions() const;
    void CleanOldFiles();
    // Activation step: a new PosiStageNet output when the pitch enables it.
    void StartPosiStageNet();
    // Ends the NMEA threads of an earlier activation and starts one per transponder of the
    // preparation that has an NMEA address.
    void InitializeNMEATransponders(const TqelField* aFieldDef,
                                    const TqelPrepareRecording& aPreparation);
    // The video, ball-tracking and recording-server services.
    friend class qel::RootVideoCallbacks;
    friend class qel::RootBallTrackingCallbacks;
    friend class qel::RootCompilationCallbacks;
    void CreateServerClients();
    // ApplyServerConfig's steps 15, 16 and 18.
    void ApplyVideoServerConfig();
    void ApplyRecordingServerConfig();
    // Activation steps 24 and 25; deactivation's ball-tracking stop.
    void RestartVideoPrograms();
    void ReconnectBallTracking();
    void RequestBallTrackingStop();
    // Closing: the recording server, ball tracking and the video client stop, each logged.
    void StopRecordingServer();
    void StopBallTracking();
    void StopVideoClient();
    // Lets messages run until aDone, at most 100 rounds of 10 ms.
    void WaitForSocket(const std::function<bool()>& aDone);
    // Recording start and end: the video server's and the ball-tracking server's recordings.
    void ServerRecordingsFollow(bool aRecordingOn);
    // A start's activation saw a later stop: no recording, and the measurement deactivated
    // unless a later start records; the start's error text.
    QString CancelStartForLaterStop();
    // A start once the close has begun: logged; the start's error text.
    QString ClosingRefusal();
    // The tick's look at the video folder while the camera-control program records.
    void TakeVideoFolderFiles();
    // The frame a recording-server entry names; nullptr for a compilation stream or an id no
    // frame has.
    TqelDomeControlFrame* RecordingServerFrame(int32_t aCameraID) const;
    void AddVideoServerLog(const QString& aText);
    // ApplyServerConfig's wait runs inside the activation guard; aWork runs with requests held.
    void RunGuarded(const std::function<void()>& aWork);

    // A client's follow list for a camera; each posted message carries its own.
    struct TqelFollowAntennaIDsCallbackRecord {
        uint8_t CameraIndex = 0;
        TqelArrayOfWord AntennaIDs;
    };
    // Message 0x601 with wParam 20: the follow list its payload carries.
    void HandleFollowList(const TqelFollowAntennaIDsCallbackRecord& aRequest);
    // Message 0x601 with wParam 22.
    void HandleZoom(int32_t aCameraIndex, int32_t aZoomPercentage);
    // The status pass's steps after the remaining recording time; a raise ends the pass.
    void RunStatusPass();
    void ShowLinkState();
    void ShowDataState();
    void ShowBaseStations();
    void RefreshPublishedCameras();
    bool ReadCameraFrame(int32_t aCameraIndex, qel::web::RqelCameraFrameValues& aValues);
    // Activation: the pages and the system tabs follow the pitch and its systems.
    void ShowPitchPages();
    void ShowSystemTabs();
    // The current system tab's last status and error.
    void ShowFieldTexts();
    // ApplyServerConfig's camera steps: the frames made anew when the camera count changed,
    // then every frame initialised again with its track mode kept.
    void RebuildCameraFrames();
    void ReinitializeCameraFrames();
    // Activation: the frames let go of the field definition before it is freed; then each
    // frame is put in use (or not) for the pitch's systems and the pages follow.
    void DetachCameraFieldDefinitions();
    void ActivateCameraFrames(const TqelPrepareRecording& aPreparation);
    // Deactivation: every frame's follow list cleared and the frame unused.
    void ReleaseCameraFrames();
    // Recording on without recording server: every frame's recording state reset, and each
    // frame in use records through ffmpeg when the settings ask for it.
    void StartCameraFrameRecordings();
    // A stop ran since the server's stop count was aRecordingsStopped.
    bool RecordingStoppedSince(uint64_t aRecordingsStopped) const;
    // Recording off with ffmpeg recording: the recording server's, or else every frame's.
    void StopCameraRecordings();
    // A ball-tracking request of the operator: then its button offers anOfferedAfter, and the
    // status is asked for 1 ms later.
    void RequestBallTracking(const std::function<void(TqelBallTrackingClient&)>& aRequest,
                             bool& anOffered, bool anOfferedAfter);
    void RequestBallTrackingStatusSoon();
    // FormClose and FormDestroy.
    void FinalizeCameraFrames();
    void FreeCameraFrames();
    bool PitchBoxMayChange() const;
    // The transponder grid (transponder_grid_services.cpp): its edits, its camera and
    // "D.n.a.s." columns by the settings, the camera columns by the frames in use, the "Field"
    // choices by the measurement systems, and the column visibility kept in the registry.
    void WireTransponderGrid();
    void SetUpTransponderGridColumns();
    void ShowTransponderGridCameraColumns();
    void FillTransponderGridFieldChoices();
    void RestoreTransponderGridColumns();
    void StoreTransponderGridColumns();
    bool CameraFollowsOnlyOne(int32_t aCameraIndex) const;
    // The grid's rows as the web services and the PosiStageNet start read them, refreshed
    // from the antenna list first.
    std::vector<qel::TransponderRow> TransponderGridRows();

    std::unique_ptr<TqelLPMServer> FServer;
    // Local time minus NTP time in days, 0 when not measured. Written by the main thread and
    // by the NTP check's task; read by any thread.
    std::atomic<double> FNTPTimeDifference{0};
    std::unique_ptr<TqelWebInterfaceServer> FWebServer;
    std::unique_ptr<TqelStateVaruza> FStateVaruza;
    std::unique_ptr<qel::NmeaOutputs> FNMEAThreads;
    // One frame per configured camera; frames removed by a rebuild are finalised and freed once
    // the event that removed them is over (FRetiredCameras until then).
    std::vector<std::unique_ptr<TqelDomeControlFrame>> FCameras;
    std::vector<QPointer<TqelDomeControlFrame>> FRetiredCameras;
    std::vector<int32_t> FCameraPageImages;
    const qel::DomeCameraFactory* FCameraFactory = nullptr;
    int32_t FActiveCameraPage = -1;
    bool FCameraPagesVisible = false;
    int32_t FActiveCameraCount = 0;
    // The web services steer FCameras through this, unless a test set its own.
    std::unique_ptr<qel::CameraFrames> FOwnCameraFrames;
    qel::CameraFrames* FCameraFrames = nullptr;
    // The last follow list a client asked for.
    TqelFollowAntennaIDsCallbackRecord FFollowAntennaIDsCallbackRecord;
    std::unique_ptr<TqelMeasurementControl> FMeasurementControl;
    TqelStartupSequence FLPMState = startNone;
    int32_t FSelectedFieldID = -1;
    int32_t FSelectedPreparationID = -1;
    // The activated pitch. The client server and the drivers hold it as a plain pointer: the
    // handle keeps it alive while it is active, even when the configuration removes it.
    TqelFieldSettings* FField = nullptr;
    std::shared_ptr<TqelFieldSettings> FFieldHandle;
    std::unique_ptr<TqelField> FFieldDef;
    std::unique_ptr<TqelShowTextDialog> FMeasurementSystemLog;
    std::unique_ptr<TqelShowTextDialog> FBallTrackingLog;
    std::unique_ptr<TqelShowTextDialog> FVideoServerLog;
    std::unique_ptr<TqelShowTextDialog> FLPMServerLog;
    QString FLastGUIError;
    std::unique_ptr<TqelDatabase> FDatabase;
    std::unique_ptr<TqelDBMeasurementPitches> FMeasurementPitches;
    std::unique_ptr<TqeldbPrepareRecordings> FPrepareRec;
    int32_t FRequestedFieldID = -1;
    int32_t FRequestedPreparationID = -1;
    TqelMeasurementStatus FFMeasurementStatus = imsNone;
    bool FManualActivated = false;
    int32_t FNumberMissedPackages = 0;

    qel::TransponderGridModel FTransponderGrid;
    qel::ChoiceList FPitchBox;
    qel::ChoiceList FPreparationBox;
    qel::ChoiceList FBallTrackingServerBox;
    QStringList FVisibleToChoices;
    bool FVisibleToColumnVisible = false;
    std::vector<qel::ChoiceList::Item> FRoleChoices;
    bool FSelectionGroupVisible = false;
    bool FBallTrackingGroupVisible = false;
    bool FRecordButtonVisible = false;
    QString FCaption;
    QString FCopyright;
    QString FDatabaseHint;
    QString FLPMStatusText;
    QString FLPMErrorText;
    TqelDBConnectionState FDatabaseState{};
    QTimer FtimGUIUpdate;
    QTimer FtmrMeasurementActivation;
    int32_t FActivationTicks = 0;
    QTimer FtmrVideoState;
    QTimer FtmrVideorecording;
    int32_t FVideoRecordingTag = 0;
    bool FRecordingTimeVisible = false;
    int32_t FRecordingTimeShownMS = 0;
    bool FFieldSelectionEnabled = true;
    TSocketState FVideoState = wsClosed;
    int32_t FVideoServerImage = 0;
    bool FActivateButtonVisible = true;
    QString FRecordButtonText;
    QString FFieldStatusText;
    QString FFieldErrorText;
    int32_t FCurrentSystemTab = 0;
    // The status display.
    qel::StatusDisplay FStatusDisplay;
    // What the last ViewChanged of a pass showed.
    qel::StatusDisplay FStatusDisplayAnnounced;
    qel::BaseStationRows FBaseStationRows;
    // A status pass runs (its waits let events in).
    bool FGUIUpdateBusy = false;
    int32_t FServerPage = pgTransponders;
    bool FServerPageTabsVisible = false;
    QStringList FSystemTabs;
    bool FBaseStationAddressVisible = false;
    BallTrackingState FBallTrackingState;
    CameraState FCameraState;
    qel::web::RqelCameraFrameValues FCameraValues;
    std::function<void()> FStatusPassHook;
    // The activated preparation lives in an accessor of its own: the preparation box's list
    // is refilled while the measurement control and the client server hold it.
    std::unique_ptr<TqeldbPrepareRecordings> FActivePrepareRec;
    qel::MeasurementSystemFactory FMeasurementSystemFactory;
    qel::TrashFile FTrash;
    // An activation runs; its waits let events in. A client's request meanwhile runs after it.
    bool FActivating = false;
    bool FActivationRequestPending = false;
    // A deactivation, reconnect or destroy stops drivers and lets events in; an activation then
    // would free the driver that is stopping, so a request waits (FActivationRequestPending).
    bool FStopping = false;
    PriorityRaise FRaisePriority;
    std::unique_ptr<TqelPosiStageNetThread> FPSN;
    int32_t FPosiStageNetPort = 56565;

    // Before the clients, so that they go first.
    qel::RootVideoCallbacks FVideoCallbacks{*this};
    qel::RootBallTrackingCallbacks FBallTrackingCallbacks{*this};
    qel::RootCompilationCallbacks FCompilationCallbacks{*this};
    std::unique_ptr<TqelVideoServerClient> FVideoClient;
    std::unique_ptr<TqelBallTrackingClient> FBallTrackingClient;
    std::unique_ptr<TqelRecordingServerVaruza> FRecordingServer;
    std::unique_ptr<TqelLiveVideoCompilation> FVideoCompilation;
    QString FDomecontrolSettingFile;
    int32_t FBallTrackingServerImageIndex = 0;
    qel::ChoiceList FPresetBox;
    bool FPresetChangeSuspended = false;
    QString FBallTrackingStatus;
    bool FBallTrackingAcquiring = false;
    bool FVideoServerGroupVisible = false;
    bool FBallTrackingStartOffered = true;
    bool FBallTrackingVideoRecordOffered = true;
    // "Reconnect" of the video server runs (its waits let events in).
    bool FVideoReconnecting = false;
    // The ball-tracking client changes to another server (its wait lets events in).
    bool FBallTrackingServerChanging = false;

    bool FCreated = false;
    bool FClosed = false;
    bool FHeadless = false;
    bool FDestroyed = false;

    // The NTP check (ntp_check.cpp): the server it asks (the SNTP client's host), and the
    // check's link, last so that it is detached first when the root goes.
    void StartNTPCheck();
    // Any thread: the NTP check's result.
    void NTPTimeReceived(const QString& aServer, TDateTime aTime);
    QString FNTPServer;
    uint16_t FNTPPort = 123;
    int FNTPTimeoutMs = 2000;
    qel::NtpCheck FNTPCheck{
        [this](const QString& aServer, TDateTime aTime) { NTPTimeReceived(aServer, aTime); }};
};
