/*
 * Tests the server main form's ball tracking and video actions against fake servers. For ball
 * tracking it covers start, stop and video requests, each followed by a status request, the preset
 * choice, switching servers and the post-processing file name. For video it covers the video
 * server's camera mask and reconnect, and recording along three roads chosen by the settings. It
 * also covers force stop rebooting the cameras after OK, and rewriting the active pitch's dome
 * control file. The fixtures provide North, fake servers and WaitFor, which runs events until a
 * condition holds.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include "cameras/drivers/rcp_frame.h"
#include "cameras/servers/ball_tracking_client.h"
#include "cameras/servers/video_server_client.h"
#include "foundation/system/file_utils.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/recorder.h"
#include "support/fake_dialogs.h"
#include "video_root_fixture.h"

namespace qel::test {
namespace {

// North tracks the ball with two servers, "Tracker" and "Spare"; with two, the activation
// connects to the first and starts nothing.
class BallTrackingActionsTest : public BallTrackingRootTest {
protected:
    void SetUp() override {
        BallTrackingRootTest::SetUp();
        // The second server "Spare" listens on its own port, so the client's reconnection to it
        // can be seen.
        AddBallTrackingServer(QStringLiteral("Spare"), spare.port());
    }

    // The index of the first request of the type from anIndex on; -1 when none.
    int NextRequest(uint32_t aType, size_t anIndex) const {
        // Starts at anIndex, so requests sent before a step don't match.
        for (size_t i = anIndex; i < bts.requests().size(); ++i) {
            if (bts.requests()[i].Type == aType)
                return static_cast<int>(i);
        }
        return -1;
    }

    FakeBallTrackingServer spare;
};

TEST_F(BallTrackingActionsTest, EachActionReachesTheServerFollowedByAStatusRequest) {
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(bts.waitForConnection());
    ASSERT_TRUE(WaitFor([&] { return form->BallTrackingClient()->State() == wsConnected; }));
    // With two servers, activation only connects and sends no start.
    EXPECT_EQ(bts.requestCount(TqelBallTrackingClient::kRequestStart), 0);

    using Operation = void (TQelvaniServerMainForm::*)();
    struct Step {
        const char* name;
        Operation operation;
        uint32_t request;
        // The two offer flags are the states expected right after the step. Start stops offering
        // start, and Video Rec stops offering video recording.
        bool startOffered;
        bool videoRecordOffered;
    };
    const Step steps[] = {
        {"Start", &TQelvaniServerMainForm::BallTrackingStart, TqelBallTrackingClient::kRequestStart,
         false, true},
        {"Stop", &TQelvaniServerMainForm::BallTrackingStop, TqelBallTrackingClient::kRequestStop,
         true, true},
        {"Video Rec", &TQelvaniServerMainForm::BallTrackingVideoRecord,
         TqelBallTrackingClient::kRequestVideoRecording, true, false},
        {"Video Stop", &TQelvaniServerMainForm::BallTrackingVideoStop,
         TqelBallTrackingClient::kRequestVideoRecording, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = bts.requests().size();
        (form.get()->*step.operation)();
        EXPECT_EQ(form->BallTrackingStartOffered(), step.startOffered);
        EXPECT_EQ(form->BallTrackingVideoRecordOffered(), step.videoRecordOffered);
        int at = -1;
        // Waits until the step's request appears after `before`, then for a status request after
        // that one.
        ASSERT_TRUE(WaitFor([&] {
            at = NextRequest(step.request, before);
            return at >= 0 && NextRequest(TqelBallTrackingClient::kRequestStatus, at + 1) >= 0;
        }));
        if (step.request == TqelBallTrackingClient::kRequestStart) {
            // Start must carry this exact 8-byte payload.
            EXPECT_EQ(bts.requests()[at].Payload, QByteArray("\x01\0\0\0\0\0\0\0", 8));
        }
    }
}

TEST_F(BallTrackingActionsTest, PresetsGoByTextOnlyWhenTheOperatorChoosesThem) {
    bts.Presets = {QStringLiteral("Day"), QStringLiteral("Night")};
    bts.Preset = QStringLiteral("Night");
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    // The preset reported by the server is shown without a select request.
    ASSERT_TRUE(WaitFor([&] { return form->PresetBox().Text() == QStringLiteral("Night"); }));
    EXPECT_EQ(bts.requestCount(TqelBallTrackingClient::kRequestPresetSelect), 0);

    const size_t before = bts.requests().size();
    // Choosing index 0 sends the preset's text, "Day".
    form->PresetBox().setItemIndex(0);
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestPresetSelect, 1));
    const int at = NextRequest(TqelBallTrackingClient::kRequestPresetSelect, before);
    EXPECT_EQ(bts.requests()[at].Payload, FakeBallTrackingServer::String(QStringLiteral("Day")));
    EXPECT_TRUE(
        WaitFor([&] { return NextRequest(TqelBallTrackingClient::kRequestStatus, at + 1) >= 0; }));
    // Nothing chosen sends nothing.
    form->PresetBox().setItemIndex(-1);
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(bts.requestCount(TqelBallTrackingClient::kRequestPresetSelect), 1);
}

TEST_F(BallTrackingActionsTest, ChoosingTheOtherServerReconnectsTheClientToIt) {
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->BallTrackingClient()->State() == wsConnected; }));
    ASSERT_EQ(Items(form->BallTrackingServerBox()).size(), 2);
    form->BallTrackingServerBox().setItemIndex(1);
    // The choice takes effect through BallTrackingServerChosen.
    form->BallTrackingServerChosen();
    ASSERT_TRUE(spare.waitForConnection());
    // The client's port is kept as text.
    EXPECT_EQ(form->BallTrackingClient()->BallTrackingPort(), QString::number(spare.port()));
}

TEST_F(BallTrackingActionsTest, ATestFileIsPostProcessedByItsBareName) {
    form->TestBallTrackingFile(QStringLiteral("/data/post/game1.lpp"));
    // The directory and the extension are dropped.
    EXPECT_EQ(form->BallTrackingClient()->BallPostProcessFile(), QStringLiteral("game1"));
}

// The video server (its fake) connected for the activated North.
class VideoActionsTest : public VideoRootTest {
protected:
    int FramesOf(uint16_t aCommand) const {
        int count = 0;
        for (const FakeVideoServer::Frame& frame : video.received())
            count += frame.CommandID == aCommand ? 1 : 0;
        return count;
    }
    void ConnectVideoServer() {
        // With dome control enabled, ApplyServerConfig connects the video client to the fake.
        ServerConfig()->setDomeControlEnabled(true);
        form->ApplyServerConfig();
        ASSERT_TRUE(video.waitForConnection());
        ASSERT_TRUE(WaitFor([&] { return form->VideoClient()->Connected(); }));
    }
};

TEST_F(VideoActionsTest, ActivateEnablesCamerasOneToSix) {
    ConnectVideoServer();
    form->btnVideoActivateClick();
    ASSERT_TRUE(WaitFor([&] { return FramesOf(TqelVideoServerClient::kCameraMask) > 0; }));
    for (const FakeVideoServer::Frame& frame : video.received()) {
        if (frame.CommandID == TqelVideoServerClient::kCameraMask) {
            // Every camera mask frame must carry this same mask.
            EXPECT_EQ(frame.Param, 0x7E);
        }
    }
}

TEST_F(VideoActionsTest, ReconnectTakesUpTheRecordingAndIgnoresASecondClick) {
    ConnectVideoServer();
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->VideoClient()->Connected(); }));
    // Connections accepted before the reconnect, to count the new ones.
    const int connections = video.peer().acceptedCount();
    auto client = Connect();
    StartRecording(*client);
    ASSERT_TRUE(WaitFor([&] { return FramesOf(TqelVideoServerClient::kRecordingStart) == 1; }));

    bool busyInside = false;
    // The timer fires while the outer ReconnectVideoServer is still running. The form is then busy
    // reconnecting, and this second call must be ignored.
    QTimer::singleShot(20, form.get(), [&] {
        busyInside = form->VideoServerReconnecting();
        form->ReconnectVideoServer();
    });
    form->ReconnectVideoServer();
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(form->VideoServerReconnecting());
    // The new connection records (the connection's own state timer asks for it too).
    EXPECT_TRUE(WaitFor([&] { return FramesOf(TqelVideoServerClient::kRecordingStart) >= 2; }));
    // One new connection: the second click closed nothing.
    qel::ProcessMessagesFor(200);
    // Exactly one more connection: the second call closed nothing.
    EXPECT_EQ(video.peer().acceptedCount(), connections + 1);
}

TEST_F(VideoActionsTest, RecordingStartsAndStopsByTheRoadOfTheSettings) {
    // Indexes 0 and 2 name camera files by their 1-based numbers, 1 and 3; camera 2 records
    // nothing.
    North().setEnabledCameraIndexes(qel::CameraIndexSet{0, 2});
    struct Road {
        const char* name;
        bool videoServer;
        bool ffmpeg;
        bool recordingServer;
    };
    // The recording server road needs both the recording flag and the server flag. The flag alone
    // records through ffmpeg in the form's cameras.
    const Road roads[] = {
        {"video server", true, false, false},
        {"recording server", false, true, true},
        {"ffmpeg", false, true, false},
    };
    TqelServerConfig& settings = *ServerConfig();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        settings.setDomeControlEnabled(road.videoServer);
        settings.setVideoRecording(road.ffmpeg);
        settings.setUseVideoRecordingServer(road.recordingServer);
        form->ApplyServerConfig();
        EXPECT_EQ(Activate(North().FieldID(), 4), "");
        // File names start with the recording's start time in this format, then "_dome" and the
        // camera number.
        const QString stem = FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                            form->Server()->Recorder()->RecordingStartedAt()) +
                             QStringLiteral("_dome");
        if (road.videoServer) {
            ASSERT_TRUE(WaitFor([&] { return form->VideoClient()->Connected(); }));
            form->StartVideoRecording();
            EXPECT_TRUE(
                WaitFor([&] { return FramesOf(TqelVideoServerClient::kRecordingStart) == 1; }));
            form->StopVideoRecording();
            EXPECT_TRUE(
                WaitFor([&] { return FramesOf(TqelVideoServerClient::kRecordingStop) == 1; }));
        } else if (road.recordingServer) {
            ASSERT_TRUE(WaitFor([&] { return form->RecordingServer()->IsConnected(); }));
            form->StartVideoRecording();
            ASSERT_TRUE(WaitFor([&] { return !recording.commandsOfType("Start").empty(); }));
            const QString start = QString::fromUtf8(recording.commandsOfType("Start").front().Xml);
            // The "<" after the number pins it to the end of the element text, so "1" can't match
            // the start of a longer name.
            EXPECT_TRUE(start.contains(stem + QStringLiteral("1<"))) << start.toStdString();
            EXPECT_TRUE(start.contains(stem + QStringLiteral("3<"))) << start.toStdString();
            EXPECT_FALSE(start.contains(stem + QStringLiteral("2<"))) << start.toStdString();
            form->StopVideoRecording();
            EXPECT_TRUE(WaitFor([&] { return !recording.commandsOfType("Stop").empty(); }));
        } else {
            // The muxer gives the files their ".mp4" extension.
            for (int i = 0; i < kCameras; ++i)
                settings.GetCamera(i)->setMuxer(QStringLiteral("mp4"));
            form->StartVideoRecording();
            EXPECT_EQ(form->Camera(0)->RecordingFilename1(), stem + QStringLiteral("1.mp4"));
            EXPECT_EQ(form->Camera(2)->RecordingFilename1(), stem + QStringLiteral("3.mp4"));
            EXPECT_TRUE(form->Camera(1)->RecordingFilename1().isEmpty());
            form->StopVideoRecording();
            for (int i = 0; i < kCameras; ++i)
                EXPECT_FALSE(form->Camera(i)->Recording1()) << i;
        }
        // Deactivating lets the next road start from a new activation.
        form->DeactivateMeasurement();
    }
}

TEST_F(VideoActionsTest, ForceStopRebootsTheCamerasOnlyAfterOK) {
    // Camera 3 reaches the fake RCP+ camera.
    ServerConfig()->GetCamera(2)->setIPAddress(QStringLiteral("127.0.0.1"));
    form->ApplyServerConfig();
    UseCamerasTwoToFour();
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->Camera(2)->Connected(); }));
    const auto rebooted = [&] {
        int count = 0;
        for (const FakeRcpCamera::Frame& frame : rcp.received())
            count += frame.Tag == RcpFrame::kTagReboot ? 1 : 0;
        return count;
    };
    // Cancel must send no reboot, checked after 200 ms.
    dialogs.answers = {qel::mbCancel};
    form->ForceStopVideoRecording();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(
        dialogs.asked[0].text,
        QStringLiteral("This will reboot all camera's and takes about 30 seconds to complete"));
    EXPECT_EQ(dialogs.asked[0].buttons, qel::mbOK | qel::mbCancel);
    qel::ProcessMessagesFor(200);
    EXPECT_EQ(rebooted(), 0);

    dialogs.answers = {qel::mbOK};
    form->ForceStopVideoRecording();
    // Only camera 3 reaches the fake, so a single reboot frame arrives.
    EXPECT_TRUE(WaitFor([&] { return rebooted() == 1; })) << rebooted();
}

TEST_F(VideoActionsTest, RecreateRewritesTheActivePitchsFileAndNeedsOne) {
    UseCamerasTwoToFour();
    const QString file = domeFolder.file(QStringLiteral("North.ini"));
    // With no pitch activated, no file is written.
    form->RecreateDomeControlIniFile();
    EXPECT_FALSE(QFile::exists(file)) << "no pitch is active";

    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    form->RecreateDomeControlIniFile();
    ASSERT_TRUE(QFile::exists(file));
    QFile stale(file);
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    // Backdated by an hour, so a rewrite must give a modification time more than a minute after
    // `old`.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    ASSERT_TRUE(stale.setFileTime(old, QFileDevice::FileModificationTime));
    stale.close();
    form->RecreateDomeControlIniFile();
    EXPECT_GT(QFileInfo(file).lastModified(), old.addSecs(60));
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    // The rewritten file holds the section of camera 3.
    EXPECT_TRUE(stale.readAll().contains("[CAMERA3]"));
}

}  // namespace
}  // namespace qel::test
