#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "bosch_camera_fixture.h"
#include "cameras/dome/dome_camera_factory.h"

namespace {

using qel::test::BoschCameraFixture;
using qel::test::BoschTestCamera;
using qel::test::DomeTestSettings;
using qel::test::FakeRcpCamera;
using qel::test::kPatienceMs;

constexpr double kBoschTestPi = std::numbers::pi;

QByteArray BoschHex(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

double BoschTestRad(double aDegrees) {
    return aDegrees * kBoschTestPi / 180.0;
}

// --- Frames sent through the link, against bytes written by hand ---

TEST_F(BoschCameraFixture, RegistersAsLiveAndRunsTheFollowUp) {
    fake.setSpeedMode(0);
    StartRegistered(0x0102);

    const auto& frames = fake.received();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].Bytes, BoschHex("03000025 FF000C31 00000000 00000000 00000011"
                                        "0100000000 07 0001FF032B 6C697665 3A 2B"));
    // The follow-up asks for the speed mode with the new client id.
    EXPECT_EQ(frames[1].Bytes, BoschHex("0300001A 09A50C31 00000102 00000000 00010006"
                                        "870006 0190 01"));
    EXPECT_EQ(camera->ClientID(), 0x0102);
    EXPECT_TRUE(camera->GetConnected());
    EXPECT_TRUE(camera->UseMaxDomeSpeed());
    EXPECT_EQ(owner->States.back(), comConnected);
    const int connected = owner->Lines.indexOf(QStringLiteral("Camera connected"));
    EXPECT_GE(connected, 0);
    EXPECT_LT(connected,
              owner->Lines.indexOf(QStringLiteral("RCPClientRegistration.ClientID: 258")));
}

TEST_F(BoschCameraFixture, SendsEveryCommandByteForByte) {
    StartRegistered(0x0102);
    struct Case {
        const char* Name;
        std::function<void()> Act;
        const char* Bytes;
    };
    const char* header = "09A50C31 00000102 00000000";
    const std::vector<Case> cases = {
        {"AUX on", [&] { camera->AUXCommand(1, 12); }, "0300001D %1 00010009 80000201B0800701 0C"},
        {"AUX off", [&] { camera->AUXCommand(0x102, 12); },
         "0300001D %1 00010009 80000201B0800702 0C"},
        {"AUX set", [&] { camera->AUXCommand(4, 300); },
         "0300001D %1 00010009 80000201B0800704 2C"},
        {"home search", [&] { camera->FindHomePosition(); },
         "0300001D %1 00010009 80000201B0800704 6E"},
        {"proportional speed on", [&] { camera->PropSpeedOn(); },
         "0300001D %1 00010009 80000201B0800701 58"},
        {"proportional speed off", [&] { camera->PropSpeedOff(); },
         "0300001D %1 00010009 80000201B0800702 58"},
        {"speed-mode query", [&] { camera->PropSpeedStatus(); },
         "0300001A %1 00010006 870006 0190 01"},
        {"position query", [&] { camera->AskCurrentPosition(); },
         "0300001A %1 00000006 870006 01D0 01"},
        {"stop", [&] { camera->StopPTZ(); }, "0300001D %1 00010009 810006011089 80 00 00"},
        // Pan -5 steps as 0x05, tilt -5 as 0x85; the fractions past 1 stay at 127.
        {"manual speeds", [&] { camera->PTZSpeedPerc(-5.0 / 127, -5.0 / 127, 1); },
         "0300001D %1 00010009 810006011089 05 85 07"},
        {"manual speeds past 1", [&] { camera->PTZSpeedPerc(2, -3, 50); },
         "0300001D %1 00010009 810006011089 FF FF 7F"},
        {"reboot", [&] { camera->Reboot(); }, "03000015 08110031 00000102 00000000 00010001 01"},
    };
    for (const Case& c : cases) {
        const size_t before = fake.received().size();
        c.Act();
        ASSERT_TRUE(fake.waitForFrames(before + 1)) << c.Name;
        const QString expected = QString::fromLatin1(c.Bytes).arg(QString::fromLatin1(header));
        EXPECT_EQ(fake.received()[before].Bytes.toHex(),
                  BoschHex(expected.toLatin1().constData()).toHex())
            << c.Name;
    }
}

TEST_F(BoschCameraFixture, AbsolutePositionDecodesBackToTheSameAngles) {
    StartRegistered(0x0102);
    struct Case {
        double PanOffset;
        double TiltOffset;
        bool InversePicture;
        TqelPTZRad PTZ;
        const char* Values;
    };
    const std::vector<Case> cases = {
        // 2 pi - 90 degrees = 270.00 degrees; pi - 60 degrees = 120.00 degrees; 12.5 mm.
        {0, 0, false, {0, kBoschTestPi / 2, kBoschTestPi / 3, 12.5}, "6978 2EE0 04E2"},
        // Offsets come off first: pan 100 - 10 = 90, tilt 62 - 2 = 60 as it stands.
        {10, 2, true, {0, BoschTestRad(100), BoschTestRad(62), 3}, "6978 1770 012C"},
        // Pan below the offset wraps to 350 degrees: the camera gets 10.00 degrees.
        {10, 0, false, {0, 0, kBoschTestPi / 2, 0}, "03E8 2328 0000"},
    };
    for (const Case& c : cases) {
        DomeTestSettings::Camera(0).setPanOffset(c.PanOffset);
        DomeTestSettings::Camera(0).setTiltOffset(c.TiltOffset);
        DomeTestSettings::Camera(0).setInversePicture(c.InversePicture);
        camera->InitializeCam(0);
        const size_t before = fake.received().size();
        camera->SetPosition(c.PTZ);
        ASSERT_TRUE(fake.waitForFrames(before + 1));
        const QByteArray sent = fake.received()[before].Bytes;
        EXPECT_EQ(sent.left(20).toHex(),
                  BoschHex("03000022 09A50C31 00000102 00000000 0001000E").toHex());
        EXPECT_EQ(sent.mid(20).toHex(),
                  (BoschHex("870006 01D0 03") + BoschHex(c.Values) + BoschHex("0000")).toHex());

        // The camera's reply with the same raw values gives the angles back.
        const int replies = owner->Replies;
        camera->Receive(FakeRcpCamera::Encode(0x09A5, 1, 0, sent.mid(20, 12)));
        ASSERT_EQ(owner->Replies, replies + 1);
        const TqelPTZRad back = camera->LastCamPosition();
        // Pan 0 comes back as the full turn.
        EXPECT_NEAR(std::remainder(back.Pan - c.PTZ.Pan, 2 * kBoschTestPi), 0, 1e-4);
        EXPECT_NEAR(back.Tilt, c.PTZ.Tilt, 1e-4);
        EXPECT_NEAR(back.Zoom, c.PTZ.Zoom, 1e-9);
    }
}

TEST_F(BoschCameraFixture, SetsTheClockFromAPoolTask) {
    StartRegistered(0x0102);
    FClock.Set(EncodeDateTime(2026, 12, 11, 12, 34, 56, 5));
    const size_t before = fake.received().size();
    camera->SetTime();
    ASSERT_TRUE(fake.waitForFrames(before + 1));
    EXPECT_EQ(
        fake.received()[before].Bytes.toHex(),
        BoschHex("0300001C 0A0F0C31 00000102 00000000 00000008 07EA 0C 0B 0C 22 38 00").toHex());
}

TEST_F(BoschCameraFixture, TooLongCredentialsSendNoRegistration) {
    DomeTestSettings::Camera(0).setRTSPUsername(QString(200, QLatin1Char('u')));
    DomeTestSettings::Camera(0).setRTSPPassword(QString(44, QLatin1Char('p')));
    Start();
    ASSERT_TRUE(WaitForLine(QStringLiteral("Camera connected")));
    qel::ProcessMessages();
    EXPECT_TRUE(fake.received().empty());
    EXPECT_TRUE(camera->LastError().contains(QStringLiteral("too long")))
        << camera->LastError().toStdString();
}

TEST_F(BoschCameraFixture, PasswordGoesOutOneLowBytePerCharacter) {
    DomeTestSettings::Camera(0).setRTSPUsername(QStringLiteral("\u00e9"));
    DomeTestSettings::Camera(0).setRTSPPassword(QStringLiteral("\u0141x"));
    StartRegistered(3);
    // User in the ANSI code page (0xE9), password 0x0141 -> 0x41.
    EXPECT_EQ(fake.received()[0].Payload.toHex(),
              BoschHex("0100000000 06 0001FF032B E9 3A 4178 2B").toHex());
}

// --- Replies ---

TEST_F(BoschCameraFixture, DecodesPositionReplies) {
    struct Case {
        const char* Name;
        double PanOffset;
        double TiltOffset;
        bool InversePicture;
        bool ManualZooming;
        uint16_t Pan, Tilt, Zoom;
        TqelPTZRad Expected;
    };
    const std::vector<Case> cases = {
        {"raw pan 0 is a full turn",
         0,
         0,
         false,
         false,
         0,
         0,
         0,
         {0, 2 * kBoschTestPi, kBoschTestPi, 0}},
        {"tilt from the other side",
         0,
         2,
         false,
         false,
         9000,
         3000,
         500,
         {0, 3 * kBoschTestPi / 2, kBoschTestPi - BoschTestRad(30) + BoschTestRad(2), 5}},
        {"tilt as it stands",
         0,
         2,
         true,
         false,
         9000,
         3000,
         500,
         {0, 3 * kBoschTestPi / 2, BoschTestRad(32), 5}},
        {"offset past the full turn", 20, 0, true, false, 1000, 0, 0, {0, BoschTestRad(10), 0, 0}},
        {"manual zooming", 0, 0, true, true, 18000, 0, 5000, {0, kBoschTestPi, 0, 0}},
    };
    for (const Case& c : cases) {
        DomeTestSettings::Camera(0).setPanOffset(c.PanOffset);
        DomeTestSettings::Camera(0).setTiltOffset(c.TiltOffset);
        DomeTestSettings::Camera(0).setInversePicture(c.InversePicture);
        camera->InitializeCam(0);
        camera->SetManualZooming(c.ManualZooming);
        camera->Receive(FakeRcpCamera::PositionReply(c.Pan, c.Tilt, c.Zoom));
        const TqelPTZRad position = camera->LastCamPosition();
        EXPECT_NEAR(position.Pan, c.Expected.Pan, 1e-12) << c.Name;
        EXPECT_NEAR(position.Tilt, c.Expected.Tilt, 1e-12) << c.Name;
        EXPECT_DOUBLE_EQ(position.Zoom, c.Expected.Zoom) << c.Name;
    }
}

TEST_F(BoschCameraFixture, PositionRepliesUseTheCameraSettingsOfTheirTime) {
    DomeTestSettings::Camera(0).setPanOffset(0);
    DomeTestSettings::Camera(0).setTiltOffset(0);
    DomeTestSettings::Camera(0).setInversePicture(true);
    camera->InitializeCam(0);
    camera->Receive(FakeRcpCamera::PositionReply(1000, 3000, 0));
    EXPECT_NEAR(camera->LastCamPosition().Pan, 2 * kBoschTestPi - BoschTestRad(10), 1e-12);
    EXPECT_NEAR(camera->LastCamPosition().Tilt, BoschTestRad(30), 1e-12);
    // Changed between two replies of one link, without a new initialisation.
    camera->Settings()->setPanOffset(20);
    camera->Settings()->setTiltOffset(2);
    camera->Settings()->setInversePicture(false);
    camera->Receive(FakeRcpCamera::PositionReply(1000, 3000, 0));
    EXPECT_NEAR(camera->LastCamPosition().Pan, BoschTestRad(10), 1e-12);
    EXPECT_NEAR(camera->LastCamPosition().Tilt, kBoschTestPi - BoschTestRad(30) + BoschTestRad(2),
                1e-12);
}

TEST_F(BoschCameraFixture, ReadsSpeedModeAndErrorReplies) {
    camera->InitializeCam(0);
    camera->Receive(FakeRcpCamera::SpeedModeReply(0));
    EXPECT_TRUE(camera->UseMaxDomeSpeed());
    camera->Receive(FakeRcpCamera::SpeedModeReply(1));
    EXPECT_FALSE(camera->UseMaxDomeSpeed());
    // Only a reply of exactly 8 bytes counts.
    camera->Receive(FakeRcpCamera::Encode(0x09A5, 1, 0, BoschHex("870006 0190 01 00 00 00")));
    EXPECT_FALSE(camera->UseMaxDomeSpeed());

    camera->Receive(FakeRcpCamera::ErrorReply(0x21));
    EXPECT_EQ(camera->LastError(), QStringLiteral("RCP_ERROR_INVALID_CLIENT_ID"));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("Error - RCP_ERROR_INVALID_CLIENT_ID"));
    camera->Receive(FakeRcpCamera::ErrorReply(0x99, 0xFF00));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("Error - "));
    camera->Receive(FakeRcpCamera::ErrorReply(0xB0));
    camera->Receive(FakeRcpCamera::Encode(0x09A5, 3, 0, {}));
    EXPECT_EQ(owner->Lines.last(), QStringLiteral("Error - "));
    EXPECT_EQ(owner->Lines.count(QStringLiteral("Error - RCP_ERROR_INVAILD_SESSION_ID")), 1);
    // No reply reached the position.
    EXPECT_EQ(owner->Replies, 0);
}

TEST_F(BoschCameraFixture, IgnoresShortAndForeignReplies) {
    camera->InitializeCam(0);
    camera->Receive(FakeRcpCamera::FaultFrame(FakeRcpCamera::Fault::ShortPosition));
    camera->Receive(FakeRcpCamera::Encode(0x09A5, 1, 0, BoschHex("870006 01")));
    camera->Receive(FakeRcpCamera::Encode(0xFFDD, 1, 0, BoschHex("870006 01D0 01 0000 0000 0000")));
    camera->Receive(FakeRcpCamera::Encode(0x1234, 1, 0, BoschHex("870006 01D0 01 0000 0000 0000")));
    EXPECT_EQ(owner->Replies, 0);
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);
    EXPECT_EQ(camera->ClientID(), 0);
}

// --- Speed steps ---

TEST(BoschSpeedStepTest, DividesByTheZoomCurveAndClamps) {
    struct Case {
        double Speed;
        int32_t ZoomTimes10;
        bool UseMax;
        int32_t Step;
    };
    const std::vector<Case> cases = {
        {-5, 0, false, -5},
        {5.5, 0, false, 6},
        {10, 1000, true, 10},
        // 100^-0.608 x 42.131 = 2.562: 3.90 steps.
        {10, 100, false, 4},
        // 1000^-0.608 x 42.131 = 0.632: 15.8 steps.
        {10, 1000, false, 16},
        {-10, 1000, false, -16},
        // (4000^-0.87 x 336589 + 2) / 1000 = 0.2499: 40.0 steps.
        {10, 4000, false, 40},
        {1000, 0, false, 127},
        {-1000, 0, false, -127},
        {10, 40000, false, 127},
        {std::nan(""), 0, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqelBoschIPCamera::SpeedStep(c.Speed, c.ZoomTimes10, c.UseMax), c.Step)
            << c.Speed << " at " << c.ZoomTimes10;
    }
}

TEST(BoschSpeedStepTest, DividesZoomSpeedsByTheZoomRange) {
    struct Case {
        double Speed;
        double Zoom;
        int32_t Max;
        int32_t Step;
    };
    const std::vector<Case> cases = {
        {6, 9.9, 7, 6},   {30, 5, 7, 7},      {-30, 5, 7, -7}, {6, 10, 7, 3},
        {6, 19.9, 7, 3},  {6, 20, 7, 1},      {4, 99, 7, 0},   {-0.9, 0, 7, 0},
        {50, 199, 7, 5},  {50, 200, 7, 2},    {50, 349, 7, 2}, {200, 350, 7, 4},
        {200, 599, 7, 4}, {-300, 600, 7, -3}, {3, 0, 0, 0},    {std::nan(""), 0, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TqelBoschIPCamera::ZoomStep(c.Speed, c.Zoom, c.Max), c.Step)
            << c.Speed << " at " << c.Zoom;
    }
}

TEST_F(BoschCameraFixture, ManualZoomingSendsSpeedsWithoutTheZoomDivision) {
    StartRegistered(0x0102);
    const TqelPTZRad tenDegrees{0, BoschTestRad(10), BoschTestRad(-10), 0};
    // 100 mm: pan 10 degrees/s is 16 steps, sent with bit 7; tilt -10 as 16 with bit 7.
    camera->Receive(FakeRcpCamera::PositionReply(0, 0, 10000));
    size_t before = fake.received().size();
    camera->_DoSetSpeed(tenDegrees);
    ASSERT_TRUE(fake.waitForFrames(before + 1));
    EXPECT_EQ(fake.received()[before].Payload.right(3).toHex(), BoschHex("90 90 00").toHex());

    camera->SetManualZooming(true);
    camera->Receive(FakeRcpCamera::PositionReply(0, 0, 10000));
    EXPECT_EQ(camera->CurrentZoom(), 0);
    before = fake.received().size();
    camera->_DoSetSpeed(tenDegrees);
    ASSERT_TRUE(fake.waitForFrames(before + 1));
    EXPECT_EQ(fake.received()[before].Payload.right(3).toHex(), BoschHex("8A 8A 00").toHex());

    // The camera's own proportional speed off: no division either; inverse picture turns pan.
    camera->SetManualZooming(false);
    camera->Receive(FakeRcpCamera::PositionReply(0, 0, 10000));
    before = fake.received().size();
    camera->PropSpeedOff();
    DomeTestSettings::Camera(0).setInversePicture(true);
    camera->InitializeCam(0);
    camera->_DoSetSpeed(tenDegrees);
    ASSERT_TRUE(fake.waitForFrames(before + 2));
    EXPECT_EQ(fake.received()[before + 1].Payload.right(3).toHex(), BoschHex("0A 8A 00").toHex());
}

TEST_F(BoschCameraFixture, ZoomForAngleFollowsThePowerLaw) {
    EXPECT_EQ(camera->_DoZoomForAngle(BoschTestRad(2)), camera->_DoZoomForAngle(BoschTestRad(4)));
    EXPECT_NEAR(camera->_DoZoomForAngle(BoschTestRad(4)), 40.1802, 1e-4);
    EXPECT_NEAR(camera->_DoZoomForAngle(BoschTestRad(40)), 4.8419, 1e-4);
}

// --- Stream address ---

TEST_F(BoschCameraFixture, BuildsTheStreamAddress) {
    struct Case {
        QString User, Password;
        int32_t StreamIndex, LineIndex;
        bool Audio;
        int32_t Stream, Line;
        QString Address;
    };
    const std::vector<Case> cases = {
        {"", "", 0, 0, false, -1, -1, "rtsp://10.0.0.5"},
        {"", "secret", 2, 0, false, -1, -1, "rtsp://10.0.0.5/?inst=2"},
        {"admin", "secret", 0, 0, false, 2, -1, "rtsp://admin:secret@10.0.0.5/?inst=2"},
        {"admin", "", 0, 3, false, 1, -1, "rtsp://admin@10.0.0.5/?line=3"},
        {"", "", 3, 0, true, -1, 2, "rtsp://10.0.0.5/?inst=3&line=2&enableaudio=1&audio_line=1"},
        {"", "", 0, 0, true, -1, -1, "rtsp://10.0.0.5/?enableaudio=1&audio_line=1"},
        {"", "", 0, 1, false, -1, 2, "rtsp://10.0.0.5/?line=2"},
    };
    for (const Case& c : cases) {
        auto& settings = DomeTestSettings::Camera(0);
        settings.setIPAddress(QStringLiteral("10.0.0.5"));
        settings.setRTSPUsername(c.User);
        settings.setRTSPPassword(c.Password);
        settings.setStreamIndex(c.StreamIndex);
        settings.setLineIndex(c.LineIndex);
        settings.setEnableAudio(c.Audio);
        camera->InitializeCam(0);
        EXPECT_EQ(camera->RTSPString(c.Stream, c.Line), c.Address);
    }

    const QString host = DomeTestSettings::Config().GameonHost();
    DomeTestSettings::Config().setGameonHost(QStringLiteral("http://gameon.test"));
    DomeTestSettings::Camera(0).setRecordingType(QStringLiteral("GameOn"));
    DomeTestSettings::Camera(0).setGameOnID(QStringLiteral("cam7"));
    camera->InitializeCam(0);
    EXPECT_EQ(camera->RTSPString(-1, -1),
              QStringLiteral("http://gameon.test/spool/live_hls/cam7.m3u8"));
    DomeTestSettings::Config().setGameonHost(host);
}

TEST(BoschFactoryTest, MakesBoschIPCameras) {
    qel::DomeCameraFactory factory;
    qel::RegisterBoschIPCamera(factory);
    EXPECT_TRUE(factory.Knows(ctBoschIP));
    EXPECT_FALSE(factory.Knows(ctBoschSD));
}

}  // namespace
