/*
 * Implements the client side of the recording server. Cameras, drive mounts, stop entries and cut
 * jobs are collected on the object, and SendCommand turns them into a framed document that goes
 * out over a client socket. A Start command uses up the queued cameras and drive mounts, and a
 * Stop command uses up the stop entries. Replies come back through the socket's datagram handler,
 * where ProcessReply parses them and Dispatch routes each one by its type to the callback. Cuts
 * build up in one batch until ExecuteJobs closes it, and closed batches are sent only while
 * connected.
 */
#include "cameras/servers/recording_server_client.h"

#include <QBuffer>

#include "cameras/servers/recording_server_documents.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/registry_helper.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/guid_text.h"
#include "shared/lpm_client_socket.h"

namespace {

// The sender GUID of this user account, made and stored when missing or unreadable.
QUuid RecordingServerSenderGuid() {
    // A failed read or a text that does not convert throws, and either case falls through to
    // making a new identity.
    TRegistryHelper registry;
    const QString section = TqelRecordingServerVaruza::RegistrySection();
    const QString name = TqelRecordingServerVaruza::RegistryValue();
    try {
        return qel::StringToGuid(registry.ReadString(section, name, QString()));
    } catch (const std::exception&) {
        // Missing or unreadable: a new identity.
    }
    const QUuid guid = QUuid::createUuid();
    try {
        registry.WriteString(section, name, qel::GuidToString(guid));
    } catch (const std::exception&) {
        // Kept for this run only.
    }
    return guid;
}

// "a.mp4" and 2 give "a_2.mp4"; the folder of the source is left out.
QString RecordingServerCutName(const QString& aSourceFile, int32_t aNumber) {
    // For "d/x.y/clip.mp4" and 3, the last separator cuts off "d/x.y/", so the dot in the folder
    // is ignored and the result is "clip_3.mp4". A name with no separator gives -1 + 1 = 0 and is
    // taken whole, and "clip" with no dot gives "clip_3".
    const qsizetype slash = std::max(aSourceFile.lastIndexOf(u'\\'), aSourceFile.lastIndexOf(u'/'));
    const QString name = aSourceFile.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return stem + u'_' + QString::number(aNumber) + extension;
}

// The message of an exception, without its class name.
QString RecordingServerExceptionText(const std::exception& anException) {
    // The project's own exceptions carry a message text; any other exception's what() is decoded
    // as local 8-bit.
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(anException.what());
}

}  // namespace

// The socket delivers each framed datagram to ProcessReply, and BoundaryCheck decides where one
// frame ends.
TqelRecordingServerVaruza::TqelRecordingServerVaruza(TqelLogMessageEvent aLogMessageProc)
    : FSenderGuid(RecordingServerSenderGuid()),
      FJobs(std::make_unique<TqelJobEntryVaruza>()),
      FOnLogMessage(std::move(aLogMessageProc)) {
    FConnection = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) { ProcessReply(aDatagram); },
        &qel::RecordingServerFrame::BoundaryCheck);
    FConnection->setDisplayName(QStringLiteral("Recording server link"));
    FConnection->OnConnect = [this](TlpmClientSocket*) {
        if (FCallBack) {
            FCallBack->Connected(this);
        }
        // Every connect is followed by a version request, whose reply reaches VersionReceived
        // through Dispatch.
        SendCommand(cmdGetVersion);
    };
    FConnection->OnDisconnect = [this](TlpmClientSocket*) {
        if (FCallBack) {
            FCallBack->Disconnected(this);
        }
    };
    FConnection->OnConnectError = [this](TlpmClientSocket*, const QString& aMessage) {
        if (FCallBack) {
            FCallBack->ConnectError(this, aMessage);
        }
    };
    FConnection->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                        qel::SocketState aNewState) {
        if (FCallBack) {
            // The socket's new state is passed on as a TSocketState with the same numeric value.
            FCallBack->StateChanged(static_cast<TSocketState>(aNewState));
        }
    };
}

TqelRecordingServerVaruza::~TqelRecordingServerVaruza() {
    // The callback and the socket handlers are cleared before the socket is destroyed, so that
    // events raised while it closes find no handler to reach this object.
    FCallBack = nullptr;
    FConnection->OnConnect = nullptr;
    FConnection->OnDisconnect = nullptr;
    FConnection->OnConnectError = nullptr;
    FConnection->OnStateChange = nullptr;
    FConnection.reset();
}

void TqelRecordingServerVaruza::LogMessage(const QString& aText) {
    if (FOnLogMessage) {
        FOnLogMessage(aText);
    }
}

bool TqelRecordingServerVaruza::IsConnected() const {
    return FConnection && FConnection->State() == ipsConnected;
}

// Connect errors are reported through ConnectError instead of being thrown; without a callback
// they are lost.
void TqelRecordingServerVaruza::Connect() {
    if (IsConnected()) {
        return;
    }
    try {
        FConnection->connect(FIP, QString::number(FPort), kRetryTimeout);
    } catch (const std::exception& e) {
        if (FCallBack) {
            FCallBack->ConnectError(this, RecordingServerExceptionText(e));
        }
    }
}

void TqelRecordingServerVaruza::Disconnect() {
    if (FConnection->State() == ipsClosed) {
        return;
    }
    try {
        FConnection->disconnect();
    } catch (const std::exception& e) {
        if (FCallBack) {
            FCallBack->ConnectError(this, RecordingServerExceptionText(e));
        }
    }
}

void TqelRecordingServerVaruza::ClearCameras() {
    FCameras.clear();
}

template <typename E>
void TqelRecordingServerVaruza::TakeName(const QString& aName, E& aValue) {
    if (qel::RecordingServerValue(aName, aValue)) {
        return;
    }
    if (!FUnknownNames.contains(aName)) {
        FUnknownNames.insert(aName);
        LogMessage(QStringLiteral("TqelRecordingServerVaruza.AddCamera: unknown value \"%1\", "
                                  "the default is sent")
                       .arg(aName));
    }
}

// The entry is owned by FCameras, so the returned pointer lives until ClearCameras or the next
// Start command empties the list. The name counts from 1, so camera index 0 is "Dome1".
TqelCameraVaruza* TqelRecordingServerVaruza::AddCamera(const TqelCameraSettings& aCamera) {
    auto camera = std::make_unique<TqelCameraVaruza>();
    camera->FID = aCamera.CameraIndex();
    TakeName(aCamera.Manufacturer(), camera->FManufacturer);
    TakeName(aCamera.RecordingType(), camera->FRecordingType);
    camera->FIP = aCamera.IPAddress();
    // The camera's own settings come first, then the process-wide ones. With neither, the folder
    // stays empty. A separator is added only to a non-empty folder: "D:\Video" becomes
    // "D:\Video/".
    const TqelServerConfig* config = aCamera.Config() ? aCamera.Config() : ServerConfig();
    QString folder = config ? config->VideoDir() : QString();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) {
        folder += u'/';
    }
    camera->FRecordingFolder = folder;
    camera->FUsername = aCamera.RTSPUsername();
    camera->FPassword = aCamera.RTSPPassword();
    camera->FStreamIndex = aCamera.StreamIndex();
    camera->FLine = aCamera.LineIndex();
    camera->FEnableAudio = aCamera.EnableAudio();
    TakeName(aCamera.Muxer(), camera->FMuxer);
    camera->FName = QStringLiteral("Dome") + QString::number(aCamera.CameraIndex() + 1);
    camera->FEnableTranscoding = aCamera.VLCEnableTranscoding();
    TakeName(aCamera.VLCTranscodeVideoCodec(), camera->FVideoCodec);
    TakeName(aCamera.VLCTranscodeAudioCodec(), camera->FAudioCodec);
    camera->FBitrate = aCamera.VLCTranscodeBitrate();
    TakeName(aCamera.VLCTranscodeResolution(), camera->FResolution);
    camera->FFPS = aCamera.VLCTranscodeFPS();
    TakeName(aCamera.FFMpegTransport(), camera->FRTSPProtocol);
    // Milliseconds in the settings, microseconds for the server; clamped rather than wrapped.
    camera->FConnectionTimeout = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{aCamera.FFMpegTimeoutMS()} * 1000, INT32_MIN, INT32_MAX));
    // For 5000 ms the server gets 5,000,000 µs. For 3,000,000 ms the product 3,000,000,000 is held
    // at INT32_MAX.
    FCameras.push_back(std::move(camera));
    return FCameras.back().get();
}

TqelDriveMountVaruza* TqelRecordingServerVaruza::AddDriveMountUNC(const QString& aUNCPath,
                                                                  const QString& aUserName,
                                                                  const QString& aPassword) {
    auto mount = std::make_unique<TqelDriveMountVaruza>();
    mount->FDriveMountType = dmtUNC;
    mount->FPath = aUNCPath;
    mount->FUsername = aUserName;
    mount->FPassword = aPassword;
    FDriveMounts.push_back(std::move(mount));
    return FDriveMounts.back().get();
}

void TqelRecordingServerVaruza::ClearStopRecoringEntries() {
    FStopRecEntries.clear();
}

// The returned index is the entry's position. Positions restart at 0 after
// ClearStopRecoringEntries or a Stop command, both of which empty the list.
int32_t TqelRecordingServerVaruza::AddStopRecordingEntry(int32_t aCameraID, int32_t aRecorderID) {
    auto entry = std::make_unique<TqelStopRecordingEntryVaruza>();
    entry->CameraID = aCameraID;
    entry->RecorderID = aRecorderID;
    FStopRecEntries.push_back(std::move(entry));
    return static_cast<int32_t>(FStopRecEntries.size()) - 1;
}

// When not connected, only the first log line appears, and the queued cameras and drive mounts
// stay for a later call.
void TqelRecordingServerVaruza::StartRecording() {
    LogMessage(QStringLiteral("TqelRecordingServerVaruza.StartRecording: Initiated"));
    if (IsConnected()) {
        SendCommand(cmdStart);
        LogMessage(QStringLiteral("TqelRecordingServerVaruza.StartRecording: Finished"));
    }
}

void TqelRecordingServerVaruza::StopRecording() {
    LogMessage(QStringLiteral("TqelRecordingServerVaruza.StopRecording: Initiated"));
    if (IsConnected()) {
        SendCommand(cmdStop);
        LogMessage(QStringLiteral("TqelRecordingServerVaruza.StopRecording: Finished"));
    }
}

void TqelRecordingServerVaruza::GetRecorderStatus() {
    if (IsConnected()) {
        SendCommand(cmdGetRecordingStatus);
    }
}

// Each cut gets its own temporary file numbered by FCutNumber. Starting from 0, the first cut of
// "x/a.mp4" goes to the temp folder plus "a_1.mp4". The counter is reset only after a connected
// ExecuteJobs, so batches that wait while disconnected keep distinct numbers.
void TqelRecordingServerVaruza::JobAddCut(const QString& aSourceFile, int32_t aStartTimeInMS,
                                          int32_t anEndTimeInMS) {
    const TqelServerConfig* config = ServerConfig();
    TqelCutFileEntry cut;
    cut.Filename = aSourceFile;
    cut.DestinationFile = (config ? config->RecordingServerTempDir() : QString()) +
                          RecordingServerCutName(aSourceFile, ++FCutNumber);
    cut.StartTimeInMS = aStartTimeInMS;
    cut.EndTimeInMS = anEndTimeInMS;
    FJobs->FCuts.push_back(cut);
}

void TqelRecordingServerVaruza::setJobConcatFilename(const QString& aValue) {
    FJobs->FConcatFilename = aValue;
}

// The new batch carries over the delete-temp-files flag. A batch closed while disconnected waits
// in FWaitingJobs, and waiting batches go out only with a later ExecuteJobs call made while
// connected, oldest first.
void TqelRecordingServerVaruza::ExecuteJobs() {
    // The batch is closed either way, so a later concatenation cannot take over its pieces.
    auto next = std::make_unique<TqelJobEntryVaruza>();
    next->FDeleteTempFiles = FJobs->FDeleteTempFiles;
    FWaitingJobs.push_back(std::exchange(FJobs, std::move(next)));
    if (!IsConnected()) {
        return;
    }
    while (!FWaitingJobs.empty()) {
        // The batch is freed once SendCommand returns, because its document has already been
        // written by then.
        const std::unique_ptr<TqelJobEntryVaruza> batch = std::move(FWaitingJobs.front());
        FWaitingJobs.pop_front();
        SendCommand(cmdVideoEdit, batch.get());
    }
    FCutNumber = 0;
}

void TqelRecordingServerVaruza::SendCommand(TqelCommandType aType,
                                            const TqelJobEntryVaruza* aJobs) {
    // The command refers to the lists rather than holding them, so the document must be written
    // before those lists are cleared below.
    qel::RecordingServerCommand command;
    command.Type = aType;
    command.SenderGuid = FSenderGuid;
    command.TimeStamp = MilliSecondOfTheDay(Now());
    command.DriveMounts = &FDriveMounts;
    command.Cameras = &FCameras;
    command.StopEntries = &FStopRecEntries;
    command.Jobs = aJobs;
    const QByteArray document = qel::WriteRecordingServerCommand(command);
    // What a command carried is used up.
    if (aType == cmdStart) {
        // A second Start therefore sends no cameras or drive mounts unless they are added again.
        FDriveMounts.clear();
        FCameras.clear();
    } else if (aType == cmdStop) {
        FStopRecEntries.clear();
    }
    // Encode puts the frame header in front of the document; ProcessReply strips it from each
    // reply.
    FConnection->sendToServer(qel::RecordingServerFrame::Encode(document));
}

void TqelRecordingServerVaruza::ProcessReply(QBuffer& aDatagram) {
    const QByteArray& frame = aDatagram.data();
    const qel::RecordingServerReply reply =
        qel::ReadRecordingServerReply(frame.mid(qel::RecordingServerFrame::kHeaderSize));
    // A reply that fails to parse is logged and never reaches the callback.
    if (!reply.Error.isEmpty()) {
        LogMessage(
            QStringLiteral("TqelRecordingServerVaruza: reply dropped (%1)").arg(reply.Error));
        return;
    }
    // Dispatch calls the callback without checking it, so replies that arrive without a callback
    // are dropped here.
    if (FCallBack) {
        Dispatch(reply);
    }
}

void TqelRecordingServerVaruza::Dispatch(const qel::RecordingServerReply& aReply) {
    TqelCommandType type = cmdStart;
    // A type is accepted only when its text parses and the parsed value maps back to exactly the
    // same text. Types that have no case below are ignored.
    if (!qel::RecordingServerValue(aReply.Type, type) ||
        qel::RecordingServerName(type) != aReply.Type) {
        return;
    }
    switch (type) {
        case cmdStart:
            FCallBack->StartRecordingReply(this, aReply.Succeeded, aReply.Recorders);
            break;
        case cmdStop:
            FCallBack->StopRecordingReply(this, aReply.Succeeded, aReply.Recorders);
            break;
        case cmdGetVersion:
            FCallBack->VersionReceived(this, aReply.Succeeded, aReply.Version);
            break;
        case cmdGetRecorderCount:
            FCallBack->RecorderCountReceived(this, aReply.Succeeded, aReply.RecorderCount);
            break;
        case cmdGetRecordingStatus:
            FCallBack->RecordingStatusReceived(this, aReply.Succeeded, aReply.Recorders);
            break;
        case cmdGetLog:
            FCallBack->LogReceived(this, aReply.Succeeded, aReply.LogLines);
            break;
        default:
            break;
    }
}
