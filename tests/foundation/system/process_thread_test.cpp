/*
 * Checks that TqelProcessThread runs its pass function again and again with a pause of the given
 * interval between passes, and reports what happens through its log handler. The fixture points
 * crash reports at a file in a temporary folder. It builds every thread under the name "Counter"
 * and collects its lines in FLines. While waiting, it pumps the main thread's events, because log
 * lines, and passes left synchronised, reach the main thread only when it serves its queued calls.
 * The tests cover the Begin and End lines, termination, interval zero, how repeated failures are
 * logged and reported, main-thread passes, and destruction while work is still queued.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <memory>

#include "foundation/system/process_thread.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::kPatienceMs;

class ProcessThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Failures that the tests raise on purpose are reported into this folder. TearDown clears
        // the name again so that no later test writes into a folder that belongs to this fixture.
        qel::CrashReporter::SetLogFileName(FFolder.file(QStringLiteral("crash.log")));
    }
    void TearDown() override { qel::CrashReporter::SetLogFileName({}); }

    // A thread whose lines land in FLines.
    std::unique_ptr<TqelProcessThread> MakeThread(TqelDoProcess aProcess, int32_t anInterval) {
        auto thread = std::make_unique<TqelProcessThread>(std::move(aProcess), anInterval,
                                                          QStringLiteral("Counter"));
        // The handler captures this. Every thread is a local of its test body, so it is destroyed
        // before FLines.
        thread->setOnLogMessage([this](const QString& aLine) { FLines << aLine; });
        return thread;
    }

    bool WaitFor(const std::function<bool()>& aDone) {
        // Pumps main-thread events until aDone holds or kPatienceMs has passed, and returns
        // whether aDone came true.
        return qel::ProcessMessagesFor(kPatienceMs, aDone);
    }

    // Stops without a termination request, so the end is logged, and delivers the lines.
    void StopAndDrain(TqelProcessThread& aThread) {
        aThread.Stop();
        // The End line is queued as the thread finishes, so it has to be pumped in after wait()
        // returns.
        ASSERT_TRUE(aThread.wait(kPatienceMs));
        ASSERT_TRUE(
            WaitFor([&] { return FLines.contains(QStringLiteral("Counter.Execute: End")); }));
    }

    qel::test::TempFolder FFolder;
    QStringList FLines;
    std::atomic<int> FPasses{0};
};

TEST_F(ProcessThreadTest, LogsBeginAndEndAroundItsPasses) {
    auto thread = MakeThread([this] { ++FPasses; }, 1);
    // Unsynchronised passes run on the worker itself, so the passes go on while the test only
    // waits. The passes write no lines, so only Begin and End are expected.
    thread->setSynchronized(false);
    EXPECT_FALSE(thread->isRunning());
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return FPasses >= 3; }));
    StopAndDrain(*thread);
    EXPECT_EQ(FLines, QStringList({QStringLiteral("Counter.Execute: Begin"),
                                   QStringLiteral("Counter.Execute: End")}));
}

TEST_F(ProcessThreadTest, TerminationSilencesTheEndAndCutsAnHourlyPauseShort) {
    // An empty pass function with a one-hour pause. The wait below succeeds only if Terminate
    // wakes that pause instead of sitting it out.
    auto thread = MakeThread({}, 3600 * 1000);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return thread->PauseCount() >= 1 && !FLines.isEmpty(); }));
    thread->Terminate();
    ASSERT_TRUE(thread->wait(kPatienceMs));
    // Gives a queued End line a chance to arrive, so that its absence is real.
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(FLines, QStringList{QStringLiteral("Counter.Execute: Begin")});
}

TEST_F(ProcessThreadTest, IntervalZeroRunsPassesBackToBack) {
    auto thread = MakeThread([this] { ++FPasses; }, 0);
    thread->setSynchronized(false);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return FPasses >= 1000; }));
}

TEST_F(ProcessThreadTest, ARepeatedFailureIsLoggedAndReportedOnceAndStillPauses) {
    const int64_t reportsBefore = qel::CrashReporter::ReportCount();
    auto thread = MakeThread(
        [this] {
            ++FPasses;
            throw EAssertionFailed(QStringLiteral("always the same"));
        },
        0);
    thread->setSynchronized(false);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return FPasses >= 50; }));
    StopAndDrain(*thread);
    // Every pass fails with the same text, and that text is logged and reported only once.
    EXPECT_EQ(FLines.count(QStringLiteral("Counter.Execute: always the same")), 1);
    EXPECT_EQ(qel::CrashReporter::ReportCount() - reportsBefore, 1);
    // Every pass, failed or not, is followed by the pause.
    EXPECT_EQ(thread->PauseCount(), FPasses.load());
}

TEST_F(ProcessThreadTest, AlternatingFailuresAreLoggedAtEveryChange) {
    const int64_t reportsBefore = qel::CrashReporter::ReportCount();
    auto thread = MakeThread(
        [this] {
            const int pass = ++FPasses;
            throw EAssertionFailed(pass % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        },
        0);
    thread->setSynchronized(false);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return FPasses >= 20; }));
    StopAndDrain(*thread);
    const int passes = FPasses;
    // Pass 1 throws "odd", pass 2 "even", and so on. With 21 passes that gives 11 odd lines and 10
    // even lines, and each change of text brings a fresh report, 21 in all.
    EXPECT_EQ(FLines.count(QStringLiteral("Counter.Execute: odd")), (passes + 1) / 2);
    EXPECT_EQ(FLines.count(QStringLiteral("Counter.Execute: even")), passes / 2);
    EXPECT_EQ(qel::CrashReporter::ReportCount() - reportsBefore, passes);
}

TEST_F(ProcessThreadTest, ASynchronisedPassRunsOnTheMainThreadAndItsFailureIsLogged) {
    std::atomic<int> offMain{0};
    auto thread = MakeThread(
        [&] {
            // Synchronisation is left at its default here, so every pass must run on the main
            // thread's event loop.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                ++offMain;
            }
            if (++FPasses == 2) {
                throw EAssertionFailed(QStringLiteral("second pass"));
            }
        },
        1);
    thread->start();
    ASSERT_TRUE(WaitFor([&] { return FPasses >= 5; }));
    StopAndDrain(*thread);
    EXPECT_EQ(offMain, 0);
    EXPECT_TRUE(FLines.contains(QStringLiteral("Counter.Execute: second pass")));
}

TEST_F(ProcessThreadTest, DestroyingOnTheMainThreadWithAPendingPassReturns) {
    auto thread = MakeThread([this] { ++FPasses; }, 0);
    thread->start();
    // The worker queues its first pass and waits for the main thread, which does not serve it.
    QThread::msleep(50);
    // The main thread slept instead of pumping events, so the first pass is still queued when the
    // thread is destroyed. The pumping afterwards shows that the queued pass was dropped.
    thread.reset();
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(FPasses, 0);
}

TEST_F(ProcessThreadTest, LinesQueuedBeforeDestructionNeverReachTheHandler) {
    auto lines = std::make_shared<int>(0);
    {
        TqelProcessThread thread({}, 3600 * 1000, QStringLiteral("Quiet"));
        // The handler reaches an object that dies with the thread.
        auto alive = std::make_unique<int>(0);
        // alive is declared after thread, so it is freed first. A line delivered after the scope
        // would touch freed memory, and lines counts any that get through.
        thread.setOnLogMessage([lines, &alive](const QString&) { ++*alive, ++*lines; });
        thread.start();
        // Only sleeps, with no pumping, so the Begin line stays queued when the thread dies.
        while (thread.PauseCount() == 0) {
            QThread::msleep(1);
        }
    }
    qel::ProcessMessagesFor(50);
    EXPECT_EQ(*lines, 0);
}

}  // namespace
