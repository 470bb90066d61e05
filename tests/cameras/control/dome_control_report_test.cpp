/*
 * Tests how the dome control frame reports camera positions to its owner, and when its position
 * timer runs. The fixture saves the server's global SendPositionData flag and puts it back, so
 * each test can set it freely. The tests feed positions through the fake driver and call
 * PositionUpdated and the timer handler directly. They then check the reports the owner collected:
 * pan, tilt and zoom words, the time stamp and the antenna list.
 */
#include <gtest/gtest.h>

#include "dome_control_fixture.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"

namespace {

using qel::test::DomeControlFixture;
using qel::test::DomeTestSettings;

// A frame in use on a server whose SendPositionData the test sets.
class DomeReportTest : public DomeControlFixture {
protected:
    DomeReportTest() : FSendPositionData(ServerConfig()->SendPositionData()) {}
    // Puts the flag back so later tests see the server setting unchanged.
    ~DomeReportTest() override { ServerConfig()->setSendPositionData(FSendPositionData); }

    void StartInUse() {
        Start();
        frame->setInUse(true);
    }
    static TqelPTZRad PTZ(double aPan, double aTilt, double aZoom) {
        TqelPTZRad ptz;
        ptz.Pan = aPan;
        ptz.Tilt = aTilt;
        ptz.Zoom = aZoom;
        return ptz;
    }

    // Server flag as it was when the fixture was built.
    bool FSendPositionData;
};

TEST_F(DomeReportTest, TheReportSendsRoundedWordsWhileAllowedAndTheTimerFollowsRecording) {
    struct Case {
        const char* name;
        bool sendPositionData;
        bool ptz;
        bool recording;
        TqelPTZRad position;
        bool sent;
        uint16_t pan, tilt, zoom;
        bool timer;
    };
    // Pan and tilt are scaled by 1000 and zoom by 100, rounding halves to even: 0.0625 gives 62.5,
    // then 62; -0.1 gives -100, stored as the word 65436. A zoom of 792 gives 79200, which is
    // capped at 65535; -0.0625 gives -62, stored as 65474.
    const Case cases[] = {
        {"not sending", false, true, true, PTZ(0.0625, -0.1, 2.125), false, 0, 0, 0, false},
        {"halves to even, negative tilt", true, true, true, PTZ(0.0625, -0.1, 2.125), true, 62,
         65436, 212, true},
        {"a long lens keeps the largest zoom", true, true, true, PTZ(-0.0625, 0.001953125, 792),
         true, 65474, 2, 65535, true},
        {"a negative zoom is no zoom", true, true, true, PTZ(0, 0, -1), true, 0, 0, 0, true},
        {"not recording", true, true, false, PTZ(1, 0.5, 1), true, 1000, 500, 100, false},
        {"not a PTZ camera", true, false, true, PTZ(1, 0.5, 1), false, 0, 0, 0, false},
    };
    StartInUse();
    frame->FollowAntennasAdd(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig()->setSendPositionData(c.sendPositionData);
        DomeTestSettings::Camera(0).setPTZCamera(c.ptz);
        frame->setRecording1(c.recording);
        EXPECT_EQ(frame->SendCamPosTimer().isActive(), c.timer);
        owner->LPMTime = 5000;
        driver->Answer(c.position);
        // Cleared after the answer, so only the two calls below add reports.
        owner->Positions.clear();
        frame->PositionUpdated();
        frame->tmrSendCamPosTimer();
        EXPECT_EQ(frame->SendCamPosTimer().isActive(), c.timer);
        if (!c.sent) {
            EXPECT_TRUE(owner->Positions.empty());
            continue;
        }
        // PositionUpdated and the timer tick add one report each.
        ASSERT_EQ(owner->Positions.size(), 2u);
        const RqelCamPosCommunication& report = owner->Positions[0];
        EXPECT_EQ(report.CameraIndex, 0);
        // With LPMTime at 5000 the report is stamped 5001.
        EXPECT_EQ(report.TimeStampInMS, 5001u);
        EXPECT_EQ(report.PanInRad, c.pan);
        EXPECT_EQ(report.Tilt, c.tilt);
        EXPECT_EQ(report.Zoom, c.zoom);
        EXPECT_EQ(qel::test::IdList(report.Antennas), std::vector<uint16_t>{2});
    }
}

TEST_F(DomeReportTest, APositionOlderThanASecondIsAskedAgain) {
    ServerConfig()->setSendPositionData(true);
    StartInUse();
    owner->LPMTime = 5000;
    driver->Answer(PTZ(0.5, 0, 1));
    // The last answer came 1002 ms ago, over a second, so the timer tick must ask the driver for a
    // new position.
    owner->LPMTime = 6002;
    driver->AnswerWith(PTZ(0.25, 0, 1));
    driver->ClearCalls();
    frame->tmrSendCamPosTimer();
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoGetPosition")), 1);
    ASSERT_EQ(owner->Positions.size(), 1u);
    // The fresh answer 0.25 gives 250, so the stale 0.5 was not reported.
    EXPECT_EQ(owner->Positions[0].PanInRad, 250);
    EXPECT_EQ(owner->Positions[0].TimeStampInMS, 6003u);
}

TEST_F(DomeReportTest, AFollowingCameraSendsSpeedsAndReportsWhileRecording) {
    ServerConfig()->setSendPositionData(true);
    StartInUse();
    frame->setRecording1(true);
    // The fed position and the followed antenna put the driver into transponder tracking.
    Feed(1, 10000, 5000);
    frame->FollowAntennasAdd(1);
    ASSERT_EQ(driver->GetTrackMode(), trkTransponder);
    driver->ClearCalls();
    owner->Positions.clear();
    owner->LPMTime = NowMs();

    driver->Answer(PTZ(0.5, -0.05, 1));
    driver->Answer(PTZ(0.52, -0.05, 1));

    // Each answer while tracking sends one speed and adds one report; 0.52 gives 520.
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoSetSpeed")), 2);
    ASSERT_EQ(owner->Positions.size(), 2u);
    EXPECT_EQ(owner->Positions[1].PanInRad, 520);
    EXPECT_EQ(qel::test::IdList(owner->Positions[1].Antennas), std::vector<uint16_t>{1});
    EXPECT_TRUE(frame->SendCamPosTimer().isActive());
}

}  // namespace
