#include "cameras/drivers/hikvision_ip_camera.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QThreadPool>
#include <functional>
#include <numbers>

#include "cameras/dome/dome_camera_factory.h"
#include "cameras/dome/dome_camera_fixture.h"
#include "fakes/fake_isapi_camera.h"
#include "foundation/system/io_pools.h"
#include "platform/queued_call.h"

namespace qel::test {
namespace {

using testing::StartsWith;
using Fault = FakeIsapiCamera::Fault;

constexpr double kHikTestPi = std::numbers::pi;
const QByteArray kHikContinuous = "/PTZCtrl/channels/1/continuous";

// The driver with the operations open that the camera base calls only while following or
// polling.
class HikTestCamera : public TqelHikvisionIPCamera {
public:
    using TqelHikvisionIPCamera::_DoPollPosition;
    using TqelHikvisionIPCamera::_DoReconnect;
    using TqelHikvisionIPCamera::_DoRTSPString;
    using TqelHikvisionIPCamera::_DoSetSpeed;
    using TqelHikvisionIPCamera::_DoZoomForAngle;
    using TqelHikvisionIPCamera::tmrSyncTimeTimer;
    using TqelHikvisionIPCamera::TqelHikvisionIPCamera;
};

TqelPTZRad HikTestSpeed(double aPanDegrees, double aTiltDegrees, double aZoom) {
    TqelPTZRad speed;
    speed.Pan = aPanDegrees * kHikTestPi / 180;
    speed.Tilt = aTiltDegrees * kHikTestPi / 180;
    speed.Zoom = aZoom;
    return speed;
}

// A driver on the first camera of the settings, pointed at the fake camera with its
// credentials, reachable unless a test says otherwise. Not in use, so that no poll asks the
// fake anything a test did not.
class HikvisionCameraTest : public ::testing::Test {
protected:
    HikvisionCameraTest() {
        TqelCameraSettings& settings = DomeTestSettings::Camera(0);
        settings.setIPAddress(fake.address());
        settings.setRTSPUsername(QStringLiteral("admin"));
        settings.setRTSPPassword(QStringLiteral("12345"));
        camera->setPingFunction([this](const QString& aHost) {
            pinged = aHost;
            return reachable.load();
        });
        // The fake answers on a thread of its own, which a busy machine may not run for longer
        // than the camera's 200 ms: its "late" answers stay well within these.
        camera->setIsapiTimeouts({.ConnectMs = 5000, .ReadMs = 2000});
        camera->InitializeCam(0);
    }
    ~HikvisionCameraTest() override {
        owner.reset();
        Settle();
    }

    // Lets the pool tasks end and their results arrive, as long as one leads to another.
    static void Settle() {
        for (int pass = 0; pass < 4; ++pass) {
            qel::CameraIoPool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            qel::ProcessMessages();
        }
    }
    void ConnectAndSettle() {
        camera->Connect();
        Settle();
    }
    QByteArray LastRequestLine() const {
        const auto requests = fake.requests();
        return requests.isEmpty() ? QByteArray() : requests.back().requestLine;
    }

    FakeIsapiCamera fake;
    DomeTestSettings settings;
    FakeClock clock{EncodeDateTime(2026, 12, 11, 9, 5, 7, 250)};
    ScopedClock scopedClock{clock};
    std::atomic<bool> reachable{true};
    QString pinged;
    std::unique_ptr<DomeTestOwner> owner = std::make_unique<DomeTestOwner>();
    HikTestCamera* camera = owner->MakeCamera<HikTestCamera>();
};

TEST_F(HikvisionCameraTest, AReachableCameraConnectsReadsItsSpeedsAndUsesThem) {
    fake.setConfiguration("false", "high", "compatible");

    ConnectAndSettle();

    EXPECT_EQ(pinged, fake.address());
    EXPECT_TRUE(camera->Connected());
    EXPECT_EQ(owner->States.back(), comConnected);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].requestLine, "GET /ISAPI/Image/channels/1/proportionalpan HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /ISAPI/PTZCtrl/channels/1 HTTP/1.1");
    EXPECT_EQ(requests[0].header("Authorization"), "Basic " + QByteArray("admin:12345").toBase64());
    EXPECT_FALSE(camera->UseProportionalPANSpeed());
    EXPECT_EQ(camera->KeyboardControlSpeed(), hikkcsHigh);
    EXPECT_EQ(camera->ManualControlSpeed(), hikmcsCompatible);
    EXPECT_EQ(camera->LastError(), "");

    // 30 deg/s x 0.73 on the compatible curve; the tilt is turned to the camera's direction.
    camera->_DoSetSpeed(HikTestSpeed(30, -30, 25));
    Settle();
    EXPECT_THAT(fake.putBodies(kHikContinuous),
                testing::ElementsAre("<PTZData><pan>13</pan><tilt>13</tilt><zoom>-2</zoom>"
                                     "</PTZData>"));
}

TEST_F(HikvisionCameraTest, AnUnreachableCameraStaysNotConnectedAndGetsNoSpeeds) {
    reachable = false;

    ConnectAndSettle();
    camera->_DoSetSpeed(HikTestSpeed(30, 0, 0));
    Settle();

    EXPECT_FALSE(camera->Connected());
    EXPECT_EQ(owner->States, std::vector<TqelCamConnection>{comNotconnected});
    EXPECT_TRUE(fake.requests().isEmpty());
    // Defaults until the camera says otherwise.
    EXPECT_TRUE(camera->UseProportionalPANSpeed());
    EXPECT_EQ(camera->KeyboardControlSpeed(), hikkcsMedium);
    EXPECT_EQ(camera->ManualControlSpeed(), hikmcsSelfAdaptive);
}

TEST_F(HikvisionCameraTest, EveryRequestGoesToItsPathWithItsBody) {
    ConnectAndSettle();
    TqelPTZRad position;
    position.Pan = kHikTestPi / 2;
    position.Tilt = kHikTestPi / 4;
    position.Zoom = 12.3;
    struct Case {
        const char* name;
        std::function<void()> action;
        QByteArray requestLine;
        QByteArray body;
    };
    const Case cases[] = {
        {"reboot", [&] { camera->Reboot(); }, "PUT /System/reboot HTTP/1.1", ""},
        {"home", [&] { camera->FindHomePosition(); },
         "GET /PTZCtrl/channels/1/homeposition/goto HTTP/1.1", ""},
        {"proportional pan on", [&] { camera->PropSpeedOn(); },
         "PUT /Image/channels/1/proportionalpan HTTP/1.1",
         "<proportionalpan><enabled>true</enabled></proportionalpan>"},
        {"proportional pan off", [&] { camera->PropSpeedOff(); },
         "PUT /Image/channels/1/proportionalpan HTTP/1.1",
         "<proportionalpan><enabled>false</enabled></proportionalpan>"},
        {"configuration read", [&] { camera->PropSpeedStatus(); },
         "GET /ISAPI/PTZCtrl/channels/1 HTTP/1.1", ""},
        {"absolute move", [&] { camera->SetPosition(position); },
         "PUT /PTZCtrl/channels/1/absolute HTTP/1.1",
         "<PTZData><AbsoluteHigh><elevation>450</elevation><azimuth>2700</azimuth>"
         "<absoluteZoom>123</absoluteZoom></AbsoluteHigh></PTZData>"},
        {"position", [&] { camera->AskCurrentPosition(); },
         "GET /PTZCtrl/channels/1/status HTTP/1.1", ""},
        {"follow speed", [&] { camera->_DoSetSpeed(HikTestSpeed(-30, 0, -25)); },
         "PUT /PTZCtrl/channels/1/continuous HTTP/1.1",
         // Proportional pan on at zoom level 1: -30 deg/s gives -58.
         "<PTZData><pan>-58</pan><tilt>0</tilt><zoom>2</zoom></PTZData>"},
        {"stop", [&] { camera->StopPTZ(); }, "PUT /PTZCtrl/channels/1/continuous HTTP/1.1",
         "<PTZData><pan>0</pan><tilt>0</tilt><zoom>0</zoom></PTZData>"},
        {"manual speed", [&] { camera->PTZSpeedPerc(0.5, 0.25, -1); },
         "PUT /PTZCtrl/channels/1/continuous HTTP/1.1",
         "<PTZData><pan>50</pan><tilt>-25</tilt><zoom>100</zoom></PTZData>"},
        {"clock", [&] { camera->SetTime(); }, "PUT /System/time/localTime HTTP/1.1",
         "2026-12-11T09:05:07"},
        {"clock from the base's task", [&] { camera->tmrSyncTimeTimer(); },
         "PUT /System/time/localTime HTTP/1.1", "2026-12-11T09:05:07"},
    };
    // The position read sets the zoom level of the speeds that follow.
    fake.setStatus(0, 0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = fake.requests().size();
        c.action();
        Settle();
        const auto requests = fake.requests();
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests.back().requestLine, c.requestLine);
        EXPECT_EQ(requests.back().body, c.body);
        EXPECT_EQ(requests.back().header("Authorization"),
                  "Basic " + QByteArray("admin:12345").toBase64());
        EXPECT_EQ(camera->LastError(), "");
    }
}

TEST_F(HikvisionCameraTest, APositionReadAndWrittenBackIsUnchanged) {
    DomeTestSettings::Camera(0).setPanOffset(10);
    DomeTestSettings::Camera(0).setTiltOffset(-5);
    camera->InitializeCam(0);
    fake.setStatus(450, 2700, 123);

    const TqelPTZRad position = camera->GetCurrentPosition();

    EXPECT_NEAR(position.Pan, 100 * kHikTestPi / 180, 1e-12);
    EXPECT_NEAR(position.Tilt, 40 * kHikTestPi / 180, 1e-12);
    EXPECT_DOUBLE_EQ(position.Zoom, 12.3);
    EXPECT_EQ(camera->LastAbsoluteZoom(), 123);
    camera->SetPosition(position);
    // A loaded machine can let the reply time out before the fake has read the request.
    qel::ProcessMessagesFor(
        5000, [&] { return !fake.putBodies("/PTZCtrl/channels/1/absolute").isEmpty(); });
    EXPECT_THAT(fake.putBodies("/PTZCtrl/channels/1/absolute"),
                testing::ElementsAre("<PTZData><AbsoluteHigh><elevation>450</elevation>"
                                     "<azimuth>2700</azimuth><absoluteZoom>123</absoluteZoom>"
                                     "</AbsoluteHigh></PTZData>"));
}

TEST_F(HikvisionCameraTest, AnOlderPositionReplyThanOneDeliveredIsDropped) {
    fake.setStatus(0, 900, 10);
    fake.setFault(Fault::Late, 100);
    camera->AskCurrentPosition();
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return fake.requests().size() == 1; }));
    fake.setFault(Fault::None);
    fake.setStatus(0, 1800, 20);

    const TqelPTZRad newer = camera->GetCurrentPosition();
    Settle();

    EXPECT_NEAR(newer.Pan, kHikTestPi, 1e-12);
    EXPECT_EQ(fake.server().answered(), 2);
    EXPECT_NEAR(camera->LastCamPosition().Pan, kHikTestPi, 1e-12);
    EXPECT_EQ(camera->LastAbsoluteZoom(), 20);
}

// A slow camera polled again and again has one poll on its way, and its requests never hold
// the threads of the program's shared pool.
TEST_F(HikvisionCameraTest, ASlowCameraHasOnePollOnItsWayAndLeavesTheSharedPoolFree) {
    fake.setFault(Fault::Late, 150);
    for (int i = 0; i < 20; ++i) {
        camera->_DoPollPosition();
    }
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    Settle();
    EXPECT_EQ(fake.server().answered(), 1);
    // Answered, the next poll asks again.
    fake.setFault(Fault::None);
    camera->_DoPollPosition();
    Settle();
    EXPECT_EQ(fake.server().answered(), 2);
}

TEST_F(HikvisionCameraTest, RefusedCredentialsStopEveryRequestUntilTheNextConnect) {
    DomeTestSettings::Camera(0).setRTSPPassword(QStringLiteral("wrong"));
    camera->InitializeCam(0);

    // A PUT refused: the error is not logged.
    camera->Reboot();
    Settle();
    EXPECT_TRUE(camera->Unauthorized());
    EXPECT_EQ(camera->LastError(), "DoPut: Document Error: Unauthorized");
    EXPECT_TRUE(owner->Lines.filter("DoPut").isEmpty());

    // A connect tries again; the refused read still counts as done.
    ConnectAndSettle();
    EXPECT_TRUE(camera->Unauthorized());
    EXPECT_EQ(camera->LastError(), "DoGet: Document Error: Unauthorized");
    EXPECT_EQ(owner->States.back(), comConnected);
    ASSERT_EQ(fake.requests().size(), 2);

    camera->AskCurrentPosition();
    camera->_DoSetSpeed(HikTestSpeed(10, 10, 0));
    camera->PTZSpeedPerc(1, 0, 0);
    camera->SetPosition({});
    camera->FindHomePosition();
    camera->PropSpeedStatus();
    camera->SetTime();
    camera->tmrSyncTimeTimer();
    Settle();
    EXPECT_EQ(fake.requests().size(), 2);
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);
    EXPECT_EQ(camera->LastError(), "DoGet: Document Error: Unauthorized");

    DomeTestSettings::Camera(0).setRTSPPassword(QStringLiteral("12345"));
    camera->InitializeCam(0);
    ConnectAndSettle();
    EXPECT_FALSE(camera->Unauthorized());
    EXPECT_EQ(camera->LastError(), "");
    EXPECT_EQ(fake.requests().size(), 4);
}

TEST_F(HikvisionCameraTest, AFailedPositionReadQueuesNoPositionButItsError) {
    const QString prefix = "DoGet: PTZCtrl/channels/1/status - Error: ";
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString error;  // the start of LastError
    };
    const Case cases[] = {
        {"silent past the read time-out", [&] { fake.setFault(Fault::Silent); },
         prefix + "Operation timed out"},
        {"closed", [&] { fake.setFault(Fault::Close); }, prefix},
        {"garbage", [&] { fake.setFault(Fault::Garbage); }, prefix},
        {"error status",
         [&] {
             FakeHttpResponse failure;
             failure.status = 500;
             failure.reason = "Internal Server Error";
             fake.server().enqueue(failure);
         },
         prefix + "HTTP/1.1 500 Internal Server Error"},
        {"down",
         [&] {
             DomeTestSettings::Camera(0).setIPAddress(
                 QStringLiteral("127.0.0.1:%1").arg(FakeHttpServer::closedPort()));
             camera->InitializeCam(0);
         },
         prefix + "Failed to connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        camera->AskCurrentPosition();
        Settle();
        EXPECT_THAT(camera->LastError().toStdString(), StartsWith(c.error.toStdString()));
        EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 0);
        EXPECT_THAT(owner->Lines, testing::Not(testing::Contains("Camera: First position data "
                                                                 "received")));
    }
}

TEST_F(HikvisionCameraTest, AnswersWithoutTagsOrLateWithinTheTimeOutStillCount) {
    fake.setConfiguration("false", "high", "compatible");
    ConnectAndSettle();
    fake.setFault(Fault::WithoutTags);
    owner->LPMTime = 41;
    camera->PropSpeedStatus();
    camera->AskCurrentPosition();
    Settle();
    // The configuration keeps its values; the position reads as zeros.
    EXPECT_FALSE(camera->UseProportionalPANSpeed());
    EXPECT_EQ(camera->KeyboardControlSpeed(), hikkcsHigh);
    EXPECT_EQ(camera->ManualControlSpeed(), hikmcsCompatible);
    EXPECT_EQ(camera->LastCamPosition().TimeStampInMS, 42);
    EXPECT_NEAR(camera->LastCamPosition().Pan, 2 * kHikTestPi, 1e-12);
    EXPECT_EQ(camera->LastError(), "");

    fake.setFault(Fault::Late, 50);
    fake.setStatus(0, 1800, 10);
    camera->AskCurrentPosition();
    Settle();
    EXPECT_NEAR(camera->LastCamPosition().Pan, kHikTestPi, 1e-12);
}

TEST_F(HikvisionCameraTest, AFailedPutIsLoggedAndBecomesTheLastError) {
    fake.setFault(Fault::Close);

    camera->PTZSpeedPerc(0.5, 0, 0);
    Settle();

    const std::string expected =
        "DoPut: <PTZData><pan>50</pan><tilt>0</tilt><zoom>0</zoom></PTZData> - Error: ";
    EXPECT_THAT(camera->LastError().toStdString(), StartsWith(expected));
    EXPECT_THAT(owner->Lines, testing::Contains(camera->LastError()));
}

TEST_F(HikvisionCameraTest, AWaitingSpeedIsReplacedByANewerOne) {
    ConnectAndSettle();
    fake.setFault(Fault::Late, 100);
    camera->PTZSpeedPerc(0.1, 0, 0);
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return fake.requests().size() == 3; }));
    // While the first is under way: a move, then three speeds of which only the last goes out.
    camera->SetPosition({});
    camera->PTZSpeedPerc(0.2, 0, 0);
    camera->PTZSpeedPerc(0.3, 0, 0);
    camera->StopPTZ();
    Settle();

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[3].path(), "/PTZCtrl/channels/1/absolute");
    EXPECT_THAT(
        fake.putBodies(kHikContinuous),
        testing::ElementsAre("<PTZData><pan>10</pan><tilt>0</tilt><zoom>0</zoom></PTZData>",
                             "<PTZData><pan>0</pan><tilt>0</tilt><zoom>0</zoom></PTZData>"));
}

TEST_F(HikvisionCameraTest, ADriverFreedWhileItsRequestsRunLeavesCleanly) {
    ConnectAndSettle();
    fake.setFault(Fault::Late, 50);
    camera->AskCurrentPosition();
    camera->PropSpeedStatus();
    camera->FindHomePosition();
    camera->PTZSpeedPerc(0.5, 0, 0);
    camera->SetPosition({});
    camera->_DoReconnect();

    owner.reset();
    Settle();

    // What was queued still reaches the camera after the driver is gone.
    EXPECT_EQ(fake.putBodies("/PTZCtrl/channels/1/absolute").size(), 1);
}

TEST_F(HikvisionCameraTest, StreamAddressesAndTheFactory) {
    TqelCameraSettings& settings = DomeTestSettings::Camera(0);
    settings.setIPAddress(QStringLiteral("10.0.0.7"));
    settings.setStreamIndex(102);
    struct Case {
        QString user;
        QString password;
        int32_t stream;
        QString expected;
    };
    const Case cases[] = {
        {"admin", "pw", 101, "rtsp://admin:pw@10.0.0.7/Streaming/channels/101"},
        {"admin", "", -1, "rtsp://admin@10.0.0.7/Streaming/channels/102"},
        {"", "pw", 1, "rtsp://10.0.0.7/Streaming/channels/1"},
    };
    for (const Case& c : cases) {
        settings.setRTSPUsername(c.user);
        settings.setRTSPPassword(c.password);
        camera->InitializeCam(0);
        EXPECT_EQ(camera->RTSPString(c.stream, 554), c.expected);
    }
    const QString host = DomeTestSettings::Config().GameonHost();
    DomeTestSettings::Config().setGameonHost(QStringLiteral("go.example:8080"));
    settings.setRecordingType(QStringLiteral("GameOn"));
    settings.setGameOnID(QStringLiteral("cam7"));
    camera->InitializeCam(0);
    EXPECT_EQ(camera->RTSPString(-1, -1), "http://go.example:8080/spool/live_hls/cam7.m3u8");
    DomeTestSettings::Config().setGameonHost(host);
    EXPECT_EQ(camera->_DoZoomForAngle(0.5), 1);

    qel::DomeCameraFactory factory;
    qel::RegisterHikvisionIPCamera(factory);
    TqelDomeCamera* made = factory.Create(ctHikvision, owner.get(), owner->FollowSlot);
    EXPECT_NE(dynamic_cast<TqelHikvisionIPCamera*>(made), nullptr);
}

}  // namespace
}  // namespace qel::test
