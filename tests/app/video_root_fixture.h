#pragma once

#include <gtest/gtest.h>

#include <QFile>

#include "camera_frames_root_test.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/dome/dome_camera_factory.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "fakes/fake_ball_tracking_server.h"
#include "fakes/fake_rcp_camera.h"
#include "fakes/fake_recording_server.h"
#include "fakes/fake_video_server.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/system/processes.h"

namespace qel::test {

// The root over pitch "North" with five cameras (Bosch drivers on one fake RCP+ camera), the
// video folder, the camera-control folders and the server settings of the video side in
// temporary folders; every setting a test changes is put back.
class VideoRootTest : public PitchActivationTest {
protected:
    static constexpr int kCameras = 5;

    void SetUp() override {
        makes.Register(ctBoschIP, [this](QObject* anOwner, int32_t aSlot) -> TqelDomeCamera* {
            auto* driver = new TqelBoschIPCamera(anOwner, aSlot);
            driver->setRCPPort(QString::number(rcp.port()));
            return driver;
        });
        form->setCameraFactory(&makes);
        TqelServerConfig& settings = *ServerConfig();
        qel::IniFile none(cameraFolder.file(QStringLiteral("none.ini")));
        settings.LoadCameras(0, &none);
        settings.LoadCameras(kCameras, &none);
        for (int i = 0; i < kCameras; ++i) {
            TqelCameraSettings& camera = *settings.GetCamera(i);
            camera.setCameraType(ctBoschIP);
            camera.setIPAddress(QStringLiteral("127.0.0.%1").arg(i + 1));
            camera.setPTZCamera(true);
            camera.setIsIPCamera(false);
        }
        settings.setVideoDir(videoFolder.path());
        settings.setDomeControlDirectory(domeFolder.path());
        settings.setDomeControlIniDir(domeFolder.path());
        settings.setDomeControlServerIP(QStringLiteral("127.0.0.1"));
        settings.setDomeControlServerPort(video.port());
        settings.setRecordingServerIPAddess(QStringLiteral("127.0.0.1"));
        settings.setRecordingServerPortNumber(recording.port());
        autoSelectFollowing = settings.AutoSelectFollowing();
        PitchActivationTest::SetUp();
    }
    void TearDown() override {
        PitchActivationTest::TearDown();
        StopStubs();
        TqelServerConfig& settings = *ServerConfig();
        qel::IniFile none(cameraFolder.file(QStringLiteral("none.ini")));
        settings.LoadCameras(0, &none);
        settings.setDomeControlEnabled(false);
        settings.setVideoRecording(false);
        settings.setUseVideoRecordingServer(false);
        settings.setAutoStartVideo(false);
        settings.setAutoSelectFollowing(autoSelectFollowing);
        while (settings.BallTrackingserverCount() > 0)
            settings.BallTrackingServerDelete(0);
    }

    // A copy of the test child as an outside program of that path; it records its arguments.
    static void PlaceStub(const QString& aPath) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEL_TEST_CHILD), aPath));
        QFile::setPermissions(aPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString VideoStub() const { return videoFolder.file(QStringLiteral("qelVideo.exe")); }
    QString DomeStub() const { return domeFolder.file(QStringLiteral("DomeControl.exe")); }
    // The working folder and the arguments a stub was started with, once it has written them.
    QStringList StubRecord(const QString& aStub) {
        QFile record(aStub + QStringLiteral(".args"));
        EXPECT_TRUE(WaitFor([&] { return record.exists() && record.size() > 0; }));
        WaitFor([&] { return FindProcessIdByExeName(aStub) != 0; });
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void StopStubs() {
        for (const QString& stub : {VideoStub(), DomeStub()}) {
            if (!QFile::exists(stub))
                continue;
            QFile(stub + QStringLiteral(".stop")).open(QIODevice::WriteOnly);
            qel::ProcessMessagesFor(kPatienceMs, [&] { return FindProcessIdByExeName(stub) == 0; });
        }
    }

    // North uses cameras 2 to 4, none of them an IP camera.
    void UseCamerasTwoToFour() { North().setEnabledCameraIndexes(qel::CameraIndexSet{2, 3, 4}); }
    QStringList FileNames(int32_t aCamera) {
        TqelDomeControlFrame& frame = *form->Camera(aCamera);
        return {frame.RecordingFilename1(), QString::number(frame.RecordingFilesize())};
    }

    TempFolder cameraFolder;
    TempFolder videoFolder;
    TempFolder domeFolder;
    FakeRcpCamera rcp;
    FakeVideoServer video;
    FakeRecordingServer recording;
    qel::DomeCameraFactory makes;
    bool autoSelectFollowing = false;
};

// North tracks the ball with the fake ball-tracking server.
class BallTrackingRootTest : public VideoRootTest {
protected:
    void SetUp() override {
        VideoRootTest::SetUp();
        AddBallTrackingServer(QStringLiteral("Tracker"), bts.port());
    }
    // A ball-tracking server on 127.0.0.1 that North enables.
    static void AddBallTrackingServer(const QString& aDescription, quint16 aPort) {
        const auto server = ServerConfig()->BallTrackingServerAdd();
        server->setDescription(aDescription);
        server->setIPAddress(QStringLiteral("127.0.0.1"));
        server->setPortNr(aPort);
        North().EnableBTS(static_cast<uint8_t>(server->ID()));
    }
    void TearDown() override {
        North().ClearBTS();
        VideoRootTest::TearDown();
    }
    FakeBallTrackingServer bts;
};

}  // namespace qel::test
