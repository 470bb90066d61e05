/*
 * Tests TqelZXYSystem, a driver that talks to a tracking server over three TCP links: a daemon
 * link with commands framed by a 16-byte header on numbered channels, a data stream of position
 * lines and a raw stream of tag status lines. ZxySystemTest runs ZxyRecordingSystem, which records
 * each measurement status it is given, against FakeZxyServer. It uses a fake clock at 10:30:15 on
 * ZxyDay and an antenna list reached through ZxyOwner. The session tests go through the sockets,
 * where Initialize walks login, session create, open, start, beacon on and all tags on, and Stop
 * sends session stop. The query, data, raw and framing tests call the parsing, boundary and
 * encoding functions directly.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <memory>
#include <optional>

#include "fakes/fake_zxy_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/zxy_system.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeZxyServer;
using qel::test::kPatienceMs;

// The driver with its session states recorded as they are set.
class ZxyRecordingSystem : public TqelZXYSystem {
public:
    using TqelZXYSystem::TqelZXYSystem;
    // Every status in the order it was set, repeats included; the override then calls the base, so
    // the driver acts as it would unrecorded.
    std::vector<TqelZXYMeasurementStatus> Statuses;

protected:
    void SetMeasurementStatus(TqelZXYMeasurementStatus aState) override {
        Statuses.push_back(aState);
        TqelZXYSystem::SetMeasurementStatus(aState);
    }
};

// Errors are kept as the message id, a space and the text, so tests match both. Each event's
// parameter is checked to be 0 as it arrives. getAntennaList hands out Antennas, which tests set
// to nullptr to take the list away.
class ZxyOwner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override { Logs << aText; }
    void status(TqelMeasurementSystem*, int32_t, const QString& aText) override {
        Statuses << aText;
    }
    void error(TqelMeasurementSystem*, int32_t aMessageID, const QString& aText) override {
        Errors << QString::number(aMessageID) + u' ' + aText;
    }
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence) override {}
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec& aPosition) override {
        Positions.push_back(aPosition);
    }
    void event(TqelMeasurementSystem*, uint8_t anEventCode, int32_t aParameter) override {
        Events.push_back(anEventCode);
        EXPECT_EQ(aParameter, 0);
    }
    TqelAntennaList* getAntennaList() override { return Antennas; }

    QStringList Logs;
    QStringList Statuses;
    QStringList Errors;
    std::vector<RqelPositionRec> Positions;
    std::vector<uint8_t> Events;
    TqelAntennaList* Antennas = nullptr;
};

// 2026-03-10 local, the day the driver starts on.
QDate ZxyDay() {
    return QDate(2026, 3, 10);
}

// The Unix seconds of local midnight of the day, counted by Qt, not by the driver.
int64_t ZxyMidnight(QDate aDay = ZxyDay()) {
    return QDateTime(aDay, QTime(0, 0)).toSecsSinceEpoch();
}

// A driver against the fake ZXY server, its clock standing at 10:30:15 of the test day.
class ZxySystemTest : public ::testing::Test {
protected:
    // The raw port goes in through setRAWPort as text, not through the field settings; the antenna
    // list is hooked to the owner after the driver is built.
    ZxySystemTest() {
        qel::SetExecutableFolderForTests(exeFolder.path());
        config.setLPMSavePath(exeFolder.file(QStringLiteral("zxy logs")));
        field.setFieldName(QStringLiteral("Arena"));
        field.setSystemType(mstZXY);
        field.setZXYServerIPAddress(QStringLiteral("127.0.0.1"));
        field.setZXYDataPort(fake.dataPort());
        field.setZXYControlPort(fake.daemonPort());
        field.setZXYUsername(QStringLiteral("user"));
        field.setZXYPassword(QStringLiteral("secret"));
        driver = std::make_unique<ZxyRecordingSystem>(config);
        driver->setCallBack(&owner);
        driver->setRAWPort(QString::number(fake.rawPort()));
        driver->SetField(&field);
        owner.Antennas = &antennas;
    }
    ~ZxySystemTest() override {
        driver.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // Polls until the status matches or kPatienceMs runs out.
    bool WaitForStatus(TqelZXYMeasurementStatus aStatus) {
        return qel::ProcessMessagesFor(kPatienceMs,
                                       [&] { return driver->MeasurementStatus() == aStatus; });
    }
    // Lets the queued reports arrive.
    static void Settle() { qel::ProcessMessagesFor(20); }

    // Adds an antenna with that id to the fixture's list, with the given MAC address or none, and
    // returns it for the checks.
    TqelAntennaData* Transponder(uint16_t anAntennaID, const QString& aMacAddress = QString()) {
        TqelAntennaData* data = antennas.AddAntenna(nullptr, anAntennaID, 1, anAntennaID);
        data->setMacAddress(aMacAddress);
        return data;
    }

    qel::FakeClock clock{qel::QDateTimeToDateTime(QDateTime(ZxyDay(), QTime(10, 30, 15)))};
    qel::ScopedClock scopedClock{clock};
    qel::test::TempFolder exeFolder;
    TqelServerConfig config;
    TqelFieldSettings field;
    FakeZxyServer fake;
    TqelAntennaList antennas{nullptr};
    ZxyOwner owner;
    std::unique_ptr<ZxyRecordingSystem> driver;
};

// --- Session ---

TEST_F(ZxySystemTest, AFullSessionRunsThroughEveryStepAndStopsOnCloseSession) {
    driver->Initialize();
    ASSERT_TRUE(WaitForStatus(zxyRunning));
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startRunning);
    // Each step is set exactly once, in this order.
    EXPECT_EQ(driver->Statuses,
              (std::vector<TqelZXYMeasurementStatus>{
                  zxyNone, zxyConnecting, zxyLogin, zxyCreateSession, zxyOpenSession,
                  zxyStartSession, zxyBeaconOn, zxyActiveAllTags, zxyRunning}));
    EXPECT_EQ(driver->SessionID(), FakeZxyServer::kDefaultSessionId);

    // The login byte by byte: length 11, 0, channel 0, 0, then the text.
    EXPECT_EQ(fake.daemon().received().left(27).toHex(), QByteArray("0b000000"
                                                                    "00000000"
                                                                    "00000000"
                                                                    "00000000") +
                                                             QByteArray("user secret").toHex());
    // The fake splits each command into header words and text: Length must equal the text size and
    // the second and fourth words are 0. Login uses channel 0, the system commands 1, the session
    // command 2 and the tag commands 3; the open and beacon commands carry the session id.
    struct Sent {
        int32_t Channel;
        QByteArray Text;
    };
    const std::vector<Sent> expected{{0, "user secret"},
                                     {1, "system create session 1 qelvani 0 0 0"},
                                     {1, "system open session 42"},
                                     {2, "session start"},
                                     {3, "beacon on 42"},
                                     {3, "all on"}};
    ASSERT_EQ(fake.commands().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const FakeZxyServer::Command& command = fake.commands()[i];
        EXPECT_EQ(command.Channel, expected[i].Channel) << i;
        EXPECT_EQ(command.Text, expected[i].Text) << i;
        EXPECT_EQ(command.Length, expected[i].Text.size()) << i;
        EXPECT_EQ(command.Second, 0) << i;
        EXPECT_EQ(command.Fourth, 0) << i;
    }
    // waitForStreams waits for the data and raw connections; Settle lets the queued events and
    // statuses arrive.
    ASSERT_TRUE(fake.waitForStreams());
    Settle();
    // Data stream and daemon link connected, before the login.
    EXPECT_NE(std::find(owner.Events.begin(), owner.Events.end(), 1), owner.Events.end());
    EXPECT_NE(std::find(owner.Events.begin(), owner.Events.end(), 2), owner.Events.end());
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Arena- Connected to ZXY Server")));
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Arena- Connected to ZXY Data stream")));
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Arena- ZXY Logged in")));
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Arena- 3 - all on,1")));

    // The data log (.log) and the raw log (.RAW) share one base name made from the save path and
    // the clock at start.
    const QString logs = exeFolder.file(QStringLiteral("zxy logs/20260310 103015 ZXY"));
    EXPECT_EQ(driver->DataLogFileName(), logs + QStringLiteral(".log"));
    EXPECT_EQ(driver->RAWLogFileName(), logs + QStringLiteral(".RAW"));

    // Stop sets zxyStopping and startNone at once. zxyNone follows only once events run, with
    // session stop on channel 2 as the last command, all three links closed and both log names
    // cleared.
    driver->Stop();
    EXPECT_EQ(driver->MeasurementStatus(), zxyStopping);
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    ASSERT_TRUE(WaitForStatus(zxyNone));
    EXPECT_EQ(fake.commands().back().Channel, 2);
    EXPECT_EQ(fake.commands().back().Text, "session stop");
    EXPECT_TRUE(fake.daemon().waitForDisconnect());
    EXPECT_TRUE(fake.data().waitForDisconnect());
    EXPECT_TRUE(fake.raw().waitForDisconnect());
    EXPECT_EQ(driver->DataLogFileName(), QString());
    EXPECT_EQ(driver->RAWLogFileName(), QString());
}

// A pitch re-activation stops the driver and frees it at once: the server's session still ends.
TEST_F(ZxySystemTest, TheSessionStopGoesOutWhenTheDriverIsFreedRightAfterIt) {
    driver->Initialize();
    ASSERT_TRUE(WaitForStatus(zxyRunning));
    driver->Stop();
    // Freed straight after Stop, before any event runs, yet the session stop still reaches the
    // fake.
    driver.reset();
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return !fake.commands().empty() && fake.commands().back().Text == "session stop";
    }));
}

TEST_F(ZxySystemTest, OnlyConnectLogsInAndOpensNoStream) {
    // With only-connect set, the driver logs in and stops at zxyLoggedIn: startup stays startNone,
    // only events 2 and 3 are raised, the login is the only command and neither stream is
    // connected.
    driver->setOnlyConnect(true);
    driver->Initialize();
    ASSERT_TRUE(WaitForStatus(zxyLoggedIn));
    Settle();
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    EXPECT_EQ(owner.Events, (std::vector<uint8_t>{2, 3}));
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Arena- Logged in")));
    EXPECT_EQ(fake.commandTexts(), QList<QByteArray>{"user secret"});
    EXPECT_EQ(fake.data().acceptedCount(), 0);
    EXPECT_EQ(fake.raw().acceptedCount(), 0);

    // The field list reply raises event 4 and fills ZXYFields from the fake's two fields.
    driver->GetFieldList();
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Events.size() == 3; }));
    EXPECT_EQ(owner.Events.back(), 4);
    ASSERT_EQ(driver->ZXYFields().size(), 2u);
    EXPECT_EQ(driver->ZXYFields()[0]->FieldName(), QStringLiteral("Main Pitch"));
}

TEST_F(ZxySystemTest, TheVersionIsAskedOncePerCallUntilItsAnswerCame) {
    driver->setOnlyConnect(true);
    fake.setSilent(true);
    EXPECT_EQ(driver->GetSystemVersion(), QString());  // link down: dropped
    driver->Initialize();
    ASSERT_TRUE(WaitForStatus(zxyLogin));
    ASSERT_TRUE(fake.waitForCommand("user secret"));
    EXPECT_EQ(driver->GetSystemVersion(), QString());
    EXPECT_EQ(driver->GetSystemVersion(), QString());
    ASSERT_TRUE(fake.waitForCommand("system get version", 2));

    // While the fake was silent, each call made after login returned the empty version and sent
    // one request; once the fake answers, event 5 is raised once and GetSystemVersion returns the
    // answered version.
    fake.setSilent(false);
    EXPECT_EQ(driver->SystemVersion(), QString());
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kPatienceMs, [&] { return std::count(owner.Events.begin(), owner.Events.end(), 5) == 1; }));
    EXPECT_EQ(driver->GetSystemVersion(), QStringLiteral("2.4.1"));
    Settle();
    EXPECT_EQ(fake.countOf("system get version"), 3);
}

// Each case on a fresh driver and server: how far the session gets.
TEST(ZxySessionFaultsTest, RepliesWithNoiseRefusalsOddFramingAndDrops) {
    // Each case gets a fresh fake, driver and owner, and names the status the session settles at
    // and the number of logins the fake sees. Status noise, replies split byte by byte and a
    // zero-length reply are passed over, and the session runs after one login. A negative length
    // or one over 1 MiB drops the daemon link, so the driver logs in twice and still runs. A
    // refused login stops at zxyLogin with startSendConnect and nothing sent after it. A refused
    // create, open or start ends at zxyError with startDisconnected.
    struct Case {
        const char* Name;
        std::function<void(FakeZxyServer&)> Setup;
        TqelZXYMeasurementStatus Reached;
        int Logins;
    };
    const std::vector<Case> cases{
        {"status noise on every channel", [](FakeZxyServer& f) { f.setStatusNoise(true); },
         zxyRunning, 1},
        {"replies split at every byte",
         [](FakeZxyServer& f) { f.setReplyPieces(std::vector<int>(200, 1)); }, zxyRunning, 1},
        {"a zero-length reply first",
         [](FakeZxyServer& f) { f.sendBeforeNextReply(FakeZxyServer::Header(0, 1)); }, zxyRunning,
         1},
        {"a negative length drops the link",
         [](FakeZxyServer& f) { f.sendBeforeNextReply(FakeZxyServer::Header(-1, 0)); }, zxyRunning,
         2},
        {"a length beyond 1 MiB drops the link",
         [](FakeZxyServer& f) { f.sendBeforeNextReply(FakeZxyServer::Header(2 * 1024 * 1024, 0)); },
         zxyRunning, 2},
        {"refused login", [](FakeZxyServer& f) { f.refuse(FakeZxyServer::Login); }, zxyLogin, 1},
        {"refused session", [](FakeZxyServer& f) { f.refuse(FakeZxyServer::CreateSession); },
         zxyError, 1},
        {"refused open", [](FakeZxyServer& f) { f.refuse(FakeZxyServer::OpenSession); }, zxyError,
         1},
        {"refused start", [](FakeZxyServer& f) { f.refuse(FakeZxyServer::StartSession); }, zxyError,
         1},
    };
    // One temporary executable folder serves every case, and the override is cleared after the
    // loop.
    qel::test::TempFolder exeFolder;
    qel::SetExecutableFolderForTests(exeFolder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeZxyServer fake;
        c.Setup(fake);
        TqelServerConfig config;
        TqelFieldSettings field;
        field.setZXYServerIPAddress(QStringLiteral("127.0.0.1"));
        field.setZXYDataPort(fake.dataPort());
        field.setZXYControlPort(fake.daemonPort());
        field.setZXYUsername(QStringLiteral("user"));
        field.setZXYPassword(QStringLiteral("secret"));
        ZxyOwner owner;
        ZxyRecordingSystem driver(config);
        driver.setCallBack(&owner);
        driver.setRAWPort(QString::number(fake.rawPort()));
        driver.SetField(&field);
        driver.Initialize();
        EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
            return driver.MeasurementStatus() == c.Reached &&
                   fake.countOf("user secret") >= c.Logins;
        }));
        // Nothing further comes.
        qel::ProcessMessagesFor(50);
        EXPECT_EQ(driver.MeasurementStatus(), c.Reached);
        EXPECT_EQ(fake.countOf("user secret"), c.Logins);
        // Status noise must never reach the log.
        for (const QString& line : owner.Logs) {
            EXPECT_FALSE(line.contains(QStringLiteral("STATUS"))) << line.toStdString();
        }
        if (c.Reached == zxyError) {
            EXPECT_EQ(driver.GetStartUpSequenceInternal(), startDisconnected);
        }
        if (c.Reached == zxyLogin) {
            EXPECT_EQ(fake.commandTexts(), QList<QByteArray>{"user secret"});
            EXPECT_EQ(driver.GetStartUpSequenceInternal(), startSendConnect);
        }
    }
    qel::SetExecutableFolderForTests(QString());
}

// --- Queries ---

TEST_F(ZxySystemTest, FieldListsAndVersions) {
    // A reply reads "list fields;<ok>;" then one entry per ';': id, width, length, longitude,
    // latitude, rotation, name and a selected flag. Every reply replaces the list and raises event
    // 4, four times here. An ok of 0 gives no fields, id 0 and an entry without a name are
    // skipped, %5F in a name becomes '_', and a field without a selected flag is still kept.
    struct FieldCase {
        const char* Reply;
        std::vector<QString> Names;
    };
    const std::vector<FieldCase> fieldCases{
        {"list fields;1", {}},
        {"list fields;0;1 68 105 1 2 3 A 1", {}},
        {"list fields;1;0 68 105 1 2 3 Zero 1;3 40 60 1 2 3 Kept%5FName", {"Kept_Name"}},
        {"list fields;1;4 40 60 1 2 3;5 40 60 1 2 3 Six 1", {"Six"}},
    };
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(c.Reply);
        driver->HandleDaemonReply(1, QString::fromLatin1(c.Reply));
        std::vector<QString> names;
        for (const auto& zxyField : driver->ZXYFields()) {
            names.push_back(zxyField->FieldName());
        }
        EXPECT_EQ(names, c.Names);
    }
    EXPECT_EQ(std::count(owner.Events.begin(), owner.Events.end(), 4), 4);

    // The numbers are read as written, the length "x" is no number and becomes 0, and flag 1 marks
    // the field selected while 0 does not.
    driver->HandleDaemonReply(1, QStringLiteral("list fields;1;9 68.5 x -10.25 53.5 12.5 A 1;"
                                                "10 40 60 1 2 3 B 0"));
    ASSERT_EQ(driver->ZXYFields().size(), 2u);
    const TqelZXYField& first = *driver->ZXYFields()[0];
    EXPECT_EQ(first.ID(), 9);
    EXPECT_EQ(first.Width(), 68.5);
    EXPECT_EQ(first.Length(), 0);  // not a number
    EXPECT_EQ(first.Longitude(), -10.25);
    EXPECT_EQ(first.Latitude(), 53.5);
    EXPECT_EQ(first.Rotation(), 12.5);
    EXPECT_TRUE(first.Selected());
    EXPECT_FALSE(driver->ZXYFields()[1]->Selected());

    // An ok of 1 without a version gives an empty text, an ok of 0 gives "Unknown" whatever
    // follows, and an ok of 1 with a version gives that version.
    const std::vector<std::pair<const char*, const char*>> versionCases{
        {"system get version;1", ""},
        {"system get version;0;2.4.1", "Unknown"},
        {"system get version;1;2.4.1", "2.4.1"},
    };
    for (const auto& [reply, version] : versionCases) {
        driver->HandleDaemonReply(1, QString::fromLatin1(reply));
        EXPECT_EQ(driver->GetSystemVersion(), QString::fromLatin1(version)) << reply;
    }
}

TEST_F(ZxySystemTest, TagDataSetsMacAddressesUpToABrokenEntry) {
    Transponder(7);
    Transponder(8);
    Transponder(9);
    // The reply pairs antenna ids with MAC addresses; id 4 has no antenna and is passed over
    // without error, and the reply raises event 6.
    driver->HandleDaemonReply(2, QStringLiteral("tag data;1;7 aa:07;8 aa:08;4 aa:04"));
    EXPECT_EQ(antennas.ItemByAntennaID(7)->MacAddress(), QStringLiteral("aa:07"));
    EXPECT_EQ(antennas.ItemByAntennaID(8)->MacAddress(), QStringLiteral("aa:08"));
    EXPECT_EQ(owner.Events, std::vector<uint8_t>{6});

    // The entry "8" has no address and ends the reading: 7 is already updated, 8 keeps aa:08 and 9
    // is never reached. This reply raises no event 6 but one error with id 1.
    driver->HandleDaemonReply(2, QStringLiteral("tag data;1;7 bb:07;8;9 bb:09"));
    EXPECT_EQ(antennas.ItemByAntennaID(7)->MacAddress(), QStringLiteral("bb:07"));
    EXPECT_EQ(antennas.ItemByAntennaID(8)->MacAddress(), QStringLiteral("aa:08"));
    EXPECT_EQ(antennas.ItemByAntennaID(9)->MacAddress(), QString());
    EXPECT_EQ(owner.Events, std::vector<uint8_t>{6});
    Settle();
    ASSERT_EQ(owner.Errors.size(), 1);
    EXPECT_TRUE(owner.Errors[0].startsWith(QStringLiteral("1 Arena- ZXY: Error - ")));

    // The advanced settings have no antenna list.
    owner.Antennas = nullptr;
    driver->HandleDaemonReply(2, QStringLiteral("tag data;1;7 cc:07"));
    EXPECT_EQ(owner.Events, (std::vector<uint8_t>{6, 6}));
}

// --- Data stream ---

QByteArray ZxyDataLine(double aSecondsOfDay, const QByteArray& aRest, QDate aDay = ZxyDay()) {
    // "R 6 1", the Unix time in seconds with three decimals from local midnight of the day, then
    // the rest, which starts with the tag id and X, Y and Z in metres.
    return "R 6 1 " + QByteArray::number(ZxyMidnight(aDay) + aSecondsOfDay, 'f', 3) + ' ' + aRest +
           "\r\n";
}

TEST_F(ZxySystemTest, DataLinesBecomePositions) {
    // Antenna 5 is known with 11 satellites used, which its positions report as NumberBS.
    Transponder(5)->setSatellitesUsed(11);
    struct Case {
        const char* Name;
        QByteArray Line;
        std::optional<RqelPositionRec> Expected;
    };
    const auto position = [](uint16_t anAntenna, int32_t aTime, int32_t anX, int32_t aY,
                             int32_t aZ) {
        RqelPositionRec p;
        p.Clear();
        p.AntennaID = anAntenna;
        p.TimeStampInMS = aTime;
        p.XinMM = anX;
        p.YinMM = aY;
        p.ZinMM = aZ;
        p.Valid = true;
        p.DataState = ldsOK;
        return p;
    };
    RqelPositionRec zeros = position(6, 1000, 0, 0, 0);
    zeros.Valid = false;
    zeros.DataState = ldsAllZeroCoords;
    RqelPositionRec full = position(6, 3500, 1500, -2500, 300);
    full.SpeedInMMS = 6500;
    full.DistanceInMM = 120250;
    full.Heartbeat = 150;
    full.AccelInMMss = -2500;
    full.Telemetry.setData(150);
    full.Telemetry.setType_(252);
    RqelPositionRec seen = position(5, 12345, 1000, 2000, 3000);
    seen.NumberBS = 11;
    // Counting "R 6 1" and the time, a line needs at least 8 items. 15 items give only the basics;
    // 16 add speed 6.5 → 6500, distance 120.25 → 120250, heartbeat 150 into Heartbeat and
    // Telemetry, and the last item, -2.5, as acceleration -2500. Times are milliseconds past the
    // start day's midnight, so 1.5 s into the next day is 86401500. Id 16390 masked to 14 bits is
    // 6, and an all-zero position goes out invalid with ldsAllZeroCoords.
    const std::vector<Case> cases{
        {"tag id 0", ZxyDataLine(1, "0 1 2 3"), std::nullopt},
        {"another line kind", "R 6 2 1 5 1 2 3\r\n", std::nullopt},
        {"too few items", ZxyDataLine(1, "5 1 2"), std::nullopt},
        {"all zero", ZxyDataLine(1, "6 0 0 0"), zeros},
        {"15 items: no extras", ZxyDataLine(3.5, "6 1.5 -2.5 0.3 a b c 6.5 120.25 150 x"),
         position(6, 3500, 1500, -2500, 300)},
        {"16 items", ZxyDataLine(3.5, "6 1.5 -2.5 0.3 a b c 6.5 120.25 150 x -2.5"), full},
        {"id masked to 14 bits", ZxyDataLine(2, "16390 1 1 1"),
         position(6, 2000, 1000, 1000, 1000)},
        {"satellites of a known transponder", ZxyDataLine(12.345, "5 1 2 3"), seen},
        {"after midnight", ZxyDataLine(1.5, "6 1 1 1", ZxyDay().addDays(1)),
         position(6, 86401500, 1000, 1000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        owner.Positions.clear();
        driver->ProcessDataLine(c.Line);
        if (!c.Expected) {
            EXPECT_TRUE(owner.Positions.empty());
            continue;
        }
        ASSERT_EQ(owner.Positions.size(), 1u);
        const RqelPositionRec& p = owner.Positions[0];
        const RqelPositionRec& e = *c.Expected;
        EXPECT_EQ(p.AntennaID, e.AntennaID);
        EXPECT_EQ(p.TimeStampInMS, e.TimeStampInMS);
        EXPECT_EQ(p.XinMM, e.XinMM);
        EXPECT_EQ(p.YinMM, e.YinMM);
        EXPECT_EQ(p.ZinMM, e.ZinMM);
        EXPECT_EQ(p.Valid, e.Valid);
        EXPECT_EQ(p.DataState, e.DataState);
        EXPECT_EQ(p.SpeedInMMS, e.SpeedInMMS);
        EXPECT_EQ(p.DistanceInMM, e.DistanceInMM);
        EXPECT_EQ(p.AccelInMMss, e.AccelInMMss);
        EXPECT_EQ(p.Heartbeat, e.Heartbeat);
        EXPECT_EQ(p.Telemetry.Value(), e.Telemetry.Value());
        EXPECT_EQ(p.NumberBS, e.NumberBS);
    }

    owner.Positions.clear();
    // A coordinate that is no number drops the line and reports the conversion error with id 1.
    driver->ProcessDataLine(ZxyDataLine(1, "6 1 y 1"));
    Settle();
    EXPECT_TRUE(owner.Positions.empty());
    EXPECT_EQ(owner.Errors,
              QStringList{"1 Arena- ZXY: Error - 'y' is not a valid floating point value"});

    // Without an antenna list the position still goes out.
    owner.Antennas = nullptr;
    // Without an antenna list no satellite count is looked up, so NumberBS stays 0 even for
    // antenna 5.
    driver->ProcessDataLine(ZxyDataLine(1, "5 1 1 1"));
    ASSERT_EQ(owner.Positions.size(), 1u);
    EXPECT_EQ(owner.Positions[0].NumberBS, 0);
}

TEST_F(ZxySystemTest, TimesKeepRisingPastMidnightAndOverARestart) {
    driver->setOnlyConnect(true);
    driver->Initialize();
    EXPECT_EQ(driver->TodaysUnixTimeOffset(), ZxyMidnight());
    clock.Set(qel::QDateTimeToDateTime(QDateTime(ZxyDay().addDays(1), QTime(0, 0, 5))));
    // A second Initialize after midnight keeps the first day's midnight as the offset, so 2 s into
    // the next day still reads 86402000.
    driver->Initialize();
    EXPECT_EQ(driver->TodaysUnixTimeOffset(), ZxyMidnight());
    driver->ProcessDataLine(ZxyDataLine(2, "6 1 1 1", ZxyDay().addDays(1)));
    ASSERT_EQ(owner.Positions.size(), 1u);
    EXPECT_EQ(owner.Positions[0].TimeStampInMS, 86402000);
}

TEST_F(ZxySystemTest, StreamLinesCutOrJoinedByTcpAreReadWhole) {
    driver->Initialize();
    ASSERT_TRUE(fake.waitForStreams());
    // The first line arrives in pieces, then the second and first joined in one write; that gives
    // three positions in order and one DataReceived log carrying the first line's size.
    const QByteArray first = ZxyDataLine(1, "6 1 2 3");
    const QByteArray second = ZxyDataLine(2, "7 4 5 6");
    fake.sendData(first, {7, 9});
    fake.sendData(second + first);
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Positions.size() >= 3; }));
    Settle();
    ASSERT_EQ(owner.Positions.size(), 3u);
    EXPECT_EQ(owner.Positions[0].AntennaID, 6);
    EXPECT_EQ(owner.Positions[0].XinMM, 1000);
    EXPECT_EQ(owner.Positions[0].ZinMM, 3000);
    EXPECT_EQ(owner.Positions[1].AntennaID, 7);
    EXPECT_EQ(owner.Positions[2].AntennaID, 6);
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Arena- DataReceived: %1").arg(first.size())));
    EXPECT_EQ(owner.Logs.filter(QStringLiteral("DataReceived")).size(), 1);

    TqelAntennaData* tag = Transponder(7, QStringLiteral("00:07"));
    // A raw line for MAC 00:07 in two pieces. The second item after the time, 12, becomes
    // SatellitesUsed, and the time, 9 s past midnight, becomes RAWTimestamp 9000.
    const QByteArray raw = "R 1 1 00:07 4 5 6 " + QByteArray::number(ZxyMidnight() + 9) +
                           " 8 12 10 11 12 2 14 15 16 0 18 " + QByteArray(80, '0') + "\n";
    fake.sendRaw(raw, {30, 1});
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return tag->SatellitesUsed() == 12; }));
    EXPECT_EQ(tag->RAWTimestamp(), 9000);
}

// --- Raw stream ---

// A raw payload: 24 characters not read, then kind, tag state, two not read, value kind, value,
// 36 not read, heart-belt state, two not read.
QByteArray ZxyPayload(const char* aKind, const char* aTagState, const char* aValueKind,
                      const char* aValue, const char* aHeartbelt) {
    // 2 + 2 + 2 + 2 + 8 + 36 + 2 + 2 after the first 24 makes the 80 characters a payload must
    // have.
    return QByteArray(24, 'F') + aKind + aTagState + "00" + aValueKind + aValue +
           QByteArray(36, 'E') + aHeartbelt + "00";
}

QByteArray ZxyRawLine(const QByteArray& aMac, const QByteArray& aPayload) {
    // The time is 61.25 s past midnight, hence RAWTimestamp 61250; satellites 9, solution type 3
    // and validity 2 sit where the checks below read them.
    return "R 1 1 " + aMac + " 4 5 6 " + QByteArray::number(ZxyMidnight() + 61.25, 'f', 2) +
           " 8 9 10 11 12 3 14 15 16 2 18 " + aPayload + "\r\n";
}

TEST_F(ZxySystemTest, RawLinesUpdateTheTagStatus) {
    struct Expected {
        uint16_t BatteryState = 0;
        int32_t BatteryPercent = 0;
        QString TagVersion;
        int32_t SinceBeacon = 0;
        TqelTagState TagState = zxyTagStateSleep;
        TqelTagHeartBeltStatus Heartbelt = zxyheartbeltStatusDisconnected;
    };
    struct Case {
        const char* Name;
        QByteArray Payload;
        Expected Result;
    };
    // Millivolts in bits 11-23 of the value.
    const QByteArray mv3600 = QByteArray::number(3600 << 11, 16).rightJustified(8, '0');
    const QByteArray mv3601 = QByteArray::number(3601 << 11, 16).rightJustified(8, '0');
    // Only kind 40 is read, and kind 41 leaves every value at its default. Tag state 00 to 03
    // gives sleep, power down, standby and active; heart-belt 00 to 02 gives disconnected,
    // connected and error. Value kind 01 is the battery: 3600 mV gives state 2, 3601 gives 3 and 1
    // mV gives 0, all with percentage 1. Kind 08 keeps the value text as the tag version, and kind
    // 0A reads 000003E8, 1000, as the time since the beacon.
    const std::vector<Case> cases{
        {"battery 3600 mV",
         ZxyPayload("40", "03", "01", mv3600, "01"),
         {2, 1, {}, 0, zxyTagStateActive, zxyheartbeltStatusConneted}},
        {"battery 3601 mV",
         ZxyPayload("40", "02", "01", mv3601, "02"),
         {3, 1, {}, 0, zxyTagStateStandBy, zxyheartbeltStatusError}},
        {"battery 1 mV",
         ZxyPayload("40", "00", "01", "00000800", "00"),
         {0, 1, {}, 0, zxyTagStateSleep, zxyheartbeltStatusDisconnected}},
        {"tag version",
         ZxyPayload("40", "01", "08", "0102abcd", "00"),
         {0, 0, "0102abcd", 0, zxyTagStatePowerDown, zxyheartbeltStatusDisconnected}},
        {"time since beacon",
         ZxyPayload("40", "03", "0A", "000003E8", "00"),
         {0, 0, {}, 1000, zxyTagStateActive, zxyheartbeltStatusDisconnected}},
        {"another kind", ZxyPayload("41", "03", "01", mv3601, "01"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        antennas.Clear();
        TqelAntennaData* tag = Transponder(7, QStringLiteral("00:11:22:33:44:07"));
        driver->ProcessRawLine(ZxyRawLine("00:11:22:33:44:07", c.Payload));
        EXPECT_EQ(tag->RAWTimestamp(), 61250);
        EXPECT_EQ(tag->PositionValidity(), zxyPositionOnlyZinvalid);
        EXPECT_EQ(tag->SatellitesUsed(), 9);
        EXPECT_EQ(tag->SolutionType(), 3);
        EXPECT_EQ(tag->BatteryState(), c.Result.BatteryState);
        EXPECT_EQ(tag->BatteryPercentage(), c.Result.BatteryPercent);
        EXPECT_EQ(tag->TagVersion(), c.Result.TagVersion);
        EXPECT_EQ(tag->TimeSinceBeaconPacket(), c.Result.SinceBeacon);
        EXPECT_EQ(tag->TagState(), c.Result.TagState);
        EXPECT_EQ(tag->HeartbeltState(), c.Result.Heartbelt);
    }
    Settle();
    EXPECT_TRUE(owner.Errors.isEmpty());

    // Unknown MAC address, a validity that is no number, a short and a non-hexadecimal payload.
    antennas.Clear();
    TqelAntennaData* tag = Transponder(7, QStringLiteral("00:07"));
    // An unknown MAC address changes nothing on the known tag.
    driver->ProcessRawLine(ZxyRawLine("00:08", ZxyPayload("40", "03", "01", mv3601, "01")));
    EXPECT_EQ(tag->RAWTimestamp(), 0);
    // An 8-character payload still sets the header fields, timestamp included, but no tag state,
    // and it reports its length as an error.
    driver->ProcessRawLine(ZxyRawLine("00:07", "40030001"));
    EXPECT_EQ(tag->RAWTimestamp(), 61250);
    EXPECT_EQ(tag->TagState(), zxyTagStateSleep);
    // The heart-belt "zz" is no hex number; the error comes after the battery was already set to
    // 3.
    driver->ProcessRawLine(ZxyRawLine("00:07", ZxyPayload("40", "03", "01", mv3601, "zz")));
    EXPECT_EQ(tag->BatteryState(), 3);
    driver->ProcessRawLine(ZxyRawLine("00:07", ZxyPayload("40", "03", "08", "00000001", "01")));
    EXPECT_EQ(tag->TagVersion(), QStringLiteral("00000001"));
    Settle();
    EXPECT_EQ(owner.Errors,
              (QStringList{"1 Arena- ZXY: R 1 1 Error - payload of 8 characters, 80 expected",
                           "1 Arena- ZXY: R 1 1 Error - '$zz' is not a valid integer value"}));

    // Without an antenna list nothing is read.
    owner.Antennas = nullptr;
    // With no list the line is not read at all, so even the short payload reports nothing.
    driver->ProcessRawLine(ZxyRawLine("00:07", "short"));
    Settle();
    EXPECT_EQ(owner.Errors.size(), 2);
}

// --- Framing ---

TEST(ZxyFramingTest, DaemonRepliesAndStreamLines) {
    // DaemonBoundaryCheck sets the length to the whole reply, the 16-byte header plus text, once
    // all of it is in, and leaves -1 while either part is short; 19 is 16 + "abc".
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int32_t Length;  // -1: wait for more
    };
    const std::vector<Case> daemonCases{
        {"header incomplete", FakeZxyServer::Header(3, 1).left(10), -1},
        {"text incomplete", FakeZxyServer::Reply(1, "abc").left(18), -1},
        {"text complete, more behind", FakeZxyServer::Reply(1, "abc") + "xyz", 19},
        {"empty text", FakeZxyServer::Header(0, 2) + "rest", 16},
    };
    for (const Case& c : daemonCases) {
        int32_t length = -1;
        TqelZXYSystem::DaemonBoundaryCheck(c.Bytes.constData(), c.Bytes.size(), length);
        EXPECT_EQ(length, c.Length) << c.Name;
    }
    // A negative length or one past 1 MiB throws EConvertError instead of waiting for more.
    for (int32_t bad : {-1, 1024 * 1024 + 1}) {
        const QByteArray header = FakeZxyServer::Header(bad, 1);
        int32_t length = -1;
        EXPECT_THROW(TqelZXYSystem::DaemonBoundaryCheck(header.constData(), 16, length),
                     EConvertError)
            << bad;
    }
    // LineBoundaryCheck counts up to and including the line feed, 4 for "R 6\n". With no line feed
    // it waits, unless more than 64 KiB is held, which is then taken whole.
    const std::vector<Case> lineCases{
        {"no line feed yet", "R 6 1 2", -1},
        {"line and more", "R 6\nR 7", 4},
        {"line beyond 64 KiB without a line feed", QByteArray(64 * 1024 + 1, 'x'), 64 * 1024 + 1},
    };
    for (const Case& c : lineCases) {
        int32_t length = -1;
        TqelZXYSystem::LineBoundaryCheck(c.Bytes.constData(), c.Bytes.size(), length);
        EXPECT_EQ(length, c.Length) << c.Name;
    }
    // The encoded command is the 16-byte header, little-endian length 6, 0, channel 3 and 0,
    // followed by the text.
    EXPECT_EQ(TqelZXYSystem::EncodeDaemonCommand(3, QStringLiteral("all on")).toHex(),
              QByteArray("06000000"
                         "00000000"
                         "03000000"
                         "00000000") +
                  QByteArray("all on").toHex());
}

}  // namespace
