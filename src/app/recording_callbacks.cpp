// The composition root's reaction to the start and end of a recording, the remaining recording
// time of the status display and the selection group's lock.

#include <algorithm>

#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/recorder.h"
#include "platform/date_time.h"

namespace {

// The recording's elapsed time; the recorder starts its clock at the recording start.
int32_t ElapsedRecordingTimeInMS(const TqelRecorder& aRecorder) {
    const int64_t elapsed =
        qel::DateTimeToMs(Now()) - qel::DateTimeToMs(aRecorder.RecordingStartedAt());
    return static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, INT32_MAX));
}

}  // namespace

void TQelvaniServerMainForm::ServerRecordingStarted(bool aRecordingOn) {
    const bool dataLog = ServerConfig()->LPMStoreDataLog();
    if (aRecordingOn) {
        // The view's and the cameras' waits let events in: a stop that ran there holds, and
        // nothing of the start goes on after it.
        const uint64_t stopped = FServer ? FServer->RecordingsStopped() : 0;
        UpdateMeasurementStatus(imsRecording);
        if (!RecordingStoppedSince(stopped)) {
            if (ServerConfig()->UseVideoRecordingServer())
                StartCameraRecordings();
            else
                StartCameraFrameRecordings();
        }
        if (RecordingStoppedSince(stopped)) {
            LogServerMessage(QStringLiteral(
                "ServerRecordingStarted: stopped during the start, which ends here"));
            return;
        }
        FtmrVideorecording.setInterval(kVideoRecordingIntervalMS);
        FtmrVideorecording.start();
        FVideoRecordingTag = 0;
        if (dataLog && FMeasurementControl)
            FMeasurementControl->StartDataLogging();
    } else {
        if (dataLog && FMeasurementControl)
            FMeasurementControl->StopDataLogging();
        StopCameraRecordings();
        FtmrVideorecording.stop();
        FVideoRecordingTag = 0;
        // (Every camera frame's recording state is reset here.)
        for (const auto& frame : FCameras)
            frame->ResetRecordingState();
        if ((FServer && FServer->NumberClientsLiveData() > 0) || FManualActivated) {
            UpdateMeasurementStatus(imsActivated);
        } else {
            UpdateMeasurementStatus(imsIdle);
            // Data receiving off and the measurement stopped; the systems stay connected.
            if (FMeasurementControl)
                FMeasurementControl->StopMeasurement();
        }
    }
    ServerRecordingsFollow(aRecordingOn);
    if (FServer)
        FServer->SendMeasurementState(FFMeasurementStatus, FServer->RemainingRecordingTimeInMS());
}

void TQelvaniServerMainForm::StartCameraFrameRecordings() {
    const bool ffmpeg = ServerConfig()->VideoRecording();
    const QString base = FServer ? FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                                  FServer->Recorder()->RecordingStartedAt()) +
                                       QStringLiteral("_dome")
                                 : QString();
    const uint64_t stopped = FServer ? FServer->RecordingsStopped() : 0;
    for (size_t i = 0; i < FCameras.size(); ++i) {
        // A start may wait for ffmpeg's version while events run: the list is read afresh
        // for each frame, and a stop meanwhile starts no further camera.
        if (RecordingStoppedSince(stopped))
            return;
        TqelDomeControlFrame& frame = *FCameras[i];
        frame.ResetRecordingState();
        if (ffmpeg && frame.InUse())
            frame.StartRecording(base + QString::number(frame.CameraIndex() + 1) +
                                 QStringLiteral(".mp4"));
    }
}

bool TQelvaniServerMainForm::RecordingStoppedSince(uint64_t aRecordingsStopped) const {
    return FServer && FServer->RecordingsStopped() != aRecordingsStopped;
}

void TQelvaniServerMainForm::StopCameraRecordings() {
    if (!ServerConfig()->VideoRecording())
        return;
    if (ServerConfig()->UseVideoRecordingServer()) {
        if (FRecordingServer) {
            FRecordingServer->ClearStopRecoringEntries();
            FRecordingServer->StopRecording();
        }
        return;
    }
    for (const auto& frame : FCameras)
        frame->StopRecording();
}

void TQelvaniServerMainForm::UpdateRemainingRecordingTime() {
    if (!FServer)
        return;
    const int32_t remaining = FServer->RemainingRecordingTimeInMS();
    bool visible = FRecordingTimeVisible;
    int32_t shown = FRecordingTimeShownMS;
    if (remaining < 1) {
        if (FServer->Recording()) {
            visible = true;
            shown = ElapsedRecordingTimeInMS(*FServer->Recorder());
        } else {
            visible = false;
        }
    } else {
        visible = true;
        shown = remaining;
        // Clients see the countdown about twice a second.
        FServer->SendMeasurementState(FFMeasurementStatus, remaining);
    }
    if (visible == FRecordingTimeVisible && shown == FRecordingTimeShownMS)
        return;
    FRecordingTimeVisible = visible;
    FRecordingTimeShownMS = shown;
    emit ViewChanged();
}

void TQelvaniServerMainForm::EnableFieldSelection(bool aEnable) {
    const bool enabled = !(aEnable && MeasurementStarted());
    if (enabled == FFieldSelectionEnabled)
        return;
    FFieldSelectionEnabled = enabled;
    emit ViewChanged();
}
