// The composition root's actions of the ball-tracking and video-server groups: the
// ball-tracking requests, its server and preset boxes, the logs, the video server's activation,
// restart and reconnect, and the camera recordings started, stopped or forced to stop by hand.
// The window's buttons, boxes and popups call them; headless they stay reachable here.

#include <QFileInfo>

#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/servers/ball_tracking_client.h"
#include "cameras/servers/video_server_client.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/file_utils.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "platform/queued_call.h"

namespace {

// The reconnect's waits: about 100 ms each.
constexpr int kReconnectWaitRounds = 101;
// A wait ends early once the form closes or the video client is released.
constexpr int kReconnectWaitRoundMS = 1;

}  // namespace

// ---- Ball tracking

void TQelvaniServerMainForm::RequestBallTrackingStatusSoon() {
    // The status request runs later from the event loop, not inside the caller. The client is
    // checked again then because it may be gone by that time.
    QTimer::singleShot(1, this, [this] {
        if (FBallTrackingClient)
            FBallTrackingClient->RequestStatus();
    });
}

void TQelvaniServerMainForm::RequestBallTracking(
    const std::function<void(TqelBallTrackingClient&)>& aRequest, bool& anOffered,
    bool anOfferedAfter) {
    // Without a client nothing is sent and the offered flag keeps its value.
    if (!FBallTrackingClient)
        return;
    aRequest(*FBallTrackingClient);
    // The flag records what the button offers next: Start sets the start offer to false and Stop
    // sets it back to true.
    anOffered = anOfferedAfter;
    emit ViewChanged();
    RequestBallTrackingStatusSoon();
}

void TQelvaniServerMainForm::BallTrackingStart() {
    RequestBallTracking([](TqelBallTrackingClient& aClient) { aClient.RequestStart(0, 0, 0, 0); },
                        FBallTrackingStartOffered, false);
}

void TQelvaniServerMainForm::BallTrackingStop() {
    RequestBallTracking([](TqelBallTrackingClient& aClient) { aClient.RequestStop(); },
                        FBallTrackingStartOffered, true);
}

void TQelvaniServerMainForm::BallTrackingVideoRecord() {
    RequestBallTracking(
        [](TqelBallTrackingClient& aClient) { aClient.RequestVideoRecordingStart(); },
        FBallTrackingVideoRecordOffered, false);
}

void TQelvaniServerMainForm::BallTrackingVideoStop() {
    RequestBallTracking(
        [](TqelBallTrackingClient& aClient) { aClient.RequestVideoRecordingStop(); },
        FBallTrackingVideoRecordOffered, true);
}

void TQelvaniServerMainForm::BallTrackingServerChosen() {
    // The change waits for the close with events running: a choice meanwhile is ignored.
    qel::ReentryGuard guard(FBallTrackingServerChanging);
    const std::optional<int32_t> id = FBallTrackingServerBox.ChosenValue();
    // With no chosen value, or an ID that has no configured server, the client keeps its settings.
    if (!guard.Entered() || !FBallTrackingClient || !id)
        return;
    if (const auto server = ServerConfig()->BallTrackingServerByID(*id))
        FBallTrackingClient->ChangeSettings(server);
}

void TQelvaniServerMainForm::BallTrackingPresetChosen() {
    // No preset is sent while changes are suspended or when no entry of the box is chosen.
    if (FPresetChangeSuspended || !FBallTrackingClient || FPresetBox.ItemIndex() < 0)
        return;
    FBallTrackingClient->RequestPresetSelect(FPresetBox.Text());
    RequestBallTrackingStatusSoon();
}

void TQelvaniServerMainForm::ShowBallTrackingLog() {
    if (FBallTrackingLog)
        FBallTrackingLog->Show();
}

void TQelvaniServerMainForm::ShowVideoServerLog() {
    if (FVideoServerLog)
        FVideoServerLog->Show();
}

QString TQelvaniServerMainForm::BallTrackingPostProcessFolder() const {
    // Empty when there is no ball-tracking client.
    return FBallTrackingClient ? FBallTrackingClient->PostProcessDirectory() : QString();
}

void TQelvaniServerMainForm::TestBallTrackingFile(const QString& aFileName) {
    // Only the name without folder and last extension is passed on: "/data/match.bts.xml" gives
    // "match.bts". An empty name sends nothing.
    const QString name = QFileInfo(aFileName).completeBaseName();
    if (FBallTrackingClient && !name.isEmpty())
        FBallTrackingClient->ProcessBallTrackingFileTest(name);
}

// ---- Video server

void TQelvaniServerMainForm::btnVideoActivateClick() {
    // Enables the fixed camera indexes 1 to 6.
    if (FVideoClient)
        FVideoClient->EnableCameraIndexes(qel::CameraIndexSet{1, 2, 3, 4, 5, 6});
}

void TQelvaniServerMainForm::RestartDomeControl() {
    // A failed start is reported rather than passed on to the caller.
    try {
        StartDomeControlProgram();
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("Restart"), e);
    }
}

void TQelvaniServerMainForm::ReconnectVideoServer() {
    // A second click or a timer inside the waits must not close the connection being made.
    qel::ReentryGuard guard(FVideoReconnecting);
    if (!guard.Entered() || !FVideoClient)
        return;
    // Processes events for up to 101 rounds of 1 ms. It returns whether the form is still open and
    // the client still exists, and each later step stops if not.
    const auto wait = [this] {
        for (int i = 0; i < kReconnectWaitRounds && !FClosed && FVideoClient; ++i)
            qel::ProcessMessagesFor(kReconnectWaitRoundMS);
        return !FClosed && FVideoClient;
    };
    FVideoClient->Disconnect();
    if (!wait())
        return;
    FVideoClient->Reconnect();
    if (!wait())
        return;
    // Recording on the video server resumes only if it connected, the measurement server records,
    // and the configuration's own video recording is off; this is the same case in which
    // StartVideoRecording uses the video client.
    if (FVideoClient->Connected() && FServer && FServer->Recording() &&
        !ServerConfig()->VideoRecording())
        FVideoClient->StartRecording();
}

void TQelvaniServerMainForm::StartVideoRecording() {
    const TqelServerConfig& settings = *ServerConfig();
    // Dome control without VideoRecording uses the video client and resets each frame's recording
    // state. VideoRecording uses the recording server or the camera frames. With neither, nothing
    // starts.
    if (settings.DomeControlEnabled() && !settings.VideoRecording()) {
        if (FVideoClient)
            FVideoClient->StartRecording();
        for (const auto& frame : FCameras)
            frame->ResetRecordingState();
    } else if (settings.VideoRecording()) {
        if (settings.UseVideoRecordingServer())
            StartCameraRecordings();
        else
            StartCameraFrameRecordings();
    }
}

void TQelvaniServerMainForm::StopVideoRecording() {
    const TqelServerConfig& settings = *ServerConfig();
    // Every case other than dome control without VideoRecording, including neither being enabled,
    // goes to StopCameraRecordings.
    if (settings.DomeControlEnabled() && !settings.VideoRecording()) {
        if (FVideoClient)
            FVideoClient->StopRecording();
    } else {
        StopCameraRecordings();
    }
}

void TQelvaniServerMainForm::ForceStopVideoRecording() {
    const qel::MessageButton answer = qel::Dialogs().Message(
        qel::MessageKind::Warning, qel::Translate("qelServer"),
        qel::Translate("This will reboot all camera's and takes about 30 seconds to complete"),
        qel::mbOK | qel::mbCancel, qel::mbOK);
    // Only OK reboots the cameras; OK is also the default button.
    if (answer != qel::mbOK)
        return;
    // Read afresh each round: a reboot may let events in.
    for (size_t i = 0; i < FCameras.size(); ++i)
        FCameras[i]->Reboot();
}

void TQelvaniServerMainForm::RecreateDomeControlIniFile() {
    // Without a field no file is written.
    if (!FField)
        return;
    try {
        // The field name, cleaned of invalid file-name characters, is joined to DomeControlIniDir
        // with no separator added, and ".ini" is appended.
        WriteVideoIniFile(ServerConfig()->DomeControlIniDir() +
                          RemoveInvalidFileNameChars(FField->FieldName()) + QStringLiteral(".ini"));
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("Recreate DomeControl ini-file"), e);
    }
}
