/*
 * Implements the server's root object: it builds and tears down the measurement control, client
 * server, web server, database and logs, applies the server configuration to the pitch,
 * preparation and ball-tracking choice lists, and answers the callbacks of the database,
 * measurement control and client server. FormCreate must run before FormClose and FormDestroy,
 * which both do nothing without it. FormClose stores the layout and ends activity; FormDestroy,
 * also run by the destructor, frees the parts in an order that keeps the antenna list and the
 * database alive until their users are gone. Log text from other threads is queued to the main
 * thread.
 */
#include "app/main_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "app/program_priority.h"
#include "app/published_state.h"
#include "app/putty_tools.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/servers/ball_tracking_client.h"
#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/video_server_client.h"
#include "database/database.h"
#include "database/measurement_pitches.h"
#include "database/prepare_recording.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/relative_paths.h"
#include "foundation/system/version_info.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/gauss_weight_table.h"
#include "model/field/field.h"
#include "outbound/feeds/recorder_feed_factories.h"
#include "outbound/streams/nmea_outputs.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "shared/timeout_manager.h"

namespace {

// Period of the GUI update timer, started at the end of FormCreate and stopped on close.
constexpr int kGUIUpdateIntervalMS = 500;

#ifdef NDEBUG
// Kept untranslated here; FormCreate translates it when it appends it to the caption.
constexpr const char* kBuildType = qel::TranslateLater("Release");
#else
constexpr const char* kBuildType = qel::TranslateLater("Debug");
#endif

// The program in the folder its files are kept beside: a test points that folder elsewhere.
QString ProgramFile() {
    // Only the file name is kept from the running program's path; the folder comes from
    // ExecutableFolder, e.g. /tmp and /opt/q/qelServer give /tmp/qelServer.
    return QDir(qel::ExecutableFolder())
        .filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

}  // namespace

// Only sets intervals and connects timers and choice lists; FormCreate starts the GUI update
// timer, and FormClose stops all four timers. The video-state timer fires once, 100 ms after each
// start.
TQelvaniServerMainForm::TQelvaniServerMainForm(QObject* aParent) : QObject(aParent) {
    FtimGUIUpdate.setInterval(kGUIUpdateIntervalMS);
    connect(&FtimGUIUpdate, &QTimer::timeout, this, [this] { timGUIUpdateTimer(); });
    connect(&FPitchBox, &qel::ChoiceList::ChoiceChanged, this, [this] { PitchChosen(); });
    connect(&FPresetBox, &qel::ChoiceList::ChoiceChanged, this,
            [this] { BallTrackingPresetChosen(); });
    FtmrMeasurementActivation.setInterval(kActivationIntervalMS);
    connect(&FtmrMeasurementActivation, &QTimer::timeout, this,
            [this] { tmrMeasurementActivationTimer(); });
    FtmrVideoState.setInterval(100);
    FtmrVideoState.setSingleShot(true);
    connect(&FtmrVideoState, &QTimer::timeout, this, [this] { tmrVideoStateTimer(); });
    FtmrVideorecording.setInterval(kVideoRecordingIntervalMS);
    connect(&FtmrVideorecording, &QTimer::timeout, this, [this] { tmrVideorecordingTimer(); });
    FRecordButtonText = qel::Translate("Start Rec");
    WireTransponderGrid();
}

TQelvaniServerMainForm::~TQelvaniServerMainForm() {
    // The database must not report to a root that is going.
    ReleaseReferences();
    // FormDestroy does nothing if FormCreate never ran or it already ran, so an earlier explicit
    // call is not repeated.
    FormDestroy();
}

void TQelvaniServerMainForm::FormCreate() {
    // FCreated makes a second call a no-op, and FormClose and FormDestroy check it so that they
    // skip a root that was never created.
    if (FCreated)
        return;
    FCreated = true;
    // (The NTP time check starts here in a pool task.)
    StartNTPCheck();
    // (The NMEA thread list and the PosiStageNet thread are made here.)
    FNMEAThreads = std::make_unique<qel::NmeaOutputs>(this);
    // The server log does not exist yet: a refusal waits for it.
    QString priorityRefusal;
    // FRaisePriority, when set, replaces qel::RaiseProgramPriority.
    const PriorityRaise raisePriority =
        FRaisePriority ? FRaisePriority : PriorityRaise(qel::RaiseProgramPriority);
    raisePriority([&priorityRefusal](const QString& aText) { priorityRefusal = aText; });
    qel::LinkPuttyTools(qel::ExecutableFolder());
    // From here this form receives the database manager callbacks below; FormDestroy resets the
    // manager only if it still points at this form.
    DatabaseManager = this;

    // The activation state starts empty: no field, no handle, and -1 for the selected pitch and
    // preparation, the same -1 the choice lists are read with when nothing is chosen.
    UpdateMeasurementStatus(imsNone);
    FLPMStatusText = qel::Translate("Measurement selection not activated");
    FLPMErrorText.clear();
    FField = nullptr;
    FFieldHandle.reset();
    FSelectedFieldID = -1;
    FSelectedPreparationID = -1;
    FPreparationBox.setValue(-1);

    // The names are the titles of the log windows and the entries of the "Logs" menu.
    FMeasurementSystemLog =
        std::make_unique<TqelShowTextDialog>(qel::Translate("Measurement System log"));
    FBallTrackingLog = std::make_unique<TqelShowTextDialog>(qel::Translate("BallTracking Log"));
    FVideoServerLog = std::make_unique<TqelShowTextDialog>(qel::Translate("Video server log"));
    FLPMServerLog = std::make_unique<TqelShowTextDialog>(qel::Translate("Server log"));
    // A log file that cannot be opened is reported but does not stop the start; ReportToOperator
    // then also writes to stderr, because no file is open.
    try {
        FLPMServerLog->setLogToFile(ServerLogFileName(ProgramFile()));
    } catch (const std::exception& e) {
        ReportToOperator(QStringLiteral("Server log file: %1").arg(qel::DescribeException(e)));
    }
    // Only a headless server writes the measurement system log to a file; log() then also fills it
    // whatever the configuration says.
    if (FHeadless) {
        try {
            FMeasurementSystemLog->setLogToFile(
                LogFileBeside(ProgramFile(), QStringLiteral("MeasurementSystem")));
        } catch (const std::exception& e) {
            ReportToOperator(
                QStringLiteral("Measurement system log file: %1").arg(qel::DescribeException(e)));
        }
    }
    if (!priorityRefusal.isEmpty())
        ReportToOperator(priorityRefusal);
    FLastGUIError.clear();

    FDatabase = std::make_unique<TqelDatabase>(this);
    FRoleChoices = {{qel::Translate("Transponder"), 0},
                    {qel::Translate("Ball"), 1},
                    {qel::Translate("Varuza"), 5}};
    // (The camera frame list is made here.)
    FCameras.clear();
    // FCameraFrames may already point at frames set before FormCreate; only when it is null does
    // the form use its own.
    FOwnCameraFrames = qel::MakeCameraFrames(FCameras);
    if (!FCameraFrames)
        FCameraFrames = FOwnCameraFrames.get();

    const TVersionInfo& version = qel::VersionInfo();
    FCaption = QStringLiteral("%1 - v%2.%3.%4.%5")
                   .arg(qel::Translate("qelServer"))
                   .arg(version.Major())
                   .arg(version.Minor())
                   .arg(version.Release())
                   .arg(version.Build());
    FCopyright = version.LegalCopyright();

    // The measurement control gets FMeasurementSystemFactory as it stands before FormCreate, and
    // reports back through this form's callbacks.
    FMeasurementControl =
        std::make_unique<TqelMeasurementControl>(nullptr, FMeasurementSystemFactory);
    FMeasurementControl->setCallback(this);
    FCaption += u' ' + qel::Translate(kBuildType);

    FServer = std::make_unique<TqelLPMServer>();
    FServer->setCallback(this);
    FServer->Recorder()->setFeeds(qel::ProgramRecorderFeeds());
    FWebServer = std::make_unique<TqelWebInterfaceServer>(this);
    FStateVaruza = std::make_unique<TqelStateVaruza>();
    FStateVaruza->FLPMSystems.AddLPMSystem(0, QString());
    CreateServerClients();

    // Each step is skipped once the root is closed, and an exception in one is reported while the
    // start goes on with the next, so a failed configuration still starts the data collector.
    RunStartStep(QStringLiteral("ApplyServerConfig"), [this] { ApplyServerConfig(); });
    RunStartStep(QStringLiteral("data collector"), [this] { FServer->start(); });
    // A failure to listen is logged by the web interface itself.
    if (!FClosed)
        FWebServer->Start(ServerConfig()->WebServerInterfacePort(),
                          ServerConfig()->CreateQelfile());
    // A signal handled in a wait above closed the root: nothing more may start.
    if (FClosed)
        return;
    RestoreTransponderGridColumns();
    emit LayoutRestoreRequested();
    FtimGUIUpdate.start();
    // Video and dome control start on their own only when no pitch has to be chosen first.
    if (ServerConfig()->AutoStartVideo() && !ServerConfig()->FieldSelectionRequired()) {
        StartVideoProgram(false);
        StartDomeControlProgram();
    }
    if (ServerConfig()->AutoActivateDefaultPreparation())
        btnActivateFieldClick();
    // Checked again because the steps above can end in a close; the timeout manager then never
    // starts.
    if (FClosed)
        return;
    RunStartStep(QStringLiteral("TimeoutManager"), [] { TimeOutManager()->start(); });
    emit ViewChanged();
}

// Logs the step's name first, so the log shows which step was running if it throws; a closed root
// runs nothing.
void TQelvaniServerMainForm::RunStartStep(const QString& aName,
                                          const std::function<void()>& aStart) {
    if (FClosed)
        return;
    LogServerMessage(QStringLiteral("FormCreate: Start %1").arg(aName));
    try {
        aStart();
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("FormCreate: ") + aName, e);
    }
}

// Logs the failure and shows it in an error box; the box text is translated, the log text is not.
void TQelvaniServerMainForm::ReportFailure(const QString& aContext, const std::exception& anError) {
    const QString reason = qel::DescribeException(anError);
    ReportToOperator(QStringLiteral("%1 failed (%2)").arg(aContext, reason));
    qel::Dialogs().Message(qel::MessageKind::Error, qel::Translate("qelServer"),
                           qel::Translate("%1 failed: %2").arg(aContext, reason), qel::mbOK,
                           qel::mbOK);
}

// Text goes to the server log and, while that log has no file, to stderr as well, so early
// failures are not lost.
void TQelvaniServerMainForm::ReportToOperator(const QString& aText) {
    LogServerMessage(aText);
    if (!ServerLogFileOpen())
        std::fprintf(stderr, "%s\n", qUtf8Printable(aText));
}

bool TQelvaniServerMainForm::ServerLogFileOpen() const {
    return FLPMServerLog && !FLPMServerLog->LogToFile().isEmpty();
}

// An unforced close is refused while recording or while any client receives live data; a forced
// close, or one before the client server exists, is always allowed.
bool TQelvaniServerMainForm::FormCloseQuery(bool aForced) {
    if (aForced || !FServer)
        return true;
    if (FServer->Recording() || FServer->NumberClientsLiveData() > 0) {
        qel::Dialogs().Message(qel::MessageKind::Warning, qel::Translate("qelServer"),
                               qel::Translate("You can't close while recording or clients with "
                                              "live data"),
                               qel::mbOK, qel::mbOK);
        return false;
    }
    return true;
}

void TQelvaniServerMainForm::FormClose() {
    // Runs once, and only after FormCreate; setting FClosed at once stops RunStartStep and the
    // rest of FormCreate if the close comes while it still runs.
    if (FClosed || !FCreated)
        return;
    FClosed = true;
    // OnClosing runs first, so main's refusal of new outside programs is in place before anything
    // below stops.
    if (OnClosing)
        OnClosing();
    LogServerMessage(QStringLiteral("FormClose: Start"));
    // The layout is stored before the timers and services stop, while the window still exists.
    StoreTransponderGridColumns();
    emit LayoutStoreRequested();
    FtimGUIUpdate.stop();
    FtmrMeasurementActivation.stop();
    FtmrVideoState.stop();
    FtmrVideorecording.stop();
    LogServerMessage(QStringLiteral("FormClose: Stop data collector"));
    // A failure to stop the data collector is only logged, so the recording server, ball tracking,
    // cameras and video client still stop.
    try {
        FServer->stop();
    } catch (const std::exception& e) {
        LogServerMessage(QStringLiteral("FormClose: %1").arg(qel::DescribeException(e)));
    }
    StopRecordingServer();
    StopBallTracking();
    LogServerMessage(QStringLiteral("FormClose: Finalize Cameras"));
    FinalizeCameraFrames();
    StopVideoClient();
    LogServerMessage(QStringLiteral("FormClose: Finished"));
}

void TQelvaniServerMainForm::CloseForced() {
    // A forced close skips the recording and live-data check: FormCloseQuery(true) always returns
    // true.
    if (FormCloseQuery(true))
        FormClose();
    // Every loop ends, a dialog's too (a quit would ask the windows, and a message box
    // refuses); FormCreate and main see the close and go no further.
    QCoreApplication::exit(0);
}

void TQelvaniServerMainForm::FormDestroy() {
    if (FDestroyed || !FCreated)
        return;
    // A recording still running must end while the database it saves through exists.
    FormClose();
    FDestroyed = true;
    LogServerMessage(QStringLiteral("FormDestroy: Start"));
    FtimGUIUpdate.stop();
    HoldActivationsDuring([this] { FMeasurementControl->Stop(); });
    LogServerMessage(QStringLiteral("FormDestroy: LPMControl stopped"));
    // The timeout manager may be absent, so it is checked before it is stopped.
    if (TlpmTimeOutManager* manager = TimeOutManager())
        manager->stop();
    LogServerMessage(QStringLiteral("FormDestroy: TimeoutManager Stopped"));
    if (FVideoCompilation) {
        FVideoCompilation.reset();
        LogServerMessage(QStringLiteral("FormDestroy: VideoCompilation Freed"));
    }
    if (FMeasurementPitches) {
        FMeasurementPitches.reset();
        LogServerMessage(QStringLiteral("FormDestroy: FMeasurementPitches Freed"));
    }
    // The client server must not keep the activated preparation past its accessor.
    if (FServer)
        FServer->SetPreparation(FMeasurementControl.get(), nullptr);
    FActivePrepareRec.reset();
    if (FPrepareRec) {
        FPrepareRec.reset();
        LogServerMessage(QStringLiteral("FormDestroy: FPrepareRec Freed"));
    }
    // The database goes only after everything above that reads or saves through it: FormClose
    // ended the recording, and the preparation and pitch lists are freed.
    if (FDatabase) {
        FDatabase.reset();
        LogServerMessage(QStringLiteral("FormDestroy: FDatabase Freed"));
    }
    FBallTrackingClient.reset();
    LogServerMessage(QStringLiteral("FormDestroy: FBallTrackingClient Freed"));
    FVideoClient.reset();
    LogServerMessage(QStringLiteral("FormDestroy: FVideoClient Freed"));
    // The frames' follow lists point into the client server's antenna list: they go first.
    FreeCameraFrames();
    LogServerMessage(QStringLiteral("FormDestroy: FCameras Freed"));
    // The PosiStageNet thread reads the client server's antenna list: it ends first.
    FPSN.reset();
    // The NMEA threads read the client server's antenna list: they end before it goes.
    if (FNMEAThreads)
        FNMEAThreads->Clear();
    FServer.reset();
    LogServerMessage(QStringLiteral("FormDestroy: FServer Freed"));
    FRecordingServer.reset();
    LogServerMessage(QStringLiteral("FormDestroy: FRecordingServer Freed"));
    if (FFieldDef) {
        FFieldDef.reset();
        LogServerMessage(QStringLiteral("FormDestroy: FFieldDef Freed"));
    }
    LogServerMessage(QStringLiteral("FormDestroy: Finished"));
    FWebServer.reset();
    FStateVaruza.reset();
    // (The NMEA threads and the PosiStageNet thread are freed here.)
    FNMEAThreads.reset();
    // Freed near the end; the measurement control's callbacks point at this form.
    FMeasurementControl.reset();
    // DatabaseManager is reset only if no other object has taken it over since FormCreate.
    if (DatabaseManager.get() == this)
        DatabaseManager.reset();
}

// Order matters: the database connects first because the pitch rows are matched against it, which
// sets each field's FieldID that the pitch box then lists; the ball-tracking servers follow the
// box's choice, or -1 when it is empty.
void TQelvaniServerMainForm::ApplyServerConfig() {
    TqelServerConfig& settings = *ServerConfig();
    ConnectDatabase();
    FDatabaseHint = FDatabase->Catalogus();
    SetUpTransponderGridColumns();
    ClientConfig()->loadFromIni(settings.ClientIni());
    MatchPitchRows();
    FillPitchBox();
    UpdateBallTrackingServers(FPitchBox.Value(-1));
    // The selection group shows only with a connected database and remote control enabled; the
    // pitch box is enabled only when the pitch may change and must be chosen.
    FSelectionGroupVisible = FDatabase->Connected() && settings.EnableRemoteControl();
    FPitchBox.setEnabled(settings.MeasurementPitchCanChange() && settings.FieldSelectionRequired());
    // (The camera pages are rebuilt and re-initialised here.)
    RebuildCameraFrames();
    BuildGaussWeightTable(settings.PositionSensitivity());
    ShowTransponderGridCameraColumns();
    ApplyVideoServerConfig();
    FRecordButtonVisible = settings.CreateQelfile();
    ApplyRecordingServerConfig();
    // The NTP check restarts only when the configured time server differs from FNTPServer.
    if (FNTPServer != settings.NTPTimeServer())
        StartNTPCheck();
    FillVisibleToChoices();
    if (FWebServer)
        FWebServer->AfterConfigChanged();
    emit ViewChanged();
}

void TQelvaniServerMainForm::ConnectDatabase() {
    QString error;
    FDatabase->Initialize(ServerConfig()->DatabaseConnectionString(), false, false, error, nullptr,
                          false);
    // Initialize reports through ConnectResult, a set of flags: an error drops the preparation and
    // pitch lists and tells the operator, and without a connection nothing more happens.
    const TSetOfqelDBInitResult result = FDatabase->ConnectResult();
    if (result.contains(dbinitError)) {
        LogServerMessage(QStringLiteral("ApplyServerConfig: %1").arg(FDatabase->ConnectionError()));
        FPrepareRec.reset();
        FMeasurementPitches.reset();
        qel::Dialogs().Message(qel::MessageKind::Error, qel::Translate("qelServer"),
                               qel::Translate("Could not connect to the database. Please setup "
                                              "the right connection and try again"),
                               qel::mbOK, qel::mbOK);
        return;
    }
    if (!result.contains(dbinitConneted))
        return;
    // The lists are made once per database object, and are cleared rather than remade when the
    // result says the database changed.
    if (!FPrepareRec)
        FPrepareRec = std::make_unique<TqeldbPrepareRecordings>(FDatabase.get());
    if (!FMeasurementPitches)
        FMeasurementPitches = std::make_unique<TqelDBMeasurementPitches>(FDatabase.get());
    if (result.contains(dbinitChangedDB)) {
        FPrepareRec->Clear();
        FMeasurementPitches->Clear();
    }
    // An older database still connects; the operator is only warned, with the database's own text.
    if (result.contains(dbinitDBOlder)) {
        qel::Dialogs().Message(qel::MessageKind::Warning, qel::Translate("qelServer"),
                               FDatabase->ConnectionError(), qel::mbOK, qel::mbOK);
    }
}

// Gives each configured pitch a database row, found by its name or newly made, and copies the
// row's MPTid into the field's FieldID, which the pitch box and ball-tracking lookups use. Rows
// are activated by the remote-control rules below and saved only when modified and active.
void TQelvaniServerMainForm::MatchPitchRows() {
    if (!FMeasurementPitches)
        return;
    TqelServerConfig& settings = *ServerConfig();
    FMeasurementPitches->GetAll(false);
    for (int i = 0; i < settings.FieldSettingsCount(); ++i) {
        const std::shared_ptr<TqelFieldSettings> field = settings.FieldSettings(i);
        const QString name = field->FieldName();
        TqelMeasurementPitch* row = FMeasurementPitches->PitchByDescription(name);
        // An unnamed pitch with no row of empty description falls back to the row with id 0.
        if (!row && name.isEmpty())
            row = FMeasurementPitches->PitchByID(0);
        if (!row) {
            // A new unnamed pitch is described as "Default" and starts inactive, so it reaches the
            // database only if it is activated below.
            row = FMeasurementPitches->AddMeasurementPitch();
            row->setDescription(name.isEmpty() ? qel::Translate("Default") : name);
            row->setActive(false);
        }
        // The unnamed pitch is the default pitch, id 0; a second row with that key would
        // clash with the one that has it.
        if ((name.isEmpty() || row->Description().isEmpty()) && row->MPTid() != 0) {
            if (FMeasurementPitches->PitchByID(0)) {
                LogServerMessage(QStringLiteral("ApplyServerConfig: pitch \"%1\" keeps id %2, "
                                                "another pitch has id 0")
                                     .arg(row->Description())
                                     .arg(row->MPTid()));
            } else {
                row->setMPTid(0);
            }
        }
        row->setConfigFieldIndex(i);
        // With remote control and no pitch selection required, only the default pitch, id 0, is
        // activated. When selection is required, any other pitch is activated if the pitch may
        // change, else only the one named by DefaultMeasurementPitch, compared without case. An
        // active row is never deactivated here.
        if (!row->Active() && settings.EnableRemoteControl()) {
            if (!settings.FieldSelectionRequired()) {
                if (row->MPTid() == 0)
                    row->setActive(true);
            } else if (row->MPTid() != 0 &&
                       (settings.MeasurementPitchCanChange() ||
                        row->Description().compare(settings.DefaultMeasurementPitch(),
                                                   Qt::CaseInsensitive) == 0)) {
                row->setActive(true);
            }
        }
        // Inactive rows stay unsaved even when modified, e.g. a new row or one whose id moved to
        // 0.
        if (row->Modified() && row->Active()) {
            FMeasurementPitches->Save(row);
            row->setModified(false);
        }
        field->setFieldID(row->MPTid());
    }
}

// Rebuilds the pitch box and keeps the choice across rebuilds by its text, falling back to the
// configured default pitch name when nothing was shown.
void TQelvaniServerMainForm::FillPitchBox() {
    TqelServerConfig& settings = *ServerConfig();
    FPitchBox.BeginUpdate();
    QString remembered = FPitchBox.Text();
    if (remembered.isEmpty())
        remembered = settings.DefaultMeasurementPitch();
    FPitchBox.Clear();
    std::optional<int32_t> preselected;
    for (int i = 0; i < settings.FieldSettingsCount(); ++i) {
        const std::shared_ptr<TqelFieldSettings> field = settings.FieldSettings(i);
        QString text = field->FieldName();
        // The unnamed pitch is listed as "Default" and preselected, winning over the remembered
        // name, unless a pitch must be chosen, in which case it is left out.
        if (text.isEmpty()) {
            if (settings.FieldSelectionRequired())
                continue;
            text = qel::Translate("Default");
            preselected = field->FieldID();
        }
        FPitchBox.Add(text, field->FieldID());
        if (!preselected && text.compare(remembered, Qt::CaseInsensitive) == 0)
            preselected = field->FieldID();
    }
    // With no match the first item is chosen; an empty box is left with no choice.
    if (FPitchBox.Count() > 0) {
        if (preselected)
            FPitchBox.setValue(*preselected);
        else
            FPitchBox.setItemIndex(0);
    }
    FPitchBox.EndUpdate();
}

void TQelvaniServerMainForm::PitchChosen() {
    // -1 means no pitch chosen; a failing preparation load is reported, and the ball-tracking
    // servers are still updated.
    const int32_t fieldID = FPitchBox.Value(-1);
    try {
        LoadPreparations(fieldID);
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("LoadPreparations"), e);
    }
    UpdateBallTrackingServers(fieldID);
}

void TQelvaniServerMainForm::LoadPreparations(int32_t aFieldID) {
    FPreparationBox.BeginUpdate();
    // EndUpdate runs on every return and on an exception from GetAll, so the box never stays in
    // update mode.
    struct EndUpdate {
        qel::ChoiceList& box;
        ~EndUpdate() { box.EndUpdate(); }
    } endUpdate{FPreparationBox};

    FPreparationBox.Clear();
    const QString transponderFile = ServerConfig()->TransponderFile();
    // The "System" entry with id 0 is offered only when the transponder file exists; it stays
    // chosen only if no preparation follows.
    if (!transponderFile.isEmpty() && QFileInfo(transponderFile).isFile()) {
        FPreparationBox.Add(qel::Translate("System"), 0);
        FPreparationBox.setValue(0);
    }
    if (!FPrepareRec)
        return;
    FPrepareRec->GetAll(true, true);
    std::optional<int32_t> first;
    // The pitch's dated preparations (ExpectDate not 0) come first, then the undated ones; the
    // first one listed becomes the choice, e.g. an undated one when the pitch has no dated ones.
    for (const bool dated : {true, false}) {
        for (const auto& preparation : FPrepareRec->PrepareRecordings()) {
            if (preparation->FieldID() != aFieldID || (preparation->ExpectDate() != 0) != dated)
                continue;
            FPreparationBox.Add(preparation->Description(), preparation->PrcID());
            if (!first)
                first = preparation->PrcID();
        }
    }
    // With no preparation but with "System" present, first is empty and 0 selects "System".
    if (FPreparationBox.Count() > 0)
        FPreparationBox.setValue(first.value_or(0));
}

void TQelvaniServerMainForm::UpdateBallTrackingServers(int32_t aFieldID) {
    FBallTrackingServerBox.BeginUpdate();
    FBallTrackingServerBox.Clear();
    const TqelServerConfig& settings = *ServerConfig();
    const std::shared_ptr<TqelFieldSettings> field = settings.GetFieldSettings(aFieldID);
    // Only enabled ids that name a configured server are listed; a single server is chosen at
    // once, while several wait for the operator. An unknown pitch hides the group.
    if (field) {
        for (int i = 0; i < field->EnabledBTSIDCount(); ++i) {
            const uint8_t id = field->EnabledBTSID(i);
            if (const auto server = settings.BallTrackingServerByID(id))
                FBallTrackingServerBox.Add(server->Description(), id);
        }
        FBallTrackingGroupVisible = field->BallTrackingEnabled();
        if (FBallTrackingServerBox.Count() == 1)
            FBallTrackingServerBox.setItemIndex(0);
    } else {
        FBallTrackingGroupVisible = false;
    }
    FBallTrackingServerBox.setVisible(FBallTrackingGroupVisible);
    FBallTrackingServerBox.EndUpdate();
}

void TQelvaniServerMainForm::FillVisibleToChoices() {
    const TqelServerConfig& settings = *ServerConfig();
    // The "visible to" column shows only when access is restricted; its choices are all clients,
    // none, then each user name in configuration order.
    FVisibleToColumnVisible = settings.RestrictAccess();
    FTransponderGrid.setColumnVisible(qel::TransponderGridField::VisibleTo,
                                      FVisibleToColumnVisible);
    FVisibleToChoices = {qel::Translate("all clients"), qel::Translate("none")};
    for (int i = 0; i < settings.UserCount(); ++i)
        FVisibleToChoices << settings.GetUser(i)->Username();
}

int32_t TQelvaniServerMainForm::PrepareRecordingID() const {
    // Once a measurement has started, the preparation it was started with counts, not what the box
    // shows now.
    if (MeasurementStarted())
        return FSelectedPreparationID;
    return FPreparationBox.Value(-1);
}

bool TQelvaniServerMainForm::MeasurementStarted() const {
    // Any start-up stage other than startNone counts as started, not only startRunning.
    return FMeasurementControl && FMeasurementControl->GetStartUpSequence() != startNone;
}

void TQelvaniServerMainForm::LogServerMessage(const QString& aText) {
    // On the main thread text goes straight into the log; from another thread it is queued to the
    // main thread with " *" appended, which marks such lines in the log.
    if (QThread::currentThread() == thread()) {
        if (FLPMServerLog)
            FLPMServerLog->AddText(aText);
        return;
    }
    // The log is made and freed on the main thread: only there may it be looked at.
    qel::QueueCall(this, [this, text = aText + QStringLiteral(" *")] {
        if (FLPMServerLog)
            FLPMServerLog->AddText(text);
    });
}

// E.g. /opt/q/qelServer gives /opt/q/qelServer_LPM.log.
QString TQelvaniServerMainForm::ServerLogFileName(const QString& aProgramFile) {
    return LogFileBeside(aProgramFile, QStringLiteral("LPM"));
}

QString TQelvaniServerMainForm::LogFileBeside(const QString& aProgramFile,
                                              const QString& aLogName) {
    // completeBaseName drops only the last suffix, so "/a/qel.Server.exe" with "Socket" gives
    // "/a/qel.Server_Socket.log".
    const QFileInfo info(aProgramFile);
    return info.absolutePath() + u'/' + info.completeBaseName() + u'_' + aLogName +
           QStringLiteral(".log");
}

// ---- IqelDatabaseManager

void TQelvaniServerMainForm::LogMessage(int32_t EventID, int32_t MessageID,
                                        const QString& sMessage) {
    // Event and message ids are ignored; only the text reaches the server log.
    LogServerMessage(sMessage);
}

void TQelvaniServerMainForm::ConnectionStateChanged(TqelDBConnectionState aState) {
    FDatabaseState = aState;
    emit ViewChanged();
}

// ---- IqelMeasurementControlCallBack

void TQelvaniServerMainForm::log(int32_t aSystemIndex, const QString& aText) {
    // The system index is ignored; the log is always filled when headless, and otherwise only when
    // the configuration asks for communication logging.
    if (FMeasurementSystemLog && (FHeadless || ServerConfig()->LogCommunication()))
        FMeasurementSystemLog->AddText(aText);
}

void TQelvaniServerMainForm::positionReceived(IqelMeasurementControl* aControl,
                                              const RqelPositionRec& aPosition) {
    // Positions are dropped once the client server is freed.
    if (FServer)
        FServer->PositionDataRecevied(aControl, aPosition);
}

TqelAntennaList* TQelvaniServerMainForm::getAntennaList() {
    // Null once the client server is freed, so callers must allow for no antenna list.
    return FServer ? FServer->AntennaList() : nullptr;
}

// ---- IqelServerCallbacks

int32_t TQelvaniServerMainForm::GetCameraInfo(TqelArrayOfCamSetting& aCameraSettings) {
    // (The camera frames fill the list here.)
    aCameraSettings.clear();
    // Only cameras in use are listed, and the return value is their count. Follow antennas are
    // filled for dome cameras only, and the settings fields keep their defaults when a frame has
    // no settings.
    for (const auto& frame : FCameras) {
        if (!frame->InUse())
            continue;
        const std::shared_ptr<TqelCameraSettings> settings = frame->Settings();
        TqelCamSetting entry;
        entry.CameraID = frame->CameraIndex();
        if (frame->DomeCamera())
            frame->GetFollowAntennasIDs(entry.FollowingAntennaIDs);
        entry.TrackingMode = frame->TrackMode();
        // The zoom percentage is clamped into a byte, e.g. 300 gives 255 and -5 gives 0.
        entry.ZoomLevel = static_cast<uint8_t>(std::clamp(frame->ZoomPercentage(), 0, 255));
        entry.CamState = frame->ComState();
        entry.RTSPStream = frame->RTSPStream();
        if (settings) {
            entry.IPAddress = settings->IPAddress();
            for (int i = 0; i < settings->PresetCount(); ++i)
                entry.Presets << settings->GetPreset(i)->Description();
            entry.Manufacturer = settings->Manufacturer();
            entry.RecordingType = settings->RecordingType();
            entry.LineIndex = settings->LineIndex();
            entry.Username = settings->RTSPUsername();
            entry.Password = settings->RTSPPassword();
            entry.EnableAudio = settings->EnableAudio();
            entry.GameOnID = settings->GameOnID();
        }
        aCameraSettings.append(entry);
    }
    return static_cast<int32_t>(aCameraSettings.size());
}

int32_t TQelvaniServerMainForm::GetRemainingRecordingTimeInMS() {
    return FServer ? FServer->RemainingRecordingTimeInMS() : 0;
}

void TQelvaniServerMainForm::SetFollowAntennaIDs(uint8_t aCameraIndex,
                                                 const TqelArrayOfWord& anAntennaIDs) {
    // An index beyond the frames is ignored. The message's parameter packs the list size above bit
    // 16 and the camera index below, e.g. 3 ids for camera 2 give 0x30002.
    if (!FCameraFrames || aCameraIndex >= FCameraFrames->Count())
        return;
    FFollowAntennaIDsCallbackRecord.CameraIndex = aCameraIndex;
    FFollowAntennaIDsCallbackRecord.AntennaIDs = anAntennaIDs;
    // Carried out after the socket event or web command that brought it; the message carries
    // its own list, so that quick requests for two cameras each reach their own.
    qel::PostMessage(this, UM_FIELD_ACTIVATION, 20,
                     (static_cast<int64_t>(anAntennaIDs.size()) << 16) | aCameraIndex,
                     FFollowAntennaIDsCallbackRecord);
}

void TQelvaniServerMainForm::HandleFollowList(const TqelFollowAntennaIDsCallbackRecord& aRequest) {
    // The frames may have been made anew since the request.
    if (!FCameraFrames || aRequest.CameraIndex >= FCameraFrames->Count())
        return;
    ShowFollowList(aRequest.CameraIndex, aRequest.AntennaIDs);
    ApplyFollowList(aRequest.CameraIndex);
}

void TQelvaniServerMainForm::HandleZoom(int32_t aCameraIndex, int32_t aZoomPercentage) {
    // Indexes past the last camera are ignored.
    if (aCameraIndex >= CameraCount())
        return;
    Camera(aCameraIndex)->setZoomPercentage(aZoomPercentage);
}

void TQelvaniServerMainForm::GotoPreset(uint8_t aCameraIndex, const QString& aPresetName) {
    if (aCameraIndex >= CameraCount())
        return;
    TqelDomeControlFrame& frame = *Camera(aCameraIndex);
    // Presets are only gone to on dome cameras that are steered by hand.
    if (frame.DomeCamera() && qel::SteeredByHand(frame.TrackMode()))
        frame.GotoPreset(aPresetName);
}

void TQelvaniServerMainForm::SetPTZSpeed(uint8_t aCameraIndex, int32_t aPanSpeed,
                                         int32_t aTiltSpeed, int32_t aZoomSpeed) {
    if (aCameraIndex >= CameraCount())
        return;
    TqelDomeControlFrame& frame = *Camera(aCameraIndex);
    if (!qel::SteeredByHand(frame.TrackMode()))
        return;
    // A client may send more than the protocol's full speed: it is full speed.
    const auto fraction = [](int32_t aSpeed, double aFull) {
        return std::clamp(aSpeed / aFull, -1.0, 1.0);
    };
    frame.PTZSpeed(fraction(aPanSpeed, 127), fraction(aTiltSpeed, 127),
                   fraction(aZoomSpeed, TqelDomeControlFrame::kZoomSpeedSteps));
}

void TQelvaniServerMainForm::ZoomChanged(uint8_t aCameraIndex, uint8_t aRelativeZoom) {
    if (aCameraIndex >= CameraCount())
        return;
    // The change is posted with the relative zoom above bit 16 and the camera index below, e.g.
    // zoom 5 for camera 1 gives 0x50001.
    qel::PostMessage(this, UM_FIELD_ACTIVATION, 22,
                     (static_cast<int64_t>(aRelativeZoom) << 16) | aCameraIndex);
}

void TQelvaniServerMainForm::CameraStoppedFollowing(int32_t aCameraIndex,
                                                    TqelAntennaData* anAntennaData) {
    // The transponder grid's camera cells follow the follow flags in the status pass.
    if (FServer && FServer->Recording() && FVideoCompilation)
        FVideoCompilation->CameraStoppedFollowing(aCameraIndex, anAntennaData,
                                                  static_cast<int32_t>(MilliSecondOfTheDay(Now())));
}

void TQelvaniServerMainForm::CameraStartedFollowing(int32_t aCameraIndex,
                                                    TqelAntennaData* anAntennaData) {
    // Follow changes reach the video compilation only while recording and while a compilation
    // exists, stamped with the millisecond of the day.
    if (FServer && FServer->Recording() && FVideoCompilation)
        FVideoCompilation->CameraStartedFollowing(aCameraIndex, anAntennaData,
                                                  static_cast<int32_t>(MilliSecondOfTheDay(Now())));
}

void TQelvaniServerMainForm::SetAthleteName(uint16_t anAntennaID, const QString& anAthleteName) {
    FTransponderGrid.SetAthleteName(anAntennaID, anAthleteName);
}
