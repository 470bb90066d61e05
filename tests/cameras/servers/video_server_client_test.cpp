/*
 * Tests the 262-byte video server frame codec against hand-written bytes, then drives the client
 * over loopback against a fake video server. Each frame is a little-endian 2-byte command ID, a
 * little-endian 4-byte param, a 1-byte payload length and up to 255 payload bytes, zero-padded.
 * Client tests write bytes from the fake, wait until the client has read them, then send an echo
 * request as a marker. Every frame the client sent before the marker's answer is what the client
 * produced for the row. A recorder callback captures state changes, calls and log lines for
 * comparison.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <functional>
#include <memory>
#include <vector>

#include "cameras/servers/video_server_client.h"
#include "cameras/servers/video_server_frame.h"
#include "fakes/fake_video_server.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_socket.h"
#include "support/test_files.h"

namespace {

using qel::VideoServerFrame;
using qel::test::FakeVideoServer;
using qel::test::kPatienceMs;
using VideoFrame = FakeVideoServer::Frame;

// A frame as written out by hand: the given leading bytes, zeros up to 262.
QByteArray VideoFixture(std::initializer_list<uint8_t> aHead) {
    // 262 bytes is the 7-byte header plus the 255 bytes the one-byte length can count.
    QByteArray bytes(262, '\0');
    int at = 0;
    for (uint8_t b : aHead) {
        bytes[at++] = static_cast<char>(b);
    }
    return bytes;
}

// Turns each callback into a string or list entry so that tests compare whole call sequences with
// plain equality.
class VideoCallbackRecorder : public IqelVideoCallbacks {
public:
    void StateChanged(TSocketState aState) override { States.push_back(aState); }
    void ManualControl(int32_t aCameraNumber) override {
        Calls << QStringLiteral("ManualControl(%1)").arg(aCameraNumber);
    }
    void RecordingStarted(int32_t aCameraIndex, const QString& aText) override {
        Calls << QStringLiteral("RecordingStarted(%1,%2)").arg(aCameraIndex).arg(aText);
    }
    void LogMessage(const QString& aText) override { Logs << aText; }
    void PTZSpeed(uint8_t aCameraIndex, int32_t aPan, int32_t aTilt, int32_t aZoom) override {
        Calls << QStringLiteral("PTZSpeed(%1,%2,%3,%4)")
                     .arg(aCameraIndex)
                     .arg(aPan)
                     .arg(aTilt)
                     .arg(aZoom);
    }

    // Every state reported, in order, so reconnect tests can look for a close before the final
    // connect.
    std::vector<TSocketState> States;
    QStringList Calls;
    QStringList Logs;
};

// --- The frame codec against frames written by hand ---

TEST(VideoServerFrameTest, EncodesCommandsByteForByte) {
    VideoServerFrame mask;
    mask.CommandID = 0x1007;
    // 0xFFFFFFDF is -33 as int32 and goes out as DF FF FF FF; the command 0x1007 goes out as 07
    // 10.
    mask.Param = static_cast<int32_t>(0xFFFFFFDF);
    EXPECT_EQ(mask.Encode(), VideoFixture({0x07, 0x10, 0xDF, 0xFF, 0xFF, 0xFF, 0x00}));

    // Three little-endian int32 values: -127 (81 FF FF FF), 0 and 7.
    const char speed[12] = {'\x81', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0, 7, 0, 0, 0};
    VideoServerFrame ptz;
    ptz.CommandID = 0x1009;
    ptz.Param = 2;
    // The length lands in byte 6 as 0x0C, and the twelve payload bytes follow from byte 7.
    ptz.PayloadLength = 12;
    ptz.Payload = speed;
    EXPECT_EQ(ptz.Encode(),
              VideoFixture({0x09, 0x10, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x81, 0xFF, 0xFF, 0xFF, 0x00,
                            0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}));

    // Only the counted bytes go out; what follows them in memory does not.
    VideoServerFrame text;
    text.CommandID = 0x1002;
    text.Param = 3;
    text.PayloadLength = 5;
    // The literal runs past five characters; the expected bytes stop at "Cam 3" and the rest stays
    // zero.
    text.Payload = "Cam 3 and more";
    EXPECT_EQ(text.Encode(),
              VideoFixture({0x02, 0x10, 0x03, 0x00, 0x00, 0x00, 0x05, 'C', 'a', 'm', ' ', '3'}));
}

TEST(VideoServerFrameTest, DecodesFixtures) {
    const QByteArray mask = VideoFixture({0x07, 0x10, 0xDF, 0xFF, 0xFF, 0xFF, 0x00});
    const VideoServerFrame maskFrame = VideoServerFrame::Decode(mask.constData());
    EXPECT_EQ(maskFrame.CommandID, 0x1007);
    EXPECT_EQ(maskFrame.Param, -33);
    EXPECT_EQ(maskFrame.PayloadLength, 0);
    EXPECT_EQ(maskFrame.PayloadText(), QString());

    const QByteArray ptz = VideoFixture({0x09, 0x10, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x81, 0xFF, 0xFF,
                                         0xFF, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00});
    const VideoServerFrame ptzFrame = VideoServerFrame::Decode(ptz.constData());
    EXPECT_EQ(ptzFrame.CommandID, 0x1009);
    EXPECT_EQ(ptzFrame.Param, 2);
    // Payload offsets 0, 4 and 8 read the three int32 values back, with 81 FF FF FF giving -127.
    EXPECT_EQ(ptzFrame.PayloadInt32(0), -127);
    EXPECT_EQ(ptzFrame.PayloadInt32(4), 0);
    EXPECT_EQ(ptzFrame.PayloadInt32(8), 7);

    const QByteArray text =
        VideoFixture({0x02, 0x10, 0x03, 0x00, 0x00, 0x00, 0x05, 'C', 'a', 'm', ' ', '3'});
    EXPECT_EQ(VideoServerFrame::Decode(text.constData()).PayloadText(), QStringLiteral("Cam 3"));

    // The longest text fills the payload to the frame's last byte and reads nothing beyond it;
    // the bytes are taken one character each.
    QByteArray full = VideoFixture({0x02, 0x10, 0x01, 0x00, 0x00, 0x00, 0xFF});
    // Fills bytes 7 to 261 with 0xE9 so the payload is exactly the 255 counted bytes.
    full.replace(7, 255, QByteArray(255, '\xE9'));
    // A heap copy of exactly 262 bytes, so any read past the frame would leave the allocation.
    const std::unique_ptr<char[]> exact(new char[262]);
    std::memcpy(exact.get(), full.constData(), 262);
    // Each 0xE9 byte becomes the character U+00E9, one for one, not a multi-byte decoding.
    EXPECT_EQ(VideoServerFrame::Decode(exact.get()).PayloadText(), QString(255, QChar(0xE9)));
}

TEST(VideoServerFrameTest, CameraMaskSumsPowersModulo32) {
    EXPECT_EQ(TqelVideoServerClient::CameraMask({0, 2}), 5);
    // Indexes are taken modulo 32 and summed, not ORed: 32 maps to bit 0 again, so 1 + 1 gives 2.
    EXPECT_EQ(TqelVideoServerClient::CameraMask({0, 32}), 2);
    // 2^31 alone is the sign bit, so the mask is INT32_MIN.
    EXPECT_EQ(TqelVideoServerClient::CameraMask({31}), INT32_MIN);
    EXPECT_EQ(TqelVideoServerClient::CameraMask({}), 0);
    // 2^31 twice wraps to nothing.
    EXPECT_EQ(TqelVideoServerClient::CameraMask({31, 63}), 0);
}

// --- The client against the fake video server ---

// A client connected to the fake video server with a recorder as its callback; counts the bytes
// the client has read so that a test knows when a write has been handled.
class VideoServerLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<TqelVideoServerClient>();
        client->setCallBack(&recorder);
        // Counts every byte the socket hands up; writeAndWait compares this count with its target.
        client->Socket()->setOnRawInput(
            [this](TlpmPort*, uint32_t, const char*, int32_t aSize) { readBytes += aSize; });
        client->Connect(QStringLiteral("127.0.0.1"), fake.port());
        ASSERT_TRUE(fake.waitForConnection());
        // Both sides must agree before a test runs: the fake has accepted and the client reports
        // connected.
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] { return client->Connected(); }));
    }

    // One write of the fake, handled by the client when this returns.
    bool writeAndWait(const QByteArray& aBytes) {
        // The target is taken before sending, so bytes that arrive quickly are still counted
        // toward it.
        const qint64 expected = readBytes + aBytes.size();
        fake.sendRaw(aBytes);
        return qel::ProcessMessagesFor(kPatienceMs, [&] { return readBytes >= expected; });
    }

    // Everything the client sent before the answer to a final echo request; the request goes
    // out with the callback set, so it is answered in any case.
    std::vector<VideoFrame> sentBeforeMarker() {
        constexpr int32_t kMarker = 0x7A7A7A;
        // A row may have cleared the callback; without one the client sends nothing back, as the
        // NothingWithoutCallback row expects.
        client->setCallBack(&recorder);
        const size_t before = fake.received().size();
        // The param 0x7A7A7A differs from every param a row uses, so its echo cannot be mistaken
        // for a row's frame.
        fake.sendRaw(FakeVideoServer::Encode(4, kMarker));
        std::vector<VideoFrame> frames;
        if (!qel::ProcessMessagesFor(kPatienceMs, [&] {
                frames = fake.received();
                // Waits until something new has arrived and the last frame carries the marker; the
                // client answers in order, so earlier sends are already in the list.
                return frames.size() > before && frames.back().Param == kMarker;
            })) {
            ADD_FAILURE() << "no answer to the marker";
            return frames;
        }
        // Removes the marker's echo and the log line for the marker frame, leaving only what the
        // row caused.
        frames.pop_back();
        recorder.Logs.removeLast();
        return frames;
    }

    FakeVideoServer fake;
    VideoCallbackRecorder recorder;
    std::unique_ptr<TqelVideoServerClient> client;
    qint64 readBytes = 0;
};

struct VideoLoopbackCase {
    const char* Name;
    // Null: the client has no callback while the writes are handled.
    bool WithCallback = true;
    std::function<void(TqelVideoServerClient&)> Act;
    // Each one write of the fake; before the last nothing may follow.
    std::vector<QByteArray> Writes;
    // Frames the fake receives, in order, before the marker's answer.
    std::vector<VideoFrame> Sent;
    QStringList Calls;
    // A line that must appear among the logs; empty leaves the text unchecked.
    QString Log;
};

// Every byte becomes its own write, and each is waited on, so the client sees a frame arrive in
// 262 separate reads.
std::vector<QByteArray> VideoBytesOneByOne(const QByteArray& aBytes) {
    std::vector<QByteArray> pieces;
    for (char c : aBytes) {
        pieces.emplace_back(1, c);
    }
    return pieces;
}

const QByteArray kVideoEcho1 = FakeVideoServer::Encode(4, 1);
// Camera index is param minus one as a byte: param 2 gives 1, 0 wraps to 255 and 257 wraps to 0.
const QByteArray kVideoSpeed = FakeVideoServer::SpeedPayload(-127, 0, 7);

// Rows name only the fields they use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const VideoLoopbackCase kVideoLoopbackCases[] = {
    {.Name = "ThreeBytesShortWaitsForTheRest",
     .Writes = {kVideoEcho1.left(259), kVideoEcho1.mid(259)},
     .Sent = {{0x1008, 1, {}}}},
    {.Name = "SplitAtEveryByte",
     .Writes = VideoBytesOneByOne(
         FakeVideoServer::Encode(0x1009, 3, FakeVideoServer::SpeedPayload(10, -20, 3))),
     .Calls = {"PTZSpeed(2,10,-20,3)"}},
    {.Name = "TwoFramesInOneWrite",
     .Writes = {FakeVideoServer::Encode(4, 2) + FakeVideoServer::Encode(4, 3)},
     .Sent = {{0x1008, 2, {}}, {0x1008, 3, {}}}},
    {.Name = "BurstOfFrames",
     .Writes = {FakeVideoServer::Encode(4, 7).repeated(50)},
     .Sent = std::vector<VideoFrame>(50, {0x1008, 7, {}})},
    {.Name = "CameraRequestBeforeAnySet",
     .Writes = {FakeVideoServer::Encode(1, 0)},
     .Sent = {{0x1007, static_cast<int32_t>(0xFFFFFFDF), {}}}},
    {.Name = "CamerasZeroAndTwo",
     .Act =
         [](TqelVideoServerClient& aClient) {
             // Bits 0 and 2: 1 + 4 = 5.
             aClient.EnableCameraIndexes({0, 2});
         },
     .Sent = {{0x1007, 5, {}}}},
    {.Name = "CamerasZeroAndThirtyTwo",
     .Act =
         [](TqelVideoServerClient& aClient) {
             // 32 wraps to bit 0 again, so the sum is 1 + 1 = 2.
             aClient.EnableCameraIndexes({0, 32});
         },
     .Sent = {{0x1007, 2, {}}}},
    {.Name = "CameraRequestAfterSet",
     .Act =
         [](TqelVideoServerClient& aClient) {
             // 2 + 8 = 10, sent once on the set and again when the fake asks with command 1; the
             // request's param 99 does not change the answer.
             aClient.EnableCameraIndexes({1, 3});
         },
     .Writes = {FakeVideoServer::Encode(1, 99)},
     .Sent = {{0x1007, 10, {}}, {0x1007, 10, {}}}},
    {.Name = "RecordingStartAndStop",
     .Act =
         [](TqelVideoServerClient& aClient) {
             // Start and stop go out as 0x1002 and 0x1003, both with param 0.
             aClient.StartRecording();
             aClient.StopRecording();
         },
     .Sent = {{0x1002, 0, {}}, {0x1003, 0, {}}}},
    {.Name = "EchoOfParam",
     .Writes = {FakeVideoServer::Encode(4, 1234)},
     .Sent = {{0x1008, 1234, {}}},
     .Log = "Received: CommandID: 0004 - Param: 004D2 - Payload: 0"},
    {.Name = "EchoOfNegativeParam",
     .Writes = {FakeVideoServer::Encode(4, -1)},
     .Sent = {{0x1008, -1, {}}},
     .Log = "Received: CommandID: 0004 - Param: FFFFFFFF - Payload: 0"},
    {.Name = "SpeedOfCameraTwo",
     .Writes = {FakeVideoServer::Encode(0x1009, 2, kVideoSpeed)},
     .Calls = {"PTZSpeed(1,-127,0,7)"},
     .Log = "Received: CommandID: 1009 - Param: 00002 - Payload: 12"},
    {.Name = "SpeedOfCameraZeroWraps",
     .Writes = {FakeVideoServer::Encode(0x1009, 0, kVideoSpeed)},
     .Calls = {"PTZSpeed(255,-127,0,7)"}},
    {.Name = "SpeedOfCamera257Wraps",
     .Writes = {FakeVideoServer::Encode(0x1009, 257, kVideoSpeed)},
     .Calls = {"PTZSpeed(0,-127,0,7)"}},
    {.Name = "ManualControlOfEveryCamera",
     .Writes = {FakeVideoServer::Encode(6, 0)},
     .Calls = {"ManualControl(0)"}},
    {.Name = "RecordingStartedWithText",
     .Writes = {FakeVideoServer::Encode(0x1002, 3, "Cam 3")},
     .Calls = {"RecordingStarted(2,Cam 3)"}},
    {.Name = "RecordingStartedOfCameraZero",
     .Writes = {FakeVideoServer::Encode(0x1002, 0)},
     .Calls = {"RecordingStarted(-1,)"}},
    {.Name = "UnknownCommandOnlyLogged",
     .Writes = {FakeVideoServer::Encode(0x55, 9, "xyz")},
     .Log = "Received: CommandID: 0055 - Param: 00009 - Payload: 3"},
    {.Name = "NothingWithoutCallback",
     .WithCallback = false,
     .Writes = {FakeVideoServer::Encode(1, 0) + FakeVideoServer::Encode(4, 1234) +
                FakeVideoServer::Encode(6, 0) + FakeVideoServer::Encode(0x1009, 2, kVideoSpeed)}},
};
#pragma GCC diagnostic pop

class VideoServerLoopbackTableTest : public VideoServerLoopbackTest,
                                     public ::testing::WithParamInterface<VideoLoopbackCase> {};

TEST_P(VideoServerLoopbackTableTest, AnswersAndCalls) {
    const VideoLoopbackCase& row = GetParam();
    if (!row.WithCallback) {
        // Cleared before Act and the writes, so both run without a callback and only the marker
        // has one.
        client->setCallBack(nullptr);
    }
    if (row.Act) {
        row.Act(*client);
    }
    for (size_t i = 0; i < row.Writes.size(); ++i) {
        ASSERT_TRUE(writeAndWait(row.Writes[i])) << "write " << i;
        // Before the last write the frame is incomplete, so no call or log may have happened yet.
        if (i + 1 < row.Writes.size()) {
            ASSERT_TRUE(recorder.Calls.isEmpty()) << "after write " << i;
            ASSERT_TRUE(recorder.Logs.isEmpty()) << "after write " << i;
        }
    }
    EXPECT_EQ(sentBeforeMarker(), row.Sent);
    EXPECT_EQ(recorder.Calls, row.Calls);
    // One line per received frame, none for sends while connected.
    qsizetype written = 0;
    for (const QByteArray& bytes : row.Writes) {
        written += bytes.size();
    }
    // One log per whole frame written: TwoFramesInOneWrite writes 524 bytes, so 524 / 262 = 2
    // lines; BurstOfFrames gives 50.
    EXPECT_EQ(recorder.Logs.size(), row.WithCallback ? written / 262 : 0)
        << recorder.Logs.join(u'\n').toStdString();
    // The param is printed in hex, zero-padded to five digits: 1234 is 0x4D2, shown as 004D2,
    // while -1 shows all eight digits, FFFFFFFF.
    if (!row.Log.isEmpty()) {
        EXPECT_TRUE(recorder.Logs.contains(row.Log)) << recorder.Logs.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, VideoServerLoopbackTableTest,
                         ::testing::ValuesIn(kVideoLoopbackCases),
                         [](const auto& anInfo) { return std::string(anInfo.param.Name); });

TEST_F(VideoServerLoopbackTest, LateRecordingReplyReachesCallback) {
    // The fake answers the recording start with param 4 and the text "started", late; param 4
    // becomes camera index 3.
    fake.replyToRecordingStart(4, "started", 200);
    client->StartRecording();
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] { return !recorder.Calls.isEmpty(); }));
    EXPECT_EQ(recorder.Calls, QStringList{"RecordingStarted(3,started)"});
}

TEST_F(VideoServerLoopbackTest, DroppedConnectionComesBack) {
    recorder.States.clear();
    fake.drop();
    // Waits for the fake's second accepted connection, the one the client opens after the drop.
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] { return client->Connected(); }));
    ASSERT_FALSE(recorder.States.empty());
    EXPECT_NE(std::find(recorder.States.begin(), recorder.States.end(), wsClosed),
              recorder.States.end());
    EXPECT_EQ(recorder.States.back(), wsConnected);
    EXPECT_EQ(client->State(), wsConnected);
    // The new connection carries frames as the first did.
    EXPECT_EQ(sentBeforeMarker(), std::vector<VideoFrame>{});
}

TEST_F(VideoServerLoopbackTest, ConnectElsewhereLeavesTheFirstServer) {
    FakeVideoServer second;
    client->Connect(QStringLiteral("127.0.0.1"), second.port());
    // Connecting elsewhere must first close the link to the first fake.
    ASSERT_TRUE(fake.peer().waitForDisconnect());
    ASSERT_TRUE(second.waitForConnection());
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [this] { return client->Connected(); }));
    EXPECT_EQ(client->Port(), second.port());
    EXPECT_EQ(client->IP(), QStringLiteral("127.0.0.1"));
    client->StopRecording();
    ASSERT_TRUE(second.waitForFrames(1));
    EXPECT_EQ(second.received().front(), (VideoFrame{0x1003, 0, {}}));
    // The first fake saw one connection only, so the client did not return to it after the switch.
    EXPECT_EQ(fake.peer().acceptedCount(), 1);
}

TEST_F(VideoServerLoopbackTest, DestroyedClientClosesSilently) {
    recorder.States.clear();
    client.reset();
    ASSERT_TRUE(fake.peer().waitForDisconnect());
    // Runs pending events so that any queued state or log callback would show up before the
    // checks.
    qel::ProcessMessages();
    EXPECT_TRUE(recorder.States.empty());
    EXPECT_TRUE(recorder.Logs.isEmpty());
}

TEST(VideoServerClientTest, UnconnectedClientLogsAndDropsCommands) {
    VideoCallbackRecorder recorder;
    TqelVideoServerClient client;
    client.setCallBack(&recorder);
    // Defaults before any Connect: port 4000, no IP, closed.
    EXPECT_EQ(client.Port(), 4000);
    EXPECT_EQ(client.IP(), QString());
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.State(), wsClosed);

    client.StartRecording();
    client.EnableCameraIndexes({31});
    // Commands while unconnected are only logged with "Send:" and dropped; camera 31 gives the
    // mask 0x80000000.
    EXPECT_EQ(recorder.Logs, (QStringList{"Send: CommandID: 1002 - Param: 00000 - Payload: 0",
                                          "Send: CommandID: 1007 - Param: 80000000 - Payload: 0"}));

    // Nothing stored to reconnect to.
    client.Reconnect();
    qel::ProcessMessages();
    // With no host ever given, Reconnect leaves the client closed and reports no state change.
    EXPECT_EQ(client.State(), wsClosed);
    EXPECT_TRUE(recorder.States.empty());
}

}  // namespace
