/*
 * Drives the fixture's main form against the fake video, recording, camera and ball-tracking
 * servers, and against stub copies of the outside video and camera-control programs. The tests
 * check the ini files the form writes, when it starts or signals those programs, how activation
 * waits on the servers, and how server commands and replies reach the camera frames and the live
 * compilation. Sockets and stub processes run beside the test, so results are polled with WaitFor
 * rather than read right after a call. Every setting a test changes is put back by the fixture's
 * TearDown.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "cameras/servers/ball_tracking_client.h"
#include "cameras/servers/live_video_compilation.h"
#include "cameras/servers/video_server_client.h"
#include "fakes/fake_ball_tracking_server.h"
#include "fakes/fake_rcp_camera.h"
#include "fakes/fake_recording_server.h"
#include "fakes/fake_video_server.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "outbound/web/web_state.h"
#include "platform/ini_file.h"
#include "video_root_fixture.h"

namespace qel::test {
namespace {

// Returns the whole file as Latin-1 text, or an empty string when it cannot be opened; callers
// compare exact bytes, CRLF line ends included.
QString VideoIniText(const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/qelvideo.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// Each case starts from a known file and checks both the return value and the text left behind.
// With no file ("keys missing"), first 2 and count 3 are written along with a quality line of 8,
// and true comes back. A file already holding 3 and 2 is left as it is, its own quality of 5 kept,
// and false comes back; a count of 2 rewrites only that key.
TEST_F(VideoRootTest, TheVideoProgramsDigitizersAreWrittenOnlyWhenTheyChange) {
    struct Case {
        const char* name;
        const char* before;  // the file's text, nullptr for no file
        int32_t first;
        int32_t count;
        const char* after;
        bool changed;
    };
    const Case cases[] = {
        {"keys missing", nullptr, 2, 3,
         "[Settings]\r\nNumber Digitizers To Use=3\r\nNumber of First Device=2\r\n"
         "Quality To Use=8\r\n",
         true},
        {"unchanged",
         "[Settings]\r\nNumber Digitizers To Use=3\r\nNumber of First Device=2\r\n"
         "Quality To Use=5\r\n",
         2, 3,
         "[Settings]\r\nNumber Digitizers To Use=3\r\nNumber of First Device=2\r\n"
         "Quality To Use=5\r\n",
         false},
        {"count changed",
         "[Settings]\r\nNumber Digitizers To Use=3\r\nNumber of First Device=2\r\n"
         "Quality To Use=5\r\n",
         2, 2,
         "[Settings]\r\nNumber Digitizers To Use=2\r\nNumber of First Device=2\r\n"
         "Quality To Use=5\r\n",
         true},
    };
    const QString ini = videoFolder.file(QStringLiteral("qelvideo.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one case's result from becoming the next case's starting
        // text.
        QFile::remove(ini);
        if (c.before) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        EXPECT_EQ(form->UpdateVideoIniDigitizers(c.first, c.count), c.changed);
        EXPECT_EQ(VideoIniText(videoFolder.path()), QString::fromLatin1(c.after));
    }
}

TEST_F(VideoRootTest, TheCameraControlSettingsFileListsTheCamerasInUse) {
    const QString file = domeFolder.file(QStringLiteral("pitch.ini"));
    form->WriteVideoIniFile(file);
    EXPECT_FALSE(QFile::exists(file)) << "no camera in use, nothing written";

    TqelServerConfig& settings = *ServerConfig();
    settings.setDomeControlEnabled(true);
    settings.setDomeControlServerPort(4711);
    settings.setVideoDir(QStringLiteral("/srv/video"));
    for (int i : {1, 3}) {
        TqelCameraSettings& camera = *settings.GetCamera(i);
        camera.setManufacturer(QStringLiteral("Bosch"));
        camera.setRecordingType(QStringLiteral("ffmpeg"));
        camera.setLineIndex(i);
        camera.setRTSPUsername(QStringLiteral("user%1").arg(i));
        camera.setRTSPPassword(QStringLiteral("pa ss%1").arg(i));
        camera.setEnableAudio(i == 3);
        // Being in use belongs to the frame, not to the camera settings; without it the camera set
        // up above is left out of the file.
        form->Camera(i)->setInUse(true);
    }
    form->WriteVideoIniFile(file);
    const char* expected =
        "[SETTINGS]\r\nListeningPort=4711\r\nNumberOfRecordingServer=0\r\nNumberOfCameras=2\r\n"
        "NumberOfDriveMounts=0\r\nCameraIdOffset=1\r\nShowCameraIndex=0\r\n"
        "RecordingPath=/srv/video/\r\nHeightPercentage3Cameras=50\r\n"
        "HeightPercentage5Cameras=60\r\nAutoSendErrorReport=0\r\n\r\n"
        "[CAMERA2]\r\nName=Cam2\r\nManufacturer=Bosch\r\nType=ffmpeg\r\nRecordingServerID=-1\r\n"
        "Record=1\r\nShow=1\r\nStreamIndex=1\r\nBoschPTZEnabled=1\r\nLine=1\r\nEnableAudio=0\r\n"
        "IP=127.0.0.2\r\nUsername=user1\r\nPassword=pa ss1\r\nMuxer=mp4\r\nFragmentedHeader=0\r\n"
        "MinFragDuration=-1\r\nRTSPProtocol=tcp\r\nConnectionTimeout=2000000\r\n\r\n"
        "[CAMERA4]\r\nName=Cam4\r\nManufacturer=Bosch\r\nType=ffmpeg\r\nRecordingServerID=-1\r\n"
        "Record=1\r\nShow=1\r\nStreamIndex=1\r\nBoschPTZEnabled=1\r\nLine=3\r\nEnableAudio=1\r\n"
        "IP=127.0.0.4\r\nUsername=user3\r\nPassword=pa ss3\r\nMuxer=mp4\r\nFragmentedHeader=0\r\n"
        "MinFragDuration=-1\r\nRTSPProtocol=tcp\r\nConnectionTimeout=2000000\r\n";
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(written.readAll()), QString::fromLatin1(expected));
}

TEST_F(VideoRootTest, TheVideoProgramStartsOnceAndIsToldToReloadWhenItRuns) {
    form->StartVideoProgram(false);  // no program: nothing happens, nothing raises
    PlaceStub(VideoStub());
    for (const char* signal : {"video.quit", "video.on"})
        QFile(videoFolder.file(QString::fromLatin1(signal))).open(QIODevice::WriteOnly);
    form->StartVideoProgram(true);
    // StubRecord also waits until the stub's process is seen, so the calls below find the program
    // running.
    const QStringList record = StubRecord(VideoStub());
    EXPECT_EQ(record, QStringList({QDir(videoFolder.path()).absolutePath()}));
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.quit"))));
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.on"))));
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));

    form->StartVideoProgram(false);
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));
    form->StartVideoProgram(true);
    EXPECT_TRUE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));
}

// The start writes the settings of the frames in use to "<pitch>.ini" in the camera-control
// folder, copies the same bytes to settings.ini, and passes "/s:<pitch>.ini" as one argument, its
// space kept inside it. DomecontrolSettingFile then names the file the running program was given.
TEST_F(VideoRootTest, TheCameraControlProgramGetsItsSettingsFileAsOneArgument) {
    PlaceStub(DomeStub());
    // With no frame in use the writer creates no file, and there would be nothing to compare
    // below.
    form->Camera(0)->setInUse(true);
    form->StartDomeControlProgram(QStringLiteral("Pitch A"));
    EXPECT_EQ(StubRecord(DomeStub()), QStringList({QDir(domeFolder.path()).absolutePath(),
                                                   QStringLiteral("/s:Pitch A.ini")}));
    EXPECT_EQ(form->DomecontrolSettingFile(), QStringLiteral("Pitch A.ini"));
    QFile written(domeFolder.file(QStringLiteral("Pitch A.ini")));
    QFile copy(domeFolder.file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), written.readAll());

    // Running: left alone, and the file it runs with is kept.
    form->StartDomeControlProgram();
    EXPECT_EQ(form->DomecontrolSettingFile(), QStringLiteral("Pitch A.ini"));
    // Pitch names that differ only in characters a file name cannot hold share one file.
    form->StartDomeControlProgram(RemoveInvalidFileNameChars(QStringLiteral("Pitch/B")));
    form->StartDomeControlProgram(RemoveInvalidFileNameChars(QStringLiteral("PitchB")));
    EXPECT_EQ(QDir(domeFolder.path()).entryList({QStringLiteral("Pitch*.ini")}),
              QStringList({QStringLiteral("Pitch A.ini"), QStringLiteral("PitchB.ini")}));
    EXPECT_EQ(form->DomecontrolSettingFile(), QStringLiteral("Pitch A.ini"));
}

// Activation with camera control on and cameras 2 to 4 starts both stubs, sets the video program's
// digitizers and answers the waiting client only once the fake video server has a connection. The
// first device is the lowest enabled index and the count spans to the highest: {2,3,4} gives 2 and
// 3, and {1,4} gives 1 and 4 although only two cameras are enabled. A changed file makes the
// running program reload; an unchanged one does not.
TEST_F(VideoRootTest, ActivationStartsTheVideoSideAndAWaitingClientGetsActivatedOnceConnected) {
    Use({true, true, true, ""});
    ServerConfig()->setDomeControlEnabled(true);
    UseCamerasTwoToFour();
    PlaceStub(VideoStub());
    PlaceStub(DomeStub());
    auto client = Connect();
    RequestActivation(*client, North().FieldID(), 4);
    ASSERT_TRUE(video.waitForConnection());
    ASSERT_TRUE(client->waitForMessages(qel::msg::ActivateMeasurementResponse));
    EXPECT_EQ(Answers(*client).back(), imsActivated);
    EXPECT_EQ(form->VideoState(), wsConnected);
    EXPECT_EQ(form->VideoServerImage(), 1);
    // Argument 1, after the working folder, is the settings file named after the pitch.
    EXPECT_EQ(StubRecord(DomeStub()).value(1), QStringLiteral("/s:North.ini"));
    EXPECT_FALSE(StubRecord(VideoStub()).isEmpty());
    EXPECT_TRUE(VideoIniText(videoFolder.path()).contains("Number of First Device=2\r\n"));
    EXPECT_TRUE(VideoIniText(videoFolder.path()).contains("Number Digitizers To Use=3\r\n"));
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));

    // Again with the same cameras: the running program is not told to reload.
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_FALSE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));
    // Cameras 1 to 4 now: it is.
    North().setEnabledCameraIndexes(qel::CameraIndexSet{1, 4});
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    EXPECT_TRUE(QFile::exists(videoFolder.file(QStringLiteral("video.reload"))));
    EXPECT_TRUE(VideoIniText(videoFolder.path()).contains("Number of First Device=1\r\n"));
    EXPECT_TRUE(VideoIniText(videoFolder.path()).contains("Number Digitizers To Use=4\r\n"));
}

// Camera index 2 gets the loopback address where the fixture's fake camera listens, so its frame's
// driver connects. In the video server's commands cameras count from 1, so number 3 addresses the
// frame at index 2.
TEST_F(VideoRootTest, TheVideoServerSteersTheFramesAndFollowsTheRecording) {
    ServerConfig()->setDomeControlEnabled(true);
    // Camera 3 reaches the fake RCP+ camera.
    ServerConfig()->GetCamera(2)->setIPAddress(QStringLiteral("127.0.0.1"));
    form->ApplyServerConfig();
    UseCamerasTwoToFour();
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(video.waitForConnection());
    ASSERT_TRUE(WaitFor([&] { return form->VideoClient()->Connected(); }));

    // Speeds steer only a frame the operator steers; the echo's answer says the speed was read.
    ASSERT_TRUE(WaitFor([&] { return form->Camera(2)->Connected(); }));
    // Each call raises echoes, so the wait accepts only the answer to this call's own echo, never
    // one left from an earlier call.
    int echoes = 0;
    const auto speedToCameraThree = [&] {
        // Speed and echo go out in one write, so the echo is handled after the speed and its
        // answer shows the speed has been processed.
        video.sendRaw(FakeVideoServer::Encode(TqelVideoServerClient::kPTZSpeed, 3,
                                              FakeVideoServer::SpeedPayload(60, 0, 0)) +
                      FakeVideoServer::Encode(TqelVideoServerClient::kEcho, ++echoes));
        return WaitFor([&] {
            for (const FakeVideoServer::Frame& frame : video.received()) {
                if (frame.CommandID == TqelVideoServerClient::kEchoAnswer && frame.Param == echoes)
                    return true;
            }
            return false;
        });
    };
    // A frame in automatic tracking keeps its mode under a speed command; the same speed to a
    // frame in trkNone switches it to joystick control.
    form->Camera(2)->setTrackMode(trkAuto);
    ASSERT_TRUE(speedToCameraThree());
    EXPECT_EQ(form->Camera(2)->TrackMode(), trkAuto);
    form->Camera(2)->setTrackMode(trkNone);
    ASSERT_TRUE(speedToCameraThree());
    EXPECT_EQ(form->Camera(2)->TrackMode(), trkJoystick);

    form->Camera(1)->setTrackMode(trkAuto);
    form->Camera(2)->setTrackMode(trkNone);
    // Manual control for number 3 switches index 2 alone; number 0 below switches all five frames.
    video.sendRaw(FakeVideoServer::Encode(TqelVideoServerClient::kManualControl, 3));
    ASSERT_TRUE(WaitFor([&] { return form->Camera(2)->TrackMode() == trkJoystick; }));
    EXPECT_EQ(form->Camera(1)->TrackMode(), trkAuto) << "camera number 3 is index 2 only";
    video.sendRaw(FakeVideoServer::Encode(TqelVideoServerClient::kManualControl, 0));
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < kCameras; ++i) {
            if (form->Camera(i)->TrackMode() != trkJoystick)
                return false;
        }
        return true;
    }));

    // A client's recording start reaches the video server as kRecordingStart, and the server's own
    // stop must be the newest frame the fake has received.
    auto client = Connect();
    StartRecording(*client);
    ASSERT_TRUE(WaitFor([&] {
        for (const FakeVideoServer::Frame& frame : video.received()) {
            if (frame.CommandID == TqelVideoServerClient::kRecordingStart)
                return true;
        }
        return false;
    }));
    form->Server()->StopRecording();
    ASSERT_TRUE(WaitFor([&] {
        const auto frames = video.received();
        return !frames.empty() && frames.back().CommandID == TqelVideoServerClient::kRecordingStop;
    }));
}

// Applying the settings connects the client to the configured video server; after the port
// changes, applying them again moves the client to the other fake, Port() reports the new port,
// and no activation is begun by it.
TEST_F(VideoRootTest, AnotherVideoServerAddressMakesTheClientReconnect) {
    ServerConfig()->setDomeControlEnabled(true);
    form->ApplyServerConfig();
    ASSERT_TRUE(video.waitForConnection());
    ASSERT_TRUE(WaitFor([&] { return form->VideoClient()->Connected(); }));
    EXPECT_TRUE(form->VideoServerGroupVisible());

    FakeVideoServer other;
    ServerConfig()->setDomeControlServerPort(other.port());
    form->ApplyServerConfig();
    ASSERT_TRUE(other.waitForConnection());
    EXPECT_EQ(form->VideoClient()->Port(), other.port());
    EXPECT_FALSE(form->Activating());
}

// After a recording starts, the timer tick looks in the video folder for files named with the
// recording's start time and a "_dome<number>" ending. Frame 0 takes only "_dome1.mp4", not its
// look-alikes with number 0, an X, another extension or number 12, and frame 1 keeps the names it
// had. Each file holds as many bytes as its name has characters, so frame 0's size reads
// first.size().
TEST_F(VideoRootTest, TheVideoFolderTickTakesOnlyTheFilesOfAFrame) {
    ServerConfig()->setDomeControlEnabled(true);
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    auto client = Connect();
    StartRecording(*client);
    const QString prefix = FormatDateTime(QStringLiteral("yyyymmdd hhnn"),
                                          form->Server()->Recorder()->RecordingStartedAt());
    const QString first = prefix + QStringLiteral("00_dome1.mp4");
    for (const QString& name :
         {first, prefix + QStringLiteral("00_dome0.mp4"), prefix + QStringLiteral("00_domeX.mp4"),
          prefix + QStringLiteral("00_dome1.asx"), prefix + QStringLiteral("00_dome12.mp4")}) {
        QFile file(videoFolder.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(name.size(), 'v'));
    }
    const QStringList before = FileNames(1);
    EXPECT_NO_THROW(form->tmrVideorecordingTimer());
    EXPECT_EQ(FileNames(0), QStringList({first, QString::number(first.size())}));
    EXPECT_EQ(FileNames(1), before);
    EXPECT_TRUE(form->VideoRecordingTimerActive());
    EXPECT_EQ(form->VideoRecordingTimerTag(), 1);
}

// Recording through the recording server, the Start command names one file per enabled camera,
// numbered index plus one: {0,2} give "_dome1" and "_dome3" and no "_dome2". Replies name cameras
// by index instead: CameraID 0 fills frame 0 with size 100 and the file name without its folder,
// while CameraID 7 matches none of the five frames. Status and Stop replies update frames the same
// way, and the Stop reply also clears the frame's recording flag.
TEST_F(VideoRootTest, TheRecordingServerRecordsTheCamerasInUseAndItsRepliesReachTheFrames) {
    TqelServerConfig& settings = *ServerConfig();
    settings.setVideoRecording(true);
    settings.setUseVideoRecordingServer(true);
    form->ApplyServerConfig();
    ASSERT_TRUE(recording.waitForConnection());
    North().setEnabledCameraIndexes(qel::CameraIndexSet{0, 2});
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->RecordingServer()->IsConnected(); }));

    recording.setReply(QStringLiteral("Start"),
                       "<Command Type=\"Start\" Succeeded=\"true\">"
                       "<Recorder CameraID=\"0\" RecorderID=\"5\" Size=\"100\" "
                       "FileName=\"C:\\video\\x_dome1.mp4\"/>"
                       "<Recorder CameraID=\"7\" RecorderID=\"6\" Size=\"1\" "
                       "FileName=\"C:\\video\\x_dome8.mp4\"/></Command>");
    auto client = Connect();
    StartRecording(*client);
    ASSERT_TRUE(recording.waitForCommands(1));
    ASSERT_TRUE(WaitFor([&] { return !recording.commandsOfType("Start").empty(); }));
    const QString start = QString::fromUtf8(recording.commandsOfType("Start").front().Xml);
    const QString stem = FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                        form->Server()->Recorder()->RecordingStartedAt()) +
                         QStringLiteral("_dome");
    // Each name is followed by the next tag's "<", so "1<" cannot match a longer number such as
    // "_dome12".
    EXPECT_TRUE(start.contains(stem + QStringLiteral("1<"))) << start.toStdString();
    EXPECT_TRUE(start.contains(stem + QStringLiteral("3<"))) << start.toStdString();
    EXPECT_FALSE(start.contains(stem + QStringLiteral("2<")));
    ASSERT_TRUE(WaitFor([&] { return form->Camera(0)->RecordingFilesize() == 100; }));
    EXPECT_EQ(form->Camera(0)->RecordingFilename1(), QStringLiteral("x_dome1.mp4"));

    // A status entry: its frame's size and start delay; a compilation stream's changes no frame.
    recording.setReply(
        QStringLiteral("GetRecordingStatus"),
        "<Command Type=\"GetRecordingStatus\" Succeeded=\"true\">"
        "<Recorder CameraID=\"1000\" Size=\"9\" FileName=\"c.mp4\" StartDelay=\"9\"/>"
        "<Recorder CameraID=\"2\" Size=\"300\" FileName=\"D:\\v\\s.mp4\" "
        "StartDelay=\"40\"/></Command>");
    // Frame 0's names are kept to show that the status reply, which names only camera 2 and stream
    // 1000, leaves it unchanged.
    const QStringList firstFrame = FileNames(0);
    form->tmrVideorecordingTimer();
    ASSERT_TRUE(WaitFor([&] { return form->Camera(2)->RecordingFilesize() == 300; }));
    EXPECT_EQ(form->Camera(2)->RecordingFilename1(), QStringLiteral("s.mp4"));
    EXPECT_EQ(form->Camera(2)->RecordingStartDelayInMS(), 40);
    EXPECT_EQ(FileNames(0), firstFrame);
    // Once the client server has a position, the next status sets the LPM start time.
    EXPECT_FALSE(form->Camera(2)->RecordingLPMStartStored());
    auto* lpm = dynamic_cast<TqelLPMSystem*>(form->MeasurementControl()->GetMeasurementSystem(0));
    ASSERT_NE(lpm, nullptr);
    // The position is sent again on every poll until the server has one, so a single lost datagram
    // does not stall the test.
    ASSERT_TRUE(WaitFor([&] {
        fake.sendUdp(LpmPositionRecord(), lpm->DataPort());
        return form->Server()->TimestampLastPositionMS() != 0;
    }));
    // Only a status handled after the first position stores the LPM start; the earlier tick left
    // it unset.
    form->tmrVideorecordingTimer();
    EXPECT_TRUE(WaitFor([&] { return form->Camera(2)->RecordingLPMStartStored(); }));

    recording.setReply(QStringLiteral("Stop"),
                       "<Command Type=\"Stop\" Succeeded=\"true\">"
                       "<Recorder CameraID=\"0\" Size=\"500\"/></Command>");
    // Set by hand so the Stop reply's clearing of the flag can be seen.
    form->Camera(0)->setRecording1(true);
    form->Server()->StopRecording();
    ASSERT_TRUE(WaitFor([&] { return form->Camera(0)->RecordingFilesize() == 500; }));
    EXPECT_FALSE(form->Camera(0)->Recording1());
    form->VideoServerLog()->DisplayPending();
    EXPECT_TRUE(
        Contains(form->VideoServerLog()->Lines(), QStringLiteral("video recording stopped")));
}

// Preparation 4 becomes a live compilation in which camera index 1 follows between two lines in
// section 1. The Start command then holds the camera's own "_dome2" file and a compilation stream
// "_dome1002". As with frames, reply ids are one less than file numbers: CameraID 1001 with
// RecorderID 9 is that stream and goes to the section's live recording 1, while frame 1's size is
// not touched.
TEST_F(VideoRootTest, ACompilationStreamRecordsBesideItsCameraAndItsRepliesReachTheCompilation) {
    // Camera 2 (index 1) follows from "start" to "finish" in section 1 of preparation 4.
    SaveAutoFollowFieldDefinition(QStringLiteral("cams.qfd"), 1);
    Exec(
        QStringLiteral("update PREPARE_RECORDING set PRC_FIELDNAME = 'cams.qfd', "
                       "PRC_LIVE_VIDEO_COMPILATION = 1 where PRC_ID = 4"));
    Exec(
        QStringLiteral("insert into PREPARE_SECTION (PRC_ID, PRS_ID, PRS_DESCRIPTION, "
                       "PRS_TIME_PRIOR_MS) values (4, 1, 'Run', 0)"));
    Exec(
        QStringLiteral("insert into PREPARE_CAMERA (PRC_ID, CAM_INDEX, PCM_ORDER, PRS_ID, "
                       "PCM_LINE_START, PCM_LINE_START_DIRECTION, PCM_LINE_FINISH, "
                       "PCM_LINE_FINISH_DIRECTION) values (4, 1, 1, 1, 'start', 1, 'finish', 1)"));
    North().setEnabledCameraIndexes(qel::CameraIndexSet{1});
    TqelServerConfig& settings = *ServerConfig();
    settings.setVideoRecording(true);
    settings.setUseVideoRecordingServer(true);
    settings.setAutoSelectFollowing(true);
    form->ApplyServerConfig();
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(WaitFor([&] { return form->RecordingServer()->IsConnected(); }));
    ASSERT_TRUE(form->VideoCompilation()->CameraInUse(1));
    ASSERT_TRUE(form->Camera(1)->AutoFollowPossible());

    recording.setReply(QStringLiteral("Start"),
                       "<Command Type=\"Start\" Succeeded=\"true\">"
                       "<Recorder CameraID=\"1001\" RecorderID=\"9\" Size=\"5\" "
                       "FileName=\"c_dome1002.mp4\"/></Command>");
    auto client = Connect();
    StartRecording(*client);
    ASSERT_TRUE(WaitFor([&] { return !recording.commandsOfType("Start").empty(); }));
    const QString start = QString::fromUtf8(recording.commandsOfType("Start").front().Xml);
    const QString stem = FormatDateTime(QStringLiteral("yyyymmdd hhnnss"),
                                        form->Server()->Recorder()->RecordingStartedAt()) +
                         QStringLiteral("_dome");
    EXPECT_TRUE(start.contains(stem + QStringLiteral("2<"))) << start.toStdString();
    EXPECT_TRUE(start.contains(stem + QStringLiteral("1002<"))) << start.toStdString();
    const TqelLiveSection& section = *form->VideoCompilation()->SectionOfCamera(1);
    ASSERT_TRUE(WaitFor([&] {
        const TqelLiveRecording* stream = section.LiveRecording(1);
        return stream && stream->FRecorderID == 9;
    }));
    EXPECT_EQ(section.LiveRecording(1)->FFilename, QStringLiteral("c_dome1002.mp4"));
    EXPECT_NE(form->Camera(1)->RecordingFilesize(), 5) << "the stream is no frame's";
}

// For each mix of camera control, the ffmpeg setting and the recording server, activation succeeds
// or fails with its own status and progress text. Port 1 makes a server unreachable; only the
// reachable recording server gets the fake's port. Camera control alone fails with
// imsVideoServerFailed; with the ffmpeg setting on, the video server is not waited for; the
// recording server is waited for only when used, and its absence gives imsRecordingServerFailed.
TEST_F(VideoRootTest, ActivationConditionsFollowTheVideoSettings) {
    Use({false, false, false, ""});
    struct Case {
        const char* name;
        bool videoServer;
        bool ffmpeg;
        bool recordingServer;
        bool recordingServerUp;
        std::vector<TqelMeasurementStatus> answers;
        QString progress;
    };
    const Case cases[] = {
        {"nothing to wait for", false, false, false, false, {imsActivated}, {}},
        {"video server missing",
         true,
         false,
         false,
         false,
         {imsVideoServerFailed, imsIdle},
         QStringLiteral("Not connected to video server (")},
        {"ffmpeg needs no video server", true, true, false, false, {imsActivated}, {}},
        {"recording server missing",
         false,
         true,
         true,
         false,
         {imsRecordingServerFailed, imsIdle},
         QStringLiteral("Not connected to recording server (")},
        {"recording server connected", false, true, true, true, {imsActivated}, {}},
    };
    TqelServerConfig& settings = *ServerConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setDomeControlEnabled(c.videoServer);
        settings.setVideoRecording(c.ffmpeg);
        settings.setUseVideoRecordingServer(c.recordingServer);
        // Nobody listens on port 1.
        settings.setDomeControlServerPort(1);
        settings.setRecordingServerPortNumber(c.recordingServerUp ? recording.port() : 1);
        // Dropping the previous case's connection keeps it from carrying over into this case.
        form->RecordingServer()->Disconnect();
        form->ApplyServerConfig();
        if (c.recordingServerUp)
            ASSERT_TRUE(WaitFor([&] { return form->RecordingServer()->IsConnected(); }));
        auto client = Connect();
        RequestActivation(*client, North().FieldID(), 4);
        ASSERT_TRUE(client->waitForMessages(qel::msg::ActivateMeasurementResponse, 1, kPatienceMs));
        // Waits until the activation has ended, failed or not, before the status is read.
        WaitFor([&] { return form->MeasurementStatus() != imsInitializing; });
        // The expiry's answer; the root itself goes back to imsIdle.
        std::vector<TqelMeasurementStatus> answers = Answers(*client);
        if (c.answers.back() == imsIdle)
            answers.push_back(form->MeasurementStatus());
        EXPECT_EQ(answers, c.answers);
        if (!c.progress.isEmpty())
            EXPECT_TRUE(Contains(Texts(*client), c.progress));
        // Deactivating resets the root so each case starts idle.
        form->DeactivateMeasurement();
    }
}

// Each closing step is logged; the data collector stops first and the video client last, after the
// cameras are finalized.
TEST_F(VideoRootTest, FormCloseStopsTheServerClientsInOrder) {
    form->FormClose();
    EXPECT_EQ(LogLines(QStringLiteral("FormClose: ")),
              QStringList({QStringLiteral("FormClose: Start"),
                           QStringLiteral("FormClose: Stop data collector"),
                           QStringLiteral("FormClose: Stop RecordingServer"),
                           QStringLiteral("FormClose: Stop BallTracking"),
                           QStringLiteral("FormClose: Finalize Cameras"),
                           QStringLiteral("FormClose: Stop VideoClient"),
                           QStringLiteral("FormClose: Finished")}));
}

// On activation the client connects to the fake ball-tracking server, sends a start request and
// takes the server's presets, numbered from 1 in the server's order. Its current choice, "Night",
// is shown while preset changes are suspended, so the box change sends no preset select back. A
// recording start and its stop each send one ball-recording and one video-recording request, hence
// the counts 1 and then 2.
TEST_F(BallTrackingRootTest, ActivationConnectsAndStartsTrackingAndRecordingsFollow) {
    bts.Presets = {QStringLiteral("Day"), QStringLiteral("Night")};
    bts.Preset = QStringLiteral("Night");
    // Records the suspended flag at every change of the box; the last change is the one that shows
    // the server's own choice.
    std::vector<bool> suspendedAtChange;
    QObject::connect(&form->PresetBox(), &qel::ChoiceList::ChoiceChanged,
                     [&] { suspendedAtChange.push_back(form->PresetChangeSuspended()); });
    EXPECT_EQ(Activate(North().FieldID(), 4), "");
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestStart, 1));
    for (const FakeBallTrackingServer::Request& request : bts.requests()) {
        if (request.Type == TqelBallTrackingClient::kRequestStart)
            // Pitch 0 as its bit, sport type 0; mode and balls left out when 0.
            EXPECT_EQ(request.Payload, QByteArray("\x01\0\0\0\0\0\0\0", 8));
    }
    EXPECT_EQ(form->StateVaruza()->FBallTrackings.Count(), 1);
    EXPECT_EQ(form->BallTrackingServerImage(), 1);

    // The server's presets, its own chosen without a request back.
    ASSERT_TRUE(WaitFor([&] { return form->PresetBox().Text() == QStringLiteral("Night"); }));
    EXPECT_EQ(Items(form->PresetBox()), QStringList({"Day=1", "Night=2"}));
    ASSERT_FALSE(suspendedAtChange.empty());
    EXPECT_TRUE(suspendedAtChange.back());
    EXPECT_EQ(bts.requestCount(TqelBallTrackingClient::kRequestPresetSelect), 0);

    auto client = Connect();
    QBuffer datagram;
    TqelProtocol::encodeStartRecording(datagram, 0, true);
    client->send(datagram);
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestBallRecording, 1));
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestVideoRecording, 1));
    form->Server()->StopRecording();
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestBallRecording, 2));
    ASSERT_TRUE(bts.waitForRequests(TqelBallTrackingClient::kRequestVideoRecording, 2));

    // A processed file reported by the server reaches connected clients as
    // BalltrackingPostProcessFile and is logged with its name.
    form->BallTrackingClient()->CallBack()->FileProcessed(QStringLiteral("ball.lpp.processed"));
    EXPECT_TRUE(client->waitForMessages(qel::msg::BalltrackingPostProcessFile));
    form->BallTrackingLog()->DisplayPending();
    EXPECT_TRUE(Contains(form->BallTrackingLog()->Lines(),
                         QStringLiteral("Main.BallTrackingPostProcessedFile: ball.lpp.processed")));
}

}  // namespace
}  // namespace qel::test
