/*
 * Tests how the LPM driver builds its base station list from the LPM ini files, routes signal
 * levels to stations by port index, settles norm levels, counts failed stations and starts a hub
 * cycle. It also checks, with a SQLite database reached through the global database manager, how
 * norms are loaded and the day's levels are written at Stop. Each fixture builds a driver on a
 * pitch that connects to nothing. Tests call SetField so the driver reads the ini files, then call
 * the driver's methods directly. Loads and stores run on the global thread pool and post their
 * results back, so FinishBaseStationTasks must run before any result is checked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>
#include <memory>
#include <vector>

#include "database/database_manager.h"
#include "database/devices/base_stations.h"
#include "database/sqlite_file_fixture.h"
#include "fakes/fake_lpm_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "measurement/drivers/lpm_system.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"

namespace {

// Callback owner that keeps only the log lines, so tests can count the lines a failure produces.
// Every other notification is dropped, and no antenna list is offered.
class BaseStationOwner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override { Logs << aText; }
    void status(TqelMeasurementSystem*, int32_t, const QString&) override {}
    void error(TqelMeasurementSystem*, int32_t, const QString&) override {}
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence) override {}
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec&) override {}
    void event(TqelMeasurementSystem*, uint8_t, int32_t) override {}
    TqelAntennaList* getAntennaList() override { return nullptr; }

    QStringList Logs;
};

// One station's identity and position as the driver holds them. Rows compare by value, so a whole
// list can be checked in one expectation.
struct StationRow {
    int32_t Hub = 0;
    int32_t Port = 0;
    QString Address;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    bool operator==(const StationRow&) const = default;
};

// Lets gtest print a failing row as hub/port address (x,y,z) instead of raw bytes.
void PrintTo(const StationRow& aRow, std::ostream* aStream) {
    *aStream << aRow.Hub << '/' << aRow.Port << ' ' << aRow.Address.toStdString() << " (" << aRow.X
             << ',' << aRow.Y << ',' << aRow.Z << ')';
}

// Copies the driver's stations into rows in index order, so the order of the list is part of every
// comparison.
std::vector<StationRow> StationRows(const TqelLPMSystem& aDriver) {
    std::vector<StationRow> rows;
    for (int32_t i = 0; i < aDriver.BaseStationCount(); ++i) {
        const TBaseStation* s = aDriver.GetBaseStation(i);
        rows.push_back({s->HUBid, s->PortID, s->IPAddress, s->XinMM, s->YinMM, s->ZinMM});
    }
    return rows;
}

// The pool tasks' results are queued before the tasks end: one pass delivers them.
void FinishBaseStationTasks() {
    QThreadPool::globalInstance()->waitForDone();
    qel::ProcessMessages();
}

// A driver on a pitch whose LPM ini files lie in a temporary folder; nothing connects to it.
class LpmBaseStationRig {
protected:
    // Points the executable folder and the field's settings directory at temporary folders, so no
    // installed files are read. WriteIni puts system.ini and system_wlan.ini into the settings
    // folder, and the driver reads them only when SetField is called.
    LpmBaseStationRig() {
        qel::SetExecutableFolderForTests(exeFolder.path());
        field.setFieldName(QStringLiteral("Pitch"));
        field.setSystemType(mstLPM);
        field.setAbatecSettingsDirectory(settings.path());
        field.setLPMPort(qel::test::FreeLocalPort());
        field.setUDPListenPort(0);
        NewDriver();
    }
    // The driver is freed first and the pool drained after it, so tasks still running when a test
    // ends finish before the temporary folders are destroyed.
    ~LpmBaseStationRig() {
        driver.reset();
        FinishBaseStationTasks();
        qel::SetExecutableFolderForTests(QString());
    }

    // Replaces the driver with a fresh one on the same config, so a test or case starts with an
    // empty station list and clean flags; the field is not applied until SetField.
    void NewDriver() {
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
    }
    // Overwrites the named file in the settings folder. A failing ASSERT_TRUE ends only this
    // helper, not the calling test.
    void WriteIni(const QString& aName, const QByteArray& aBytes) {
        QFile file(settings.file(aName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aBytes);
    }
    TBaseStation* Station(int32_t anIndex) { return driver->GetBaseStation(anIndex); }

    qel::test::TempFolder exeFolder;
    qel::test::TempFolder settings;
    TqelServerConfig config;
    TqelFieldSettings field;
    BaseStationOwner owner;
    std::unique_ptr<TqelLPMSystem> driver;
};

class LpmBaseStationTest : public ::testing::Test, protected LpmBaseStationRig {
protected:
    // Adds a station directly, bypassing the ini files. The unique_ptr moves into the driver, and
    // the returned raw pointer is what the tests use to set and read the station's state.
    TBaseStation* AddStation(int32_t aHub, int32_t aPort) {
        auto station = std::make_unique<TBaseStation>();
        station->HUBid = aHub;
        station->PortID = aPort;
        TBaseStation* added = station.get();
        driver->BaseStationAdd(std::move(station));
        return added;
    }
};

// The wired type reads only [Section:BaseStations] in system.ini, as lines of the form hub port x
// y z. The wireless type reads only [Section:LANBaseStations] in system_wlan.ini, as lines of the
// form port address word x y z, with the hub always 1. In each case the other file's lines never
// appear.
TEST_F(LpmBaseStationTest, IniFilesGiveTheStationsOfTheirValidLines) {
    const struct {
        const char* name;
        bool wireless;
        QByteArray systemIni;
        QByteArray systemWlanIni;
        std::vector<StationRow> expected;
    } cases[] = {
        {"hub stations",
         false,
         "[Section:BaseStations]\r\n"
         "1 1 100 200 300\r\n"
         "0 2 1 1 1\r\n"  // hub 0
         "1 0 1 1 1\r\n"  // port 0
         "1 3 1 1\r\n"    // four items
         ";1 4 1 1 1\r\n"
         "  \t; 1 5 1 1 1\r\n"
         "1 6 x 20 30\r\n"                         // a word reads as 0
         "   2    7    12346   -2500     310\r\n"  // the tachymeter's columns
         "\r\n"
         "[Other]\r\n"
         "2 8 1 1 1\r\n",
         "[Section:LANBaseStations]\r\n9 10.0.0.9 a 1 2 3\r\n",
         {{1, 1, {}, 100, 200, 300}, {1, 6, {}, 0, 20, 30}, {2, 7, {}, 12346, -2500, 310}}},
        {"wireless stations",
         true,
         "[Section:BaseStations]\r\n9 9 1 2 3\r\n",
         "[Section:LANBaseStations]\r\n"
         "3 10.0.0.3 a 10 20 30\r\n"
         "0 10.0.0.9 a 10 20 30\r\n"  // port 0: kept without address and position
         "4 10.0.0.4 a 10 20\r\n"     // five items
         "; 6 10.0.0.6 a 10 20 30\r\n"
         "\t5\t10.0.0.5\ta\t1\t2\t3\r\n",
         {{1, 3, QStringLiteral("10.0.0.3"), 10, 20, 30},
          {1, 0, {}, 0, 0, 0},
          {1, 5, QStringLiteral("10.0.0.5"), 1, 2, 3}}},
    };
    // Wired rules shown by the first case: a line with hub 0 or port 0, or with fewer than five
    // items, is dropped. A line whose first non-blank character is ; is a comment, and a
    // non-number reads as 0. Lines under another section header are ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(QStringLiteral("system.ini"), c.systemIni);
        WriteIni(QStringLiteral("system_wlan.ini"), c.systemWlanIni);
        field.setSystemType(c.wireless ? mstLPMWireless : mstLPM);
        // SetField rereads both files each time, so one driver serves both cases; the second
        // case's expected list shows the first case's stations are replaced, not added to.
        driver->SetField(&field);
        EXPECT_EQ(StationRows(*driver), c.expected);
        for (int32_t i = 0; i < driver->BaseStationCount(); ++i) {
            // Stations freshly read from a file start healthy, with no norm and a norm of 0.
            EXPECT_FALSE(Station(i)->Failed);
            EXPECT_FALSE(Station(i)->NormValueSet);
            EXPECT_EQ(Station(i)->NormValue(), 0);
        }
    }
}

TEST_F(LpmBaseStationTest, ApplyingTheFieldReloadsAndAMissingFileKeepsTheList) {
    WriteIni(QStringLiteral("system.ini"), "[Section:BaseStations]\r\n1 1 0 0 0\r\n1 2 0 0 0\r\n");
    driver->SetField(&field);
    ASSERT_EQ(driver->BaseStationCount(), 2);
    // Failing 1/2 gives a failed count of 1 before the reload.
    driver->BaseStationEnabled(1, 1, true);
    ASSERT_EQ(driver->BaseStationsFailed(), 1);

    WriteIni(QStringLiteral("system.ini"), "[Section:BaseStations]\r\n2 1 0 0 0\r\n");
    // A changed file replaces the whole list, and the failed count starts again from zero.
    driver->SetField(&field);
    EXPECT_EQ(StationRows(*driver), (std::vector<StationRow>{{2, 1, {}, 0, 0, 0}}));
    EXPECT_EQ(driver->BaseStationsFailed(), 0);

    // Station 2/1 is failed before the file is removed, so the next step can show that its state
    // survives.
    driver->BaseStationEnabled(2, 1, true);
    QFile::remove(settings.file(QStringLiteral("system.ini")));
    // With no system.ini, SetField keeps the old list rather than emptying it.
    driver->SetField(&field);
    EXPECT_EQ(StationRows(*driver), (std::vector<StationRow>{{2, 1, {}, 0, 0, 0}}));
    // The count starts again; the station kept keeps its state.
    EXPECT_EQ(driver->BaseStationsFailed(), 0);
    EXPECT_TRUE(Station(0)->Failed);
}

// Each case sends a number of 40 dB values to a port index while station 1/5 holds a given norm.
// 0x85 and 0x05 both reach port 5, while 0x86 reaches no station. The norm rises to the average
// only after more than 1000 values, when the average is above the norm and NormValueSet is false.
// With 999 values, a norm of 45 or a norm from the database, it stays.
TEST_F(LpmBaseStationTest, SignalLevelsReachTheirStationAndSettleTheNorm) {
    const struct {
        const char* name;
        uint8_t portIndex;
        int values;  // of 40 dB each
        uint8_t norm;
        bool normSet;
        uint8_t expectedNorm;
        bool received;
    } cases[] = {
        {"port index 0x85 is port 5", 0x85, 1, 30, false, 30, true},
        {"an unknown port changes nothing", 0x86, 1, 30, false, 30, false},
        {"a settled average above the norm becomes the norm", 0x05, 1000, 30, false, 40, true},
        {"a thousand values in the average are not enough", 0x05, 999, 30, false, 30, true},
        {"a higher norm stays", 0x05, 1000, 45, false, 45, true},
        {"a norm from the database stays", 0x05, 1000, 30, true, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case keeps filter counts and the received flag from leaking between
        // cases. Station 1/4 checks that a value reaches only its own port.
        NewDriver();
        TBaseStation* other = AddStation(1, 4);
        TBaseStation* station = AddStation(1, 5);
        station->setNormValue(c.norm);
        station->NormValueSet = c.normSet;
        for (int i = 0; i < c.values; ++i) {
            driver->BaseStationDBValue(c.portIndex, 40);
        }
        // DBValue holds the latest level, 0 where no value arrived.
        EXPECT_EQ(station->DBValue(), c.received ? 40 : 0);
        EXPECT_EQ(station->NormValue(), c.expectedNorm);
        EXPECT_EQ(other->FilterCount(), 0);
        // The received flag is set only when a value found its station.
        EXPECT_EQ(driver->BaseStationDBValuesReceived(), c.received);
    }
}

TEST_F(LpmBaseStationTest, OperatorsNormValuesAreTheAveragesOfTheHealthyStations) {
    TBaseStation* healthy = AddStation(1, 1);
    TBaseStation* failed = AddStation(1, 2);
    healthy->NormValueSet = true;
    healthy->setNormValue(20);
    healthy->setDBValue(60);  // average 40
    failed->NormValueSet = true;
    failed->setNormValue(10);
    failed->setDBValue(50);
    failed->Failed = true;

    // Each healthy station's average is seeded by its norm: (20 + 60) / 2 = 40. That average
    // becomes the norm, and NormValueSet is cleared, so Stop later stores it as a new norm. Failed
    // stations keep their norm and flag.
    driver->BaseStationsSetNormValues();
    EXPECT_EQ(healthy->NormValue(), 40);
    EXPECT_FALSE(healthy->NormValueSet);
    EXPECT_EQ(failed->NormValue(), 10);
    EXPECT_TRUE(failed->NormValueSet);
}

// BaseStationEnabled(hub, port, failed) marks the matching station, returns whether one matched
// and recounts failures. A hub cycle starts only when the last healthy station fails and an EPC
// hub is named. An unknown station, a station coming back into service or an empty list never
// starts a cycle.
TEST_F(LpmBaseStationTest, FailedStationsAndWhenTheHubIsCycled) {
    struct Initial {
        int32_t hub;
        int32_t port;
        bool failed;
    };
    const struct {
        const char* name;
        bool wireless;
        const char* epcHub;
        std::vector<Initial> stations;
        int32_t hub, port;
        bool failed;
        bool found;
        std::vector<bool> expectedFailed;
        bool cycle;
    } cases[] = {
        {"last healthy station, no switch named",
         false,
         "",
         {{1, 1, true}, {1, 2, false}},
         1,
         2,
         true,
         true,
         {true, true},
         false},
        {"last healthy station, switch named",
         false,
         "Hub",
         {{1, 1, true}, {1, 2, false}},
         1,
         2,
         true,
         true,
         {true, true},
         true},
        {"hub and port must both match",
         false,
         "Hub",
         {{1, 3, false}, {2, 3, false}},
         2,
         3,
         true,
         true,
         {false, true},
         false},
        {"unknown station", false, "Hub", {{1, 3, false}}, 1, 4, true, false, {false}, false},
        {"wireless matches the port whatever the hub",
         true,
         "",
         {{1, 3, false}, {1, 4, false}},
         9,
         3,
         true,
         true,
         {true, false},
         false},
        {"a station back in service",
         false,
         "Hub",
         {{1, 1, true}},
         1,
         1,
         false,
         true,
         {false},
         false},
        {"an empty list never cycles", false, "Hub", {}, 1, 1, true, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case, so HUBResetting starts false. This test writes no system.ini,
        // so SetField leaves the fresh list empty until AddStation fills it.
        NewDriver();
        field.setSystemType(c.wireless ? mstLPMWireless : mstLPM);
        field.setEPCHUB(QString::fromLatin1(c.epcHub));
        driver->SetField(&field);
        for (const Initial& s : c.stations) {
            AddStation(s.hub, s.port)->Failed = s.failed;
        }
        // Wired stations need both hub and port to match; wireless ones match on port alone, so
        // hub 9 still finds 1/3.
        EXPECT_EQ(driver->BaseStationEnabled(c.hub, c.port, c.failed), c.found);
        std::vector<bool> failed;
        int32_t count = 0;
        for (int32_t i = 0; i < driver->BaseStationCount(); ++i) {
            failed.push_back(Station(i)->Failed);
            count += Station(i)->Failed ? 1 : 0;
        }
        EXPECT_EQ(failed, c.expectedFailed);
        // The driver's own failed count must agree with the flags as they stand after the call.
        EXPECT_EQ(driver->BaseStationsFailed(), count);
        EXPECT_EQ(driver->HUBResetting(), c.cycle);
    }
}

// The database of the server settings on a SQLite file, and the main window's database as the
// driver reaches it at Stop.
class LpmBaseStationDatabaseTest : public qel::test::SqliteFileTest,
                                   public IqelDatabaseManager,
                                   protected LpmBaseStationRig {
protected:
    // The field id under which the rows are stored. The first database test shows that field id 0
    // loads nothing.
    static constexpr int32_t kPitch = 7;

    // Registers this fixture as the global database manager before any driver call can reach it,
    // and points the config at a SQLite file in the fixture's folder. system.ini names three
    // stations, 1/1 to 1/3.
    void SetUp() override {
        SqliteFileTest::SetUp();
        ::DatabaseManager = this;
        config.setDatabaseConnectionString(qel::test::ConnectionStringFor(
            qel::test::DatabaseRoad::SQLite, folder.file(QStringLiteral("qel.db"))));
        field.setFieldID(kPitch);
        WriteIni(QStringLiteral("system.ini"),
                 "[Section:BaseStations]\r\n1 1 0 0 0\r\n1 2 0 0 0\r\n1 3 0 0 0\r\n");

        // Station 1/1 has a norm, 1/2 a value without a date, 1/3 no row; both rows have a
        // status of the norm's day.
        TqelDBBaseStation rows(database.get());
        rows.GetBS(kPitch);
        TqelBaseStation* dated = rows.AddBS(kPitch, 1, 1, QString(), 0, 0, 0);
        dated->setNormDate(kNormDate);
        dated->setNormValue(42);
        TqelBaseStation* undated = rows.AddBS(kPitch, 1, 2, QString(), 0, 0, 0);
        undated->setNormValue(17);
        for (TqelBaseStation* row : {dated, undated}) {
            row->SetState(kNormDate, 0, false);
        }
        rows.SaveAll(kPitch);
    }
    // The driver is freed and its tasks drained while the global manager still points here; only
    // then is the global cleared.
    void TearDown() override {
        driver.reset();
        FinishBaseStationTasks();
        ::DatabaseManager = nullptr;
    }
    ~LpmBaseStationDatabaseTest() override { ReleaseReferences(); }

    TqelDatabase* GetDatabase() override { return database.get(); }
    void LogMessage(int32_t, int32_t, const QString&) override {}
    void ConnectionStateChanged(TqelDBConnectionState) override {}

    // The field applied and the norm levels loaded.
    void Load() {
        driver->SetField(&field);
        FinishBaseStationTasks();
    }
    // The status rows of the clock's day.
    QStringList DayRows() {
        // BSV_ID is compared with the encoded date of the fake clock's day, so only rows stored
        // under that day are listed, one line per station as hub port level failed.
        return Rows(QStringLiteral("select b.BS_HUB_ID, b.BS_PORT_ID, v.BSV_DBVALUE, v.BSV_FAILED "
                                   "from BS_VALUES v join BASESTATIONS b on b.BS_ID = v.BS_ID "
                                   "where v.BSV_ID = %1 order by b.BS_PORT_ID")
                        .arg(static_cast<int>(EncodeDate(2026, 5, 4))));
    }

    const TDateTime kNormDate = EncodeDate(2026, 3, 1);
    // A fixed clock for the whole fixture, so Stop files its rows under a known day. The
    // ScopedClock makes it the clock that code reads for as long as the fixture lives.
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 7, 0)};
    qel::ScopedClock scopedClock{clock};
};

TEST_F(LpmBaseStationDatabaseTest, NormLevelsComeFromRowsWithANormDate) {
    // Without a pitch id nothing is loaded.
    field.setFieldID(0);
    Load();
    EXPECT_FALSE(Station(0)->NormValueSet);

    field.setFieldID(kPitch);
    // Applying the field with the pitch id starts the norm load on the pool.
    driver->SetField(&field);
    // A level for station 1/1 arrives before the load is delivered.
    driver->BaseStationDBValue(0x81, 50);
    ASSERT_TRUE(driver->BaseStationDBValuesReceived());
    // Delivering the load gives a norm only to 1/1, the row with a norm date; 1/2's undated 17 is
    // ignored. The delivered load also clears the received flag.
    FinishBaseStationTasks();
    EXPECT_TRUE(Station(0)->NormValueSet);
    EXPECT_EQ(Station(0)->NormValue(), 42);
    for (int32_t i : {1, 2}) {
        EXPECT_FALSE(Station(i)->NormValueSet);
        EXPECT_EQ(Station(i)->NormValue(), 0);
    }
    EXPECT_FALSE(driver->BaseStationDBValuesReceived());
    // Only read: no row for 1/3.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from BASESTATIONS")),
              QStringList{QStringLiteral("2")});
}

// The load task is still running when the driver is freed; the test passes if draining the pool
// afterwards does not crash.
TEST_F(LpmBaseStationDatabaseTest, DriverFreedWhileTheLoadRuns) {
    driver->SetField(&field);
    driver.reset();
    FinishBaseStationTasks();
}

TEST_F(LpmBaseStationDatabaseTest, StopWritesTheDaysLevelsAndTheNormsNotSet) {
    Load();
    // 1/1 keeps its norm and fails; 1/2 and 1/3 take their averages as norms.
    for (int i = 0; i < 2; ++i) {
        driver->BaseStationDBValue(0x81, 50);  // average (42 + 100) / 3
        driver->BaseStationDBValue(0x82, 30);  // average (0 + 60) / 3
        driver->BaseStationDBValue(0x83, 24);
    }
    // 1/1 is failed, so BaseStationsSetNormValues passes it over. 1/2 takes 20 and 1/3 takes (0 +
    // 48) / 3 = 16 as norms, both with NormValueSet cleared.
    driver->BaseStationEnabled(1, 1, true);
    driver->BaseStationsSetNormValues();
    // Stop writes one status row per station for the clock's day, holding its average and failed
    // flag. It saves as norms, dated that day, only the stations whose NormValueSet is false, and
    // 1/3 gains its first BASESTATIONS row.
    driver->Stop();
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);

    EXPECT_EQ(DayRows(), (QStringList{QStringLiteral("1 1 47 1"), QStringLiteral("1 2 20 0"),
                                      QStringLiteral("1 3 16 0")}));
    TqelDBBaseStation rows(database.get());
    rows.GetBS(kPitch);
    std::vector<std::pair<TDateTime, int32_t>> norms;
    for (const auto& row : rows.VaruzaList()) {
        norms.emplace_back(row->NormDate(), row->NormValue());
    }
    EXPECT_EQ(norms,
              (std::vector<std::pair<TDateTime, int32_t>>{
                  {kNormDate, 42}, {EncodeDate(2026, 5, 4), 20}, {EncodeDate(2026, 5, 4), 16}}));
    EXPECT_FALSE(driver->BaseStationDBValuesReceived());
}

TEST_F(LpmBaseStationDatabaseTest, NothingIsStoredWithoutLevelsOrWhileACycleIsPending) {
    Load();
    // No level has arrived, so Stop stores nothing.
    driver->Stop();
    EXPECT_TRUE(DayRows().isEmpty());

    // A switch the settings do not know: the cycle stays pending.
    field.setEPCHUB(QStringLiteral("Nowhere"));
    Load();
    // Initialize opens the data port, which the stop of the pending cycle later closes.
    driver->Initialize();
    ASSERT_NE(driver->DataPort(), 0);
    driver->BaseStationDBValue(0x81, 50);
    // Failing all three stations with an EPC hub named starts a hub cycle. Because the settings
    // don't know that switch, the cycle stays pending.
    for (int32_t port : {1, 2, 3}) {
        driver->BaseStationEnabled(1, port, true);
    }
    ASSERT_TRUE(driver->HUBResetting());
    // The stop comes outside the caller.
    EXPECT_NE(driver->DataPort(), 0);
    // Waits up to 5 s for the queued stop to close the data port. A pending cycle keeps that stop
    // from storing, even though a level arrived.
    ASSERT_TRUE(qel::ProcessMessagesFor(5000, [&] { return driver->DataPort() == 0; }));
    EXPECT_TRUE(DayRows().isEmpty());
    EXPECT_TRUE(driver->HUBResetting());
    EXPECT_TRUE(driver->BaseStationDBValuesReceived());
}

TEST_F(LpmBaseStationDatabaseTest, DatabaseErrorAtStopIsLoggedAndStopCompletes) {
    Load();
    driver->BaseStationDBValue(0x81, 50);
    // An insert into BS_VALUES is made to fail while Stop stores.
    RefuseInsertInto(QStringLiteral("BS_VALUES"), 1);
    driver->Stop();
    EXPECT_EQ(driver->GetStartUpSequenceInternal(), startNone);
    EXPECT_EQ(driver->DataPort(), 0);
    // The log line is posted to the main thread, so messages are processed before counting.
    // Exactly one line, prefixed by the field name, must report the failure.
    qel::ProcessMessages();
    EXPECT_EQ(
        owner.Logs.filter(QStringLiteral("Pitch- TqelLPMSystem.StoreBaseStationValues: ")).size(),
        1)
        << owner.Logs.join(u'\n').toStdString();
}

}  // namespace
