/*
 * Exercises the process helpers: finding and killing programs by executable name, running a
 * program and waiting for its exit code or for an outcome that says why it failed, time limits,
 * the close sequence (RefuseChildProcesses, EndChildProcesses, AllowChildProcesses), tracked
 * children, ShellOpen, the priority children start at, and extracting embedded resources to files.
 * Each test runs TestChild, a copy of the helper program under a name unique to this run, so
 * lookups by name match only its own children. Every wait is bounded by ProcessMessagesFor, so a
 * hang fails the test instead of stalling it. Later tests expect ChildProcessCount to start at
 * zero and child starts to be allowed again.
 */
#include "foundation/system/processes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/queued_call.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"
#include "test_child.h"

namespace {

using qel::test::ProcessGone;
using qel::test::TestChild;

// No test expects to wait this long. It only keeps a broken child from blocking the run for good.
constexpr int kProcessWaitMs = 10000;  // only a bound against hanging

// Waits (bounded) until no process of that name runs any more.
bool GoneWithin(const QString& aName, int aMilliseconds) {
    // FindProcessIdByExeName gives 0 when no process of that name is found.
    return qel::ProcessMessagesFor(aMilliseconds,
                                   [&] { return FindProcessIdByExeName(aName) == 0; });
}

TEST(Processes, FindAndKillByExecutableNameMatchOnlyThatProgram) {
    TestChild child;
    qint64 id = 0;
    // Started detached, so the child is not tracked. The id that startDetached reports is what
    // each lookup must return, and the lookup is polled because the new process may not be listed
    // at once.
    ASSERT_TRUE(QProcess::startDetached(child.path(), {"sleep", "30000"}, {}, &id));
    ASSERT_TRUE(
        qel::ProcessMessagesFor(5000, [&] { return FindProcessIdByExeName(child.name()) != 0; }));

    EXPECT_EQ(FindProcessIdByExeName(child.name()), id);
    // The test expects the match to ignore case, a trailing ".EXE" and a leading folder. A longer
    // name or an empty name finds nothing.
    EXPECT_EQ(FindProcessIdByExeName(child.name().toUpper()), id);
    EXPECT_EQ(FindProcessIdByExeName(child.name() + ".EXE"), id);
    EXPECT_EQ(FindProcessIdByExeName(child.path()), id);
    EXPECT_EQ(FindProcessIdByExeName(child.name() + "x"), 0);
    EXPECT_EQ(FindProcessIdByExeName(""), 0);
    EXPECT_EQ(KillProcessesByExeName(child.name() + "x"), 0);

    // KillProcessesByExeName returns how many processes it killed: 1 here, then 0 once the child
    // is gone.
    EXPECT_EQ(KillProcessesByExeName(child.name()), 1);
    EXPECT_TRUE(GoneWithin(child.name(), 5000));
    EXPECT_EQ(KillProcessesByExeName(child.name()), 0);
}

TEST(Processes, ExecuteAndWaitReturnsTheExitCode) {
    TestChild child;
    // No fixed-size buffer: a command line far beyond 512 characters runs as well.
    const QString longArgument(2000, 'x');
    // SW_HIDE and SW_SHOWNORMAL are show modes, and both give the program's own exit status.
    EXPECT_EQ(ExecuteAndWait(child.command("exit 7"), SW_HIDE), 7);
    EXPECT_EQ(ExecuteAndWait(child.command("exit 0 " + longArgument), SW_SHOWNORMAL), 0);
    // A talkative program does not stall on its output.
    EXPECT_EQ(ExecuteAndWait(child.command("burst 100000"), SW_HIDE), 0);
    // A program that cannot be started and an empty command line both give -1 rather than an exit
    // status.
    EXPECT_EQ(ExecuteAndWait("\"" + child.file("missing") + "\" exit 0", SW_HIDE), -1);
    EXPECT_EQ(ExecuteAndWait("", SW_HIDE), -1);
}

// A caller that must not go on after a failed program learns why it failed.
TEST(Processes, ExecuteAndWaitOutcomeSaysHowTheProgramEnded) {
    TestChild child;
    // Each case states the exit code and the start of the expected failure text. An empty failure
    // text means success.
    const struct {
        QString Program;
        QStringList Arguments;
        int ExitCode;
        QString Failure;
    } cases[] = {
        {child.path(), {"exit", "0"}, 0, ""},
        {child.path(), {"exit", "7"}, 7, "exited with status 7"},
        {"/bin/sh", {"-c", "kill -KILL $$"}, 128 + SIGKILL, "ended by signal 9 (SIGKILL)"},
        {child.file("missing"), {}, -1, "not started: "},
        {"", {}, -1, "not started: no program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program.toStdString() + " " + c.Arguments.join(' ').toStdString());
        const qel::ProgramOutcome outcome = qel::ExecuteAndWaitOutcome(c.Program, c.Arguments);
        EXPECT_EQ(outcome.ExitCode, c.ExitCode);
        EXPECT_EQ(outcome.Succeeded(), c.Failure.isEmpty()) << outcome.Failure.toStdString();
        // Only the prefix is compared, because "not started: " is followed by a reason from the
        // system. The shell that kills itself gives 128 + 9, that is 137.
        EXPECT_EQ(outcome.Failure.left(c.Failure.size()), c.Failure);
    }
}

// A copy that never ends must not hold its caller, nor the program's close.
TEST(Processes, ExecuteAndWaitEndsAProgramAtItsLimitOrAtTheClose) {
    TestChild child;
    QElapsedTimer elapsed;
    elapsed.start();
    const qel::ProgramOutcome limited =
        qel::ExecuteAndWaitOutcome(child.path(), {"sleep", "60000"}, 200);
    EXPECT_EQ(limited.ExitCode, 128 + SIGTERM);
    EXPECT_EQ(limited.Failure, "ended at its time limit of 0.2 s");
    EXPECT_LT(elapsed.elapsed(), kProcessWaitMs);
    // The ended child is no longer counted.
    EXPECT_EQ(qel::ChildProcessCount(), 0);

    // The close ends the program waited for, and starts none after it.
    qel::ProgramOutcome result;
    // This thread stays blocked inside ExecuteAndWaitOutcome until the close ends its child.
    std::thread waiting([&] {
        result = qel::ExecuteAndWaitOutcome(child.path(), {"sleep", "60000"});
    });
    const bool listed =
        qel::ProcessMessagesFor(kProcessWaitMs, [] { return qel::ChildProcessCount() == 1; });
    // New children are refused before the waiting child is ended. The guard allows them again at
    // the end of the scope, which later tests depend on.
    qel::RefuseChildProcesses();
    const auto allow = qScopeGuard([] { qel::AllowChildProcesses(); });
    EXPECT_TRUE(listed);
    // A grace of 200 ms. The return value counts the children ended, which is the one the thread
    // waits for.
    EXPECT_EQ(qel::EndChildProcesses(200), 1);
    waiting.join();
    EXPECT_EQ(result.ExitCode, 128 + SIGTERM);
    EXPECT_EQ(result.Failure, "ended as the program closes");
    const QString touched = child.file("touched after the close");
    // Both entry points refuse while the program closes. The file that was never touched shows
    // that no child ran.
    EXPECT_EQ(ExecuteAndWait(child.command("touch \"" + touched + "\""), SW_HIDE), -1);
    EXPECT_EQ(qel::ExecuteAndWaitOutcome(child.path(), {"touch", touched}).Failure,
              "not started: the program is closing");
    EXPECT_FALSE(QFile::exists(touched));
    EXPECT_EQ(qel::ChildProcessCount(), 0);
}

// A child asked to quit gets the close's moment to end by itself; the rest are ended at once,
// and so is one that does not quit within the moment.
TEST(Processes, TheCloseGivesAChildAskedToQuitAMomentToEnd) {
    TestChild child;
    qel::TrackedProcess quitting;
    qel::TrackedProcess other;
    quitting.start(child.path(), {"sleep", "300"});
    other.start(child.path(), {"sleep", "60000"});
    ASSERT_TRUE(quitting.waitForStarted(kProcessWaitMs));
    ASSERT_TRUE(other.waitForStarted(kProcessWaitMs));
    // The second argument of EndChildProcesses is the moment a marked child gets to end by itself.
    qel::MarkChildQuitting(quitting.processId());
    // The ids are taken now, because processId() gives 0 once a QProcess has finished.
    const qint64 ids[] = {quitting.processId(), other.processId()};

    // The count includes the child that ended by itself within the moment.
    EXPECT_EQ(qel::EndChildProcesses(200, kProcessWaitMs), 2);

    ASSERT_TRUE(quitting.waitForFinished(kProcessWaitMs));
    ASSERT_TRUE(other.waitForFinished(kProcessWaitMs));
    EXPECT_EQ(quitting.exitStatus(), QProcess::NormalExit);
    // A child that quit by itself does not count as ended on request, while the other one, ended
    // with SIGTERM, does.
    EXPECT_FALSE(qel::ChildEndedOnRequest(ids[0]));
    EXPECT_EQ(other.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(other.exitCode(), SIGTERM);
    EXPECT_TRUE(qel::ChildEndedOnRequest(ids[1]));

    qel::TrackedProcess deaf;
    deaf.start(child.path(), {"sleep", "60000"});
    ASSERT_TRUE(deaf.waitForStarted(kProcessWaitMs));
    qel::MarkChildQuitting(deaf.processId());
    // A marked child still sleeping after the 300 ms moment is sent SIGTERM, like the rest.
    EXPECT_EQ(qel::EndChildProcesses(200, 300), 1);
    ASSERT_TRUE(deaf.waitForFinished(kProcessWaitMs));
    EXPECT_EQ(deaf.exitCode(), SIGTERM);
    EXPECT_EQ(qel::ChildProcessCount(), 0);
}

TEST(Processes, TrackedChildrenAreListedWhileTheyRunAndEndedOnRequest) {
    TestChild child;
    ASSERT_EQ(qel::ChildProcessCount(), 0);
    {
        qel::TrackedProcess quick;
        quick.start(child.path(), {"exit", "0"});
        ASSERT_TRUE(quick.waitForFinished(kProcessWaitMs));
        // A child that has finished drops out of the count.
        EXPECT_EQ(qel::ChildProcessCount(), 0);
    }
    qint64 freedId = 0;
    {
        qel::TrackedProcess freed;
        freed.start(child.path(), {"sleep", "60000"});
        ASSERT_TRUE(freed.waitForStarted(kProcessWaitMs));
        freedId = freed.processId();
        EXPECT_EQ(qel::ChildProcessCount(), 1);
    }
    // Destroying a running TrackedProcess ends the child and reaps it, so not even a zombie is
    // left.
    EXPECT_TRUE(ProcessGone(freedId));
    EXPECT_EQ(qel::ChildProcessCount(), 0);

    // One ends on SIGTERM, the other only on SIGKILL after the grace.
    qel::TrackedProcess polite;
    qel::TrackedProcess stubborn;
    polite.start(child.path(), {"sleep", "60000"});
    stubborn.start(child.path(), {"ignore-q-term"});
    ASSERT_TRUE(polite.waitForStarted(kProcessWaitMs));
    // The helper prints its ready line only after it starts ignoring SIGTERM, so the grace and the
    // SIGKILL are really tested.
    ASSERT_TRUE(
        stubborn.waitForReadyRead(kProcessWaitMs));  // "ready": SIGTERM is ignored from now on
    EXPECT_EQ(qel::ChildProcessCount(), 2);
    const qint64 ids[] = {polite.processId(), stubborn.processId()};

    // Returns only after both children have ended: the count is already 0 just after, and the
    // stubborn one has taken SIGKILL.
    EXPECT_EQ(qel::EndChildProcesses(200), 2);

    EXPECT_EQ(qel::ChildProcessCount(), 0);
    ASSERT_TRUE(polite.waitForFinished(kProcessWaitMs));
    ASSERT_TRUE(stubborn.waitForFinished(kProcessWaitMs));
    EXPECT_EQ(polite.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(polite.exitCode(), SIGTERM);
    EXPECT_EQ(stubborn.exitCode(), SIGKILL);
    for (const qint64 id : ids) {
        EXPECT_TRUE(ProcessGone(id)) << id;
    }
    EXPECT_EQ(qel::EndChildProcesses(200), 0);
}

TEST(Processes, ShellOpenStartsAProgramWithItsParameters) {
    TestChild child;
    const QString touched = child.file("touched by shell open.txt");

    // ShellOpen returns more than 32 on success. The file is polled for, since the child may still
    // be running when ShellOpen returns.
    EXPECT_GT(ShellOpen(child.path(), QString("touch \"%1\"").arg(touched), SW_SHOWNORMAL), 32);
    EXPECT_TRUE(qel::ProcessMessagesFor(5000, [&] { return QFile::exists(touched); }));
    // A missing file and an empty file name both give SE_ERR_FNF.
    EXPECT_EQ(ShellOpen(child.file("missing.ini"), "", SW_SHOWNORMAL), SE_ERR_FNF);
    EXPECT_EQ(ShellOpen("", "", SW_SHOWNORMAL), SE_ERR_FNF);
}

// The program runs raised; its children do not compete with it on equal terms. A starter below
// normal keeps its children there.
TEST(Processes, ChildrenStartAtNormalPriorityWhateverTheStartersRaise) {
    TestChild child;
    const struct {
        const char* Starter;
        std::function<void(const QString&)> Start;
    } starters[] = {{"ExecuteAndWait",
                     [&](const QString& aFile) {
                         ExecuteAndWait(child.path(), {"niceness", aFile}, SW_HIDE);
                     }},
                    {"ShellOpen", [&](const QString& aFile) {
                         ShellOpen(child.path(), QStringList{"niceness", aFile}, SW_HIDE);
                     }}};
    const struct {
        int Starter;
        int Child;
    } cases[] = {{-4, 0}, {3, 3}};
    int file = 0;
    for (const auto& starter : starters) {
        for (const auto& niceness : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2")
                             .arg(starter.Starter)
                             .arg(niceness.Starter)
                             .toStdString());
            // Four starts in all, each writing its own numbered file so that no case reads another
            // case's result.
            const QString path = child.file(QStringLiteral("nice%1").arg(++file));
            bool raised = false;
            // Nice values belong to threads: a thread of its own keeps this one's.
            std::thread([&] {
                // Only this new thread's nice value changes. A negative value needs privilege, so
                // the call may fail and the case is then skipped.
                raised =
                    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness.Starter) == 0;
                if (raised) {
                    starter.Start(path);
                }
            }).join();
            if (!raised) {
                continue;  // a raise needs the right to it
            }
            QFile reported(path);
            ASSERT_TRUE(qel::ProcessMessagesFor(
                kProcessWaitMs, [&] { return reported.exists() && reported.size() > 0; }));
            ASSERT_TRUE(reported.open(QIODevice::ReadOnly));
            EXPECT_EQ(reported.readAll().toInt(), niceness.Child);
        }
    }
}

TEST(Processes, ExtractResourceToFileWritesTheWholeResource) {
    qel::test::TempFolder folder;
    // foundation/data/sample_resource.bin, embedded in the test program.
    const QByteArray expected("QEL\x00\x01\x02\xff\xfe\r\nembedded resource\x00", 28);
    const QString target = folder.file("extracted.bin");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The target is filled first with 1000 bytes, far longer than the resource. Reading back
    // exactly the resource shows that the old tail is gone.
    existing.write(QByteArray(1000, 'z'));
    existing.close();

    EXPECT_TRUE(ExtractResourceToFile("test/sample_resource.bin", target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
    // The resource name is accepted with or without the ":/" prefix.
    EXPECT_TRUE(ExtractResourceToFile(":/test/sample_resource.bin", folder.file("again.bin")));

    EXPECT_FALSE(ExtractResourceToFile("test/missing.bin", folder.file("missing.bin")));
    // A missing resource gives false and creates no target file.
    EXPECT_FALSE(QFile::exists(folder.file("missing.bin")));
    EXPECT_FALSE(ExtractResourceToFile("test/sample_resource.bin", folder.file("no/such/dir.bin")));

    // A device failing part-way leaves the file before it whole.
    {
        // The size limit stops the write halfway. The test then expects the target to still hold
        // the complete earlier content.
        qel::test::FileSizeLimit limit(expected.size() / 2);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(ExtractResourceToFile("test/sample_resource.bin", target));
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), expected);
}

}  // namespace
