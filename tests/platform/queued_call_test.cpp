/*
 * Tests for deferring work onto an object's event loop. QueueCall runs a callable later, on the
 * thread that owns its context object, and drops it if that context is deleted first.
 * ProcessMessagesFor pumps the current thread's messages until a predicate holds or a time limit
 * passes. ReentryGuard refuses nested entry. PostMessage delivers a number-and-payload event to a
 * receiver's event() handler.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

// Generous: only reached when something is broken.
using qel::test::kPatienceMs;

// Records every PostMessageEvent it receives into a vector held by reference, so several receivers
// can share one log in arrival order. Any other event goes to QObject.
class MessageLog : public QObject {
public:
    struct Entry {
        int Msg;
        qint64 WParam;
        qint64 LParam;
        QString Payload;
    };

    explicit MessageLog(std::vector<Entry>& aEntries) : FEntries(aEntries) {}

    bool event(QEvent* anEvent) override {
        if (const auto* message = qel::PostMessageEvent::From(anEvent)) {
            // The pointer form of any_cast yields null when the payload holds no QString, so a
            // message posted without one is logged with an empty string.
            const auto* payload = std::any_cast<QString>(&message->Payload());
            FEntries.push_back({message->Msg(), message->WParam(), message->LParam(),
                                payload ? *payload : QString()});
            return true;
        }
        return QObject::event(anEvent);
    }

private:
    std::vector<Entry>& FEntries;
};

}  // namespace

TEST(QueueCall, RunsLaterOnTheContextsThread) {
    QObject context;
    QThread* ranOn = nullptr;
    ASSERT_TRUE(qel::QueueCall(&context, [&] { ranOn = QThread::currentThread(); }));
    // Still unset: QueueCall only queues and never runs the call before returning.
    EXPECT_EQ(ranOn, nullptr);
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QThread::currentThread());

    QThread worker;
    worker.start();
    auto onWorker = std::make_unique<QObject>();
    onWorker->moveToThread(&worker);
    // Atomic because the worker thread writes it while this thread polls it.
    std::atomic<QThread*> workerRanOn{nullptr};
    qel::QueueCall(onWorker.get(), [&] { workerRanOn = QThread::currentThread(); });
    // The worker's own loop runs the call; pumping here only waits for it.
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return workerRanOn != nullptr; }));
    EXPECT_EQ(workerRanOn.load(), &worker);
    worker.quit();
    worker.wait();
}

TEST(QueueCall, IsDroppedWhenTheContextDiesFirst) {
    auto doomed = std::make_unique<QObject>();
    QObject survivor;
    std::vector<int> ran;
    qel::QueueCall(doomed.get(), [&] { ran.push_back(1); });
    qel::QueueCall(&survivor, [&] { ran.push_back(2); });
    // The context dies before any message is pumped, so its queued call must never run.
    doomed.reset();
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return !ran.empty(); }));
    // One more pass lets a call that was not dropped show up before the check.
    qel::ProcessMessages();
    EXPECT_EQ(ran, std::vector<int>{2});
    // A null context is refused with false.
    EXPECT_FALSE(qel::QueueCall(nullptr, [] {}));
}

TEST(QueueCall, CanBeCalledFromAnyThread) {
    QObject context;
    std::vector<QThread*> ranOn;
    // A plain std::thread with no event loop of its own, yet every call still lands on the
    // context's thread.
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) {
            qel::QueueCall(&context, [&] { ranOn.push_back(QThread::currentThread()); });
        }
    });
    // Joined first, so all three calls are queued before pumping starts.
    producer.join();
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return ranOn.size() == 3; }));
    EXPECT_EQ(ranOn, std::vector<QThread*>(3, QThread::currentThread()));
}

TEST(QueueCall, AnExceptionGoesToTheCrashReporter) {
    qel::test::TempFolder folder;
    const QString log = folder.file(QStringLiteral("crash.log"));
    // Crash reports go to a temporary file; the name is cleared again before the checks so that
    // later tests do not write there.
    qel::CrashReporter::SetLogFileName(log);
    QObject context;
    const int64_t before = qel::CrashReporter::ReportCount();
    bool after = false;
    qel::QueueCall(&context, [] { throw EAssertionFailed(QStringLiteral("boom")); });
    // Proves the loop keeps running calls after one of them threw.
    qel::QueueCall(&context, [&] { after = true; });
    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return after; }));
    qel::CrashReporter::SetLogFileName({});
    EXPECT_EQ(qel::CrashReporter::ReportCount(), before + 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith(" Queued call: EAssertionFailed - boom\r\n"));
}

TEST(ProcessMessagesFor, ReturnsAtTheTimeLimitWhenNotDone) {
    // With or without a predicate, running into the 20 ms limit returns false.
    EXPECT_FALSE(qel::ProcessMessagesFor(20, [] { return false; }));
    EXPECT_FALSE(qel::ProcessMessagesFor(20));
}

TEST(ReentryGuard, RefusesASecondEntryThroughTheMessageLoop) {
    QObject context;
    bool busy = false;
    int entered = 0;
    int refused = 0;
    std::function<void()> unit = [&] {
        qel::ReentryGuard guard(busy);
        if (!guard.Entered()) {
            ++refused;
            return;
        }
        ++entered;
        // The nested run arrives through the message loop while this run still holds the guard, so
        // it is refused; that refusal also ends the wait below.
        qel::QueueCall(&context, unit);
        qel::ProcessMessagesFor(kPatienceMs, [&] { return refused > 0; });
    };
    unit();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(refused, 1);
    // The guard sets the flag back when the outer run leaves its scope.
    EXPECT_FALSE(busy);
}

TEST(PostMessage, DeliversNumberParametersAndPayloadLater) {
    std::vector<MessageLog::Entry> entries;
    MessageLog receiver(entries);
    auto doomed = std::make_unique<MessageLog>(entries);

    // The type lies in the user range and is the same value on every call.
    EXPECT_GE(qel::PostMessageEvent::EventType(), QEvent::User);
    EXPECT_EQ(qel::PostMessageEvent::EventType(), qel::PostMessageEvent::EventType());

    // Posted to a receiver that is deleted before pumping, so it must never be delivered.
    qel::PostMessage(doomed.get(), 1, 0, 0);
    std::thread poster([&] {
        // A negative WParam and an LParam above 32 bits check that both keep their full 64-bit
        // value across threads.
        qel::PostMessage(&receiver, 0x0401, -5, qint64(1) << 40, QStringLiteral("payload"));
    });
    poster.join();
    qel::PostMessage(&receiver, 0x0402, 7, 8);
    doomed.reset();
    EXPECT_TRUE(entries.empty());

    EXPECT_TRUE(qel::ProcessMessagesFor(kPatienceMs, [&] { return entries.size() >= 2; }));
    qel::ProcessMessages();
    // Only two entries: the message to the deleted receiver was dropped, and the rest arrive in
    // posting order.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Msg, 0x0401);
    EXPECT_EQ(entries[0].WParam, -5);
    EXPECT_EQ(entries[0].LParam, qint64(1) << 40);
    EXPECT_EQ(entries[0].Payload, QStringLiteral("payload"));
    EXPECT_EQ(entries[1].Msg, 0x0402);
    EXPECT_EQ(entries[1].Payload, QString());
    EXPECT_FALSE(qel::PostMessage(nullptr, 1, 0, 0));
}
