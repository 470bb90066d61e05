// The composition root's video side: the video-server client and its callbacks, the outside
// video and camera-control programs with their settings files, and the recorded files of the
// camera-control program during a recording.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/servers/ball_tracking_client.h"
#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/video_server_client.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/partner_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/recorder.h"
#include "platform/exception.h"
#include "platform/ini_file.h"
#include "platform/queued_call.h"
#include "platform/save_file.h"

namespace {

// Program and file names are appended directly to folder settings, so those folders must end with
// a separator.
const QString kVideoProgram = QStringLiteral("qelVideo.exe");
const QString kDomeControlProgram = QStringLiteral("DomeControl.exe");
const QString kVideoIni = QStringLiteral("qelvideo.ini");
const QString kVideoSection = QStringLiteral("Settings");
// Keys in the Settings section of the video program's ini file.
const QString kDigitizers = QStringLiteral("Number Digitizers To Use");
const QString kFirstDevice = QStringLiteral("Number of First Device");
const QString kQuality = QStringLiteral("Quality To Use");
const QString kDomeControlSettingsFile = QStringLiteral("settings.ini");

// At most 100 rounds of 10 ms, so about one second of event processing before giving up on a
// socket.
constexpr int kSocketWaitRounds = 100;
constexpr int kSocketWaitRoundMS = 10;
// After the first tick the recording timer runs every 10 seconds.
constexpr int kVideoFolderIntervalMS = 10000;

}  // namespace

// ---- The video-server client's callbacks

namespace qel {

void RootVideoCallbacks::StateChanged(TSocketState aState) {
    // The socket state goes to the form as the message's first parameter, under UM_SOCKET_STATE.
    qel::PostMessage(&FRoot, TQelvaniServerMainForm::UM_SOCKET_STATE, aState, 0);
}

void RootVideoCallbacks::ManualControl(int32_t aCameraNumber) {
    // Camera number 0 switches every camera to the joystick; otherwise it is 1-based, so 3
    // switches index 2, and a number past CameraCount switches none.
    for (int32_t i = 0; i < FRoot.CameraCount(); ++i) {
        if (aCameraNumber == 0 || i == aCameraNumber - 1)
            FRoot.Camera(i)->setTrackMode(trkJoystick);
    }
}

void RootVideoCallbacks::LogMessage(const QString& aText) {
    FRoot.AddVideoServerLog(aText);
}

void RootVideoCallbacks::PTZSpeed(uint8_t aCameraIndex, int32_t aPan, int32_t aTilt,
                                  int32_t aZoom) {
    FRoot.SetPTZSpeed(aCameraIndex, aPan, aTilt, aZoom);
}

TDateTime RootCompilationCallbacks::GetRecordingStartedAt() {
    TqelLPMServer* server = FRoot.Server();
    // 0 when no server exists.
    return server ? server->Recorder()->RecordingStartedAt() : 0;
}

void RootCompilationCallbacks::LogMessage(const QString& aText) {
    FRoot.AddVideoServerLog(aText);
}

}  // namespace qel

void TQelvaniServerMainForm::AddVideoServerLog(const QString& aText) {
    // Without the log window the text is dropped.
    if (FVideoServerLog)
        FVideoServerLog->AddText(aText);
}

// FormCreate's steps 20 to 23.
void TQelvaniServerMainForm::CreateServerClients() {
    // Each client gets its callbacks before any use. The ball tracking state provider is installed
    // only if none is set yet, and it checks for the client on each call because the client may be
    // gone by then.
    FVideoClient = std::make_unique<TqelVideoServerClient>();
    FVideoClient->setCallBack(&FVideoCallbacks);
    FBallTrackingClient = std::make_unique<TqelBallTrackingClient>(*ServerConfig());
    FBallTrackingClient->setCallBack(&FBallTrackingCallbacks);
    if (!FBallTrackingState) {
        FBallTrackingState = [this]() -> std::optional<qel::web::RqelBallTrackingClientValues> {
            if (!FBallTrackingClient)
                return std::nullopt;
            return qel::BallTrackingValuesOf(*FBallTrackingClient);
        };
    }
    FRecordingServer = std::make_unique<TqelRecordingServerVaruza>(
        [this](const QString& aText) { LogServerMessage(aText); });
    FRecordingServer->setCallback(this);
    FVideoCompilation = std::make_unique<TqelLiveVideoCompilation>();
    FVideoCompilation->setCallback(&FCompilationCallbacks);
    // The recording server must exist first, because the compilation is given a pointer to it.
    FVideoCompilation->Initialize(FRecordingServer.get());
}

void TQelvaniServerMainForm::WaitForSocket(const std::function<bool()>& aDone) {
    // The condition is checked before each round, so an already met condition costs no waiting;
    // closing the form also ends the wait.
    for (int i = 0; i < kSocketWaitRounds && !aDone() && !FClosed; ++i)
        qel::ProcessMessagesFor(kSocketWaitRoundMS);
}

// Nested calls run directly, with no second guard. Otherwise postHeld is destroyed before guard,
// even when aWork throws, so FActivating is cleared and the held request is posted on every exit.
void TQelvaniServerMainForm::RunGuarded(const std::function<void()>& aWork) {
    // Inside an activation the guard is taken already, and its end posts a held request.
    if (FActivating) {
        aWork();
        return;
    }
    qel::ReentryGuard guard(FActivating);
    struct PostHeld {
        TQelvaniServerMainForm& form;
        ~PostHeld() {
            form.FActivating = false;
            form.PostHeldActivationRequest();
        }
    } postHeld{*this};
    aWork();
}

// ---- ApplyServerConfig's steps

void TQelvaniServerMainForm::ApplyVideoServerConfig() {
    const TqelServerConfig& settings = *ServerConfig();
    if (!FVideoClient)
        return;
    // The client reconnects only when it is connected to another address or port than the settings
    // name.
    if (FVideoClient->Connected() && (FVideoClient->IP() != settings.DomeControlServerIP() ||
                                      FVideoClient->Port() != settings.DomeControlServerPort())) {
        // Events run while the socket closes: a client's activation waits for the end.
        RunGuarded([this] {
            FVideoClient->Disconnect();
            WaitForSocket([this] { return !FVideoClient || FVideoClient->State() == wsClosed; });
        });
        // The form may have closed, or the client been dropped, while events ran during the wait.
        if (FClosed || !FVideoClient)
            return;
    }
    // The video server group is shown whenever any camera is configured.
    FVideoServerGroupVisible = settings.CamCount() > 0;
    // Connects only while dome control is on and no field selection is pending.
    if (settings.DomeControlEnabled() && !settings.FieldSelectionRequired() &&
        !FVideoClient->Connected())
        FVideoClient->Connect(settings.DomeControlServerIP(), settings.DomeControlServerPort());
}

// ---- Activation step 24

void TQelvaniServerMainForm::RestartVideoPrograms() {
    const TqelServerConfig& settings = *ServerConfig();
    LogServerMessage(
        QStringLiteral("SetSelectedField: DomeControlEnabled=%1")
            .arg(settings.DomeControlEnabled() ? QStringLiteral("True") : QStringLiteral("False")));
    if (!settings.DomeControlEnabled() || !FVideoClient)
        return;
    // The video program digitizes the pitch's cameras that are not IP cameras, as one range.
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < settings.CamCount(); ++i) {
        const std::shared_ptr<TqelCameraSettings> camera = settings.GetCamera(i);
        if (!camera || camera->IsIPCamera() || !FField->EnabledCameraIndexes().contains(i))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    // Without an eligible camera, the video program is neither updated nor started.
    if (first >= 0) {
        bool changed = false;
        try {
            // A failed ini update is logged, and the program is still started with changed false,
            // so no reload is signalled.
            changed = UpdateVideoIniDigitizers(first, last - first + 1);
        } catch (const std::exception& e) {
            LogServerMessage(QStringLiteral("SetSelectedField: %1").arg(qel::DescribeException(e)));
        }
        StartVideoProgram(changed);
    }
    // The client is disconnected before the camera-control program starts, and reconnected to the
    // configured address only afterwards.
    FVideoClient->Disconnect();
    WaitForSocket([this] { return !FVideoClient || FVideoClient->State() == wsClosed; });
    if (FClosed || !FVideoClient)
        return;
    FVideoState = wsClosed;
    try {
        // The field name, stripped of characters invalid in file names, becomes the name of the
        // settings file.
        StartDomeControlProgram(RemoveInvalidFileNameChars(FField->FieldName()));
    } catch (const std::exception& e) {
        LogServerMessage(QStringLiteral("SetSelectedField: %1").arg(qel::DescribeException(e)));
    }
    FVideoClient->Connect(settings.DomeControlServerIP(), settings.DomeControlServerPort());
}

// ---- The outside programs

void TQelvaniServerMainForm::StartVideoProgram(bool aReload) {
    const QString folder = ServerConfig()->VideoDir();
    const QString program = folder + kVideoProgram;
    if (!QFileInfo(program).isFile())
        return;
    // Not running: stale video.quit and video.on markers are removed before starting. Running:
    // only a changed ini asks for a reload.
    if (FindProcessIdByExeName(program) == 0) {
        QFile::remove(folder + QStringLiteral("video.quit"));
        QFile::remove(folder + QStringLiteral("video.on"));
        ShellOpen(program, QString(), SW_SHOWNORMAL);
    } else if (aReload) {
        // The file's existence is the signal.
        QFile signal(folder + QStringLiteral("video.reload"));
        // Opening for writing creates the file; the file closes when signal goes out of scope.
        if (!signal.open(QIODevice::WriteOnly))
            LogServerMessage(QStringLiteral("StartVideoProgram: %1").arg(signal.errorString()));
    }
}

void TQelvaniServerMainForm::StartDomeControlProgram(const QString& aName) {
    const TqelServerConfig& settings = *ServerConfig();
    const QString program = settings.DomeControlDirectory() + kDomeControlProgram;
    QString settingsName;
    // With a name, the per-field ini is created if missing and its content replaces settings.ini.
    // Without one, the last name used, or settings.ini, is passed.
    if (!aName.isEmpty()) {
        const QString folder = settings.DomeControlIniDir();
        const QString file = folder + aName + QStringLiteral(".ini");
        if (!QFileInfo::exists(file))
            WriteVideoIniFile(file);
        QFile source(file);
        QString error;
        if (source.open(QIODevice::ReadOnly)) {
            if (!qel::ReplaceFileContent(folder + kDomeControlSettingsFile, source.readAll(),
                                         &error))
                LogServerMessage(QStringLiteral("StartDomeControlProgram: %1").arg(error));
        }
        // The name is set even when the copy failed or the file could not be opened.
        settingsName = aName + QStringLiteral(".ini");
    } else {
        settingsName =
            FDomecontrolSettingFile.isEmpty() ? kDomeControlSettingsFile : FDomecontrolSettingFile;
    }
    // A running program is left alone, and the remembered settings name is not updated. For the
    // name "Main Pitch", the parameter becomes "/s:Main Pitch.ini" in quotes.
    if (!QFileInfo(program).isFile() || FindProcessIdByExeName(program) != 0)
        return;
    FDomecontrolSettingFile = settingsName;
    // Quoted, so that a name with blanks stays one parameter.
    ShellOpen(program, QStringLiteral("\"/s:%1\"").arg(settingsName), SW_SHOWNORMAL);
}

void TQelvaniServerMainForm::WriteVideoIniFile(const QString& aFileName) {
    TqelArrayOfCamSetting cameras;
    // Nothing is written when GetCameraInfo returns 0.
    if (GetCameraInfo(cameras) == 0)
        return;
    const TqelServerConfig& settings = *ServerConfig();
    qel::IniFile ini(aFileName);
    const QString general = QStringLiteral("SETTINGS");
    ini.WriteInteger(general, QStringLiteral("ListeningPort"), settings.DomeControlServerPort());
    ini.WriteInteger(general, QStringLiteral("NumberOfRecordingServer"), 0);
    ini.WriteInteger(general, QStringLiteral("NumberOfCameras"), cameras.size());
    ini.WriteInteger(general, QStringLiteral("NumberOfDriveMounts"), 0);
    // The offset is the ID of the first camera in the list.
    ini.WriteInteger(general, QStringLiteral("CameraIdOffset"), cameras.first().CameraID);
    ini.WriteInteger(general, QStringLiteral("ShowCameraIndex"), 0);
    ini.WriteString(general, QStringLiteral("RecordingPath"), settings.VideoDir());
    ini.WriteInteger(general, QStringLiteral("HeightPercentage3Cameras"), 50);
    ini.WriteInteger(general, QStringLiteral("HeightPercentage5Cameras"), 60);
    ini.WriteInteger(general, QStringLiteral("AutoSendErrorReport"), 0);
    // Every camera gets the same Record flag: 1 only when recording is done by dome control.
    const bool record = settings.RecordingBy() == recDomeControl;
    for (const TqelCamSetting& camera : cameras) {
        // Sections are numbered from CameraID plus one, so ID 0 becomes [CAMERA1] named Cam1.
        const int32_t number = camera.CameraID + 1;
        const QString section = QStringLiteral("CAMERA%1").arg(number);
        ini.WriteString(section, QStringLiteral("Name"), QStringLiteral("Cam%1").arg(number));
        ini.WriteString(section, QStringLiteral("Manufacturer"), camera.Manufacturer);
        ini.WriteString(section, QStringLiteral("Type"), camera.RecordingType);
        ini.WriteInteger(section, QStringLiteral("RecordingServerID"), -1);
        ini.WriteInteger(section, QStringLiteral("Record"), record ? 1 : 0);
        ini.WriteInteger(section, QStringLiteral("Show"), 1);
        ini.WriteInteger(section, QStringLiteral("StreamIndex"), 1);
        ini.WriteInteger(section, QStringLiteral("BoschPTZEnabled"), 1);
        ini.WriteInteger(section, QStringLiteral("Line"), camera.LineIndex);
        ini.WriteInteger(section, QStringLiteral("EnableAudio"), camera.EnableAudio ? 1 : 0);
        ini.WriteString(section, QStringLiteral("IP"), camera.IPAddress);
        // The camera-control program reads them as they stand.
        ini.WriteString(section, QStringLiteral("Username"), camera.Username);
        ini.WriteString(section, QStringLiteral("Password"), camera.Password);
        ini.WriteString(section, QStringLiteral("Muxer"), QStringLiteral("mp4"));
        ini.WriteInteger(section, QStringLiteral("FragmentedHeader"), 0);
        ini.WriteInteger(section, QStringLiteral("MinFragDuration"), -1);
        ini.WriteString(section, QStringLiteral("RTSPProtocol"), QStringLiteral("tcp"));
        ini.WriteInteger(section, QStringLiteral("ConnectionTimeout"), 2000000);
    }
    ini.UpdateFile();
}

bool TQelvaniServerMainForm::UpdateVideoIniDigitizers(int32_t aFirstDevice, int32_t aCount) {
    qel::IniFile ini(ServerConfig()->VideoDir() + kVideoIni);
    bool changed = false;
    // A missing key reads as -1, which never equals a count of at least 1, so a new file always
    // counts as changed. For example, a stored count of 2 and a call with count 3 rewrites the
    // count.
    if (ini.ReadInteger(kVideoSection, kDigitizers, -1) != aCount) {
        ini.WriteInteger(kVideoSection, kDigitizers, aCount);
        changed = true;
    }
    if (ini.ReadInteger(kVideoSection, kFirstDevice, -1) != aFirstDevice) {
        ini.WriteInteger(kVideoSection, kFirstDevice, aFirstDevice);
        changed = true;
    }
    // A missing quality is filled in with 8 but does not count as a change, so it alone never
    // triggers a reload.
    const bool qualityMissing = !ini.ValueExists(kVideoSection, kQuality);
    if (qualityMissing)
        ini.WriteInteger(kVideoSection, kQuality, 8);
    // The file is written only when something was changed or added.
    if (changed || qualityMissing)
        ini.UpdateFile();
    return changed;
}

// ---- Recording

void TQelvaniServerMainForm::tmrVideorecordingTimer() {
    // The timer stays stopped while the tick works. The tag set to 1 marks it active, and every
    // later tick comes 10 seconds apart.
    FtmrVideorecording.stop();
    FVideoRecordingTag = 1;
    FtmrVideorecording.setInterval(kVideoFolderIntervalMS);
    try {
        const TqelServerConfig& settings = *ServerConfig();
        if (FServer && FServer->Recording()) {
            // With dome control and no video recording, the names of the recorded files are read
            // from the folder. With video recording, the status is asked from the recording
            // server, but only while it is connected.
            if (settings.DomeControlEnabled() && !settings.VideoRecording())
                TakeVideoFolderFiles();
            else if (settings.VideoRecording() && FRecordingServer &&
                     FRecordingServer->IsConnected())
                FRecordingServer->GetRecorderStatus();
        }
    } catch (const std::exception& e) {
        LogServerMessage(QStringLiteral("tmrVideorecording: %1").arg(qel::DescribeException(e)));
    }
    // The recording may have ended while the tick worked.
    if (FVideoRecordingTag != 0)
        FtmrVideorecording.start();
}

void TQelvaniServerMainForm::TakeVideoFolderFiles() {
    // The mask is the recording start as year, month, day, hour and minute, followed by
    // "*dome?.*". The files are sorted by name.
    const QString mask =
        FormatDateTime(QStringLiteral("yyyymmdd hhnn"), FServer->Recorder()->RecordingStartedAt()) +
        QStringLiteral("*dome?.*");
    const QFileInfoList files =
        QDir(ServerConfig()->VideoDir()).entryInfoList({mask}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.fileName().endsWith(QStringLiteral(".asx"), Qt::CaseInsensitive))
            continue;
        const QString name = file.fileName();
        const qsizetype at = name.indexOf(QStringLiteral("dome"), 0, Qt::CaseInsensitive);
        // The camera number is the one character after "dome"; a file of no frame is not ours.
        if (at < 0 || at + 4 >= name.size() || !name[at + 4].isDigit())
            continue;
        // "dome2" gives index 1, while "dome0" gives -1 and is skipped. Only one digit is read, so
        // only cameras 1 to 9 can match.
        const int32_t index = name[at + 4].digitValue() - 1;
        if (index < 0 || index >= CameraCount())
            continue;
        TqelDomeControlFrame& frame = *Camera(index);
        // A later file of the same camera overwrites an earlier one, so the last file in name
        // order wins.
        frame.setRecordingFilename1(name);
        frame.setRecordingFilesize(file.size());
    }
}

void TQelvaniServerMainForm::ServerRecordingsFollow(bool aRecordingOn) {
    // The video client follows the server's recording only when video recording is off.
    if (FVideoClient && !ServerConfig()->VideoRecording()) {
        if (aRecordingOn)
            FVideoClient->StartRecording();
        else
            FVideoClient->StopRecording();
    }
    if (FBallTrackingClient) {
        // Start asks for ball recording, and for video recording only when the server requests it;
        // stop asks for both to stop.
        if (aRecordingOn) {
            FBallTrackingClient->RequestBallRecordingStart();
            if (FServer && FServer->BallTrackingVideoRecording())
                FBallTrackingClient->RequestVideoRecordingStart();
        } else {
            FBallTrackingClient->RequestBallRecordingStop();
            FBallTrackingClient->RequestVideoRecordingStop();
        }
    }
}

// ---- Closing

void TQelvaniServerMainForm::StopVideoClient() {
    if (!FVideoClient)
        return;
    LogServerMessage(QStringLiteral("FormClose: Stop VideoClient"));
    // Only the recording stops; the client stays connected.
    FVideoClient->StopRecording();
}
