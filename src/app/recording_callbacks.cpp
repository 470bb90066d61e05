// The composition root's reaction to the start and end of a recording, the remaining recording
// time of the status display and the selection group's lock.

#include <algorithm>

#include "app/main_form.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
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
        UpdateMeasurementStatus(imsRecording);
        // (With a recording server the camera recordings start here; else each camera frame
        // resets its recording state and, when cameras record through ffmpeg, starts its
        // recording.)
        FtmrVideorecording.setInterval(kVideoRecordingIntervalMS);
        FtmrVideorecording.start();
        FVideoRecordingTag = 0;
        if (dataLog && FMeasurementControl)
            FMeasurementControl->StartDataLogging();
    } else {
        if (dataLog && FMeasurementControl)
            FMeasurementControl->StopDataLogging();
        // (The ffmpeg recordings or the recording server's recording stop here.)
        FtmrVideorecording.stop();
        FVideoRecordingTag = 0;
        // (Every camera frame's recording state is reset here.)
        if ((FServer && FServer->NumberClientsLiveData() > 0) || FManualActivated) {
            UpdateMeasurementStatus(imsActivated);
        } else {
            UpdateMeasurementStatus(imsIdle);
            // Data receiving off and the measurement stopped; the systems stay connected.
            if (FMeasurementControl)
                FMeasurementControl->StopMeasurement();
        }
    }
    // (The video server's and the ball-tracking server's recordings start or stop here.)
    if (FServer)
        FServer->SendMeasurementState(FFMeasurementStatus, FServer->RemainingRecordingTimeInMS());
}

void TQelvaniServerMainForm::tmrVideorecordingTimer() {
    // (The camera recordings are watched here.)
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
