/*
 * Runs started in separate calculations, on the main thread and on a worker thread, draw their
 * numbers through the model context from a SQLite file. The tests check that the numbers rise
 * across threads and that a calculation without database access gets 0 without drawing. They also
 * check that a worker's draw facing a write lock held by another connection gives up, logs a line
 * and still starts the run with 0.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "analysis/framework/model_calculation_context.h"
#include "analysis/sport/agility_fixture.h"
#include "database/database.h"
#include "foundation/logging/logger.h"
#include "support/temp_folder.h"

namespace qel::test {
namespace {

// Course 12 stored in a SQLite file; run numbers are drawn from its "TP_AGILITY" sequence as the
// model's context draws them.
class AgilityRunNumberTest : public AgilityFixture {
protected:
    // A fresh folder for each test, so the sequence starts anew every time.
    TempFolder folder;
    QString connectionString =
        QStringLiteral("Provider=SQLite;Data Source=") + folder.file(QStringLiteral("qel.db"));
    TqelDatabase database;
    ModelCalculationContext model{nullptr};
    TqeldbAgilityDef* course = nullptr;

    void SetUp() override {
        AgilityFixture::SetUp();
        ASSERT_TRUE(database.Initialize(connectionString));
        definitions.setDatabaseConnection(database.Connection());
        course = StraightCourse();
        // Routes the fixture's number draws to the model context, so that the draws reach the
        // file.
        context.RunNumber = [this](TqeldbAgilityDef& aCourse) {
            return model.DrawAgilityRunNumber(aCourse);
        };
    }

    // A run started by a calculation of its own over the start line.
    int32_t StartRun(TqelAgilityCalc& aCalc) {
        StepAt(aCalc, 1000, -0.5);
        StepAt(aCalc, 1010, 0.5);
        EXPECT_EQ(aCalc.RunningTests().size(), 1u);
        // -1 marks a step pair that started no run, apart from any number a draw gives.
        return aCalc.RunningTests().empty() ? -1 : aCalc.RunningTests()[0]->TgID();
    }
    int32_t StartRunOnWorker(TqelAgilityCalc& aCalc) {
        int32_t number = -1;
        // The lambda captures by reference; wait() returns only after it has run, so number is set
        // by then.
        std::unique_ptr<QThread> worker(QThread::create([&] { number = StartRun(aCalc); }));
        worker->start();
        worker->wait();
        return number;
    }
};

TEST_F(AgilityRunNumberTest, NumbersFromMainAndWorkerThreadsAreDistinctAndRising) {
    auto onMain = MakeCalc(*course);
    auto onWorker = MakeCalc(*course);
    auto onMainAgain = MakeCalc(*course);
    const int32_t first = StartRun(*onMain);
    const int32_t second = StartRunOnWorker(*onWorker);
    const int32_t third = StartRun(*onMainAgain);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    EXPECT_EQ(context.DrawCount, 3);

    auto withoutDatabase = MakeCalc(*course);
    withoutDatabase->setCanAccessDatabase(false);
    // On either thread, no draw is counted and the run gets 0.
    EXPECT_EQ(StartRun(*withoutDatabase), 0);
    EXPECT_EQ(StartRunOnWorker(*withoutDatabase), 0);
    EXPECT_EQ(context.DrawCount, 3);
}

TEST_F(AgilityRunNumberTest, AWorkerDrawGivesUpOnAFileHeldByAnotherWriter) {
    auto calc = MakeCalc(*course);
    TqelDatabase holder;
    ASSERT_TRUE(holder.Initialize(connectionString));
    // BEGIN IMMEDIATE takes SQLite's write lock on the file until the rollback below.
    holder.Connection()->Execute(QStringLiteral("begin immediate"), {});
    QStringList lines;
    Logger().OnLog = [&lines](TlpmLogLevel, TlpmLogCategory, const QString& aLine) {
        lines << aLine;
    };
    const int32_t number = StartRunOnWorker(*calc);
    Logger().OnLog = nullptr;
    holder.Connection()->Execute(QStringLiteral("rollback"), {});

    EXPECT_EQ(number, 0);
    ASSERT_EQ(calc->RunningTests().size(), 1u);
    // The run is added with number 0 although the draw failed.
    EXPECT_EQ(log, QStringList({"1010: draw", "1010: added 0"}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Agility course 12: no run number drawn")))
        << lines[0].toStdString();

    // The file free again, the next draw goes through.
    EXPECT_GT(StartRunOnWorker(*MakeCalc(*course)), 0);
}

}  // namespace
}  // namespace qel::test
