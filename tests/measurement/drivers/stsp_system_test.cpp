/*
 * Tests TqelSTSPSystem, a driver that holds one TCP connection to a position server, cuts the byte
 * stream into messages at each ETX byte and decodes STK|P|L lines into RqelPositionRec. It passes
 * those records, along with logs, statuses and startup states, to its
 * IqelMeasurementSystemCallback. The fixture runs the driver against FakeStspServer, with a fake
 * clock fixed at 10:30:15 on StspDay and a temporary executable folder for log files, and
 * StspOwner records every callback. Each test calls StartAndConnect first. Deliver then sends a
 * batch plus kStspMarker and pumps events until the marker's position returns, so every message
 * before it has been handled.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <memory>

#include "fakes/fake_stsp_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "measurement/drivers/stsp_system.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeStspServer;
using qel::test::kPatienceMs;

// Keeps every log, status, error, startup state and position in arrival order; events are dropped
// and no antenna list is offered.
class StspOwner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override { Logs << aText; }
    void status(TqelMeasurementSystem*, int32_t, const QString& aText) override {
        Statuses << aText;
    }
    void error(TqelMeasurementSystem*, int32_t, const QString& aText) override { Errors << aText; }
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence aState) override {
        States.push_back(aState);
    }
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec& aPosition) override {
        Positions.push_back(aPosition);
    }
    void event(TqelMeasurementSystem*, uint8_t, int32_t) override {}
    TqelAntennaList* getAntennaList() override { return nullptr; }

    // Counts logs by prefix, so a message with a variable tail can be required to appear exactly
    // once.
    int CountLogsStartingWith(const QString& aText) const {
        int count = 0;
        for (const QString& log : Logs) {
            count += log.startsWith(aText) ? 1 : 0;
        }
        return count;
    }

    QStringList Logs;
    QStringList Statuses;
    QStringList Errors;
    std::vector<TqelStartupSequence> States;
    std::vector<RqelPositionRec> Positions;
};

QDate StspDay() {
    return QDate(2026, 3, 10);
}

// The marker that ends a scripted batch: antenna 999, so the batch's positions are all in.
const QByteArray kStspMarker =
    FakeStspServer::Position("2026-03-10 12:00:00.000+00:00", "999|1|1|0");

// A driver against the fake STSP server, its clock standing at 10:30:15 of the test day.
class StspSystemTest : public ::testing::Test {
protected:
    // The executable folder is set before the driver exists and the log save path lies inside it;
    // the nine base stations are what valid positions report as NumberBS.
    StspSystemTest() {
        qel::SetExecutableFolderForTests(exeFolder.path());
        config.setLPMSavePath(exeFolder.file(QStringLiteral("stsp logs")));
        field.setFieldName(QStringLiteral("Arena"));
        field.setSystemType(mstSTSP);
        field.setSTSPServerIPAddress(QStringLiteral("127.0.0.1"));
        field.setSTSPDataPort(fake.port());
        field.setNumberOfBaseStations(9);
        driver = std::make_unique<TqelSTSPSystem>(config);
        driver->setCallBack(&owner);
        driver->SetField(&field);
    }
    // The driver is freed while the executable folder override still stands, and only then is the
    // override cleared.
    ~StspSystemTest() override {
        driver.reset();
        qel::SetExecutableFolderForTests(QString());
    }

    // aConnection is the accepted-connection count the fake waits for, 2 after a restart on the
    // same fake; the start counts once the driver reaches startRunning.
    void StartAndConnect(int aConnection = 1) {
        driver->Startup(false);
        ASSERT_TRUE(fake.waitForConnection(aConnection));
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; }));
    }

    // Sends the messages and the marker; returns the positions that came before the marker.
    std::vector<RqelPositionRec> Deliver(const QList<QByteArray>& aTexts,
                                         const std::vector<int>& aPieces = {}) {
        // Clearing first makes the result this batch alone; the last entry, the marker, is removed
        // before returning.
        owner.Positions.clear();
        fake.sendMessages(aTexts + QList<QByteArray>{kStspMarker}, aPieces);
        EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
            return !owner.Positions.empty() && owner.Positions.back().AntennaID == 999;
        }));
        std::vector<RqelPositionRec> result = owner.Positions;
        if (!result.empty()) {
            result.pop_back();
        }
        return result;
    }

    // Declared first, so the fake clock is installed before the driver is built and is removed
    // only after the driver is destroyed.
    qel::FakeClock clock{qel::QDateTimeToDateTime(QDateTime(StspDay(), QTime(10, 30, 15)))};
    qel::ScopedClock scopedClock{clock};
    qel::test::TempFolder exeFolder;
    TqelServerConfig config;
    TqelFieldSettings field;
    FakeStspServer fake;
    StspOwner owner;
    std::unique_ptr<TqelSTSPSystem> driver;
};

// Milliseconds from midnight to 10:30:15.250: (630 min × 60 + 15 s) × 1000 + 250 = 37815250, the
// time most messages here carry.
constexpr int32_t kStspMs103015250 = ((10 * 60 + 30) * 60 + 15) * 1000 + 250;

// --- Framing ---

TEST_F(StspSystemTest, MessagesJoinedOrSplitAreCutAtTheirEtx) {
    StartAndConnect();
    const QByteArray first = FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "1|1|2|0");
    const QByteArray second = FakeStspServer::Position("2026-03-10 10:30:15.300+00:00", "2|3|4|0");

    std::vector<RqelPositionRec> got = Deliver({first, second});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].AntennaID, 1);
    EXPECT_EQ(got[1].AntennaID, 2);
    // 15.300 is 50 ms after 15.250, both counted from the same midnight.
    EXPECT_EQ(got[1].TimeStampInMS, kStspMs103015250 + 50);

    // One message over three writes: the parts wait for the ETX.
    got = Deliver({first}, {10, 15, static_cast<int>(first.size()) - 24});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].AntennaID, 1);
    EXPECT_EQ(got[0].XinMM, 1000);

    // Split at every byte.
    got = Deliver({second}, std::vector<int>(second.size() + 1, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].YinMM, 4000);
}

TEST_F(StspSystemTest, NoiseWithoutEtxIsTakenWholeBeyond64KiBAndTheNextMessageDecodes) {
    StartAndConnect();
    // 70 KiB without an ETX, in 70 writes of 1 KiB: past 64 KiB the held bytes are taken as one
    // message that yields no position. The leftover tail then ends at its own ETX and decodes to
    // nothing, so only antenna 5 comes through.
    fake.sendRaw(QByteArray(70 * 1024, 'n'), std::vector<int>(70, 1024));
    const std::vector<RqelPositionRec> got =
        Deliver({"tail of the noise",
                 FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "5|1|2|0")});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].AntennaID, 5);
}

TEST_F(StspSystemTest, DataReceivedIsLoggedOncePerStartupAndEveryMessageGoesToTheLogFile) {
    StartAndConnect();
    Deliver({FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "5|1|2|0")});
    Deliver({FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "6|1|2|0")});
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return owner.CountLogsStartingWith(QStringLiteral("Arena- DataReceived: ")) == 1;
    }));
    // A further 20 ms of events gives a second DataReceived log the chance to show up if one were
    // queued.
    qel::ProcessMessagesFor(20);
    EXPECT_EQ(owner.CountLogsStartingWith(QStringLiteral("Arena- DataReceived: ")), 1);
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("Arena- DataReceived: 46")));

    // The log file is named from the save path and the clock at start: date, time, then STSP.log.
    const QString logFile = exeFolder.file(QStringLiteral("stsp logs/20260310 103015 STSP.log"));
    EXPECT_EQ(driver->LogFileName(), logFile);
    driver->Stop();
    EXPECT_EQ(driver->LogFileName(), QString());
    const QByteArray written = qel::test::ReadFileBytes(logFile);
    // The message text is written without its ETX byte.
    EXPECT_TRUE(written.contains("STK|P|L|2026-03-10 10:30:15.250+00:00|6|1|2|0"))
        << written.toStdString();
    EXPECT_FALSE(written.contains('\x03'));

    // A second start on the same driver logs DataReceived again, once.
    StartAndConnect(2);
    Deliver({});
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return owner.CountLogsStartingWith(QStringLiteral("Arena- DataReceived: ")) == 2;
    }));
}

// --- Decoding ---

TEST_F(StspSystemTest, MessagesDecodeAsTheirFieldsSay) {
    StartAndConnect();
    // Coordinates and speed are scaled by 1000 into millimetres; Delivered false means no
    // position, yet no case raises an error callback. Antenna 70000 keeps its low 16 bits, 4464.
    // 0.0625 m is 62.5 mm and rounds to 62, 0.1875 to 188 and speed 0.0025 to 2, halves going to
    // the even neighbour. Both +01:30 and -01:30 add 5400000 ms. A year 0 or a short time field
    // takes the clock's 10:30:15.000, hence 250 less. The base day is 03-10, so 23:00 the evening
    // before is -3600000.
    struct Case {
        const char* Name;
        QByteArray Text;
        bool Delivered;
        uint16_t Antenna = 0;
        int32_t Time = 0;
        int32_t X = 0, Y = 0, Z = 0;
        uint16_t Speed = 0;
        bool Valid = true;
    };
    const QByteArray t = "2026-03-10 10:30:15.250+00:00";
    const std::vector<Case> cases{
        {"wrong identifier", "STK|P|X|" + t + "|1|1|2|3|4", false},
        {"7 fields", "STK|P|L|" + t + "|1|1|2", false},
        {"8 fields: speed 0", "STK|P|L|" + t + "|1|1|2|3", true, 1, kStspMs103015250, 1000, 2000,
         3000, 0},
        {"9 fields with speed", "STK|P|L|" + t + "|2|1|2|3|4.5", true, 2, kStspMs103015250, 1000,
         2000, 3000, 4500},
        {"blanks and control characters around", "\r\n  STK|P|L|" + t + "|3|1|2|3|4 \t", true, 3,
         kStspMs103015250, 1000, 2000, 3000, 4000},
        {"antenna 0", "STK|P|L|" + t + "|0|1|2|3|4", false},
        {"antenna a word", "STK|P|L|" + t + "|abc|1|2|3|4", false},
        {"antenna keeps 16 bits", "STK|P|L|" + t + "|70000|1|2|3", true, 70000 & 0xFFFF,
         kStspMs103015250, 1000, 2000, 3000},
        {"X = Y = 0, Z not", "STK|P|L|" + t + "|4|0|0|1.5", true, 4, kStspMs103015250, 0, 0, 1500,
         0, false},
        {"halves to even", "STK|P|L|" + t + "|5|0.0625|0.1875|-0.0625|0.0025", true, 5,
         kStspMs103015250, 62, 188, -62, 2},
        {"a coordinate not a number", "STK|P|L|" + t + "|6|1,5|2|3", false},
        {"offset added", "STK|P|L|2026-03-10 10:30:15.250+01:30|7|1|2|3", true, 7,
         kStspMs103015250 + 90 * 60000, 1000, 2000, 3000},
        {"offset added whatever its sign", "STK|P|L|2026-03-10 10:30:15.250-01:30|8|1|2|3", true, 8,
         kStspMs103015250 + 90 * 60000, 1000, 2000, 3000},
        {"year 0 takes the clock", "STK|P|L|0000-03-10 23:59:59.999+00:00|9|1|2|3", true, 9,
         kStspMs103015250 - 250, 1000, 2000, 3000},
        {"short time field takes the clock", "STK|P|L|2026|10|1|2|3", true, 10,
         kStspMs103015250 - 250, 1000, 2000, 3000},
        {"before the base: an hour before it", "STK|P|L|2026-03-09 23:00:00.000+00:00|11|1|2|3",
         true, 11, -3600000, 1000, 2000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<RqelPositionRec> got = Deliver({c.Text});
        ASSERT_EQ(got.size(), c.Delivered ? 1u : 0u);
        if (!c.Delivered) {
            continue;
        }
        const RqelPositionRec& p = got[0];
        EXPECT_EQ(p.AntennaID, c.Antenna);
        EXPECT_EQ(p.TimeStampInMS, c.Time);
        EXPECT_EQ(p.XinMM, c.X);
        EXPECT_EQ(p.YinMM, c.Y);
        EXPECT_EQ(p.ZinMM, c.Z);
        EXPECT_EQ(p.SpeedInMMS, c.Speed);
        EXPECT_EQ(p.Valid, c.Valid);
        // Valid positions carry ldsOK and the field's 9 base stations; X = Y = 0 marks a position
        // invalid with ldsAllZeroCoords and NumberBS 0, whatever Z is.
        EXPECT_EQ(p.DataState, c.Valid ? ldsOK : ldsAllZeroCoords);
        EXPECT_EQ(p.NumberBS, c.Valid ? 9 : 0);
    }
    EXPECT_TRUE(owner.Errors.isEmpty());
}

// --- Time ---

TEST_F(StspSystemTest, TimesKeepRisingPastMidnightAndOverARestart) {
    StartAndConnect();
    // The day's own midnight, 00:00:00.000, reads as no time, so this first message yields no
    // position.
    EXPECT_TRUE(
        Deliver({FakeStspServer::Position("2026-03-10 00:00:00.000+00:00", "1|1|2|3")}).empty());

    // An impossible date is logged and the stream goes on.
    std::vector<RqelPositionRec> got =
        Deliver({FakeStspServer::Position("2026-13-10 10:30:15.250+00:00", "2|1|2|3"),
                 FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "3|1|2|3")});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].AntennaID, 3);
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return owner.CountLogsStartingWith(QStringLiteral("Arena- ProcesData: Error: ")) == 1;
    }));

    // The clock moves to 00:00:05 the next day, and 00:00:01.500 of that day is counted from the
    // first day's midnight: 86400000 + 1500.
    clock.Set(qel::QDateTimeToDateTime(QDateTime(StspDay().addDays(1), QTime(0, 0, 5))));
    got = Deliver({FakeStspServer::Position("2026-03-11 00:00:01.500+00:00", "4|1|2|3")});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].TimeStampInMS, 86400000 + 1500);

    // A restart after midnight keeps the first day as its base.
    driver->Stop();
    StartAndConnect(2);
    // The all-zero date takes the clock's time, 00:00:05 of the second day, so 86405000.
    got = Deliver({FakeStspServer::Position("2026-03-11 00:00:02.000+00:00", "5|1|2|3"),
                   FakeStspServer::Position("0000-00-00 00:00:00.000+00:00", "6|1|2|3")});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].TimeStampInMS, 86400000 + 2000);
    EXPECT_EQ(got[1].TimeStampInMS, 86400000 + 5000);
    EXPECT_EQ(driver->TimeBase(), qel::QDateTimeToDateTime(QDateTime(StspDay(), QTime(0, 0))));
}

TEST_F(StspSystemTest, TimesCountFromTheFirstMessagesOwnDayAndNoDateLosesAPosition) {
    StartAndConnect();
    // A peer a day behind the server (or sending UTC just after local midnight): its own day
    // is the base, and its times rise on past its midnight.
    std::vector<RqelPositionRec> got =
        Deliver({FakeStspServer::Position("2026-03-09 23:59:59.000+00:00", "1|1|2|3"),
                 FakeStspServer::Position("2026-03-10 00:00:01.000+00:00", "2|1|2|3")});
    ASSERT_EQ(got.size(), 2u);
    // 23:59:59 of 03-09 is 86399000 ms after that day's midnight, and 00:00:01 of 03-10 is
    // 86400000 + 1000.
    EXPECT_EQ(got[0].TimeStampInMS, 86399000);
    EXPECT_EQ(got[1].TimeStampInMS, 86401000);
    EXPECT_EQ(driver->TimeBase(),
              qel::QDateTimeToDateTime(QDateTime(StspDay().addDays(-1), QTime(0, 0))));

    struct Case {
        const char* Name;
        QByteArray Time;
        int32_t Expected;
    };
    // From the 03-09 base, noon on 03-08 is 12 hours before, -43200000. 26 days is 2246400000,
    // past 2147483647, and comes out as -2048567296. 50 days and 500 ms is 4320000500, past 2^32,
    // and comes back positive at 25033204.
    const std::vector<Case> cases{
        {"a day before the base", "2026-03-08 12:00:00.000+00:00", -43200000},
        // 32-bit milliseconds wrap after 24.8 days, as the other drivers' times do.
        {"26 days on", "2026-04-04 00:00:00.000+00:00",
         static_cast<int32_t>(26 * 86400000LL - 4294967296LL)},
        {"50 days on", "2026-04-28 00:00:00.500+00:00",
         static_cast<int32_t>(50 * 86400000LL + 500 - 4294967296LL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        got = Deliver({FakeStspServer::Position(c.Time, "3|1|2|3")});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].TimeStampInMS, c.Expected);
    }

    // The base's own midnight reads as no time: that message alone is refused, and says so.
    EXPECT_TRUE(
        Deliver({FakeStspServer::Position("2026-03-09 00:00:00.000+00:00", "4|1|2|3")}).empty());
    // The log quotes the refused time text as received, and the refusal raises no Error: log.
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
        return owner.Logs.contains(
            QStringLiteral("Arena- ProcesData: no time in 2026-03-09 00:00:00.000+00:00"));
    })) << owner.Logs.join(u'\n').toStdString();
    EXPECT_EQ(owner.CountLogsStartingWith(QStringLiteral("Arena- ProcesData: Error: ")), 0);
}

// --- States ---

TEST_F(StspSystemTest, SocketStatesGiveStartupStatesTextsAndReconnects) {
    // Before Startup nothing runs; a start passes through startSendInitialize and ends at
    // startRunning, with one status text for connecting and one for connected.
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    StartAndConnect();
    qel::ProcessMessagesFor(20);
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Arena- Connecting to SwissTiming system")));
    EXPECT_TRUE(owner.Statuses.contains(QStringLiteral("Arena- Connected to SwissTiming system")));
    EXPECT_NE(std::find(owner.States.begin(), owner.States.end(), startSendInitialize),
              owner.States.end());
    EXPECT_EQ(owner.States.back(), startRunning);

    // A dropped connection is closed, then taken up again.
    fake.drop();
    // The driver connects again by itself: the fake sees a second connection, and the driver
    // passes startNone before returning to startRunning.
    ASSERT_TRUE(fake.waitForConnection(2));
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; }));
    EXPECT_TRUE(
        owner.Statuses.contains(QStringLiteral("Arena- Connection to SwissTiming system closed")));
    EXPECT_NE(std::find(owner.States.begin(), owner.States.end(), startNone), owner.States.end());
    ASSERT_EQ(
        Deliver({FakeStspServer::Position("2026-03-10 10:30:15.250+00:00", "1|1|2|3")}).size(), 1u);

    // StopMeasurement closes the connection and the log file and leaves startRunning.
    driver->StopMeasurement();
    EXPECT_TRUE(fake.peer().waitForDisconnect());
    EXPECT_EQ(driver->LogFileName(), QString());
    EXPECT_NE(driver->GetStartUpSequenceInternal(), startRunning);
    // No reconnect after a stop.
    qel::ProcessMessagesFor(1200);
    EXPECT_EQ(fake.peer().acceptedCount(), 2);
}

// Initialize alone starts the connection attempt; with the fake refusing, 50 ms of events leave
// the driver short of startRunning with no positions, and Stop ends it.
TEST_F(StspSystemTest, ARefusedConnectionKeepsTryingAndDeliversNothing) {
    fake.refuse();
    driver->Initialize();
    qel::ProcessMessagesFor(50);
    EXPECT_NE(driver->GetStartUpSequenceInternal(), startRunning);
    EXPECT_TRUE(owner.Positions.empty());
    driver->Stop();
}

TEST_F(StspSystemTest, AnUnwritableSavePathLogsToTheExecutableFolder) {
    // A plain file stands where the save path's parent folder should be, so the log folder cannot
    // be made and the log goes to the executable folder under the same name.
    const QString blocker = exeFolder.file(QStringLiteral("a file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    config.setLPMSavePath(blocker + QStringLiteral("/logs"));
    driver->Initialize();
    EXPECT_EQ(driver->LogFileName(), exeFolder.file(QStringLiteral("20260310 103015 STSP.log")));
    driver->Stop();
}

}  // namespace
