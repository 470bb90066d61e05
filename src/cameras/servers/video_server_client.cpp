/*
 * Drives the TCP link to the video server. The constructor wires a socket that cuts the stream
 * into frames, hands each one to ProcessFrame and forwards state changes to the callback. Outgoing
 * commands go through SendCommand as header-only frames. Incoming frames are logged, then
 * dispatched by React, which answers some frames itself and reports others to the callback.
 * Connect remembers the address for Reconnect, and the camera set is kept so later camera requests
 * are answered from it.
 */
#include "cameras/servers/video_server_client.h"

#include <QBuffer>

#include "cameras/servers/video_server_frame.h"
#include "platform/format_text.h"
#include "shared/lpm_client_socket.h"

namespace {

// Indexes 0 to 4 and 6 to 31: every camera of the video server but the sixth.
qel::CameraIndexSet VideoServerInitialCameras() {
    qel::CameraIndexSet cameras;
    for (int i = 0; i < 32; ++i) {
        if (i != 5) {
            cameras.include(i);
        }
    }
    return cameras;
}

}  // namespace

TqelVideoServerClient::TqelVideoServerClient()
    : FEnabledCameraIndexes(VideoServerInitialCameras()) {
    // The lambdas capture this; the destructor clears the state handler and resets the socket
    // before the client's other members are destroyed.
    FSocket = std::make_unique<TlpmClientSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) { ProcessFrame(aSender, aDatagram); },
        &qel::VideoServerFrameBoundaryCheck);
    FSocket->setDisplayName(QStringLiteral("Video server link"));
    FSocket->OnStateChange = [this](TlpmClientSocket*, qel::SocketState,
                                    qel::SocketState aNewState) {
        if (FCallback) {
            FCallback->StateChanged(static_cast<TSocketState>(aNewState));
        }
    };
    // The address and port start as empty text. Until Connect, IP() is empty and Port() finds no
    // number, so it returns kDefaultPort, 4000.
    FSocket->setServerAddress(QString());
    FSocket->setServerPort(QString());
}

TqelVideoServerClient::~TqelVideoServerClient() {
    FCallback = nullptr;
    // Detached before Disconnect so the state change that the close causes reaches no handler.
    FSocket->OnStateChange = nullptr;
    Disconnect();
    FSocket.reset();
}

void TqelVideoServerClient::Connect(const QString& aIPAddress, int32_t aPortNumber) {
    const qel::SocketState state = FSocket->SocketState();
    // An address given during a lookup or a connection attempt is dropped, and FIP and FPortNumber
    // keep their old values.
    if (state == qel::SocketState::Connecting || state == qel::SocketState::NameLookup) {
        return;
    }
    if (Connected()) {
        FSocket->disconnect();
    }
    FIP = aIPAddress;
    FPortNumber = aPortNumber;
    FSocket->connect(FIP, QString::number(FPortNumber), kRetryTimeout);
}

void TqelVideoServerClient::Reconnect() {
    // Nothing happens before the first Connect, since FIP starts empty and FPortNumber starts at
    // 0.
    if (!FIP.isEmpty() && FPortNumber != 0) {
        Connect(FIP, FPortNumber);
    }
}

void TqelVideoServerClient::Disconnect() {
    FSocket->disconnect();
}

void TqelVideoServerClient::StartRecording() {
    SendCommand(kRecordingStart, 0);
}

void TqelVideoServerClient::StopRecording() {
    SendCommand(kRecordingStop, 0);
}

void TqelVideoServerClient::EnableCameraIndexes(const qel::CameraIndexSet& aCameras) {
    FEnabledCameraIndexes = aCameras;
    // If the link is down, the send is dropped; the server still gets the set later, when it asks
    // with kRequestCameras.
    FEnabledCamBitmask = CameraMask(aCameras);
    SendCommand(kCameraMask, FEnabledCamBitmask);
}

int32_t TqelVideoServerClient::CameraMask(const qel::CameraIndexSet& aCameras) {
    // Indexes 32 apart add the same power of two: the sum wraps, it is no plain bitmask then.
    uint32_t mask = 0;
    for (int i = 0; i < qel::CameraIndexSet::Capacity; ++i) {
        if (aCameras.contains(i)) {
            // For example, indexes 0 and 2 give 1 + 4 = 5, while indexes 0 and 32 both add 1 and
            // give 2.
            mask += 1u << (i % 32);
        }
    }
    return static_cast<int32_t>(mask);
}

bool TqelVideoServerClient::Connected() const {
    const qel::SocketState state = FSocket->SocketState();
    return state == qel::SocketState::Connected || state == qel::SocketState::SocksConnected;
}

TSocketState TqelVideoServerClient::State() const {
    return static_cast<TSocketState>(FSocket->SocketState());
}

QString TqelVideoServerClient::IP() const {
    return FSocket->ServerAddress();
}

int32_t TqelVideoServerClient::Port() const {
    bool ok = false;
    const int32_t port = FSocket->ServerPort().toInt(&ok);
    return ok ? port : kDefaultPort;
}

void TqelVideoServerClient::SendCommand(uint16_t aCommandID, int32_t aParam) {
    // The log line is written only when the frame is about to be dropped; sends while connected
    // are not logged.
    if (!Connected()) {
        if (FCallback) {
            FCallback->LogMessage(
                qel::Format(QStringLiteral("Send: CommandID: %.4x - Param: %.5x - Payload: %d"),
                            {int32_t{aCommandID}, aParam, int32_t{0}}));
        }
    }
    qel::VideoServerFrame frame;
    frame.CommandID = aCommandID;
    frame.Param = aParam;
    // Dropped by the socket while not connected.
    FSocket->sendToServer(frame.Encode());
}

void TqelVideoServerClient::ProcessFrame(TlpmPort*, QBuffer& aDatagram) {
    if (!FCallback) {
        return;
    }
    // The frame's payload points into aDatagram's bytes, and React reads it within this call while
    // those bytes still exist.
    const qel::VideoServerFrame frame = qel::VideoServerFrame::Decode(aDatagram.data().constData());
    // One line per frame: its room is reused, so a stream of frames allocates nothing here.
    qel::FormatTo(FReceivedLine,
                  QStringLiteral("Received: CommandID: %.4x - Param: %.5x - Payload: %d"),
                  {int32_t{frame.CommandID}, frame.Param, int32_t{frame.PayloadLength}});
    FCallback->LogMessage(FReceivedLine);
    // Checked again after LogMessage, so React runs only while a callback is still set.
    if (FCallback) {
        React(frame);
    }
}

void TqelVideoServerClient::React(const qel::VideoServerFrame& aFrame) {
    // Camera numbers count from 1; the index wraps rather than overflowing on any Param.
    const auto cameraIndex = static_cast<int32_t>(static_cast<uint32_t>(aFrame.Param) - 1u);
    switch (aFrame.CommandID) {
        case kRequestCameras:
            // Answered from the stored set rather than FEnabledCamBitmask, so the initial set
            // (every index but 5) is sent even before EnableCameraIndexes is called.
            SendCommand(kCameraMask, CameraMask(FEnabledCameraIndexes));
            break;
        case kEcho:
            SendCommand(kEchoAnswer, aFrame.Param);
            break;
        case kManualControl:
            FCallback->ManualControl(aFrame.Param);
            break;
        case kRecordingStart:
            FCallback->RecordingStarted(cameraIndex, aFrame.PayloadText());
            break;
        case kPTZSpeed:
            // Pan, tilt and zoom are three little-endian int32 values at payload offsets 0, 4 and
            // 8.
            FCallback->PTZSpeed(static_cast<uint8_t>(cameraIndex), aFrame.PayloadInt32(0),
                                aFrame.PayloadInt32(4), aFrame.PayloadInt32(8));
            break;
        default:
            // Only logged.
            break;
    }
}
