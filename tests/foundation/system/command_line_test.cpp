#include "foundation/system/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/system/processes.h"
#include "platform/queued_call.h"
#include "test_child.h"

namespace {

using qel::test::ProcessGone;
using qel::test::TestChild;
using testing::ElementsAre;

constexpr int kWaitMs = 10000;  // only a bound against hanging

// Records what a runner reports and checks that it arrives on the main thread.
struct Owner {
    QStringList outputs;
    int finished = 0;
    int destroyed = 0;
    int closeRequests = 0;
    bool offMainThread = false;
    TqelCommandLine* finishedSender = nullptr;

    std::unique_ptr<TqelCommandLine> run(const QString& command,
                                         TqelProcCmdNotify onDoClose = nullptr,
                                         int readInterval = 0) {
        return TqelCommandLine::RunDosCommand(
            command,
            [this](const QString& text) {
                offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                outputs << text;
            },
            [this, onDoClose](TqelCommandLine* sender) {
                ++closeRequests;
                if (onDoClose) {
                    onDoClose(sender);
                }
            },
            [this](TqelCommandLine* sender) {
                offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                finishedSender = sender;
                ++finished;
            },
            [this](TqelCommandLine*) { ++destroyed; }, readInterval);
    }

    bool waitUntil(const std::function<bool()>& done) {
        return qel::ProcessMessagesFor(kWaitMs, done);
    }
    bool waitForFinish() {
        return waitUntil([this] { return finished > 0; });
    }
    bool waitForOutput(const QString& text) {
        return waitUntil([this, text] { return outputs.contains(text); });
    }
};

TEST(CommandLine, OutputAndErrorsArriveTrimmedOnTheMainThread) {
    TestChild child;
    Owner owner;
    auto runner = owner.run(child.command("print \"  two  words \t\" \"\tproblem  \""));

    ASSERT_TRUE(owner.waitForFinish());

    EXPECT_THAT(owner.outputs, ElementsAre("two  words", "problem", "Thread: Execute ended"));
    EXPECT_EQ(owner.finished, 1);
    EXPECT_EQ(owner.finishedSender, runner.get());
    EXPECT_FALSE(owner.offMainThread);
    EXPECT_FALSE(runner->IsExecuting());
    EXPECT_TRUE(runner->ProgramTerminated());
    runner.reset();
    // A runner that is not executing is not asked to close its program.
    EXPECT_EQ(owner.closeRequests, 0);
    EXPECT_EQ(owner.destroyed, 1);
}

TEST(CommandLine, OutputWrittenJustBeforeTheChildEndsIsDelivered) {
    TestChild child;
    Owner owner;
    // A long interval: nearly all output is still unread when the child ends.
    auto runner = owner.run(child.command("burst 3000"), nullptr, 500);

    ASSERT_TRUE(owner.waitForFinish());

    ASSERT_FALSE(owner.outputs.isEmpty());
    EXPECT_EQ(owner.outputs.last(), "Thread: Execute ended");
    const QStringList lines = owner.outputs.mid(0, owner.outputs.size() - 1).join('\n').split('\n');
    ASSERT_EQ(lines.size(), 3000);
    EXPECT_EQ(lines.first(), "line 1");
    EXPECT_EQ(lines.last(), "line 3000");
}

TEST(CommandLine, InputReachesTheChildUntilItEnds) {
    TestChild child;
    Owner owner;
    auto runner = owner.run(child.command("until-q"));
    ASSERT_TRUE(owner.waitForOutput("ready"));

    runner->WriteLnOut("hello there");
    ASSERT_TRUE(owner.waitForOutput("echo:hello there"));
    runner->WriteOut("q");
    runner->WriteOut("\r\n");
    ASSERT_TRUE(owner.waitForFinish());
    EXPECT_TRUE(owner.outputs.contains("bye"));

    // Once the program has ended, input goes nowhere.
    runner->WriteLnOut("too late");
    qel::ProcessMessagesFor(100);
    EXPECT_FALSE(owner.outputs.join(' ').contains("too late"));
}

TEST(CommandLine, DestroyingTheRunnerAsksTheChildToQuit) {
    TestChild child;
    Owner owner;
    auto runner = owner.run(child.command("until-q"),
                            [](TqelCommandLine* sender) { sender->WriteLnOut("q"); });
    ASSERT_TRUE(owner.waitForOutput("ready"));

    runner.reset();

    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_EQ(owner.destroyed, 1);
    EXPECT_FALSE(owner.outputs.contains("Ending process timedout"));
    EXPECT_EQ(FindProcessIdByExeName(child.name()), 0);
    // Reports still queued for the destroyed runner are dropped, not delivered to a dead owner.
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(owner.finished, 0);
}

TEST(CommandLine, AChildThatDoesNotQuitIsEndedWhenTheRunnerIsDestroyedOrTerminated) {
    struct Case {
        const char* Mode;
        bool Destroy;  // else Terminate() while the runner lives
        const char* Ending;
    };
    for (const Case& c :
         {Case{"ignore-q", true, "did not quit: terminated"},
          Case{"ignore-q-term", true, "did not quit nor end on SIGTERM: killed"},
          Case{"ignore-q-term", false, "did not quit nor end on SIGTERM: killed"}}) {
        SCOPED_TRACE(std::string(c.Mode) + (c.Destroy ? " destroyed" : " terminated"));
        TestChild child;
        Owner owner;
        auto runner = owner.run(child.command(c.Mode),
                                [](TqelCommandLine* sender) { sender->WriteLnOut("q"); });
        ASSERT_TRUE(owner.waitForOutput("ready"));
        const int64_t id = runner->ProcessId();
        ASSERT_GT(id, 0);
        owner.outputs.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        const QString ending = QStringLiteral("Process %1 %2").arg(id).arg(c.Ending);

        if (c.Destroy) {
            runner.reset();
            // Told directly, during destruction.
            EXPECT_THAT(owner.outputs, ElementsAre("Ending process timedout", ending));
        } else {
            runner->Terminate();
            ASSERT_TRUE(owner.waitForFinish());
            runner.reset();
            // Told once, though the runner was destroyed after.
            EXPECT_THAT(owner.outputs, ElementsAre(ending, "Thread: Execute ended"));
        }
        EXPECT_LT(elapsed.elapsed(), 3 * kWaitMs);
        EXPECT_TRUE(ProcessGone(id));
        EXPECT_EQ(qel::ChildProcessCount(), 0);
    }
}

// Children that a runner still runs when the program ends end with it: the exit ends them.
// In a process of its own, which leaves its runner running and exits; the child ignores both
// "q" and SIGTERM. The ending process writes its child's id into a file named after this one.
TEST(CommandLineDeathTest, ChildrenStillRunningEndWithTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto idFile = [](int64_t aTestProcess) {
        return QStringLiteral("%1/qel-exit-child-%2").arg(QDir::tempPath()).arg(aTestProcess);
    };
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EXIT(
        {
            bool ready = false;
            auto runner = TqelCommandLine::RunDosCommand(
                QStringLiteral("\"%1\" ignore-q-term").arg(QStringLiteral(QEL_TEST_CHILD)),
                [&ready](const QString& aText) { ready |= aText == "ready"; }, nullptr, nullptr,
                nullptr, 0);
            // From "ready" on, the child ignores SIGTERM.
            qel::ProcessMessagesFor(kWaitMs, [&] { return ready; });
            QFile file(idFile(::getppid()));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::number(static_cast<qint64>(runner->ProcessId())));
            file.close();
            // Still running at the exit.
            static_cast<void>(runner.release());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // A child left running would hold the wait for the ending process for a minute.
    EXPECT_LT(elapsed.elapsed(), 3 * kWaitMs);
    QFile file(idFile(QCoreApplication::applicationPid()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int64_t id = file.readAll().toLongLong();
    file.remove();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(qel::ProcessMessagesFor(kWaitMs, [id] { return ProcessGone(id); }));
}

TEST(CommandLine, TheOwnerMayDestroyTheRunnerWhenToldThatItFinished) {
    TestChild child;
    std::unique_ptr<TqelCommandLine> runner;
    bool finished = false;
    runner = TqelCommandLine::RunDosCommand(
        child.command("print done"), [](const QString&) {}, nullptr,
        [&](TqelCommandLine*) {
            runner.reset();
            finished = true;
        },
        nullptr, 0);

    ASSERT_TRUE(qel::ProcessMessagesFor(kWaitMs, [&] { return finished; }));
    EXPECT_EQ(runner, nullptr);
}

TEST(CommandLine, AProgramThatCannotStartIsReportedWithTheReason) {
    TestChild child;
    const QString notExecutable = child.file("not executable");
    QFile(notExecutable).open(QIODevice::WriteOnly);
    for (const auto& [program, reason] :
         {std::pair{child.file("no such program"), std::strerror(ENOENT)},
          {notExecutable, std::strerror(EACCES)}}) {
        SCOPED_TRACE(program.toStdString());
        Owner owner;
        auto runner = owner.run("\"" + program + "\" --help");
        EXPECT_TRUE(runner->StartError().isEmpty());

        ASSERT_TRUE(owner.waitForFinish());

        const QString error = runner->StartError();
        EXPECT_TRUE(error.startsWith("Could not start \"" + program + "\": "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(reason))) << error.toStdString();
        EXPECT_THAT(owner.outputs, ElementsAre(error, "Thread: Execute ended"));
        EXPECT_FALSE(runner->IsExecuting());
        EXPECT_EQ(runner->ProcessId(), 0);
    }
    // A program that started leaves no start error.
    Owner owner;
    auto runner = owner.run(child.command("exit 0"));
    ASSERT_TRUE(owner.waitForFinish());
    EXPECT_TRUE(runner->StartError().isEmpty());
    EXPECT_GT(runner->ProcessId(), 0);
}

// The owner must tell a failed program from a finished one.
TEST(CommandLine, AProgramThatFailsByItselfLeavesItsStatusOrSignal) {
    const struct {
        const char* Command;
        const char* Expected;
    } cases[] = {{"/bin/sh -c \"exit 0\"", ""},
                 {"/bin/sh -c \"exit 3\"", "exited with status 3"},
                 {"/bin/sh -c \"kill -SEGV $$\"", "ended by signal 11 (SIGSEGV)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        Owner owner;
        auto runner = owner.run(QString::fromLatin1(c.Command));
        ASSERT_TRUE(owner.waitForFinish());
        EXPECT_EQ(runner->ExitError(), QLatin1String(c.Expected));
        EXPECT_TRUE(runner->StartError().isEmpty());
    }
    // One that the runner ended did not fail by itself.
    TestChild child;
    Owner owner;
    auto runner = owner.run(child.command("ignore-q"));
    ASSERT_TRUE(owner.waitForOutput("ready"));
    runner->Terminate();
    ASSERT_TRUE(owner.waitForFinish());
    EXPECT_TRUE(runner->ExitError().isEmpty()) << runner->ExitError().toStdString();
    EXPECT_EQ(runner->EndOnRequest(), "ended by signal 15 (SIGTERM)");
}

// Asked to quit ("q"), a program ends well only with status 0: any other end is its own failure.
// Only a signal of this program (the close's, the runner's own end) explains status 255 or that
// signal; the close first gives one asked to quit a moment to finish.
TEST(CommandLine, OnlyASignalOfOursMakesAnEndOnRequest) {
    enum How { Quit, QuitThenClose, Close, Terminate };
    // Waits in "wait", which a trapped signal ends at once, however slow the machine.
    const char* const onTerm255 =
        "trap 'exit 255' TERM; echo ready; while :; do sleep 1 & wait; done";
    const struct {
        const char* Name;
        const char* Script;
        How Ending;
        const char* ExitError;
        const char* EndOnRequest;
    } cases[] = {
        {"quits on q", "echo ready; read l; exit 0", Quit, "", ""},
        {"fails after q",
         "echo ready; read l; echo 'Error writing trailer of x.ts: No space left on device'; "
         "exit 1",
         Quit, "exited with status 1", ""},
        {"deaf to q, fails", "echo ready; sleep 1; exit 1", Quit, "exited with status 1", ""},
        {"255 by itself after q, in the close's wait", "echo ready; read l; sleep 0.3; exit 255",
         QuitThenClose, "exited with status 255", ""},
        {"255 on the close's SIGTERM", onTerm255, Close, "", "exited with status 255"},
        {"SIGTERM of the close", "echo ready; exec sleep 60", Close, "",
         "ended by signal 15 (SIGTERM)"},
        {"fails on the close's SIGTERM",
         "trap 'exit 1' TERM; echo ready; while :; do sleep 1 & wait; done", Close,
         "exited with status 1", ""},
        {"255 on the runner's end", onTerm255, Terminate, "", "exited with status 255"},
    };
    const auto sayQ = [](TqelCommandLine* sender) { sender->WriteLnOut("q"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Owner owner;
        auto runner =
            owner.run(QStringLiteral("/bin/sh -c \"%1\"").arg(QLatin1String(c.Script)), sayQ);
        ASSERT_TRUE(owner.waitForOutput("ready"));
        switch (c.Ending) {
            case Quit:
                runner->AskToQuit();
                break;
            case QuitThenClose:
                runner->AskToQuit();
                runner->AskToQuit();
                EXPECT_EQ(owner.closeRequests, 1);
                qel::EndChildProcesses(kWaitMs, kWaitMs);
                break;
            case Close:
                EXPECT_EQ(qel::EndChildProcesses(kWaitMs), 1);
                break;
            case Terminate:
                runner->Terminate();
                break;
        }
        ASSERT_TRUE(owner.waitForFinish());
        EXPECT_EQ(runner->ExitError().toStdString(), c.ExitError);
        EXPECT_EQ(runner->EndOnRequest().toStdString(), c.EndOnRequest);
        runner.reset();
        // Asked once; an ended one is not asked when its runner goes.
        EXPECT_EQ(owner.closeRequests, c.Ending == Quit || c.Ending == QuitThenClose ? 1 : 0);
    }
}

// The owner may let go of a runner whose program does not quit without being held.
TEST(CommandLine, AReleasedRunnerEndsItsProgramAndItselfWithoutHoldingTheCaller) {
    TestChild child;
    Owner owner;
    auto runner = owner.run(child.command("ignore-q-term"),
                            [](TqelCommandLine* sender) { sender->WriteLnOut("q"); });
    ASSERT_TRUE(owner.waitForOutput("ready"));
    const int64_t id = runner->ProcessId();
    const QPointer<TqelCommandLine> released(runner.get());
    owner.outputs.clear();
    QElapsedTimer elapsed;
    elapsed.start();

    TqelCommandLine::Release(std::move(runner));

    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_EQ(owner.closeRequests, 1);
    EXPECT_EQ(owner.destroyed, 1);
    EXPECT_FALSE(ProcessGone(id));
    EXPECT_TRUE(
        qel::ProcessMessagesFor(3 * kWaitMs, [&] { return ProcessGone(id) && released.isNull(); }));
    EXPECT_EQ(qel::ChildProcessCount(), 0);
    // Nothing reaches the owner once it let go.
    EXPECT_TRUE(owner.outputs.isEmpty()) << owner.outputs.join('\n').toStdString();
    EXPECT_EQ(owner.finished, 0);
}

// No event loop runs after the close's last step: it tells each released runner's finish hook
// how its program ended, once, and frees the runners whose thread has ended. One whose program
// has not ended by then is told so and frees itself later.
TEST(CommandLine, TheClosesLastStepTellsReleasedRunnersTheirEndWithoutAnEventLoop) {
    TestChild child;
    struct Told {
        int Count = 0;
        bool Executing = false;
        QString ExitError;
    };
    const auto release = [](std::unique_ptr<TqelCommandLine> aRunner, Told& aTold) {
        TqelCommandLine::Release(std::move(aRunner), [&aTold](TqelCommandLine* aSender) {
            ++aTold.Count;
            aTold.Executing = aSender->IsExecuting();
            aTold.ExitError = aSender->ExitError();
        });
    };
    Owner endedOwner;
    Owner runningOwner;
    auto running = runningOwner.run(child.command("ignore-q-term"));
    ASSERT_TRUE(runningOwner.waitForOutput("ready"));
    auto ended = endedOwner.run(child.command("exit 3"));
    // Its end is queued to the owner, which never handles it.
    ASSERT_TRUE(ended->wait(kWaitMs));
    const QPointer<TqelCommandLine> endedRunner(ended.get());
    const QPointer<TqelCommandLine> runningRunner(running.get());
    const int64_t id = running->ProcessId();
    Told endedTold;
    Told runningTold;
    release(std::move(ended), endedTold);
    release(std::move(running), runningTold);

    TqelCommandLine::FinishReleased(0);

    EXPECT_EQ(endedTold.Count, 1);
    EXPECT_FALSE(endedTold.Executing);
    EXPECT_EQ(endedTold.ExitError.toStdString(), "exited with status 3");
    EXPECT_TRUE(endedRunner.isNull());
    EXPECT_EQ(runningTold.Count, 1);
    EXPECT_TRUE(runningTold.Executing);
    ASSERT_FALSE(runningRunner.isNull());

    qel::EndChildProcesses(200);
    EXPECT_TRUE(qel::ProcessMessagesFor(kWaitMs,
                                        [&] { return ProcessGone(id) && runningRunner.isNull(); }));
    // Told once: what was queued went with the runner or finds no hook.
    qel::ProcessMessagesFor(100);
    EXPECT_EQ(endedTold.Count, 1);
    EXPECT_EQ(runningTold.Count, 1);
    EXPECT_EQ(endedOwner.finished + runningOwner.finished, 0);
}

// Children are tied to the thread that starts them: the runner's own, never the one that asked
// for the runner, which may end long before the program does.
TEST(CommandLine, AProgramOutlivesThePoolThreadThatAskedForIt) {
    TestChild child;
    Owner owner;
    std::unique_ptr<TqelCommandLine> runner;
    {
        QThreadPool pool;
        pool.start([&] {
            runner = owner.run(child.command("until-q"));
            runner->moveToThread(QCoreApplication::instance()->thread());
        });
        pool.waitForDone();
    }
    ASSERT_TRUE(runner);
    ASSERT_TRUE(owner.waitForOutput("ready"));
    qel::ProcessMessagesFor(300);

    runner->WriteLnOut("still there");
    EXPECT_TRUE(owner.waitForOutput("echo:still there"));
    EXPECT_FALSE(ProcessGone(runner->ProcessId()));
    runner->WriteLnOut("q");
    EXPECT_TRUE(owner.waitForFinish());
}

TEST(CommandLine, AnEmptyCommandRunsTheCommandInterpreter) {
    TestChild child;
    const QByteArray saved = qgetenv("COMSPEC");
    qputenv("COMSPEC", child.path().toLocal8Bit());
    Owner owner;
    auto runner = owner.run("");

    const bool finished = owner.waitForFinish();
    qputenv("COMSPEC", saved);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(owner.outputs.contains("test child without a mode"));
}

TEST(CommandLine, ReadIntervalKeepsItsDefaultUnlessAPositiveOneIsGiven) {
    TestChild child;
    for (const auto& [given, expected] : {std::pair{0, 40}, {-5, 40}, {15, 15}}) {
        Owner owner;
        auto runner = owner.run(child.command("exit 0"), nullptr, given);
        EXPECT_EQ(runner->ReadInterval(), expected) << given;
        ASSERT_TRUE(owner.waitForFinish());
    }
    TqelCommandLine suspended(true);
    EXPECT_EQ(suspended.ReadInterval(), 40);
    EXPECT_FALSE(suspended.IsExecuting());
}

}  // namespace
