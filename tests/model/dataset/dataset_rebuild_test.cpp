/*
 * Rebuilds the indexes and calculations of datasets filled with synthetic walkers or rides, and
 * checks the outcome of each run. A transponder counts as rebuilt once its live timestamp no
 * longer holds kNotRebuilt. Most tests run rebuildIndexes with false (sequential) to get reference
 * bytes, then raise the thread count, run it with true, and expect the same index bytes or written
 * calculation blocks. CancelPartWay blocks the single pool thread at transponder 3 so that a
 * cancel lands part way through the run. The database fixture adds one match analysis definition,
 * which the analysis tests need, and can add course 5 both as database rows and as field lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/framework/calculation.h"
#include "analysis/framework/speed_info.h"
#include "analysis/probe_calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "analysis/sport/icehockey_shifts.h"
#include "database/agility/agility_definitions.h"
#include "database/analysis/analyze_definitions.h"
#include "database/match_analysis_definition.h"
#include "database/sqlite_file_fixture.h"
#include "foundation/settings/zones.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/file/dataset_file_support.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "support/fake_dialogs.h"

namespace {

// Rebuilt compares against this value only, so a test resets a transponder's live timestamp to it
// before any run it wants to observe.
constexpr int32_t kNotRebuilt = -1;

// Transponders walking at 2 m/s from different places, each for aSeconds; each marked as not
// rebuilt through its live timestamp, which a rebuild sets.
// aPrepare sees each transponder before its samples.
void AddWalkers(TqelDataset& aDataset, int aCount, int32_t aSeconds,
                const std::function<void(int, TqelTransponderData&)>& aPrepare = {}) {
    for (int i = 0; i < aCount; ++i) {
        TqelTransponderData* tp = aDataset.AddTransponder(100 + i, nullptr, 0);
        if (aPrepare) {
            aPrepare(i, *tp);
        }
        // One sample every 100 ms, endpoint included: aSeconds = 5 gives 51 samples, from t = 0 to
        // 5000.
        for (int32_t t = 0; t <= aSeconds * 1000; t += 100) {
            RqelLPMSample sample;
            sample.setAntennaID(static_cast<uint16_t>(100 + i));
            // At 2 mm per ms, that is 2 m/s along x, starting 1 m further on per transponder. For
            // example, transponder 1 is at -19000 + 2 * 14500 = 10000 at t = 14500.
            sample.setXinMM(-20000 + i * 1000 + t * 2);
            // The y value repeats every 900 ms, rising in 300 mm steps from 3000 to 5400, so the
            // path is not a straight line.
            sample.setYinMM(3000 + (t % 900) * 3);
            sample.setZinMM(1000);
            sample.setQuality(0x7800);
            tp->AddSample(t, sample);
        }
        tp->setLiveUpdateTimestamp(kNotRebuilt);
    }
    // The duration matches the time of the last sample.
    aDataset.setDurationInMS(aSeconds * 1000);
}

bool Rebuilt(const TqelDataset& aDataset, int anIndex) {
    return aDataset.getTransponder(anIndex)->LiveUpdateTimestamp() != kNotRebuilt;
}

// Every 10 Hz slot and 1 Hz entry of every transponder, as bytes.
std::vector<uint8_t> IndexBytes(const TqelDataset& aDataset) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < aDataset.TransponderCount(); ++i) {
        TqelTransponderData* tp = aDataset.getTransponder(i);
        // Slots are read only up to the rebuilt time, for example 200 for a 20 s walk. An
        // unrebuilt -1 truncates to 0 slots.
        const int32_t slotCount = tp->LiveUpdateTimestamp() / 100;
        for (int32_t q = 0; q < slotCount; ++q) {
            const RqelSampleIdx10Hz slot = tp->Get10HzSlot(q);
            // Raw bytes, so any field that differs between two runs makes the vectors differ.
            bytes.insert(bytes.end(), slot.bytes, slot.bytes + sizeof(slot));
        }
        // One 1 Hz entry for every ten 10 Hz slots.
        for (int32_t s = 0; s < slotCount / 10; ++s) {
            const TqelMIPDistValue mip = tp->MIPDist1Hz(s);
            bytes.insert(bytes.end(), mip.bytes, mip.bytes + sizeof(mip));
        }
    }
    return bytes;
}

// Cancels aDataset's rebuild once transponder 1 is rebuilt, while holding transponder 3's index
// lock so that the one pool thread cannot get past transponder 3 before the cancel. The lock is
// taken and released on the cancelling thread; the constructor returns once it is held.
class CancelPartWay {
public:
    // The promise makes the constructor wait until the lock is held, so a rebuild started after
    // construction cannot reach transponder 3 first.
    explicit CancelPartWay(TqelDataset& aDataset, std::function<void()> aCancel) {
        std::recursive_mutex& lock = aDataset.getTransponder(3)->IndexLock();
        std::promise<void> held;
        std::future<void> isHeld = held.get_future();
        // mutable is needed because set_value is called on the promise moved into the lambda.
        // aDataset and lock must outlive the thread, which the destructor's join ensures.
        FThread = std::thread([&lock, &aDataset, aCancel, held = std::move(held)]() mutable {
            std::unique_lock guard(lock);
            held.set_value();
            // With one pool thread, transponders 0 to 2 can finish but transponder 3 blocks on the
            // held lock. Waiting for transponder 1 therefore puts the cancel between those two
            // points.
            while (!Rebuilt(aDataset, 1)) {
                std::this_thread::yield();
            }
            aCancel();
        });
        isHeld.wait();
    }
    // Joining makes sure the cancel has run and the lock is released before the test checks the
    // results, which is why the tests scope this object in a block.
    ~CancelPartWay() { FThread.join(); }

private:
    std::thread FThread;
};

// Checks that a cancelled run left an unbroken run of rebuilt transponders at the front. There
// must be at least two, since transponder 1 triggers the cancel, and fewer than all, with nothing
// rebuilt after the run.
void ExpectLeadingRunRebuilt(const TqelDataset& aDataset) {
    int leading = 0;
    while (leading < aDataset.TransponderCount() && Rebuilt(aDataset, leading)) {
        ++leading;
    }
    EXPECT_GE(leading, 2);
    EXPECT_LT(leading, aDataset.TransponderCount());
    for (int i = leading; i < aDataset.TransponderCount(); ++i) {
        EXPECT_FALSE(Rebuilt(aDataset, i)) << "transponder " << i;
    }
}

class DatasetRebuild : public ::testing::Test {
protected:
    // A single rebuild thread takes transponders in turn, which CancelPartWay relies on.
    DatasetRebuild() { dataset.setRebuildThreadCount(1); }

    TqelDataset dataset;
};

TEST_F(DatasetRebuild, EmptyDatasetCompletesAndNotifiesFromBothLayers) {
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber(QStringLiteral("S"), log);
    dataset.subscribeToSignals(&subscriber);
    EXPECT_TRUE(dataset.rebuildIndexes(true, {}));
    // An empty dataset still notifies: twice through the parallel path and once through the
    // sequential one.
    EXPECT_EQ(log.Take().count(QStringLiteral("S changed %1 0").arg(int(itemDataSet))), 2);
    EXPECT_TRUE(dataset.rebuildIndexes(false, {}));
    EXPECT_EQ(log.Take().count(QStringLiteral("S changed %1 0").arg(int(itemDataSet))), 1);
    dataset.unsubscribeToSignals(&subscriber);
}

TEST_F(DatasetRebuild, WithoutDatabaseTheIndexesStayMarkedStale) {
    AddWalkers(dataset, 2, 5);
    // The flag is cleared first, so the later check shows that the run itself leaves it set when
    // there is no database.
    dataset.setIndexesNeedsToRebuild(false);
    EXPECT_TRUE(dataset.rebuildIndexes(true, {}));
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());
    EXPECT_TRUE(Rebuilt(dataset, 0) && Rebuilt(dataset, 1));
}

TEST_F(DatasetRebuild, ParallelAndSequentialRunsGiveEqualIndexes) {
    AddWalkers(dataset, 4, 20);
    // A ball role puts one transponder of a different role into the comparison.
    dataset.getTransponder(2)->setRole(roleBall);
    ASSERT_TRUE(dataset.rebuildIndexes(false, {}));
    const std::vector<uint8_t> sequential = IndexBytes(dataset);
    dataset.setRebuildThreadCount(3);
    ASSERT_TRUE(dataset.rebuildIndexes(true, {}));
    EXPECT_TRUE(IndexBytes(dataset) == sequential);
    // Slot 100 lies 10 s into the walk, so a positive distance shows that the compared bytes are
    // not merely empty alike.
    EXPECT_GT(dataset.getTransponder(0)->Get10HzSlot(100).CumDistanceInMM(), 0);
}

TEST_F(DatasetRebuild, RaisingTransponderIsReportedOnceAndTheOthersGoOn) {
    // The index cannot hold this transponder's recording once its last sample moved on.
    AddWalkers(dataset, 3, 2, [](int i, TqelTransponderData& aTP) {
        if (i == 1) {
            // A block limit of 1 together with a last sample moved 3,700,000 ms later means this
            // transponder's index refuses its samples.
            aTP.Index10HzForTest().setBlockLimit(1);
        }
    });
    TqelTransponderData* big = dataset.getTransponder(1);
    big->GetSample(big->SampleCount() - 1).AddTimeInMS(3700000);

    const int64_t reports = qel::CrashReporter::ReportCount();
    EXPECT_TRUE(dataset.rebuildIndexes(true, {}));
    // In the parallel run, the failing transponder is reported once and the run still returns
    // true, with transponders 0 and 2 rebuilt.
    EXPECT_EQ(qel::CrashReporter::ReportCount() - reports, 1);
    EXPECT_TRUE(Rebuilt(dataset, 0));
    EXPECT_TRUE(Rebuilt(dataset, 2));

    // Transponder 2 is marked again so the sequential run can show that it never reached it after
    // failing on transponder 1.
    dataset.getTransponder(2)->setLiveUpdateTimestamp(kNotRebuilt);
    EXPECT_THROW(dataset.rebuildIndexes(false, {}), qel::ESampleRefused);
    EXPECT_FALSE(Rebuilt(dataset, 2)) << "the sequential run stops at the fault";
}

TEST_F(DatasetRebuild, CompletionsRunAfterTheReturnAndDieWithTheDataset) {
    // The dataset is owned here, rather than taken from the fixture, so it can be destroyed while
    // its completions are still queued.
    auto owned = std::make_unique<TqelDataset>();
    owned->setRebuildThreadCount(2);
    AddWalkers(*owned, 3, 2);
    std::vector<TqelTransponderData*> finished;
    const auto record = [&finished](TqelTransponderData* aTP) { finished.push_back(aTP); };
    EXPECT_TRUE(owned->rebuildIndexes(true, record));
    EXPECT_TRUE(finished.empty()) << "no messages run while the caller waits";
    // Pumps messages until all three completions have run or the limit passes.
    qel::ProcessMessagesFor(1000, [&] { return finished.size() == 3; });
    EXPECT_EQ(finished.size(), 3u);

    finished.clear();
    EXPECT_TRUE(owned->rebuildIndexes(true, record));
    // Destroying the dataset before pumping shows that its queued completions are dropped instead
    // of run.
    owned.reset();
    qel::ProcessMessages();
    EXPECT_TRUE(finished.empty());
}

TEST_F(DatasetRebuild, ProgressDisplayIsReleasedWhetherTheRunCompletesIsCancelledOrRaises) {
    AddWalkers(dataset, 6, 20);
    qel::test::FakeProgress progress;
    EXPECT_TRUE(dataset.rebuildIndexesProgress(&progress, true));
    EXPECT_EQ(progress.captions, QStringList{QStringLiteral("Rebuilding indexes")});
    ASSERT_EQ(progress.sections.size(), 1u);
    // One section step per transponder, six here.
    EXPECT_EQ(progress.sections[0].size, 6);
    EXPECT_TRUE(progress.shown);
    // Level 0 and no remaining cancel handlers show that the progress display was released after a
    // completed run.
    EXPECT_EQ(progress.level, 0);
    EXPECT_TRUE(progress.cancelHandlers.empty());

    // All marks are reset so ExpectLeadingRunRebuilt sees only what the cancelled run did.
    for (int i = 0; i < dataset.TransponderCount(); ++i) {
        dataset.getTransponder(i)->setLiveUpdateTimestamp(kNotRebuilt);
    }
    {
        CancelPartWay cancel(dataset, [&progress] { progress.Cancel(); });
        EXPECT_FALSE(dataset.rebuildIndexesProgress(&progress, false));
    }
    ExpectLeadingRunRebuilt(dataset);
    EXPECT_TRUE(progress.cancelHandlers.empty());
    EXPECT_TRUE(dataset.IndexesNeedsToRebuild());

    dataset.setRecording(true);
    // Rebuilding while recording throws, and the checks below show the progress display is
    // released in that case too.
    EXPECT_THROW(dataset.rebuildIndexesProgress(&progress, false), qel::EIndexRebuildRefused);
    dataset.setRecording(false);
    EXPECT_TRUE(progress.cancelHandlers.empty());
    EXPECT_EQ(progress.level, 0);
}

class DatasetRebuildDatabase : public qel::test::SqliteFileTest {
protected:
    void SetUp() override {
        SqliteFileTest::SetUp();
        // The dataset's analysis definition comes from this row, which is why AnalyzeDef is
        // expected to be non-null.
        ASSERT_EQ(qel::test::AddMatchAnalysisDefinition(*database), 1);
        dataset = std::make_unique<TqelDataset>(database.get());
        dataset->setRebuildThreadCount(1);
        ASSERT_NE(dataset->AnalyzeDef(), nullptr);
    }
    void TearDown() override {
        // The dataset holds database.get(), so it is destroyed before the database is torn down.
        dataset.reset();
        SqliteFileTest::TearDown();
    }

    // Course 5 of the database: START at 0 m, GATE at 10 m and FINISH at 20 m, lines of the
    // field from y = -10 m to 10 m.
    void AddCourseFive() {
        Exec(
            QStringLiteral("insert into AGILITY_TEST (AGL_ID, AGL_DESCRIPTION, AGL_ACTIVE, "
                           "AGL_MAX_DURATION_MS) values (5, 'Course', 1, 240000)"));
        Exec(
            QStringLiteral("insert into AGILITY_LINES values (5, 1, 'START', 0, 0, -10000, 0, "
                           "10000), (5, 2, 'GATE', 0, 10000, -10000, 10000, 10000), (5, 3, "
                           "'FINISH', 0, 20000, -10000, 20000, 10000)"));
        // Field lines with the same names and positions as the AGILITY_LINES rows.
        const std::pair<const char*, int32_t> gates[] = {
            {"START", 0}, {"GATE", 10000}, {"FINISH", 20000}};
        for (const auto& [name, x] : gates) {
            auto* line = dataset->Field()->NewVaruza<TqelFieldLineVaruza>();
            line->setName(QString::fromLatin1(name));
            line->setStartPoint(x, -10000);
            line->setEndPoint(x, 10000);
        }
    }

    std::unique_ptr<TqelDataset> dataset;
};

TEST_F(DatasetRebuildDatabase, AnalysisRunFillsTheSlotsAndTheFlagFollowsTheOutcome) {
    AddWalkers(*dataset, 2, 30);
    TqelTransponderData* tp = dataset->getTransponder(0);
    // A heartbeat every 500 ms over the whole 30 s, so heartbeat slots are filled.
    for (int32_t t = 0; t <= 30000; t += 500) {
        tp->AddHeartbeat(t, 500, 0);
    }
    // A lap added by hand; the rebuild detects laps again, and the count of 0 below shows this lap
    // is gone.
    tp->AddLap(1000);
    // Set beforehand so the test shows that a successful run clears the flag.
    dataset->setIndexesNeedsToRebuild(true);

    ASSERT_TRUE(dataset->rebuildIndexes(false, {}));
    EXPECT_FALSE(dataset->IndexesNeedsToRebuild());
    EXPECT_FALSE(tp->Calculation()->RecalculationNeeded()) << "finalised";
    EXPECT_EQ(tp->LapCount(), 0) << "laps detected again";
    // Slot q holds time q * 100 ms. Speed is stored in mm/s, and acceleration times 1000 only when
    // its magnitude is under 32, otherwise 0. Heartbeat is stored times 100.
    for (int32_t q = 1; q * 100 <= 30000; ++q) {
        const int32_t t = q * 100;
        const RqelSampleIdx10Hz slot = tp->Get10HzSlot(q);
        const double accel = tp->calcAcceleration(t);
        ASSERT_EQ(slot.FSpeedMMS(), Round(tp->calcSpeed(t, 0) * 1000)) << "slot " << q;
        ASSERT_EQ(slot.FAcceleration(), std::fabs(accel) < 32 ? Round(accel * 1000) : 0)
            << "slot " << q;
        ASSERT_EQ(slot.FHeartbeat(), Round(tp->calcHeartbeat(t, false) * 100)) << "slot " << q;
    }
    EXPECT_GT(tp->Get10HzSlot(100).FHeartbeat(), 0);
    // A steady walk: the 10 s window holds twice the 5 s one.
    const TqelMIPDistValue mip = tp->MIPDist1Hz(12);
    // A 5 s window at 2 m/s spans about 10 m, so value 0 exceeds 9000. Value 1 may differ from
    // twice that by 5 %.
    EXPECT_GT(mip.Value(0), 9000);
    EXPECT_NEAR(mip.Value(1), 2 * mip.Value(0), mip.Value(0) / 20);
    EXPECT_EQ(mip.Value(9), mip.Value(8)) << "both long windows hold the whole walk";

    const std::vector<uint8_t> sequential = IndexBytes(*dataset);
    dataset->setRebuildThreadCount(2);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_TRUE(IndexBytes(*dataset) == sequential);
    EXPECT_FALSE(dataset->IndexesNeedsToRebuild());
}

// An ice-hockey recording of walkers on a clock-driven game as a file holds it: the ice ends at
// X = 10 m, which the walkers pass after 15 s, 14.5 s and 14 s; the clock runs throughout.
QByteArray IceHockeyFile() {
    TqelDataset source;
    source.Field()->setSportType(sportIceHockey);
    // The box's x range ends at 10000, which is where the walkers leave the ice.
    source.Field()->setFieldBox({{-30000, 15000}, {10000, -15000}});
    // Marks where the recording type lies in the file.
    constexpr double kMarkPower = 61.5078125;
    source.setMaxPower(kMarkPower);
    AddWalkers(source, 3, 30);
    for (int32_t s = 0; s <= 30; ++s) {
        RqelClockSample sample;
        // One clock record per second from 0 to 30 s, so the clock runs for the whole walk.
        sample.SetValues(s * 1000, 1200 - s, 1, 0, 0, true);
        source.TimeOnIce()->AddRecord(sample);
    }
    QByteArray data = qel::test::StoredBytes(source);
    QByteArray mark(4, '\0');
    const double power = kMarkPower;
    mark.append(reinterpret_cast<const char*>(&power), sizeof(power));
    const qsizetype at = data.indexOf(mark);
    // A second search from at + 1 must fail, so the patch below has only one place it can go.
    EXPECT_EQ(data.indexOf(mark, at + 1), -1);
    if (at >= 0) {
        // The first of the four zero bytes is patched, after which the retrieved dataset reports
        // RecordingType 1.
        data[at] = 1;
    }
    return data;
}

// Each transponder's calculation block.
QList<QByteArray> CalculationBlocks(const TqelDataset& aDataset) {
    QList<QByteArray> blocks;
    for (int i = 0; i < aDataset.TransponderCount(); ++i) {
        // Each calculation's written block, so a comparison covers everything the calculation
        // stores.
        blocks.append(qel::test::WrittenBlock(*aDataset.getTransponder(i)->Calculation()));
    }
    return blocks;
}

TEST_F(DatasetRebuildDatabase, IceHockeyShiftsKeepPlayersOffTheIceOutOfTheZones) {
    TqeldbAnalyzeDef& definition = *dataset->AnalyzeDef();
    FillZones(definition.SpeedZonesAbsolute(), qel::kAbsoluteSpeedZones, qel::ZoneTableHigh);
    definition.setIcehockeyShiftsTransitionTime(500);
    definition.setIcehockeyShiftsTransitionDistanceIn(1000);
    definition.setIcehockeyShiftsTransitionDistanceOut(1000);
    // Zero means the retrieval succeeded.
    ASSERT_EQ(qel::test::RetrieveBytes(*dataset, IceHockeyFile()), 0);
    ASSERT_EQ(dataset->RecordingType(), 1);
    ASSERT_TRUE(dataset->TimeOnIce()->HasClockData());
    ASSERT_EQ(dataset->TransponderCount(), 3);
    ASSERT_TRUE(dataset->rebuildIndexes(false, {}));

    for (int i = 0; i < 3; ++i) {
        const TqelCalculation& calculation = *dataset->getTransponder(i)->Calculation();
        ASSERT_NE(calculation.SpeedInfo(), nullptr);
        const std::vector<RIcehockeyShift> shifts = qel::CopyIcehockeyShifts(&calculation);
        ASSERT_EQ(shifts.size(), 2u) << i;
        EXPECT_EQ(shifts[0].Direction, 0);
        EXPECT_EQ(shifts[1].Direction, 1);
        // The second shift begins as walker i leaves the ice at x = 10 m: 15000, 14500 and 14000
        // ms.
        EXPECT_NEAR(shifts[1].BeginTimeMS, 15000 - i * 500, 100) << i;
        // Only the steps on the ice, up to the way off, count in a speed zone; 30 s would
        // without the shifts.
        const int32_t zoneTime = calculation.SpeedInfo()->TotalTimeInMS();
        EXPECT_GT(zoneTime, shifts[1].BeginTimeMS) << i;
        // Zone time runs a little past the way off, but by no more than 1100 ms.
        EXPECT_LE(zoneTime, shifts[1].BeginTimeMS + 1100) << i;
        EXPECT_TRUE(dataset->getTransponder(i)->isOnIce(5000, 0, 0));
        EXPECT_FALSE(dataset->getTransponder(i)->isOnIce(20000, 0, 0));
    }

    const QList<QByteArray> sequential = CalculationBlocks(*dataset);
    dataset->setRebuildThreadCount(3);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_TRUE(CalculationBlocks(*dataset) == sequential);
}

// Course 5 of the database: START at 0 m, GATE at 10 m and FINISH at 20 m across the walk.
TEST_F(DatasetRebuildDatabase, CourseRunsComeOutEqualAndOutliveTheirDefinition) {
    AddCourseFive();
    AddWalkers(*dataset, 3, 30);
    // Links course 5 from the database into the dataset, so each walker gets one course run.
    dataset->AddAgilityDef(5);
    ASSERT_EQ(dataset->AgilityDefs()->Count(), 1);

    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    for (int i = 0; i < 3; ++i) {
        const TqelAgilityInfo& info = *dataset->getTransponder(i)->Calculation()->AgilityInfo();
        ASSERT_EQ(info.Count(), 1) << i;
        ASSERT_EQ(info.GetItem(0)->AgilityTests().size(), 1u) << i;
        EXPECT_EQ(info.GetItem(0)->AgilityTests()[0]->Crossings().size(), 2u) << i;
    }
    // The blocks carry no run number, which only the sequential run draws.
    const QList<QByteArray> sequential = CalculationBlocks(*dataset);
    dataset->setRebuildThreadCount(2);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_EQ(CalculationBlocks(*dataset), sequential);

    // Removing the definition leaves each run in place, but with null definition and line
    // pointers; the distance and the written block remain.
    dataset->RemoveAgilityDef(5);
    const TqelAgilityCalc& removed =
        *dataset->getTransponder(0)->Calculation()->AgilityInfo()->GetItem(0);
    ASSERT_EQ(removed.AgilityTests().size(), 1u);
    EXPECT_EQ(removed.AgilityTests()[0]->AgilityDef(), nullptr);
    EXPECT_GT(removed.AgilityTests()[0]->DistanceM(), 20);
    EXPECT_EQ(removed.AgilityTests()[0]->Crossings()[1]->Line(), nullptr);
    EXPECT_FALSE(qel::test::WrittenBlock(*dataset->getTransponder(0)->Calculation()).isEmpty());
}

TEST_F(DatasetRebuildDatabase, CancelFromAnotherThreadKeepsTheIndexesMarkedStale) {
    AddWalkers(*dataset, 6, 20);
    dataset->setIndexesNeedsToRebuild(false);
    {
        // The cancel arrives through the dataset itself from the locking thread, with no progress
        // display involved.
        CancelPartWay cancel(*dataset, [this] { dataset->DoCancelRebuild(nullptr); });
        EXPECT_FALSE(dataset->rebuildIndexes(true, {}));
    }
    ExpectLeadingRunRebuilt(*dataset);
    EXPECT_TRUE(dataset->IndexesNeedsToRebuild());
}

// A soccer match of four walkers, 1 and 2 at home, 3 and 4 away, with the ball changing
// teams: every step reads the possession while the rebuild tasks run side by side.
TEST_F(DatasetRebuildDatabase, SoccerPossessionGivesEqualBlocksSequentialAndParallel) {
    AddWalkers(*dataset, 4, 20);
    dataset->setSportType(sportSoccer);
    TqelGame* match = dataset->addGame(0, gameMatch, -1, QStringLiteral("Match"));
    // A single part covering 0 to 20000, the whole walk.
    match->AddPart(QString(), -1, 0, 20000, true);
    for (int32_t tpid = 1; tpid <= 4; ++tpid) {
        match->GetTeam(tpid <= 2 ? 0 : 1)->NewMember(tpid);
    }
    dataset->InitPlayerWithBallData(match);
    // The ball passes from 1 to 3 to 2, so home to away and back: two team changes, matching the
    // EventCount of 2.
    dataset->SetPlayerWithBall(1000, 4000, 1);
    dataset->SetPlayerWithBall(6000, 9000, 3);
    dataset->SetPlayerWithBall(12000, 15000, 2);
    dataset->AnalyseTeamPossession(match);
    ASSERT_EQ(dataset->EventCount(), 2);

    ASSERT_TRUE(dataset->rebuildIndexes(false, {}));
    const QList<QByteArray> sequential = CalculationBlocks(*dataset);
    dataset->setRebuildThreadCount(3);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_TRUE(CalculationBlocks(*dataset) == sequential);

    // The possession reaches the analyses: without it the blocks differ.
    dataset->InitPlayerWithBallData(match);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_FALSE(CalculationBlocks(*dataset) == sequential);
}

// Horses cantering towards +X at 2 m/s from different places, 50 samples a second with the
// accelerometer at rest (1 g) but for a hoof strike of 40 ms every 500 ms.
void AddRideSamples(TqelDataset& aDataset, int aCount, int32_t aSeconds) {
    constexpr int8_t kRestCounts = 56;
    constexpr int8_t kStrikeCounts = 127;
    // Telemetry IDs are turned on before any sample is added.
    aDataset.setUseTelemetryIDs(true);
    for (int i = 0; i < aCount; ++i) {
        TqelTransponderData* tp = aDataset.AddTransponder(100 + i, nullptr, 0);
        // One sample every 20 ms: 50 Hz, 1501 samples over 30 s.
        for (int32_t t = 0; t <= aSeconds * 1000; t += 20) {
            RqelLPMSample sample;
            sample.setAntennaID(static_cast<uint16_t>(100 + i));
            sample.setXinMM(-20000 + i * 1000 + t * 2);
            sample.setYinMM(3000);
            sample.setZinMM(1000);
            sample.setQuality(0x7800);
            sample.setTelemetryType(125);
            // Byte 29 alone switches between the two counts, while 30 and 31 stay 0. Horse i
            // strikes when (t + 60 i) mod 500 is under 40. For horse 1 that is t = 440 and 460,
            // but not 480.
            sample.bytes[29] =
                static_cast<uint8_t>((t + 60 * i) % 500 < 40 ? kStrikeCounts : kRestCounts);
            sample.bytes[30] = 0;
            sample.bytes[31] = 0;
            tp->AddSample(t, sample);
        }
    }
    aDataset.setDurationInMS(aSeconds * 1000);
}

// A ride over course 5 of the database (START at 0 m, the obstacle GATE at 10 m, FINISH at
// 20 m): impacts, gallops and jumps come out alike from one rebuild thread and from several.
TEST_F(DatasetRebuildDatabase, RideGivesEqualEquestrianBlocksSequentialAndParallel) {
    AddCourseFive();
    dataset->setSportType(sportEquestrian);
    TqeldbAnalyzeDef& definition = *dataset->AnalyzeDef();
    // Thresholds the gallop and jump detection reads from the analysis definition.
    definition.setGallopMinImpact(1.05);
    definition.setGallopMinDurationMS(30);
    definition.setGallopMinThresholdMS(50);
    definition.setGallopMinDistObstacleMM(500);
    AddRideSamples(*dataset, 3, 30);
    dataset->AddAgilityDef(5);

    ASSERT_TRUE(dataset->rebuildIndexes(false, {}));
    for (int i = 0; i < 3; ++i) {
        const TqelTransponderData& tp = *dataset->getTransponder(i);
        const TqelEquestrianInfo* equestrian = tp.Calculation()->EquestrianInfo();
        ASSERT_NE(equestrian, nullptr) << i;
        // A gallop per stride over the 30 s, and the obstacle jumped once.
        EXPECT_GE(tp.calcNumberGallops(0, 30000), 50) << i;
        int flights = 0;
        for (const auto& item : equestrian->List()) {
            flights += item->DataType() == imtFlight;
        }
        // Only the GATE obstacle at 10 m is jumped, hence one flight per horse.
        EXPECT_EQ(flights, 1) << i;
    }
    const QList<QByteArray> sequential = CalculationBlocks(*dataset);
    dataset->setRebuildThreadCount(3);
    ASSERT_TRUE(dataset->rebuildIndexes(true, {}));
    EXPECT_TRUE(CalculationBlocks(*dataset) == sequential);
}

}  // namespace
