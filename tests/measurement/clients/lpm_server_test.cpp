#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <functional>

#include "database/prepare_recording.h"
#include "fakes/misbehaving_peers.h"
#include "foundation/translation.h"
#include "lpm_server_fixture.h"
#include "platform/tick_count.h"
#include "shared/socket_errors.h"
#include "support/test_files.h"

namespace qel::test {
namespace {

// A blocking connection to 127.0.0.1:aPort, made by the kernel before the server accepts it; -1
// when it failed.
int ConnectRaw(quint16 aPort) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// The server closed the connection (after what it sent, if anything); reads what waits.
bool ClosedByPeer(int aSocket) {
    char bytes[4096];
    for (;;) {
        const ssize_t read = ::recv(aSocket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (read == 0) {
            return true;
        }
        if (read < 0) {
            return errno == ECONNRESET;
        }
    }
}

// One live sample, written by hand from the wire layout.
TEST_F(LPMServerTest, ClientIsGreetedWithVersionAndGetsOnlyLaterSamplesByteForByte) {
    auto client = Connect();
    const QByteArray greeting = client->messagesOfType(msg::ProtocolVersion).front();
    EXPECT_EQ(greeting, QByteArray::fromHex("630000000c00000013000000"));

    Feed(3);  // before live data: never sent
    LiveData(*client, 1);
    RqelPositionRec position = RqelPositionRec::Create();
    position.TimeStampInMS = 1000;
    position.AntennaID = 0x0102;
    position.Quality = 0x0304;
    position.XinMM = -2;
    position.YinMM = 0x01020304;
    position.ZinMM = 5;
    position.DistanceInMM = 6;
    position.SpeedInMMS = 0x0708;
    position.AccelInMMss = -3;
    position.Telemetry.setType_(0x3C);
    position.Telemetry.setCRC(0xAB);
    position.Telemetry.setData(0x1234);
    server->PositionDataRecevied(&control, position);
    Tick();

    const std::vector<QByteArray> updates = client->messagesOfType(msg::Update);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front(), QByteArray::fromHex("0a0000002c00000001000000"
                                                   "10270000020104 03feffffff04030201"
                                                   "05000000060000000807fdff3cab3412"));
    // A tick without a new sample sends nothing.
    Tick();
    EXPECT_EQ(client->messagesOfType(msg::Update).size(), 1u);
    EXPECT_EQ(server->Client(0)->LastLPMTimestamp(), 10000u);
}

TEST_F(LPMServerTest, RingWrapReachesClientInOneMessageAndRecorderOnce) {
    auto client = Connect();
    Feed(29990, 7, 0);
    LiveData(*client, 1);
    ASSERT_EQ(server->Client(0)->LastSampleSent(), 29990);
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    ASSERT_EQ(server->Recorder()->LastSampleRecorded(), 29990);

    Feed(11 + 5, 7, 100000);  // 29990..30000, then 0..4
    EXPECT_EQ(server->SampleBufWritePos(), 5);
    Tick();

    const std::vector<QByteArray> updates = client->messagesOfType(msg::Update);
    ASSERT_EQ(updates.size(), 1u);
    std::vector<int32_t> expected;
    for (int i = 0; i < 16; ++i) {
        expected.push_back(100000 + i);
    }
    EXPECT_EQ(Xs(FakeClientProgram::decodeSamples(updates.front())), expected);
    EXPECT_EQ(server->Recorder()->SampleCount(), 16);
    EXPECT_EQ(server->Recorder()->LastSample().XinMM(), 100015);
    EXPECT_EQ(server->Recorder()->LastSampleRecorded(), 5);
    Tick();
    EXPECT_EQ(server->Recorder()->SampleCount(), 16);
}

TEST_F(LPMServerTest, StateTwoContinuesWhereTheClientStandsAndOffStopsSamples) {
    Feed(3, 7, 1);
    auto client = Connect();
    LiveData(*client, 2);  // a fresh client stands at entry 0
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{1, 2, 3}));

    LiveData(*client, 0);
    EXPECT_EQ(owner.Deactivations, 1);
    Feed(2, 7, 10);
    Tick();
    LiveData(*client, 2);  // continues after the last sample it got
    Feed(1, 7, 20);
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{1, 2, 3, 10, 11, 20}));
}

TEST_F(LPMServerTest, RestrictedAccessShowsOnlyWhatIsMadeVisible) {
    ServerConfig()->setRestrictAccess(true);
    auto client = Connect();
    LiveData(*client, 1);
    server->Client(0)->setUserName(QStringLiteral("coach"));
    Feed(2, 7);
    Feed(2, 8, 50);
    Tick();
    EXPECT_TRUE(client->messagesOfType(msg::Update).empty());

    server->VisibleToChanged(QStringLiteral("coach"), 7);
    server->VisibleToChanged(QStringLiteral("all clients"), 16384);  // outside the table
    Feed(1, 7, 10);
    Feed(1, 8, 60);
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{10}));

    server->VisibleToChanged(QStringLiteral("all clients"), 8);
    server->VisibleToChanged(QStringLiteral("someone else"), 7);
    Feed(1, 7, 20);
    Feed(1, 8, 70);
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{10, 70}));
}

// The operator picks "all clients" in the language of the window; restricted access then lets
// every live client see that transponder.
struct AllClientsInLanguage {
    const char* Language;
    const char* Text;
};

class LPMServerAllClientsTest : public LPMServerTest,
                                public ::testing::WithParamInterface<AllClientsInLanguage> {
protected:
    void TearDown() override {
        UseLanguage(QStringLiteral("en"));
        LPMServerTest::TearDown();
    }
};

TEST_P(LPMServerAllClientsTest, TranslatedChoiceMakesTheTransponderVisibleToEveryone) {
    SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    UseLanguage(QString::fromLatin1(GetParam().Language));
    ServerConfig()->setRestrictAccess(true);
    auto client = Connect();
    LiveData(*client, 1);
    server->Client(0)->setUserName(QStringLiteral("coach"));

    server->VisibleToChanged(QString::fromUtf8(GetParam().Text), 7);
    Feed(1, 7, 10);
    Feed(1, 8, 20);
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{10}));
}

INSTANTIATE_TEST_SUITE_P(Languages, LPMServerAllClientsTest,
                         ::testing::Values(AllClientsInLanguage{"en", "all clients"},
                                           AllClientsInLanguage{"nl", "alle clients"},
                                           AllClientsInLanguage{"de", "alle Clients"},
                                           AllClientsInLanguage{"ru", "все клиенты"}),
                         [](const auto& anInfo) { return std::string(anInfo.param.Language); });

TEST_F(LPMServerTest, AntennaOutsideTheTableIsNeverSent) {
    auto client = Connect();
    LiveData(*client, 1);
    Feed(1, 16384, 1);
    Feed(1, 65535, 2);
    Feed(1, 16383, 3);
    Tick();
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{3}));
}

TEST_F(LPMServerTest, RecordingPastItsDurationStopsAtNextTickInOrder) {
    // The duration runs on the monotonic tick: a wall-clock jump changes nothing.
    FakeTickSource tick;
    ScopedTickSource scopedTick{tick};
    auto client = Connect();
    server->StartRecording(1, true);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    EXPECT_TRUE(server->BallTrackingVideoRecording());
    ASSERT_TRUE(client->waitForMessages(msg::VideoRecording));

    // A second start changes nothing, not even the duration.
    server->StartRecording(5, false);
    ProcessMessagesFor(50);
    EXPECT_EQ(server->Recorder()->MaxRecordingTimeInMin(), 1);
    EXPECT_EQ(client->messagesOfType(msg::VideoRecording).size(), 1u);

    EXPECT_EQ(server->RemainingRecordingTimeInMS(), 60000);
    clock.Advance(3600000);
    tick.Advance(59999);
    Tick();
    EXPECT_TRUE(server->Recording());
    EXPECT_EQ(server->RemainingRecordingTimeInMS(), 1);
    owner.Calls.clear();
    tick.Advance(1);
    Tick();
    EXPECT_FALSE(server->Recording());
    ASSERT_TRUE(client->waitForMessages(msg::VideoRecording, 2));
    EXPECT_EQ(client->messagesOfType(msg::VideoRecording).back(),
              QByteArray::fromHex("110000000900000000"));
    const QStringList expected{
        QStringLiteral("log TqelLPMServer.SetRecording: Recording: 0"),
        QStringLiteral("log TqelRecorder.StopRecording: Begin"),
        QStringLiteral("log TqelRecorder.StopRecording: Freeing dataset"),
        QStringLiteral("log TqelRecorder.StopRecording: End"),
        QStringLiteral("log TqelLPMServer.SetRecording: FCallbacks.ServerRecordingStarted"),
        QStringLiteral("ServerRecordingStarted 0"),
        QStringLiteral("log TqelLPMServer.SetRecording: RecordingState"),
        QStringLiteral("log TqelLPMServer.SetRecording: Recording: End"),
        // The dataset is written and freed after the stop, off the main thread.
        QStringLiteral("log TqelRecorder.StopRecording: Dataset freed")};
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !server->Recorder()->SavingDataset(); }));
    EXPECT_EQ(owner.Calls, expected);
}

TEST_F(LPMServerTest, StopRecordingSendsRecordingOffThenMeasurementState) {
    auto client = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    server->StopRecording();
    EXPECT_FALSE(server->Recording());
    ASSERT_TRUE(client->waitForMessages(msg::MeasurementStateChanged));
    std::vector<int32_t> types;
    for (const QByteArray& message : client->messages()) {
        types.push_back(qFromLittleEndian<int32_t>(message.constData()));
    }
    EXPECT_EQ(types, (std::vector<int32_t>{msg::ProtocolVersion, msg::VideoRecording,
                                           msg::VideoRecording, msg::MeasurementStateChanged}));
}

// A wait in the start's callback lets a stop in: the stop holds, and the clients hear it last.
TEST_F(LPMServerTest, AStopInsideTheStartsCallbackEndsTheStart) {
    auto client = Connect();
    bool stopInside = true;
    owner.OnRecordingStarted = [&](bool aRecordingOn) {
        if (aRecordingOn && std::exchange(stopInside, false)) {
            server->StopRecording();
        }
    };
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !stopInside; }));
    EXPECT_FALSE(server->Recording());
    // Sent in order: once the marker has come, everything sent before it has.
    server->SendMessage(emtDebug, QStringLiteral("marker"));
    ASSERT_TRUE(client->waitForMessages(msg::EventMessageText));
    EXPECT_EQ(client->videoRecordingStates(), std::vector<bool>({false}));
    EXPECT_EQ(owner.NonLogCalls(),
              QStringList({"ServerRecordingStarted 1", "ServerRecordingStarted 0"}));

    // The next start runs whole.
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    ASSERT_TRUE(client->waitForMessages(msg::VideoRecording, 2));
    EXPECT_EQ(client->videoRecordingStates(), std::vector<bool>({false, true}));
}

TEST_F(LPMServerTest, PreparationRegistersTranspondersAndSkipsRefusedAntenna) {
    TqelPrepareRecording preparation(nullptr);
    preparation.setPrcID(12);
    struct Row {
        int32_t antenna;
        bool enabled;
        const char* vest;
        const char* name;
        const char* mac;
    };
    const Row rows[] = {{301, true, "V1", "Anna", "aa:01"},
                        {16384, true, "V2", "Ben", "aa:02"},
                        {302, false, "V3", "Cleo", "aa:03"}};
    int tp = 1;
    for (const Row& row : rows) {
        TqelPrepareTransponder* prepared = preparation.AddTranponder(-1);
        prepared->setTPid(tp++);
        prepared->setAntennaID(row.antenna);
        prepared->setEnabled(row.enabled);
        prepared->setVestID(QString::fromLatin1(row.vest));
        prepared->setAthleteName(QString::fromLatin1(row.name));
        prepared->setShortcutChar(QStringLiteral("s"));
        prepared->setMacAddress(QString::fromLatin1(row.mac));
    }
    server->SetPreparation(&control, &preparation);

    TqelAntennaList* list = server->AntennaList();
    ASSERT_EQ(list->Count(), 2);
    const TqelAntennaData* anna = list->ItemByAntennaID(301);
    const TqelAntennaData* cleo = list->ItemByAntennaID(302);
    ASSERT_TRUE(anna && cleo);
    EXPECT_EQ(anna->Enabled(), 1);
    EXPECT_EQ(cleo->Enabled(), 0);
    EXPECT_EQ(anna->AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(cleo->VestID(), QStringLiteral("V3"));
    EXPECT_EQ(cleo->MacAddress(), QStringLiteral("aa:03"));
    EXPECT_EQ(cleo->TPid(), 3);
    EXPECT_EQ(server->Recorder()->PreparationID(), 12);
}

TEST_F(LPMServerTest, FirstDataTimeStampAndMidnight) {
    // Across midnight the newest position keeps advancing.
    clock.Set(EncodeDateTime(2026, 12, 11, 23, 59, 59, 990));
    Feed(1);
    EXPECT_EQ(server->TimestampLastPositionMS(), 86399990);
    EXPECT_EQ(server->LastTimestampReceived(), 86399990);
    clock.Advance(20);
    Feed(1);
    EXPECT_EQ(server->TimestampLastPositionMS(), 10);
    EXPECT_EQ(server->LastTimestampReceived(), 10);

    // The first position after Clear sets the first data time stamp.
    server->Clear();
    clock.Set(EncodeDateTime(2026, 12, 12, 12, 0, 0, 0));
    Feed(1);
    EXPECT_EQ(server->FirstTimeStampDataMS(), 43200000);

    // Exactly at midnight it stays 0; the next position synchronises again.
    server->Clear();
    clock.Set(EncodeDateTime(2026, 12, 13, 0, 0, 0, 0));
    Feed(1);
    EXPECT_EQ(server->FirstTimeStampDataMS(), 0);
    EXPECT_EQ(server->OffsetMessurmentRestartedInMS(), 0u);
    clock.Advance(20);
    Feed(1);
    EXPECT_EQ(server->FirstTimeStampDataMS(), 20);
    EXPECT_EQ(server->OffsetMessurmentRestartedInMS(), 20u);
}

TEST_F(LPMServerTest, CorruptFrameClosesOnlyThatClient) {
    auto good = Connect();
    auto bad = Connect();
    LiveData(*good, 1);
    LiveData(*bad, 1);
    bad->sendCorruptFrame();
    ASSERT_TRUE(bad->peer().waitForDisconnect());
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    Feed(2, 7, 1);
    Tick();
    EXPECT_EQ(Xs(good->samples()), (std::vector<int32_t>{1, 2}));
    // The closed client had live data, but another still has it.
    EXPECT_EQ(owner.Deactivations, 0);
}

TEST_F(LPMServerTest, SplitRequestIsHandledWhole) {
    auto client = Connect();
    client->sendLiveData(1, {3, 5, 1});
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->NumberClientsLiveData() == 1; }));
}

TEST_F(LPMServerTest, LastLiveClientLeavingDeactivatesOnce) {
    auto first = Connect();
    auto second = Connect();
    LiveData(*first, 1);
    LiveData(*second, 2);
    second->sendLiveData(0);
    second->disconnect();  // between the request and anything the server may answer
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    EXPECT_EQ(owner.Deactivations, 0);
    first->disconnect();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 0; }));
    EXPECT_EQ(owner.Deactivations, 1);
    EXPECT_TRUE(owner.Calls.contains(QStringLiteral("log TqelLPMServer.onClientDisconnect: End")));
}

TEST_F(LPMServerTest, ClientThatStopsReadingIsClosed) {
    auto slow = Connect();
    auto fast = Connect();
    slow->send(Encoded(
        [](QBuffer& aDatagram) { TqelProtocol::encodeAuthenticatedUser(aDatagram, "Coach"); }));
    LiveData(*slow, 1);
    LiveData(*fast, 1);
    slow->stopReading();
    // Far more than the cap of unsent bytes plus what the kernel buffers hold.
    for (int round = 0; round < 60 && server->ClientCount() == 2; ++round) {
        Feed(20000, static_cast<uint16_t>(round), 0);
        server->UpdateTimerTimer();
        ProcessMessagesFor(20);
    }
    EXPECT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    EXPECT_TRUE(fast->peer().isConnected());
    // One line says who was cut off and why.
    const QStringList cutOff = owner.Calls.filter(QStringLiteral("does not read"));
    ASSERT_EQ(cutOff.size(), 1) << owner.Calls.join(u'\n').toStdString();
    for (const char* part : {"127.0.0.1", "\"Coach\"", "8388608"})
        EXPECT_TRUE(cutOff[0].contains(QLatin1String(part))) << cutOff[0].toStdString();
}

// Beyond a cap of clients that logged in a connection is closed unanswered, logged once per
// burst; the clients within it are served, and a place that frees up takes the next client.
TEST_F(LPMServerTest, ConnectionsBeyondTheCapAreClosedAndTheOthersServed) {
    server->setClientLimits(2, TqelLPMServer::kDefaultMessageTimeoutMs);
    auto first = Connect();
    auto second = Connect();
    Login(*first);
    Login(*second);
    std::vector<std::unique_ptr<FakeClientProgram>> refused;
    for (int i = 0; i < 3; ++i) {
        refused.push_back(std::make_unique<FakeClientProgram>());
        ASSERT_TRUE(refused.back()->connectTo(port));
    }
    for (auto& client : refused) {
        ASSERT_TRUE(client->peer().waitForDisconnect());
        EXPECT_TRUE(client->messages().empty());
    }
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 2; }));
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("more than 2 client connections")).size(), 1);
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("onClientConnect: Begin")).size(), 2);
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("onClientDisconnect: Begin")).size(), 0);

    LiveData(*first, 1);
    Feed(1, 7, 5);
    Tick();
    EXPECT_EQ(Xs(first->samples()), std::vector<int32_t>{5});
    second->disconnect();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    auto third = Connect();
    EXPECT_TRUE(third->peer().isConnected());
}

// A client that announces a large message and stops half-way is closed once the time-out has
// passed since its first bytes, and its buffer goes with it; an idle client and one whose message
// completes in pieces stay.
TEST_F(LPMServerTest, MessageThatStopsHalfWayClosesItsConnectionAfterTheTimeOut) {
    constexpr uint32_t kTimeOutMs = 1000;
    server->setClientLimits(TqelLPMServer::kDefaultMaxClients, kTimeOutMs);
    auto idle = Connect();
    auto pieces = Connect();
    auto stalled = Connect();
    pieces->sendLiveData(1, {2, 3, 4});
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->NumberClientsLiveData() == 1; }));
    QByteArray announced(8, '\0');
    qToLittleEndian<int32_t>(msg::EventFromWeb, announced.data());
    qToLittleEndian<int32_t>(4 * 1024 * 1024, announced.data() + 4);
    stalled->send(announced + QByteArray(1024 * 1024, 'x'));
    ASSERT_TRUE(stalled->peer().waitForDisconnect(5000 + kTimeOutMs));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 2; }));
    const QStringList closed = owner.Calls.filter(QStringLiteral("not complete"));
    ASSERT_EQ(closed.size(), 1) << owner.Calls.join(u'\n').toStdString();
    EXPECT_TRUE(closed[0].contains(QStringLiteral("from 127.0.0.1 not complete after 1000 ms")))
        << closed[0].toStdString();
    ProcessMessagesFor(static_cast<int>(kTimeOutMs));
    EXPECT_TRUE(idle->peer().isConnected());
    EXPECT_TRUE(pieces->peer().isConnected());
    EXPECT_EQ(server->NumberClientsLiveData(), 1);
}

// A port of the full size and a client logged in with live data.
class LPMServerFullPortTest : public LPMServerTest {
protected:
    void SetUp() override {
        LPMServerTest::SetUp();
        live = Connect();
        Login(*live);
        LiveData(*live, 1);
    }
    // Until the connections beside the live client fill the port and aDone holds.
    bool WaitUntilFull(const std::function<bool()>& aDone = [] { return true; }) {
        return ProcessMessagesFor(kPatienceMs, [&] {
            return server->ClientCount() == TqelLPMServer::kDefaultMaxClients && aDone();
        });
    }
    int IdentifiedClients() const {
        int count = 0;
        for (int i = 0; i < server->ClientCount(); ++i) {
            count += server->Client(i) && server->Client(i)->Identified() ? 1 : 0;
        }
        return count;
    }

    // Three clients that connect and log in one after another; after each, the holders closed to
    // make room come back and take their turns a full port's worth of times.
    std::vector<std::unique_ptr<FakeClientProgram>> ClientsThatLogInWhile(
        const ReconnectingTcpPeers& aHolders) {
        std::vector<std::unique_ptr<FakeClientProgram>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(Connect());
            Login(*clients.back());
            const int before = aHolders.Connections();
            EXPECT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
                return aHolders.Connections() >= before + TqelLPMServer::kDefaultMaxClients;
            }));
        }
        return clients;
    }

    std::unique_ptr<FakeClientProgram> live;
};

QByteArray Header(int32_t aType) {
    QByteArray bytes(TqelProtocol::kHeaderSize, '\0');
    qToLittleEndian<int32_t>(aType, bytes.data());
    qToLittleEndian<int32_t>(TqelProtocol::kHeaderSize, bytes.data() + 4);
    return bytes;
}

// Any request of the protocol that decodes identifies a client, a login or not, and keeps its
// place however long it stays. Connections that send nothing, a type the server does not know or
// a login without its fields give their places to newcomers, the oldest first; once only
// identified clients are left, a newcomer is closed unanswered.
TEST_F(LPMServerFullPortTest, AnyValidRequestKeepsAPlaceAndOnlyTheOthersMakeRoom) {
    std::vector<std::unique_ptr<SilentTcpPeers>> holders;
    holders.push_back(
        std::make_unique<SilentTcpPeers>(port, 1, Header(msg::GetLastSendLPMTimestamp)));
    holders.push_back(std::make_unique<SilentTcpPeers>(port, TqelLPMServer::kDefaultMaxClients - 4,
                                                       Header(0xEE)));
    holders.push_back(std::make_unique<SilentTcpPeers>(port, 1, Header(msg::AuthenticatedUser)));
    holders.push_back(std::make_unique<SilentTcpPeers>(port, 1, QByteArray()));
    ASSERT_TRUE(WaitUntilFull([&] {
        return std::all_of(holders.begin(), holders.end(),
                           [](auto& aPeers) { return aPeers->Sent(); });
    }));

    std::vector<std::unique_ptr<FakeClientProgram>> newcomers;
    while (newcomers.size() < static_cast<size_t>(TqelLPMServer::kDefaultMaxClients)) {
        auto newcomer = std::make_unique<FakeClientProgram>();
        ASSERT_TRUE(newcomer->connectTo(port));
        // A refused one is closed without the greeting.
        ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
            return !newcomer->messagesOfType(msg::ProtocolVersion).empty() ||
                   !newcomer->peer().isConnected();
        }));
        if (!newcomer->peer().isConnected()) {
            break;
        }
        Login(*newcomer);
        newcomers.push_back(std::move(newcomer));
    }
    // Every holder but the one that asked for the time stamp made room.
    EXPECT_EQ(newcomers.size(), static_cast<size_t>(TqelLPMServer::kDefaultMaxClients - 2));
    ASSERT_TRUE(ProcessMessagesFor(
        kPatienceMs, [&] { return server->ClientCount() == TqelLPMServer::kDefaultMaxClients; }));
    EXPECT_EQ(IdentifiedClients(), TqelLPMServer::kDefaultMaxClients);
    EXPECT_TRUE(live->peer().isConnected());
    EXPECT_EQ(server->NumberClientsLiveData(), 1);
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("more than 32 client connections")).size(), 1);
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("onClientDisconnect: Begin")).size(), 0);
}

// A connection that sent its login is never the one that makes room, even when the login still
// waits in its socket as newcomers are accepted: every connection the listener has waiting is
// accepted before the older connections' input would be read by the event loop.
TEST_F(LPMServerFullPortTest, AConnectionWhoseLoginWaitsToBeReadIsNotClosedForANewcomer) {
    std::vector<int> holders;
    std::vector<int> newcomers;
    const auto closeAll = qScopeGuard([&] {
        for (const int socket : holders) {
            ::close(socket);
        }
        for (const int socket : newcomers) {
            ::close(socket);
        }
    });
    for (int i = 1; i < TqelLPMServer::kDefaultMaxClients; ++i) {
        holders.push_back(ConnectRaw(port));
        ASSERT_GE(holders.back(), 0);
    }
    ASSERT_TRUE(WaitUntilFull());
    // No pass of the event loop from here until every login and newcomer waits in the kernel.
    const QByteArray login = Encoded([](QBuffer& aDatagram) {
        TqelProtocol::encodeAuthenticatedUser(aDatagram, QStringLiteral("Holder"));
    });
    for (const int socket : holders) {
        ASSERT_EQ(::send(socket, login.constData(), login.size(), MSG_NOSIGNAL), login.size());
    }
    for (int i = 0; i < 8; ++i) {
        newcomers.push_back(ConnectRaw(port));
        ASSERT_GE(newcomers.back(), 0);
    }
    ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
        return std::all_of(newcomers.begin(), newcomers.end(), ClosedByPeer) &&
               IdentifiedClients() == TqelLPMServer::kDefaultMaxClients;
    })) << IdentifiedClients();
    EXPECT_EQ(server->ClientCount(), TqelLPMServer::kDefaultMaxClients);
    EXPECT_FALSE(std::any_of(holders.begin(), holders.end(), ClosedByPeer));
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("to make room")).size(), 0);
}

// Connections that never log in and connect again as soon as they are closed keep the port full
// beside the live client. Each new client still gets in, in place of the oldest of them, and
// keeps its place once logged in while they go on taking turns; the line says why they went.
TEST_F(LPMServerFullPortTest, ConnectionsThatReconnectAtOnceKeepNoClientOut) {
    ReconnectingTcpPeers holders(port, TqelLPMServer::kDefaultMaxClients - 1);
    ASSERT_TRUE(WaitUntilFull());

    const auto clients = ClientsThatLogInWhile(holders);
    for (const auto& client : clients) {
        EXPECT_TRUE(client->peer().isConnected());
    }
    Feed(1, 7, 5);
    Tick();
    EXPECT_EQ(Xs(live->samples()), std::vector<int32_t>{5});

    const QStringList closed = owner.Calls.filter(QStringLiteral("sent no request"));
    ASSERT_EQ(closed.size(), 1) << owner.Calls.join(u'\n').toStdString();
    EXPECT_TRUE(closed[0].contains(QStringLiteral(
        "1 client connection closed that sent no request, to make room for a new one, the last "
        "from 127.0.0.1")))
        << closed[0].toStdString();
}

// A full port reads the request that waits on a connection without one before it closes that one
// for a newcomer, and a handler may let events run (a logout stops the measurement, which tells
// every client). A newcomer that leaves meanwhile is neither served nor refused; a connection
// whose request is being handled is not closed for one that comes meanwhile, which is refused
// as the port is full of clients that sent a request; and a newcomer let in gets its greeting
// first, nothing that went to every client before it.
TEST_F(LPMServerTest, ANewcomerThatComesOrGoesWhileAWaitingRequestIsHandledTakesNoPlace) {
    std::vector<std::unique_ptr<FakeClientProgram>> clients;
    for (int i = 1; i < TqelLPMServer::kDefaultMaxClients; ++i) {
        clients.push_back(Connect());
        Login(*clients.back());
    }
    const QByteArray logout =
        Encoded([](QBuffer& aDatagram) { TqelProtocol::encodeLogout(aDatagram); });
    const auto logged = [&](const QString& aText) { return owner.Calls.filter(aText).size(); };
    const auto sendLogout = [&](int aSocket) {
        return ::send(aSocket, logout.constData(), logout.size(), MSG_NOSIGNAL) == logout.size();
    };
    // The first bytes that came to aSocket, without reading them.
    const auto firstBytes = [](int aSocket, size_t aCount) {
        QByteArray bytes(static_cast<qsizetype>(aCount), '\0');
        const ssize_t got = ::recv(aSocket, bytes.data(), aCount, MSG_PEEK | MSG_DONTWAIT);
        return bytes.left(got < 0 ? 0 : got);
    };
    enum class Newcomer { Leaves, Comes, GetsIn };
    const struct {
        const char* Name;
        Newcomer Kind;
    } cases[] = {
        {"the newcomer leaves while the logout it made read is handled", Newcomer::Leaves},
        {"a newcomer comes while the logout is handled", Newcomer::Comes},
        {"the newcomer takes the place of a silent one after the logout told every client",
         Newcomer::GetsIn},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        owner.Calls.clear();
        owner.Deactivations = 0;
        int newcomer = -1;
        int silent = -1;
        int holder = -1;
        const auto closeAll = qScopeGuard([&] {
            ::close(holder);
            ::close(silent);
            ::close(newcomer);
        });
        if (testCase.Kind == Newcomer::GetsIn) {
            // A place for the silent one.
            clients.pop_back();
            ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
                return server->ClientCount() == TqelLPMServer::kDefaultMaxClients - 2;
            }));
        }
        holder = ConnectRaw(port);
        ASSERT_GE(holder, 0);
        switch (testCase.Kind) {
            case Newcomer::Leaves:
                // No pass of the event loop until all wait in the kernel: they are accepted in
                // one pass, and room for the newcomer is made before the holder's logout would
                // be read.
                ASSERT_TRUE(sendLogout(holder));
                newcomer = ConnectRaw(port);
                owner.OnDeactivate = [&] {
                    ::close(std::exchange(newcomer, -1));
                    EXPECT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
                        return logged(QStringLiteral("onClientDisconnect: End")) == 1;
                    }));
                };
                break;
            case Newcomer::Comes:
                ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
                    return server->ClientCount() == TqelLPMServer::kDefaultMaxClients;
                }));
                owner.OnDeactivate = [&] {
                    newcomer = ConnectRaw(port);
                    EXPECT_TRUE(
                        ProcessMessagesFor(kPatienceMs, [&] { return ClosedByPeer(newcomer); }));
                };
                ASSERT_TRUE(sendLogout(holder));
                break;
            case Newcomer::GetsIn:
                ASSERT_TRUE(sendLogout(holder));
                silent = ConnectRaw(port);
                newcomer = ConnectRaw(port);
                owner.OnDeactivate = [&] { server->SendMeasurementState(imsIdle, 0); };
                break;
        }
        ASSERT_TRUE(ProcessMessagesFor(
            kPatienceMs, [&] { return logged(QStringLiteral("handleLogout: End")) == 1; }));
        owner.OnDeactivate = nullptr;

        EXPECT_EQ(owner.Deactivations, 1);
        EXPECT_FALSE(ClosedByPeer(holder));
        // The silent one's close may take a turn.
        EXPECT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
            return server->ClientCount() == TqelLPMServer::kDefaultMaxClients;
        })) << server->ClientCount();
        // Served: the holder, and the newcomer let in; closed for it: the silent one.
        const bool getsIn = testCase.Kind == Newcomer::GetsIn;
        EXPECT_EQ(logged(QStringLiteral("onClientConnect: Begin")), getsIn ? 3 : 1);
        EXPECT_EQ(logged(QStringLiteral("sent no request")), getsIn ? 1 : 0);
        EXPECT_EQ(logged(QStringLiteral("new ones are closed")),
                  testCase.Kind == Newcomer::Comes ? 1 : 0)
            << owner.Calls.join(u'\n').toStdString();
        if (getsIn) {
            ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
                return firstBytes(newcomer, 12).size() == 12 && ClosedByPeer(silent);
            }));
            EXPECT_EQ(firstBytes(newcomer, 12), QByteArray::fromHex("630000000c00000013000000"));
        }
        ::close(std::exchange(holder, -1));
        ::close(std::exchange(newcomer, -1));
        ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] {
            return server->ClientCount() == static_cast<int>(clients.size());
        }));
    }
}

// Connections that never send a valid request make room for newcomers however they keep bytes
// waiting: one that sends each message of a type the server does not know with the first byte of
// the next, and one that trickles a message until the time-out closes it and connects again at
// once. Each new client still gets in, in place of the oldest of them, and keeps its place once
// logged in while they go on taking turns.
TEST_F(LPMServerFullPortTest, BytesWaitingWithoutAValidRequestKeepNoClientOut) {
    using namespace std::chrono_literals;
    constexpr uint32_t kTimeOutMs = 1000;
    server->setClientLimits(TqelLPMServer::kDefaultMaxClients, kTimeOutMs);
    const QByteArray unknown = Header(0xEE);
    // 64 bytes announced, a byte each tenth of a second: never whole within the time-out.
    QByteArray announced = Header(0xEE);
    qToLittleEndian<int32_t>(64, announced.data() + 4);
    const struct {
        const char* Name;
        ReconnectingTcpPeers::Trickle Trickle;
    } cases[] = {
        {"unknown messages, each with the first byte of the next",
         {unknown + unknown.left(1), unknown.mid(1) + unknown.left(1), 200ms}},
        {"a message trickled until the time-out closes it", {announced, QByteArray(1, 'x'), 100ms}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        {
            ReconnectingTcpPeers holders(port, TqelLPMServer::kDefaultMaxClients - 1,
                                         testCase.Trickle);
            ASSERT_TRUE(WaitUntilFull());
            const auto clients = ClientsThatLogInWhile(holders);
            for (const auto& client : clients) {
                EXPECT_TRUE(client->peer().isConnected());
            }
            EXPECT_TRUE(live->peer().isConnected());
        }
        // The clients of this case and the holders are gone: the next case begins as this one.
        ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] { return server->ClientCount() == 1; }));
    }
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// A port held by another listener: the second try fails too, and that is reported, not hidden.
TEST(LPMServerStartTest, PortInUseRaisesAfterTheRetry) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    ServerConfig()->setServerPort(QString::number(holder.serverPort()));
    FakeServerOwner owner;
    TqelLPMServer server;
    server.setCallback(&owner);
    EXPECT_THROW(server.start(), ESocketException);
    EXPECT_EQ(owner.Calls.filter(QStringLiteral("retrying")).size(), 1);
    ServerConfig()->setServerPort(QStringLiteral("2378"));
}

}  // namespace
}  // namespace qel::test
