/*
 * Tests for the web state tree (`TqelStateVaruza`, with its measurement-system, transponder,
 * camera, ball-tracking and data parts) and for the rule functions that fill it. The tree is first
 * filled by `FillActivatedState`. Each per-source rule then sets an entry's state and reason, and
 * a list merges its entries. `FillOverallState` reduces everything to one state and description. A
 * change of dataset GUID empties what the last pass filled, so the order of these calls matters.
 */
#include <gtest/gtest.h>

#include "foundation/translation.h"
#include "outbound/web/web_state.h"
#include "outbound/web/web_state_rules.h"
#include "platform/exception.h"

namespace {

using namespace qel::web;

// `AddLPMSystem` and `AddTransponder` return the existing entry for a known ID instead of adding
// one, and the first description is kept. `GetBaseStation` adds a station for an unknown name but
// returns null for an empty name without adding anything.
TEST(WebStateTree, FindOrAddRules) {
    TqelStateVaruza state;
    TqelLPMSystemsStateVaruza& systems = state.FLPMSystems;
    TqelLPMStateVaruza& first = systems.AddLPMSystem(7, QStringLiteral("Prep A"));
    EXPECT_EQ(&systems.AddLPMSystem(7, QStringLiteral("other")), &first);
    EXPECT_EQ(systems.Count(), 1);
    EXPECT_EQ(first.FDescription, QStringLiteral("Prep A"));

    // An empty name counts as no station at all, so the count stays at zero.
    EXPECT_EQ(first.GetBaseStation(QString()), nullptr);
    EXPECT_EQ(first.BaseStationCount(), 0);
    TqelBasestationStateVaruza* a = first.GetBaseStation(QStringLiteral("101"));
    TqelBasestationStateVaruza* b = first.GetBaseStation(QStringLiteral("102"));
    EXPECT_EQ(first.GetBaseStation(QStringLiteral("101")), a);
    b->FBSName = QStringLiteral("101");  // two stations of one name: the later one is found
    EXPECT_EQ(first.GetBaseStation(QStringLiteral("101")), b);
    EXPECT_EQ(first.BaseStationCount(), 2);

    TqelTranspondersInfo& transponders = state.FTranspondersInfo;
    TqelTransponderStateVaruza& t1 = transponders.AddTransponder(5);
    TqelTransponderStateVaruza& t2 = transponders.AddTransponder(6);
    EXPECT_EQ(&transponders.AddTransponder(5), &t1);
    // This makes two entries with ID 5. The lookup returns `t2`, the later one, and adds nothing,
    // so the count stays 2.
    t2.FTpID = 5;
    EXPECT_EQ(&transponders.AddTransponder(5), &t2);
    EXPECT_EQ(transponders.Count(), 2);

    // The name built from 3 and 7 is expected to read "307".
    EXPECT_EQ(BaseStationName(3, 7), QStringLiteral("307"));
}

// Setting a different dataset GUID resets recording, both state kinds, the preparation ID and
// every list. Setting the same GUID again leaves everything as it was.
TEST(WebStateTree, EmptiedTreeAndNewDatasetGUID) {
    TqelStateVaruza state;
    // A new state already holds one measurement system, whose field ID is 0.
    EXPECT_EQ(state.GetLPM().FFieldID, 0);
    EXPECT_EQ(state.FLPMSystems.Count(), 1);

    state.FLPMSystems.Clear();
    state.FLPMSystems.AddLPMSystem(12, QStringLiteral("x"));
    state.FDataState.SetDatasetGUID(QStringLiteral("{A}"));
    state.FDataState.FRecording = true;
    state.FDataState.FState = stkRecording;
    state.FTranspondersInfo.AddTransponder(3);
    state.FTranspondersInfo.SetPreparationID(9);
    state.FCameras.AddCamera(0, QStringLiteral("Cam 1"), true);
    state.FCameras.SetState(stkError);
    state.FCameras.SetReason(QStringLiteral("Cam 1: Not connected"));
    state.FBallTrackings.AddBallTracking(4, QStringLiteral("BT"));
    state.FState = stkRecording;

    state.FDataState.SetDatasetGUID(QStringLiteral("{A}"));  // the same GUID changes nothing
    EXPECT_TRUE(state.FDataState.FRecording);
    EXPECT_EQ(state.FCameras.Count(), 1);

    // Only a GUID that differs from the stored one triggers the reset below.
    state.FDataState.SetDatasetGUID(QStringLiteral("{B}"));
    EXPECT_EQ(state.FDataState.DatasetGUID(), QStringLiteral("{B}"));
    EXPECT_FALSE(state.FDataState.FRecording);
    EXPECT_EQ(state.FDataState.FState, stkUnknown);
    EXPECT_EQ(state.FState, stkUnknown);
    EXPECT_EQ(state.FLPMSystems.Count(), 0);
    EXPECT_EQ(state.FTranspondersInfo.Count(), 0);
    EXPECT_EQ(state.FTranspondersInfo.PreparationID(), 0);
    EXPECT_EQ(state.FCameras.Count(), 0);
    EXPECT_EQ(state.FBallTrackings.Count(), 0);
    // The lists keep their own state and reason.
    EXPECT_EQ(state.FCameras.FState, stkError);
    // `GetLPM` still yields an entry with field ID 0 although the list count was 0 just above.
    EXPECT_EQ(state.GetLPM().FFieldID, 0);
}

// The following list is split on ';' with empty pieces kept, and `GetFollowing` joins it back
// unchanged. Empty presets give an empty list. `GetItems` accepts only indexes from 0 to Count-1,
// so every index fails on an empty list.
TEST(WebStateTree, DelimitedListsAndCheckedIndexes) {
    TqelStateVaruza state;
    TqelCameraStateVaruza& camera = state.FCameras.AddCamera(2, QStringLiteral("Cam 3"), false);
    camera.SetFollowing(QStringLiteral("V 1;;V3"));
    EXPECT_EQ(camera.Following(), (QStringList{"V 1", "", "V3"}));
    EXPECT_EQ(camera.GetFollowing(), QStringLiteral("V 1;;V3"));
    camera.SetPresets(QString());
    EXPECT_TRUE(camera.Presets().isEmpty());
    // A camera added with a false third argument starts at `stkOK`.
    EXPECT_EQ(camera.FState, stkOK);

    EXPECT_THROW(state.FCameras.GetItems(-1), EArgumentOutOfRangeException);
    // Index 1 equals the count of one camera, so it is already out of range.
    EXPECT_THROW(state.FCameras.GetItems(1), EArgumentOutOfRangeException);
    EXPECT_THROW(state.FBallTrackings.GetItems(0), EArgumentOutOfRangeException);
    EXPECT_THROW(state.FLPMSystems.GetItems(0), EArgumentOutOfRangeException);
}

// `FillMeasurementSystemState` chooses state and reason from the startup step and the failed
// base-station count. `startNone` is OK even with 3 failures. Running with 2 failures is a warning
// that names the count. `startFinished` leaves the preset values untouched. Lost packages are
// copied in every case.
TEST(WebStateRules, MeasurementSystemByStartupStep) {
    // Loading the translations here lets the German run below find its catalogue.
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    struct Case {
        TqelStartupSequence Step;
        int32_t Failed;
        TqelStateKind State;
        const char* Reason;
    };
    const Case cases[] = {
        {startNone, 3, stkOK, "Not measuring"},
        {startSendConnect, 0, stkWarning, "Initiating"},
        {startRunning, 0, stkOK, "Activated"},
        {startRunning, 2, stkWarning, "2 Basestation(s) failed"},
        {startFinished, 2, stkError, "kept"},
    };
    for (const Case& c : cases) {
        TqelStateVaruza state;
        TqelLPMStateVaruza& entry = state.GetLPM();
        // These preset values show which steps overwrite state and reason and which leave them
        // alone.
        entry.FState = stkError;
        entry.FReason = QStringLiteral("kept");
        RqelMeasurementSystemValues values;
        values.StartupStep = c.Step;
        values.FailedBaseStations = c.Failed;
        values.LostPackages = 4;
        FillMeasurementSystemState(entry, values);
        EXPECT_EQ(entry.FState, c.State) << int(c.Step);
        EXPECT_EQ(entry.FReason, QString::fromUtf8(c.Reason)) << int(c.Step);
        EXPECT_EQ(entry.FLostPackages, 4);
    }

    // The reason is translated when the state is filled. English is restored before the assertion,
    // so later code sees English again while the stored reason stays German.
    qel::UseLanguage(QStringLiteral("de"));
    TqelStateVaruza state;
    RqelMeasurementSystemValues values;
    values.StartupStep = startRunning;
    values.FailedBaseStations = 2;
    FillMeasurementSystemState(state.GetLPM(), values);
    qel::UseLanguage(QStringLiteral("en"));
    EXPECT_EQ(state.GetLPM().FReason, QStringLiteral("2 Basisstation(en) ausgefallen"));
}

// `ApplyCameraConnection` maps each connection kind to a state and reason, and an unlisted value
// such as 9 gives `stkInformation`. A list pass is `BeginCameraPass` followed by one
// `MergeCameraState` per camera.
TEST(WebStateRules, CameraConnectionsAndTheListsReason) {
    struct Case {
        TqelCamConnection Connection;
        TqelStateKind State;
        const char* Reason;
    };
    const Case cases[] = {
        {comNA, stkError, "Not available"},
        {comConnected, stkOK, "Idle"},
        {comNotconnected, stkError, "Not connected"},
        {comUnknown, stkError, "Unknown"},
        {comRecording, stkRecording, "Recording"},
        {comNotRecording, stkError, "Not recording"},
        {static_cast<TqelCamConnection>(9), stkInformation, "Unknown state"},
    };
    TqelStateVaruza state;
    // One camera is reused for every case, so each case overwrites the previous one.
    TqelCameraStateVaruza& camera = state.FCameras.AddCamera(0, QStringLiteral("Cam 1"), false);
    for (const Case& c : cases) {
        ApplyCameraConnection(camera, c.Connection);
        EXPECT_EQ(camera.FState, c.State) << int(c.Connection);
        EXPECT_EQ(camera.FReason, QString::fromUtf8(c.Reason)) << int(c.Connection);
    }

    TqelCamerasStateVaruza& cameras = state.FCameras;
    TqelCameraStateVaruza& second = cameras.AddCamera(1, QStringLiteral("Cam 2"), false);
    ApplyCameraConnection(camera, comRecording);
    ApplyCameraConnection(second, comNotconnected);
    // Cam 2's error outranks Cam 1's recording, and the list reason takes the form "camera name:
    // reason".
    BeginCameraPass(cameras);
    MergeCameraState(cameras, camera);
    MergeCameraState(cameras, second);
    EXPECT_EQ(cameras.FState, stkError);
    EXPECT_EQ(cameras.FReason, QStringLiteral("Cam 2: Not connected"));

    // Idle again: the list falls back to OK with its last reason.
    ApplyCameraConnection(camera, comConnected);
    ApplyCameraConnection(second, comConnected);
    BeginCameraPass(cameras);
    MergeCameraState(cameras, camera);
    MergeCameraState(cameras, second);
    EXPECT_EQ(cameras.FState, stkOK);
    EXPECT_EQ(cameras.FReason, QStringLiteral("Cam 2: Not connected"));

    // Recording alone gives its reason without the camera.
    ApplyCameraConnection(second, comRecording);
    BeginCameraPass(cameras);
    MergeCameraState(cameras, second);
    EXPECT_EQ(cameras.FReason, QStringLiteral("Recording"));
}

// `FillBallTrackingState` copies the client's socket, recording and camera counts into the single
// server entry. A closed or connecting socket gives a warning with "Not connected". A connected
// socket gives recording or OK, or a warning when fewer cameras are active than configured. The
// list reason is prefixed with "Baltracking: " and stays empty while the entry is OK.
TEST(WebStateRules, BallTrackingFollowsTheClient) {
    struct Case {
        TSocketState Socket;
        bool Recording;
        int32_t Configured;
        int32_t Active;
        TqelStateKind State;
        const char* Reason;
        const char* ListReason;
    };
    const Case cases[] = {
        {wsClosed, false, 2, 2, stkWarning, "Not connected", "Baltracking: Not connected"},
        {wsConnected, true, 2, 2, stkRecording, "status", "Baltracking: status"},
        {wsConnected, false, 2, 2, stkOK, "status", ""},
        {wsConnected, true, 2, 1, stkWarning, "status", "Baltracking: status"},
        {wsSocksConnected, false, 2, 2, stkOK, "status", ""},
        {wsConnecting, false, 2, 2, stkWarning, "Not connected", "Baltracking: Not connected"},
    };
    for (const Case& c : cases) {
        TqelStateVaruza state;
        TqelBallTrackingStateVaruza& server =
            state.FBallTrackings.AddBallTracking(4, QStringLiteral("BT"));
        RqelBallTrackingClientValues client{c.Socket, c.Recording, c.Configured, c.Active,
                                            QStringLiteral("status")};
        FillBallTrackingState(state.FBallTrackings, &client);
        EXPECT_EQ(server.FState, c.State) << int(c.Socket) << c.Active;
        EXPECT_EQ(server.FReason, QString::fromUtf8(c.Reason));
        EXPECT_EQ(server.FRecording, c.Recording);
        EXPECT_EQ(server.FActiveCameras, c.Active);
        EXPECT_EQ(state.FBallTrackings.FReason, QString::fromUtf8(c.ListReason));
        // The list state never falls below `stkOK`; a recording entry lifts it to `stkRecording`.
        EXPECT_EQ(state.FBallTrackings.FState, std::max(stkOK, c.State));
    }

    // Without a client, or with two entries, only the list falls back to OK.
    TqelStateVaruza state;
    // The warning set here shows that the list is reset to OK.
    state.FBallTrackings.SetState(stkWarning);
    state.FBallTrackings.AddBallTracking(1, QStringLiteral("a"));
    state.FBallTrackings.AddBallTracking(2, QStringLiteral("b"));
    RqelBallTrackingClientValues client{wsClosed, false, 1, 0, QString()};
    FillBallTrackingState(state.FBallTrackings, &client);
    EXPECT_EQ(state.FBallTrackings.FState, stkOK);
    // With two entries neither one is filled, so the first keeps `stkUnknown`.
    EXPECT_EQ(state.FBallTrackings.GetItems(0).FState, stkUnknown);
}

// `FillOverallState` takes the greatest state among the measurement system, data, cameras and ball
// tracking, and uses the reason of the first source that has it. Measurement-system and data
// reasons get "LPM: " or "Data: " in front. List reasons already carry their own prefix and are
// used as they are.
TEST(WebStateRules, OverallStateTakesTheGreatestInOrder) {
    TqelStateVaruza state;
    FillOverallState(state);
    EXPECT_EQ(state.FState, stkOK);
    EXPECT_EQ(state.FStateDescription, QStringLiteral("Ok"));

    state.GetLPM().FState = stkWarning;
    state.GetLPM().FReason = QStringLiteral("Initiating");
    // `FillDataState` with recording true makes the data part `stkRecording` with "Server is
    // recording", and the -1 remaining time is kept as -1.
    FillDataState(state.FDataState, true, 5000, -1);
    state.FCameras.SetState(stkWarning);
    state.FCameras.SetReason(QStringLiteral("Cam 1: x"));
    state.FBallTrackings.SetState(stkError);
    state.FBallTrackings.SetReason(QStringLiteral("Baltracking: Not connected"));
    FillOverallState(state);
    EXPECT_EQ(state.FState, stkError);
    // Error is the greatest state here, so the ball-tracking reason wins over the two warnings.
    EXPECT_EQ(state.FStateDescription, QStringLiteral("Baltracking: Not connected"));

    state.FBallTrackings.SetState(stkOK);
    FillOverallState(state);
    EXPECT_EQ(state.FState, stkWarning);  // the measurement system comes first of equal states
    EXPECT_EQ(state.FStateDescription, QStringLiteral("LPM: Initiating"));

    state.GetLPM().FState = stkOK;
    state.FCameras.SetState(stkOK);
    FillOverallState(state);
    // Recording is the only state left above OK, so the data reason is used.
    EXPECT_EQ(state.FState, stkRecording);
    EXPECT_EQ(state.FStateDescription, QStringLiteral("Data: Server is recording"));
    EXPECT_EQ(state.FDataState.FRemainingInMS, -1);

    // Without recording, the duration is 0 even though 5000 is passed.
    FillDataState(state.FDataState, false, 5000, 7);
    EXPECT_EQ(state.FDataState.FDurationInMS, 0);
    EXPECT_EQ(state.FDataState.FReason, QStringLiteral("Server is not recording"));
}

// `FillActivatedState` resets the overall state to unknown and rebuilds the measurement system
// from the pitch ID and text. It stores the preparation ID and builds one camera per entry, named
// "Cam " plus its number text and carrying its PTZ flag. One ball-tracking server gives one entry,
// while two give none.
TEST(WebStateRules, ActivationAndTheFirstCommandOfARecording) {
    TqelStateVaruza state;
    state.FState = stkError;
    RqelActivationValues values;
    values.PreparationID = 8;
    values.PreparationText = QStringLiteral("Morning");
    values.PitchID = 3;
    values.PitchText = QStringLiteral("Pitch 3");
    values.Cameras = {{0, QStringLiteral("1"), true}, {1, QStringLiteral("4"), false}};
    values.BallTrackingEnabled = true;
    values.BallTrackingServers = {{6, QStringLiteral("BT six")}};
    FillActivatedState(state, values);
    EXPECT_EQ(state.FState, stkUnknown);
    EXPECT_EQ(state.FLPMSystems.Count(), 1);
    EXPECT_EQ(state.GetLPM().FFieldID, 3);
    EXPECT_EQ(state.GetLPM().FPitch, QStringLiteral("Pitch 3"));
    EXPECT_EQ(state.FTranspondersInfo.PreparationID(), 8);
    ASSERT_EQ(state.FCameras.Count(), 2);
    EXPECT_EQ(state.FCameras.GetItems(1).FCamera, QStringLiteral("Cam 4"));
    EXPECT_TRUE(state.FCameras.GetItems(0).FPTZ);
    ASSERT_EQ(state.FBallTrackings.Count(), 1);
    EXPECT_EQ(state.FBallTrackings.GetItems(0).FID, 6);

    values.BallTrackingServers.append({7, QStringLiteral("BT seven")});
    FillActivatedState(state, values);
    EXPECT_EQ(state.FBallTrackings.Count(), 0);

    // A new recording's GUID clears what the last pass filled.
    FillDataState(state.FDataState, true, 100, -1);
    FillCommandDataState(state.FDataState, true, 200, -1, QStringLiteral("{N}"));
    EXPECT_EQ(state.FCameras.Count(), 0);
    EXPECT_FALSE(state.FDataState.FRecording);
    EXPECT_EQ(state.FDataState.DatasetGUID(), QStringLiteral("{N}"));
    FillCommandDataState(state.FDataState, true, 300, -1, QStringLiteral("{N}"));
    EXPECT_TRUE(state.FDataState.FRecording);
    EXPECT_EQ(state.FDataState.FDurationInMS, 300);
}

}  // namespace
