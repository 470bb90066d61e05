#pragma once

#include <cstdint>
#include <memory>

#include "cameras/dome/dome_camera.h"
#include "cameras/drivers/camera_task_link.h"
#include "cameras/drivers/isapi_client.h"

namespace qel {
class DomeCameraFactory;
}

// The driver of Hikvision PTZ cameras: every command is one HTTP request with basic
// authentication (isapi_client.h), the answers are read by text search and the following
// speeds become the camera's speed percentages (hikvision_speeds.h).
//
// Threads: the driver lives on the main thread. The GETs (position, configuration, home search)
// and the reachability ping run in tasks of the cameras' own pool (foundation/system/io_pools.h)
// that copy what they need at their start and hand their results back through FLink; the PUTs leave
// in order from the camera's PUT lane. What the tasks write (reachability, refusal, speed
// configuration, a poll on its way) is in FState, whose values are atomic. A position reply
// older than one already delivered is dropped; a poll while the last one is on its way is
// skipped.
class TqelHikvisionIPCamera : public TqelDomeCamera {
    Q_OBJECT

public:
    TqelHikvisionIPCamera(QObject* anOwner, int32_t aCamFollowIndex);
    ~TqelHikvisionIPCamera() override;

    void Shutdown() override;

    // Replaces Ping for the reachability test.
    void setPingFunction(qel::CameraPingFunction aPing) { FPing = std::move(aPing); }
    // Replaces the requests' time-outs (the defaults of IsapiTimeouts).
    void setIsapiTimeouts(const qel::IsapiTimeouts& aTimeouts) { FTimeouts = aTimeouts; }

    bool Unauthorized() const { return FState->FUnauthorized; }
    bool UseProportionalPANSpeed() const { return FState->FUseProportionalPANSpeed; }
    THikManualControlSpeed ManualControlSpeed() const { return FState->FManualControlSpeed; }
    THikKeyboardControlSpeed KeyboardControlSpeed() const { return FState->FKeyboardControlSpeed; }
    // The absoluteZoom of the last position reply.
    int32_t LastAbsoluteZoom() const { return FCurrentZoom; }

protected:
    QString _DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) override;
    void _DoConnect() override;
    void _DoDisconnect() override {}
    void _DoReconnect() override;
    bool _DoGetConnected() override { return FState->FConnected_; }
    void _DoAUXCommand(uint8_t aFunction, int32_t aNumber) override {}
    void _DoReboot() override;
    void _DoFindHomePosition() override;
    void _DoPropSpeedOn() override;
    void _DoPropSpeedOff() override;
    void _DoPropSpeedStatus() override;
    void _DoSetPosition(const TqelPTZRad& aPTZ) override;
    void _DoGetPosition() override;
    void _DoPollPosition() override;
    void _DoSetSpeed(const TqelPTZRad& aSpeed) override;
    void _DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                         double aZoomSpeedPerc) override;
    // On the main thread through the PUT lane; in the base's clock task it sends at once.
    void _DoSetTime() override;
    double _DoZoomForAngle(double aViewAngle) override { return 1; }

private:
    qel::IsapiTarget Target() const;
    void Put(const QString& aPath, const QString& aBody);
    void TestReachability();
    void StartConfigurationRead();
    // From a task: LastError after a GET that left the driver. aDriver is only reached on its
    // own thread, while it lives.
    static void QueueGetResult(TqelHikvisionIPCamera* aDriver, const qel::CameraTaskLinkPtr& aLink,
                               const qel::IsapiReply& aReply);
    void ReportPutFailure(const qel::IsapiReply& aReply);

    // One position query; a poll's clears the state's polling mark when it ends.
    void AskPosition(bool aPoll);

    std::shared_ptr<qel::IsapiCameraState> FState = std::make_shared<qel::IsapiCameraState>();
    qel::CameraTaskLinkPtr FLink;
    qel::IsapiPutLane FPuts;
    qel::CameraPingFunction FPing;
    // Set before the driver is used; the tasks get a copy in their target.
    qel::IsapiTimeouts FTimeouts;
    // Main thread only.
    int32_t FCurrentZoom = 0;
    uint64_t FConnectRound = 0;
    uint64_t FPositionQueries = 0;
    uint64_t FPositionDelivered = 0;
};

namespace qel {
// Makes ctHikvision cameras.
void RegisterHikvisionIPCamera(DomeCameraFactory& aFactory);
}  // namespace qel
