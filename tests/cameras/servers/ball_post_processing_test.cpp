/*
 * Tests the routine that runs an external tool over a recorded ball file and moves its output into
 * a destination folder. It is tested in two ways: first with the tool start replaced by a lambda,
 * then through the tracking client with the test program started as a real process. The in-process
 * tests drive qel::ProcessBallTrackingFile with a job on a temporary folder. They check the tool's
 * arguments and working folder, the log lines in order, and that the temporary output is gone
 * afterwards. BallShareRecorder swaps the network connector for its own lifetime, so share logins
 * can be checked without mounting anything. The client tests check that a freed client hears
 * nothing from a task still running in the global thread pool, and that failures of a real child
 * process are logged and leave no such process behind.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTime>
#include <atomic>
#include <future>

#include "cameras/servers/ball_post_processing.h"
#include "cameras/servers/ball_tracking_fixture.h"
#include "foundation/system/file_utils.h"
#include "foundation/system/test_child.h"
#include "platform/date_time.h"
#include "support/temp_folder.h"

namespace {

using qel::test::BallTrackingClientTest;
using qel::test::BallTrackingLoopbackTest;
using qel::test::kPatienceMs;
using qel::test::ReadFileBytes;
using qel::test::TempFolder;
using qel::test::WriteFileBytes;

// Records the share connections asked for; no folder is mounted.
class BallShareRecorder {
public:
    // SetNetworkConnector returns the connector it replaces; FPrevious keeps it so the destructor
    // can put it back after the test.
    BallShareRecorder()
        : FPrevious(
              qel::SetNetworkConnector([this](const QString&, const QString& aPath,
                                              const QString& aUser, const QString& aPassword) {
                  // Guards FCalls against Calls reading the list at the same moment.
                  std::lock_guard lock(FLock);
                  // Each connection is kept as one line of path, user and password, so a test can
                  // compare a whole login with one string.
                  FCalls << aPath + u' ' + aUser + u' ' + aPassword;
                  // Reporting success lets the code under test go on as if the share were
                  // connected.
                  return qel::kNetNoError;
              })) {}
    ~BallShareRecorder() { qel::SetNetworkConnector(FPrevious); }

    // Returns a copy taken under the lock, so the caller can read it while more connections are
    // recorded.
    QStringList Calls() const {
        std::lock_guard lock(FLock);
        return FCalls;
    }

private:
    // Mutable so that the const Calls can still lock it.
    mutable std::mutex FLock;
    QStringList FCalls;
    qel::TNetworkConnector FPrevious;
};

// A job on a temporary folder: ball files in "lpp", results into "processed".
class BallPostProcessing : public ::testing::Test {
protected:
    // Both folders exist before each test, because a missing destination folder is itself one of
    // the failures under test.
    BallPostProcessing() {
        QDir().mkpath(folder.file(QStringLiteral("lpp")));
        QDir().mkpath(folder.file(QStringLiteral("processed")));
        job.BallFileName = QStringLiteral("20260310_103015");
        job.LPPLocation = folder.file(QStringLiteral("lpp"));
        // The tool need not exist: Run replaces starting it, and only the tool's folder matters,
        // as the working folder.
        job.Tool = folder.file(QStringLiteral("tools/pp.exe"));
        job.DestinationFolder = folder.file(QStringLiteral("processed")) + u'/';
    }

    // The input is the ball file name plus ".lpp" inside the LPP location.
    QString Input() const { return folder.file(QStringLiteral("lpp/20260310_103015.lpp")); }
    QString Destination() const {
        return folder.file(QStringLiteral("processed/20260310_103015.processed"));
    }
    // aRun stands in for starting the tool; every log line is appended to logs in the order
    // written, and the result is the processed file name, empty on failure.
    QString Run(const qel::BallToolRun& aRun) {
        return qel::ProcessBallTrackingFile(job, aRun,
                                            [this](const QString& aText) { logs << aText; });
    }

    TempFolder folder;
    RqelBallPostProcessJob job;
    QStringList logs;
};

TEST_F(BallPostProcessing, TheToolsOutputReplacesTheDestination) {
    WriteFileBytes(Input(), "ball data");
    // An existing destination makes the run take its overwrite path and log that line.
    WriteFileBytes(Destination(), "old");
    QStringList arguments;
    QString workingFolder;
    const QString processed = Run([&](const QString& aProgram, const QStringList& anArguments,
                                      const QString& aFolder, int aTimeoutMs) {
        EXPECT_EQ(aProgram, job.Tool);
        // The tool is given 60000 ms, one minute, to finish.
        EXPECT_EQ(aTimeoutMs, 60000);
        arguments = anArguments;
        workingFolder = aFolder;
        // The second argument is the temporary output; writing it stands in for the tool's work,
        // and it is what gets moved to the destination.
        WriteFileBytes(anArguments.value(1), "result");
        return 0;
    });
    EXPECT_EQ(processed, QStringLiteral("20260310_103015.processed"));
    // Input, temporary output and three fixed options, in that order.
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments[0], Input());
    const QFileInfo output(arguments[1]);
    // The temporary output lies directly in the system temp folder, under a name starting with
    // "tmp".
    EXPECT_EQ(output.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(output.fileName().startsWith(QStringLiteral("tmp")));
    EXPECT_EQ(arguments.mid(2), QStringList({"-s", "soccer", "-v2"}));
    // The tool runs in its own folder, not in the LPP or destination folder.
    EXPECT_EQ(workingFolder, folder.file(QStringLiteral("tools")));
    EXPECT_EQ(ReadFileBytes(Destination()), "result");
    // Once moved, the temporary output no longer exists.
    EXPECT_FALSE(output.exists());
    // These five lines must be the whole log, in exactly this order.
    EXPECT_EQ(logs, QStringList({
                        "ProcessBallTrackingFile: Filename" + Input(),
                        "ProcessBallTrackingFile: Output file" + arguments[1],
                        "ProcessBallTrackingFile: Param string\"" + Input() + "\" \"" +
                            arguments[1] + "\" -s soccer -v2",
                        "ProcessBallTrackingFile: overwriting destination: " + Destination(),
                        "ProcessBallTrackingFile: File put to: " + Destination(),
                    }));
}

TEST_F(BallPostProcessing, FailuresEndTheRunWithTheirLogLine) {
    // A start that throws stands in for a tool that cannot be launched.
    const auto failing = [](const QString&, const QStringList&, const QString&, int) -> int {
        throw std::runtime_error("cannot start");
    };
    // No input: the tool is never run.
    EXPECT_TRUE(Run(failing).isEmpty());
    EXPECT_EQ(logs.last(), "ProcessBallTrackingFile: \"" + Input() + "\" does not exist");
    // A start that raises counts as a run that did not end.
    WriteFileBytes(Input(), "ball data");
    EXPECT_TRUE(Run(failing).isEmpty());
    // A raising start is logged with code -2, the same code the hang case in the tool tests gets.
    EXPECT_EQ(logs.last(), QStringLiteral("ProcessBallTrackingFile: Error processing file. "
                                          "Error code: -2"));
    // A destination folder that is not there.
    job.DestinationFolder = folder.file(QStringLiteral("gone"));
    EXPECT_TRUE(
        Run([](const QString&, const QStringList&, const QString&, int) { return 0; }).isEmpty());
    // Logs are not cleared between runs here, so only the last line of each run is checked.
    EXPECT_EQ(logs.last(), QStringLiteral("ProcessBallTrackingFile: Failed to move file"));
}

TEST_F(BallPostProcessing, TheTemporaryOutputIsRemovedWhenARunFails) {
    WriteFileBytes(Input(), "ball data");
    // What the tool leaves behind before it fails.
    const auto writesThen = [](int aResult) {
        return
            [aResult](const QString&, const QStringList& anArguments, const QString&, int) -> int {
                WriteFileBytes(anArguments.value(1), "partial");
                if (aResult < 0) {
                    throw std::runtime_error("lost");
                }
                return aResult;
            };
    };
    struct Case {
        const char* Name;
        qel::BallToolRun Run;
        QString Destination;
        QString Log;
    };
    const QString processed = folder.file(QStringLiteral("processed"));
    // One case for each way a run can fail after the tool started: a nonzero exit, a raise, and a
    // move into a missing folder.
    const std::vector<Case> cases = {
        {"tool fails", writesThen(3), processed,
         QStringLiteral("ProcessBallTrackingFile: Error processing file. Error code: 3")},
        {"tool raises", writesThen(-1), processed,
         QStringLiteral("ProcessBallTrackingFile: Error processing file. Error code: -2")},
        {"move fails", writesThen(0), folder.file(QStringLiteral("gone")),
         QStringLiteral("ProcessBallTrackingFile: Failed to move file")},
    };
    const QString outputLine = QStringLiteral("ProcessBallTrackingFile: Output file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the logs makes the filter below find only this run's output line.
        logs.clear();
        job.DestinationFolder = c.Destination;
        EXPECT_TRUE(Run(c.Run).isEmpty());
        EXPECT_EQ(logs.last(), c.Log);
        // The temporary path is known only from the log, so it is taken from the single "Output
        // file" line.
        const QStringList outputs = logs.filter(outputLine);
        ASSERT_EQ(outputs.size(), 1);
        // The prefix has no separator after it, so everything past its length is the path.
        const QString output = outputs.first().mid(outputLine.size());
        ASSERT_FALSE(output.isEmpty());
        // Whatever way the run failed, its partial output must have been deleted.
        EXPECT_FALSE(QFileInfo::exists(output)) << output.toStdString();
    }
}

TEST_F(BallPostProcessing, SharesAreConnectedWithTheirLogins) {
    BallShareRecorder shares;
    // A UNC location makes the run log in to that share with the LPP login before looking for the
    // input.
    job.LPPLocation = QStringLiteral("\\\\tracker\\balls");
    job.LPPUsername = QStringLiteral("lpp");
    job.LPPPassword = QStringLiteral("secret");
    // An empty run function is never reached: the unmounted share holds no input, so the run stops
    // at the existence check.
    EXPECT_TRUE(Run({}).isEmpty());
    // The input path keeps the backslash form of the location.
    EXPECT_EQ(logs.last(),
              QStringLiteral("ProcessBallTrackingFile: \"\\\\tracker\\balls\\20260310_103015.lpp\" "
                             "does not exist"));
    // Exactly one login, recorded as path, user and password.
    EXPECT_EQ(shares.Calls(), QStringList({"\\\\tracker\\balls lpp secret"}));

    // Without a password no share is connected.
    job.LPPPassword.clear();
    // With the password cleared, a second run adds no further login.
    Run({});
    EXPECT_EQ(shares.Calls().size(), 1);

    job.LPPLocation = folder.file(QStringLiteral("lpp"));
    // A forward-slash UNC destination also counts as a share and is logged in with the destination
    // login.
    job.DestinationFolder = QStringLiteral("//archive/processed");
    job.DestinationUsername = QStringLiteral("pp");
    job.DestinationPassword = QStringLiteral("word");
    WriteFileBytes(Input(), "ball data");
    // Only the login is checked here, not the outcome of the run.
    Run([](const QString&, const QStringList&, const QString&, int) { return 0; });
    EXPECT_TRUE(logs.contains(
        QStringLiteral("ProcessBallTrackingFile: Login into share \"//archive/processed\"")));
    EXPECT_EQ(shares.Calls().last(), QStringLiteral("//archive/processed pp word"));
}

TEST(BallPostProcessingPaths, InputPathsAndUncPaths) {
    // A plain folder gets "/" between it and the name, and ".lpp" after the name.
    EXPECT_EQ(qel::BallInputPath(QStringLiteral("/data/lpp"), QStringLiteral("a")),
              QStringLiteral("/data/lpp/a.lpp"));
    // A location already ending in a backslash gets no second separator.
    EXPECT_EQ(qel::BallInputPath(QStringLiteral("\\\\s\\lpp\\"), QStringLiteral("a")),
              QStringLiteral("\\\\s\\lpp\\a.lpp"));
    // An absolute file name ignores the location.
    EXPECT_EQ(qel::BallInputPath(QStringLiteral("/data/lpp"), QStringLiteral("/other/a")),
              QStringLiteral("/other/a.lpp"));
    // With no location, only the extension is added.
    EXPECT_EQ(qel::BallInputPath(QString(), QStringLiteral("a")), QStringLiteral("a.lpp"));
    // Two leading slashes of either kind followed by a server name count as UNC; the share part is
    // optional.
    for (const char* unc : {"\\\\server\\share", "//server/share", "\\\\s"}) {
        EXPECT_TRUE(qel::IsUncPath(QString::fromLatin1(unc))) << unc;
    }
    // Rejected: empty, local and drive paths, no server name, a third leading slash, and names
    // holding "|", "?" or ":".
    for (const char* other :
         {"", "/data", "\\\\", "\\\\\\s", "C:\\data", "\\\\s\\a|b", "\\\\s\\a?", "\\\\s:1"}) {
        EXPECT_FALSE(qel::IsUncPath(QString::fromLatin1(other))) << other;
    }
}

// --- With the client ---

TEST_F(BallTrackingClientTest, AClientFreedWhileTheToolRunsHearsNothing) {
    TempFolder folder;
    server->setLPPLocation(folder.path());
    WriteFileBytes(folder.file(QStringLiteral("freed.lpp")), "ball data");
    // Results go into the same folder as the input.
    config.setBallTrackingPostProcessingLocation(folder.path());
    std::atomic<bool> running{false};
    std::promise<void> release;
    // Shared so the lambda, which holds a copy, stays copyable; a plain future cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    client->ChangeSettings(server);
    // The tool reports that it started, then blocks until released, so the client can be freed
    // while its task sits in the pool.
    client->setToolRun(
        [&running, released](const QString&, const QStringList& anArguments, const QString&, int) {
            running = true;
            released.wait();
            WriteFileBytes(anArguments.value(1), "result");
            return 0;
        });
    client->ProcessBallTrackingFileTest(QStringLiteral("freed"));
    // The client is freed only once the tool is really running.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return running.load(); }));
    client.reset();
    // Released after the client is gone, so the task finishes against a freed client.
    release.set_value();
    // Waiting for the pool makes sure the task has ended before anything is checked.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kPatienceMs));
    // A short spin delivers any call the task may have queued, so its absence is really tested.
    qel::ProcessMessagesFor(50);
    EXPECT_TRUE(owner.Processed.isEmpty());
    EXPECT_FALSE(owner.HasLogStartingWith(QStringLiteral("ProcessBallTrackingFile: File put")));
    // The task itself ran to its end.
    EXPECT_EQ(ReadFileBytes(folder.file(QStringLiteral("freed.processed"))), "result");
}

// Runs the test program as the post-processing tool: these tests start processes.
class BallPostProcessingTool : public BallTrackingLoopbackTest {
protected:
    // The tool is the test program itself, and results go into "processed".
    BallPostProcessingTool() {
        QDir().mkpath(folder.file(QStringLiteral("lpp")));
        QDir().mkpath(folder.file(QStringLiteral("processed")));
        server->setLPPLocation(folder.file(QStringLiteral("lpp")));
        client->ChangeSettings(server);
        config.setBallTrackingPostProcessingTool(child.path());
        config.setBallTrackingPostProcessingLocation(folder.file(QStringLiteral("processed")));
    }

    QString Input(const QString& aName) const {
        return folder.file(QStringLiteral("lpp/") + aName + QStringLiteral(".lpp"));
    }

    // Test programs whose command line names the file.
    static int ProcessesNaming(const QString& aFile) {
        int count = 0;
        // Reads /proc, so the count works only on Linux; each process's cmdline holds its
        // arguments.
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QByteArray commandLine =
                ReadFileBytes(processes.next() + QStringLiteral("/cmdline"));
            // The tool gets the input path as an argument, so a process naming it counts once.
            count += commandLine.contains(aFile.toUtf8()) ? 1 : 0;
        }
        return count;
    }

    // The test program, started as the post-processing tool.
    qel::test::TestChild child;
    TempFolder folder;
};

TEST_F(BallPostProcessingTool, AStoppedRecordingIsProcessedIntoTheDestination) {
    // The fake clock fixes the time the recording's file name is built from, so the input and
    // destination names are known in advance.
    qel::FakeClock clock{
        qel::QDateTimeToDateTime(QDateTime(QDate(2026, 3, 10), QTime(10, 30, 15)))};
    qel::ScopedClock scopedClock{clock};
    ConnectClient();
    client->RequestBallRecordingStart();
    // The input appears after the start and before the stop, which is what triggers processing.
    WriteFileBytes(Input(QStringLiteral("20260310_103015")), "ball data");
    const QString destination = folder.file(QStringLiteral("processed/20260310_103015.processed"));
    // An old destination that the result must replace.
    WriteFileBytes(destination, "old");
    client->RequestBallRecordingStop();
    // Processing runs in the pool, so the test spins the event loop until the owner is told.
    ASSERT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !owner.Processed.isEmpty(); }));
    EXPECT_EQ(owner.Processed, QStringList({"20260310_103015.processed"}));
    // FileProcessed reaches the owner on the main thread even though the tool ran elsewhere.
    EXPECT_TRUE(owner.ProcessedOnMainThread);
    EXPECT_FALSE(client->BallRecording());
    EXPECT_TRUE(owner.Logs.contains(QStringLiteral("ProcessBallTrackingFile: 20260310_103015")));
    // The test program writes "processed:", the input's content and the folder it ran in, which
    // must be the tool's own folder in canonical form.
    EXPECT_EQ(ReadFileBytes(destination),
              "processed:ball data in " +
                  QFileInfo(QFileInfo(child.path()).absolutePath()).canonicalFilePath().toUtf8());
    EXPECT_EQ(owner.Logs.last(), "ProcessBallTrackingFile: File put to: " + destination);
}

TEST_F(BallPostProcessingTool, ToolFailuresAreLogged) {
    struct Case {
        const char* Name;
        QByteArray Input;  // none: no input file
        QString Tool;
        QString Log;
        // Short only where the tool must be stopped: a busy machine may start it slowly.
        int TimeoutMs = TqelBallTrackingClient::kToolTimeoutMs;
    };
    const QString errorCode = QStringLiteral(
        "ProcessBallTrackingFile: Error processing file. "
        "Error code: ");
    // The input's content tells the test program what to do: exit with 3, or hang. A missing
    // input, a hang stopped after 300 ms (code -2) and a missing tool (code -1) cover the other
    // failures.
    const std::vector<Case> cases = {
        {"exit3", "exit 3", child.path(), errorCode + u'3'},
        {"missing", QByteArray(), child.path(),
         "ProcessBallTrackingFile: \"" + Input(QStringLiteral("missing")) + "\" does not exist"},
        {"hang", "hang", child.path(), errorCode + QStringLiteral("-2"), 300},
        {"notool", "ball data", folder.file(QStringLiteral("no such tool")),
         errorCode + QStringLiteral("-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        // A null array means no input file at all; an empty one would still write a file.
        if (!c.Input.isNull()) {
            WriteFileBytes(Input(name), c.Input);
        }
        config.setBallTrackingPostProcessingTool(c.Tool);
        // Set per case, since only the hang case uses a short timeout.
        client->setToolTimeoutMs(c.TimeoutMs);
        client->ProcessBallTrackingFileTest(name);
        // On failure, all log lines are printed to show what was logged instead.
        ASSERT_TRUE(owner.WaitForLogStartingWith(c.Log)) << owner.Logs.join(u'\n').toStdString();
        // No process naming the input may remain, so the hung tool was stopped rather than left
        // running.
        EXPECT_EQ(ProcessesNaming(Input(name)), 0);
    }
    // None of the failures produced a result or left a file in the destination.
    EXPECT_TRUE(owner.Processed.isEmpty());
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("processed"))).entryList(QDir::Files).isEmpty());
}

}  // namespace
