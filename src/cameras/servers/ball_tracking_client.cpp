/*
 * Runs a framed binary request/reply conversation with an outside ball-tracking server over one
 * client socket. Requests are built in a single shared buffer: BeginRequest reserves the header,
 * the payload is written after it, and SendRequest fills in Type and Length last. The socket's
 * framing callback (BoundaryCheck) splits the stream into messages, and ProcessDatagram dispatches
 * each one to a reply handler. Those handlers update status, camera counts and the status text,
 * each reported to the callbacks only on change. A ball-recording stop reply starts a thread-pool
 * post-processing task, which reports back through the shared TaskLink.
 */
#include "cameras/servers/ball_tracking_client.h"

#include <QPointer>
#include <QThreadPool>
#include <QtEndian>
#include <mutex>
#include <optional>

#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "platform/ansi_codec.h"
#include "platform/binary_stream.h"
#include "platform/date_time.h"
#include "platform/format_text.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"

namespace {

using qel::Translate;
using qel::TranslateLater;

// Reads a received message leniently: values past its end read as 0, as the server's short
// replies expect. Strings must fit: one that does not marks the message as corrupt.
class BallReplyReader {
public:
    BallReplyReader(const QByteArray& aMessage, qsizetype aOffset)
        : FMessage(aMessage), FPosition(aOffset) {}

    // Past the end it returns 0 and moves to the end, so later reads also give 0. Example: with 2
    // bytes left, u32 returns 0 and the position becomes FMessage.size().
    uint32_t u32() {
        if (FMessage.size() - FPosition < 4) {
            FPosition = FMessage.size();
            return 0;
        }
        const uint32_t value = qFromLittleEndian<uint32_t>(FMessage.constData() + FPosition);
        FPosition += 4;
        return value;
    }

    // The text, or nothing when its count or its bytes lie beyond the message.
    std::optional<QString> string() {
        // Checked before reading the count, because u32 would otherwise read a missing count as 0
        // and return an empty text instead of nothing.
        if (FMessage.size() - FPosition < 4) {
            return std::nullopt;
        }
        const uint32_t count = u32();
        // Widened so that a huge count cannot be compared against a negative or narrowed
        // remainder. Example: with 10 bytes left and a count of 11, the result is nothing and the
        // position stays just after the count.
        if (count > static_cast<uint64_t>(FMessage.size() - FPosition)) {
            return std::nullopt;
        }
        const QString text = qel::FromWindows1252(FMessage.constData() + FPosition, count);
        FPosition += count;
        return text;
    }

private:
    // A reference only: the message must outlive the reader, which every use here does by reading
    // within one expression or one function.
    const QByteArray& FMessage;
    qsizetype FPosition;
};

// Entry i describes status bit kBallFirstStatusBit + i, so the order must follow the server's bit
// order for bits 8 to 13.
constexpr const char* kBallStatusBitMessages[] = {
    TranslateLater("reading of configuration file failed"),
    TranslateLater("initialisation of tracking server failed"),
    TranslateLater("initialisation of tracking algs failed"),
    TranslateLater("initialisation of one or more cameras failed"),
    TranslateLater("missing camera calibration on one or more cameras"),
    TranslateLater("image processing configuration on one or more cameras failed"),
};
constexpr int kBallFirstStatusBit = 8;

// Both recording kinds are named with the same pattern, so a ball and a video recording started in
// the same second get the same name.
QString BallRecordingName() {
    return FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), Now());
}

}  // namespace

// How the post-processing task reaches its client, which may be freed while the task runs.
// FLock guards FClient and is held while a call is handed over, so Detach waits for such a
// hand-over to end; calls still queued when the client goes are dropped with it.
class TqelBallTrackingClient::TaskLink {
public:
    explicit TaskLink(TqelBallTrackingClient* aClient) : FClient(aClient) {}

    // Taking the lock makes this wait until any Log or Processed call in progress has finished
    // queueing, so no call is queued for the client after Detach returns.
    void Detach() {
        std::lock_guard lock(FLock);
        FClient = nullptr;
    }
    // The lambda carries the raw client pointer and runs later on the client's own thread; calls
    // still queued when the client is destroyed are dropped along with it.
    void Log(const QString& aText) {
        std::lock_guard lock(FLock);
        if (FClient) {
            qel::QueueCall(FClient, [client = FClient, aText] { client->LogMessage(aText); });
        }
    }
    void Processed(const QString& aFileName) {
        std::lock_guard lock(FLock);
        if (FClient) {
            qel::QueueCall(FClient,
                           [client = FClient, aFileName] { client->FileProcessed(aFileName); });
        }
    }

private:
    std::mutex FLock;
    TqelBallTrackingClient* FClient;
};

// FTaskLink is created here and shared with every post-processing task, so it lives on after the
// client while a task still holds it.
TqelBallTrackingClient::TqelBallTrackingClient(const TqelServerConfig& aConfig)
    : FConfig(aConfig),
      FToolRun(&qel::RunBallToolProcess),
      FTaskLink(std::make_shared<TaskLink>(this)) {
    FSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort*, QBuffer& aDatagram) { ProcessDatagram(aDatagram.data()); },
        [this](const char* aData, int32_t aSize, int32_t& aLength) {
            // A framing error is logged with the client's name and then rethrown, so the socket
            // still sees the failure.
            try {
                BoundaryCheck(aData, aSize, aLength);
            } catch (const Exception& e) {
                LogMessage(QStringLiteral("TqelBallTrackingClient: ") + e.Message() +
                           QStringLiteral(", connection reset"));
                throw;
            }
        });
    FSocket->setDisplayName(QStringLiteral("Ball-tracking server"));
    FSocket->OnConnect = [this](TlpmClientSocket*) { DoConnect(); };
    // The status poll only runs while connected; DoConnect starts it again on the next connection.
    FSocket->OnDisconnect = [this](TlpmClientSocket*) { FStatusTimer.stop(); };
    FSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                    qel::SocketState aNewState) {
        // Socket state changes are passed to the callback without filtering, including repeated
        // ones.
        if (FCallback) {
            FCallback->StateChanged(static_cast<TSocketState>(aNewState));
        }
    };
    FSocket->OnConnectError = [this](TlpmClientSocket*, const QString& aText) {
        LogMessage(aText);
        SetBallTrackingStatus(aText);
    };
    // The buffer must be open for both seek and write, because SendRequest rewrites the header at
    // offset 0 after the payload has been written.
    FSendDatagram.open(QIODevice::ReadWrite);
    FStatusTimer.setInterval(kStatusPollMs);
    // The timer is owned by the client and connected with the client as context, so its timeout
    // never fires after destruction.
    QObject::connect(&FStatusTimer, &QTimer::timeout, this, [this] { DoStatusPoll(); });
}

TqelBallTrackingClient::~TqelBallTrackingClient() {
    // Detaching first stops any running post-processing task from queueing more calls while the
    // rest is torn down.
    FTaskLink->Detach();
    FStatusTimer.stop();
    // The handlers are cleared before disconnecting, so that closing the socket does not call back
    // into the client being destroyed.
    FSocket->OnConnect = nullptr;
    FSocket->OnDisconnect = nullptr;
    FSocket->OnStateChange = nullptr;
    FSocket->OnConnectError = nullptr;
    FSocket->disconnect();
    FSocket.reset();
}

void TqelBallTrackingClient::BoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength) {
    // With fewer than 8 bytes buffered there is no Length to read yet, so aLength is left
    // unchanged.
    if (aSize < kHeaderSize) {
        return;
    }
    // Length sits at offset 4, after the 4-byte Type. Example: Length 20 with 12 bytes buffered
    // leaves aLength untouched; with 30 bytes buffered, aLength becomes 20 and the remaining 10
    // bytes belong to the next message.
    const uint32_t length = qFromLittleEndian<uint32_t>(aData + 4);
    if (length < static_cast<uint32_t>(kHeaderSize) ||
        length > static_cast<uint32_t>(kMaxMessageLength)) {
        throw EqelBallTrackingFraming(QStringLiteral("message of type %1 with the length %2")
                                          .arg(qFromLittleEndian<uint32_t>(aData))
                                          .arg(length));
    }
    if (static_cast<uint32_t>(aSize) >= length) {
        aLength = static_cast<int32_t>(length);
    }
}

// --- Connection ---

void TqelBallTrackingClient::Connect(std::shared_ptr<TqelBallTrackingServer> aBTSSettings) {
    // Settings are stored even when null; a null value just means nothing is connected.
    FBTSSettings = std::move(aBTSSettings);
    if (!FBTSSettings) {
        return;
    }
    const QString address = FBTSSettings->IPAddress();
    const QString port = QString::number(FBTSSettings->PortNr());
    FSocket->connect(address, port, kRetryTimeoutMs);
    LogMessage(QStringLiteral("Connect: ") + address + u':' + port);
}

void TqelBallTrackingClient::ChangeSettings(std::shared_ptr<TqelBallTrackingServer> aBTSSettings) {
    // Copied rather than moved, because aBTSSettings is passed on to Connect below.
    FBTSSettings = aBTSSettings;
    // Without an open or opening connection, only the settings are stored and no connection is
    // started.
    if (FSocket->State() == ipsNew || FSocket->State() == ipsClosed) {
        return;
    }
    FSocket->disconnect();
    // ProcessMessagesFor runs the event loop, where the client may be deleted; the QPointer is
    // checked both inside the wait condition and afterwards.
    QPointer<TqelBallTrackingClient> self(this);
    // A server that never finishes the close must not hold the operator up.
    qel::ProcessMessagesFor(kChangeSettingsWaitMs,
                            [&] { return !self || FSocket->State() == ipsClosed; });
    if (self && aBTSSettings) {
        Connect(std::move(aBTSSettings));
    }
}

void TqelBallTrackingClient::Disconnect() {
    FSocket->disconnect();
}

TSocketState TqelBallTrackingClient::State() const {
    return static_cast<TSocketState>(FSocket->SocketState());
}

QString TqelBallTrackingClient::BallTrackingServer() const {
    return FSocket->ServerAddress();
}

QString TqelBallTrackingClient::BallTrackingPort() const {
    return FSocket->ServerPort();
}

QString TqelBallTrackingClient::PostProcessDirectory() const {
    return FBTSSettings ? FBTSSettings->LPPLocation() : QString();
}

void TqelBallTrackingClient::DoConnect() {
    // This order means the preset list is requested before the first status poll, and that poll
    // also starts the 10 s timer.
    SetBallTrackingStatus(Translate("Connected"));
    RequestPresetList();
    DoStatusPoll();
}

void TqelBallTrackingClient::DoStatusPoll() {
    // Stopping and then starting restarts the full interval after each poll. The timer is only
    // restarted while connected, so a poll made while disconnected ends polling.
    FStatusTimer.stop();
    RequestStatus();
    if (FSocket->Connected()) {
        FStatusTimer.start();
    }
}

// --- Requests ---

void TqelBallTrackingClient::BeginRequest() {
    // Shrinking the buffer drops the previous request's payload, while the 8 header bytes are kept
    // as space that SendRequest overwrites.
    FSendDatagram.buffer().resize(kHeaderSize);
    FSendDatagram.seek(kHeaderSize);
}

void TqelBallTrackingClient::WriteString(const QString& aText) {
    // Windows-1252 uses one byte per character. Example: "abc" is written as count 3 followed by 3
    // bytes, 7 bytes in all.
    const QByteArray bytes = qel::ToWindows1252(aText);
    qel::BinaryWriter writer(FSendDatagram);
    writer.writeU32(static_cast<uint32_t>(bytes.size()));
    writer.writeBytes(bytes);
}

void TqelBallTrackingClient::SendRequest(uint32_t aType) {
    // The Length covers the whole buffer, header included. Example: a preset select of "abc" is
    // sent with Length 8 + 4 + 3 = 15.
    const qint64 length = FSendDatagram.size();
    FSendDatagram.seek(0);
    qel::BinaryWriter writer(FSendDatagram);
    writer.writeU32(aType);
    writer.writeU32(static_cast<uint32_t>(length));
    FSocket->sendToServer(FSendDatagram);
}

void TqelBallTrackingClient::SendRecordingRequest(uint32_t aType, bool aStart,
                                                  const QString& aName) {
    BeginRequest();
    // The start flag comes before the name, so a stop request carries flag 0 and a name with count
    // 0.
    qel::BinaryWriter(FSendDatagram).writeU32(aStart ? 1 : 0);
    WriteString(aName);
    SendRequest(aType);
}

void TqelBallTrackingClient::RequestStatus() {
    BeginRequest();
    SendRequest(kRequestStatus);
}

void TqelBallTrackingClient::RequestStart(uint32_t aPitch, uint32_t aSportType, uint32_t aMode,
                                          uint32_t aNumberOfBalls) {
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestStart: Pitch=") +
               QString::number(aPitch) + QStringLiteral("; SportType=") +
               QString::number(aSportType));
    BeginRequest();
    qel::BinaryWriter writer(FSendDatagram);
    // The pitch is sent as a one-bit mask. Example: pitch 3 gives 1 << 3 = 8, and pitch 35 wraps
    // to the same mask 8.
    writer.writeU32(1u << (aPitch % 32));
    writer.writeU32(aSportType);
    // Fields are positional, so mode is also sent when only the number of balls is set. Payloads
    // are therefore 8, 12 or 16 bytes.
    if (aMode != 0 || aNumberOfBalls != 0) {
        writer.writeU32(aMode);
    }
    if (aNumberOfBalls != 0) {
        writer.writeU32(aNumberOfBalls);
    }
    SendRequest(kRequestStart);
}

void TqelBallTrackingClient::RequestStop() {
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestStop: Begin"));
    BeginRequest();
    SendRequest(kRequestStop);
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestStop: End"));
}

void TqelBallTrackingClient::RequestPresetSelect(const QString& aPreset) {
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestPresetSelect: ") + aPreset);
    BeginRequest();
    WriteString(aPreset);
    SendRequest(kRequestPresetSelect);
}

void TqelBallTrackingClient::RequestPresetList() {
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestPresetList"));
    BeginRequest();
    SendRequest(kRequestPresetList);
}

void TqelBallTrackingClient::RequestBallRecordingStart() {
    FBallPostProcessFile = BallRecordingName();
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestBallRecording: StartRecording to ") +
               FBallPostProcessFile);
    SendRecordingRequest(kRequestBallRecording, true, FBallPostProcessFile);
}

void TqelBallTrackingClient::RequestBallRecordingStop() {
    // The flag is set before sending, so that only the reply to a stop request (not to a start)
    // triggers post-processing of FBallPostProcessFile.
    FBallRecording = true;
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestBallRecording: StopRecording"));
    SendRecordingRequest(kRequestBallRecording, false, QString());
}

void TqelBallTrackingClient::RequestVideoRecordingStart() {
    FVideoRecordingFile = BallRecordingName();
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestVideoRecording: StartRecording to ") +
               FVideoRecordingFile);
    SendRecordingRequest(kRequestVideoRecording, true, FVideoRecordingFile);
}

void TqelBallTrackingClient::RequestVideoRecordingStop() {
    LogMessage(QStringLiteral("TqelBallTrackingClient.RequestVideoRecording: StopRecording"));
    SendRecordingRequest(kRequestVideoRecording, false, QString());
}

// --- Replies ---

void TqelBallTrackingClient::ProcessDatagram(const QByteArray& aMessage) {
    // A message shorter than 8 bytes reads as type 0 and length 0, which falls through to the
    // default case. The length used below is the one the header claims, not the real size.
    BallReplyReader header(aMessage, 0);
    const uint32_t type = header.u32();
    const uint32_t length = header.u32();
    if (type != kReplyStatus) {
        LogMessage(QStringLiteral("Receveived message ") + QString::number(type));
    }
    switch (type) {
        case kReplyStatus:
            ProcessStatusReply(aMessage);
            break;
        case kReplyPresetSelect:
            // A 0 in the payload's first field means the preset was selected; a missing field also
            // reads as 0.
            if (BallReplyReader(aMessage, kHeaderSize).u32() == 0) {
                LogMessage(Translate("Preset seleceted"));
            } else {
                const QString text = Translate("Could not select the preset");
                LogMessage(text);
                SetBallTrackingStatus(text);
                if (FCallback) {
                    FCallback->StateChanged(wsInvalidState);
                }
            }
            break;
        case kReplyPresetList:
            // Over 11 bytes means at least one payload field beyond the header. The callback check
            // is needed because ProcessPresetList calls FCallback without checking it.
            if (FCallback && length > 11) {
                ProcessPresetList(aMessage);
            }
            break;
        case kReplyBallRecording:
            ProcessBallRecordingReply(aMessage);
            break;
        case kReplyVideoRecording:
            LogMessage(QStringLiteral("Reply Recording Video: PacketLength=") +
                       QString::number(length));
            if (length > 11) {
                LogMessage(QStringLiteral("Reply Recording Video: ErrorCode=") +
                           QString::number(BallReplyReader(aMessage, kHeaderSize).u32()));
            }
            break;
        default:
            break;
    }
}

void TqelBallTrackingClient::ProcessStatusReply(const QByteArray& aMessage) {
    BallReplyReader reader(aMessage, kHeaderSize);
    // Payload fields are status, one field that is read and ignored, then the number of cameras
    // and the number of active cameras: 16 bytes, or 24 with the header.
    const uint32_t status = reader.u32();
    reader.u32();
    const uint32_t numberCam = reader.u32();
    const uint32_t activeCam = reader.u32();
    QString preset;
    // Only a message longer than these 24 bytes carries a preset text. When that text does not
    // fit, the whole message is dropped before any state changes.
    if (aMessage.size() > 24) {
        const std::optional<QString> text = reader.string();
        if (!text) {
            LogMessage(QStringLiteral("TqelBallTrackingClient: status message of %1 bytes "
                                      "dropped: its preset does not fit")
                           .arg(aMessage.size()));
            return;
        }
        preset = *text;
    }
    if (!preset.isEmpty() && FCallback) {
        FCallback->ServerText(preset);
    }
    // The active count is set before the total, so SetNumberCam reports using the already updated
    // active count.
    SetStatus(status);
    SetActiveCam(activeCam);
    SetNumberCam(numberCam);
}

void TqelBallTrackingClient::ProcessPresetList(const QByteArray& aMessage) {
    BallReplyReader reader(aMessage, kHeaderSize);
    // The count is only tested for being positive; all names arrive in one '|'-separated text.
    // Example: "a|b" gives ["a", "b"].
    const auto count = static_cast<int32_t>(reader.u32());
    QStringList presets;
    if (count > 0) {
        const std::optional<QString> text = reader.string();
        if (!text) {
            LogMessage(QStringLiteral("TqelBallTrackingClient: preset list of %1 bytes dropped: "
                                      "its text does not fit")
                           .arg(aMessage.size()));
            return;
        }
        // An empty text gives an empty list rather than a single empty name.
        if (!text->isEmpty()) {
            presets = text->split(u'|');
        }
    }
    FCallback->PresetList(presets);
}

void TqelBallTrackingClient::ProcessBallRecordingReply(const QByteArray& aMessage) {
    // Unlike the other handlers, this one logs the real received size, not the header's Length.
    const auto length = static_cast<uint32_t>(aMessage.size());
    LogMessage(QStringLiteral("Reply Recording Balldata: PacketLength=") + QString::number(length));
    if (length > 11) {
        LogMessage(QStringLiteral("Reply Recording Balldata: Status=") +
                   QString::number(BallReplyReader(aMessage, kHeaderSize).u32()));
    }
    if (!FBallRecording) {
        return;
    }
    // Cleared before starting, so a repeated reply cannot start a second run for the same file.
    FBallRecording = false;
    LogMessage(QStringLiteral("ProcessBallTrackingFile: ") + FBallPostProcessFile);
    StartPostProcessing();
}

// --- Status ---

void TqelBallTrackingClient::SetStatus(uint32_t aStatus) {
    // Reports only changes. 0 and 1 are the idle and running states; any other value is treated as
    // an error state.
    if (aStatus == FStatus) {
        return;
    }
    FStatus = aStatus;
    if (aStatus < 2) {
        if (FCallback) {
            FCallback->StateChanged(State());
        }
        SetBallTrackingStatus(aStatus == 1 ? Translate("Image aquisition is running")
                                           : Translate("Idle"));
        if (FCallback) {
            FCallback->StatusText(QString());
        }
    } else {
        if (FCallback) {
            FCallback->StateChanged(wsInvalidState);
        }
        // Bit 0 (image acquisition running) is masked out of the shown status code. Example:
        // 0x0301 is shown as 0x0300.
        SetBallTrackingStatus(qel::Format(Translate("Status: %8x"), {aStatus & 0xFFFEu}));
        // Logs one line per set bit from 8 to 13. Example: 0x0300 logs the first two messages of
        // kBallStatusBitMessages.
        for (int bit = kBallFirstStatusBit; bit < kBallFirstStatusBit + 6; ++bit) {
            if (aStatus & (1u << bit)) {
                LogMessage(Translate(kBallStatusBitMessages[bit - kBallFirstStatusBit]));
            }
        }
    }
    if (FCallback) {
        // Bit 0 drives image acquisition in both branches, so even an error status can report
        // acquisition as running.
        FCallback->ImageAcquisition((aStatus & 1) != 0);
    }
}

void TqelBallTrackingClient::SetActiveCam(uint32_t aValue) {
    // Only a change is reported, and only when the two counts now differ.
    if (aValue == FActiveCam) {
        return;
    }
    FActiveCam = aValue;
    if (FActiveCam != FNumberCam) {
        ReportCameraCounts(true);
    }
}

void TqelBallTrackingClient::SetNumberCam(uint32_t aValue) {
    if (aValue == FNumberCam) {
        return;
    }
    FNumberCam = aValue;
    // A change of the total is always reported, with a flag that tells whether the counts now
    // differ.
    ReportCameraCounts(FNumberCam != FActiveCam);
}

void TqelBallTrackingClient::ReportCameraCounts(bool aCountsDiffer) {
    if (aCountsDiffer) {
        LogMessage(qel::Format(Translate("Number of configured camera's (%d) differs from number "
                                         "of active camera's (%d)"),
                               {FActiveCam, FNumberCam}));
    }
    SetBallTrackingStatus(
        qel::Format(Translate("%d of %d camera's active"), {FNumberCam, FActiveCam}));
}

void TqelBallTrackingClient::SetBallTrackingStatus(const QString& aText) {
    // Duplicates are suppressed here, so the repeated status polls do not flood the callback with
    // the same text.
    if (aText == FBallTrackingStatus) {
        return;
    }
    FBallTrackingStatus = aText;
    if (FCallback) {
        FCallback->StatusText(aText);
    }
}

void TqelBallTrackingClient::LogMessage(const QString& aText) {
    if (FCallback) {
        FCallback->LogMessage(aText);
    }
}

// --- Post-processing ---

void TqelBallTrackingClient::ProcessBallTrackingFileTest(const QString& aFilename) {
    // Stores the name like a real recording does, so BallPostProcessFile() shows the file under
    // test.
    FBallPostProcessFile = aFilename;
    StartPostProcessing();
}

void TqelBallTrackingClient::StartPostProcessing() {
    // The job is a value copy of every setting it needs, so the task does not read FBTSSettings or
    // FConfig while it runs.
    RqelBallPostProcessJob job;
    job.BallFileName = FBallPostProcessFile;
    if (FBTSSettings) {
        job.LPPLocation = FBTSSettings->LPPLocation();
        job.LPPUsername = FBTSSettings->LPPUsername();
        job.LPPPassword = FBTSSettings->LPPPassword();
    }
    job.Tool = FConfig.BallTrackingPostProcessingTool();
    job.DestinationFolder = FConfig.BallTrackingPostProcessingLocation();
    job.DestinationUsername = FConfig.BallTrackingPPLUsername();
    job.DestinationPassword = FConfig.BallTrackingPPLPassword();
    job.ToolTimeoutMs = FToolTimeoutMs;
    // The task captures the shared TaskLink rather than this, so it may outlive the client.
    // Exceptions are caught inside the task and only logged; an empty result reports nothing.
    QThreadPool::globalInstance()->start([job, run = FToolRun, link = FTaskLink] {
        try {
            const QString processed = qel::ProcessBallTrackingFile(
                job, run, [&link](const QString& aText) { link->Log(aText); });
            if (!processed.isEmpty()) {
                link->Processed(processed);
            }
        } catch (const std::exception& e) {
            link->Log(QStringLiteral("ProcessBallTrackingFile: ") + qel::DescribeException(e));
        }
    });
}

// Reached only through TaskLink::Processed, queued onto the client's thread.
void TqelBallTrackingClient::FileProcessed(const QString& aFileName) {
    if (FCallback) {
        FCallback->FileProcessed(aFileName);
    }
}
