#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "foundation/settings/field_settings.h"
#include "shared/socket_state.h"

class TlpmClientSocket;
class TlpmPort;
class QBuffer;
namespace qel {
struct VideoServerFrame;
}

// What the video-server client reports to its owner (the composition root), on the main thread.
class IqelVideoCallbacks {
public:
    virtual ~IqelVideoCallbacks() = default;

    // On every state change of the link.
    virtual void StateChanged(TSocketState aState) = 0;
    // The video server takes a camera (its number counted from 1; 0 = every camera) under manual
    // control.
    virtual void ManualControl(int32_t aCameraNumber) = 0;
    // The video server started recording a camera (its index, the number - 1).
    virtual void RecordingStarted(int32_t aCameraIndex, const QString& aText) = 0;
    // Every received frame, and every send while not connected.
    virtual void LogMessage(const QString& aText) = 0;
    // Pan, tilt and zoom speed for a camera index (the number - 1, wrapped to 8 bits).
    virtual void PTZSpeed(uint8_t aCameraIndex, int32_t aPan, int32_t aTilt, int32_t aZoom) = 0;
};

// The link to the outside video server, which shows and records the camera pictures: it is told
// when a recording starts and stops and which cameras the pitch uses, and may steer cameras.
// Fixed 262-byte frames both ways over one TCP connection that reconnects by itself. Commands
// while not connected are logged and dropped, nothing is queued. Without a callback received
// frames have no effect at all.
//
// Main thread only, like its socket; no lock.
class TqelVideoServerClient {
public:
    static constexpr int32_t kRetryTimeout = 1000;
    static constexpr int32_t kDefaultPort = 4000;

    // Commands of the link.
    static constexpr uint16_t kRequestCameras = 1;
    static constexpr uint16_t kEcho = 4;
    static constexpr uint16_t kManualControl = 6;
    static constexpr uint16_t kRecordingStart = 0x1002;
    static constexpr uint16_t kRecordingStop = 0x1003;
    static constexpr uint16_t kCameraMask = 0x1007;
    static constexpr uint16_t kEchoAnswer = 0x1008;
    static constexpr uint16_t kPTZSpeed = 0x1009;

    TqelVideoServerClient();
    // The callback is cleared first, so the owner hears nothing of the close.
    ~TqelVideoServerClient();
    TqelVideoServerClient(const TqelVideoServerClient&) = delete;
    TqelVideoServerClient& operator=(const TqelVideoServerClient&) = delete;

    // Nothing while an attempt is under way; a connection is closed first. Retries every
    // kRetryTimeout ms until connected and after every loss.
    void Connect(const QString& aIPAddress, int32_t aPortNumber);
    // Connect with the address and port of the last Connect, when there was one.
    void Reconnect();
    // Closes and stops reconnecting.
    void Disconnect();

    void StartRecording();
    void StopRecording();
    // Stores the set and sends its camera mask.
    void EnableCameraIndexes(const qel::CameraIndexSet& aCameras);

    // The sum of 2^(i mod 32) over the indexes i of the set, modulo 2^32: the plain bitmask for
    // sets within 0 .. 31.
    static int32_t CameraMask(const qel::CameraIndexSet& aCameras);

    IqelVideoCallbacks* CallBack() const { return FCallback; }
    void setCallBack(IqelVideoCallbacks* aValue) { FCallback = aValue; }
    bool Connected() const;
    TSocketState State() const;
    // The socket's server address and port; the port is kDefaultPort when its text is no number.
    QString IP() const;
    int32_t Port() const;
    // The link itself, for supervision.
    TlpmClientSocket* Socket() const { return FSocket.get(); }

private:
    void SendCommand(uint16_t aCommandID, int32_t aParam);
    void ProcessFrame(TlpmPort* aSender, QBuffer& aDatagram);
    void React(const qel::VideoServerFrame& aFrame);

    std::unique_ptr<TlpmClientSocket> FSocket;
    // Non-owning; null disables every reaction to received frames.
    IqelVideoCallbacks* FCallback = nullptr;
    qel::CameraIndexSet FEnabledCameraIndexes;
    int32_t FEnabledCamBitmask = 0;
    QString FIP;
    int32_t FPortNumber = 0;
    // The log line of the last received frame.
    QString FReceivedLine;
};
