#include <gtest/gtest.h>

#include <QRegularExpression>
#include <numbers>
#include <tuple>

#include "bosch_camera_fixture.h"

namespace {

using qel::test::BoschCameraFixture;
using qel::test::DomeTestSettings;
using qel::test::FakeRcpCamera;
using qel::test::kPatienceMs;

const QByteArray kBoschLinkSpeed = QByteArray::fromHex("810006011089");
const QByteArray kBoschLinkStop = QByteArray::fromHex("810006011089 80 00 00");
const QByteArray kBoschLinkQuery = QByteArray::fromHex("870006 01D0 01");
const QString kBoschLinkReopened =
    QStringLiteral("TCP/IP port closed and reopend !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");

TEST_F(BoschCameraFixture, AnswersPollsIntoThePositionAndFollowsWithSpeeds) {
    StartRegistered(9);
    fake.setPosition(9000, 3000, 500);
    camera->FollowAntennaAdd(1);
    ASSERT_EQ(camera->GetTrackMode(), trkTransponder);

    camera->tmrCamaraControlTimer();
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner->Replies >= 1; }));
    const TqelPTZRad position = camera->LastCamPosition();
    EXPECT_NEAR(position.Pan, 3 * std::numbers::pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(position.Zoom, 5);
    EXPECT_EQ(owner->PositionUpdates, 1);
    // The following step's speeds went back to the camera, with the client id.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return fake.countBicom(kBoschLinkSpeed) >= 1; }));
    for (const FakeRcpCamera::Frame& frame : fake.received()) {
        EXPECT_EQ(frame.ClientID, frame.Tag == 0xFF00 ? 0 : 9);
        EXPECT_EQ(frame.VersionAccess, 0x31);
        EXPECT_EQ(frame.Action, 0);
    }
}

TEST_F(BoschCameraFixture, LateAnswerReachesABlockingQuery) {
    StartRegistered(9);
    fake.setPosition(0, 0, 1234);
    fake.setAnswerDelay(100);
    const TqelPTZRad position = camera->GetCurrentPosition();
    EXPECT_NE(position.TimeStampInMS, 0);
    EXPECT_DOUBLE_EQ(position.Zoom, 12.34);
}

TEST_F(BoschCameraFixture, SilentCameraIsStoppedThenReopened) {
    StartRegistered(9);
    fake.setSilent(true);
    camera->FollowAntennaAdd(1);
    for (int poll = 1; poll <= 11; ++poll) {
        camera->tmrCamaraControlTimer();
        qel::ProcessMessages();
    }
    ASSERT_TRUE(WaitForLine(QStringLiteral(
        "TqelDomeCamera.TrackCamOnSpeed: Didn't get an answer from camera within interval: 10")));
    // More than 5 unanswered: every poll stops the camera first.
    ASSERT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return fake.countBicom(kBoschLinkStop) >= 5; }));
    const size_t before = fake.received().size();
    const qsizetype linesBefore = owner->Lines.size();

    // The twelfth poll finds 11 unanswered requests: stop, close, connect, stop again.
    camera->tmrCamaraControlTimer();
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(fake.waitForFrames(before + 2)) << [&] {
        std::string text;
        for (const auto& f : FramesFrom(before))
            text += std::to_string(f.Connection) + ":" + f.Bytes.toHex().toStdString() + "\n";
        return text + owner->Lines.mid(linesBefore).join("\n").toStdString();
    }();
    const auto frames = FramesFrom(before);
    EXPECT_EQ(frames[0].Connection, 1);
    EXPECT_EQ(frames[0].Payload, kBoschLinkStop);
    // The second stop went while the link was down; the new link registers first.
    EXPECT_EQ(frames[1].Connection, 2);
    EXPECT_EQ(frames[1].Tag, 0xFF00);
    const QStringList lines = owner->Lines.mid(linesBefore);
    const qsizetype closed = lines.indexOf(QStringLiteral("Camera disconnected"));
    const qsizetype reopened = lines.indexOf(kBoschLinkReopened);
    ASSERT_GE(closed, 0);
    EXPECT_GT(reopened, closed);
    EXPECT_GT(lines.indexOf(QStringLiteral("Camera connected")), reopened);

    // Counting starts again from the reconnect.
    camera->tmrCamaraControlTimer();
    EXPECT_EQ(owner->Lines.last(),
              QStringLiteral("TqelDomeCamera.TrackCamOnSpeed: Didn't get an answer from camera "
                             "within interval: 1"));
}

TEST_F(BoschCameraFixture, DroppedLinkReconnectsAndRegistersAgain) {
    StartRegistered(5);
    fake.setClientID(6);
    fake.drop();
    ASSERT_TRUE(WaitForLine(QStringLiteral("Camera disconnected")));
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(WaitForLine(QStringLiteral("RCPClientRegistration.ClientID: 6")));
    EXPECT_EQ(camera->ClientID(), 6);
    const auto& frames = fake.received();
    const auto again =
        std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.Connection == 2; });
    ASSERT_NE(again, frames.end());
    EXPECT_EQ(again->Tag, 0xFF00);
    EXPECT_EQ(again->ClientID, 0);
}

TEST_F(BoschCameraFixture, NewAddressClosesTheOldLinkAndReportsConnectErrors) {
    StartRegistered(5);
    // Loopback, but nobody listens there.
    DomeTestSettings::Camera(0).setIPAddress(QStringLiteral("127.0.0.2"));
    camera->InitializeCam(0);
    camera->Connect();
    EXPECT_EQ(camera->ClientID(), 0);
    EXPECT_TRUE(fake.peer().waitForDisconnect());
    ASSERT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return !camera->LastError().isEmpty(); }));
    EXPECT_TRUE(camera->LastError().startsWith(QStringLiteral("Could not connect ")))
        << camera->LastError().toStdString();
    EXPECT_TRUE(camera->LastError().endsWith(QStringLiteral(", retrying in 50 ms.")))
        << camera->LastError().toStdString();
    EXPECT_TRUE(owner->Lines.contains(QStringLiteral("Error - ") + camera->LastError()));
}

// --- Every wrong answer, delivered whole, split and glued ---

using BoschFaultCase = std::tuple<FakeRcpCamera::Fault, FakeRcpCamera::Delivery>;

class BoschWrongAnswerTest : public BoschCameraFixture,
                             public ::testing::WithParamInterface<BoschFaultCase> {};

TEST_P(BoschWrongAnswerTest, EndsInTheRules) {
    const auto [fault, delivery] = GetParam();
    StartRegistered(9);
    fake.setPosition(1000, 2000, 300);
    fake.setDelivery(delivery);
    fake.failNextPosition(fault, 0x21);
    camera->AskCurrentPosition();

    if (fault == FakeRcpCamera::Fault::FrameLengthBelow20) {
        // Nothing can be framed after it: the input goes, the link closes and comes back.
        ASSERT_TRUE(fake.waitForConnection(2));
        ASSERT_TRUE(WaitForLine(QStringLiteral("RCPClientRegistration.ClientID: 9"), 2));
        EXPECT_EQ(owner->Replies, 0);
        return;
    }
    // The right reply behind the wrong one still arrives, and only it.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner->Replies >= 1; }));
    EXPECT_EQ(owner->Replies, 1);
    EXPECT_DOUBLE_EQ(camera->LastCamPosition().Zoom, 3);
    EXPECT_EQ(fake.peer().acceptedCount(), 1);
    EXPECT_TRUE(camera->GetConnected());
    const bool dropped =
        owner->Lines.indexOf(QRegularExpression(QStringLiteral("RCP\\+ frame dropped.*"))) >= 0;
    switch (fault) {
        case FakeRcpCamera::Fault::ErrorReply:
            EXPECT_EQ(camera->LastError(), QStringLiteral("RCP_ERROR_INVALID_CLIENT_ID"));
            break;
        case FakeRcpCamera::Fault::PayloadOver256:
        case FakeRcpCamera::Fault::PayloadBeyondFrame:
            EXPECT_TRUE(dropped);
            break;
        default:
            EXPECT_FALSE(dropped);
            EXPECT_TRUE(camera->LastError().isEmpty());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BoschWrongAnswerTest,
    ::testing::Combine(::testing::Values(FakeRcpCamera::Fault::ErrorReply,
                                         FakeRcpCamera::Fault::FrameLengthBelow20,
                                         FakeRcpCamera::Fault::PayloadOver256,
                                         FakeRcpCamera::Fault::PayloadBeyondFrame,
                                         FakeRcpCamera::Fault::ShortPosition),
                       ::testing::Values(FakeRcpCamera::Delivery::Whole,
                                         FakeRcpCamera::Delivery::ByteByByte,
                                         FakeRcpCamera::Delivery::Glued)));

}  // namespace
