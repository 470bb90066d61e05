// The composition root's recording-server side: the client's callbacks, its connection by the
// settings, the camera recordings of a recording and its stop at closing.

#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/servers/live_video_compilation.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/recorder.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"

namespace {

// Splits the recording server's camera IDs in two: an ID below the offset is a dome camera's
// index, and an ID at or above it is that camera's compilation stream. Camera index 2, for
// example, is recorded as ID 2 and its stream as 2 plus the offset.
constexpr int32_t kCompilationStreamOffset = TqelLiveVideoCompilation::kStreamIdOffset;

// The recording server names files with its own (Windows) folders.
QString WithoutFolder(const QString& aFileName) {
    // lastIndexOf gives -1 when a separator is missing, so a bare name comes back whole. For
    // D:\rec\a.mp4 the last backslash is at 6 and the result is a.mp4.
    const qsizetype at = std::max(aFileName.lastIndexOf(u'\\'), aFileName.lastIndexOf(u'/'));
    return aFileName.mid(at + 1);
}

// Milliseconds since midnight: at most 86,400,000, which fits an int32_t, and it starts again from
// zero at midnight.
int32_t RecordingServerNowMS() {
    return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
}

}  // namespace

// Compilation-stream IDs and negative IDs give null at once. Other IDs are matched against each
// frame's CameraIndex, not its place in FCameras, and an unknown index gives null, so replies for
// it are dropped.
TqelDomeControlFrame* TQelvaniServerMainForm::RecordingServerFrame(int32_t aCameraID) const {
    if (aCameraID < 0 || aCameraID >= kCompilationStreamOffset)
        return nullptr;
    for (const auto& frame : FCameras) {
        if (frame->CameraIndex() == aCameraID)
            return frame.get();
    }
    return nullptr;
}

// The UNC mount is handed over before connecting. Address and port are set only while
// disconnected, so a changed address takes effect after the next disconnect. With the recording
// server off in the settings, an open connection is closed.
void TQelvaniServerMainForm::ApplyRecordingServerConfig() {
    const TqelServerConfig& settings = *ServerConfig();
    if (!FRecordingServer)
        return;
    if (settings.UseVideoRecordingServer()) {
        if (settings.RecordingServerUNCMount())
            FRecordingServer->AddDriveMountUNC(settings.RecordingServerUNCPath(),
                                               settings.RecordingServerUNCUsername(),
                                               settings.RecordingServerUNCPassword());
        if (!FRecordingServer->IsConnected()) {
            FRecordingServer->setIP(settings.RecordingServerIPAddess());
            FRecordingServer->setPort(settings.RecordingServerPortNumber());
            FRecordingServer->Connect();
        }
    } else if (FRecordingServer->IsConnected()) {
        FRecordingServer->Disconnect();
    }
}

void TQelvaniServerMainForm::StartCameraRecordings() {
    const TqelServerConfig& settings = *ServerConfig();
    if (!settings.VideoRecording() || !FRecordingServer || !FServer)
        return;
    // Each recording starts from an empty camera list, so cameras of an earlier recording are not
    // recorded again.
    FRecordingServer->ClearCameras();
    if (settings.RecordingServerUNCMount())
        FRecordingServer->AddDriveMountUNC(settings.RecordingServerUNCPath(),
                                           settings.RecordingServerUNCUsername(),
                                           settings.RecordingServerUNCPassword());
    // Every file name shares this stamp of the recording start and then gets the camera number
    // counted from one: camera index 0 becomes the base plus 1, and its compilation stream becomes
    // the base plus 1 plus the offset.
    const QString base = FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                        FServer->Recorder()->RecordingStartedAt()) +
                         QStringLiteral("_dome");
    for (const auto& frame : FCameras) {
        if (!frame->InUse())
            continue;
        const std::shared_ptr<TqelCameraSettings> camera = frame->Settings();
        if (!camera)
            continue;
        const int32_t index = frame->CameraIndex();
        // Each camera's initiation time is stamped with the millisecond of the day just before the
        // camera is added.
        frame->setRecordingInitiatedAt(RecordingServerNowMS());
        TqelCameraVaruza* recorded = FRecordingServer->AddCamera(*camera);
        recorded->FID = index;
        recorded->FFilename = base + QString::number(index + 1);
        // A second, compilation stream is recorded only when automatic following is on, the frame
        // allows it and the compilation uses this camera. It gets stream index 1 and the server's
        // recording folder.
        if (settings.AutoSelectFollowing() && frame->AutoFollowPossible() && FVideoCompilation &&
            FVideoCompilation->CameraInUse(index)) {
            TqelCameraVaruza* stream = FRecordingServer->AddCamera(*camera);
            stream->FID = index + kCompilationStreamOffset;
            stream->FFilename = base + QString::number(index + 1 + kCompilationStreamOffset);
            stream->FRecordingFolder = settings.RecordingServerRecordingDir();
            stream->FStreamIndex = 1;
            FVideoCompilation->CameraStartRecording(index, RecordingServerNowMS());
        }
    }
    // The recording starts once, after all cameras are added.
    FRecordingServer->StartRecording();
}

void TQelvaniServerMainForm::StopRecordingServer() {
    LogServerMessage(QStringLiteral("FormClose: Stop RecordingServer"));
    if (!FRecordingServer)
        return;
    // The cameras are cleared and the recording stopped before the connection is dropped.
    FRecordingServer->ClearCameras();
    FRecordingServer->StopRecording();
    FRecordingServer->Disconnect();
}

// ---- IqelRecordingServerCallback

void TQelvaniServerMainForm::Connected(TqelRecordingServerVaruza* Sender) {
    AddVideoServerLog(QStringLiteral("recording server connected"));
}

void TQelvaniServerMainForm::Disconnected(TqelRecordingServerVaruza* Sender) {
    AddVideoServerLog(QStringLiteral("recording server disconnected"));
}

void TQelvaniServerMainForm::ConnectError(TqelRecordingServerVaruza* Sender, const QString& aText) {
    AddVideoServerLog(QStringLiteral("recording server exception: ") + aText);
}

void TQelvaniServerMainForm::StateChanged(TSocketState aState) {
    // The socket state reaches the form as a posted UM_SOCKET_STATE message instead of being
    // handled inside the callback.
    qel::PostMessage(this, UM_SOCKET_STATE, aState, 1);
}

void TQelvaniServerMainForm::VersionReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                             const QString& aVersion) {
    AddVideoServerLog(QStringLiteral("recording server version: ") + aVersion);
}

void TQelvaniServerMainForm::StartRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                                 const TqelRecorderEntries& anEntries) {
    // On failure the entries are not read, so no frame or compilation gets a file name.
    if (!aSucceeded) {
        AddVideoServerLog(QStringLiteral("start video recording failed"));
        return;
    }
    AddVideoServerLog(QStringLiteral("video recording started"));
    for (const auto& entry : anEntries) {
        AddVideoServerLog(
            QStringLiteral("start recording camera offset: %1 ms").arg(entry->StartDelay));
        AddVideoServerLog(entry->GetStatusMessage());
        // Compilation streams go back to the compilation, with the camera index restored by
        // subtracting the offset. A dome camera's entry goes to its frame, which shows the file
        // name without the server's folder.
        if (entry->CameraID >= kCompilationStreamOffset) {
            if (FVideoCompilation)
                FVideoCompilation->CameraStartedRecording(
                    entry->CameraID - kCompilationStreamOffset, entry->FileName, entry->RecorderID);
        } else if (TqelDomeControlFrame* frame = RecordingServerFrame(entry->CameraID)) {
            frame->setRecordingFilename1(WithoutFolder(entry->FileName));
            frame->setRecordingFilesize(entry->Size);
        }
    }
}

void TQelvaniServerMainForm::StopRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                                const TqelRecorderEntries& anEntries) {
    if (!aSucceeded) {
        AddVideoServerLog(QStringLiteral("stop video recording failed"));
        return;
    }
    AddVideoServerLog(QStringLiteral("video recording stopped"));
    for (const auto& entry : anEntries) {
        if (entry->CameraID >= kCompilationStreamOffset) {
            if (FVideoCompilation)
                FVideoCompilation->CameraStoppedRecording(entry->CameraID -
                                                          kCompilationStreamOffset);
        } else if (TqelDomeControlFrame* frame = RecordingServerFrame(entry->CameraID)) {
            // The stop gives the final file size and clears the frame's recording flag.
            frame->setRecordingFilesize(entry->Size);
            frame->setRecording1(false);
        }
    }
}

void TQelvaniServerMainForm::RecordingStatusReceived(TqelRecordingServerVaruza* Sender,
                                                     bool aSucceeded,
                                                     const TqelRecorderEntries& anEntries) {
    // Status replies are routed like start replies, but the compilation gets only the start delay.
    for (const auto& entry : anEntries) {
        if (entry->CameraID >= kCompilationStreamOffset) {
            if (FVideoCompilation)
                FVideoCompilation->CameraRecordingStatus(entry->CameraID - kCompilationStreamOffset,
                                                         entry->StartDelay);
            continue;
        }
        // An ID with no frame is skipped; the loop goes on with the next entry.
        TqelDomeControlFrame* frame = RecordingServerFrame(entry->CameraID);
        if (!frame)
            continue;
        frame->setRecordingFilename1(WithoutFolder(entry->FileName));
        frame->setRecordingFilesize(entry->Size);
        frame->setRecordingStartDelayInMS(entry->StartDelay);
        // The start itself: with the delay counted in, a delay reported first would keep it
        // from ever being set.
        if (!frame->RecordingLPMStartStored() && FServer && FServer->TimestampLastPositionMS() != 0)
            frame->RecordingLPMTimeAtTimeStamp(FServer->TimestampLastPositionMS(),
                                               FServer->LastTimestampReceived());
    }
}
