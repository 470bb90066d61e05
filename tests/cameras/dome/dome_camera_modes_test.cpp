/*
 * Tests how a dome camera driver's tracking mode follows its list of followed transponder IDs, how
 * that mode sets the control timer's polling interval, how the use flag connects and disconnects,
 * and what Connect forgets. The test owner records every mode, connection state, log line and
 * follow event the driver reports; tests clear these records just before the step under test, so
 * each expectation covers that step alone. Driver calls are recorded by name with their PTZ
 * values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dome_camera_fixture.h"

namespace {

using qel::test::DomeCameraFixture;

class DomeModesTest : public DomeCameraFixture {};

TEST_F(DomeModesTest, FollowListChangesSwitchBetweenJoystickAndTransponder) {
    using Change = std::function<void(TqelDomeCamera&)>;
    struct Case {
        const char* name;
        TqelTrackingMode mode;
        TqelArrayOfWord followed;
        Change change;
        TqelTrackingMode after;
        std::vector<TqelTrackingMode> heard;
    };
    // In trkAuto list changes never switch the mode, and deleting one of two IDs keeps
    // trkTransponder silently; adding 99 in trkNone ends in trkJoystick, not trkTransponder.
    const Case cases[] = {
        {"first transponder in joystick",
         trkJoystick,
         {},
         [](auto& c) { c.FollowAntennaAdd(1); },
         trkTransponder,
         {trkTransponder}},
        {"unknown transponder in none",
         trkNone,
         {},
         [](auto& c) { c.FollowAntennaAdd(99); },
         trkJoystick,
         {trkJoystick}},
        {"clearing in transponder",
         trkTransponder,
         {1, 2},
         [](auto& c) { c.FollowAntennasClear(); },
         trkJoystick,
         {trkJoystick}},
        {"deleting the last in transponder",
         trkTransponder,
         {2},
         [](auto& c) { c.FollowAntennaDelete(2); },
         trkJoystick,
         {trkJoystick}},
        {"deleting one of two",
         trkTransponder,
         {1, 2},
         [](auto& c) { c.FollowAntennaDelete(2); },
         trkTransponder,
         {}},
        {"setting ids in position",
         trkPosition,
         {},
         [](auto& c) { c.SetFollowAntennasIDs({3}); },
         trkTransponder,
         {trkTransponder}},
        {"adding in auto", trkAuto, {}, [](auto& c) { c.FollowAntennaAdd(1); }, trkAuto, {}},
        {"clearing in auto", trkAuto, {1}, [](auto& c) { c.FollowAntennasClear(); }, trkAuto, {}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list goes in before the mode, since setting the list can itself switch the mode and
        // would override the case's starting mode.
        camera->SetFollowAntennasIDs(c.followed);
        camera->SetTrackMode(c.mode);
        // Cleared after the set-up so only modes caused by the change are compared.
        owner->Modes.clear();

        c.change(*camera);

        EXPECT_EQ(camera->TrackMode(), c.after);
        EXPECT_EQ(owner->Modes, c.heard);
    }
}

TEST_F(DomeModesTest, AModeChangeSetsThePollingIntervalByTheFollowList) {
    Start();
    camera->SetFollowAntennasIDs({1, 2});
    EXPECT_EQ(camera->TrackMode(), trkTransponder);
    // 40 ms is the serial-port interval the test settings put in place, used while transponders
    // are followed.
    EXPECT_EQ(camera->ControlTimer().interval(), 40);

    camera->SetTrackMode(trkAuto);
    camera->FollowAntennasClear();
    // Clearing in trkAuto changes no mode, so the interval is not recalculated.
    EXPECT_EQ(camera->ControlTimer().interval(), 40);
    camera->SetTrackMode(trkJoystick);
    // A mode change with an empty list selects the slow 1000 ms poll.
    EXPECT_EQ(camera->ControlTimer().interval(), 1000);

    camera->FollowAntennaAdd(3);
    EXPECT_EQ(camera->ControlTimer().interval(), 40);
    // Four reports: setting the IDs, trkAuto, trkJoystick, and adding ID 3.
    EXPECT_EQ(owner->Modes, (std::vector<TqelTrackingMode>{trkTransponder, trkAuto, trkJoystick,
                                                           trkTransponder}));
    camera->SetTrackMode(trkTransponder);
    // Setting the mode it already has reports nothing.
    EXPECT_EQ(owner->Modes.size(), 4u);
}

TEST_F(DomeModesTest, AModeChangeMarksTheFollowedTranspondersAgain) {
    Start();
    camera->SetFollowAntennasIDs({1, 2});
    TqelAntennaData* first = owner->Antennas.ItemByAntennaID(1);
    // Antenna 1 stops being marked as followed without any event, so the mode change must mark it
    // again and produce the single start event.
    first->GetFollowData(owner->FollowSlot)->setFollowingWithoutNotification(false);
    owner->FollowEvents.Events.clear();

    camera->SetTrackMode(trkAuto);

    EXPECT_EQ(owner->FollowEvents.Events, QStringList{QStringLiteral("start 0:1")});
    TqelArrayOfWord ids;
    EXPECT_EQ(camera->GetFollowingAntennaIDs(ids), 2);
    EXPECT_EQ(ids, (TqelArrayOfWord{1, 2}));
}

TEST_F(DomeModesTest, UseConnectsAndDisconnectsAndOnlyChangesReachTheOwner) {
    camera->InitializeCam(0);
    camera->SetInUse(true);
    // A second true is no change: one "Camera in use" line and one _DoConnect.
    camera->SetInUse(true);
    EXPECT_EQ(owner->Lines, (QStringList{QStringLiteral("Camera in use"),
                                         QStringLiteral("TqelDomeCamera.Connect")}));
    EXPECT_EQ(camera->CallNames(), QStringList{QStringLiteral("_DoConnect")});
    EXPECT_TRUE(camera->ControlTimer().isActive());

    camera->SetComState(comConnected);
    camera->SetComState(comConnected);
    camera->Connect();
    camera->SetInUse(false);

    // The repeated comConnected is reported only once.
    EXPECT_EQ(owner->States,
              (std::vector<TqelCamConnection>{comNotconnected, comConnected, comNotconnected}));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("Camera NOT in use"));
    EXPECT_EQ(camera->CallNames().last(), QStringLiteral("_DoDisconnect"));
    EXPECT_EQ(camera->ComState(), comNotconnected);
    EXPECT_FALSE(camera->ControlTimer().isActive());
}

TEST_F(DomeModesTest, ConnectForgetsWhatTheCameraKnew) {
    Start();
    camera->FollowAntennaAdd(1);
    owner->LPMTime = 300;
    // Gives the driver a known position so Connect has a timestamp to reset.
    camera->Answer({0, 1, 1, 1});
    camera->ErrorMessage(QStringLiteral("link lost"));
    EXPECT_EQ(camera->GetLastError(), QStringLiteral("link lost"));
    EXPECT_EQ(camera->LastMessage(), QStringLiteral("Error - link lost"));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("Error - link lost"));

    camera->Connect();

    EXPECT_EQ(camera->GetLastError(), QString());
    EXPECT_EQ(camera->LastMessage(), QStringLiteral("TqelDomeCamera.Connect"));
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);
    EXPECT_EQ(camera->GetFollowAntennas()->Count(), 0);
    // Emptying the follow list stops the following of antenna 1.
    EXPECT_EQ(owner->FollowEvents.Events.last(), QStringLiteral("stop 0:1"));
    // The mode stays: only the list's own changes switch it.
    EXPECT_EQ(camera->TrackMode(), trkTransponder);

    // Setting the error directly writes no log line, so the owner's last line is still the Connect
    // one.
    camera->SetLastError(QStringLiteral("quiet"));
    EXPECT_EQ(camera->LastError(), QStringLiteral("quiet"));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("TqelDomeCamera.Connect"));
}

TEST_F(DomeModesTest, InterfaceCallsReachTheDriver) {
    Start();
    camera->ClearCalls();
    IqelDomeCamera& steered = *camera;
    steered.AUXCommand(0x104, 88);
    steered.PTZSpeedPerc(0.5, -0.25, 1);
    steered.StopPTZ();
    steered.SetPosition({0, 1, 2, 3});
    EXPECT_EQ(steered.RTSPString(-1, 2), QStringLiteral("rtsp://test/-1/2"));

    const auto calls = camera->Calls();
    // The fifth call comes from RTSPString, which also reaches the driver.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].PTZ.Pan, 4);  // the function cut to 8 bits
    EXPECT_EQ(calls[0].PTZ.Tilt, 88);
    EXPECT_EQ(calls[1].PTZ.Tilt, -0.25);
    // StopPTZ reaches the driver as a speed call with zero pan.
    EXPECT_EQ(calls[2].Name, QStringLiteral("_DoSetSpeed"));
    EXPECT_EQ(calls[2].PTZ.Pan, 0);
    EXPECT_EQ(calls[3].PTZ.Zoom, 3);
}

}  // namespace
