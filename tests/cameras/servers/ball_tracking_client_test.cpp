/*
 * Tests the ball-tracking client's wire protocol: the bytes of each request, how incoming bytes
 * are cut into messages, how each reply reaches the owner, and the connection life cycle against a
 * fake server on the loopback address. Reply tests inject bytes straight into the client's socket
 * and compare the owner's Events, one "Kind:value" line per callback in call order. Loopback tests
 * connect to FakeBallTrackingServer and wait on the bytes and requests it received. The
 * table-driven tests loop over their cases under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

#include "cameras/servers/ball_tracking_fixture.h"
#include "fakes/fake_ball_tracking_server.h"
#include "platform/date_time.h"
#include "shared/lpm_client_socket.h"

namespace {

using qel::test::BallTrackingClientTest;
using qel::test::BallTrackingLoopbackTest;
using qel::test::FakeBallTrackingServer;
using qel::test::kPatienceMs;
using Fake = FakeBallTrackingServer;

// --- Requests, against bytes written by hand ---

TEST_F(BallTrackingLoopbackTest, RequestsGoOutAsTheirBytes) {
    // A fixed clock makes the recording file names sent by the start requests known in advance.
    qel::FakeClock clock{
        qel::QDateTimeToDateTime(QDateTime(QDate(2026, 3, 10), QTime(10, 30, 15)))};
    qel::ScopedClock scopedClock{clock};
    fake.Silent = true;
    ConnectClient();
    struct Case {
        const char* Name;
        std::function<void(TqelBallTrackingClient&)> Request;
        QByteArray Bytes;
    };
    // The expected bytes are written by hand in hex; the recording start requests append the file
    // name as text after their head.
    const std::vector<Case> cases = {
        {"status", [](auto& c) { c.RequestStatus(); }, QByteArray::fromHex("0400000008000000")},
        {"start all zero", [](auto& c) { c.RequestStart(0, 0, 0, 0); },
         QByteArray::fromHex("06000000100000000100000000000000")},
        {"start mode 0 with 3 balls", [](auto& c) { c.RequestStart(0, 0, 0, 3); },
         QByteArray::fromHex("060000001800000001000000000000000000000003000000")},
        {"start mode 2 without balls", [](auto& c) { c.RequestStart(0, 0, 2, 0); },
         QByteArray::fromHex("0600000014000000010000000000000002000000")},
        {"start pitch 33 sport 5", [](auto& c) { c.RequestStart(33, 5, 0, 0); },
         QByteArray::fromHex("06000000100000000200000005000000")},
        {"stop", [](auto& c) { c.RequestStop(); }, QByteArray::fromHex("0800000008000000")},
        {"preset select", [](auto& c) { c.RequestPresetSelect(QStringLiteral("Caf\u00e9")); },
         QByteArray::fromHex("0a0000001000000004000000436166e9")},
        {"preset list", [](auto& c) { c.RequestPresetList(); },
         QByteArray::fromHex("0c00000008000000")},
        {"ball recording start", [](auto& c) { c.RequestBallRecordingStart(); },
         QByteArray::fromHex("120000001f000000010000000f000000") + "20260310_103015"},
        {"ball recording stop", [](auto& c) { c.RequestBallRecordingStop(); },
         QByteArray::fromHex("12000000100000000000000000000000")},
        {"video recording start", [](auto& c) { c.RequestVideoRecordingStart(); },
         QByteArray::fromHex("180000001f000000010000000f000000") + "20260310_103015"},
        {"video recording stop", [](auto& c) { c.RequestVideoRecordingStop(); },
         QByteArray::fromHex("18000000100000000000000000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // ConnectClient already sent requests, so only bytes arriving after this point are
        // compared.
        const qsizetype before = fake.peer().received().size();
        c.Request(*client);
        // The bytes may arrive in several reads; the wait lasts until all of them are there.
        ASSERT_TRUE(fake.peer().waitForReceived(before + c.Bytes.size()));
        // Compared as hex so a mismatch prints readable bytes.
        EXPECT_EQ(fake.peer().received().mid(before).toHex(), c.Bytes.toHex());
    }
    // The start requests set both file names, and the later stop requests leave them in place.
    EXPECT_EQ(client->BallPostProcessFile(), QStringLiteral("20260310_103015"));
    EXPECT_EQ(client->VideoRecordingFile(), QStringLiteral("20260310_103015"));
    EXPECT_TRUE(client->BallRecording());
    EXPECT_TRUE(owner.Logs.contains(
        QStringLiteral("TqelBallTrackingClient.RequestStart: Pitch=33; SportType=5")));
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral(
        "TqelBallTrackingClient.RequestBallRecording: StartRecording to 20260310_103015")));
}

// Without a connection nothing is sent, the state stays closed and no status poll starts.
TEST_F(BallTrackingClientTest, RequestsWhileDisconnectedAreDropped) {
    client->RequestStatus();
    client->RequestStart(1, 2, 3, 4);
    EXPECT_EQ(client->State(), wsClosed);
    EXPECT_FALSE(client->StatusPollActive());
}

// --- Framing ---

TEST(BallTrackingFraming, AMessageIsCompleteOnceItsLengthIsBuffered) {
    // A type-5 message with 22 payload bytes is 30 bytes long, so the header takes 8.
    const QByteArray message = Fake::Message(5, QByteArray(22, '\0'));
    ASSERT_EQ(message.size(), 30);
    // A second message glued behind the first checks that BoundaryCheck reports only the first
    // one's length.
    const QByteArray glued = message + Fake::Message(4);
    struct Case {
        qsizetype Size;
        int32_t Length;
    };
    for (const Case& c :
         std::vector<Case>{{0, -1}, {6, -1}, {8, -1}, {29, -1}, {30, 30}, {38, 30}}) {
        SCOPED_TRACE(c.Size);
        int32_t length = -1;
        TqelBallTrackingClient::BoundaryCheck(glued.constData(), static_cast<int32_t>(c.Size),
                                              length);
        EXPECT_EQ(length, c.Length);
    }
    int32_t length = -1;
    // A length of exactly 1024 × 1024 is within the limit: no exception, and with only 8 bytes
    // buffered still -1.
    const QByteArray largest = Fake::MessageWithLength(5, 1024 * 1024);
    TqelBallTrackingClient::BoundaryCheck(largest.constData(), 8, length);
    EXPECT_EQ(length, -1);
}

TEST(BallTrackingFraming, ALengthOutsideTheLimitsRaises) {
    // 0 and 7 are shorter than the 8-byte header, 1024 × 1024 + 1 passes the limit, and the last
    // two are negative as int32_t.
    for (const uint32_t wrong : {0u, 7u, 1024u * 1024u + 1u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(wrong);
        const QByteArray message = Fake::MessageWithLength(5, wrong);
        int32_t length = -1;
        EXPECT_THROW(TqelBallTrackingClient::BoundaryCheck(message.constData(), 8, length),
                     EqelBallTrackingFraming);
    }
}

// --- Replies ---

TEST_F(BallTrackingClientTest, RepliesReachTheOwner) {
    const QByteArray statusHead = Fake::StatusReply(1, 0, 0, QStringLiteral("Training Ground"));
    struct Case {
        const char* Name;
        QList<QByteArray> Pieces;
        QStringList Events;
    };
    const std::vector<Case> cases = {
        {"a status head waits for its message",
         {statusHead.left(6), statusHead.mid(6, 20), statusHead.mid(26)},
         {"Server:Training Ground", "State:8", "Status:Image aquisition is running",
          "Status:", "Image:1"}},
        {"the same status word twice calls nothing the second time",
         {Fake::StatusReply(1, 0, 0) + Fake::StatusReply(1, 0, 0)},
         {"State:8", "Status:Image aquisition is running", "Status:", "Image:1"}},
        {"a header-only status reads as idle",
         {Fake::StatusReply(1, 0, 0), Fake::Message(5)},
         {"State:8", "Status:Image aquisition is running", "Status:", "Image:1", "State:8",
          "Status:Idle", "Status:", "Image:0"}},
        {"an error report logs its bits",
         {Fake::StatusReply(0x0901, 0, 0)},
         {"State:0", "Status:Status:      900", "Log:reading of configuration file failed",
          "Log:initialisation of one or more cameras failed", "Image:1"}},
        {"camera counts that differ",
         {Fake::StatusReply(0, 6, 4)},
         {"Log:Number of configured camera's (4) differs from number of active camera's (0)",
          "Status:0 of 4 camera's active",
          "Log:Number of configured camera's (4) differs from number of active camera's (6)",
          "Status:6 of 4 camera's active"}},
        {"camera counts that agree",
         {Fake::StatusReply(0, 3, 3)},
         {"Log:Number of configured camera's (3) differs from number of active camera's (0)",
          "Status:0 of 3 camera's active", "Status:3 of 3 camera's active"}},
        {"a preset list in its order",
         {Fake::Message(13, Fake::U32(3) + Fake::String(QStringLiteral("Match|Training|")))},
         {"Log:Receveived message 13", "Presets:[Match,Training,]"}},
        {"a preset list of count 0",
         {Fake::Message(13, Fake::U32(0) + Fake::String(QStringLiteral("ignored")))},
         {"Log:Receveived message 13", "Presets:[]"}},
        {"a preset list without its count",
         {Fake::Message(13, QByteArray(3, '\0'))},
         {"Log:Receveived message 13"}},
        {"a preset selected",
         {Fake::Message(11, Fake::U32(0))},
         {"Log:Receveived message 11", "Log:Preset seleceted"}},
        {"a preset not selected",
         {Fake::Message(11, Fake::U32(1))},
         {"Log:Receveived message 11", "Log:Could not select the preset",
          "Status:Could not select the preset", "State:0"}},
        {"a ball recording reply without a stop",
         {Fake::Message(19, Fake::U32(7))},
         {"Log:Receveived message 19", "Log:Reply Recording Balldata: PacketLength=12",
          "Log:Reply Recording Balldata: Status=7"}},
        {"a short video recording reply",
         {Fake::Message(25, QByteArray(3, '\0')), Fake::Message(25, Fake::U32(4))},
         {"Log:Receveived message 25", "Log:Reply Recording Video: PacketLength=11",
          "Log:Receveived message 25", "Log:Reply Recording Video: PacketLength=12",
          "Log:Reply Recording Video: ErrorCode=4"}},
        {"an unknown type is only logged",
         {Fake::Message(99, Fake::U32(1))},
         {"Log:Receveived message 99"}},
        {"a preset list whose text passes its end is dropped",
         {Fake::Message(13, Fake::U32(2) + Fake::U32(100) + "a|b")},
         {"Log:Receveived message 13",
          "Log:TqelBallTrackingClient: preset list of 19 bytes dropped: its text does not fit"}},
        {"a status whose preset passes its end is dropped",
         {Fake::Message(5, Fake::U32(1) + QByteArray(12, '\0') + Fake::U32(0xFFFFFFFF) + "x")},
         {"Log:TqelBallTrackingClient: status message of 29 bytes dropped: its preset does not "
          "fit"}},
        {"a status with a cut preset count is dropped",
         {Fake::Message(5, Fake::U32(1) + QByteArray(12, '\0') + "xy")},
         {"Log:TqelBallTrackingClient: status message of 26 bytes dropped: its preset does not "
          "fit"}},
    };
    // A new client per case, so no state from the last case, such as the previous status word,
    // carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        client = std::make_unique<TqelBallTrackingClient>(config);
        client->setCallBack(&owner);
        owner.Events.clear();
        // Each piece goes in as its own read.
        Inject(c.Pieces);
        EXPECT_EQ(owner.Events, c.Events);
    }
}

TEST_F(BallTrackingClientTest, TheStatusPropertiesFollowTheReplies) {
    // 6 cameras in one count and 4 in the other make the status text the "6 of 4" form.
    Inject({Fake::StatusReply(0x0900, 6, 4)});
    EXPECT_EQ(client->Status(), 0x0900u);
    EXPECT_EQ(client->NumberCam(), 6u);
    EXPECT_EQ(client->ActiveCam(), 4u);
    EXPECT_EQ(client->BallTrackingStatus(), QStringLiteral("6 of 4 camera's active"));
}

// --- Loopback ---

TEST_F(BallTrackingLoopbackTest, AConnectionAsksForThePresetsAndPollsTheStatus) {
    // The fake's presets, current preset and status word, which the connect's replies carry.
    fake.Presets = {QStringLiteral("Match"), QStringLiteral("Training")};
    fake.Preset = QStringLiteral("Match");
    fake.Status = 1;
    ConnectClient();
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Connect: 127.0.0.1:%1").arg(fake.port())));
    // On connect the client asks for the preset list first and the status second.
    ASSERT_GE(fake.requests().size(), 2u);
    EXPECT_EQ(fake.requests()[0].Type, TqelBallTrackingClient::kRequestPresetList);
    EXPECT_EQ(fake.requests()[1].Type, TqelBallTrackingClient::kRequestStatus);
    // Both replies must have reached the owner before the events are checked.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return owner.Events.contains(QStringLiteral("Image:1")) &&
               owner.Events.contains(QStringLiteral("Presets:[Match,Training]"));
    }));
    EXPECT_TRUE(owner.Events.contains(QStringLiteral("Status:Connected")));
    EXPECT_TRUE(owner.Events.contains(QStringLiteral("State:5")));
    EXPECT_TRUE(owner.Events.contains(QStringLiteral("Server:Match")));
    EXPECT_EQ(client->State(), wsConnected);
    EXPECT_TRUE(client->StatusPollActive());

    // Dropping the connection stops the poll until the retry reconnects.
    fake.drop();
    ASSERT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return client->State() != wsConnected; }));
    EXPECT_FALSE(client->StatusPollActive());
    // The retry brings the connection back, and with it the poll.
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(fake.waitForRequests(TqelBallTrackingClient::kRequestStatus, 2));
    EXPECT_TRUE(client->StatusPollActive());
}

TEST_F(BallTrackingLoopbackTest, AConnectErrorBecomesTheStatusText) {
    // Nothing listens on the port, so the connect fails.
    fake.peer().stopListening();
    server->setPortNr(fake.port());
    client->Connect(server);
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return client->BallTrackingStatus().startsWith(QStringLiteral("Could not connect"));
    }));
    // The failure text is both the status text and a log line.
    EXPECT_TRUE(owner.Logs.contains(client->BallTrackingStatus()));
    EXPECT_FALSE(client->StatusPollActive());
    // A failed connect never sends a status request.
    EXPECT_EQ(fake.requestCount(TqelBallTrackingClient::kRequestStatus), 0);
}

TEST_F(BallTrackingLoopbackTest, LateSplitAndGluedRepliesAreAllRead) {
    // Late holds the fake's replies until releaseLate, and Pieces cuts them, so they arrive
    // together, split and glued.
    fake.Late = true;
    fake.Pieces = {3, 9, 1};
    fake.Presets = {QStringLiteral("A")};
    fake.NumberCam = 2;
    fake.ActiveCam = 2;
    ConnectClient();
    client->RequestPresetSelect(QStringLiteral("A"));
    ASSERT_TRUE(fake.waitForRequests(TqelBallTrackingClient::kRequestPresetSelect, 1));
    // The select payload is the preset name as a protocol string.
    EXPECT_EQ(fake.requests().back().Payload, Fake::String(QStringLiteral("A")));
    fake.releaseLate();
    ASSERT_TRUE(owner.WaitForLogStartingWith(QStringLiteral("Preset seleceted")));
    EXPECT_TRUE(owner.Events.contains(QStringLiteral("Presets:[A]")));
    EXPECT_EQ(client->NumberCam(), 2u);
    // All replies were read over the first connection; nothing reset it.
    EXPECT_EQ(fake.peer().acceptedCount(), 1);
}

TEST_F(BallTrackingLoopbackTest, AWrongLengthResetsTheConnection) {
    for (const uint32_t wrong : {0u, 7u, 0x80000000u}) {
        SCOPED_TRACE(wrong);
        const int accepted = fake.peer().acceptedCount();
        // Connect only on the first pass; later passes use the connection the retry opened.
        if (accepted == 0) {
            ConnectClient();
        }
        const int connection = fake.peer().acceptedCount();
        // The bad length makes the client log it, drop the connection and reconnect.
        fake.sendRaw(Fake::MessageWithLength(5, wrong, QByteArray(16, '\x01')));
        ASSERT_TRUE(owner.WaitForLogStartingWith(
            QStringLiteral("TqelBallTrackingClient: message of type 5 with the length %1")
                .arg(wrong)));
        ASSERT_TRUE(fake.waitForConnection(connection + 1));
        // The new connection reads well-formed messages again.
        fake.sendRaw(Fake::Message(25, Fake::U32(wrong)));
        ASSERT_TRUE(owner.WaitForLogStartingWith(
            QStringLiteral("Reply Recording Video: ErrorCode=%1").arg(wrong)));
    }
    // None of the bad status messages was taken: the status word stays 0.
    EXPECT_EQ(client->Status(), 0u);
}

TEST_F(BallTrackingLoopbackTest, AStringPastItsMessageDropsOnlyThatMessage) {
    ConnectClient();
    // A preset list whose string length runs past its message, glued to a valid reply: only the
    // first is dropped.
    fake.sendRaw(Fake::Message(13, Fake::U32(1) + Fake::U32(1000)) +
                 Fake::Message(11, Fake::U32(0)));
    ASSERT_TRUE(owner.WaitForLogStartingWith(QStringLiteral("Preset seleceted")));
    EXPECT_TRUE(owner.HasLogStartingWith(QStringLiteral("TqelBallTrackingClient: preset list")));
    // Dropping a single message does not reset the connection.
    EXPECT_EQ(fake.peer().acceptedCount(), 1);
}

TEST_F(BallTrackingLoopbackTest, ChangeSettingsMovesToTheNewServer) {
    ConnectClient();
    FakeBallTrackingServer other;
    auto otherServer = std::make_shared<TqelBallTrackingServer>();
    otherServer->setIPAddress(QStringLiteral("127.0.0.1"));
    otherServer->setPortNr(other.port());
    // On a connected client, ChangeSettings leaves the old server and connects to the new one.
    client->ChangeSettings(otherServer);
    ASSERT_TRUE(other.waitForConnection());
    EXPECT_TRUE(fake.peer().waitForDisconnect());
    EXPECT_EQ(client->BTSSettings(), otherServer);
    EXPECT_EQ(client->BallTrackingPort(), QString::number(other.port()));
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Connect: 127.0.0.1:%1").arg(other.port())));

    // A closed client only takes the settings.
    client->Disconnect();
    // Waits until the socket has really closed before changing the settings.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return client->Socket().State() == ipsClosed; }));
    // The settings change, but the socket stays closed.
    client->ChangeSettings(server);
    EXPECT_EQ(client->BTSSettings(), server);
    EXPECT_EQ(client->Socket().State(), ipsClosed);
}

}  // namespace
