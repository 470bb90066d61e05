// The composition root's activation of a pitch with a prepared session, its supervision,
// deactivation and reconnects, and the measurement control's reports.

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <atomic>

#include "app/main_form.h"
#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/recording_server_client.h"
#include "cameras/servers/video_server_client.h"
#include "database/database.h"
#include "database/datasets/position_purge.h"
#include "database/prepare_recording.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/file_utils.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/drivers/power_switch.h"
#include "model/field/field.h"
#include "outbound/streams/nmea_outputs.h"
#include "outbound/web/web_state.h"
#include "outbound/web/web_state_rules.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/queued_call.h"

namespace {

// Reconnect and ReconnectSystem process events for this long between stopping the drivers and
// starting them again.
constexpr int kReconnectWaitMS = 1001;
// A switch answers within its time-outs (seconds); a peer that trickles bytes could hold it
// longer, and the activation must go on.
constexpr int kPowerSwitchPatienceMS = 30000;

// What a power switch's pool task hands back: Result and Error are written before Done is set.
struct PowerSwitchOutcome {
    // The task stores true with release ordering only after it has written Result or Error, and
    // the waiter loads with acquire ordering, so a waiter that reads true also sees those writes.
    // The outcome is shared, so the task can still write into it after the waiter has given up.
    std::atomic<bool> Done{false};
    // Stays swrNone when the switch call raised; Error then holds the message.
    TqelSwitchResult Result = swrNone;
    QString Error;
};

// Switches one outlet on a copy of its settings, so that the task needs nothing of the caller.
void StartPowerSwitchTask(std::shared_ptr<const TqelEPCConfig> aSwitch, bool aOn,
                          std::shared_ptr<PowerSwitchOutcome> anOutcome) {
    // The lambda holds its own shared pointers to the settings copy and the outcome. Both stay
    // alive while the task runs, even after SetPowerControls has returned on a close or a
    // time-out.
    QThreadPool::globalInstance()->start([aSwitch, aOn, anOutcome] {
        try {
            TqelExpertPowerControl control;
            control.setHostname(aSwitch->IPAddress());
            control.setPortNumber(aSwitch->PortNumber());
            control.setUserName(QStringLiteral("User"));
            control.setPassword(aSwitch->UserPassword());
            control.setUseOVhtml(aSwitch->UseOVhtml());
            anOutcome->Result = aOn ? control.SwitchOn() : control.SwitchOff();
        } catch (const std::exception& e) {
            // what() holds an Exception's message.
            anOutcome->Error = QString::fromUtf8(e.what());
        }
        // Reached after the task has written either a result or a caught exception's message, so
        // Done is never seen while both are still unset.
        anOutcome->Done.store(true, std::memory_order_release);
    });
}

// Wraps a number in double quotes for the log, for example 12 becomes "12".
QString Quoted(int32_t aValue) {
    return u'"' + QString::number(aValue) + u'"';
}

}  // namespace

// ---- Activation

void TQelvaniServerMainForm::SetSelectedField(int32_t aFieldID, int32_t aPreparationID,
                                              QString& aErrorText) {
    // Cleared first, so a caller sees empty text on success. Each early return below sets it,
    // except the returns taken on a close.
    aErrorText.clear();
    // The waits inside let events in: a second activation would run on half-built state.
    qel::ReentryGuard guard(FActivating);
    // A nested call, reached through the event processing inside the activation's waits, is
    // refused with a message instead of being run.
    if (!guard.Entered()) {
        aErrorText = qel::Translate("An activation is already running");
        return;
    }
    // The status display must not read half-built state; it runs again on every way out, and
    // a client's request that came in meanwhile runs next.
    FtimGUIUpdate.stop();
    // The destructor runs on every return from RunSetSelectedField and also during exception
    // unwinding. A held request is posted, not called, so it is handled from the event loop once
    // this activation has returned.
    struct AtExit {
        TQelvaniServerMainForm& form;
        ~AtExit() {
            if (!form.FClosed)
                form.FtimGUIUpdate.start();
            form.PostHeldActivationRequest();
        }
    } atExit{*this};
    RunSetSelectedField(aFieldID, aPreparationID, aErrorText);
}

// Refuses only while the startup sequence is past startNone. With startNone the activation goes
// ahead even during a recording or while clients get live data.
bool TQelvaniServerMainForm::ActivationRefused() const {
    return FMeasurementControl->GetStartUpSequence() != startNone &&
           (FServer->Recording() || FServer->NumberClientsLiveData() > 0);
}

void TQelvaniServerMainForm::RunSetSelectedField(int32_t aFieldID, int32_t aPreparationID,
                                                 QString& aErrorText) {
    TqelServerConfig& settings = *ServerConfig();
    LogServerMessage(QStringLiteral("SetSelectedField: Start Selecting Field %1 preparation: %2")
                         .arg(Quoted(aFieldID), Quoted(aPreparationID)));
    if (ActivationRefused()) {
        // busy holds the source text. The log line gets it as it is, while the client's warning
        // and aErrorText get the translated text.
        const char* busy =
            qel::TranslateLater("Cannot change field while recording or clients get live data");
        FServer->SendMessage(emtWarning, qel::Translate(busy));
        LogServerMessage(QStringLiteral("SetSelectedField: ") + QString::fromUtf8(busy));
        aErrorText = qel::Translate(busy);
        return;
    }

    FMeasurementControl->Clear();
    // The drivers' stop lets events in: a close may have begun there.
    if (FClosed)
        return;
    FServer->Clear();
    FStateVaruza->Clear();
    // This also sends the status to the clients and re-enables or disables the pitch and
    // preparation boxes.
    UpdateMeasurementStatus(imsInitializing);
    LogServerMessage(QStringLiteral("SetSelectedField: ServerConfig.GetFieldSettings(aFieldID)"));
    // FField points into the object that FFieldHandle holds, so the handle must stay assigned for
    // as long as FField is used.
    FFieldHandle = settings.GetFieldSettings(aFieldID);
    FField = FFieldHandle.get();
    if (!FField) {
        LogServerMessage(QStringLiteral("SetSelectedField: Field is not assigned"));
        aErrorText = qel::Translate("Field is not assigned");
        return;
    }

    LogServerMessage(QStringLiteral("SetSelectedField: Field assigned"));
    // The frames' auto-follow reads the definition in its waits: they let go of it first.
    DetachCameraFieldDefinitions();
    FFieldDef.reset();
    // (The transponder page, its tabs, the ZXY button and the base-station grid's address
    // column follow the pitch here; the active camera page is remembered.)
    ShowPitchPages();
    FServer->SetField(FField);
    FSelectedFieldID = aFieldID;
    // The box is set only when it differs, so an activation started from the box itself leaves it
    // as it is.
    if (FPitchBox.Value(-1) != aFieldID)
        FPitchBox.setValue(aFieldID);

    FMeasurementControl->MeasurementSystemAdd(FField);

    FSelectedPreparationID = aPreparationID;
    if (FPreparationBox.Value(-1) != aPreparationID)
        FPreparationBox.setValue(aPreparationID);
    qel::web::RqelActivationValues published;
    published.PreparationID = aPreparationID;
    published.PreparationText = FPreparationBox.Text();
    published.PitchID = aFieldID;
    published.PitchText = FPitchBox.Text();
    // (The cameras in use and the ball-tracking server join at their steps.)
    qel::web::FillActivatedState(*FStateVaruza, published);

    LogServerMessage(QStringLiteral("SetSelectedField: Get preparation by ID"));
    std::unique_ptr<TqeldbPrepareRecordings> preparations;
    TqelPrepareRecording* preparation = nullptr;
    // A preparation ID of 0, or no FPrepareRec, means no lookup at all. The activation then ends
    // below with the new pitch already given to the server and the control, and the status still
    // imsInitializing.
    if (FPrepareRec && FSelectedPreparationID != 0) {
        preparations = std::make_unique<TqeldbPrepareRecordings>(FDatabase.get());
        preparation = preparations->OpenPrc(FSelectedPreparationID);
    }
    if (!preparation) {
        LogServerMessage(qel::Translate("SetSelectedField: Preparation not found"));
        aErrorText = qel::Translate("Preparation not found");
        return;
    }

    AddRoamingFields(*preparation);
    FillTransponderGridFieldChoices();
    // (The LPM popup's items follow the systems here.)
    ShowSystemTabs();

    LogServerMessage(QStringLiteral("SetSelectedField: Get Preparation Transponders"));
    // preparations is non-null here, because preparation can only be set when preparations was
    // created.
    preparations->GetTPAndAntennaIDs(preparation);
    LogServerMessage(QStringLiteral("TransponderCount: %1").arg(preparation->TPCount()));
    LogServerMessage(QStringLiteral("SetSelectedField: Load camera setup"));
    preparations->GetCameraSetup(preparation);

    LogServerMessage(QStringLiteral("SetSelectedField: Create Transponder.ini"));
    FMeasurementControl->setPrepareRecording(preparation);
    LogServerMessage(QStringLiteral("SetSelectedField: Load Transponders"));
    FServer->SetPreparation(FMeasurementControl.get(), preparation);
    // Both now hold the new preparation: the old one may go.
    FActivePrepareRec = std::move(preparations);
    ReloadTransponderGrid();

    LoadFieldDefinition(*preparation);
    LogServerMessage(QStringLiteral("SetSelectedField: LiveCompilation=%1")
                         .arg(preparation->LiveVideoCompilation() ? QStringLiteral("True")
                                                                  : QStringLiteral("False")));
    FVideoCompilation->setDoLiveCompilation(preparation->LiveVideoCompilation());
    FVideoCompilation->SetSections(preparation->Sections());
    FTransponderGrid.setBasestationsMaximum(FField->NumberOfBaseStations());
    ActivateCameraFrames(*preparation);
    // The transponder grid's camera columns follow the frames in use.
    ShowTransponderGridCameraColumns();
    // Each of the next steps waits with events running, so a close may have begun in any of them.
    // The checks after each step stop the activation from going on with torn-down state.
    SetPowerControls();
    if (FClosed)
        return;
    RestartVideoPrograms();
    if (FClosed)
        return;
    ReconnectBallTracking();
    if (FClosed)
        return;
    // (The NMEA outputs of the preparation start here.)
    if (FFieldDef)
        InitializeNMEATransponders(FFieldDef.get(), *preparation);
    else
        FNMEAThreads->Clear();

    StartMeasurementControl();
    if (FClosed)
        return;

    LogServerMessage(
        QStringLiteral("SetSelectedField: Send current field settings to connected clients"));
    // Clients learn the new pitch and preparation together with the current status. At this point
    // the status is usually still imsInitializing.
    FServer->SendCurrentField(FSelectedFieldID, FSelectedPreparationID, FFMeasurementStatus,
                              FServer->RemainingRecordingTimeInMS(), FLPMErrorText);
    StartPosiStageNet();

    // Position data is purged only when a database is connected and the pitch stores live data.
    if (FDatabase && FDatabase->Connected() && FField->StoreLiveData()) {
        LogServerMessage(QStringLiteral("SetSelectedField: Truncate position data"));
        TqeldbRemoveOldPositionData::Execute(FDatabase.get(), Date(), true);
    }
    LogServerMessage(QStringLiteral("SetSelectedField: Finished"));
}

void TQelvaniServerMainForm::AddRoamingFields(TqelPrepareRecording& aPreparation) {
    const TqelServerConfig& settings = *ServerConfig();
    FServer->ClearRoamingFields();
    // A roaming pitch that has no settings is skipped without a message.
    for (int i = 0; i < aPreparation.RoamingPitchCount(); ++i) {
        TqelFieldSettings* roaming =
            settings.GetFieldSettings(aPreparation.GetRoamingPitch(i)).get();
        if (!roaming)
            continue;
        // Raises for a pitch that cannot roam; the activation ends there.
        FMeasurementControl->MeasurementSystemAdd(roaming);
        FServer->AddRoamingField(roaming);
    }
}

void TQelvaniServerMainForm::LoadFieldDefinition(TqelPrepareRecording& aPreparation) {
    const QString folder = ClientConfig()->FieldDir();
    // An empty or missing field file falls back to the configured default. For example, "a.fld"
    // absent from the folder becomes CamFieldDef. The check at the load repeats the test, because
    // the default itself may be empty or missing.
    if (aPreparation.FieldName().isEmpty() ||
        !QFileInfo(folder + aPreparation.FieldName()).isFile())
        aPreparation.setFieldName(ServerConfig()->CamFieldDef());

    LogServerMessage(
        QStringLiteral("SetSelectedField: Store live data=%1")
            .arg(FField->StoreLiveData() ? QStringLiteral("True") : QStringLiteral("False")));
    FServer->SetStoreLiveData(FField->StoreLiveData());
    FActivePrepareRec->GetExercises(&aPreparation);
    FWebServer->StorePreparedExercises(&aPreparation);

    const QString file = folder + aPreparation.FieldName();
    LogServerMessage(
        QStringLiteral("SetSelectedField: Load FieldDefinition File \"%1\"").arg(file));
    // When neither the chosen file nor the fallback exists, FFieldDef stays null. The camera and
    // NMEA steps later treat that as "no definition".
    if (!aPreparation.FieldName().isEmpty() && QFileInfo(file).isFile()) {
        FFieldDef = std::make_unique<TqelField>(file);
        LogServerMessage(QStringLiteral("SetSelectedField: FieldDefinition loaded"));
    } else {
        FFieldDef.reset();
        LogServerMessage(QStringLiteral("SetSelectedField: FieldDefinition not found"));
    }
}

void TQelvaniServerMainForm::SetPowerControls() {
    LogServerMessage(QStringLiteral("SetSelectedField: Check PowerControls"));
    const TqelServerConfig& settings = *ServerConfig();
    // Taken before the first wait: the settings and the pitch may change while events run.
    std::vector<std::pair<std::shared_ptr<const TqelEPCConfig>, int32_t>> switches;
    for (int i = 0; i < settings.ExpertPowerControlCount(); ++i) {
        auto copy = std::make_shared<TqelEPCConfig>();
        copy->Assign(*settings.GetExpertPowerControl(i));
        // The pitch decides each switch's wanted state. Only 0 (off) and 1 (on) lead to a switch
        // action; any other value leaves that outlet alone.
        const int32_t wanted = FField->GetPowerControlState(copy->DeviceName());
        switches.emplace_back(std::move(copy), wanted);
    }
    const auto report = [](const QString& aText) {
        qel::Dialogs().Message(qel::MessageKind::Error, qel::Translate("qelServer"), aText,
                               qel::mbOK, qel::mbOK);
    };
    for (const auto& [powerSwitch, wanted] : switches) {
        if (wanted != 0 && wanted != 1)
            continue;
        const bool on = wanted == 1;
        // A fresh outcome for each switch, so a late answer from an earlier task cannot be read as
        // this switch's result.
        auto outcome = std::make_shared<PowerSwitchOutcome>();
        QString error;
        try {
            StartPowerSwitchTask(powerSwitch, on, outcome);
            // Clients are served meanwhile; their activation requests wait for this one.
            qel::ProcessMessagesFor(kPowerSwitchPatienceMS, [&] {
                return outcome->Done.load(std::memory_order_acquire) || FClosed;
            });
            // On a close, nothing is reported and the task is left to finish into its own outcome.
            if (FClosed)
                return;
            // Not done after the wait means a message such as "No answer within 30 s" (30000 /
            // 1000). Any answer that comes later is never read.
            if (!outcome->Done.load(std::memory_order_acquire))
                error = qel::Translate("No answer within %1 s").arg(kPowerSwitchPatienceMS / 1000);
            else
                error = outcome->Error;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const QString name = powerSwitch->DeviceName();
        // An error is reported first. Only without one is the returned state compared with the
        // wanted state, so a switch that failed gets a single message.
        if (!error.isEmpty())
            report(qel::Format(qel::Translate("Error switching power device \"%s\", %s"),
                               {name, error}));
        else if (on && outcome->Result != swrPowerOn)
            report(qel::Format(qel::Translate("Power switch \"%s\" is not switched ON"), {name}));
        else if (!on && outcome->Result != swrPowerOff)
            report(qel::Format(qel::Translate("Power switch \"%s\" is not switched OFF"), {name}));
        // A modal dialog lets events in as well.
        if (FClosed)
            return;
    }
}

void TQelvaniServerMainForm::StartMeasurementControl() {
    LogServerMessage(QStringLiteral("SetSelectedField: LPM Controller stopping"));
    // The control is always stopped and FLPMState reset. It is started again only with remote
    // control enabled and a preparation ID other than -1.
    FMeasurementControl->Stop();
    FLPMState = startNone;
    // (Status-bar panel 4 is cleared here.)
    FStatusDisplay.Panel4Text.clear();
    if (FClosed)
        return;
    if (ServerConfig()->EnableRemoteControl() && FSelectedPreparationID != -1) {
        LogServerMessage(QStringLiteral("SetSelectedField: Data collector Clear"));
        LogServerMessage(QStringLiteral("SetSelectedField: Starting LPM Controller"));
        FMeasurementControl->Startup();
    }
}

// ---- Client requests and the supervision

void TQelvaniServerMainForm::RequestFieldActivation(int32_t aFieldID, int32_t aPreparationID) {
    // Only the latest IDs are kept. When several requests arrive before one is handled, each
    // posted message acts on the newest pair.
    FRequestedFieldID = aFieldID;
    FRequestedPreparationID = aPreparationID;
    // Never inside the socket event that brought the request.
    qel::PostMessage(this, UM_FIELD_ACTIVATION, 1, 0);
}

bool TQelvaniServerMainForm::event(QEvent* anEvent) {
    // Non-posted events go to QObject. Every posted message is reported as handled, including an
    // unknown wParam, and an exception from a handler is logged rather than passed into the event
    // loop.
    const qel::PostMessageEvent* message = qel::PostMessageEvent::From(anEvent);
    if (!message)
        return QObject::event(anEvent);
    try {
        if (message->Msg() == UM_FIELD_ACTIVATION && message->WParam() == 1)
            HandleActivationRequest();
        else if (message->Msg() == UM_SOCKET_STATE)
            HandleSocketState(static_cast<TSocketState>(message->WParam() & 0xFF),
                              message->LParam());
        else if (message->Msg() == UM_FIELD_ACTIVATION && message->WParam() == 20) {
            // The pointer form of any_cast yields null for a payload of another type, and such a
            // message is then ignored.
            if (const auto* request =
                    std::any_cast<TqelFollowAntennaIDsCallbackRecord>(&message->Payload()))
                HandleFollowList(*request);
        }
        // (wParam 22 comes with the camera services.)
        else if (message->Msg() == UM_FIELD_ACTIVATION && message->WParam() == 22)
            HandleZoom(static_cast<int32_t>(message->LParam() & 0xFFFF),
                       static_cast<int32_t>((message->LParam() >> 16) & 0xFFFF));
    } catch (const std::exception& e) {
        LogServerMessage(QStringLiteral("WndProc: %1").arg(qel::DescribeException(e)));
    }
    return true;
}

void TQelvaniServerMainForm::HandleActivationRequest() {
    if (!FServer || !FMeasurementControl || FDestroyed)
        return;
    // While an activation or a stop runs, the request is only flagged. PostHeldActivationRequest
    // posts it again once both are over.
    if (FActivating || FStopping) {
        FActivationRequestPending = true;
        return;
    }
    LoadPreparations(FRequestedFieldID);
    // An already activated or recording measurement is not rebuilt; the client just gets the
    // current status.
    if (FFMeasurementStatus == imsActivated || FFMeasurementStatus == imsRecording) {
        FServer->SendActivateMeasurementState(FFMeasurementStatus);
        return;
    }
    FActivationTicks = kActivationTicks;
    UpdateMeasurementStatus(imsInitializing);
    FNumberMissedPackages = 0;
    // A real field switch happens only when the configuration requires field selection, nothing is
    // recording, no client gets live data and the operator has not activated manually. Otherwise
    // the request only waits for readiness.
    if (ServerConfig()->FieldSelectionRequired() && !FServer->Recording() &&
        FServer->NumberClientsLiveData() == 0 && !FManualActivated) {
        QString ignored;
        try {
            // Error text from SetSelectedField is dropped. Only an exception is logged and
            // answered right away with the current status.
            SetSelectedField(FRequestedFieldID, FRequestedPreparationID, ignored);
        } catch (const std::exception& e) {
            LogServerMessage(
                QStringLiteral("RequestFieldActivation: %1").arg(qel::DescribeException(e)));
            FServer->SendActivateMeasurementState(FFMeasurementStatus);
            return;
        }
    }
    CheckActivationComplete();
    // Still initializing after the check means the timer polls readiness and counts down
    // FActivationTicks.
    if (FFMeasurementStatus == imsInitializing)
        FtmrMeasurementActivation.start();
}

void TQelvaniServerMainForm::HoldActivationsDuring(const std::function<void()>& aStop) {
    struct Release {
        TQelvaniServerMainForm& form;
        bool outer;
        ~Release() {
            if (!outer)
                return;
            form.FStopping = false;
            form.PostHeldActivationRequest();
        }
    } release{*this, !FStopping};
    FStopping = true;
    aStop();
}

void TQelvaniServerMainForm::PostHeldActivationRequest() {
    if (!FActivationRequestPending || FStopping || FDestroyed)
        return;
    // The flag is cleared before posting, so one held request leads to exactly one posted message.
    FActivationRequestPending = false;
    qel::PostMessage(this, UM_FIELD_ACTIVATION, 1, 0);
}

qel::ActivationConditions TQelvaniServerMainForm::CurrentActivationConditions() const {
    qel::ActivationConditions conditions;
    conditions.RemoteControl = ServerConfig()->EnableRemoteControl();
    conditions.LPMState = FLPMState;
    const TqelServerConfig& settings = *ServerConfig();
    conditions.VideoServerEnabled = settings.DomeControlEnabled();
    conditions.VideoServerConnected = FVideoState == wsConnected;
    conditions.FFmpegRecording = settings.VideoRecording();
    conditions.RecordingServerUsed = settings.UseVideoRecordingServer();
    conditions.RecordingServerConnected = FRecordingServer && FRecordingServer->IsConnected();
    return conditions;
}

void TQelvaniServerMainForm::CheckActivationComplete() {
    if (FFMeasurementStatus != imsInitializing)
        return;
    // Readiness depends on the snapshot of remote control, LPM state and the video and recording
    // server connections taken by CurrentActivationConditions.
    if (!qel::ActivationReady(CurrentActivationConditions()))
        return;
    FtmrMeasurementActivation.stop();
    UpdateMeasurementStatus(imsActivated);
    if (FServer)
        FServer->SendActivateMeasurementState(imsActivated);
}

void TQelvaniServerMainForm::tmrMeasurementActivationTimer() {
    CheckActivationComplete();
    // CheckActivationComplete may just have finished the activation and stopped the timer.
    if (FFMeasurementStatus != imsInitializing || !FtmrMeasurementActivation.isActive())
        return;
    const qel::ActivationConditions conditions = CurrentActivationConditions();
    // Each tick with ticks left sends progress and then counts down. Starting from 2, the first
    // two ticks send progress with 2 and then 1, and the third tick sends the expiry answers and
    // sets imsIdle.
    if (FActivationTicks <= 0) {
        FtmrMeasurementActivation.stop();
        if (FServer) {
            for (const TqelMeasurementStatus answer : qel::ActivationExpiryAnswers(conditions))
                FServer->SendActivateMeasurementState(answer);
        }
        UpdateMeasurementStatus(imsIdle);
        return;
    }
    if (FServer) {
        for (const qel::ActivationProgressMessage& message :
             qel::ActivationProgress(conditions, FActivationTicks))
            FServer->SendMessage(message.Type, message.Text);
    }
    --FActivationTicks;
}

bool TQelvaniServerMainForm::PitchBoxMayChange() const {
    const TqelServerConfig& settings = *ServerConfig();
    return settings.MeasurementPitchCanChange() && settings.FieldSelectionRequired();
}

void TQelvaniServerMainForm::UpdateMeasurementStatus(TqelMeasurementStatus aStatus) {
    FFMeasurementStatus = aStatus;
    if (FServer)
        FServer->SendMeasurementState(aStatus, FServer->RemainingRecordingTimeInMS());
    // Statuses ordered above imsInitializing only reach the clients. The view fields below keep
    // their values.
    if (aStatus > imsInitializing)
        return;
    FActivateButtonVisible = aStatus == imsNone || aStatus == imsIdle;
    if (FActivateButtonVisible)
        FLPMStatusText = qel::Translate("Measurement selection not activated");
    FLPMErrorText.clear();
    // The pitch box also needs the configuration to allow pitch changes with field selection
    // required, while the preparation box depends only on the status.
    FPitchBox.setEnabled(FActivateButtonVisible && PitchBoxMayChange());
    FPreparationBox.setEnabled(FActivateButtonVisible);
    FRecordButtonText =
        aStatus == imsRecording ? qel::Translate("Stop Rec") : qel::Translate("Start Rec");
    emit ViewChanged();
}

// ---- Operator actions

void TQelvaniServerMainForm::btnActivateFieldClick() {
    // ItemIndex below zero means no pitch is chosen in the box.
    if (FActivating || FStopping || FPitchBox.ItemIndex() < 0)
        return;
    QString ignored;
    try {
        SetSelectedField(FPitchBox.Value(-1), FPreparationBox.Value(-1), ignored);
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("Activate"), e);
    }
    // Set after the try, so it holds whether the activation succeeded or not. Client requests then
    // skip the field switch, and deactivation keeps the drivers running.
    FManualActivated = true;
}

void TQelvaniServerMainForm::btnDeactivateFieldClick() {
    if (FActivating || FStopping || !FServer)
        return;
    if (FServer->NumberClientsLiveData() > 0) {
        qel::Dialogs().Message(
            qel::MessageKind::Information, qel::Translate("qelServer"),
            qel::Translate("Measuremnt can't be beactivated while there are clients getting live "
                           "data"),
            qel::mbOK, qel::mbOK);
        return;
    }
    // Cleared before deactivating, so the branch that stops the drivers and releases the cameras
    // runs.
    FManualActivated = false;
    DeactivateMeasurement();
}

// Returns true when a server exists and no client gets live data, false while an activation runs
// or live clients remain.
bool TQelvaniServerMainForm::DeactivateMeasurement() {
    const auto log = [this](const char* aStep) {
        LogServerMessage(QStringLiteral("TQelvaniServerMainForm.DeactivateMeasurement: ") +
                         QString::fromUtf8(aStep));
    };
    log("Begin");
    // An activation's waits let stops and client logouts in: they must not stop the drivers it
    // is building, nor send imsIdle before its own status.
    if (FActivating) {
        log("An activation is running, nothing deactivated");
        log("End");
        return false;
    }
    const bool result = FServer && FServer->NumberClientsLiveData() == 0;
    if (result) {
        // The recording's save and the drivers' stop let events in.
        HoldActivationsDuring([&] {
            log("No Clients with Live data");
            if (FServer->Recording())
                FServer->StopRecording();
            // (The NMEA and PosiStageNet outputs end here.)
            FPSN.reset();
            FNMEAThreads->Clear();
            // After a manual activation, only the recording and the outputs end. The drivers,
            // cameras and status stay as they are.
            if (!FManualActivated) {
                log("Not manual activated");
                // (Each camera frame's follow list is cleared and the frame marked unused here.)
                ReleaseCameraFrames();
                UpdateMeasurementStatus(imsIdle);
                if (FMeasurementControl) {
                    log("LPMControl.Stop");
                    FMeasurementControl->Stop();
                }
                RequestBallTrackingStop();
                log("SendMeasurementState");
                // The status goes out a second time, now with 0 as the remaining recording time.
                FServer->SendMeasurementState(FFMeasurementStatus, 0);
            }
            // Old files are cleaned in both the manual and the non-manual case.
            CleanOldFiles();
        });
    }
    log("End");
    return result;
}

void TQelvaniServerMainForm::CleanOldFiles() {
    const TqelServerConfig& settings = *ServerConfig();
    // An injected FTrash replaces moving the file to the recycle bin.
    const qel::TrashFile trash = FTrash ? FTrash : qel::TrashFile(DeleteFileToRecycleBin);
    const auto log = [this](const QString& aLine) { LogServerMessage(aLine); };
    if (settings.CleanupLPMFiles()) {
        qel::CleanDirectory(settings.LPMSavePath(),
                            {QStringLiteral("*.lpm"), QStringLiteral("*.log")}, 2, Now(), trash,
                            log);
    }
    if (settings.CleanupVideo())
        qel::CleanDirectory(settings.VideoDir(), {QStringLiteral("*.mp4")}, 7, Now(), trash, log);
}

void TQelvaniServerMainForm::Reconnect() {
    if (!FMeasurementControl)
        return;
    HoldActivationsDuring([this] {
        FMeasurementControl->Stop();
        qel::ProcessMessagesFor(kReconnectWaitMS);
        // The control is checked again, because the wait may have ended in a close.
        if (FMeasurementControl && !FClosed)
            FMeasurementControl->Startup();
    });
}

void TQelvaniServerMainForm::ReconnectSystem(int32_t anIndex) {
    // The QPointer turns null if the driver object is destroyed during the stop or the wait.
    QPointer<TqelMeasurementSystem> system =
        FMeasurementControl ? FMeasurementControl->GetMeasurementSystem(anIndex) : nullptr;
    if (!system)
        return;
    HoldActivationsDuring([&] {
        system->Stop();
        qel::ProcessMessagesFor(kReconnectWaitMS);
        // The stop and the wait may have cleared the control, and freed the driver.
        if (system && FMeasurementControl && !FClosed &&
            FMeasurementControl->GetMeasurementSystem(anIndex) == system)
            system->Initialize();
    });
}

// ---- Server connections

void TQelvaniServerMainForm::HandleSocketState(TSocketState aState, int64_t aSource) {
    // Only non-connected states from source 0 are stored directly. A connected state is taken from
    // the video client by tmrVideoStateTimer, which is started only for wsConnected.
    if (aSource == 0 && aState != wsConnected)
        FVideoState = aState;
    FtmrVideoState.stop();
    const int32_t image = qel::VideoServerImageIndex(aState, FVideoServerImage);
    if (aState == wsConnected && !FDestroyed)
        FtmrVideoState.start();
    // The view is told only when the image index actually changes.
    if (image != FVideoServerImage) {
        FVideoServerImage = image;
        emit ViewChanged();
    }
}

void TQelvaniServerMainForm::tmrVideoStateTimer() {
    // Stopped first, so each connected report causes one check.
    FtmrVideoState.stop();
    if (!FServer || !FVideoClient || !FRecordingServer)
        return;
    if (FVideoClient->Connected()) {
        FVideoState = FVideoClient->State();
        FServer->SendMessage(emtInformation,
                             qel::Translate("Connection to video server established"));
        // A recording already running on the server is resumed on the reconnected video server.
        if (FServer->Recording())
            FVideoClient->StartRecording();
        CheckActivationComplete();
    }
    if (ServerConfig()->UseVideoRecordingServer() && FRecordingServer->IsConnected()) {
        FServer->SendMessage(emtInformation,
                             qel::Translate("Connection to recording server established"));
        CheckActivationComplete();
    }
}

// ---- IqelMeasurementControlCallBack

void TQelvaniServerMainForm::status(int32_t aSystemIndex, int32_t aMessageID,
                                    const QString& aText) {
    // Headless, the status line the window would show goes to the measurement system log.
    if (FHeadless && FMeasurementSystemLog)
        FMeasurementSystemLog->AddText(QStringLiteral("State: ") + aText);
    FLPMStatusText = aText;
    // The field status shows only the current system tab's text, while FLPMStatusText takes every
    // system's text.
    if (aSystemIndex == FCurrentSystemTab)
        FFieldStatusText = aText;
    emit ViewChanged();
}

void TQelvaniServerMainForm::error(int32_t aSystemIndex, int32_t aMessageID, const QString& aText) {
    if (FHeadless && FMeasurementSystemLog)
        FMeasurementSystemLog->AddText(QStringLiteral("Err: %1: %2").arg(aMessageID).arg(aText));
    // Clients receive every error with its message ID in front, for example "12: text".
    if (FServer)
        FServer->SendMessage(emtError, QStringLiteral("%1: %2").arg(aMessageID).arg(aText));
    FLPMErrorText = aText;
    if (aSystemIndex == FCurrentSystemTab)
        FFieldErrorText = aText;
    emit ViewChanged();
}

void TQelvaniServerMainForm::stateChanged(int32_t aSystemIndex, TqelStartupSequence aState) {
    // One system's report says little with roaming pitches: the measurement runs when the
    // slowest of them does.
    const TqelStartupSequence state =
        FMeasurementControl ? FMeasurementControl->GetStartUpSequence() : aState;
    // Only a change is acted on, and only the change to startRunning informs clients and checks
    // the activation.
    if (state == FLPMState)
        return;
    FLPMState = state;
    if (state != startRunning)
        return;
    if (FServer)
        FServer->SendMessage(emtInformation, qel::Translate("LPM Server measurement started"));
    CheckActivationComplete();
}

void TQelvaniServerMainForm::event(TqelMeasurementSystem* aSender, uint8_t anEventCode,
                                   int32_t aParameter) {
    constexpr uint8_t kTagDataReceived = 6;
    // The reply to GetTagData, requested by the ZXY tags button, arrives here. Only a ZXY sender's
    // tag data stores the transponders' MAC addresses.
    if (anEventCode == kTagDataReceived && FServer && aSender && aSender->Field() &&
        aSender->Field()->SystemType() == mstZXY)
        FServer->SaveTranspondersMacAddress();
}
