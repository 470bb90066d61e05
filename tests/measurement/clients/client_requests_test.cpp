/*
 * Drives the measurement server's handling of client messages over real loopback connections,
 * using the LPMServerTest fixture and its fake owner, which records calls as text. Helpers build
 * frames by hand (little-endian type, total length including the header, then payload) or with the
 * protocol's own encoders, so tests can cut, rewrite or stack messages in one write. Requests
 * handled in the socket event are answered at once, while others are posted and run after the
 * event loop turns; hence the waits with ProcessMessagesFor and Settle. Malformed or refused input
 * must be dropped, counted and logged, with no crash report and no disconnect.
 */
#include <QThread>
#include <QtEndian>
#include <bit>

#include "lpm_server_fixture.h"
#include "measurement/clients/client_requests.h"
#include "model/blocks/handball_phase.h"
#include "model/dataset/dataset.h"
#include "model/field/field_bytes.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// Little-endian writers of fixed width, matching how the protocol lays down integers and doubles.
QByteArray Le16(uint16_t aValue) {
    QByteArray bytes(2, '\0');
    qToLittleEndian<uint16_t>(aValue, bytes.data());
    return bytes;
}

QByteArray Le32(uint32_t aValue) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<uint32_t>(aValue, bytes.data());
    return bytes;
}

QByteArray Le64(uint64_t aValue) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<uint64_t>(aValue, bytes.data());
    return bytes;
}

// The length field counts the header too: a 4-byte payload gives kHeaderSize + 4.
QByteArray Frame(int32_t aType, const QByteArray& aPayload) {
    return Le32(static_cast<uint32_t>(aType)) +
           Le32(static_cast<uint32_t>(TqelProtocol::kHeaderSize + aPayload.size())) + aPayload;
}

// A stream string in its UTF-16 form: the count with bit 31 set, then the code units.
QByteArray StreamString(const QString& aText) {
    // A three-character text gives 4 + 3 * 2 = 10 bytes.
    QByteArray bytes = Le32(0x80000000u | static_cast<uint32_t>(aText.size()));
    for (const QChar c : aText) {
        bytes += Le16(c.unicode());
    }
    return bytes;
}

// Message 72 as the server encodes it: a transponder without dataset, properties only.
QByteArray TransponderMessage(uint16_t anAntennaID, const QString& aName) {
    // Encoded with the server's own encoder, so forwarded copies can be compared byte for byte.
    TqelTransponderData transponder(nullptr, false);
    transponder.setAntenna1ID(anAntennaID);
    transponder.setAthleteName(aName);
    QBuffer message;
    message.open(QIODevice::ReadWrite);
    TqelProtocol::encodeTransponderToClients(message, &transponder);
    return message.data();
}

// Message 72 with a version-110 block of the same values, laid down by the block's gates (no
// system and external ids yet); aPropertiesOnly false announces sample arrays.
QByteArray TransponderMessage110(uint16_t anAntennaID, const QString& aName,
                                 bool aPropertiesOnly = true) {
    QByteArray payload;
    payload += char(110);
    payload += char(1);
    payload += Le32(0) + StreamString({}) + Le16(anAntennaID) + Le16(0) + Le16(0) + Le16(0);
    payload += char(roleAthlete);
    payload += Le32(0) + StreamString(aName) + StreamString({}) + Le32(255);
    payload += char(1);
    payload += Le32(220);
    for (double value : {7.0, 7.0, 7.0}) {
        payload += Le64(std::bit_cast<uint64_t>(value));
    }
    payload += Le32(0);
    for (double value : {0.0, 0.0, 4.0, 0.0}) {
        payload += Le64(std::bit_cast<uint64_t>(value));
    }
    payload += Le32(0) + Le32(2) + StreamString({});
    payload += char(0);
    payload += char(0);
    payload += char(aPropertiesOnly ? 1 : 0);
    return Frame(msg::TransponderToClients, payload);
}

// A match of two complete teams (antennas 301 to 303 and 304 to 306, a visualisation on the
// first), one half, a phase and a pass, as message 71 writes its game: complete teams, no
// calculations.
QByteArray CompleteGameBlock(
    const QString& aName = QStringLiteral("Match"),
    const QUuid& aGuid = QUuid::fromString(u"{0C0FFEE0-1111-2222-3333-444455556666}")) {
    // Members with tpid 1 to 3 go to team 0, and those with 4 to 6 go to team 1.
    TqelDataset dataset;
    dataset.setDurationInMS(3'600'000);
    for (uint16_t antenna = 301; antenna <= 306; ++antenna) {
        dataset.AddTransponder(antenna, nullptr, 0);
    }
    TqelGame* game = dataset.addGame(0, gameMatch, -1, aName);
    game->setGUID(aGuid);
    for (int32_t tpid = 1; tpid <= 6; ++tpid) {
        game->GetTeam(tpid <= 3 ? 0 : 1)->NewMember(tpid);
    }
    game->GetTeam(0)->NewVisualisation(grpArea);
    // Race counts of 0 are read as 1: a team as a client sends it has 1.
    for (TqelGroup* team : game->Teams()) {
        team->setNumberOfLaps(1);
        team->setMembersToFinish(1);
    }
    game->AddPart(QStringLiteral("First half"), -1, 0, 30000, true);
    TqelHandballGamePhase* phase = game->PhaseAdd();
    phase->setFirstPlayerWithBall(dataset.GetTransponderByTP(2));
    phase->setDefendingTeam(game->GetTeam(1));
    game->PassAdd(100, 900, 1, 1.5, 2.5, 2, 3.5, 4.5, game->GetTeam(0)->ID());
    QByteArray block;
    QBuffer buffer(&block);
    buffer.open(QIODevice::WriteOnly);
    BinaryWriter writer(buffer);
    game->writeToStream(writer, true, false);
    return block;
}

// Message 71: block version, present, the dataset's first LPM time, the game block.
QByteArray GameMessage(uint8_t aVersion, int32_t aFirstLPMtime,
                       const QByteArray& aBlock = CompleteGameBlock()) {
    // A version byte and a presence byte of 1 come first, then the first LPM time. The default
    // block is built afresh for each call.
    QByteArray payload;
    payload += char(aVersion);
    payload += char(1);
    payload += Le32(static_cast<uint32_t>(aFirstLPMtime)) + aBlock;
    return Frame(msg::GameInfoToClients, payload);
}

QByteArray EventMessage(const QString& aText) {
    RqelEventFromWeb event;
    event.EventType = 0;
    event.EventText = aText;
    event.EventGUID = QUuid::createUuid();
    return Encoded([&](QBuffer& aDatagram) { TqelProtocol::encodeEventFromWeb(aDatagram, event); });
}

QString EventText(const QByteArray& aMessage) {
    // Works on a copy, so the caller's message is left untouched by the read buffer.
    QByteArray copy = aMessage;
    QBuffer datagram(&copy);
    datagram.open(QIODevice::ReadOnly);
    datagram.seek(copy.size());
    RqelEventFromWeb event;
    TqelProtocol::decodeEventToClient(datagram, event);
    return event.EventText;
}

class ClientRequestsTest : public LPMServerTest {
protected:
    // Lets the event loop run long enough for posted requests to be handled.
    static void Settle() { ProcessMessagesFor(100); }
    // The port id the server gave the client at anIndex, used to post requests on its behalf.
    int32_t PortIdOf(int anIndex) const { return server->Client(anIndex)->PortId(); }
    // The server's lines about malformed messages.
    QStringList MalformedLines() const { return owner.Calls.filter(QStringLiteral("malformed")); }
    // A client that sent aCount malformed messages leaves: the server logs their number.
    void ExpectMalformedCountWhenItLeaves(FakeClientProgram& aClient, int aCount) {
        // Only one line is logged while the messages arrive, however many were malformed. The
        // disconnect then adds a second line with the total.
        ASSERT_EQ(MalformedLines().size(), 1) << MalformedLines().join(u'\n').toStdString();
        aClient.disconnect();
        const QString count = QStringLiteral(
                                  "log TqelLPMServer.onClientDisconnect: %1 malformed messages "
                                  "from 127.0.0.1 ignored in all")
                                  .arg(aCount);
        // The total is logged when the server handles the disconnect, so the test waits up to five
        // seconds for it.
        EXPECT_TRUE(ProcessMessagesFor(5000, [&] { return owner.Calls.contains(count); }))
            << MalformedLines().join(u'\n').toStdString();
        EXPECT_EQ(MalformedLines().size(), 2);
    }
};

TEST_F(ClientRequestsTest, SocketEventRequestsAnswerAtOncePostedOnesAfterTheLoop) {
    // Field, preparation, status, remaining time and error are set so the status answer can be
    // compared with one encoded from the same values.
    owner.FieldID = 4;
    owner.PreparationID = 33;
    owner.MeasurementStatus = imsActivated;
    owner.RemainingMS = 1234;
    owner.LastLPMError = QStringLiteral("E");
    auto client = Connect();
    // A time stamp the server keeps for this client, for the time stamp request to return.
    server->Client(0)->setLastLPMTimestamp(0x01020304);
    EXPECT_FALSE(server->Client(0)->CanAccessAllAntennas());

    // Authentication (posted) before the time stamp request (socket event), in one write.
    client->send(Encoded([](QBuffer& d) {
                     TqelProtocol::encodeAuthenticatedUser(d, QStringLiteral("coach"));
                 }) +
                 Encoded([](QBuffer& d) { TqelProtocol::encodeGetLastSendLPMTimestamp(d); }));
    ASSERT_TRUE(client->waitForMessages(msg::CurrentStatus));
    // The time stamp answer comes first even though it was sent second. It is answered in the
    // socket event, while the authentication waits for the loop.
    EXPECT_EQ(TypesAfterGreeting(*client),
              (std::vector<int32_t>{msg::LastSendLPMTimestamp, msg::CurrentStatus}));
    // The payload ends with the time stamp 0x01020304 in little-endian order.
    EXPECT_EQ(client->messagesOfType(msg::LastSendLPMTimestamp).front(),
              QByteArray::fromHex("090000000c00000004030201"));
    EXPECT_EQ(client->messagesOfType(msg::CurrentStatus).front(), Encoded([](QBuffer& d) {
                  TqelProtocol::encodeCurrenctStatus(d, 4, 33, imsActivated, 1234,
                                                     QStringLiteral("E"));
              }));
    TqelClientConnection* connection = server->Client(0);
    EXPECT_EQ(connection->UserName(), QStringLiteral("coach"));
    EXPECT_EQ(connection->ProtocolVersion(), TqelProtocol::kProtocolVersion);
    EXPECT_TRUE(connection->CanAccessAllAntennas());
}

TEST_F(ClientRequestsTest, AuthenticationUnderRestrictedAccessHidesEveryAntenna) {
    ServerConfig()->setRestrictAccess(true);
    auto client = Connect();
    server->Client(0)->SetCanAccessAntenna(7, true);
    client->send(Encoded(
        [](QBuffer& d) { TqelProtocol::encodeAuthenticatedUser(d, QStringLiteral("coach")); }));
    ASSERT_TRUE(client->waitForMessages(msg::CurrentStatus));
    // Under restricted access, the authentication drops an antenna right granted before it.
    EXPECT_FALSE(server->Client(0)->GetCanAccessAntenna(7));
}

TEST_F(ClientRequestsTest, ActivationRequestSetsPreparationEvenWhenRefusedAndWaitersGetTheAnswer) {
    auto waiting = Connect();
    auto other = Connect();
    waiting->send(Encoded([](QBuffer& d) { TqelProtocol::encodeActivateMeasurement(d, 4, 33); }));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return !owner.NonLogCalls().isEmpty(); }));
    // The owner is asked to activate field 4 with preparation 33, and the recorder takes
    // preparation 33 before any answer.
    EXPECT_EQ(owner.NonLogCalls(), QStringList{QStringLiteral("RequestFieldActivation 4 33")});
    EXPECT_EQ(server->Recorder()->PreparationID(), 33);

    server->SendActivateMeasurementState(imsCannotChangeFieldWhileRecording);
    server->SendActivateMeasurementState(imsActivated);  // nobody waits any more
    ASSERT_TRUE(waiting->waitForMessages(msg::ActivateMeasurementResponse));
    Settle();
    EXPECT_EQ(waiting->messagesOfType(msg::ActivateMeasurementResponse),
              std::vector<QByteArray>{QByteArray::fromHex("020000000c00000008000000")});
    // The other client never asked, so it receives no activation answer.
    EXPECT_TRUE(TypesAfterGreeting(*other).empty());
    // The refusal does not undo the preparation id.
    EXPECT_EQ(server->Recorder()->PreparationID(), 33);
}

// Posted as the socket event would post them, after the client is gone.
TEST_F(ClientRequestsTest, PostedRequestsOfAClientGoneInBetweenDoNothing) {
    auto gone = Connect();
    auto witness = Connect();
    const int32_t portId = PortIdOf(0);
    gone->disconnect();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    owner.Calls.clear();

    for (const int request :
         {msg::AuthenticatedUser, msg::Reconnected, msg::CameraGetCount, msg::MainClientRequest}) {
        // Posts each request with the port id of the client already gone, as its socket event
        // would have.
        PostMessage(server.get(), TqelLPMServer::UM_CLIENT_MESSAGE_RECEIVED, request, portId);
    }
    Settle();
    EXPECT_TRUE(owner.NonLogCalls().isEmpty());
    EXPECT_TRUE(owner.Calls.filter(QStringLiteral("TqelLPMServer.handle")).isEmpty())
        << owner.Calls.join(u'\n').toStdString();
    EXPECT_TRUE(TypesAfterGreeting(*witness).empty());
    EXPECT_EQ(server->NumberClientsLiveData(), 0);
}

TEST_F(ClientRequestsTest, CameraCommandsReachTheOwnerAndPositionsQueryGetsNoAnswer) {
    auto client = Connect();
    client->send(Encoded([](QBuffer& d) {
                     TqelProtocol::encodeCameraFollow(d, 2, {7, 300});
                 }) +
                 Encoded([](QBuffer& d) { TqelProtocol::encodeCameraZoom(d, 1, 3); }) +
                 Encoded([](QBuffer& d) {
                     TqelProtocol::encodeCameraGotoPosition(d, 0, QStringLiteral("Goal"));
                 }) +
                 Encoded([](QBuffer& d) { TqelProtocol::encodeCameraPTZSpeed(d, 3, 1, -2, 5); }) +
                 Encoded([](QBuffer& d) { TqelProtocol::encodeCameraGetPositions(d); }) +
                 Encoded([](QBuffer& d) { TqelProtocol::encodeMainClientRequest(d); }));
    // The main-client answer comes after the positions query was handled.
    ASSERT_TRUE(client->waitForMessages(msg::MainClientReply));
    // The four camera commands reach the owner in the order sent. The positions query produces
    // neither an owner call nor an answer.
    EXPECT_EQ(owner.NonLogCalls(),
              (QStringList{QStringLiteral("SetFollowAntennaIDs 2 7,300"),
                           QStringLiteral("ZoomChanged 1 3"), QStringLiteral("GotoPreset 0 Goal"),
                           QStringLiteral("SetPTZSpeed 3 1 -2 5")}));
    EXPECT_EQ(TypesAfterGreeting(*client), std::vector<int32_t>{msg::MainClientReply});
}

TEST_F(ClientRequestsTest, CameraCountIsAnsweredInTheClientsProtocolVersion) {
    // One camera with every field set, so its version-16 and version-19 encodings can differ.
    TqelCamSetting camera;
    camera.CameraID = 2;
    camera.IPAddress = QStringLiteral("10.0.0.2");
    camera.GameOnID = QStringLiteral("g1");
    camera.RTSPStream = QStringLiteral("rtsp://cam");
    owner.Cameras = {camera};
    auto older = Connect();
    auto current = Connect();
    // An authentication of a version-16 client: the version is the last field.
    QByteArray authentication = Encoded(
        [](QBuffer& d) { TqelProtocol::encodeAuthenticatedUser(d, QStringLiteral("old")); });
    // Overwrites the last four bytes, the version field, with 16.
    qToLittleEndian<int32_t>(16, authentication.data() + authentication.size() - 4);
    older->send(authentication +
                Encoded([](QBuffer& d) { TqelProtocol::encodeCameraGetCount(d); }));
    current->send(Encoded([](QBuffer& d) {
                      TqelProtocol::encodeAuthenticatedUser(d, QStringLiteral("new"));
                  }) +
                  Encoded([](QBuffer& d) { TqelProtocol::encodeCameraGetCount(d); }));
    ASSERT_TRUE(older->waitForMessages(msg::CameraSettings));
    ASSERT_TRUE(current->waitForMessages(msg::CameraSettings));

    const QByteArray v16 =
        Encoded([&](QBuffer& d) { TqelProtocol::encodeCameraSettings(d, owner.Cameras, 16); });
    const QByteArray v19 =
        Encoded([&](QBuffer& d) { TqelProtocol::encodeCameraSettings(d, owner.Cameras, 19); });
    // The two encodings must differ, or the test could not tell which version each client got.
    ASSERT_NE(v16, v19);
    EXPECT_EQ(older->messagesOfType(msg::CameraSettings).front(), v16);
    EXPECT_EQ(current->messagesOfType(msg::CameraSettings).front(), v19);
}

TEST_F(ClientRequestsTest, LogoutAndLiveDataOffDeactivateOnceWhenTheLastLiveClientStops) {
    auto first = Connect();
    auto second = Connect();
    LiveData(*first, 1);
    LiveData(*second, 1);
    const QByteArray logout = Encoded([](QBuffer& d) { TqelProtocol::encodeLogout(d); });
    first->send(logout);
    // After one of two live clients logs out, one stays live and nothing is deactivated.
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->NumberClientsLiveData() == 1; }));
    EXPECT_EQ(owner.Deactivations, 0);
    LiveData(*second, 0);
    // The second client turning live data off leaves no live client, so deactivation happens
    // exactly once.
    EXPECT_EQ(owner.Deactivations, 1);
    EXPECT_EQ(server->ClientCount(), 2) << "a logout keeps the connection";
    EXPECT_TRUE(owner.Calls.contains(QStringLiteral("log TqelLPMServer.handleLogout: Begin")));
    EXPECT_TRUE(owner.Calls.contains(
        QStringLiteral("log TqelLPMServer.handleLiveData: DeactivateMeasurement")));

    // While recording, the last live client leaving deactivates nothing.
    LiveData(*first, 1);
    // With a recording running, the last live client leaving must not deactivate.
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    first->send(logout);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->NumberClientsLiveData() == 0; }));
    EXPECT_EQ(owner.Deactivations, 1);
}

// A ring of sample time stamps, its write position, the client's last time stamp, and the index
// where sending should resume.
struct ReconnectionCase {
    const char* name;
    std::vector<uint32_t> ring;
    int32_t writePos;
    uint32_t timestamp;
    int32_t expected;
};

TEST(ReconnectionIndexTest, FindsWhereTheClientResumes) {
    // The expected index is the first entry, walking from the oldest at writePos, whose time stamp
    // is at least the client's. With {600, 700, 300, 400, 500} and writePos 2, 450 gives 4 (500)
    // and 550 gives 0 (600). Older than all gives the oldest entry, and newer than all gives the
    // newest, just before writePos. Time stamps compare as unsigned, so 0x85000000 falls between
    // 0x80000000 and 0x90000000.
    const ReconnectionCase cases[] = {
        {"empty ring", {0, 0, 0, 0, 0}, 0, 500, 0},
        {"not wrapped, older than all: first entry", {100, 200, 300, 0, 0}, 3, 50, 0},
        {"not wrapped, equal", {100, 200, 300, 0, 0}, 3, 200, 1},
        {"not wrapped, between", {100, 200, 300, 0, 0}, 3, 250, 2},
        {"not wrapped, newer than all: newest", {100, 200, 300, 0, 0}, 3, 301, 2},
        {"wrapped, older than all: oldest", {600, 700, 300, 400, 500}, 2, 100, 2},
        {"wrapped, before the wrap point", {600, 700, 300, 400, 500}, 2, 450, 4},
        {"wrapped, after the wrap point", {600, 700, 300, 400, 500}, 2, 550, 0},
        {"wrapped, newer than all: newest", {600, 700, 300, 400, 500}, 2, 800, 1},
        {"written to the end, write position 0", {100, 200, 300, 400, 500}, 0, 250, 2},
        {"written to the end, older than all", {100, 200, 300, 400, 500}, 0, 50, 0},
        {"written to the end, newer than all", {100, 200, 300, 400, 500}, 0, 600, 4},
        {"compared unsigned", {0x80000000u, 0x90000000u, 0, 0, 0}, 2, 0x85000000u, 1},
    };
    for (const ReconnectionCase& c : cases) {
        std::vector<RqelLPMSample> ring(c.ring.size());
        for (size_t i = 0; i < ring.size(); ++i) {
            ring[i].setTimestamp(c.ring[i]);
        }
        EXPECT_EQ(ClientRequests::ReconnectionIndex(ring, c.writePos, c.timestamp), c.expected)
            << c.name;
    }
}

TEST_F(ClientRequestsTest, ReconnectedClientResumesAtItsTimeStamp) {
    for (int i = 0; i < 5; ++i) {
        RqelPositionRec position = Sample(7, 100 + i);
        position.TimeStampInMS = 1000 + i;  // ring time 10000 + 10 i
        server->PositionDataRecevied(&control, position);
    }
    auto client = Connect();
    // 10025 lies between ring times 10020 and 10030, so sending resumes at the fourth sample, x
    // 103.
    client->send(Encoded([](QBuffer& d) { TqelProtocol::encodeReconnected(d, 10025); }));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->NumberClientsLiveData() == 1; }));
    // The server's own send timer may already have run: only what the client got counts.
    Tick();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return client->samples().size() >= 2; }));
    // A further 50 ms lets any extra sample arrive before the exact list is checked.
    ProcessMessagesFor(50);
    EXPECT_EQ(Xs(client->samples()), (std::vector<int32_t>{103, 104}));
}

TEST_F(ClientRequestsTest, MainClientRoleGoesToTheFirstUnlessAllMayHoldIt) {
    const QByteArray request =
        Encoded([](QBuffer& d) { TqelProtocol::encodeMainClientRequest(d); });
    // The granted and refused replies differ only in their last byte.
    const QByteArray granted = QByteArray::fromHex(
        "3d000000"
        "09000000"
        "01");
    const QByteArray refused = QByteArray::fromHex(
        "3d000000"
        "09000000"
        "00");
    auto first = Connect();
    auto second = Connect();
    first->send(request);
    ASSERT_TRUE(first->waitForMessages(msg::MainClientReply));
    second->send(request);
    ASSERT_TRUE(second->waitForMessages(msg::MainClientReply));
    EXPECT_EQ(first->messagesOfType(msg::MainClientReply).back(), granted);
    EXPECT_EQ(second->messagesOfType(msg::MainClientReply).back(), refused);
    // The refusal is logged with the client's address.
    EXPECT_TRUE(owner.Calls.contains(
        QStringLiteral("log TqelLPMServer.handleMainClientRequest: Send Reply 127.0.0.1 : False")));

    // The role ends with the connection.
    first->disconnect();
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->ClientCount() == 1; }));
    second->send(request);
    // Waits for this client's second reply, its first having been a refusal.
    ASSERT_TRUE(second->waitForMessages(msg::MainClientReply, 2));
    EXPECT_EQ(second->messagesOfType(msg::MainClientReply).back(), granted);

    ServerConfig()->setAllClientsCanBeMain(true);
    auto third = Connect();
    third->send(request);
    ASSERT_TRUE(third->waitForMessages(msg::MainClientReply));
    EXPECT_EQ(third->messagesOfType(msg::MainClientReply).back(), granted);
    ServerConfig()->setAllClientsCanBeMain(false);
}

TEST_F(ClientRequestsTest, TwoEventsInOneWriteAreEachHandledOnceInOrder) {
    auto sender = Connect();
    auto other = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    // Both events go in one write, so they are framed together and must still be handled once
    // each, in order.
    sender->send(EventMessage(QStringLiteral("first")) + EventMessage(QStringLiteral("second")));
    ASSERT_TRUE(other->waitForMessages(msg::EventToClient, 2));
    Settle();
    for (FakeClientProgram* client : {sender.get(), other.get()}) {
        const std::vector<QByteArray> events = client->messagesOfType(msg::EventToClient);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(EventText(events[0]), QStringLiteral("first"));
        EXPECT_EQ(EventText(events[1]), QStringLiteral("second"));
    }
    EXPECT_EQ(server->Recorder()->Forwarded().Events, 2);
    // The recorder counts both events and keeps the last text, and no event is left waiting.
    EXPECT_EQ(server->Recorder()->Forwarded().LastEventText, QStringLiteral("second"));
    EXPECT_EQ(server->Requests().WaitingEvents(), 0u);
}

TEST_F(ClientRequestsTest, ExerciseStartOfAClientMakesTheRecordingsGameAndReachesEveryClient) {
    auto sender = Connect();
    auto other = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    RqelEventFromWeb event;
    // Event type 1 starts an exercise. The recording's dataset gets a still-running game named
    // after the event text and carrying the event's GUID.
    event.EventType = 1;
    event.EventText = QStringLiteral("Drill");
    event.EventGUID = QUuid::createUuid();
    sender->send(
        Encoded([&](QBuffer& aDatagram) { TqelProtocol::encodeEventFromWeb(aDatagram, event); }));
    ASSERT_TRUE(other->waitForMessages(msg::EventToClient));

    const TqelDataset* dataset = server->Recorder()->Dataset();
    ASSERT_EQ(dataset->GameCount(), 1);
    EXPECT_EQ(dataset->getGame(0)->Name(), QStringLiteral("Drill"));
    EXPECT_EQ(dataset->getGame(0)->GUID(), event.EventGUID);
    EXPECT_FALSE(dataset->getGame(0)->GameIsEnded());
    EXPECT_EQ(EventText(other->messagesOfType(msg::EventToClient).front()),
              QStringLiteral("Drill"));
    server->StopRecording();
}

TEST_F(ClientRequestsTest, TranspondersFromTwoClientsReachEveryClientButTheirSender) {
    // Puts antenna 301 in the server's antenna list, so a transponder message for it can set the
    // athlete name there.
    server->AntennaList()->AddAntenna(&control, 301, 1, 1);
    auto anna = Connect();
    auto ben = Connect();
    auto witness = Connect();
    const QByteArray fromAnna = TransponderMessage(301, QStringLiteral("Anna"));
    const QByteArray fromBen = TransponderMessage(302, QStringLiteral("Ben"));
    anna->send(fromAnna);
    ben->send(fromBen);
    // Both arrive before the posted requests run, so both wait in one queue.
    QThread::msleep(50);
    ASSERT_TRUE(witness->waitForMessages(msg::TransponderToClients, 2));
    Settle();
    EXPECT_EQ(witness->messagesOfType(msg::TransponderToClients).size(), 2u);
    // Each sender gets only the other's transponder, while the witness gets both.
    EXPECT_EQ(anna->messagesOfType(msg::TransponderToClients), std::vector<QByteArray>{fromBen});
    EXPECT_EQ(ben->messagesOfType(msg::TransponderToClients), std::vector<QByteArray>{fromAnna});
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(301)->AthleteName(), QStringLiteral("Anna"));
    // Only antenna 301 is in the antenna list. Anna's name reaches the owner, and Ben's antenna
    // 302 produces no owner call.
    EXPECT_EQ(owner.NonLogCalls(), QStringList{QStringLiteral("SetAthleteName 301 Anna")});
    EXPECT_EQ(server->Requests().WaitingTransponders(), 0u);
}

TEST_F(ClientRequestsTest, OlderTransponderAndGameBlocksAreForwardedAs151) {
    server->AntennaList()->AddAntenna(&control, 301, 1, 1);
    auto sender = Connect();
    auto other = Connect();
    // A version-100 game: id, type, name, no teams or parts, training type, remark, no phases,
    // name id, empty agility definitions, ball id.
    FieldBytes old;
    old.i32(3).i32(gameExercise).str(QStringLiteral("Old")).i32(0).i32(0).i32(4);
    old.str(QStringLiteral("r")).i32(0).i32(9).u8(3).i32(0).i32(2);
    const QByteArray game = GameMessage(100, 77, old.data());
    // The transponder in block version 110 is forwarded in the server's current encoding, equal to
    // what TransponderMessage produces.
    sender->send(TransponderMessage110(301, QStringLiteral("Old")) + game);
    ASSERT_TRUE(other->waitForMessages(msg::TransponderToClients));
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients));
    EXPECT_EQ(other->messagesOfType(msg::TransponderToClients).front(),
              TransponderMessage(301, QStringLiteral("Old")));
    const QByteArray forwarded = other->messagesOfType(msg::GameInfoToClients).front();
    // The first payload byte is the block version, so the old game goes out as version 151.
    EXPECT_EQ(uint8_t(forwarded[TqelProtocol::kHeaderSize]), 151);
    QByteArray copy = forwarded;
    QBuffer datagram(&copy);
    datagram.open(QIODevice::ReadOnly);
    datagram.seek(copy.size());
    TqelGame decoded(nullptr, 0, gameNone);
    TqelProtocol::decodeGameInfoToClients(datagram, &decoded);
    // The decoded values (id 3, training type 4, name id 9, ball id 2, first LPM time 77) show
    // that each field was read from its own place.
    EXPECT_EQ(decoded.ID(), 3);
    EXPECT_EQ(decoded.GameType(), gameExercise);
    EXPECT_EQ(decoded.Name(), QStringLiteral("Old"));
    EXPECT_EQ(decoded.TrainingType(), 4);
    EXPECT_EQ(decoded.NameID(), 9);
    EXPECT_EQ(decoded.BallID(), 2);
    EXPECT_EQ(decoded.DatasetFirstLPMtime(), 77);
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(301)->AthleteName(), QStringLiteral("Old"));
}

TEST_F(ClientRequestsTest, TransponderReachesTheRecordingDatasetsTransponderOfItsAntenna) {
    auto sender = Connect();
    auto other = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    // The transponder already in the recording's dataset for antenna 301 is the one the client's
    // message must update.
    TqelTransponderData* local = server->Recorder()->Dataset()->AddTransponder(301, nullptr, 0);
    sender->send(TransponderMessage(301, QStringLiteral("Anna")));
    ASSERT_TRUE(other->waitForMessages(msg::TransponderToClients));
    EXPECT_EQ(local->AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(server->Recorder()->Forwarded().Transponders, 1);
    server->StopRecording();
}

TEST_F(ClientRequestsTest, TransponderBlocksWithSamplesOrOfUnreadVersionsAreRefused) {
    TempFolder folder;
    // Crash reports go to a temporary file during the test, and the count taken before is compared
    // at the end.
    CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    const int64_t reportsBefore = CrashReporter::ReportCount();
    server->AntennaList()->AddAntenna(&control, 301, 1, 1);
    auto sender = Connect();
    auto other = Connect();
    // Samples announced (a huge count follows); version 108 has no properties-only flag;
    // version 152 is newer than this server.
    QByteArray withSamples = TransponderMessage110(301, QStringLiteral("S"), false);
    // A sample count of 0x7FFFFFFF follows, and the frame length is then rewritten so the frame
    // itself stays whole.
    withSamples += Le32(0x7FFFFFFF);
    qToLittleEndian<int32_t>(static_cast<int32_t>(withSamples.size()), withSamples.data() + 4);
    QByteArray version108 = TransponderMessage(301, QStringLiteral("A"));
    // The first payload byte is the block version.
    version108[TqelProtocol::kHeaderSize] = char(108);
    QByteArray version152 = TransponderMessage(301, QStringLiteral("B"));
    version152[TqelProtocol::kHeaderSize] = char(152);
    const QByteArray good = TransponderMessage(301, QStringLiteral("Good"));
    sender->send(withSamples + version108 + version152 + good);
    ASSERT_TRUE(other->waitForMessages(msg::TransponderToClients));
    Settle();
    CrashReporter::SetLogFileName({});
    EXPECT_EQ(CrashReporter::ReportCount(), reportsBefore);
    // Only the good block is forwarded and applied, and the sender stays connected.
    EXPECT_EQ(other->messagesOfType(msg::TransponderToClients), std::vector<QByteArray>{good});
    EXPECT_EQ(server->AntennaList()->ItemByAntennaID(301)->AthleteName(), QStringLiteral("Good"));
    EXPECT_TRUE(sender->peer().isConnected());
    // Three refused messages: the one with samples and the two of unread versions.
    ExpectMalformedCountWhenItLeaves(*sender, 3);
}

TEST_F(ClientRequestsTest, GameArrivingWhileOneIsPendingIsDroppedAndALaterOneAccepted) {
    auto sender = Connect();
    auto other = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    const QByteArray block = CompleteGameBlock();
    // The second game arrives while the first is pending and is dropped. The sender never gets its
    // own game back.
    sender->send(GameMessage(151, 1, block) + GameMessage(151, 2, block));
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients));
    Settle();
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients),
              std::vector<QByteArray>{GameMessage(151, 1, block)});
    // Once handled, the pending place is free again, so a third game is accepted.
    EXPECT_FALSE(server->Requests().GamePending());

    sender->send(GameMessage(151, 3, block));
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients, 2));
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients).back(), GameMessage(151, 3, block));
    EXPECT_TRUE(sender->messagesOfType(msg::GameInfoToClients).empty());
    // Two games were forwarded: the first and the third.
    EXPECT_EQ(server->Recorder()->Forwarded().Games, 2);
}

TEST_F(ClientRequestsTest, MalformedMessagesAreLoggedOnceCountedAndNotPosted) {
    TempFolder folder;
    CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    const int64_t reportsBefore = CrashReporter::ReportCount();
    auto sender = Connect();
    auto other = Connect();
    // A game whose first LPM time is cut short; a transponder whose name runs past the end.
    QByteArray badGame = Frame(msg::GameInfoToClients, QByteArray::fromHex("970101"));
    QByteArray badTransponder = TransponderMessage(301, QStringLiteral("X"));
    // Chopping two bytes cuts the last UTF-16 unit of the name, and the length field is set to the
    // shortened size.
    badTransponder.chop(2);
    qToLittleEndian<int32_t>(static_cast<int32_t>(badTransponder.size()),
                             badTransponder.data() + 4);
    // A live-data request whose state is cut short.
    const QByteArray badLiveData = Frame(msg::LiveData, QByteArray::fromHex("01"));
    const QByteArray goodGame = GameMessage(151, 9);
    sender->send(badGame + badTransponder + badLiveData + goodGame);
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients));
    Settle();
    CrashReporter::SetLogFileName({});

    EXPECT_EQ(CrashReporter::ReportCount(), reportsBefore);
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients), std::vector<QByteArray>{goodGame})
        << "the pending place was emptied again";
    EXPECT_TRUE(other->messagesOfType(msg::TransponderToClients).empty());
    EXPECT_EQ(server->Requests().WaitingTransponders(), 0u);
    EXPECT_TRUE(sender->peer().isConnected());
    // The three malformed messages give one log line, which names the first of them.
    ASSERT_EQ(MalformedLines().size(), 1);
    EXPECT_TRUE(MalformedLines().front().startsWith(QStringLiteral(
        "log TqelLPMServer.HandleClientDatagram: malformed message 71 from 127.0.0.1 ignored (")))
        << MalformedLines().front().toStdString();
    // The cut live-data request is not acted on, so no client takes live data.
    EXPECT_EQ(server->NumberClientsLiveData(), 0);
    ExpectMalformedCountWhenItLeaves(*sender, 3);
}

TEST_F(ClientRequestsTest, GameOfASenderThatLeftStillGoesToTheRecordingAndEveryClient) {
    auto sender = Connect();
    auto second = Connect();
    auto third = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    const QByteArray game = GameMessage(151, 5);
    sender->send(game);
    // Disconnecting right after the send still lets the game be recorded and forwarded to the
    // clients that remain.
    sender->disconnect();
    ASSERT_TRUE(second->waitForMessages(msg::GameInfoToClients));
    ASSERT_TRUE(third->waitForMessages(msg::GameInfoToClients));
    EXPECT_EQ(third->messagesOfType(msg::GameInfoToClients).front(), game);
    EXPECT_EQ(server->Recorder()->Forwarded().Games, 1);
}

TEST_F(ClientRequestsTest, GameWithCompleteTeamsIsMergedIntoTheRecordingAndForwardedUnchanged) {
    auto sender = Connect();
    auto other = Connect();
    server->StartRecording(0, false);
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    TqelDataset& dataset = *server->Recorder()->Dataset();
    // The recording's dataset gets transponders for the same antennas, so the received teams can
    // be matched to them.
    for (uint16_t antenna = 301; antenna <= 306; ++antenna) {
        dataset.AddTransponder(antenna, nullptr, 0);
    }
    // Both messages share the default GUID, and the second renames the game from Match to Final.
    const QByteArray first = GameMessage(151, 1000, CompleteGameBlock(QStringLiteral("Match")));
    sender->send(first);
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients));
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients).front(), first);
    ASSERT_EQ(dataset.GameCount(), 1);
    const TqelGame& merged = *dataset.getGame(0);
    EXPECT_EQ(merged.Name(), QStringLiteral("Match"));
    ASSERT_EQ(merged.TeamCount(), 2);
    EXPECT_EQ(merged.GetTeam(1)->MemberCount(), 3) << "matched by antenna";
    EXPECT_TRUE(merged.GetTeam(1)->Members().contains(6));

    const QByteArray second = GameMessage(151, 1000, CompleteGameBlock(QStringLiteral("Final")));
    sender->send(second);
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients, 2));
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients).back(), second);
    EXPECT_EQ(dataset.GameCount(), 1) << "the same GUID";
    EXPECT_EQ(dataset.getGame(0)->Name(), QStringLiteral("Final"));
    EXPECT_TRUE(sender->messagesOfType(msg::GameInfoToClients).empty());
    server->StopRecording();
}

TEST_F(ClientRequestsTest, CorruptGamesAreCountedFreedAndNotPosted) {
    TempFolder folder;
    CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    const int64_t reportsBefore = CrashReporter::ReportCount();
    auto sender = Connect();
    auto other = Connect();
    const QByteArray good = GameMessage(151, 9);
    QByteArray newer = good;
    // Version 152 is newer than this server reads.
    newer[TqelProtocol::kHeaderSize] = char(152);
    // The team count follows the header, version, presence, first LPM time, id, type and name.
    const int teamCount = TqelProtocol::kHeaderSize + 1 + 1 + 4 + 4 + 4 + 4 + 2 * 5;
    QByteArray negative = good;
    // A team count of -1 and one of 0x7FFFFFFF must both be refused.
    qToLittleEndian<int32_t>(-1, negative.data() + teamCount);
    QByteArray huge = good;
    qToLittleEndian<int32_t>(0x7FFFFFFF, huge.data() + teamCount);
    // The last three bytes are cut and the length field is fixed, so only the block is short.
    QByteArray cut = good.left(good.size() - 3);
    qToLittleEndian<int32_t>(static_cast<int32_t>(cut.size()), cut.data() + 4);
    sender->send(newer + negative + huge + cut + good);
    ASSERT_TRUE(other->waitForMessages(msg::GameInfoToClients));
    Settle();
    CrashReporter::SetLogFileName({});
    EXPECT_EQ(CrashReporter::ReportCount(), reportsBefore);
    EXPECT_EQ(other->messagesOfType(msg::GameInfoToClients), std::vector<QByteArray>{good});
    EXPECT_FALSE(server->Requests().GamePending());
    EXPECT_TRUE(sender->peer().isConnected());
    // Four refused messages: newer, negative, huge and cut.
    ExpectMalformedCountWhenItLeaves(*sender, 4);
}

TEST(GameMessage, EveryCutOfACompleteGameIsRefused) {
    const QByteArray good = GameMessage(151, 9);
    // Every length from the bare header up to one byte short, with the length field fixed each
    // time, must throw.
    for (qsizetype size = TqelProtocol::kHeaderSize; size < good.size(); ++size) {
        QByteArray cut = good.left(size);
        qToLittleEndian<int32_t>(static_cast<int32_t>(size), cut.data() + 4);
        QBuffer datagram(&cut);
        datagram.open(QIODevice::ReadOnly);
        datagram.seek(cut.size());
        TqelGame received(nullptr, 0, gameNone);
        EXPECT_THROW(TqelProtocol::decodeGameInfoToClients(datagram, &received), Exception) << size;
    }
}

TEST_F(ClientRequestsTest, ClientStartsAndStopsARecordingAndAStartDuringOneOnlySetsTheFlag) {
    auto client = Connect();
    // Starts a recording with a maximum time of 2 minutes and no ball-tracking video.
    client->send(Encoded([](QBuffer& d) { TqelProtocol::encodeStartRecording(d, 2, false); }));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->Recording(); }));
    EXPECT_EQ(server->Recorder()->MaxRecordingTimeInMin(), 2);
    EXPECT_FALSE(server->BallTrackingVideoRecording());

    // A start during a recording only sets the video flag, and the maximum time stays 2.
    client->send(Encoded([](QBuffer& d) { TqelProtocol::encodeStartRecording(d, 5, true); }));
    ASSERT_TRUE(ProcessMessagesFor(5000, [&] { return server->BallTrackingVideoRecording(); }));
    Settle();
    EXPECT_EQ(server->Recorder()->MaxRecordingTimeInMin(), 2);
    EXPECT_TRUE(
        owner.Calls.contains(QStringLiteral("log UMClientMessageReceived: msg_StartRecording")));

    client->send(Encoded([](QBuffer& d) { TqelProtocol::encodeStopRecording(d); }));
    ASSERT_TRUE(client->waitForMessages(msg::MeasurementStateChanged));
    EXPECT_FALSE(server->Recording());
    // Each start sends a video recording message, and the stop sends a measurement state change.
    EXPECT_EQ(TypesAfterGreeting(*client),
              (std::vector<int32_t>{msg::VideoRecording, msg::VideoRecording,
                                    msg::MeasurementStateChanged}));
}

TEST_F(ClientRequestsTest, TransponderPastTheWaitingLimitIsDroppedAndLogged) {
    auto sender = Connect();
    auto witness = Connect();
    QByteArray burst;
    // Builds one more than MaxWaiting transponders, so exactly one goes past the limit.
    for (size_t i = 0; i <= ClientRequests::MaxWaiting; ++i) {
        burst += TransponderMessage(500, QStringLiteral("T%1").arg(i));
    }
    // The burst (over 100 kB) must be framed in one pass, before any posted request runs: it
    // goes into the sender's connection as if read at once.
    const QString senderPort = QString::number(sender->peer().socket()->localPort());
    TqelClientConnection* fromSender = nullptr;
    for (int i = 0; i < server->ClientCount(); ++i) {
        if (server->Client(i)->PeerPort() == senderPort) {
            fromSender = server->Client(i);
        }
    }
    ASSERT_NE(fromSender, nullptr);
    fromSender->injectRawData(0, burst.constData(), static_cast<int32_t>(burst.size()));
    ASSERT_TRUE(witness->waitForMessages(msg::TransponderToClients, ClientRequests::MaxWaiting));
    Settle();
    const std::vector<QByteArray> received = witness->messagesOfType(msg::TransponderToClients);
    ASSERT_EQ(received.size(), ClientRequests::MaxWaiting);
    // The earliest transponders are kept and the last one is dropped, with a single log line.
    EXPECT_EQ(received.front(), TransponderMessage(500, QStringLiteral("T0")));
    EXPECT_EQ(owner.Calls
                  .filter(QStringLiteral("transponders waiting, transponder of 127.0.0.1 "
                                         "dropped"))
                  .size(),
              1);
}

}  // namespace
}  // namespace qel::test
