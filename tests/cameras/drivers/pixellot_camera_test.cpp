/*
 * Checks the Pixellot driver against a test owner: the RTSP address it builds, reachability found
 * by a ping run on the camera I/O pool, PTZ calls that lead nowhere, and its registration in the
 * dome camera factory. The fixture gives camera 0 an IP address and initializes the driver. Its
 * teardown drops the owner before waiting for the pool, so a ping still running finishes after the
 * driver is gone.
 */
#include "cameras/drivers/pixellot_camera.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>

#include "cameras/dome/dome_camera_factory.h"
#include "cameras/dome/dome_camera_fixture.h"
#include "foundation/system/io_pools.h"
#include "platform/queued_call.h"

namespace qel::test {
namespace {

// Makes the protected _DoReconnect and _DoZoomForAngle callable and keeps the base constructors.
class PixellotTestCamera : public TqelPixellotCamera {
public:
    using TqelPixellotCamera::_DoReconnect;
    using TqelPixellotCamera::_DoZoomForAngle;
    using TqelPixellotCamera::TqelPixellotCamera;
};

class PixellotCameraTest : public ::testing::Test {
protected:
    PixellotCameraTest() {
        DomeTestSettings::Camera(0).setIPAddress(QStringLiteral("10.1.2.3"));
        camera->InitializeCam(0);
    }
    ~PixellotCameraTest() override {
        owner.reset();
        qel::CameraIoPool().waitForDone();
    }

    DomeTestSettings settings;
    std::unique_ptr<DomeTestOwner> owner = std::make_unique<DomeTestOwner>();
    // Declared after owner because its initializer asks owner to make the camera, and members are
    // initialized in declaration order.
    PixellotTestCamera* camera = owner->MakeCamera<PixellotTestCamera>();
};

TEST_F(PixellotCameraTest, TheStreamAddressCarriesTheLineIndexAsItsPort) {
    TqelCameraSettings& settings = DomeTestSettings::Camera(0);
    settings.setLineIndex(8554);
    struct Case {
        QString user;
        QString password;
        int32_t line;
        QString expected;
    };
    // With no user there are no credentials at all, even when a password is set. A line of -1
    // falls back to the LineIndex of 8554 set above.
    const Case cases[] = {
        {"U", "", 554, "rtsp://U@10.1.2.3:554"},
        {"U", "P", 554, "rtsp://U:P@10.1.2.3:554"},
        {"", "P", 554, "rtsp://10.1.2.3:554"},
        {"U", "", -1, "rtsp://U@10.1.2.3:8554"},
    };
    for (const Case& c : cases) {
        settings.setRTSPUsername(c.user);
        settings.setRTSPPassword(c.password);
        camera->InitializeCam(0);
        // The stream index is not used.
        EXPECT_EQ(camera->RTSPString(7, c.line), c.expected);
    }
    EXPECT_EQ(camera->_DoZoomForAngle(0.5), 0);
}

TEST_F(PixellotCameraTest, ReachabilityIsReadThroughConnectedAndNeverAsAState) {
    for (const bool reachable : {false, true, false}) {
        SCOPED_TRACE(reachable);
        QString pinged;
        camera->setPingFunction([&pinged, reachable](const QString& aHost) {
            pinged = aHost;
            return reachable;
        });
        camera->Connect();
        // Lets the ping finish on the pool and then runs pending messages, both before Connected
        // is checked.
        qel::CameraIoPool().waitForDone();
        qel::ProcessMessages();

        EXPECT_EQ(pinged, "10.1.2.3");
        EXPECT_EQ(camera->Connected(), reachable);
        // After all three rounds, reachable or not, States holds only the one comNotconnected, so
        // a ping result never becomes a state change.
        EXPECT_EQ(owner->States, std::vector<TqelCamConnection>{comNotconnected});
    }
    // Nothing a PTZ command does reaches anything.
    camera->AskCurrentPosition();
    camera->StopPTZ();
    qel::ProcessMessages();
    // A timestamp of 0 means no position was ever recorded.
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);

    qel::DomeCameraFactory factory;
    qel::RegisterPixellotCamera(factory);
    EXPECT_NE(dynamic_cast<TqelPixellotCamera*>(
                  factory.Create(ctPixellot, owner.get(), owner->FollowSlot)),
              nullptr);
}

TEST_F(PixellotCameraTest, AReconnectPingsOffTheMainThreadAndMayOutliveTheDriver) {
    QSemaphore release;
    std::atomic<bool> pingEnded{false};
    camera->setPingFunction([&release, &pingEnded](const QString&) {
        // Bounded, so that a reconnect that waits for the ping fails instead of hanging.
        release.tryAcquire(1, 5000);
        pingEnded = true;
        return true;
    });

    camera->_DoReconnect();

    // The ping is still blocked on the semaphore here, so _DoReconnect returned without waiting
    // for it.
    EXPECT_FALSE(pingEnded);
    release.release();
    qel::CameraIoPool().waitForDone();
    EXPECT_TRUE(camera->Connected());

    // A ping under way when the driver goes stores its answer nowhere.
    pingEnded = false;
    camera->_DoReconnect();
    owner.reset();
    release.release();
    qel::CameraIoPool().waitForDone();
    EXPECT_TRUE(pingEnded);
}

}  // namespace
}  // namespace qel::test
