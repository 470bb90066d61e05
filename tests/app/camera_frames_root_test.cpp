/*
 * Exercises the server form's camera frames on top of CameraRootTest. It covers how many frames
 * the form keeps for the configured cameras, what happens when one camera has no driver, how
 * activating a pitch puts its enabled cameras in use, how client protocol requests reach their
 * camera, and how a client's recording starts ffmpeg against a fake HLS camera. Tests change the
 * server configuration or the database, call ApplyServerConfig or Activate, and then wait on the
 * event loop with WaitFor until the asynchronous effects show. Each namespace has its own fixture,
 * whose SetUp puts settings and rows in place before the step that reads them.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPointer>
#include <map>

#include "camera_frames_root_test.h"
#include "database/prepare_recording.h"
#include "fakes/fake_hls_camera.h"
#include "model/field/field_varuzas.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"

namespace {

using qel::test::CameraRootTest;

class CameraFrameListTest : public CameraRootTest {};

// The fixture configures two cameras. Frame names count from 0, so index 1 is DomeControl1, and
// indexes outside 0 .. 1 raise EArgumentOutOfRangeException.
TEST_F(CameraFrameListTest, TheFramesFollowTheConfiguredCameraCount) {
    ASSERT_EQ(form->CameraCount(), 2);
    EXPECT_EQ(form->Camera(1)->objectName(), QStringLiteral("DomeControl1"));
    EXPECT_NE(form->Camera(0)->DomeCamera(), nullptr);
    EXPECT_NE(form->Camera(1)->DomeCamera(), nullptr);
    EXPECT_THROW(form->Camera(2), EArgumentOutOfRangeException);
    EXPECT_THROW(form->Camera(-1), EArgumentOutOfRangeException);

    // The same count keeps the frames and their track mode.
    QPointer<TqelDomeControlFrame> first = form->Camera(0);
    first->setTrackMode(trkAuto);
    // Applying the unchanged count of two keeps the same frame object and the mode set on it.
    form->ApplyServerConfig();
    EXPECT_EQ(form->Camera(0), first.data());
    EXPECT_EQ(first->TrackMode(), trkAuto);

    // Another count makes them anew; the old ones go once the event is over.
    Configure(3);
    // Changing the count to three builds new frames, numbered by CameraIndex, while the old ones
    // are only marked for deletion.
    form->ApplyServerConfig();
    ASSERT_EQ(form->CameraCount(), 3);
    EXPECT_EQ(form->Camera(2)->CameraIndex(), 2);
    EXPECT_FALSE(first.isNull());
    // Back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(form->Camera(2)->DomeCamera(), nullptr);
}

TEST_F(CameraFrameListTest, ACameraWithoutDriverRaisesAndTheOthersKeepTheirMode) {
    Configure(3);
    // Camera index 1 gets type ctBoschSD, for which its frame ends up with no dome camera.
    ServerConfig()->GetCamera(1)->setCameraType(ctBoschSD);
    // The frames are all made; the one without driver raises again when it is initialised.
    EXPECT_THROW(form->ApplyServerConfig(), Exception);
    ASSERT_EQ(form->CameraCount(), 3);
    EXPECT_EQ(form->Camera(1)->DomeCamera(), nullptr);
    EXPECT_NE(form->Camera(2)->DomeCamera(), nullptr);
    // The log names the failing camera by its 1-based name, Cam 2.
    EXPECT_TRUE(Contains(ServerLog(), QStringLiteral("ApplyServerConfig: Cam 2: ")));

    form->Camera(0)->setTrackMode(trkAuto);
    form->Camera(2)->setTrackMode(trkTransponder);
    // A second apply raises again, yet frames 0 and 2 keep the modes set between the two calls.
    EXPECT_THROW(form->ApplyServerConfig(), Exception);
    EXPECT_EQ(form->Camera(0)->TrackMode(), trkAuto);
    EXPECT_EQ(form->Camera(2)->TrackMode(), trkTransponder);
}

// Pitch "North" enables camera 2 (index 1) only; preparation 4 has that camera start at the
// line "start" and its field definition has the lines.
class CameraActivationTest : public CameraRootTest {
protected:
    // The base SetUp runs first. Then the field definition file is saved, preparation 4 is pointed
    // at it, its camera row for index 1 gets the lines start and finish, each with direction 1,
    // and North enables that camera.
    void SetUp() override {
        CameraRootTest::SetUp();
        qel::test::SaveAutoFollowFieldDefinition(QStringLiteral("cams.qfd"), 1);
        Exec(
            QStringLiteral("update PREPARE_RECORDING set PRC_FIELDNAME = 'cams.qfd' where "
                           "PRC_ID = 4"));
        Exec(
            QStringLiteral("insert into PREPARE_CAMERA (PRC_ID, CAM_INDEX, PCM_ORDER, PRS_ID, "
                           "PCM_LINE_START, PCM_LINE_START_DIRECTION, PCM_LINE_FINISH, "
                           "PCM_LINE_FINISH_DIRECTION) values (4, 1, 0, 0, 'start', 1, "
                           "'finish', 1)"));
        North().EnableCamera(1);
    }
};

TEST_F(CameraActivationTest, ThePitchsCameraIsInUseUntilDeactivation) {
    // An empty string from Activate means success; the camera connects asynchronously, hence the
    // wait.
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));

    TqelDomeControlFrame& used = *form->Camera(1);
    EXPECT_FALSE(form->Camera(0)->InUse());
    EXPECT_TRUE(used.InUse());
    EXPECT_EQ(used.Field(), &North());
    ASSERT_NE(form->FieldDef(), nullptr);
    EXPECT_EQ(used.FieldDefinition(), form->FieldDef());
    // The frame in use follows automatically with its timer running, while the unused frame stays
    // on the joystick.
    EXPECT_EQ(used.TrackMode(), trkAuto);
    EXPECT_TRUE(used.AutoFollowTimer().isActive());
    EXPECT_EQ(form->Camera(0)->TrackMode(), trkJoystick);
    // The state object lists only the camera in use, under its 1-based name and FID 1.
    ASSERT_EQ(form->StateVaruza()->FCameras.Count(), 1);
    EXPECT_EQ(form->StateVaruza()->FCameras.GetItems(0).FCamera, QStringLiteral("Cam 2"));
    EXPECT_EQ(form->StateVaruza()->FCameras.GetItems(0).FID, 1);
    // Only page 1 is shown, and it is the active one.
    EXPECT_FALSE(form->CameraPageVisible(0));
    EXPECT_TRUE(form->CameraPageVisible(1));
    EXPECT_EQ(form->ActiveCameraPage(), 1);
    EXPECT_TRUE(form->CameraPagesVisible());
    EXPECT_TRUE(
        Contains(ServerLog(), QStringLiteral("SetSelectedField: Number of active cameras: 1")));

    // Deactivation takes the frame out of use and empties its follow list, which is set to antenna
    // 7 just before.
    used.SetFollowAntennasIDs({7});
    ASSERT_TRUE(form->DeactivateMeasurement());
    EXPECT_FALSE(used.InUse());
    TqelArrayOfWord ids;
    used.GetFollowAntennasIDs(ids);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_FALSE(form->CameraPageVisible(1));
}

// The activation frees the field definition the auto-following frame reads in its steps; the
// frame lets go of it first (AddressSanitizer watches).
TEST_F(CameraActivationTest, AnActivationWhileACameraAutoFollowsReplacesItsDefinition) {
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));
    TqelDomeControlFrame& used = *form->Camera(1);
    ASSERT_TRUE(used.AutoFollowTimer().isActive());
    // Marked: the replacement may take the same address once the first is freed.
    const QString firstMark = QStringLiteral("the first definition");
    ASSERT_NE(form->FieldDef(), nullptr);
    form->FieldDef()->setSurface(firstMark);
    int steps = 0;
    // Counts the auto-follow timer's ticks, each of which steps the frame with whatever definition
    // it holds.
    QObject::connect(&used.AutoFollowTimer(), &QTimer::timeout, form.get(), [&] { ++steps; });

    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_NE(form->FieldDef(), nullptr);
    EXPECT_NE(form->FieldDef()->Surface(), firstMark);
    // After the second activation the frame holds the new definition, and three more ticks show
    // that it keeps stepping with it.
    EXPECT_EQ(used.FieldDefinition(), form->FieldDef());
    EXPECT_TRUE(used.AutoFollowTimer().isActive());
    const int before = steps;
    EXPECT_TRUE(WaitFor([&] { return steps > before + 2; }));
}

TEST_F(CameraActivationTest, FormCloseFinalizesTheFrames) {
    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));
    ASSERT_EQ(form->Camera(1)->TrackMode(), trkAuto);
    // FormClose logs the finalizing and stops the auto-follow and position timers of every frame.
    form->FormClose();
    EXPECT_TRUE(Contains(ServerLog(), QStringLiteral("FormClose: Finalize Cameras")));
    for (int32_t i = 0; i < form->CameraCount(); ++i) {
        EXPECT_FALSE(form->Camera(i)->AutoFollowTimer().isActive());
        EXPECT_FALSE(form->Camera(i)->SendCamPosTimer().isActive());
    }
    // The form is destroyed inside the test, after its close.
    form.reset();
}

}  // namespace

namespace camera_requests {

using qel::test::FakeClientProgram;
using qel::test::FakeRcpCamera;

// Four cameras, of which pitch "North" enables the first two; preparation 4 holds the
// transponders of antennas 7 and 8; camera 1 and 2 have the preset "Goal". A client program is
// connected to the activated pitch.
class CameraClientRequestTest : public CameraRootTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so that four cameras are configured.
        initialCameras = 4;
        CameraRootTest::SetUp();
        // Transponder 2, "Blue", uses antenna 8, and preparation 4 gets it enabled for an athlete.
        Exec(
            QStringLiteral("insert into AVAILABLE_TRANSPONDERS (ATP_ID, ATP_DESCRIPTION, "
                           "ATP_ANTENNA1_ID, ATP_ANTENNA2_ID, ATP_ANTENNA3_ID, ATP_ANTENNA4_ID, "
                           "ATP_COMBINED) values (2, 'Blue', 8, 0, 0, 0, 0)"));
        Exec(
            QStringLiteral("insert into PREPARE_TRANSPONDER (PRC_ID, ATP_ID, TP_ID, PLR_ID, "
                           "PRC_ATHLETE_NAME, PRC_ENABLED) values (4, 2, 2, 0, 'Ben', 1)"));
        // Cameras 0 and 1 are enabled on North and given the preset Goal.
        for (int i = 0; i < 2; ++i) {
            North().EnableCamera(static_cast<uint8_t>(i));
            ServerConfig()->GetCamera(i)->AddPreset(QStringLiteral("Goal"), 0.5, 0.1, 10);
        }
        ASSERT_EQ(Activate(North().FieldID(), 4), "");
        ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));
        // The client connects after the activation, so it joins the activated pitch.
        client = Connect();
        // Camera messages go to clients with live data, in the client's protocol version.
        Send([](QBuffer& d) {
            TqelProtocol::encodeAuthenticatedUser(d, QStringLiteral("operator"));
        });
        LiveData(*client);
    }
    void TearDown() override {
        // The client is dropped first, while the fixture it talks to still exists.
        client.reset();
        CameraRootTest::TearDown();
    }

    void Send(const std::function<void(QBuffer&)>& anEncode) {
        // A fresh buffer for each datagram, so each request goes out as a single message.
        QBuffer datagram;
        anEncode(datagram);
        client->send(datagram);
    }
    // Every request sent before has been handled once the camera list comes back.
    void Sync() {
        // Counting first makes the wait need an answer to this request rather than an earlier one.
        const size_t answers = client->messagesOfType(qel::msg::CameraSettings).size();
        Send([](QBuffer& d) { TqelProtocol::encodeCameraGetCount(d); });
        ASSERT_TRUE(client->waitForMessages(qel::msg::CameraSettings, answers + 1));
    }
    struct Following {
        uint8_t Camera = 0;
        std::vector<uint16_t> IDs;
        TqelTrackingMode Mode = trkNone;
        // A defaulted == compares camera, ids and mode together, so EXPECT_EQ checks a whole
        // message.
        bool operator==(const Following&) const = default;
    };
    std::vector<Following> FollowMessages() const {
        // Decodes every CameraFollowing message received so far, in the order they came.
        return Decoded<Following>(
            *client, qel::msg::CameraFollowing, [](QBuffer& aDatagram, Following& anEntry) {
                TqelArrayOfWord ids;
                TqelProtocol::decodeCameraFollowing(aDatagram, anEntry.Camera, ids, anEntry.Mode);
                anEntry.IDs.assign(ids.begin(), ids.end());
            });
    }
    std::vector<uint16_t> FollowList(int32_t aCamera) {
        TqelArrayOfWord ids;
        form->Camera(aCamera)->GetFollowAntennasIDs(ids);
        return {ids.begin(), ids.end()};
    }
    // The payloads camera anIndex's fake received after the first aFrom.
    std::vector<QByteArray> RcpFrom(int anIndex, size_t aFrom) const {
        std::vector<QByteArray> bytes;
        // aFrom is a size taken before a request, so only later payloads count.
        const auto& all = rcp[static_cast<size_t>(anIndex)].received();
        for (size_t i = aFrom; i < all.size(); ++i)
            bytes.push_back(all[i].Payload);
        return bytes;
    }
    // The last speed command (its payload starts with 0x81) among them.
    QByteArray LastSpeed(int anIndex, size_t aFrom) const {
        QByteArray last;
        for (const QByteArray& payload : RcpFrom(anIndex, aFrom)) {
            if (payload.startsWith('\x81'))
                last = payload;
        }
        // Empty when no speed command came.
        return last;
    }

    std::unique_ptr<FakeClientProgram> client;
};

TEST_F(CameraClientRequestTest, ClientRequestsReachTheirOwnCamera) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // The cases share one SetUp and run in this order, so state one case leaves behind, such as
    // track modes or follow lists, is seen by the next.
    const Case cases[] = {
        {"follow lists: camera 5 is ignored, quick requests for 0 and 1 each reach their own",
         [&] {
             // Camera 5 is not among the four, so its request has no effect; the requests for 0
             // and 1 go out in quick succession.
             Send([](QBuffer& d) { TqelProtocol::encodeCameraFollow(d, 5, {7}); });
             Send([](QBuffer& d) { TqelProtocol::encodeCameraFollow(d, 0, {7}); });
             Send([](QBuffer& d) { TqelProtocol::encodeCameraFollow(d, 1, {8}); });
             ASSERT_TRUE(WaitFor([&] {
                 const auto all = FollowMessages();
                 return !all.empty() && all.back().Camera == 1;
             }));
             // Each camera's last message is its own list; none is about camera 5.
             std::map<uint8_t, Following> last;
             for (const Following& message : FollowMessages())
                 last[message.Camera] = message;
             ASSERT_EQ(last.size(), 2u);
             // A follow list puts the camera into transponder mode.
             EXPECT_EQ(last[0], (Following{0, {7}, trkTransponder}));
             EXPECT_EQ(last[1], (Following{1, {8}, trkTransponder}));
             EXPECT_EQ(FollowList(0), std::vector<uint16_t>{7});
             EXPECT_EQ(FollowList(1), std::vector<uint16_t>{8});
             // Camera 3 got no request, and its list stays empty.
             EXPECT_TRUE(FollowList(3).empty());
         }},
        {"zoom answers message 27",
         [&] {
             Send([](QBuffer& d) { TqelProtocol::encodeCameraZoom(d, 1, 40); });
             ASSERT_TRUE(client->waitForMessages(qel::msg::CameraZoomed));
             QBuffer datagram;
             datagram.setData(client->messagesOfType(qel::msg::CameraZoomed).back());
             datagram.open(QIODevice::ReadOnly);
             uint8_t camera = 0, zoom = 0;
             // The answer echoes camera and zoom, and frame 1 keeps 40 as its percentage.
             TqelProtocol::decodeCameraZoomed(datagram, camera, zoom);
             EXPECT_EQ(camera, 1);
             EXPECT_EQ(zoom, 40);
             EXPECT_EQ(form->Camera(1)->ZoomPercentage(), 40);
         }},
        {"a preset moves a camera steered by hand, not one that auto-follows",
         [&] {
             // Camera 0 is steered by hand and camera 1 follows automatically before both get the
             // Goal preset.
             form->Camera(0)->setTrackMode(trkJoystick);
             form->Camera(1)->setTrackMode(trkAuto);
             const size_t before0 = rcp[0].received().size();
             const size_t before1 = rcp[1].received().size();
             Send([](QBuffer& d) {
                 TqelProtocol::encodeCameraGotoPosition(d, 0, QStringLiteral("Goal"));
             });
             Send([](QBuffer& d) {
                 TqelProtocol::encodeCameraGotoPosition(d, 1, QStringLiteral("Goal"));
             });
             // Makes sure both requests were handled before the checks below.
             Sync();
             // Going to the preset leaves camera 0 with no track mode, and its fake receives new
             // commands; camera 1 keeps auto mode and receives nothing.
             EXPECT_EQ(form->Camera(0)->TrackMode(), trkNone);
             EXPECT_TRUE(WaitFor([&] { return rcp[0].received().size() > before0; }));
             EXPECT_EQ(form->Camera(1)->TrackMode(), trkAuto);
             EXPECT_EQ(RcpFrom(1, before1).size(), 0u);
         }},
        {"a speed over the protocol's full speed is full speed",
         [&] {
             form->Camera(0)->setTrackMode(trkJoystick);
             std::vector<QByteArray> sent;
             // Each pan value is sent alone, and its last speed command is kept: 200 yields the
             // same bytes as 127, while 64 yields different bytes.
             for (int32_t pan : {200, 127, 64}) {
                 const size_t before = rcp[0].received().size();
                 Send([pan](QBuffer& d) { TqelProtocol::encodeCameraPTZSpeed(d, 0, pan, 0, 0); });
                 Sync();
                 ASSERT_TRUE(WaitFor([&] { return !LastSpeed(0, before).isEmpty(); }));
                 sent.push_back(LastSpeed(0, before));
             }
             EXPECT_EQ(sent[0], sent[1]);
             EXPECT_NE(sent[1], sent[2]);
         }},
        {"request 18 answers the frames in use",
         [&] {
             // Leaves an answer to the camera list request as the newest CameraSettings message.
             Sync();
             QBuffer datagram;
             datagram.setData(client->messagesOfType(qel::msg::CameraSettings).back());
             datagram.open(QIODevice::ReadOnly);
             TqelArrayOfCamSetting cameras;
             TqelProtocol::decodeCameraSettings(datagram, cameras);
             // Only the two cameras in use are listed, each with its index, the preset, its fake's
             // local address and the frame's RTSP stream.
             ASSERT_EQ(cameras.size(), 2);
             for (int i = 0; i < 2; ++i) {
                 EXPECT_EQ(cameras[i].CameraID, i);
                 EXPECT_EQ(cameras[i].Presets, QStringList{QStringLiteral("Goal")});
                 EXPECT_EQ(cameras[i].IPAddress, QStringLiteral("127.0.0.1"));
                 EXPECT_EQ(cameras[i].RTSPStream, form->Camera(i)->RTSPStream());
                 EXPECT_FALSE(cameras[i].RTSPStream.isEmpty());
             }
         }},
    };
    for (const Case& c : cases) {
        // Tags any failure with the case name.
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace camera_requests

namespace camera_recording {

using qel::test::FakeClientProgram;
using qel::test::FakeHlsCamera;
using qel::test::TempFolder;

// Long enough for ffmpeg on a loaded machine.
constexpr int kCameraRecordingPatienceMs = 30000;

// Cameras 1 and 2 configured, pitch "North" enables the first, whose Game On stream is a fake
// HLS camera; cameras record through ffmpeg into a temporary video folder, without recording
// server. The settings changed are put back afterwards.
class CameraRecordingProcess : public qel::test::CameraRootTest {
protected:
    void SetUp() override {
        // Without a usable fake HLS camera the test is skipped, with the fake's error as the
        // reason.
        if (!FakeHlsCamera::Available())
            GTEST_SKIP() << FakeHlsCamera::Error().toStdString();
        TqelServerConfig& config = *ServerConfig();
        // The settings are saved before they are changed, so that TearDown can put them back.
        videoRecording = config.VideoRecording();
        useServer = config.UseVideoRecordingServer();
        videoDir = config.VideoDir();
        createQelfile = config.CreateQelfile();
        gameonHost = config.GameonHost();
        sendPositionData = config.SendPositionData();
        // All changes go in before CameraRootTest::SetUp runs; the video folder path ends with a
        // slash, and the Game On host is the fake camera's.
        config.setSendPositionData(true);
        config.setVideoRecording(true);
        config.setUseVideoRecordingServer(false);
        config.setVideoDir(videoFolder.path() + QLatin1Char('/'));
        config.setCreateQelfile(false);
        config.setGameonHost(hls.host());
        CameraRootTest::SetUp();
        // Camera 0 is enabled, the pitch is activated with preparation 4, and the client connects
        // once the camera is in use.
        North().EnableCamera(0);
        ASSERT_EQ(Activate(North().FieldID(), 4), "");
        ASSERT_TRUE(WaitFor([&] { return InUseConnected(); }));
        client = Connect();
    }
    // Override of the base's hook for configured cameras: camera 0 records the Game On stream
    // cam1, the one the fake serves, with the mp4 muxer.
    void CamerasConfigured() override {
        TqelCameraSettings& camera = *ServerConfig()->GetCamera(0);
        camera.setRecordingType(QStringLiteral("GameOn"));
        camera.setGameOnID(QStringLiteral("cam1"));
        camera.setMuxer(QStringLiteral("mp4"));
    }
    void TearDown() override {
        // A skipped SetUp saved nothing, so restoring here would write these default members over
        // the real settings.
        if (IsSkipped())
            return;
        client.reset();
        CameraRootTest::TearDown();
        TqelServerConfig& config = *ServerConfig();
        config.setVideoRecording(videoRecording);
        config.setUseVideoRecordingServer(useServer);
        config.setVideoDir(videoDir);
        config.setCreateQelfile(createQelfile);
        config.setGameonHost(gameonHost);
        config.setSendPositionData(sendPositionData);
    }

    // One decoded message 29: camera, connection state, file name and LPMStart.
    struct CamRecordingMessage {
        uint8_t Camera = 0;
        TqelCamConnection State = comNA;
        QString Filename;
        int32_t LPMStart = 0;
    };
    std::vector<CamRecordingMessage> CamRecordingMessages() const {
        return Decoded<CamRecordingMessage>(
            *client, qel::msg::CamRecording, [](QBuffer& aDatagram, CamRecordingMessage& anEntry) {
                TqelProtocol::decodeCamRecording(aDatagram, anEntry.Camera, anEntry.State,
                                                 anEntry.Filename, anEntry.LPMStart);
            });
    }
    // The first camera's state in the last message 29 about it.
    TqelCamConnection LastState() const {
        // comNA when no message about camera 0 has come.
        TqelCamConnection state = comNA;
        for (const CamRecordingMessage& message : CamRecordingMessages()) {
            if (message.Camera == 0)
                state = message.State;
        }
        return state;
    }
    bool Recorded(TqelCamConnection aState) const {
        // Looks at every message, so a state that passed quickly still counts.
        for (const CamRecordingMessage& message : CamRecordingMessages()) {
            if (message.Camera == 0 && message.State == aState)
                return true;
        }
        return false;
    }
    // The first camera's log, for failure messages.
    std::string CameraLog() const {
        TqelShowTextDialog* log = form->Camera(0)->DomecontrolLog();
        // Pending lines are shown first, so the returned text is complete.
        log->DisplayPending();
        return log->Lines().join(u'\n').toStdString();
    }
    bool WaitLong(const std::function<bool()>& aDone) {
        // Like WaitFor, but with the long patience.
        return qel::ProcessMessagesFor(kCameraRecordingPatienceMs, aDone);
    }

    FakeHlsCamera hls{QStringLiteral("cam1"), 250};
    TempFolder videoFolder;
    std::unique_ptr<FakeClientProgram> client;
    bool videoRecording = false;
    bool useServer = false;
    QString videoDir;
    bool createQelfile = false;
    QString gameonHost;
    bool sendPositionData = false;
};

TEST_F(CameraRecordingProcess, AClientsRecordingRecordsEveryCameraInUseThroughFFmpeg) {
    LiveData(*client);
    StartRecording(*client);
    // The expected name is the server's recording start time in this format, followed by
    // _dome1.mp4.
    const QString file = FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                        form->Server()->Recorder()->RecordingStartedAt()) +
                         QStringLiteral("_dome1.mp4");
    ASSERT_NE(form->Camera(0)->RecordingCommandLine(), nullptr);
    EXPECT_EQ(form->Camera(0)->RecordingFilename1(), file);
    // Camera index 1 is not enabled on North, so it gets no command line.
    EXPECT_EQ(form->Camera(1)->RecordingCommandLine(), nullptr);
    // The camera log is printed only if the wait fails.
    EXPECT_TRUE(WaitLong([&] { return Recorded(comRecording); })) << CameraLog();
    // The camera reports its position to the clients while it records.
    EXPECT_TRUE(client->waitForMessages(qel::msg::CamPosition, 1, kCameraRecordingPatienceMs));

    QBuffer stop;
    // The client stops the recording with a protocol message, as it started it.
    TqelProtocol::encodeStopRecording(stop);
    client->send(stop);
    ASSERT_TRUE(WaitFor([&] { return !form->Server()->Recording(); }));
    EXPECT_FALSE(form->Camera(0)->Recording1());
    EXPECT_EQ(form->Camera(0)->RecordingCommandLine(), nullptr);
    // The camera reports itself connected again once the recording ends.
    EXPECT_TRUE(WaitFor([&] { return LastState() == comConnected; }));
    const QFileInfo recorded(videoFolder.file(file));
    // ffmpeg may still be writing after the stop, so the wait needs the file to exist and be
    // non-empty and the command line to be gone.
    EXPECT_TRUE(WaitLong([&] {
        const QFileInfo now(videoFolder.file(file));
        return now.exists() && now.size() > 0 && !form->Camera(0)->RecordingCommandLine();
    })) << recorded.absoluteFilePath().toStdString();
}

// A wait of the start (a dialog) lets a stop in: no camera starts recording after it.
TEST_F(CameraRecordingProcess, AStopDuringTheStartsWaitsStartsNoCamera) {
    bool stopInside = true;
    // On the first view change with the status at recording, the handler stops the server;
    // std::exchange makes it fire once and records that it ran.
    const QMetaObject::Connection stopper =
        QObject::connect(form.get(), &TQelvaniServerMainForm::ViewChanged, [&] {
            if (form->MeasurementStatus() == imsRecording && std::exchange(stopInside, false))
                form->Server()->StopRecording();
        });
    form->Server()->StartRecording(0, false);
    // The handler clears stopInside, so this waits until the stop has run inside the start.
    ASSERT_TRUE(WaitFor([&] { return !stopInside; }));
    // The lambda captures locals by reference, so it is cut off before later view changes can
    // reach it.
    QObject::disconnect(stopper);
    EXPECT_FALSE(form->Server()->Recording());
    ASSERT_TRUE(form->Camera(0)->InUse());
    // Camera 0 is still in use but never got a recording command line.
    EXPECT_EQ(form->Camera(0)->RecordingCommandLine(), nullptr) << CameraLog();
}

}  // namespace camera_recording
