/*
 * Starts the built server executable as a child process whose temporary, home and config folders,
 * settings files and SQLite databases all lie in a test folder of its own. Each test then checks
 * the running program from outside: the lock file and the local restore channel, a client
 * connection on the configured port, the NTP check, and how the process ends on SIGINT or SIGTERM.
 * Results are read from standard error and from the lines the server log gained since SetUp. A
 * last test covers the crash report's installation GUID field against a registry redirected into a
 * test folder.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpServer>
#include <QThread>
#include <csignal>

#include "app/instance_channel.h"
#include "app/main_form.h"
#include "fakes/fake_client_program.h"
#include "foundation/protocol/client_protocol_types.h"
#include "platform/crash_reporter.h"
#include "support/registry_folder.h"
#include "support/temp_folder.h"

namespace {

// ASSERT_TRUE returns only from this helper, so the calling SetUp or test goes on after the
// failure is recorded.
void WriteText(const QString& aFileName, const QString& aText) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aText.toUtf8());
}

// The built server, run headless against a settings file, SQLite database, temporary folder
// and registry of its own.
class HeadlessProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString clientIni = folder.file(QStringLiteral("client.ini"));
        // The client settings point the database at a SQLite file in the test folder.
        WriteText(clientIni, QStringLiteral("[Database]\r\nConnectionstring=Provider=SQLite;"
                                            "Data Source=%1\r\n")
                                 .arg(folder.file(QStringLiteral("qel.sqlite"))));
        // The server settings file is kept, since Start passes its path and one test overwrites
        // it.
        serverIni = folder.file(QStringLiteral("Server Settings.ini"));
        port = FreePort();
        // After %1 and %2 are filled, the two-string arg fills the lowest remaining markers in
        // order, so %3 gets the server database and %4 gets ntpServer; an empty ntpServer leaves
        // the NTP Timeserver value empty.
        WriteText(
            serverIni,
            QStringLiteral("[General]\r\nClient Ini Location=%1\r\nTCP Server Port=%2\r\n"
                           "NTP Timeserver=%4\r\n"
                           "[Qelvani Database Connection]\r\nConnectionString=Provider=SQLite;"
                           "Data Source=%3\r\n")
                .arg(clientIni)
                .arg(port)
                .arg(folder.file(QStringLiteral("server.sqlite")), ntpServer));
        // The log file's name depends only on the executable, so it outlasts one test; its size
        // now marks where this test's lines begin.
        QFile log(LogFileName());
        logStart = log.exists() ? log.size() : 0;
    }

    // Listening on port 0 lets the system pick an unused port, which is freed again when the probe
    // is destroyed on return.
    static quint16 FreePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::Any, 0);
        return probe.serverPort();
    }

    static QString LogFileName() {
        return TQelvaniServerMainForm::ServerLogFileName(QStringLiteral(QEL_SERVER_EXE));
    }

    // The server log's lines written since SetUp, without their time stamps.
    QStringList LogLines() const {
        QFile log(LogFileName());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // Skips what the log already held at SetUp.
        log.seek(logStart);
        QStringList lines;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
            // Everything up to the first ": " is dropped as the time stamp; lines without it, such
            // as the empty piece after the last newline, are skipped.
            const qsizetype at = line.indexOf(QStringLiteral(": "));
            if (at >= 0)
                lines << line.mid(at + 2).trimmed();
        }
        return lines;
    }

    // The index of the first line from aFrom on that starts with aText, -1 when none.
    static qsizetype Find(const QStringList& aLines, const QString& aText, qsizetype aFrom = 0) {
        // A prefix match, so callers can pass a log step without the rest of its line.
        for (qsizetype i = aFrom; i < aLines.size(); ++i) {
            if (aLines[i].startsWith(aText))
                return i;
        }
        return -1;
    }

    // aWindow: with the window, on the offscreen platform.
    std::unique_ptr<QProcess> Start(bool aWindow = false) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Temporary, home and config folders all lie in the test folder, where the tests look for
        // the lock file and the restore channel.
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.file(QStringLiteral("config")));
        // Without a display and on the offscreen platform, even the windowed start needs no
        // screen.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        QStringList arguments = {serverIni};
        if (!aWindow)
            arguments.prepend(QStringLiteral("--headless"));
        process->start(QStringLiteral(QEL_SERVER_EXE), arguments);
        // A failed start is only recorded, and the process is still returned to the test.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Reads the process's error output until it holds aText.
    static bool WaitForOutput(QProcess& aProcess, QByteArray& aOutput, const QByteArray& aText) {
        // Stops on the text, on the process leaving the running state, or after 15 seconds; output
        // collects in aOutput, so text read in an earlier call still counts.
        QDeadlineTimer deadline(15000);
        while (!aOutput.contains(aText) && !deadline.hasExpired() &&
               aProcess.state() == QProcess::Running) {
            aProcess.waitForReadyRead(100);
            aOutput += aProcess.readAllStandardError();
        }
        // Picks up what arrived between the last read and the end of the loop.
        aOutput += aProcess.readAllStandardError();
        return aOutput.contains(aText);
    }

    QString ChannelPath() const { return folder.file(QStringLiteral("qelserverMessage")); }

    // Each try uses a new socket, closed when it leaves scope; the tests expect the server to log
    // a restore request for each connection.
    bool ConnectToChannel() const {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            QLocalSocket socket;
            socket.connectToServer(ChannelPath());
            if (socket.waitForConnected(500))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Passes only if the process exits normally with code 0 within 15 seconds; on a nonzero code
    // its error output is printed.
    static void Terminate(QProcess& aProcess, int aSignal) {
        ::kill(pid_t(aProcess.processId()), aSignal);
        EXPECT_TRUE(aProcess.waitForFinished(15000));
        EXPECT_EQ(aProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(aProcess.exitCode(), 0) << aProcess.readAllStandardError().toStdString();
    }

    qel::test::TempFolder folder;
    // None by default: the start asks no server on the network.
    QString ntpServer;
    QString serverIni;
    quint16 port = 0;
    // Byte offset in the server log where this test's lines begin.
    qint64 logStart = 0;
};

TEST_F(HeadlessProgramTest, HoldsLockServesRestoreChannelAndStopsOnSignals) {
    auto first = Start();
    ASSERT_TRUE(ConnectToChannel());
    QByteArray firstOutput;
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "Restore requested"));

    QLockFile lock(folder.file(QStringLiteral("qelserver.lock")));
    // A zero timeout fails at once while another process holds the lock.
    EXPECT_FALSE(lock.tryLock(0));
    qint64 holder = 0;
    QString host, application;
    ASSERT_TRUE(lock.getLockInfo(&holder, &host, &application));
    EXPECT_EQ(holder, first->processId());

    // A second instance runs without the lock and leaves the first one its channel.
    auto second = Start();
    QByteArray secondOutput;
    EXPECT_TRUE(WaitForOutput(*second, secondOutput, "runs without it"));
    EXPECT_TRUE(WaitForOutput(*second, secondOutput, "Restore channel"));
    // Its server log is the first one's: what the operator must see goes to standard error.
    EXPECT_TRUE(WaitForOutput(*second, secondOutput, "Server log file: "));
    EXPECT_TRUE(WaitForOutput(*second, secondOutput, "FormCreate: data collector failed"));
    EXPECT_EQ(second->state(), QProcess::Running);
    // Cleared so that only a request logged for the next connection counts.
    firstOutput.clear();
    ASSERT_TRUE(ConnectToChannel());
    EXPECT_TRUE(WaitForOutput(*first, firstOutput, "Restore requested"));

    // The lock stays taken after the second instance ends and is free only once the first one has
    // exited.
    Terminate(*second, SIGINT);
    EXPECT_FALSE(lock.tryLock(0));
    Terminate(*first, SIGTERM);
    EXPECT_TRUE(lock.tryLock(0));
}

TEST_F(HeadlessProgramTest, ServesClientsAndStopsInOrderOnSIGTERM) {
    auto server = Start();
    qel::test::FakeClientProgram client;
    QDeadlineTimer deadline(15000);
    // Retries until the server listens on its port or 15 seconds pass.
    while (!client.connectTo(port) && !deadline.hasExpired())
        QThread::msleep(100);
    // A connected client is expected to receive at least one protocol version message.
    EXPECT_TRUE(client.waitForMessages(qel::msg::ProtocolVersion, 1, 15000));
    client.disconnect();

    Terminate(*server, SIGTERM);
    const QStringList lines = LogLines();
    qsizetype at = 0;
    // Each step is searched from the previous match on, so the steps must appear in this order;
    // the first missing step ends the test.
    for (const char* step :
         {"FormClose: Start", "FormClose: Stop data collector", "FormClose: Finished",
          "FormDestroy: Start", "FormDestroy: LPMControl stopped",
          "FormDestroy: TimeoutManager Stopped", "FormDestroy: FDatabase Freed",
          "FormDestroy: FServer Freed", "FormDestroy: Finished"}) {
        at = Find(lines, QString::fromLatin1(step), at);
        EXPECT_GE(at, 0) << step << "\n" << lines.join(u'\n').toStdString();
        if (at < 0)
            return;
    }
}

TEST_F(HeadlessProgramTest, AClientPortInUseIsLoggedAndTheStartGoesOn) {
    QTcpServer taken;
    // The server will try to listen on this same port, which is already taken.
    ASSERT_TRUE(taken.listen(QHostAddress::Any, port));
    auto server = Start();
    // The first instance holds the lock and logs the restore channel's requests.
    ASSERT_TRUE(ConnectToChannel());
    QByteArray output;
    EXPECT_TRUE(WaitForOutput(*server, output, "Restore requested"));

    Terminate(*server, SIGTERM);
    const QStringList lines = LogLines();
    const qsizetype failed = Find(lines, QStringLiteral("FormCreate: data collector failed"));
    EXPECT_GE(failed, 0) << lines.join(u'\n').toStdString();
    // Searched from the failure on, so the timeout manager's start must come after it.
    EXPECT_GT(Find(lines, QStringLiteral("FormCreate: Start TimeoutManager"), failed), failed);
    EXPECT_GE(Find(lines, QStringLiteral("FormDestroy: Finished"), failed), 0);
}

// Nothing answers on the NTP port of the loopback address, unless a time service runs there.
class HeadlessNtpCheckTest : public HeadlessProgramTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which writes this value into the server settings.
        ntpServer = QStringLiteral("127.0.0.1");
        HeadlessProgramTest::SetUp();
    }
};

TEST_F(HeadlessNtpCheckTest, TheStartChecksTheNtpTime) {
    auto server = Start();
    const QString line = QStringLiteral("CheckNTPTimeDifference: NTP server: 127.0.0.1 Time");
    QDeadlineTimer deadline(15000);
    // Polls the log until the NTP line appears or 15 seconds pass.
    while (Find(LogLines(), line) < 0 && !deadline.hasExpired())
        QThread::msleep(100);

    Terminate(*server, SIGTERM);
    const QStringList lines = LogLines();
    const qsizetype at = Find(lines, line);
    ASSERT_GE(at, 0) << lines.join(u'\n').toStdString();
    // With no answer from the loopback address, the line is expected to end with " *".
    EXPECT_TRUE(lines[at].endsWith(QStringLiteral(" *"))) << lines[at].toStdString();
}

// The start waits in the database error's dialog: a signal then ends the program, although
// its loop never ran.
TEST_F(HeadlessProgramTest, ASignalDuringTheStartEndsTheProgram) {
    // Overwrites the settings SetUp wrote with an unusable database connection, which is expected
    // to stop the start in the error dialog; the windowed start lets the dialog open.
    WriteText(serverIni,
              QStringLiteral("[General]\r\nTCP Server Port=%1\r\n[Qelvani Database Connection]"
                             "\r\nConnectionString=Provider=Microsoft.ACE.OLEDB.12.0;"
                             "Data Source=x.mdb\r\n")
                  .arg(port));
    auto server = Start(true);
    QDeadlineTimer deadline(15000);
    // The ApplyServerConfig line shows the start has reached the configuration.
    while (Find(LogLines(), QStringLiteral("ApplyServerConfig: ")) < 0 && !deadline.hasExpired())
        QThread::msleep(100);
    ASSERT_GE(Find(LogLines(), QStringLiteral("ApplyServerConfig: ")), 0);

    Terminate(*server, SIGTERM);
    const QStringList lines = LogLines();
    const qsizetype closed = Find(lines, QStringLiteral("FormClose: Finished"));
    ASSERT_GE(closed, 0) << lines.join(u'\n').toStdString();
    // No form creation may follow the close, so the signal ended the program during the start.
    EXPECT_LT(Find(lines, QStringLiteral("FormCreate: Start"), closed), 0)
        << lines.join(u'\n').toStdString();
}

TEST(InstallationGuidTest, CrashReportFieldReadsTheRegistry) {
    qel::test::TempFolder folder;
    // Registry reads and writes now go to the test folder.
    qel::test::UseRegistryFolder(folder.path());
    {
        qel::InstallationGuidField field;
        // Two fields exist at once; once both are destroyed the crash report holds no field text.
        qel::InstallationGuidField again;
        EXPECT_EQ(qel::InstallationGUID(), "");
        EXPECT_EQ(qel::CrashReporter::FieldsText(), "\nInstallation GUID: ");

        QSettings settings(QStringLiteral("Qelvani Doredu Revuroro"), QStringLiteral("Orvyn"));
        // The stored value carries an "s:" prefix that the field text is expected to drop.
        settings.setValue(QStringLiteral("Qelvani/InstallationGUID"),
                          QStringLiteral("s:{6B1C0E52-3F1A-4D7B-9C11-0A2B3C4D5E6F}"));
        // Written to storage at once, so the field reads the new value.
        settings.sync();
        EXPECT_EQ(qel::CrashReporter::FieldsText(),
                  "\nInstallation GUID: {6B1C0E52-3F1A-4D7B-9C11-0A2B3C4D5E6F}");
    }
    EXPECT_EQ(qel::CrashReporter::FieldsText(), "");
}

}  // namespace
