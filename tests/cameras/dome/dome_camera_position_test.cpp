/*
 * Checks what the dome camera does with position answers and with the waiting position query.
 * Answers update the last position and log the first answer and the pan speed. In a following mode
 * they send a speed before telling the owner. After Shutdown they are ignored. GetCurrentPosition
 * runs the event loop until an answer arrives, and these tests cover nested queries and an owner
 * that dies during that wait. Answers come either directly through Answer or queued by the test
 * driver after AnswerWith.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <numbers>

#include "dome_camera_fixture.h"
#include "platform/queued_call.h"

namespace {

using qel::test::DomeCameraFixture;
using qel::test::DomeTestDriver;

class DomePositionTest : public DomeCameraFixture {};

const QString kDomeFirstData = QStringLiteral("Camera: First position data received");

// Builds an answer with timestamp 0; tilt and zoom default to 0.5 and 4.
TqelPTZRad DomePTZ(double aPan, double aTilt = 0.5, double aZoom = 4) {
    return {0, aPan, aTilt, aZoom};
}

// 20 degrees per second over 40 ms.
constexpr double kDomePanStep = 20.0 * 0.040 * std::numbers::pi / 180.0;

TEST_F(DomePositionTest, AnswersUpdateThePositionAndLogThePanSpeed) {
    struct Case {
        const char* name;
        bool inversePicture;
        int follow;
        QString speedLine;
    };
    // Diff is the real speed minus the asked speed: 20 − 0 = 20, and −20 − 1719 = −1739. With an
    // inverse picture the real speed's sign flips.
    const Case cases[] = {
        {"plain", false, 0,
         QStringLiteral("Asked PAN Speed: 0 - Cam Realspeed: 20 - Diff: 20 - #Follow: 0")},
        // Transponder 1 has no position: the step turns the camera back to the cleared target,
        // 1.2 rad over the 40 ms interval (pan factor 1).
        {"inverse picture, following", true, 1,
         QStringLiteral("Asked PAN Speed: 1719 - Cam Realspeed: -20 - Diff: -1739 - #Follow: 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Camera(0).setInversePicture(c.inversePicture);
        // Reinitialising and cycling use rereads the inverse-picture flag, and lets each case's
        // first answer be logged as first again.
        camera->InitializeCam(0);
        camera->SetInUse(false);
        camera->SetInUse(true);
        if (c.follow > 0) {
            camera->FollowAntennaAdd(1);
        }
        owner->Lines.clear();

        owner->LPMTime = 1000;
        camera->Answer(DomePTZ(1.0));
        // An answer is stamped at one more than the owner's LPM time: 1000 becomes 1001.
        EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 1001);
        EXPECT_EQ(owner->Lines, QStringList{kDomeFirstData});

        // 1 ms later: the position, but no speed.
        owner->LPMTime = 1001;
        camera->Answer(DomePTZ(1.2, 0.7, 5));
        const TqelPTZRad position = camera->LastCamPosition();
        EXPECT_EQ(position.TimeStampInMS, 1002);
        EXPECT_DOUBLE_EQ(position.Pan, 1.2);
        EXPECT_DOUBLE_EQ(position.Tilt, 0.7);
        EXPECT_DOUBLE_EQ(camera->CurrentZoom(), 5);
        // Only 1 ms since the last answer, so no speed line is logged.
        EXPECT_EQ(owner->Lines.size(), 1);

        owner->LPMTime = 1041;
        // 40 ms after the answer at 1001, with a pan change of one step, gives a real speed of
        // 20°/s.
        camera->Answer(DomePTZ(1.2 + kDomePanStep));
        EXPECT_EQ(owner->Lines, (QStringList{kDomeFirstData, c.speedLine}));
        // The speed line is logged but does not replace LastMessage.
        EXPECT_EQ(camera->LastMessage(), kDomeFirstData);
    }
}

TEST_F(DomePositionTest, TheFirstAnswerIsLoggedOncePerConnect) {
    Start();
    owner->Lines.clear();
    for (int32_t time : {100, 200, 300}) {
        owner->LPMTime = time;
        camera->Answer(DomePTZ(1));
    }
    EXPECT_EQ(owner->Lines.count(kDomeFirstData), 1);

    // Connect clears the last position's stamp to 0 and re-arms the first-data line.
    camera->Connect();
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);
    camera->Answer(DomePTZ(1));
    EXPECT_EQ(owner->Lines.count(kDomeFirstData), 2);
}

TEST_F(DomePositionTest, AFollowingStepKeepsAndSendsTheSpeedsThenTellsTheOwner) {
    Start();
    camera->SetFollowAntennasIDs({1, 2});
    camera->ClearCalls();
    // Runs inside PositionUpdated, so it sees the state at the moment the owner is told.
    owner->OnPositionUpdated = [this] {
        // Sent before the owner hears of it, and kept as sent.
        const auto calls = camera->Calls();
        ASSERT_EQ(camera->CallNames(), QStringList{QStringLiteral("_DoSetSpeed")});
        EXPECT_EQ(camera->LastCamSpeed().TimeStampInMS, calls[0].PTZ.TimeStampInMS);
        EXPECT_EQ(camera->LastCamSpeed().Pan, calls[0].PTZ.Pan);
        EXPECT_EQ(camera->LastCalcPosition().TimeStampInMS, camera->LastTPPosPTZ().TimeStampInMS);
    };
    owner->LPMTime = 500;
    camera->Answer(DomePTZ(1));
    EXPECT_EQ(owner->PositionUpdates, 1);

    // Only a following mode steers.
    camera->SetTrackMode(trkPosition);
    camera->ClearCalls();
    camera->Answer(DomePTZ(2));
    // In position mode an answer sends nothing and the owner is not told.
    EXPECT_EQ(camera->CallNames(), QStringList{});
    EXPECT_EQ(owner->PositionUpdates, 1);
}

TEST_F(DomePositionTest, AfterShutdownAnAnswerDoesNothing) {
    Start();
    owner->LPMTime = 100;
    camera->Answer(DomePTZ(1));
    camera->SetTrackMode(trkTransponder);
    // Shutdown sends a single stop and halts polling.
    camera->Shutdown();
    EXPECT_EQ(camera->CallNames().filter(QStringLiteral("_DoSetSpeed")).size(), 1);
    EXPECT_FALSE(camera->ControlTimer().isActive());
    owner->Lines.clear();
    camera->ClearCalls();

    owner->LPMTime = 200;
    camera->Answer(DomePTZ(2));
    camera->LogMessage(QStringLiteral("driver line"));

    // After Shutdown, answers and driver log lines reach neither the owner nor the position.
    EXPECT_EQ(owner->Lines, QStringList{});
    EXPECT_EQ(owner->PositionUpdates, 0);
    EXPECT_EQ(camera->CallNames(), QStringList{});
    EXPECT_DOUBLE_EQ(camera->LastCamPosition().Pan, 1);
    // A second Shutdown sends nothing more.
    camera->Shutdown();
    EXPECT_EQ(camera->CallNames(), QStringList{});
}

TEST_F(DomePositionTest, GetCurrentPositionReturnsTheAnswerOfTheWait) {
    Start();
    owner->LPMTime = 700;
    // The answer is queued when the driver is asked, and the wait picks it up: 700 becomes 701.
    camera->AnswerWith(DomePTZ(1.5, 0.25, 8));
    const TqelPTZRad position = camera->GetCurrentPosition();
    EXPECT_EQ(position.TimeStampInMS, 701);
    EXPECT_DOUBLE_EQ(position.Pan, 1.5);
    EXPECT_DOUBLE_EQ(position.Tilt, 0.25);
    EXPECT_DOUBLE_EQ(position.Zoom, 8);
}

TEST_F(DomePositionTest, GetCurrentPositionWithoutAnswerGivesZeros) {
    // Not in use: no polling inside the wait.
    camera->InitializeCam(0);
    owner->LPMTime = 700;
    // An answer given before the query is not what the query returns; without a queued answer the
    // wait ends with zeros after one request.
    camera->Answer(DomePTZ(1.5));
    const TqelPTZRad position = camera->GetCurrentPosition();
    EXPECT_EQ(position.TimeStampInMS, 0);
    EXPECT_EQ(position.Pan, 0);
    EXPECT_EQ(camera->CallCount(QStringLiteral("_DoGetPosition")), 1);
}

TEST_F(DomePositionTest, ASecondQueryInsideTheWaitGivesZerosAtOnce) {
    Start();
    owner->LPMTime = 700;
    TqelPTZRad inner = DomePTZ(9);
    int innerRequests = -1;
    // The queued call runs inside the outer query's wait.
    qel::QueueCall(camera, [&] {
        inner = camera->GetCurrentPosition();
        innerRequests = camera->CallCount(QStringLiteral("_DoGetPosition"));
        camera->Answer(DomePTZ(1.5));
    });
    const TqelPTZRad outer = camera->GetCurrentPosition();

    EXPECT_EQ(inner.TimeStampInMS, 0);
    EXPECT_EQ(inner.Pan, 0);
    // The inner query sends no request of its own; the single request is the outer one.
    EXPECT_EQ(innerRequests, 1);
    EXPECT_DOUBLE_EQ(outer.Pan, 1.5);
}

TEST_F(DomePositionTest, TheOwnerGoingInsideTheWaitFreesTheCameraAfterIt) {
    Start();
    QPointer<DomeTestDriver> alive(camera);
    // The owner is destroyed from inside the wait's event loop.
    qel::QueueCall(QCoreApplication::instance(), [this] { owner.reset(); });
    const TqelPTZRad position = camera->GetCurrentPosition();

    EXPECT_EQ(position.TimeStampInMS, 0);
    ASSERT_FALSE(alive.isNull());
    // The camera is detached from its parent rather than deleted while the wait is still on the
    // stack.
    EXPECT_EQ(alive->parent(), nullptr);
    // The owner shut it down on its way out.
    EXPECT_EQ(alive->CallCount(QStringLiteral("_DoSetSpeed")), 1);
    alive->Answer(DomePTZ(2));
    // The camera is freed only when deferred deletes are processed after the wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

}  // namespace
