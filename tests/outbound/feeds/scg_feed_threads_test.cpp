// The SCG feed's own thread: its start and end, its failures, the dataset going during a pass,
// and (under ThreadSanitizer, scripts/tsan) its reads and writes of the agility analysis while
// another thread steps it.

#include <QDir>
#include <QFile>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "outbound/feeds/scg_feed_fixture.h"
#include "platform/crash_reporter.h"

namespace qel::test {
namespace {

// Lines that Execute writes to the feed log on entry and on exit; the tests wait for them and
// compare the whole log against them.
const QString kScgStarted = QStringLiteral("TqelSCGConnectionThread.Execute: started");
const QString kScgFinished = QStringLiteral("TqelSCGConnectionThread.Execute: Finished");

class ScgFeedThreads : public ScgFeedTest {
protected:
    // Processes events for up to kPatienceMs until the feed log holds aLine; it answers false if
    // that time runs out.
    bool WaitForLine(const QString& aLine) {
        return ProcessMessagesFor(kPatienceMs, [&] { return log.Logged(aLine); });
    }
};

TEST_F(ScgFeedThreads, TheThreadSendsUntilRecordingStopsAndLogsEveryLine) {
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37}, {12});
    Start(0, 1020);
    MakeFeed().start();
    ASSERT_TRUE(WaitForLine(kScgStarted));
    // Grid times 1100 to 1400 are past 1401, giving four lines whose field 9 runs 80, 180, 280 and
    // 380.
    liveUpdate = 1401;
    ASSERT_TRUE(receiver.waitForCount(4));
    // Stopping the recording ends the thread's loop, which then logs the finishing line.
    dataset->setRecording(false);
    ASSERT_TRUE(WaitForLine(kScgFinished));
    ASSERT_TRUE(feed->wait(kPatienceMs));
    const QList<QByteArray> sent = receiver.lines();
    EXPECT_EQ(Fields(sent, {9}), (QList<QByteArray>{"80", "180", "280", "380"}));
    feed.reset();

    // The data log has every line, without CR LF.
    QFile data(QDir(folder.path()).filePath(QStringLiteral("SCGData.log")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray text = data.readAll();
    for (const QByteArray& line : sent) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    }
    // A doubled CR LF would mean a line was written with its own line end plus the log's one.
    EXPECT_FALSE(text.contains("\r\n\r\n"));
    EXPECT_EQ(log.Lines(), (QStringList{kScgStarted, kScgFinished}));
}

TEST_F(ScgFeedThreads, WithoutAReceiverTheLinesAreLostAndNothingIsLogged) {
    quint16 closed = 0;
    {
        QUdpSocket gone;
        // Binding and then closing the socket leaves a local port on which nothing listens, so
        // every datagram sent there is refused.
        ASSERT_TRUE(gone.bind(QHostAddress::LocalHost, 0));
        closed = gone.localPort();
    }
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37}, {12});
    Start(0, 1020);
    MakeFeed(closed);
    std::atomic<int> positions{0};
    TqelSCGConnectionThread::TransponderReaders readers;
    readers.LiveUpdateTime = [&](TqelTransponderData&) {
        // Each Position call moves the live update one grid step on. With no positions read it is
        // 1121, so 1100 is due; after one read it is 1221. Each pass thus has exactly one new
        // line, and twenty reads mean twenty failed sends.
        return 1020 + 100 * (positions.load() + 1) + 1;
    };
    readers.Position = [&](TqelTransponderData&, int32_t) {
        ++positions;
        RqelCalculatedPosition pos;
        pos.OnField = true;
        return pos;
    };
    readers.Speed = [](TqelTransponderData&, int32_t) { return 0.0; };
    readers.Distance = [](TqelTransponderData&, int32_t, int32_t) { return 0.0; };
    feed->setTransponderReaders(readers);
    feed->start();
    // Every sent line is followed by the next pass's; the system's refusals come meanwhile.
    ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] { return positions >= 20; }));
    feed.reset();
    // Failed sends leave no trace in the feed log, only the start and finish lines.
    EXPECT_EQ(log.Lines(), (QStringList{kScgStarted, kScgFinished}));
}

// Every pass meets the failure; it is logged and reported once, not at every pass.
TEST_F(ScgFeedThreads, TheSameFailureIsLoggedAndReportedOnce) {
    // Crash reports go to the temporary folder, so the report count can be checked without
    // touching real logs.
    CrashReporter::SetLogFileName(folder.file(QStringLiteral("crash.log")));
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37}, {12});
    Start(0, 1020);
    MakeFeed();
    std::atomic<int> passes{0};
    TqelSCGConnectionThread::TransponderReaders readers;
    readers.LiveUpdateTime = [&](TqelTransponderData&) -> int32_t {
        ++passes;
        // Every pass throws from its first reader, so no line is ever sent, and the exception text
        // becomes the logged message.
        throw std::runtime_error("index gone");
    };
    feed->setTransponderReaders(readers);
    const int64_t reports = CrashReporter::ReportCount();
    feed->start();
    ASSERT_TRUE(ProcessMessagesFor(kPatienceMs, [&] { return passes >= 5; }));
    feed.reset();
    CrashReporter::SetLogFileName({});
    EXPECT_EQ(CrashReporter::ReportCount(), reports + 1);
    EXPECT_EQ(
        log.Lines(),
        (QStringList{kScgStarted, QStringLiteral("TqelSCGConnectionThread.Execute: index gone"),
                     kScgFinished}));
}

TEST_F(ScgFeedThreads, TheDatasetGoesWhileAPassReadsIt) {
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37}, {12});
    Start(0, 1020);
    MakeFeed();
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    TqelSCGConnectionThread::TransponderReaders readers;
    readers.LiveUpdateTime = [&](TqelTransponderData& aRider) {
        {
            std::unique_lock guard(lock);
            entered = true;
            changed.notify_all();
        }
        // Held until the deleting notice has stopped the thread.
        while (feed->ContinueWriting()) {
            std::this_thread::yield();
        }
        // Only runs once the feed has stopped writing; the value then exceeds the live update by
        // 1000 ms.
        return aRider.LiveUpdateTimestamp() + 1000;
    };
    readers.Position = [](TqelTransponderData& aRider, int32_t aTimeMS) {
        return aRider.IndexPosition(aTimeMS);
    };
    readers.Speed = [](TqelTransponderData& aRider, int32_t aTimeMS) {
        return aRider.indexSpeed(aTimeMS);
    };
    readers.Distance = [](TqelTransponderData& aRider, int32_t aFromMS, int32_t aToMS) {
        return aRider.calcDistance(aFromMS, aToMS);
    };
    feed->setTransponderReaders(readers);
    feed->start();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(kPatienceMs),
                                     [&] { return entered; }));
    }
    // TearDown unsubscribes only while the dataset exists, so it is done here before the reset.
    dataset->unsubscribeToSignals(&subscriber);
    dataset.reset();
    // Deleting the dataset must clear the feed's pointer to it while the pass is still blocked
    // inside the reader.
    EXPECT_EQ(feed->DataSet(), nullptr);
    ASSERT_TRUE(feed->wait(kPatienceMs));
    EXPECT_TRUE(log.Logged(kScgFinished));
}

// The cadence thread steps the course (runs start, cross, finish) while the feed follows them,
// sends the finished ones and drops running ones.
TEST_F(ScgFeedThreads, TheFeedRunsWhileAnotherThreadStepsTheCourse) {
    AddCourse(12, {"START", "GATE", "FINISH"});
    AddRiders({37, 38}, {12});
    MakeFeed();
    feed->start();
    // Runs 40 laps, each from x = -1 to 21 in 0.5 m steps 10 ms apart (45 steps), so every lap
    // starts, crosses and finishes the course. Rider 38 is shifted by 0, 0.25 or 0.5 m, so the two
    // riders' crossings change order between laps.
    std::thread cadence([this] {
        int32_t t = 1000;
        for (int lap = 0; lap < 40; ++lap) {
            for (double x = -1; x <= 21; x += 0.5, t += 10) {
                Step(0, t, x);
                Step(1, t, x + (lap % 3) * 0.25);
                liveUpdate = t;
            }
        }
    });
    cadence.join();
    // Waits for at least ten lines in all, whichever runs they came from.
    ASSERT_TRUE(receiver.waitForCount(10));
    feed.reset();
    EXPECT_EQ(log.Lines(), (QStringList{kScgStarted, kScgFinished}));
}

}  // namespace
}  // namespace qel::test
