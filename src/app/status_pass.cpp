// The status display of the composition root: the pass twice a second that refreshes what the
// operator sees and the state the web interface publishes, and the system-state page.

#include "app/main_form.h"
#include "app/published_state.h"
#include "cameras/control/dome_control_frame.h"
#include "database/database.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/measurement_system.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"
#include "platform/queued_call.h"

// Does nothing once the form is destroyed. Otherwise it runs RunStatusPass under a reentry guard
// and logs any exception the pass throws. It emits ViewChanged only when FStatusDisplay differs
// from the copy last announced, so a pass that changes nothing costs the view nothing.
void TQelvaniServerMainForm::timGUIUpdateTimer() {
    if (FDestroyed)
        return;
    // Parts of the pass let events in (painting, sockets, an activation's waits).
    qel::ReentryGuard guard(FGUIUpdateBusy);
    // A call nested inside a running pass returns here without running a pass or announcing
    // anything. The outer call does the announcing once it finishes.
    if (!guard.Entered())
        return;
    try {
        RunStatusPass();
    } catch (const std::exception& e) {
        // A failure that repeats every pass is logged once.
        const auto* own = dynamic_cast<const Exception*>(&e);
        const QString message = own ? own->Message() : QString::fromUtf8(e.what());
        // FLastGUIError is not cleared after a successful pass. So the same failure returning
        // later, after some good passes, is still not logged again; only a different message is.
        if (message != FLastGUIError) {
            FLastGUIError = message;
            LogServerMessage(QStringLiteral("TQelvaniServerMainForm.timGUIUpdateTimer: ") +
                             message);
        }
    }
    // Runs even when the pass threw, so whatever part of FStatusDisplay was written before the
    // failure is still announced.
    if (FStatusDisplay != FStatusDisplayAnnounced) {
        FStatusDisplayAnnounced = FStatusDisplay;
        emit ViewChanged();
    }
}

// Each step is skipped when its source is absent: the published state, the server, the antenna
// list or the measurement control. This lets the pass run before any of them exist.
// FillOverallState runs only after the cameras and ball tracking have been filled in.
void TQelvaniServerMainForm::RunStatusPass() {
    UpdateRemainingRecordingTime();
    qel::PublishedStateInputs inputs;
    inputs.PreparationID = FPreparationBox.Value(-1);
    inputs.PreparationText = FPreparationBox.Text();
    inputs.PitchText = FPitchBox.Text();
    inputs.Control = FMeasurementControl.get();
    if (FStateVaruza) {
        FStateVaruza->FPreparationID = inputs.PreparationID;
        qel::RefreshPublishedSystem(*FStateVaruza, inputs);
    }
    ShowLinkState();
    ShowDataState();
    // The antenna list feeds both the statistics group and the published transponders. Without a
    // server neither is refreshed, and the statistics keep their last text.
    TqelAntennaList* antennas = FServer ? FServer->AntennaList() : nullptr;
    if (antennas)
        qel::FillStatistics(FStatusDisplay, *antennas);
    if (antennas && FStateVaruza)
        qel::RefreshPublishedTransponders(*FStateVaruza, *antennas);
    // (The transponder grid's rows are updated here: AntennaToGrid for each antenna.)
    if (FStatusPassHook)
        FStatusPassHook();
    // With remote control disabled, AbatecImage is never set here and keeps its previous value (0
    // at first).
    if (ServerConfig()->EnableRemoteControl() && FMeasurementControl) {
        FStatusDisplay.AbatecImage =
            qel::StartupStateImageIndex(FMeasurementControl->GetStartUpSequence());
    }
    if (FStateVaruza) {
        RefreshPublishedCameras();
        // A missing ball-tracking callback, and a callback that returns nullopt, both reach
        // FillBallTrackingState as a null pointer.
        const std::optional<qel::web::RqelBallTrackingClientValues> ballTracking =
            FBallTrackingState ? FBallTrackingState() : std::nullopt;
        qel::web::FillBallTrackingState(FStateVaruza->FBallTrackings,
                                        ballTracking ? &*ballTracking : nullptr);
        qel::web::FillOverallState(*FStateVaruza);
    }
    // Needs FServer even though ShowBaseStations reads the measurement control. Without a server,
    // the base-station grid, its image and its caption are not refreshed.
    if (FServer)
        ShowBaseStations();
}

// Every published camera goes through MergeCameraState, whether or not its frame could be read. A
// camera whose read fails is merged with the values it already held.
void TQelvaniServerMainForm::RefreshPublishedCameras() {
    TqelCamerasStateVaruza& cameras = FStateVaruza->FCameras;
    qel::web::BeginCameraPass(cameras);
    for (int32_t i = 0; i < cameras.Count(); ++i) {
        TqelCameraStateVaruza& camera = cameras.GetItems(i);
        // FCameraValues is one buffer shared by all cameras. It is applied to a camera only when
        // this camera's read succeeds.
        if (ReadCameraFrame(camera.FID, FCameraValues))
            qel::web::FillCameraState(camera, FCameraValues);
        qel::web::MergeCameraState(cameras, camera);
    }
}

bool TQelvaniServerMainForm::ReadCameraFrame(int32_t aCameraIndex,
                                             qel::web::RqelCameraFrameValues& aValues) {
    // An injected FCameraState replaces the dome frames entirely, including the index range check
    // below.
    if (FCameraState)
        return FCameraState(aCameraIndex, aValues);
    if (aCameraIndex < 0 || aCameraIndex >= CameraCount())
        return false;
    TqelDomeControlFrame& frame = *Camera(aCameraIndex);
    aValues.Connection = frame.ComState();
    aValues.FileName = frame.RecordingFilename1();
    aValues.RTSPStream = frame.RTSPStream();
    aValues.FileSize = frame.RecordingFilesize();
    aValues.Recording = frame.Recording1();
    aValues.Presets = frame.PresetNames();
    return true;
}

// Panel 4 shows the link trouble first, and the database's connection error only when the link
// reports none. When both are empty, nothing here clears Panel4Text, so it keeps its last text.
void TQelvaniServerMainForm::ShowLinkState() {
    TqelMeasurementSystem* first =
        FMeasurementControl ? FMeasurementControl->GetMeasurementSystem(0) : nullptr;
    if (!first)
        return;
    QString trouble = qel::LinkTrouble(*first);
    if (trouble.isEmpty() && FDatabase)
        trouble = FDatabase->ConnectionError();
    if (!trouble.isEmpty())
        FStatusDisplay.Panel4Text = trouble;
    const int32_t missed = first->MissedPackets();
    // Logged only on change. For example, after a logged 0, the counts 0, 3, 3, 5 log 3 and then
    // 5.
    if (missed != FNumberMissedPackages) {
        FNumberMissedPackages = missed;
        log(0, QStringLiteral("Number missed packets: ") + QString::number(missed));
    }
    // With the limit at 10, ten incomplete packets leave panel 3 empty and eleven show the
    // warning. Unlike panel 4, the panel is reset to empty on every pass where the count is not
    // above the limit.
    FStatusDisplay.Panel3Text = first->NotWholePackedReaded() > qel::kIncompletePacketsReported
                                    ? qel::Translate("Wrong packed size")
                                    : QString();
}

void TQelvaniServerMainForm::ShowDataState() {
    if (!FServer)
        return;
    const bool recording = FServer->Recording();
    if (FStateVaruza) {
        qel::web::FillDataState(FStateVaruza->FDataState, recording,
                                FServer->Recorder()->RecordingDurationInMS(),
                                FServer->RemainingRecordingTimeInMS());
    }
    // Recording outranks clients: a recording server shows red whatever its client count. Green
    // appears only when the server is idle and at least one client is connected.
    if (recording) {
        FStatusDisplay.Panel0Indicator = qel::RecordingIndicator::Red;
        FStatusDisplay.Panel0Text = qel::Translate("Server is recording");
    } else if (FServer->ClientCount() > 0) {
        FStatusDisplay.Panel0Indicator = qel::RecordingIndicator::Green;
        FStatusDisplay.Panel0Text = qel::Translate("Not recording");
    } else {
        FStatusDisplay.Panel0Indicator = qel::RecordingIndicator::None;
        FStatusDisplay.Panel0Text = qel::Translate("No clients connected");
    }
}

// Follows the operator's chosen tab (FCurrentSystemTab), whereas panel 4 always follows system 0.
// With no such system, the image is that of startNone, the grid is refreshed with null, and the
// caption comes from zero counts.
void TQelvaniServerMainForm::ShowBaseStations() {
    TqelMeasurementSystem* shown =
        FMeasurementControl ? FMeasurementControl->GetMeasurementSystem(FCurrentSystemTab)
                            : nullptr;
    FStatusDisplay.FieldStatusImage =
        qel::StartupStateImageIndex(shown ? shown->StartUpSequence() : startNone);
    FBaseStationRows.Refresh(shown);
    qel::BaseStationCounts counts;
    if (shown) {
        if (FStateVaruza)
            qel::RefreshPublishedBaseStations(*FStateVaruza, *shown);
        counts = qel::CountBaseStations(*shown);
    }
    const QString caption = qel::BaseStationAssessment(counts);
    if (caption != FStatusDisplay.BaseStationCaption)
        FStatusDisplay.BaseStationCaption = caption;
}

// Runs a whole pass at once so the new system's base stations show without waiting for the timer.
// The view is then announced unconditionally, because the tab index and field texts are not part
// of the compared StatusDisplay. If called while a pass is running, the guard skips the nested
// pass.
void TQelvaniServerMainForm::ChooseSystemTab(int32_t anIndex) {
    FCurrentSystemTab = anIndex;
    ShowFieldTexts();
    timGUIUpdateTimer();
    emit ViewChanged();
}

// The field texts are read only here (for the system-state page) and on tab changes; the status
// pass does not refresh them.
void TQelvaniServerMainForm::setServerPage(int32_t aPage) {
    FServerPage = aPage;
    if (aPage == pgSystemState)
        ShowFieldTexts();
    emit ViewChanged();
}

// A tab index with no system, or no measurement control at all, blanks both texts.
void TQelvaniServerMainForm::ShowFieldTexts() {
    TqelMeasurementSystem* system =
        FMeasurementControl ? FMeasurementControl->GetMeasurementSystem(FCurrentSystemTab)
                            : nullptr;
    FFieldStatusText = system ? system->LastStatus() : QString();
    FFieldErrorText = system ? system->LastError() : QString();
}

void TQelvaniServerMainForm::ShowPitchPages() {
    FServerPage = pgTransponders;
    // Tabs are offered only for the long data format, and the base-station address only for
    // wireless LPM systems.
    FServerPageTabsVisible = FField->LPMDataProtocol() == dtpLongDataFormat;
    FBaseStationAddressVisible = FField->SystemType() == mstLPMWireless;
    emit ViewChanged();
}

// FMeasurementControl is used without a null check, so it must exist. A system without field
// settings gets an empty tab title.
void TQelvaniServerMainForm::ShowSystemTabs() {
    FSystemTabs.clear();
    for (int32_t i = 0; i < FMeasurementControl->Count(); ++i) {
        const TqelFieldSettings* pitch = FMeasurementControl->GetMeasurementSystem(i)->Field();
        FSystemTabs << (pitch ? pitch->FieldName() : QString());
    }
    // The rebuilt tab control shows its first tab.
    FCurrentSystemTab = 0;
    emit ViewChanged();
}
