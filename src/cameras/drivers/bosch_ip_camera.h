#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "cameras/dome/dome_camera.h"
#include "cameras/drivers/rcp_frame.h"

class TlpmClientSocket;
class TlpmPort;

namespace qel {
class DomeCameraFactory;
}

// The driver of Bosch IP dome cameras: one TCP link to the camera's RCP+ port, over which it
// registers as a client, steers the camera by speed, asks for its position and speed mode, sets
// its clock and reboots it. Angles are converted between the program's radians (pan from +X
// towards +Y) and the camera's hundredths of a degree; the following speeds become the camera's
// speed steps.
//
// The link reconnects by itself after the retry time when it drops, and registers again when it
// is back. Frames sent while the link is down are dropped.
//
// Threads: everything on the main thread, except the clock frame, which a pool task builds once
// the millisecond of the second is below 10 and hands back with qel::QueueCall (dropped when the
// camera is gone; the destructor waits for the task). FClientID is atomic for that task; the
// link and FUseMaxDomeSpeed belong to the main thread.
class TqelBoschIPCamera : public TqelDomeCamera {
    Q_OBJECT

public:
    static constexpr int32_t kDefaultRetryTimeout = 10000;
    static inline const QString kDefaultRCPPort = QStringLiteral("1756");
    // How long the old link may take to close when the camera's address changed.
    static constexpr int kCloseWaitMS = 1000;

    TqelBoschIPCamera(QObject* anOwner, int32_t aCamFollowIndex);
    // Shuts the camera down when its owner has not, then disconnects and frees the link.
    ~TqelBoschIPCamera() override;

    void Shutdown() override;
    int32_t ClientID() override { return FClientID.load(); }

    bool UseMaxDomeSpeed() const { return FUseMaxDomeSpeed; }
    // The link itself, for supervision and tests.
    TlpmClientSocket* RCPClientSocket() const { return FRCPClientSocket.get(); }

    // The camera's RCP+ port and the link's retry time; changed by tests, which must neither
    // collide on a fixed port nor wait ten seconds.
    QString RCPPort() const { return FRCPPort; }
    void setRCPPort(const QString& aValue) { FRCPPort = aValue; }
    int32_t RetryTimeout() const { return FRetryTimeout; }
    void setRetryTimeout(int32_t aValue) { FRetryTimeout = aValue; }

    // The speed step of aDegreesPerSecond at the zoom value aZoomTimes10 (the current zoom x 10):
    // divided by the camera's zoom-dependent factor unless the proportional speed is off or the
    // zoom is 0, rounded and clamped to -127 .. 127.
    static int32_t SpeedStep(double aDegreesPerSecond, int32_t aZoomTimes10, bool aUseMaxDomeSpeed);
    // The zoom speed z at the current zoom: divided by the zoom's divisor, 0 below 1 in
    // magnitude, clamped to -aMaxZoomSpeed .. aMaxZoomSpeed and rounded.
    static int32_t ZoomStep(double aZoomSpeed, double aCurrentZoom, int32_t aMaxZoomSpeed);

protected:
    QString _DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) override;
    void _DoConnect() override;
    void _DoDisconnect() override;
    void _DoReconnect() override;
    bool _DoGetConnected() override;
    void _DoAUXCommand(uint8_t aFunction, int32_t aNumber) override;
    void _DoReboot() override;
    void _DoFindHomePosition() override;
    void _DoPropSpeedOn() override;
    void _DoPropSpeedOff() override;
    void _DoPropSpeedStatus() override;
    void _DoSetPosition(const TqelPTZRad& aPTZ) override;
    void _DoGetPosition() override;
    void _DoSetSpeed(const TqelPTZRad& aSpeed) override;
    void _DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                         double aZoomSpeedPerc) override;
    // On the main thread (the operator's "Time") it starts the pool task; in a pool task it does
    // the task's work itself. Either way the main thread never waits for the full second.
    void _DoSetTime() override;
    double _DoZoomForAngle(double aViewAngle) override;

    // One received frame of the link, where it lies in the link's buffer.
    void ProcessFrame(TlpmPort* aSender, const char* aFrame, int32_t aSize);

private:
    void LinkConnected();
    void SendRegistration();
    void SendFrame();
    void SendZeroSpeed();
    void ProcessBicomReply();
    // The settings a position reply needs, read again only when they changed.
    struct ReplySettings {
        const TqelCameraSettings* Source = nullptr;
        uint64_t ChangeStamp = 0;
        double PanOffset = 0;
        double TiltOffset = 0;
        bool InversePicture = false;
    };
    const ReplySettings& CurrentReplySettings();
    // Waits for the millisecond to drop below 10, builds the clock frame and queues its sending.
    void BuildAndQueueTime();

    std::unique_ptr<TlpmClientSocket> FRCPClientSocket;
    std::atomic<int32_t> FClientID{0};
    bool FUseMaxDomeSpeed = false;
    QString FRCPPort = kDefaultRCPPort;
    int32_t FRetryTimeout = kDefaultRetryTimeout;
    // The frame being built and its bytes, and the frame last received; reused (main thread).
    qel::RcpFrame FFrame;
    QByteArray FSendBytes;
    qel::RcpFrame FReceived;
    ReplySettings FReplySettings;
    // _DoConnect lets messages run while the old link closes. Held apart from the camera, which
    // may be freed inside that wait.
    std::shared_ptr<bool> FConnectBusy = std::make_shared<bool>(false);
    // The operator's clock settings, and the flag that cuts their wait short at destruction.
    QFuture<void> FTimeTask;
    std::atomic<bool> FStopping{false};
};

namespace qel {
// Makes ctBoschIP cameras.
void RegisterBoschIPCamera(DomeCameraFactory& aFactory);
}  // namespace qel
