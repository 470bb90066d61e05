#include <gtest/gtest.h>

#include <QBuffer>
#include <QThread>
#include <atomic>
#include <mutex>

#include "analysis/sport/agility_fixture.h"

namespace qel::test {
namespace {

class AgilityThreadsTest : public AgilityFixture {};

// The stepping thread starts a run at every second step and makes the recorded calls without
// the lock, while another thread drops running runs under the lock, as the dataset does for
// the other athletes of a course. Every run's calls reach the dataset and no run is freed before
// them (AddressSanitizer, ThreadSanitizer).
TEST_F(AgilityThreadsTest, RunsDroppedElsewhereLiveUntilTheirCallsRan) {
    auto calc = MakeCalc(*StraightCourse());
    std::recursive_mutex& lock = calculation->ResultLock();
    constexpr int kRuns = 300;
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> stepping(QThread::create([&] {
        for (int i = 0; i <= 2 * kRuns; ++i) {
            // Over the start line and back: each run is dropped at its next step if the other
            // thread has not dropped it first.
            RqelCalculatedPosition pos = PointOnField(i % 2 ? 0.5 : -0.5, 0);
            {
                std::lock_guard guard(lock);
                calc->ProcessTimeFrame(1000 + 10 * i, true, pos, 0, 6, 6, 0, 0, 0, false, pldNone,
                                       true, true);
            }
            calc->RunPendingCalls();
        }
        done = true;
    }));
    stepping->start();
    int dropped = 0;
    while (!done) {
        std::lock_guard guard(lock);
        if (!calc->RunningTests().empty()) {
            calc->MarkTestAsInvalid(calc->RunningTests().back().get());
            ++dropped;
        }
    }
    stepping->wait();
    calc->RunPendingCalls();

    EXPECT_TRUE(calc->RunningTests().empty());
    EXPECT_EQ(context.Calls.count(QStringLiteral("draw")), kRuns);
    EXPECT_EQ(context.Calls.filter(QStringLiteral("added")).size(), kRuns);
    EXPECT_EQ(context.Calls.filter(QStringLiteral("deleting")).size(), kRuns);
    // Not asserted, only reported: how often the other thread came first.
    RecordProperty("DroppedElsewhere", dropped);
}

QByteArray AgilityBlockOf(const TqelAgilityCalc& aCalc) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    aCalc.writeToStream(writer);
    return data;
}

TEST_F(AgilityThreadsTest, ARunComesOutTheSameOnEveryThread) {
    const std::vector<AgilityWaypoint> path{{1000, -0.03, 0}, {1700, 2.1, 0.4}, {3500, 20.3, -1}};
    accelAt = [](int32_t t) { return (t % 70) / 10.0 - 3.3; };
    auto onMain = MakeCalc(*StraightCourse());
    auto onWorker = MakeCalc(*definitions.GetDefinitionByID(12));
    Walk(*onMain, path, 1000, 3600);
    std::unique_ptr<QThread> worker(QThread::create([&] { Walk(*onWorker, path, 1000, 3600); }));
    worker->start();
    worker->wait();
    ASSERT_EQ(onMain->AgilityTests().size(), 1u);
    EXPECT_EQ(AgilityBlockOf(*onWorker), AgilityBlockOf(*onMain));
}

}  // namespace
}  // namespace qel::test
