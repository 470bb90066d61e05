/*
 * Drives the web interface server over real local connections and checks the exact JSON each
 * command answers with. CommandCallback extends the fake main window so a test can preset
 * positions and a speed and heartbeat series, record the windows and transponder switches asked
 * for, and make those calls throw. WebStateCommandsTest starts a server on a free port and sends
 * each request as an HTTP POST. WebDiscoverTest instead backs the server with a SQLite file
 * through a global database manager, and speaks the raw '#'-ended protocol through a TCP peer.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <future>
#include <limits>
#include <memory>

#include "database/database_manager.h"
#include "database/datasets/live_position.h"
#include "database/sqlite_file_fixture.h"
#include "fakes/fake_tcp_peer.h"
#include "foundation/net/http_helpers.h"
#include "foundation/net/network_utils.h"
#include "outbound/web/web_interface_server.h"
#include "platform/exception.h"
#include "support/test_files.h"
#include "web_server_fakes.h"

namespace {

using qel::test::FakeWebCallback;
using qel::test::kPatienceMs;

// The owner's part of the commands: positions and transponder switching on top of the fake.
class CommandCallback : public FakeWebCallback {
public:
    // Records the asked window before it may throw, so a failing call still shows in Windows; on
    // success it appends a copy of each preset position to the caller's list.
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions, int32_t aBegin,
                      int32_t anEnd) override {
        ++Calls;
        Windows.emplace_back(aBegin, anEnd);
        if (PositionsFail) {
            throw Exception(QStringLiteral("no recording"));
        }
        for (const TqeldbPosition& position : Positions) {
            aPositions->push_back(std::make_unique<TqeldbPosition>(position));
        }
    }
    // Throws before recording, so Switched lists only the switches that went through.
    void TransponderEnable(int32_t anAntennaID, bool anEnable) override {
        ++Calls;
        if (EnableFails) {
            throw Exception(QStringLiteral("not in the grid"));
        }
        Switched.emplace_back(anAntennaID, anEnable);
    }
    // Clears the info and refills it from Series, passing time, heartbeat and speed in that order.
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) override {
        ++Calls;
        anInfo.DataClear();
        for (const TqelSpeedAndHeartbeatData& point : Series) {
            anInfo.DataAdd(point.FTimeStampInMS, point.FHeartbeat, point.FSpeed);
        }
    }

    // Handed out by GetPositions; PositionsFail makes it throw "no recording" instead.
    std::vector<TqeldbPosition> Positions;
    bool PositionsFail = false;
    // Each (begin, end) window GetPositions was asked for, in call order.
    std::vector<std::pair<int32_t, int32_t>> Windows;
    bool EnableFails = false;
    std::vector<std::pair<int32_t, bool>> Switched;
    std::vector<TqelSpeedAndHeartbeatData> Series;
};

class WebStateCommandsTest : public ::testing::Test {
protected:
    // The state tree starts as OK with reason "Ok", so GetState's head and the Ping summary are
    // known before each test.
    void SetUp() override {
        callback.State.FState = stkOK;
        callback.State.FStateDescription = QStringLiteral("Ok");
        server.Start(0, true);
        port = server.ListeningPort();
        ASSERT_NE(port, 0);
    }

    QByteArray Ask(const QByteArray& aRequest) { return qel::test::AskOverHttp(port, aRequest); }

    CommandCallback callback;
    TqelWebInterfaceServer server{&callback};
    int32_t port = 0;
};

TEST_F(WebStateCommandsTest, GetStateAsComposedAndFilled) {
    // The first answer shows the shape for an empty tree: every section present, counts as "0" and
    // empty lists.
    callback.State.GetLPM();
    EXPECT_EQ(Ask(R"({"GetState":{"Basestations":1,"Transponders":1}})"),
              R"({"GetState":{"State":"OK","Reason":"Ok",)"
              R"("lpm":{"State":"Unknown","Reason":"","Basestation Count":"0",)"
              R"("Failed Basestations":"0","Pitch":"","Preparation":"","PreparationID":"0",)"
              R"("Basestations":[]},"Transponders":[],)"
              R"("data":{"State":"Unknown","Reason":"","Recording":"0","Duration":"0",)"
              R"("Remaining":"0","DatasetGUID":""},)"
              R"("cameraInfo":{"State":"Unknown","Reason":"","Count":"0"},"cameras":[],)"
              R"("BallTrackingInfo":{"State":"Unknown","Reason":"","Count":0},)"
              R"("balltracking":[]}})");

    TqelStateVaruza& state = callback.State;
    state.FDataState.SetDatasetGUID(QStringLiteral("{ABC}"));  // empties the tree first
    TqelLPMStateVaruza& lpm = state.GetLPM();
    lpm.FState = stkWarning;
    lpm.FReason = QStringLiteral("1 Basestation(s) failed");
    lpm.FFailedBaseStations = 1;
    lpm.FPitch = QStringLiteral("Main");
    lpm.GetBaseStation(QStringLiteral("101"))->FNormValue = -60;
    TqelBasestationStateVaruza* failed = lpm.GetBaseStation(QStringLiteral("102"));
    failed->FFailed = true;
    failed->FDBValue = -90;
    for (int32_t id : {7, 9}) {
        TqelTransponderStateVaruza& transponder = state.FTranspondersInfo.AddTransponder(id);
        transponder.FAthletename = QStringLiteral("A%1").arg(id);
        transponder.FActive = id == 7 ? 2 : 1;
    }
    state.FDataState.FRecording = true;
    state.FDataState.FDurationInMS = 5000;
    state.FDataState.FRemainingInMS = -1;
    TqelCameraStateVaruza& camera = state.FCameras.AddCamera(0, QStringLiteral("Cam 1"), true);
    camera.SetPresets(QStringLiteral("P1;P2"));
    // A file size beyond 32 bits must come out whole as "5000000000".
    camera.FFilesize = 5000000000;
    state.FBallTrackings.AddBallTracking(4, QStringLiteral("BT")).FConfiguredCameras = 2;
    // Because SetDatasetGUID emptied the tree, the head reads Unknown although SetUp set OK.
    // Values are written as strings except BallTrackingInfo's Count, the GUID loses its braces,
    // and fields not set read "0" or "".
    EXPECT_EQ(Ask(R"({"GetState":{"Basestations":1,"Transponders":1}})"),
              R"({"GetState":{"State":"Unknown","Reason":"",)"
              R"("lpm":{"State":"Warning","Reason":"1 Basestation(s) failed",)"
              R"("Basestation Count":"2","Failed Basestations":"1","Pitch":"Main",)"
              R"("Preparation":"","PreparationID":"0","Basestations":[)"
              R"({"Name":"101","NormValue":"-60","Failed":"0","DBValue":"0"},)"
              R"({"Name":"102","NormValue":"0","Failed":"1","DBValue":"-90"}]},)"
              R"("Transponders":[{"TPID":"7","VestID":"","AthleteName":"A7","Active":"2",)"
              R"("Frequency":"0","Quality":"0","BaseStations":"0","BatteryValue":"0",)"
              R"("Followed":""},{"TPID":"9","VestID":"","AthleteName":"A9","Active":"1",)"
              R"("Frequency":"0","Quality":"0","BaseStations":"0","BatteryValue":"0",)"
              R"("Followed":""}],)"
              R"("data":{"State":"Unknown","Reason":"","Recording":"1","Duration":"5000",)"
              R"("Remaining":"-1","DatasetGUID":"ABC"},)"
              R"("cameraInfo":{"State":"Unknown","Reason":"","Count":"1"},)"
              R"("cameras":[{"State":"OK","Reason":"","ID":"0","Camera":"Cam 1","PTZ":"1",)"
              R"("Recording":"0","Filesize":"5000000000","Filename":"","Following":"",)"
              R"("RTSPStream":"","Presets":"P1;P2"}],)"
              R"("BallTrackingInfo":{"State":"Unknown","Reason":"","Count":1},)"
              R"("balltracking":[{"ID":"4","Name":"BT","State":"Unknown","Reason":"",)"
              R"("Active":"0","Recording":"0","Cameras":"2","ActiveCameras":"0"}]}})");

    // The literal true reads as 0, a string payload leaves both lists out.
    for (const QByteArray& request : {QByteArray(R"({"GetState":{"Basestations":true}})"),
                                      QByteArray(R"({"GetState":"all"})")}) {
        const QByteArray answer = Ask(request);
        EXPECT_FALSE(answer.contains("\"Basestations\"")) << request.constData();
        EXPECT_FALSE(answer.contains("\"Transponders\"")) << request.constData();
        // The LPM counts stay in the answer while both lists are left out.
        EXPECT_TRUE(answer.contains("\"Basestation Count\":\"2\""));
    }

    // With no state GetDataState returns null, and the answer becomes a top-level Error naming the
    // command and the exception text instead of a GetState object.
    callback.StateAvailable = false;
    EXPECT_EQ(Ask(R"({"GetState":{}})"),
              R"({"Error":"Command (GetState) raised exception - )"
              R"(TqelWebInterfaceServer.GetState: No state available"})");
}

TEST_F(WebStateCommandsTest, SetAndGetTransponderState) {
    struct Case {
        const char* Request;
        const char* Answer;
        int Switches;
    };
    // TPid is read as an integer from a string or a number and echoed as a string, with Active
    // echoed as sent. An id of 0, a non-numeric id or none at all gives "Invalid transponder id"
    // without calling the owner, and a non-object payload gives "Invalid payload".
    const Case cases[] = {
        {R"({"TPid":"15","Active":1})", R"({"TPid":"15","Active":1})", 1},
        {R"({"TPid":15,"Active":0})", R"({"TPid":"15","Active":0})", 1},
        {R"({"TPid":0,"Active":1})", R"({"State":"Failed","Reason":"Invalid transponder id"})", 0},
        {R"({"TPid":"abc","Active":1})", R"({"State":"Failed","Reason":"Invalid transponder id"})",
         0},
        {R"({"Active":1})", R"({"State":"Failed","Reason":"Invalid transponder id"})", 0},
        {"12", R"({"State":"Failed","Reason":"Invalid payload"})", 0},
    };
    for (const Case& c : cases) {
        callback.Switched.clear();
        const QByteArray answer = Ask(QByteArray("{\"SetTransponderState\":") + c.Request + "}");
        EXPECT_EQ(answer, QByteArray("{\"SetTransponderState\":") + c.Answer + "}") << c.Request;
        EXPECT_EQ(static_cast<int>(callback.Switched.size()), c.Switches) << c.Request;
    }
    ASSERT_TRUE(callback.Switched.empty());
    // Active 2 reaches the owner as enable = true.
    Ask(R"({"SetTransponderState":{"TPid":"15","Active":2}})");
    ASSERT_EQ(callback.Switched.size(), 1u);
    EXPECT_EQ(callback.Switched[0], std::make_pair(15, true));
    // The owner's exception text becomes the Reason.
    callback.EnableFails = true;
    EXPECT_EQ(Ask(R"({"SetTransponderState":{"TPid":3,"Active":1}})"),
              R"({"SetTransponderState":{"State":"Failed","Reason":"not in the grid"}})");

    callback.State.FTranspondersInfo.SetPreparationID(12);
    callback.State.FTranspondersInfo.AddTransponder(4).FFollowed = QStringLiteral("1;2");
    EXPECT_EQ(Ask(R"({"GetTransponderState":0})"),
              R"({"GetTransponderState":{"PreparationID":"12","Transponders":[{"TPID":"4",)"
              R"("VestID":"","AthleteName":"","Active":"0","Frequency":"0","Quality":"0",)"
              R"("BaseStations":"0","BatteryValue":"0","Followed":"1;2"}]}})");

    // A server without an owner answers both commands with an empty object; port now points at it,
    // so Ask reaches this server and not the fixture's.
    TqelWebInterfaceServer withoutOwner(nullptr);
    withoutOwner.Start(0, false);
    port = withoutOwner.ListeningPort();
    EXPECT_EQ(Ask(R"({"GetTransponderState":0})"), R"({"GetTransponderState":{}})");
    EXPECT_EQ(Ask(R"({"SetTransponderState":{"TPid":1}})"), R"({"SetTransponderState":{}})");
}

TEST_F(WebStateCommandsTest, GetPositionsWritesEverySummaryInItsPatterns) {
    // Every GetPositions answer is followed by a Ping member carrying the state set in SetUp and
    // PreparationID 0.
    const QByteArray ping = R"("Ping":{"State":"OK","Reason":"Ok","PreparationID":"0"})";
    // With no positions the command's object is empty; the window is (0, 60000) because timestamp
    // 0 leaves EndTimeMS in place.
    EXPECT_EQ(Ask(R"({"GetPositions":{"timestamp":0,"EndTimeMS":60000}})"),
              "{\"GetPositions\":{}," + ping + "}");
    ASSERT_EQ(callback.Windows.size(), 1u);
    EXPECT_EQ(callback.Windows[0], std::make_pair(0, 60000));
    // A string payload reads no fields, so the window is (0, 0).
    Ask(R"({"GetPositions":"now"})");
    EXPECT_EQ(callback.Windows[1], std::make_pair(0, 0));
    // A nonzero timestamp, here given as a string, becomes the end and replaces EndTimeMS, while
    // BeginTimeMS gives the start: (1000, 9000).
    Ask(R"({"GetPositions":{"timestamp":"9000","BeginTimeMS":1000,"EndTimeMS":60000}})");
    EXPECT_EQ(callback.Windows[2], std::make_pair(1000, 9000));

    TqeldbPosition first(1, 7);
    first.setTimestampMS(61000);
    first.setAcceleration(1.25);
    first.setDistanceInM(12.345);
    first.setAccelIndex(2.5);
    first.setAthleteName(QStringLiteral("Ann"));
    first.setAthleteColor(0x0000FF);
    first.setActions(3);
    first.setActionArray({1, 0, 2});
    first.setDecelIndex(-0.5);
    first.setAccelerations(1);
    first.setAccelArray({1});
    first.setHRIndex(99.5);
    first.setHeartbeatHITimeMS(1500);
    first.setTeamID(-2);
    first.setSpeedIndex(0.49);
    first.setHIDinM(100.5);
    first.setDecelArray({});
    first.setHeartbeat(std::numeric_limits<double>::quiet_NaN());
    first.setx_pos(1.0005);
    first.sety_pos(-2.0004);
    first.setz_pos(0);
    first.setSpeed(4.25);
    first.setPlrID(44);
    first.setVestID(QStringLiteral("V7"));
    first.setActive(true);
    first.setAntennaID(1201);
    first.setMaxSpeed(9.95);
    first.setMaxHB(201);
    first.setMaxAccel(3.05);
    first.setMaxDecel(-4.05);
    first.setNumberIcehockeyShifts(2);
    first.setAvgTOIShiftInMS(45000);
    TqeldbPosition second(1, 8);
    second.setTimestampMS(60500);
    callback.Positions = {first, second};
    // Each field keeps its pattern: acceleration, speed and the maxima with one decimal (1.25 to
    // 1.3, 9.95 to 10.0, -4.05 to -4.1), distance with two, x, y and z with three (1.0005 to
    // 1.001, -2.0004 to -2.000), indices and hid as whole numbers (2.5 to 3, -0.5 to -1, 0.49 to
    // 0, 100.5 to 101), the colour as six hex digits, arrays joined with ';', and the NaN
    // heartbeat as 0. The second position shows every field's zero form.
    EXPECT_EQ(Ask(R"({"GetPositions":{"EndTimeMS":61000}})"),
              R"({"GetPositions":{"timestamp":"61000","positions":[)"
              R"({"acceleration":"1.3","distance":"12.35","accel_index":"3","name":"Ann",)"
              R"("shirt_color":"0000FF","nr_actions":"3","actions_per_cat":"1;0;2",)"
              R"("decel_index":"-1","nr_accel":"1","accel_per_cat":"1",)"
              R"("heartrate_index":"100","heartbeat_hi_time":"1500","teamnr":"-2",)"
              R"("speed_index":"0","hid":"101","nr_decel":"0","decel_per_cat":"",)"
              R"("heartbeat":"0","x":"1.001","y":"-2.000","z":"0.000","speed":"4.3",)"
              R"("playerid":"44","vestid":"V7","tpid":"7","active":"1","antennaid":"1201",)"
              R"("max_speed":"10.0","max_heartbeat":"201","max_acceleration":"3.1",)"
              R"("max_deceleration":"-4.1","number_shifts":"2","avg_toi_shift":"45000"},)"
              R"({"acceleration":"0.0","distance":"0.00","accel_index":"0","name":"",)"
              R"("shirt_color":"000000","nr_actions":"0","actions_per_cat":"",)"
              R"("decel_index":"0","nr_accel":"0","accel_per_cat":"","heartrate_index":"0",)"
              R"("heartbeat_hi_time":"0","teamnr":"0","speed_index":"0","hid":"0",)"
              R"("nr_decel":"0","decel_per_cat":"","heartbeat":"0","x":"0.000","y":"0.000",)"
              R"("z":"0.000","speed":"0.0","playerid":"0","vestid":"","tpid":"8","active":"0",)"
              R"("antennaid":"0","max_speed":"0.0","max_heartbeat":"0",)"
              R"("max_acceleration":"0.0","max_deceleration":"0.0","number_shifts":"0",)"
              R"("avg_toi_shift":"0"}]},)" +
                  ping + "}");

    // A throwing owner gives Failed with its message, still followed by Ping, and the message is
    // logged with the server's prefix.
    callback.PositionsFail = true;
    EXPECT_EQ(Ask(R"({"GetPositions":{}})"),
              R"({"GetPositions":{"State":"Failed","Reason":"no recording"},)" + ping + "}");
    EXPECT_TRUE(
        callback.Log.contains(QStringLiteral("TqelWebInterfaceServer.GetPositions: no recording")));
}

TEST_F(WebStateCommandsTest, GetSpeedAndHeartbeat) {
    // tpid is required, and a non-object payload is invalid.
    EXPECT_EQ(
        Ask(R"({"GetSpeedAndHeartbeat":{"BeginTimeMS":0}})"),
        R"({"GetSpeedAndHeartbeat":{"State":"Failed","Reason":"Property \"tpid\" is not found"}})");
    EXPECT_EQ(Ask(R"({"GetSpeedAndHeartbeat":[1]})"),
              R"({"GetSpeedAndHeartbeat":{"State":"Failed","Reason":"Invalid payload"}})");
    // With no points the answer carries tpid as a string and an empty data list, without the
    // window.
    EXPECT_EQ(Ask(R"({"GetSpeedAndHeartbeat":{"tpid":"3","EndTimeMS":600}})"),
              R"({"GetSpeedAndHeartbeat":{"tpid":"3","data":[],"State":"OK"}})");
    // Points are given as heartbeat, time, speed: 80.005 comes back as h 80.01 and 1.255 as s
    // 1.26, both with two decimals, and with points present the window is echoed.
    callback.Series = {{80.005, 0, 1.255}, {81, 300, 2}, {0, 600, 0}};
    EXPECT_EQ(Ask(R"({"GetSpeedAndHeartbeat":{"tpid":3,"EndTimeMS":600}})"),
              R"({"GetSpeedAndHeartbeat":{"tpid":"3","BeginTimeMS":"0","EndTimeMS":"600",)"
              R"("data":[{"t":"0","s":"1.26","h":"80.01"},{"t":"300","s":"2.00","h":"81.00"},)"
              R"({"t":"600","s":"0.00","h":"0.00"}],"State":"OK"}})");
    // The server's own SpeedAndHeartbeatInfo holds the end of the window last asked for.
    EXPECT_EQ(server.SpeedAndHeartbeatInfo().EndTimeMS(), 600);
}

class WebDiscoverTest : public qel::test::SqliteFileTest {
protected:
    void SetUp() override {
        SqliteFileTest::SetUp();
        ::DatabaseManager = &manager;
        // One server has a description and one an empty one; the first is named by its
        // description, while the second and unknown addresses fall back to the computer's name.
        Exec(
            QStringLiteral("insert into MEASUREMENT_SERVER (MSR_ID, MSR_DESCRIPTION, "
                           "MSR_IPADDRESS) values (1, 'Pitch server', '10.0.0.5'), "
                           "(2, '', '10.0.0.6')"));
        server.Start(0, false);
    }
    // The global manager is cleared because manager dies with the fixture.
    void TearDown() override { ::DatabaseManager = nullptr; }

    // Sends one '#'-ended Discover request over a raw TCP connection, waits for an answer ending
    // in '#', and parses it without that byte; an answer that does not parse gives an empty
    // result.
    QByteArray Discover(const QByteArray& aPayload) {
        auto peer = std::make_unique<qel::test::FakeTcpPeer>();
        EXPECT_TRUE(peer->connectTo(static_cast<quint16>(server.ListeningPort())));
        peer->send("{\"Discover\":" + aPayload + "}#");
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer->received().endsWith('#'); }, kPatienceMs));
        // The indented answer, compacted for comparison.
        const auto value = qel::ParseJson(peer->received().chopped(1));
        QByteArray compact;
        if (value) {
            qel::JsonWriter(compact, qel::JsonWriter::Style::Compact).value(*value);
        }
        return compact;
    }

    qel::test::FixedDatabaseManager manager{database.get()};
    FakeWebCallback callback;
    TqelWebInterfaceServer server{&callback};
};

TEST_F(WebDiscoverTest, NamesTheMeasurementServerOrTheComputer) {
    QString computer;
    GetComputerNameString(computer);
    const QByteArray host = computer.toUtf8();
    EXPECT_EQ(Discover(R"({"IP":"10.0.0.5"})"),
              R"({"discover":{"IP":"10.0.0.5","Name":"Pitch server","State":"OK"}})");
    EXPECT_EQ(Discover(R"({"IP":"10.0.0.9"})"),
              R"({"discover":{"IP":"10.0.0.9","Name":")" + host + R"(","State":"OK"}})");
    EXPECT_EQ(Discover(R"({"IP":"10.0.0.6"})"),
              R"({"discover":{"IP":"10.0.0.6","Name":")" + host + R"(","State":"OK"}})");
    // Without an IP the answer leaves IP out and names the computer; a string payload gets an
    // empty discover object.
    EXPECT_EQ(Discover("{}"), R"({"discover":{"Name":")" + host + R"(","State":"OK"}})");
    EXPECT_EQ(Discover(R"("10.0.0.5")"), R"({"discover":{}})");

    // After the database disconnects, and again with no database manager at all, the answer keeps
    // the IP but reports Failed with "No database connection".
    database->Connection()->Disconnect();
    EXPECT_EQ(
        Discover(R"({"IP":"10.0.0.5"})"),
        R"({"discover":{"IP":"10.0.0.5","State":"Failed","Reason":"No database connection"}})");
    ::DatabaseManager = nullptr;
    EXPECT_EQ(
        Discover(R"({"IP":"10.0.0.5"})"),
        R"({"discover":{"IP":"10.0.0.5","State":"Failed","Reason":"No database connection"}})");
}

}  // namespace
