#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cameras/dome/dome_camera.h"
#include "cameras/drivers/camera_task_link.h"

namespace qel {
class DomeCameraFactory;
}

// The driver of Pixellot cameras, which the system does not steer: it gives the stream address
// and whether the camera answers a ping. It never reports a connection state, so the camera
// stays comNotconnected; every PTZ operation does nothing.
//
// Threads: the ping runs in a pool task (also at a reconnect, which comes from the main
// thread's polling) and stores its answer in the shared FReachability, which the task keeps
// alive: the driver may go while it runs.
class TqelPixellotCamera : public TqelDomeCamera {
    Q_OBJECT

public:
    TqelPixellotCamera(QObject* anOwner, int32_t aCamFollowIndex);
    ~TqelPixellotCamera() override;

    // Replaces Ping for the reachability test.
    void setPingFunction(qel::CameraPingFunction aPing) { FPing = std::move(aPing); }

protected:
    QString _DoRTSPString(int32_t aStreamIndex, int32_t aLineIndex) override;
    void _DoConnect() override { TestReachability(); }
    void _DoDisconnect() override {}
    void _DoReconnect() override { TestReachability(); }
    bool _DoGetConnected() override { return FReachability->FConnected; }
    void _DoAUXCommand(uint8_t aFunction, int32_t aNumber) override {}
    void _DoReboot() override {}
    void _DoFindHomePosition() override {}
    void _DoPropSpeedOn() override {}
    void _DoPropSpeedOff() override {}
    void _DoPropSpeedStatus() override {}
    void _DoSetPosition(const TqelPTZRad& aPTZ) override {}
    void _DoGetPosition() override {}
    void _DoSetSpeed(const TqelPTZRad& aSpeed) override {}
    void _DoPTZSpeedPerc(double aPanSpeedPerc, double aTiltSpeedPerc,
                         double aZoomSpeedPerc) override {}
    void _DoSetTime() override {}
    double _DoZoomForAngle(double aViewAngle) override { return 0; }

private:
    // Lock guards Round and the store into FConnected, so that only the newest test's answer
    // is stored; FConnected is read without it.
    struct Reachability {
        std::mutex Lock;
        // The result of the last reachability test.
        std::atomic<bool> FConnected{false};
        uint64_t Round = 0;
    };

    void TestReachability();

    std::shared_ptr<Reachability> FReachability = std::make_shared<Reachability>();
    qel::CameraPingFunction FPing;
};

namespace qel {
// Makes ctPixellot cameras.
void RegisterPixellotCamera(DomeCameraFactory& aFactory);
}  // namespace qel
