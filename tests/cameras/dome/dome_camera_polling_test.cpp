/*
 * Checks how the dome camera's position polling reacts to the settings, the tracking mode and to
 * requests the camera leaves unanswered. It also checks how the pitch transform places the camera,
 * and how construction and the driver factory behave. Each test uses the shared fixture's camera
 * and owner. It drives the control timer's tick directly and reads the recorded _Do... calls, the
 * owner's log lines and the timer's state.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "cameras/dome/dome_camera_factory.h"
#include "dome_camera_fixture.h"
#include "foundation/settings/field_settings.h"
#include "platform/exception.h"

namespace {

using qel::test::DomeCameraFixture;
using qel::test::DomeTestDriver;

class DomePollingTest : public DomeCameraFixture {};

const QString kDomeNoAnswer = QStringLiteral(
    "TqelDomeCamera.TrackCamOnSpeed: Didn't get an answer from camera within "
    "interval: ");

TEST_F(DomePollingTest, UnansweredRequestsStretchThePollingStopAndReconnect) {
    // Each case gives the ticks left unanswered before the measured tick, then what that tick
    // yields. Up to five misses the interval stays 40 ms. At 6 misses it becomes 6 × 40 = 240 ms
    // with one stop, and at 10 misses it is 400 ms. From 11 misses it stays at 400 ms and a
    // reconnect replaces the stop.
    struct Case {
        int32_t unanswered;
        int interval;
        int stops;
        int reconnects;
    };
    // The serial cameras' interval is 40 ms.
    const Case cases[] = {
        {0, 40, 0, 0},   {5, 40, 0, 0},   {6, 240, 1, 0},
        {10, 400, 1, 0}, {11, 400, 0, 1}, {20, 400, 0, 1},
    };
    Start();
    // Transponder mode follows, so misses are counted; the joystick test below shows that they are
    // not counted otherwise.
    camera->SetTrackMode(trkTransponder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unanswered);
        // An answer resets the miss count, so each case starts from zero.
        camera->Answer({});
        for (int32_t i = 0; i < c.unanswered; ++i) {
            camera->tmrCamaraControlTimer();
        }
        // Only the calls and lines of the single measured tick are checked.
        camera->ClearCalls();
        owner->Lines.clear();

        camera->tmrCamaraControlTimer();

        // The logged number is the count of misses before this tick, so the case with 6 logs
        // "...interval: 6".
        EXPECT_EQ(owner->Lines, c.unanswered > 0
                                    ? QStringList{kDomeNoAnswer + QString::number(c.unanswered)}
                                    : QStringList{});
        EXPECT_EQ(camera->ControlTimer().interval(), c.interval);
        EXPECT_TRUE(camera->ControlTimer().isActive());
        EXPECT_EQ(camera->CallCount(QStringLiteral("_DoSetSpeed")), c.stops);
        EXPECT_EQ(camera->CallCount(QStringLiteral("_DoReconnect")), c.reconnects);
        // Whatever else it does, each tick asks for the position exactly once.
        EXPECT_EQ(camera->CallCount(QStringLiteral("_DoGetPosition")), 1);
    }

    // An answer starts the count again.
    camera->Answer({});
    owner->Lines.clear();
    camera->tmrCamaraControlTimer();
    EXPECT_EQ(owner->Lines, QStringList{});
    EXPECT_EQ(camera->ControlTimer().interval(), 40);
}

TEST_F(DomePollingTest, WithoutFollowingAPTZCameraOnlyRefreshesItsPosition) {
    Start();
    camera->SetTrackMode(trkJoystick);
    camera->ClearCalls();
    for (int i = 0; i < 12; ++i) {
        camera->tmrCamaraControlTimer();
    }
    // All 12 ticks only ask for the position: there is no stop, no reconnect and no stretched
    // interval.
    EXPECT_EQ(camera->CallNames(), QStringList(12, QStringLiteral("_DoGetPosition")));
    EXPECT_EQ(camera->ControlTimer().interval(), 40);
    EXPECT_TRUE(owner->Lines.filter(QStringLiteral("TrackCamOnSpeed")).isEmpty());
}

TEST_F(DomePollingTest, InitializeCamSetsThePollingFromTheNewSettings) {
    struct Case {
        const char* name;
        bool ptz;
        bool ip;
        int32_t intervalCOM;
        bool polls;
        int interval;
    };
    // The IP cameras' interval is 100 ms.
    const Case cases[] = {
        {"serial camera made PTZ", true, false, 40, true, 40},
        {"new serial interval", true, false, 75, true, 75},
        {"IP camera", true, true, 75, true, 100},
        {"no PTZ camera", false, false, 40, false, 0},
        {"interval 0", true, false, 0, false, 0},
        {"negative interval", true, false, -5, false, 0},
    };
    // An IP camera polls at this interval whatever the COM interval is, so the IP case with 75
    // expects 100.
    settings.Config().setPositionIntervalIP(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Baseline for every case: a serial camera without PTZ, in use, whose timer does not run.
        settings.Camera(0).setPTZCamera(false);
        settings.Config().setPositionIntervalCOM(40);
        settings.Camera(0).setIsIPCamera(false);
        camera->InitializeCam(0);
        camera->SetInUse(true);
        ASSERT_FALSE(camera->ControlTimer().isActive());

        settings.Camera(0).setPTZCamera(c.ptz);
        settings.Camera(0).setIsIPCamera(c.ip);
        settings.Config().setPositionIntervalCOM(c.intervalCOM);
        // Reinitialising reads the new settings. The timer runs only for a PTZ camera whose
        // interval is above zero.
        camera->InitializeCam(0);

        EXPECT_EQ(camera->ControlTimer().isActive(), c.polls);
        if (c.polls) {
            EXPECT_EQ(camera->ControlTimer().interval(), c.interval);
        }
        // Leaving use stops the timer in every case.
        camera->SetInUse(false);
        EXPECT_FALSE(camera->ControlTimer().isActive());
    }
}

TEST_F(DomePollingTest, APollingTickWithIntervalZeroDoesNotRestart) {
    Start();
    // Each tick reads the interval from the settings again, so setting it to 0 leaves the timer
    // stopped after the tick.
    settings.Config().setPositionIntervalCOM(0);
    camera->tmrCamaraControlTimer();
    EXPECT_FALSE(camera->ControlTimer().isActive());
}

TEST_F(DomePollingTest, TheCopyTracksTheServersIntervalButNotItsCameraEntry) {
    Start();
    settings.Config().setPositionIntervalCOM(55);
    // The interval is read live from the server settings, while the camera entry is copied at
    // InitializeCam.
    EXPECT_EQ(camera->Settings()->PositionInterval(), 55);
    settings.Camera(0).setPosXinMM(1234);
    EXPECT_EQ(camera->Settings()->PosXinMM(), 0);
}

TEST_F(DomePollingTest, ThePitchPlacesTheCamera) {
    TqelFieldSettings pitch;
    pitch.setTransposeRotation(std::numbers::pi / 2);
    pitch.setTransposeXinMM(1000);
    pitch.setTransposeYinMM(2000);
    struct Case {
        const char* name;
        TqelFieldSettings* field;
        int32_t x, y;
        int32_t placedX, placedY;
        double panOffset;
    };
    // A quarter turn maps (x, y) to (-y, x); then the shift is added: (3000, 500) becomes (-500,
    // 3000), then (500, 5000). The pan offset gains 90°, going from 10 to 100. A camera at (0, 0)
    // keeps its place but still gets the turned offset.
    const Case cases[] = {
        {"quarter turn and shift", &pitch, 3000, 500, 500, 5000, 100.0},
        {"no pitch", nullptr, 3000, 500, 3000, 500, 10.0},
        {"camera at the origin", &pitch, 0, 0, 0, 0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Camera(0).setPosXinMM(c.x);
        settings.Camera(0).setPosYinMM(c.y);
        settings.Camera(0).setPosZinMM(2500);
        settings.Camera(0).setPanOffset(10.0);
        // The field is cleared before InitializeCam so that SetField places the freshly copied
        // entry.
        camera->SetField(nullptr);
        camera->InitializeCam(0);
        camera->SetField(c.field);

        EXPECT_EQ(camera->Settings()->PosXinMM(), c.placedX);
        EXPECT_EQ(camera->Settings()->PosYinMM(), c.placedY);
        EXPECT_EQ(camera->Settings()->PosZinMM(), 2500);
        EXPECT_DOUBLE_EQ(camera->Settings()->PanOffset(), c.panOffset);
        // Placed again from the server's values, not turned twice.
        camera->InitializeCam(0);
        EXPECT_EQ(camera->Settings()->PosXinMM(), c.placedX);
        // The server's own entry is never changed by the placing.
        EXPECT_EQ(settings.Camera(0).PosXinMM(), c.x);
    }
}

TEST_F(DomePollingTest, AnOwnerWithoutCallbackIsRefused) {
    QObject plainOwner;
    // Both an owner that lacks the camera callback and no owner at all throw.
    EXPECT_THROW(DomeTestDriver(&plainOwner, owner->FollowSlot), EAssertionFailed);
    EXPECT_THROW(DomeTestDriver(nullptr, owner->FollowSlot), EAssertionFailed);
    // The refused construction leaves no child behind on the owner.
    EXPECT_TRUE(plainOwner.children().isEmpty());
}

TEST_F(DomePollingTest, TheFactoryMakesTheDriverOfARegisteredType) {
    qel::DomeCameraFactory factory;
    factory.Register(ctBoschIP, [](QObject* anOwner, int32_t aSlot) {
        return new DomeTestDriver(anOwner, aSlot);
    });
    EXPECT_TRUE(factory.Knows(ctBoschIP));
    EXPECT_FALSE(factory.Knows(ctHikvision));
    // An unregistered type yields nullptr rather than a driver.
    EXPECT_EQ(factory.Create(ctHikvision, owner.get(), owner->FollowSlot), nullptr);
    TqelDomeCamera* made = factory.Create(ctBoschIP, owner.get(), owner->FollowSlot);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), owner.get());
    // The made camera is parented to the owner and follows on the slot it was given.
    EXPECT_EQ(made->GetFollowAntennas()->CamFollowIndex(), owner->FollowSlot);
}

}  // namespace
