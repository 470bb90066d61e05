// The dataset's agility definitions reach every transponder's calculation, and the runs of one
// athlete stop those of the others on a course run one at a time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/transponder/transponder_data.h"
#include "support/temp_folder.h"

namespace {

// Across the walk at aX metres, from y = -10 m to 10 m.
void AddCourseGate(TqelField& aField, const char* aName, int32_t aXinMM) {
    auto* line = aField.NewVaruza<TqelFieldLineVaruza>();
    line->setName(QString::fromLatin1(aName));
    line->setStartPoint(aXinMM, -10000);
    line->setEndPoint(aXinMM, 10000);
}

// START at 0 m, GATE at 10 m, FINISH at 20 m on a 60 m × 30 m field.
void LayOutCourse(TqelField& aField) {
    aField.setFieldBox({{-30000, 15000}, {30000, -15000}});
    AddCourseGate(aField, "START", 0);
    AddCourseGate(aField, "GATE", 10000);
    AddCourseGate(aField, "FINISH", 20000);
}

// A course over START, GATE and FINISH, each crossed towards +X.
TqeldbAgilityDef* AddStraightCourse(TqeldbAgilityDefinitions& aDefinitions, int32_t anID,
                                    bool aCanRunMultiple = false) {
    TqeldbAgilityDef* course = aDefinitions.AddDefinition();
    course->setAgilityID(anID);
    course->setMaxDurationInMS(TqeldbAgilityDef::kDefaultMaxDurationInMS);
    course->setCanRunMultiple(aCanRunMultiple);
    int32_t lineID = 0;
    for (const char* name : {"START", "GATE", "FINISH"}) {
        TqeldbAgilityLine* line = course->AddLine();
        line->setLineID(++lineID);
        line->setLineName(QString::fromLatin1(name));
        line->setCrossingDirection(qel::CrossPositiveX);
    }
    return course;
}

TqelAgilityInfo& AgilityOf(const TqelDataset& aDataset, int32_t anIndex) {
    return *aDataset.getTransponder(anIndex)->Calculation()->AgilityInfo();
}

// Whether every agility calculation of the transponder is stepped.
bool AllListed(const TqelDataset& aDataset, int32_t anIndex) {
    const TqelCalculation& calculation = *aDataset.getTransponder(anIndex)->Calculation();
    const TqelAgilityInfo& info = *calculation.AgilityInfo();
    for (int32_t i = 0; i < info.Count(); ++i) {
        bool listed = false;
        for (int32_t c = 0; c < calculation.CalcVaruzaCount(); ++c) {
            listed = listed || calculation.CalcVaruza(c) == info.GetItem(i);
        }
        if (!listed) {
            return false;
        }
    }
    return true;
}

class DatasetAgilityDatabase : public qel::test::SqliteFileTest {
protected:
    void TearDown() override {
        dataset.reset();
        SqliteFileTest::TearDown();
    }
    std::unique_ptr<TqelDataset> dataset;
};

TEST_F(DatasetAgilityDatabase, ADefinitionOnlyInTheDatabaseIsLoadedAndAddedToEveryTransponder) {
    Exec(
        QStringLiteral("insert into AGILITY_TEST (AGL_ID, AGL_DESCRIPTION, AGL_ACTIVE, "
                       "AGL_MAX_DURATION_MS) values (5, 'Sprint', 1, 240000)"));
    Exec(
        QStringLiteral("insert into AGILITY_LINES values (5, 1, 'START', 0, 0, -10000, 0, "
                       "10000), (5, 2, 'GATE', 0, 10000, -10000, 10000, 10000), (5, 3, "
                       "'FINISH', 0, 20000, -10000, 20000, 10000)"));
    dataset = std::make_unique<TqelDataset>(database.get());
    LayOutCourse(*dataset->Field());
    dataset->AddTransponder(101, nullptr, 0);
    dataset->AddTransponder(102, nullptr, 0);
    ASSERT_EQ(dataset->AgilityDefs()->Count(), 0);

    dataset->AddAgilityDef(5);
    ASSERT_EQ(dataset->AgilityDefs()->Count(), 1);
    const TqeldbAgilityDef* loaded = dataset->AgilityDefs()->GetDefinitionByID(5);
    ASSERT_EQ(loaded->Lines().size(), 3u);
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(AgilityOf(*dataset, i).Count(), 1) << i;
        EXPECT_EQ(AgilityOf(*dataset, i).GetItem(0)->AgilityDef(), loaded) << i;
        EXPECT_TRUE(AllListed(*dataset, i)) << i;
    }
    // An id neither listed nor stored adds nothing.
    dataset->AddAgilityDef(6);
    EXPECT_EQ(AgilityOf(*dataset, 0).Count(), 1);

    dataset->RemoveAgilityDef(5);
    EXPECT_EQ(dataset->AgilityDefs()->Count(), 0);
    EXPECT_EQ(AgilityOf(*dataset, 1).GetItem(0)->AgilityDef(), nullptr);
    EXPECT_EQ(dataset->getTransponder(1)->Calculation()->CalcVaruzaCount(), 0);
}

TEST(DatasetAgility, LoadingTheFieldAddsEveryDefinitionAlsoWithoutAFile) {
    qel::test::TempFolder folder;
    TqelField withCourse;
    LayOutCourse(withCourse);
    const QString file = folder.file(QStringLiteral("course.qfd"));
    withCourse.SaveToFile(file);

    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing file" : "file");
        TqelDataset dataset;
        if (missing) {
            LayOutCourse(*dataset.Field());
        }
        dataset.AddTransponder(101, nullptr, 0);
        dataset.AddTransponder(102, nullptr, 0);
        AddStraightCourse(*dataset.AgilityDefs(), 12);
        AddStraightCourse(*dataset.AgilityDefs(), 13);
        // Without the lines on the field no course can run yet.
        dataset.AddAgilityDef(12);
        EXPECT_EQ(AgilityOf(dataset, 0).Count(), missing ? 1 : 0);

        dataset.LoadFieldDefinition(missing ? folder.file(QStringLiteral("none.qfd")) : file);
        for (int32_t i = 0; i < 2; ++i) {
            const TqelAgilityInfo& info = AgilityOf(dataset, i);
            ASSERT_EQ(info.Count(), 2) << i;
            EXPECT_EQ(info.GetItem(0)->AgilityID(), 12) << i;
            EXPECT_EQ(info.GetItem(1)->AgilityID(), 13) << i;
            EXPECT_TRUE(AllListed(dataset, i)) << i;
        }
    }
}

// Athlete A (antenna 101) runs at 10 m/s and crosses START at 0.2 s and GATE at 1.2 s; athlete B
// (antenna 102) walks at 2 m/s and crosses START at 0.5 s and FINISH at 10.5 s.
class DatasetAgilityRuns : public ::testing::Test {
protected:
    void SetUp() override {
        LayOutCourse(*dataset.Field());
        AddRunner(101, -2000, 10);
        AddRunner(102, -1000, 2);
        dataset.setDurationInMS(12000);
        dataset.subscribeToSignals(&subscriber);
    }
    void TearDown() override { dataset.unsubscribeToSignals(&subscriber); }

    void AddRunner(int32_t anAntenna, int32_t aStartXinMM, int32_t aSpeedMS) {
        TqelTransponderData* tp = dataset.AddTransponder(anAntenna, nullptr, 0);
        for (int32_t t = 0; t <= 12000; t += 40) {
            RqelLPMSample sample;
            sample.setAntennaID(static_cast<uint16_t>(anAntenna));
            sample.setXinMM(std::min(aStartXinMM + t * aSpeedMS, 25000));
            sample.setYinMM(1000);
            sample.setZinMM(1000);
            sample.setQuality(0x7800);
            tp->AddSample(t, sample);
        }
        tp->Calculation()->setTimeFrame(10);
    }
    // Both athletes step by step, as the cadence thread steps them.
    void Step(int32_t aFrom, int32_t aTo) {
        for (int32_t t = aFrom; t <= aTo; t += 10) {
            for (int32_t i = 0; i < dataset.TransponderCount(); ++i) {
                dataset.getTransponder(i)->Calculation()->ProcessTimeFrame(t, true);
            }
        }
    }
    // The calculation of course 12; removed ones answer id 0.
    TqelAgilityCalc& Runs(int32_t anIndex) {
        const TqelAgilityInfo& info = AgilityOf(dataset, anIndex);
        for (int32_t i = 0; i < info.Count(); ++i) {
            if (info.GetItem(i)->AgilityID() == 12) {
                return *info.GetItem(i);
            }
        }
        throw std::logic_error("no course 12");
    }

    TqelDataset dataset;
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber{QStringLiteral("s"), log};
};

TEST_F(DatasetAgilityRuns, TheFirstGateOfOneStopsTheOthersRunWhileRecording) {
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        dataset.RemoveAgilityDef(12);
        AddStraightCourse(*dataset.AgilityDefs(), 12);
        dataset.AddAgilityDef(12);
        dataset.setRecording(recording);
        log.Take();
        Step(0, 1000);
        ASSERT_EQ(Runs(1).RunningTests().size(), 1u);
        Step(1010, 11000);
        EXPECT_EQ(Runs(0).AgilityTests().size(), 1u);
        // Stopped at A's gate, or run to the end.
        EXPECT_EQ(Runs(1).AgilityTests().size(), recording ? 0u : 1u);
        const QStringList lines = log.Take();
        const QString deleting = QStringLiteral("s deleting %1 0").arg(int(itemAgilityTest));
        EXPECT_EQ(lines.count(deleting), recording ? 1 : 0) << lines.join(u'|').toStdString();
        dataset.setRecording(false);
    }
}

// Stepped on a cadence thread: the added notices wait for the main thread's events, the deleting
// one does not, so B's added notice arrives after its deleting one.
TEST_F(DatasetAgilityRuns, AddedNoticesReachTheMainThreadWhenItProcessesEvents) {
    AddStraightCourse(*dataset.AgilityDefs(), 12);
    dataset.AddAgilityDef(12);
    dataset.setRecording(true);
    log.Take();
    std::thread cadence([this] { Step(0, 2000); });
    cadence.join();
    const QString type = QString::number(int(itemAgilityTest));
    // B's run is stopped before A's gate is reported.
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("s deleting %1 0").arg(type),
                                       QStringLiteral("s changed %1 0").arg(type)}));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Take(), (QStringList{QStringLiteral("s added %1 0").arg(type),
                                       QStringLiteral("s added %1 0").arg(type)}));
    dataset.setRecording(false);
}

// The main thread adds and removes a course while the cadence thread steps and stops runs
// (ThreadSanitizer).
TEST_F(DatasetAgilityRuns, CoursesChangeWhileTheCadenceThreadSteps) {
    AddStraightCourse(*dataset.AgilityDefs(), 12);
    dataset.AddAgilityDef(12);
    dataset.setRecording(true);
    std::atomic<bool> done{false};
    std::thread cadence([&] {
        for (int32_t from = 0; from < 11000; from += 100) {
            std::lock_guard lock(dataset.ModelLock());
            Step(from, from + 90);
        }
        done = true;
    });
    for (int i = 0; i < 40 && !done; ++i) {
        AddStraightCourse(*dataset.AgilityDefs(), 14, true);
        dataset.AddAgilityDef(14);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dataset.RemoveAgilityDef(14);
    }
    cadence.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Runs(0).AgilityTests().size(), 1u);
    EXPECT_EQ(dataset.AgilityDefs()->Count(), 1);
    dataset.setRecording(false);
}

}  // namespace
