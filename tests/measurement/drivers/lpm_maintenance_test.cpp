/*
 * Tests two maintenance jobs of the LPM driver against a fake LPM server. The first is the
 * on-pitch check, which pauses or activates transponders from their decoded positions. The second
 * is copying the LPM server's logs with stub pscp and plink shell scripts placed in the executable
 * folder. LpmMaintenanceRig writes minimal ini files, points the driver at the fake's control and
 * handshake ports and shortens its delays; StartRunning applies the field and waits for the
 * running state. Positions go through processLPMRecord into the owner's antenna list, which
 * CheckOnPitch reads before sending the commands the fake records.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>
#include <memory>

#include "fakes/fake_lpm_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/gauss_weight_table.h"
#include "measurement/drivers/lpm_system.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeLpmServer;
using Msg = FakeLpmServer::Message;
using qel::test::kPatienceMs;
using namespace qel::test::lpm;

// Responses the fake sends as if from the LPM server. In the copy test, the stop response triggers
// a copy of lpm.log, and the datalog disable response triggers a copy and delete of data.log.
constexpr int32_t kPitchRspStop = 200005;
constexpr int32_t kPitchRspDatalogDisable = 200204;
// Milliseconds in one day, used to wrap times of day across midnight.
constexpr int64_t kPitchDayMs = 86'400'000;

// Hands every decoded position to the antenna list, as the measurement control does.
class PitchOwner : public IqelMeasurementSystemCallback {
public:
    void log(TqelMeasurementSystem*, const QString& aText) override {
        Logs << aText;
        // Stays true only while every log line arrives on the application's main thread; a single
        // line from another thread turns it false for good.
        LogsOnMainThread = LogsOnMainThread && QThread::currentThread() == qApp->thread();
    }
    void status(TqelMeasurementSystem*, int32_t, const QString&) override {}
    void error(TqelMeasurementSystem*, int32_t, const QString&) override {}
    void stateChanged(TqelMeasurementSystem*, TqelStartupSequence) override {}
    void positionReceived(TqelMeasurementSystem*, const RqelPositionRec& aPosition) override {
        Antennas.AddData(nullptr, aPosition);
    }
    void event(TqelMeasurementSystem*, uint8_t, int32_t) override {}
    TqelAntennaList* getAntennaList() override { return &Antennas; }

    // Filled through positionReceived and read by CheckOnPitch in the on-pitch tests.
    TqelAntennaList Antennas{nullptr};
    QStringList Logs;
    bool LogsOnMainThread = true;
};

// A running driver on a pitch 100 x 68 m centred on 0/0, its LPM server the fake.
class LpmMaintenanceRig {
protected:
    // The ini files are written before the driver exists, so SetField finds them. The config gives
    // a 500 mm margin in and out of the field box and a 1000 ms off-field time, and the on-pitch
    // rows are built around these values.
    LpmMaintenanceRig() {
        WriteSetting("parameter.ini", "[Parameter]\r\n");
        WriteSetting("system.ini", "[Section:BaseStations]\r\n1 1 0 0 0\r\n");
        WriteSetting("transponder.ini", "[Transponder]\r\n");
        qel::SetExecutableFolderForTests(exeFolder.path());
        config.setEnableRemoteControl(true);
        config.setLPMTPInFieldMM(500);
        config.setLPMTPOffFieldMM(500);
        config.setLPMTPOffFieldTimeMS(1000);
        config.setLPMSavePath(QDir(saveFolder.path()).filePath(QStringLiteral("lpm logs")));
        field.setFieldName(QStringLiteral("Main/ Pitch"));
        field.setSystemType(mstLPM);
        field.setAbatecSettingsDirectory(settings.path());
        field.setIPAbatecServer(QStringLiteral("127.0.0.1"));
        field.setIPControlePC(QStringLiteral("127.0.0.1"));
        field.setIPDataReceiver(QStringLiteral("127.0.0.1"));
        const quint16 port = qel::test::FreeLocalPort();
        field.setLPMPort(port);
        field.setUDPListenPort(0);
        fake.setControlPort(port);
        driver = std::make_unique<TqelLPMSystem>(config);
        driver->setCallBack(&owner);
        // The startup handshake goes to the port the fake listens on. The short handshake delay
        // and message pause keep startup quick.
        driver->setStartupTCPPort(QString::number(fake.listenHandshakes()));
        driver->setHandshakeDelay(10);
        driver->setMessagePause(1);
    }
    ~LpmMaintenanceRig() {
        // The driver is freed before the pool is drained, so copies still running finish before
        // the temporary folders are destroyed.
        driver.reset();
        QThreadPool::globalInstance()->waitForDone();
        qel::SetExecutableFolderForTests(QString());
    }

    void WriteSetting(const char* aName, const QByteArray& aBytes) {
        QFile file(settings.file(QString::fromLatin1(aName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aBytes);
    }

    bool StartRunning() {
        driver->SetField(&field);
        driver->Initialize();
        return qel::ProcessMessagesFor(
            kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; });
    }

    // One sample of a transponder at an LPM time (ms).
    void Sample(uint16_t anAntenna, uint32_t aLPMTimeMs, int32_t aX, int32_t aY) {
        QByteArray record = qel::test::LpmPositionRecord();
        auto* p = reinterpret_cast<uchar*>(record.data());
        // The record's time field takes the LPM time times 10, so 1000 ms is written as 10000.
        // Antenna, x and y sit at byte offsets 4, 12 and 16, all little-endian.
        qToLittleEndian<uint32_t>(aLPMTimeMs * 10u, p + 0);
        qToLittleEndian<uint16_t>(anAntenna, p + 4);
        qToLittleEndian<int32_t>(aX, p + 12);
        qToLittleEndian<int32_t>(aY, p + 16);
        // processLPMRecord decodes the record and passes the position to the owner, which adds it
        // to the antenna list.
        ASSERT_TRUE(driver->processLPMRecord(p, static_cast<int32_t>(record.size())));
    }

    // Returns the activate, pause and deactivate commands received since firstCommand, keeping
    // only the code and the transponder. Other traffic and earlier passes therefore don't disturb
    // the comparisons.
    std::vector<Msg> TransponderCommands() const {
        std::vector<Msg> commands;
        const std::vector<Msg> all = fake.received();
        for (size_t i = firstCommand; i < all.size(); ++i) {
            const Msg& m = all[i];
            if (m.Code == kTpActivate || m.Code == kTpPause || m.Code == kTpDeactivate) {
                commands.push_back({m.Code, m.Param0, 0});
            }
        }
        return commands;
    }

    qel::test::TempFolder settings;
    qel::test::TempFolder exeFolder;
    qel::test::TempFolder saveFolder;
    TqelServerConfig config;
    TqelFieldSettings field;
    FakeLpmServer fake;
    PitchOwner owner;
    std::unique_ptr<TqelLPMSystem> driver;
    // Commands from here on count.
    size_t firstCommand = 0;
};

class LpmOnPitchTest : public ::testing::Test, protected LpmMaintenanceRig {
protected:
    // The smoothed positions weigh nothing until the weights are built, as the program does.
    LpmOnPitchTest() { BuildGaussWeightTable(85); }
    // The weight table is global, so it is reset after each test.
    ~LpmOnPitchTest() override { qel::ResetGaussWeightTable(); }
};

TDateTime PitchTimeOfDay(int64_t aMsOfDay) {
    // 2026-06-01 plus the time (which may run into the next day).
    return qel::MsToDateTime(qel::DateTimeToMs(EncodeDate(2026, 6, 1)) + aMsOfDay);
}

TEST_F(LpmOnPitchTest, PausesAndActivatesByPositionAndAgeOnEveryClock) {
    // Antennas by role; positions in mm, ages before the newest sample, the time since the
    // transponder was last on the pitch (-1: never).
    const struct Row {
        uint16_t Antenna;
        int32_t Enabled;
        int32_t X, Y;
        int32_t AgeMs;
        int32_t OffForMs;
        int32_t Expected;  // 0: no command
    } rows[] = {
        {1, 2, -49500, 1000, 0, -1, 0},            // paused, exactly on the shrunk edge
        {2, 2, -49499, 1000, 0, -1, kTpActivate},  // paused, a millimetre inside
        {3, 2, 0, 0, 0, -1, 0},                    // paused at 0/0: no position
        {4, 1, 50500, 1000, 0, 5000, 0},           // active, on the enlarged edge
        {5, 1, 50501, 1000, 0, 1001, kTpPause},    // a millimetre beyond for too long
        {6, 1, 50501, 1000, 0, 1000, 0},           // ... for exactly the off-field time
        {7, 1, 10000, 1000, 5001, -1, kTpPause},   // on the pitch but not heard for 5 s
        {8, 1, 0, 0, 0, -1, kTpPause},             // active at 0/0: no position
        {9, 1, 1000, 40000, 0, -1, 0},             // first seen off the pitch
        {10, 0, 90000, 1000, 0, 9000, 0},          // deactivated: skipped
        {16, 1, 90000, 1000, 6000, 9000, 0},       // never commanded
    };
    // The same rows must give the same commands whatever the LPM server's clock, and even when the
    // day ends between the samples.
    const struct Clock {
        const char* Name;
        int64_t FirstOfDayMs;     // time of day at the first sample
        uint32_t FirstLPMTimeMs;  // the LPM server's clock then
    } clocks[] = {
        {"noon, LPM clock behind", 12 * 3600000, 1000},
        {"noon, LPM clock a day ahead", 12 * 3600000, kPitchDayMs + 12 * 3600000 + 77},
        {"across midnight", kPitchDayMs - 5500, 3000},
    };
    ASSERT_TRUE(StartRunning());
    // The field box is ±50000 by ±34000 mm. With the 500 mm margins, a paused transponder must be
    // inside x -49500 to 49500 to be activated, and an active one must be beyond x 50500 to count
    // as off.
    field.setFieldBoxXLeft(-50000);
    field.setFieldBoxXRight(50000);
    field.setFieldBoxYBottom(-34000);
    field.setFieldBoxYTop(34000);
    for (const Clock& c : clocks) {
        SCOPED_TRACE(c.Name);
        firstCommand = fake.received().size();
        owner.Antennas.Clear();
        qel::FakeClock clock(PitchTimeOfDay(c.FirstOfDayMs));
        qel::ScopedClock scoped(clock);
        // Restarting under each fake clock begins a new pass; the wait confirms the driver is
        // running again.
        driver->Startup(false);
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; }));
        // The oldest sample comes first and sets the base; the newest is 6 s later.
        const uint32_t newest = c.FirstLPMTimeMs + 6000;
        for (const Row& r : rows) {
            owner.Antennas.AddAntenna(nullptr, r.Antenna, 1, r.Antenna);
        }
        // Antenna 99 sends the oldest sample, 6 s before the newest, and is disabled afterwards so
        // that it gets no command itself.
        Sample(99, c.FirstLPMTimeMs, 1, 1);
        for (const Row& r : rows) {
            // Ages are taken from the newest time; antenna 7, with age 5001, was last heard 5001
            // ms before it.
            Sample(r.Antenna, newest - static_cast<uint32_t>(r.AgeMs), r.X, r.Y);
        }
        owner.Antennas.ItemByAntennaID(99)->setEnabled(0);
        // The wall clock moves 6 s forward, so now matches the newest sample.
        clock.Set(PitchTimeOfDay(c.FirstOfDayMs + 6000));
        const int32_t now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
        for (const Row& r : rows) {
            TqelAntennaData* a = owner.Antennas.ItemByAntennaID(r.Antenna);
            a->setEnabled(r.Enabled);
            // Worked case across midnight: the newest sample falls at 500 ms of the next day. An
            // off time of 1001 ms gives (500 - 1001 + 86400000) % 86400000 = 86399499, late on the
            // day before.
            a->setLastOnFieldTime(
                r.OffForMs < 0
                    ? 0
                    : static_cast<int32_t>((now - r.OffForMs + kPitchDayMs) % kPitchDayMs));
        }
        // One check decides every row at once. The commands reach the fake asynchronously, hence
        // the wait.
        driver->CheckOnPitch(owner.Antennas);

        std::vector<Msg> expected;
        for (const Row& r : rows) {
            if (r.Expected != 0) {
                expected.push_back({r.Expected, r.Antenna, 0});
            }
        }
        ASSERT_TRUE(qel::ProcessMessagesFor(
            kPatienceMs, [&] { return TransponderCommands().size() >= expected.size(); }));
        // A further 30 ms lets any unexpected extra command arrive before the exact comparison.
        qel::ProcessMessagesFor(30);
        EXPECT_EQ(TransponderCommands(), expected);
        // Transponders found on the pitch get their last-on-field time set to now. Antenna 4,
        // standing exactly on the enlarged edge, counts as on the pitch just like 2.
        EXPECT_EQ(owner.Antennas.ItemByAntennaID(4)->LastOnFieldTime(), now);
        EXPECT_EQ(owner.Antennas.ItemByAntennaID(2)->LastOnFieldTime(), now);
    }
}

TEST_F(LpmOnPitchTest, LeavingThePitchWhileSendingPausesAfterTheOffFieldTime) {
    ASSERT_TRUE(StartRunning());
    field.setFieldBoxXLeft(-50000);
    field.setFieldBoxXRight(50000);
    field.setFieldBoxYBottom(-34000);
    field.setFieldBoxYTop(34000);
    qel::FakeClock clock(PitchTimeOfDay(15 * 3600000));
    qel::ScopedClock scoped(clock);
    driver->Startup(false);
    ASSERT_TRUE(qel::ProcessMessagesFor(
        kPatienceMs, [&] { return driver->GetStartUpSequenceInternal() == startRunning; }));
    owner.Antennas.AddAntenna(nullptr, 5, 1, 5);
    owner.Antennas.AddAntenna(nullptr, 6, 1, 6);
    firstCommand = fake.received().size();
    // 5 on the pitch, 6 first seen outside; then both keep sending from outside.
    uint32_t lpm = 1000;
    Sample(5, lpm, 1000, 1000);
    Sample(6, lpm, 1000, 60000);
    // The first check sees 5 inside the box and 6 outside it.
    driver->CheckOnPitch(owner.Antennas);
    // Five steps of 200 ms keep both outside for exactly 1000 ms, the off-field time, which is not
    // yet beyond it.
    for (int step = 0; step < 5; ++step) {
        clock.Advance(200);
        lpm += 200;
        Sample(5, lpm, 1000, 60000);
        Sample(6, lpm, 1000, 60000);
        driver->CheckOnPitch(owner.Antennas);
    }
    qel::ProcessMessagesFor(30);
    EXPECT_TRUE(TransponderCommands().empty()) << "1000 ms off the pitch";
    // One more millisecond passes the limit and both are paused, including 6, which was never seen
    // on the pitch.
    clock.Advance(1);
    lpm += 1;
    Sample(5, lpm, 1000, 60000);
    Sample(6, lpm, 1000, 60000);
    driver->CheckOnPitch(owner.Antennas);
    ASSERT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return TransponderCommands().size() >= 2; }));
    EXPECT_EQ(TransponderCommands(), (std::vector<Msg>{{kTpPause, 5, 0}, {kTpPause, 6, 0}}));
}

// Stub pscp and plink in the executable folder: each call appends its arguments, one a line,
// then "--"; pscp waits (boundedly) while a file "hold" exists there, then writes its target (its
// last argument).
class LpmLogCopyTest : public ::testing::Test, protected LpmMaintenanceRig {
protected:
    // Data log storage is on, and the Linux path holds a space, which the copy and delete
    // arguments must keep inside a single argument.
    LpmLogCopyTest() {
        WriteStub("pscp",
                  "i=0; while [ -e \"$d/hold\" ] && [ $i -lt 1000 ]; do sleep 0.01; "
                  "i=$((i+1)); done\nfor a; do t=\"$a\"; done\nprintf log > \"$t\"\n");
        WriteStub("plink", "");
        config.setLPMStoreDataLog(true);
        field.setLPMPathLinux(QStringLiteral("logs/run 1"));
    }

    // Each stub starts with a prelude that sets d to the stub's own folder and appends its
    // arguments, one per line and then a -- line, to <name>.calls; aTail is the rest of the
    // script. The owner execute bit lets the driver run it.
    void WriteStub(const QString& aName, const QByteArray& aTail) {
        QFile file(QDir(exeFolder.path()).filePath(aName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" -- >> \"$d/" +
                   aName.toLatin1() + ".calls\"\n" + aTail);
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

    // The argument lists of every call of the stub.
    std::vector<QStringList> Calls(const QString& aName) const {
        QFile file(QDir(exeFolder.path()).filePath(aName + QStringLiteral(".calls")));
        std::vector<QStringList> calls;
        if (!file.open(QIODevice::ReadOnly)) {
            return calls;
        }
        QStringList current;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            // A -- line closes one call; empty lines are dropped.
            if (line == QStringLiteral("--")) {
                calls.push_back(current);
                current.clear();
            } else if (!line.isEmpty()) {
                current << line;
            }
        }
        return calls;
    }

    // While the hold file exists, the default pscp stub waits, for at most 1000 × 0.01 s = 10 s,
    // which keeps a copy running.
    void Hold(bool aOn) {
        QFile hold(QDir(exeFolder.path()).filePath(QStringLiteral("hold")));
        if (aOn) {
            ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        } else {
            hold.remove();
        }
    }

    // Waits for the copies on the pool, then delivers the log lines they posted to the main
    // thread.
    void FinishCopies() {
        QThreadPool::globalInstance()->waitForDone();
        qel::ProcessMessages();
    }

    QString SavePath() const { return config.LPMSavePath(); }
};

TEST_F(LpmLogCopyTest, DataLogIsCopiedWithItsArgumentsAndDeletedLpmLogIsKept) {
    qel::FakeClock clock(EncodeDateTime(2026, 6, 1, 13, 4, 5, 0));
    qel::ScopedClock scoped(clock);
    driver->SetField(&field);
    // Both stores start in the same second, so both targets share one prefix.
    driver->StoreDataLog();
    driver->StoreLPMLog();
    FinishCopies();

    const QString account[] = {QStringLiteral("-l"), QStringLiteral("vozarad"),
                               QStringLiteral("-pw"), QStringLiteral(";:qartwen;:")};
    const QStringList login(std::begin(account), std::end(account));
    // The prefix is the clock's time stamp plus the field name with its slash removed, so "Main/
    // Pitch" becomes "Main Pitch".
    const QString target = SavePath() + QStringLiteral("/20260601_130405_Main Pitch_");
    std::vector<QStringList> copies = Calls(QStringLiteral("pscp"));
    // The two copies may run in either order, so the calls are sorted by their target.
    std::sort(copies.begin(), copies.end(),
              [](const QStringList& a, const QStringList& b) { return a.last() < b.last(); });
    // Copied under a name of its own, and named as the log once whole.
    EXPECT_EQ(copies, (std::vector<QStringList>{
                          login + QStringList{QStringLiteral("127.0.0.1://lpm/logs/run 1/data.log"),
                                              target + QStringLiteral("data.log.part")},
                          login + QStringList{QStringLiteral("127.0.0.1://lpm/logs/run 1/lpm.log"),
                                              target + QStringLiteral("lpm.log.part")}}));
    EXPECT_EQ(QDir(SavePath()).entryList(QDir::Files),
              QStringList({QStringLiteral("20260601_130405_Main Pitch_data.log"),
                           QStringLiteral("20260601_130405_Main Pitch_lpm.log")}));
    // Only data.log is deleted on the LPM server; lpm.log stays there.
    EXPECT_EQ(
        Calls(QStringLiteral("plink")),
        (std::vector<QStringList>{QStringList{QStringLiteral("-ssh")} + login +
                                  QStringList{QStringLiteral("127.0.0.1"),
                                              QStringLiteral("rm //lpm/logs/run 1/data.log")}}));
    EXPECT_TRUE(QDir(SavePath()).exists());
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Logs.size() >= 2; }));
    // The owner's lines carry the pitch's name in front.
    for (const char* file : {"data.log", "lpm.log"}) {
        // Each move line ends with the file name and its final path; the owner sees the pitch name
        // in front of it.
        const QString line = QStringLiteral("TdmLPMControl.DoStorePSCPFile moved ") + file +
                             QStringLiteral(" to ") + target + file;
        EXPECT_TRUE(std::any_of(owner.Logs.begin(), owner.Logs.end(), [&](const QString& aLog) {
            return aLog.endsWith(line);
        })) << owner.Logs.join(u'|').toStdString();
    }
    // Every log line, including those from the copies, reached the owner on the main thread.
    EXPECT_TRUE(owner.LogsOnMainThread);
}

// The original on the LPM server may be the only whole copy: it is deleted only after pscp
// ended by itself with status 0 and left a copy that is not empty. Otherwise one line names the
// file and why it stays, and what pscp wrote goes: only a whole copy carries the log's name.
TEST_F(LpmLogCopyTest, TheOriginalIsDeletedOnlyAfterAWholeCopy) {
    // The stub pscp writes the first 10 bytes into its target (its last argument).
    const QByteArray target = "for a; do t=\"$a\"; done\n";
    const QByteArray partly = target + "printf 0123456789 > \"$t\"\n";
    const QString kept = QStringLiteral("; the file stays on the LPM server");
    const struct {
        const char* Name;
        QByteArray Pscp;
        QByteArray Plink;
        int LimitMs;
        bool Close;  // the program closes while pscp copies
        QString Line;
    } cases[] = {
        {"failed copy", partly + "exit 1", "", kPatienceMs, false,
         "not moved data.log: pscp exited with status 1" + kept},
        {"killed copy", partly + "kill -KILL $$", "", kPatienceMs, false,
         "not moved data.log: pscp ended by signal 9 (SIGKILL)" + kept},
        // Long enough for the stub to start on a busy machine.
        {"copy at the time limit", partly + "exec sleep 60", "", 2000, false,
         "not moved data.log: pscp ended at its time limit of 2 s" + kept},
        {"copy at the close", partly + "exec sleep 60", "", kPatienceMs, true,
         "not moved data.log: pscp ended as the program closes" + kept},
        // The part file is made before pscp runs, so that no other copy takes its name.
        {"no copy, status 0", "", "", kPatienceMs, false,
         "not moved data.log: pscp's copy is empty" + kept},
        {"empty copy, status 0", target + ": > \"$t\"", "", kPatienceMs, false,
         "not moved data.log: pscp's copy is empty" + kept},
        {"failed delete", partly, "exit 1", kPatienceMs, false,
         "copied data.log to %1, not deleted on the LPM server: plink exited with status 1"},
    };
    // One field serves all cases. Each case rewrites both stubs, clears their call records and the
    // save folder, and sets the copy time limit.
    driver->SetField(&field);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(WriteStub(QStringLiteral("pscp"), c.Pscp));
        ASSERT_NO_FATAL_FAILURE(WriteStub(QStringLiteral("plink"), c.Plink));
        QFile::remove(QDir(exeFolder.path()).filePath(QStringLiteral("pscp.calls")));
        QFile::remove(QDir(exeFolder.path()).filePath(QStringLiteral("plink.calls")));
        QDir(SavePath()).removeRecursively();
        owner.Logs.clear();
        driver->setLogCopyTimeLimit(c.LimitMs);

        driver->StoreDataLog();
        // In the close case, the copy is left running until its 10 bytes are written; then child
        // processes are refused and ended as at program close. The guard allows them again even if
        // an assertion ends the case early.
        if (c.Close) {
            ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] {
                const QFileInfoList written = QDir(SavePath()).entryInfoList(QDir::Files);
                return written.size() == 1 && written.front().size() == 10;
            }));
            qel::RefuseChildProcesses();
            const auto allow = qScopeGuard([] { qel::AllowChildProcesses(); });
            qel::EndChildProcesses(kPatienceMs);
            FinishCopies();
        }
        FinishCopies();

        // Every case ran pscp once. plink ran, and a file remained, only when the copy was whole.
        EXPECT_EQ(Calls(QStringLiteral("pscp")).size(), 1u);
        const bool copied = c.Line.startsWith(QStringLiteral("copied"));
        EXPECT_EQ(Calls(QStringLiteral("plink")).size(), copied ? 1u : 0u);
        const QFileInfoList copies = QDir(SavePath()).entryInfoList(QDir::Files);
        EXPECT_EQ(copies.size(), copied ? 1 : 0);
        const QString copy = copies.isEmpty() ? QString() : copies.front().filePath();
        const auto copyLines = [&] { return owner.Logs.filter(QStringLiteral("DoStorePSCPFile")); };
        // The outcome line is posted, so the test waits for it; a single store must produce
        // exactly one line.
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !copyLines().isEmpty(); }));
        ASSERT_EQ(copyLines().size(), 1) << copyLines().join(u'|').toStdString();
        // For a deleted original, the line names the copy's path.
        const QString line = copied ? c.Line.arg(copy) : c.Line;
        EXPECT_TRUE(
            copyLines().front().endsWith(QStringLiteral("TdmLPMControl.DoStorePSCPFile ") + line))
            << copyLines().front().toStdString();
        if (copied) {
            EXPECT_TRUE(copy.endsWith(QStringLiteral("_data.log")));
            EXPECT_EQ(QFileInfo(copy).size(), 10);
        }
    }
}

// The names of one second: a copy never replaces one, and its original is deleted only once the
// copy holds its final name.
TEST_F(LpmLogCopyTest, TwoCopiesInOneSecondKeepBothAndTheOriginalsGoAfterThem) {
    qel::FakeClock clock(EncodeDateTime(2026, 6, 1, 13, 4, 5, 0));
    qel::ScopedClock scoped(clock);
    // pscp copies what "content" holds; plink lists the save folder as it runs ("seen.calls").
    ASSERT_NO_FATAL_FAILURE(WriteStub(QStringLiteral("pscp"),
                                      "for a; do t=\"$a\"; done\ncat \"$d/content\" > \"$t\"\n"));
    ASSERT_NO_FATAL_FAILURE(WriteStub(
        QStringLiteral("plink"),
        "{ ls \"" + QFile::encodeName(SavePath()) + "\"; echo --; } >> \"$d/seen.calls\"\n"));
    const QString content = QDir(exeFolder.path()).filePath(QStringLiteral("content"));
    driver->SetField(&field);
    // The two sources differ in size and bytes, so each saved file can be matched to its store.
    const QByteArray first(4096, 'a');
    ASSERT_NO_FATAL_FAILURE(qel::test::WriteFileBytes(content, first));
    driver->StoreDataLog();
    FinishCopies();
    ASSERT_NO_FATAL_FAILURE(qel::test::WriteFileBytes(content, "next"));
    driver->StoreDataLog();
    FinishCopies();

    const QString name = QStringLiteral("20260601_130405_Main Pitch_data");
    const QString copies[] = {name + QStringLiteral(".log"), name + QStringLiteral("_2.log")};
    EXPECT_EQ(QDir(SavePath()).entryList(QDir::Files, QDir::Name),
              QStringList(std::begin(copies), std::end(copies)));
    EXPECT_EQ(qel::test::ReadFileBytes(QDir(SavePath()).filePath(copies[0])), first);
    EXPECT_EQ(qel::test::ReadFileBytes(QDir(SavePath()).filePath(copies[1])), "next");
    // plink's listing at each delete: the first delete saw only the first copy, and the second saw
    // both. Each original was therefore deleted only after its copy held its final name.
    std::vector<QStringList> seen = Calls(QStringLiteral("seen"));
    for (QStringList& listing : seen) {
        listing.sort();
    }
    EXPECT_EQ(seen, (std::vector<QStringList>{{copies[0]}, {copies[0], copies[1]}}));
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return owner.Logs.size() >= 2; }));
    for (const QString& copy : copies) {
        const QString line = QStringLiteral("TdmLPMControl.DoStorePSCPFile moved data.log to ") +
                             QDir(SavePath()).filePath(copy);
        EXPECT_EQ(owner.Logs.filter(line).size(), 1) << owner.Logs.join(u'|').toStdString();
    }
}

// A file that holds the copy's name stays as it is, whether it was there before (a copy of an
// earlier pass of the same second, a part copy left by a failed one) or came during the copy.
TEST_F(LpmLogCopyTest, ACopyNeverReplacesAFileOfItsName) {
    qel::FakeClock clock(EncodeDateTime(2026, 6, 1, 13, 4, 5, 0));
    qel::ScopedClock scoped(clock);
    const QByteArray target = "for a; do t=\"$a\"; done\n";
    const struct {
        const char* Name;
        // Endings of the files beside the copy; each holds its ending as its bytes.
        QStringList Others;
        // The first of them comes during the copy, not before it.
        bool Raced;
        QString Copy;
    } cases[] = {
        {"name taken", {QStringLiteral(".log")}, false, QStringLiteral("_2.log")},
        {"two names taken",
         {QStringLiteral(".log"), QStringLiteral("_2.log")},
         false,
         QStringLiteral("_3.log")},
        {"part copy left", {QStringLiteral(".log.part")}, false, QStringLiteral("_2.log")},
        {"name taken during the copy", {QStringLiteral(".log")}, true, QStringLiteral("_2.log")},
    };
    driver->SetField(&field);
    const QString name = SavePath() + QStringLiteral("/20260601_130405_Main Pitch_data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(SavePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(SavePath()));
        // In the raced case, the stub creates the first file during the copy, so this loop skips
        // it.
        for (qsizetype i = c.Raced ? 1 : 0; i < c.Others.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(
                qel::test::WriteFileBytes(name + c.Others[i], c.Others[i].toUtf8()));
        }
        // ${t%.part} strips .part from the target, so the stub writes the final name while its
        // part copy is still being written.
        const QByteArray race =
            c.Raced ? "printf " + c.Others[0].toUtf8() + " > \"${t%.part}\"\n" : QByteArray();
        ASSERT_NO_FATAL_FAILURE(
            WriteStub(QStringLiteral("pscp"), target + race + "printf log > \"$t\"\n"));
        QFile::remove(QDir(exeFolder.path()).filePath(QStringLiteral("plink.calls")));
        owner.Logs.clear();

        driver->StoreDataLog();
        FinishCopies();

        for (const QString& other : c.Others) {
            EXPECT_EQ(qel::test::ReadFileBytes(name + other), other.toUtf8())
                << other.toStdString();
        }
        EXPECT_EQ(qel::test::ReadFileBytes(name + c.Copy), "log");
        // Nothing was replaced: the folder holds the other files plus one new copy.
        EXPECT_EQ(QDir(SavePath()).entryList(QDir::Files).size(), c.Others.size() + 1);
        EXPECT_EQ(Calls(QStringLiteral("plink")).size(), 1u);
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !owner.Logs.isEmpty(); }));
        EXPECT_TRUE(owner.Logs.back().endsWith(
            QStringLiteral("TdmLPMControl.DoStorePSCPFile moved data.log to ") + name + c.Copy))
            << owner.Logs.back().toStdString();
    }
}

// A file system that refuses both the one-step rename and hard links (FAT, many FUSE ones) still
// gets the copy under its own name, never over another file's, and the original goes after it.
TEST_F(LpmLogCopyTest, ACopyLandsWhereTheFileSystemRefusesNoReplaceAndLinks) {
    qel::FakeClock clock(EncodeDateTime(2026, 6, 1, 13, 4, 5, 0));
    qel::ScopedClock scoped(clock);
    // Forces the fallback path by refusing both the no-replace rename and hard links; the guard
    // restores normal behaviour when the test ends.
    qel::SetRenameRefusalForTests(qel::TRenameRefusal::NoReplaceFlagAndLinks);
    const auto restore =
        qScopeGuard([] { qel::SetRenameRefusalForTests(qel::TRenameRefusal::None); });
    // plink lists the save folder as it runs ("seen.calls").
    ASSERT_NO_FATAL_FAILURE(WriteStub(
        QStringLiteral("plink"),
        "{ ls \"" + QFile::encodeName(SavePath()) + "\"; echo --; } >> \"$d/seen.calls\"\n"));
    const struct {
        const char* Name;
        bool Raced;  // another file takes the name during the copy
        QString Copy;
    } cases[] = {
        {"name free", false, QStringLiteral(".log")},
        {"name taken during the copy", true, QStringLiteral("_2.log")},
    };
    driver->SetField(&field);
    const QString name = QStringLiteral("20260601_130405_Main Pitch_data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(SavePath()).removeRecursively();
        QFile::remove(QDir(exeFolder.path()).filePath(QStringLiteral("seen.calls")));
        owner.Logs.clear();
        const QByteArray race = c.Raced ? "printf other > \"${t%.part}\"\n" : QByteArray();
        ASSERT_NO_FATAL_FAILURE(WriteStub(
            QStringLiteral("pscp"), "for a; do t=\"$a\"; done\n" + race + "printf log > \"$t\"\n"));

        driver->StoreDataLog();
        FinishCopies();

        QStringList files{name + c.Copy};
        if (c.Raced) {
            files.prepend(name + QStringLiteral(".log"));
            EXPECT_EQ(qel::test::ReadFileBytes(QDir(SavePath()).filePath(files.front())), "other");
        }
        EXPECT_EQ(qel::test::ReadFileBytes(QDir(SavePath()).filePath(name + c.Copy)), "log");
        EXPECT_EQ(QDir(SavePath()).entryList(QDir::Files, QDir::Name), files);
        std::vector<QStringList> seen = Calls(QStringLiteral("seen"));
        for (QStringList& listing : seen) {
            listing.sort();
        }
        // plink ran once, and only after the copy had its final name.
        EXPECT_EQ(seen, std::vector<QStringList>{files});
        ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !owner.Logs.isEmpty(); }));
        EXPECT_TRUE(owner.Logs.back().endsWith(
            QStringLiteral("TdmLPMControl.DoStorePSCPFile moved data.log to ") +
            QDir(SavePath()).filePath(name + c.Copy)))
            << owner.Logs.back().toStdString();
    }
}

TEST_F(LpmLogCopyTest, NothingRunsWhenLogsAreNotStored) {
    // With data log storage off, neither store runs a stub, lpm.log included.
    config.setLPMStoreDataLog(false);
    driver->SetField(&field);
    driver->StoreDataLog();
    driver->StoreLPMLog();
    FinishCopies();
    EXPECT_TRUE(Calls(QStringLiteral("pscp")).empty());
    EXPECT_TRUE(Calls(QStringLiteral("plink")).empty());
}

TEST_F(LpmLogCopyTest, ASecondRequestWhileTheCopyRunsStartsNoSecondCopy) {
    driver->SetField(&field);
    Hold(true);
    driver->StoreDataLog();
    // Waits until pscp has started and is held.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return Calls(QStringLiteral("pscp")).size() == 1; }));
    // This request comes while the first copy runs, and it starts nothing.
    driver->StoreDataLog();
    Hold(false);
    FinishCopies();
    EXPECT_EQ(Calls(QStringLiteral("pscp")).size(), 1u);
    // Once the first copy has ended, a new request runs again.
    driver->StoreDataLog();
    FinishCopies();
    EXPECT_EQ(Calls(QStringLiteral("pscp")).size(), 2u);
}

TEST_F(LpmLogCopyTest, LPMServerMessagesAndARestartAfterSamplesCopyTheLogs) {
    // The first start copies as well: nothing is known of the LPM server's log.
    ASSERT_TRUE(StartRunning());
    // The start's copy is queued, hence the wait before the pool is drained.
    qel::ProcessMessagesFor(50);
    FinishCopies();
    const auto pscp = [&] { return Calls(QStringLiteral("pscp")); };
    const auto plink = [&] { return Calls(QStringLiteral("plink")); };
    // The LPM server's file that a call of pscp copies.
    const auto source = [](const QStringList& aCall) {
        // The source is pscp's next-to-last argument, the last being the local target.
        return aCall.size() < 2 ? QString() : aCall[aCall.size() - 2];
    };
    const size_t copies = pscp().size();
    const size_t deletes = plink().size();
    ASSERT_GE(copies, 1u);
    EXPECT_TRUE(source(pscp()[0]).endsWith(QStringLiteral("/data.log")));

    // The datalog disable response copies data.log and then deletes it, so the wait is on plink,
    // which runs after the copy.
    fake.send({{kPitchRspDatalogDisable, 0, 0}});
    ASSERT_TRUE(
        qel::ProcessMessagesFor(kPatienceMs, [&] { return plink().size() == deletes + 1; }));
    FinishCopies();
    ASSERT_EQ(pscp().size(), copies + 1);
    EXPECT_TRUE(source(pscp().back()).endsWith(QStringLiteral("/data.log")));

    // The stop response copies lpm.log and deletes nothing.
    fake.send({{kPitchRspStop, 0, 0}});
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return pscp().size() == copies + 2; }));
    FinishCopies();
    EXPECT_TRUE(source(pscp().back()).endsWith(QStringLiteral("/lpm.log")));
    EXPECT_EQ(plink().size(), deletes + 1);

    // A restart without samples since the last one copies nothing; one after samples does.
    driver->Startup(false);
    FinishCopies();
    EXPECT_EQ(pscp().size(), copies + 2);
    // A sample since the last start makes the next start copy data.log.
    Sample(5, 1000, 100, 100);
    driver->Startup(false);
    FinishCopies();
    ASSERT_EQ(pscp().size(), copies + 3);
    EXPECT_TRUE(source(pscp().back()).endsWith(QStringLiteral("/data.log")));
}

TEST_F(LpmLogCopyTest, DriverFreedWhileACopyRuns) {
    driver->SetField(&field);
    Hold(true);
    driver->StoreDataLog();
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs,
                                        [&] { return Calls(QStringLiteral("pscp")).size() == 1; }));
    // The driver is freed while pscp is held. The copy still finishes and its original is deleted,
    // but its log line no longer reaches the owner.
    driver.reset();
    Hold(false);
    FinishCopies();
    EXPECT_EQ(Calls(QStringLiteral("plink")).size(), 1u);
    EXPECT_TRUE(owner.Logs.filter(QStringLiteral("DoStorePSCPFile")).isEmpty());
}

}  // namespace
