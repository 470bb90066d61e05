#include <gtest/gtest.h>

#include <QBuffer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "analysis/probe_calculation.h"
#include "analysis/sport/agility_fixture.h"
#include "analysis/sport/agility_info.h"
#include "database/analysis/analyze_definitions.h"
#include "platform/binary_stream.h"

namespace qel::test {
namespace {

// Athlete 7 runs through course 12 (START 0 m, GATE 10 m, FINISH 20 m) and course 13 (A 4 m,
// B 12 m, C 18 m) from 1000 ms, goes back behind the start and runs again from 7000 ms. The
// calculation is made from an analysis definition whose other objects are left out, so its
// object list holds only the agility calculations.
class AgilityCalculationTest : public AgilityFixture {
protected:
    AbsentClasses onlyAgility{};
    TqeldbAnalyzeDef analyzeDef{nullptr};
    std::vector<AgilityWaypoint> path{{1000, -0.03, 0}, {1700, 2.1, 0.4}, {3500, 20.3, -1},
                                      {6000, -2, 0},    {7000, -0.03, 0}, {7700, 2.1, 0.4},
                                      {9500, 20.3, -1}};

    void SetUp() override {
        AgilityFixture::SetUp();
        StraightCourse();
        AddGate(QStringLiteral("a"), 4);
        AddGate(QStringLiteral("b"), 12);
        AddGate(QStringLiteral("c"), 18);
        AddCourse(13, {{QStringLiteral("A"), CrossPositiveX},
                       {QStringLiteral("B"), CrossPositiveX},
                       {QStringLiteral("C"), CrossPositiveX}});
        transponder.Position = [this](int32_t t) { return AgilityPathAt(path, t); };
        transponder.OnField = [](const RqelCalculatedPosition&) { return true; };
        Remake();
    }
    void TearDown() override { calculation.reset(); }

    void Remake() {
        calculation = std::make_unique<TqelCalculation>(&transponder, &analyzeDef,
                                                        TqelCalculationCanceled{}, false, &context);
        calculation->setTimeFrame(10);
    }
    void Run(int32_t aFrom, int32_t aTo) {
        for (int32_t t = aFrom; t <= aTo; t += 10) {
            calculation->ProcessTimeFrame(t, true);
        }
    }
    TqelAgilityInfo& Info() const { return *calculation->AgilityInfo(); }
    TqelAgilityCalc& Course(int32_t anIndex) const { return *Info().GetItem(anIndex); }
    bool Listed(const TqelCalculationVaruza* aCalc) const {
        for (int32_t i = 0; i < calculation->CalcVaruzaCount(); ++i) {
            if (calculation->CalcVaruza(i) == aCalc) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(AgilityCalculationTest, OneCalculationPerDefinitionStepsEveryCourse) {
    ASSERT_EQ(Info().Count(), 2);
    ASSERT_EQ(calculation->CalcVaruzaCount(), 2);
    EXPECT_EQ(calculation->CalcVaruza(0), &Course(0));
    EXPECT_EQ(calculation->CalcVaruza(1), &Course(1));
    EXPECT_EQ(Course(0).AgilityID(), 12);
    EXPECT_EQ(Course(1).AgilityID(), 13);
    EXPECT_TRUE(Course(0).CanAccessDatabase());

    Run(1000, 3600);
    ASSERT_EQ(Course(0).AgilityTests().size(), 1u);
    ASSERT_EQ(Course(1).AgilityTests().size(), 1u);
    EXPECT_NEAR(Course(0).AgilityTests()[0]->DistanceM(), 20, 0.2);
    EXPECT_NEAR(Course(1).AgilityTests()[0]->DistanceM(), 14, 0.2);
    // Each run's number was drawn and its notices went out, once the step had left the lock.
    EXPECT_EQ(context.Calls.count(QStringLiteral("draw")), 2);
    EXPECT_EQ(context.Calls.filter(QStringLiteral("added")).size(), 2);
}

TEST_F(AgilityCalculationTest, EqualCountsKeepTheCalculationsAndOthersRemakeThem) {
    Run(1000, 2000);
    TqelAgilityCalc* kept = &Course(0);
    ASSERT_EQ(kept->RunningTests().size(), 1u);
    calculation->Init(&analyzeDef, {}, 0, 0, 0, 0, {}, 0, {}, 0, {}, &definitions);
    EXPECT_EQ(&Course(0), kept);
    EXPECT_EQ(kept->RunningTests().size(), 1u);

    AddCourse(14, {{QStringLiteral("START"), CrossPositiveX},
                   {QStringLiteral("FINISH"), CrossPositiveX}});
    calculation->Init(&analyzeDef, {}, 0, 0, 0, 0, {}, 0, {}, 0, {}, &definitions);
    ASSERT_EQ(Info().Count(), 3);
    ASSERT_EQ(calculation->CalcVaruzaCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calculation->CalcVaruza(i), &Course(i)) << i;
        EXPECT_TRUE(Course(i).RunningTests().empty()) << i;
    }
    EXPECT_EQ(Course(2).AgilityID(), 14);
}

TEST_F(AgilityCalculationTest, AddAgilityMatchesOrMakesACalculation) {
    struct Case {
        const char* Name;
        // Changes the world and answers the definition to add.
        std::function<TqeldbAgilityDef*()> Arrange;
        bool Matched;
        int32_t InfoCount;
        bool FirstListed;
        bool LastListed;
    };
    const auto withoutGate = [this] { context.Lines.remove(QStringLiteral("GATE")); };
    const Case cases[] = {
        {"match: finalized and initialised again",
         [this] { return definitions.GetDefinitionByID(12); }, true, 2, true, true},
        {"match whose Init fails: out of the list, kept",
         [&] {
             withoutGate();
             return definitions.GetDefinitionByID(12);
         },
         true, 2, false, true},
        {"no match: a new calculation listed",
         [this] {
             return AddCourse(14, {{QStringLiteral("START"), CrossPositiveX},
                                   {QStringLiteral("FINISH"), CrossPositiveX}});
         },
         false, 3, true, true},
        {"no match whose Init fails: freed",
         [this] {
             return AddCourse(15, {{QStringLiteral("NOWHERE"), CrossPositiveX},
                                   {QStringLiteral("FINISH"), CrossPositiveX}});
         },
         false, 2, true, true},
        {"match not listed whose Init succeeds again: listed at the end",
         [&] {
             const QHash<QString, ICrossingLine*> lines = context.Lines;
             withoutGate();
             calculation->AddAgility(definitions.GetDefinitionByID(12));
             context.Lines = lines;
             return definitions.GetDefinitionByID(12);
         },
         true, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QHash<QString, ICrossingLine*> lines = context.Lines;
        Remake();
        Run(1000, 2000);
        TqelAgilityCalc* first = &Course(0);
        ASSERT_EQ(first->RunningTests().size(), 1u);
        calculation->AddAgility(c.Arrange());
        EXPECT_EQ(Info().Count(), c.InfoCount);
        EXPECT_EQ(&Course(0), first);
        EXPECT_EQ(Listed(first), c.FirstListed);
        EXPECT_EQ(Listed(&Course(Info().Count() - 1)), c.LastListed);
        if (c.FirstListed) {
            // Every entry of the list is one the info holds.
            EXPECT_EQ(calculation->CalcVaruzaCount(), Info().Count());
        }
        // A matched course drops its running run without a notice.
        EXPECT_EQ(first->RunningTests().empty(), c.Matched);
        context.Lines = lines;
        definitions.RemoveDefinitionByID(14);
        definitions.RemoveDefinitionByID(15);
    }
}

TEST_F(AgilityCalculationTest, RemovedCourseKeepsItsResultsAndTheSameIdIsAddedAnew) {
    Run(1000, 4000);
    TqelAgilityCalc* removed = &Course(0);
    ASSERT_EQ(removed->AgilityTests().size(), 1u);
    calculation->RemoveAgility(12);
    // The dataset frees the definition right after.
    ASSERT_TRUE(definitions.RemoveDefinitionByID(12));
    EXPECT_FALSE(Listed(removed));
    EXPECT_EQ(removed->AgilityID(), 0);
    const TqeldbAgilityTest& result = *removed->AgilityTests()[0];
    EXPECT_EQ(result.AgilityDef(), nullptr);
    EXPECT_NEAR(result.DistanceM(), 20, 0.2);
    EXPECT_EQ(result.Crossings().size(), 2u);
    // Nothing left points at the freed definition: writing reads every run.
    QByteArray block;
    QBuffer buffer(&block);
    buffer.open(QIODevice::WriteOnly);
    qel::BinaryWriter writer(buffer);
    removed->writeToStream(writer);
    EXPECT_FALSE(block.isEmpty());

    calculation->AddAgility(AddCourse(12, {{QStringLiteral("START"), CrossPositiveX},
                                           {QStringLiteral("GATE"), CrossPositiveX},
                                           {QStringLiteral("FINISH"), CrossPositiveX}}));
    ASSERT_EQ(Info().Count(), 3);
    TqelAgilityCalc& added = Course(2);
    EXPECT_NE(&added, removed);
    EXPECT_TRUE(Listed(&added));
    Run(4010, 9600);
    EXPECT_EQ(added.AgilityTests().size(), 1u);
    EXPECT_EQ(removed->AgilityTests().size(), 1u);
    EXPECT_EQ(Course(1).AgilityTests().size(), 2u);
}

TEST_F(AgilityCalculationTest, ClearAndDestructorLeaveNoFreedEntryListed) {
    calculation->RemoveAgility(13);
    ASSERT_EQ(calculation->CalcVaruzaCount(), 1);
    // Taking out what is not listed changes nothing.
    calculation->RemoveAgility(13);
    calculation->TakeOutCalcVaruza(&Course(1));
    EXPECT_EQ(calculation->CalcVaruzaCount(), 1);
    Info().Clear();
    EXPECT_EQ(calculation->CalcVaruzaCount(), 0);
    EXPECT_TRUE(calculation->ProcessTimeFrame(1000, true));

    // Step 19 clears an info that holds an unlisted calculation.
    Remake();
    calculation->RemoveAgility(12);
    AddCourse(14, {{QStringLiteral("START"), CrossPositiveX},
                   {QStringLiteral("FINISH"), CrossPositiveX}});
    calculation->Init(&analyzeDef, {}, 0, 0, 0, 0, {}, 0, {}, 0, {}, &definitions);
    EXPECT_EQ(calculation->CalcVaruzaCount(), 3);
    Run(1000, 2000);

    // And the destructor one with an unlisted calculation and a running run.
    calculation->RemoveAgility(13);
    calculation.reset();
}

TEST_F(AgilityCalculationTest, NoticesGoOutAfterTheStepLeftTheLock) {
    // A subscriber on another thread reads the runs while the notice is delivered.
    std::atomic<int> blocked{0};
    std::atomic<int> read{0};
    context.OnCall = [&](const QString&) {
        std::thread reader([&] {
            std::recursive_mutex& lock = calculation->ResultLock();
            if (!lock.try_lock()) {
                ++blocked;
                return;
            }
            read += static_cast<int>(Course(0).AgilityTests().size() + 1);
            lock.unlock();
        });
        reader.join();
    };
    Run(1000, 3600);
    EXPECT_EQ(blocked, 0);
    EXPECT_GT(read, 0);
    EXPECT_TRUE(context.Calls.contains(QStringLiteral("changed 1")));
    EXPECT_TRUE(context.Calls.contains(QStringLiteral("stop 7 12")));
}

// A feed thread drops running runs and reads the finished ones while the cadence thread steps,
// and the main thread adds and removes a course meanwhile (ThreadSanitizer, AddressSanitizer).
TEST_F(AgilityCalculationTest, OtherThreadsDropRunsAndChangeCoursesWhileItSteps) {
    constexpr int kLaps = 8;
    path.clear();
    for (int lap = 0; lap < kLaps; ++lap) {
        const int32_t t = 1000 + lap * 6000;
        path.insert(path.end(),
                    {{t, -0.03, 0}, {t + 700, 2.1, 0.4}, {t + 2500, 20.3, -1}, {t + 5000, -2, 0}});
    }
    TqeldbAgilityDef* extra = AddCourse(14, {{QStringLiteral("START"), CrossPositiveX},
                                             {QStringLiteral("FINISH"), CrossPositiveX}});
    std::atomic<bool> done{false};
    std::atomic<bool> feedReads{false};
    std::atomic<size_t> crossingsSeen{0};
    // Plain threads: ThreadSanitizer sees their joins. An optimised build steps through the
    // laps within a millisecond: the cadence waits for the feed's first read, and the feed reads
    // once more after the last step.
    std::thread cadence([&] {
        while (!feedReads) {
            std::this_thread::yield();
        }
        Run(1000, 1000 + kLaps * 6000);
        done = true;
    });
    std::thread feed([&] {
        for (bool last = false; !last;) {
            last = done;
            feedReads = true;
            size_t crossings = 0;
            std::lock_guard guard(calculation->ResultLock());
            for (int32_t i = 0; i < Info().Count(); ++i) {
                TqelAgilityCalc& course = Course(i);
                for (const auto& run : course.AgilityTests()) {
                    crossings += run->Crossings().size();
                }
                if (course.AgilityID() == 13 && !course.RunningTests().empty()) {
                    course.MarkTestAsInvalid(course.RunningTests().back().get());
                }
            }
            crossingsSeen = crossings;
        }
    });
    for (int i = 0; !done; ++i) {
        if (i % 2 == 0) {
            calculation->AddAgility(extra);
        } else {
            calculation->RemoveAgility(14);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cadence.join();
    feed.join();
    EXPECT_EQ(Course(0).AgilityTests().size(), size_t{kLaps});
    EXPECT_GT(crossingsSeen, 0u);
    // A run whose course was removed before its number was drawn goes without one.
    EXPECT_LE(context.Calls.count(QStringLiteral("draw")),
              context.Calls.filter(QStringLiteral("added")).size());
    EXPECT_GT(context.Calls.count(QStringLiteral("draw")), 0);
}

}  // namespace
}  // namespace qel::test
