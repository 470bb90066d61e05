// The game clock read pair by pair into a clock-based match, its periods, clock and goal events
// and goal markers, as the live update and the full run make them.

#include <gtest/gtest.h>

#include <QBuffer>
#include <initializer_list>

#include "allocation_counter.h"
#include "analysis/calculation_block_bytes.h"
#include "analysis/framework/calculation.h"
#include "model/blocks/clock_period_setting.h"
#include "model/blocks/time_on_ice.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"
#include "support/fake_dialogs.h"

namespace {

// The full period clock in seconds. SetUp asserts that the period setting yields it.
constexpr int32_t kClockFull = 1200;

RqelClockSample ClockReading(int32_t aTimeInMS, int32_t aGameTimeInS, int32_t aPeriod,
                             int32_t aHome = 0, int32_t aGuest = 0) {
    RqelClockSample sample;
    sample.SetValues(aTimeInMS, aGameTimeInS, aPeriod, aHome, aGuest, false);
    return sample;
}

// Any kind other than the four clock kinds prints as its number, so an unexpected kind is visible
// in a failed comparison.
QString ClockKindName(TqelEventKind aKind) {
    switch (aKind) {
        case evkGoal:
            return QStringLiteral("goal");
        case evkClockRunning:
            return QStringLiteral("running");
        case evkClockStopped:
            return QStringLiteral("stopped");
        case evkPause:
            return QStringLiteral("pause");
        default:
            return QString::number(int(aKind));
    }
}

// The clock's events as "<labels> <kind> <start>-<end>", in list order.
QStringList ClockEvents(const TqelDataset& aDataset) {
    QStringList lines;
    for (int32_t i = 0; i < aDataset.EventCount(); ++i) {
        const TqelEvent& event = *aDataset.GetEvent(i);
        // Only events from the clock's source are listed, so own events, such as the "Own" goal in
        // the full run, are left out.
        if (event.Source() == TqelTimeOnIce::ClockEventSource) {
            lines << QStringLiteral("%1 %2 %3-%4")
                         .arg(event.Labels().join(u'|'), ClockKindName(event.EventKind()))
                         .arg(event.TimeStart())
                         .arg(event.TimeEnd());
        }
    }
    return lines;
}

// Every game as "match <begin>-<end>" (clock-based) or "game ..." with its periods after it.
QStringList ClockGames(const TqelDataset& aDataset) {
    QStringList lines;
    for (int32_t g = 0; g < aDataset.GameCount(); ++g) {
        const TqelGame& game = *aDataset.getGame(g);
        lines << QStringLiteral("%1 %2-%3")
                     .arg(game.ClockBasedGame() ? QStringLiteral("match") : QStringLiteral("game"))
                     .arg(game.BeginTimeInMS())
                     .arg(game.EndTimeInMS());
        // Index 0 is not listed; the expected lines name the parts from Period 1 on.
        for (int32_t p = 1; p < game.PartCount(); ++p) {
            const TqelGamePart& part = *game.GetPart(p);
            lines << QStringLiteral("%1 #%2 %3-%4")
                         .arg(part.PartName())
                         .arg(part.ID())
                         .arg(part.BeginTimeInMS())
                         .arg(part.EndTimeInMS());
        }
    }
    return lines;
}

// Every marker as "<type> <symbol> <time> <description>".
QStringList ClockMarkers(const TqelDataset& aDataset) {
    QStringList lines;
    for (int32_t i = 0; i < aDataset.MarkerCount(); ++i) {
        const TqelMarker& marker = *aDataset.getMarker(i);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(marker.MarkerType())
                     .arg(marker.Symbol())
                     .arg(marker.TimeposInMS())
                     .arg(marker.Description());
    }
    return lines;
}

class ClockInterpretation : public ::testing::Test {
protected:
    void SetUp() override {
        // Declaration order matters here: period is built before dataset, and clock binds to
        // dataset's clock, so it must be declared after dataset.
        ASSERT_EQ(clock.PeriodDurationInSec(), uint32_t{kClockFull});
        dataset.setDurationInMS(600000);
    }

    // Takes the readings in and runs the live update once.
    void Feed(std::initializer_list<RqelClockSample> aReadings) {
        for (const RqelClockSample& reading : aReadings) {
            clock.AddRecord(reading);
        }
        clock.UpdateClock();
    }

    qel::test::ClockPeriodSetting period{kClockFull};
    TqelDataset dataset;
    TqelTimeOnIce& clock = *dataset.TimeOnIce();
};

// The running event begins at 60000, one second before the 61000 reading at full-1. The readings
// at 63000 and 70000 are 7 s apart, so that pair stays unread until 71000 arrives. Then the
// running event ends at 63500 and a stop spans 63500-69500, both 500 ms inside the readings.
TEST_F(ClockInterpretation, AMidPeriodStopEndsAndRestartsTheRunningClock) {
    // The first period starts from a full clock after a minute's wait; a = 63000.
    Feed({ClockReading(1000, kClockFull, 1), ClockReading(61000, kClockFull - 1, 1),
          ClockReading(62000, kClockFull - 2, 1), ClockReading(63000, kClockFull - 3, 1)});
    // b, more than 2.6 s after a: the pair a, b waits for a later reading.
    Feed({ClockReading(70000, kClockFull - 4, 1)});
    EXPECT_EQ(ClockEvents(dataset), QStringList{"Clock running running 60000-61500"});
    // A second UpdateClock with no new readings must not allocate. This checks that the update
    // does no work once every readable pair is used.
    const int64_t allocations = qel::bench::AllocationCount();
    clock.UpdateClock();
    EXPECT_EQ(qel::bench::AllocationCount(), allocations) << "nothing new, nothing allocated";

    // c, a second after b.
    Feed({ClockReading(71000, kClockFull - 5, 1)});
    EXPECT_EQ(ClockEvents(dataset), (QStringList{"Clock running running 60000-63500",
                                                 "Clock stopped stopped 63500-69500"}));

    Feed({ClockReading(72000, kClockFull - 6, 1)});
    EXPECT_EQ(ClockEvents(dataset),
              (QStringList{"Clock running running 60000-63500", "Clock stopped stopped 63500-69500",
                           "Clock running running 69500-71500"}));
    // Until FinalizeProcess the match and period both stand at their begin, 60000.
    EXPECT_EQ(ClockGames(dataset), (QStringList{"match 60000-60000", "Period 1 #1 60000-60000"}))
        << "the start from a full clock opens the first period and moves the match's begin";
    ASSERT_EQ(dataset.GameCount(), 1);
    EXPECT_TRUE(dataset.getGame(0)->Initialized());

    // FinalizeProcess closes the last running event, the period and the match at the last reading,
    // 72000.
    clock.FinalizeProcess();
    EXPECT_EQ(ClockGames(dataset), (QStringList{"match 60000-72000", "Period 1 #1 60000-72000"}));
    EXPECT_EQ(ClockEvents(dataset).last(), "Clock running running 69500-72000");
}

// The clock reaches 0 at 63000, so the running event ends exactly there, with no 500 ms edge. It
// stays stopped until period 2 is set up at 65000.
TEST_F(ClockInterpretation, APeriodRunsDownAndTheNextOneStartsAfterAPause) {
    Feed({ClockReading(1000, kClockFull, 1), ClockReading(61000, kClockFull - 1, 1),
          ClockReading(62000, 1, 1), ClockReading(63000, 0, 1),
          // Set up for the next period, then a minute's wait before it starts.
          ClockReading(65000, kClockFull, 2), ClockReading(125000, kClockFull - 1, 2)});
    EXPECT_EQ(ClockEvents(dataset), (QStringList{"Clock running running 60000-63000",
                                                 "Clock stopped stopped 63000-65000"}))
        << "no 500 ms edges after a 0 reading";
    EXPECT_EQ(ClockGames(dataset), (QStringList{"match 60000-63000", "Period 1 #1 60000-63000",
                                                "Period 2 #2 65000-65000"}));

    // Once the 125000 reading at full-1 is paired with 126000, period 2 is seen to start at
    // 124000. The stop between periods becomes a pause, 63000-124000, and period 2's begin moves
    // from 65000 to 124000.
    Feed({ClockReading(126000, kClockFull - 2, 2)});
    EXPECT_EQ(ClockEvents(dataset),
              (QStringList{"Clock running running 60000-63000", "Pause pause 63000-124000",
                           "Clock running running 124000-125500"}));
    EXPECT_EQ(ClockGames(dataset), (QStringList{"match 60000-63000", "Period 1 #1 60000-63000",
                                                "Period 2 #2 124000-124000"}))
        << "only the first period's start moves the match's begin";
}

// The score of 1 already present at the first reading gives no goal. Only rises between readings
// do: home at 2000 and guest at 3000. Each goal's marker text puts the home score first. The own
// marker keeps index 0 and its pointer.
TEST_F(ClockInterpretation, GoalsGiveEventsAndMarkersWithTheHomeScoreFirst) {
    TqelMarker* own = dataset.addMarker(500, QStringLiteral("Kick-off"), 0, 0, QString());
    Feed({ClockReading(1000, 900, 1, 1, 0), ClockReading(2000, 899, 1, 2, 0),
          ClockReading(3000, 898, 1, 2, 1), ClockReading(4000, 897, 1, 2, 1)});
    EXPECT_EQ(ClockEvents(dataset),
              (QStringList{"Goal home goal 2000-2000", "Goal guest goal 3000-3000"}));
    EXPECT_EQ(ClockMarkers(dataset), (QStringList{"0 0 500 Kick-off", "6 26 2000 Home: 2 - 0",
                                                  "6 26 3000 Visitor: 2 - 1"}));
    EXPECT_EQ(dataset.getMarker(0), own);
}

// The home goal at 2000 lies in the pair that fails under the failing allocations.
TEST_F(ClockInterpretation, APairThatRaisesIsNotReadAgain) {
    for (const RqelClockSample& reading :
         {ClockReading(1000, 900, 1), ClockReading(2000, 899, 1, 1),
          ClockReading(3000, 898, 1, 1)}) {
        clock.AddRecord(reading);
    }
    {
        // Allocations fail only inside this scope, so the later Feed runs normally.
        qel::bench::ScopedFailingAllocations failing;
        EXPECT_THROW(clock.UpdateClock(), std::bad_alloc);
    }
    // The goal does not appear afterwards, while later pairs still make the match. A pair that
    // throws counts as read and is not retried.
    Feed({ClockReading(4000, 897, 1, 1)});
    EXPECT_EQ(ClockEvents(dataset), QStringList()) << "the goal's pair failed once, for good";
    EXPECT_EQ(dataset.GameCount(), 1) << "the next pairs are read";
}

// The period falls from 3 to 1, so a second match opens and the first ends at the 2000 reading.
// Transponders 0 and 2 are athletes; transponder 1 is the ball.
TEST_F(ClockInterpretation, APeriodFallingBackStartsANewMatchWithTheAthletesAtHome) {
    for (uint16_t antenna : {21, 22, 23}) {
        dataset.AddTransponder(antenna, nullptr, 0);
    }
    dataset.getTransponder(1)->setRole(roleBall);
    Feed({ClockReading(1000, 500, 3), ClockReading(2000, 499, 3), ClockReading(5000, 800, 1),
          ClockReading(6000, 799, 1)});
    ASSERT_EQ(dataset.GameCount(), 2);
    EXPECT_EQ(dataset.getGame(0)->EndTimeInMS(), 2000);
    for (int32_t g = 0; g < 2; ++g) {
        const TqelGame& match = *dataset.getGame(g);
        EXPECT_TRUE(match.ClockBasedGame());
        ASSERT_EQ(match.TeamCount(), 2);
        // Team 0 gets both athletes and team 1 stays empty, in each of the two matches.
        EXPECT_EQ(match.GetTeam(0)->MemberCount(), 2) << "every transponder but the ball";
        for (int32_t athlete : {0, 2}) {
            EXPECT_NE(
                match.GetTeam(0)->GetMemberByTransponderID(dataset.getTransponder(athlete)->TPid()),
                nullptr);
        }
        EXPECT_EQ(match.GetTeam(1)->MemberCount(), 0);
    }
    {
        qel::ModelLockGuard lock(&dataset);
        // The clock follows the newest match, game 1.
        EXPECT_EQ(clock.Game(), dataset.getGame(1));
    }
}

// Deleting the period part clears the clock's part pointer.
TEST_F(ClockInterpretation, DeletingTheMatchOrItsPeriodBetweenUpdatesStartsAnew) {
    Feed({ClockReading(1000, kClockFull, 1), ClockReading(61000, kClockFull - 1, 1),
          ClockReading(62000, kClockFull - 2, 1)});
    ASSERT_NE(clock.GamePart(), nullptr);
    TqelGame* match = clock.Game();
    match->DeletePart(clock.GamePart()->ID());
    EXPECT_EQ(clock.GamePart(), nullptr);
    // The period stops at 0 and is set up again: a new part for period 2 is found or added.
    Feed({ClockReading(63000, 0, 1), ClockReading(64000, kClockFull, 2),
          ClockReading(65000, kClockFull, 2, 1)});
    // The stop at 0 and the set-up of period 2 do not make a new part while the match has lost its
    // period.
    EXPECT_EQ(clock.GamePart(), nullptr) << "no period to set up without one";

    dataset.deleteGame(match);
    EXPECT_EQ(clock.Game(), nullptr);
    // The match is deleted, so the next update makes a new one. It becomes the only game and the
    // clock's game, and FinalizeProcess ends it at the 66000 reading.
    Feed({ClockReading(66000, kClockFull - 1, 2, 1)});
    ASSERT_EQ(dataset.GameCount(), 1);
    EXPECT_NE(dataset.getGame(0), nullptr);
    EXPECT_EQ(clock.Game(), dataset.getGame(0));
    clock.FinalizeProcess();
    EXPECT_EQ(dataset.getGame(0)->EndTimeInMS(), 66000);
}

// --- The full run ---

using qel::test::PositionSample;

// Two athletes and a ball with a position every 100 ms over the recording, and a clock of two
// periods: the first with a stop, a restart and a goal, then a pause before the second.
class ClockFullRun : public ClockInterpretation {
protected:
    void SetUp() override {
        ClockInterpretation::SetUp();
        dataset.setDurationInMS(kDurationMS);
        // Each transponder's id is set to its antenna number and gets a sample every 100 ms, from
        // 0 to 260000 inclusive.
        for (uint16_t antenna : {31, 32, 33}) {
            TqelTransponderData* tp = dataset.AddTransponder(antenna, nullptr, 0);
            tp->setTPid(antenna);
            for (int32_t t = 0; t <= kDurationMS; t += 100) {
                tp->AddSample(t, PositionSample(1000, 0, antenna));
            }
        }
        dataset.getTransponder(2)->setRole(roleBall);
        // The readings are 1 at a full clock, 120 counting down from 60000 to 179000, then 8 more,
        // giving 129 in total (kClockSamples). The 11 s gap from 179000 to 190000 gives the stop.
        // The 192000 reading brings the home goal, 194000 reaches 0, and period 2 starts at
        // 255000, one second before its 256000 reading at full-1.
        clock.AddRecord(ClockReading(1000, kClockFull, 1));
        for (int32_t k = 1; k <= 120; ++k) {
            clock.AddRecord(ClockReading(60000 + (k - 1) * 1000, kClockFull - k, 1));
        }
        for (const RqelClockSample& reading :
             {ClockReading(190000, kClockFull - 121, 1), ClockReading(191000, kClockFull - 122, 1),
              ClockReading(192000, kClockFull - 123, 1, 1), ClockReading(193000, 1, 1, 1),
              ClockReading(194000, 0, 1, 1), ClockReading(196000, kClockFull, 2, 1),
              ClockReading(256000, kClockFull - 1, 2, 1),
              ClockReading(257000, kClockFull - 2, 2, 1)}) {
            clock.AddRecord(reading);
        }
    }

    uint32_t StatusAt(int32_t aTransponder, int32_t aTimeInMS) {
        TqelTransponderData* tp = dataset.getTransponder(aTransponder);
        // The low four bits of the sample's val1 hold the status that the cases compare with ldsOK
        // and ldsInvalidated.
        return tp->GetSample(tp->getSampleIndex(aTimeInMS)).val1() & 0xF;
    }

    // Gives the transponder's calculation one shift record off the ice over (begin, end].
    void OffIceShift(int32_t aTransponder, int32_t aBeginMS, int32_t anEndMS) {
        QByteArray block = qel::test::EmptyBlock(151);
        const qsizetype shiftsPresence = block.size() - 1 - 8;
        FieldBytes shifts;
        shifts.i32(1).i32(1).i32(1).i32(aBeginMS).i32(0).i32(anEndMS - aBeginMS).i32(0);
        block = block.left(shiftsPresence) + QByteArray(1, 1) + shifts.data() +
                block.mid(shiftsPresence + 1);
        QBuffer buffer(&block);
        buffer.open(QIODevice::ReadOnly);
        qel::BinaryReader reader(buffer);
        dataset.getTransponder(aTransponder)->Calculation()->ReadFromStream(reader, 151);
    }

    static constexpr int32_t kDurationMS = 260000;
    static constexpr int32_t kClockSamples = 129;
    const QStringList expectedEvents{
        "Clock running running 59000-179500",  "Clock stopped stopped 179500-189500",
        "Clock running running 189500-194000", "Goal home goal 192000-192000",
        "Pause pause 194000-255000",           "Clock running running 255000-257000"};
    // The "game 0-0" line is the own exercise game that the first test adds before running.
    const QStringList expectedGames{"game 0-0", "match 59000-257000", "Period 1 #1 59000-194000",
                                    "Period 2 #2 255000-257000"};
};

// The own game, event and marker must survive both runs. The clock's matches and events are
// replaced each run with equal content but new ids, and each run sends one refresh selection.
TEST_F(ClockFullRun, RunningTwiceLeavesTheSameObjectsWithNewIds) {
    dataset.addGame(0, gameExercise, -1, QStringLiteral("Warm-up"));
    dataset.AddEvent(0, 5000, 6000, 0, 0, QStringLiteral("Own"), 0, 0, evkGoal);
    dataset.addMarker(500, QStringLiteral("Kick-off"), 0, 0, QString());
    qel::test::SignalLog log;
    qel::test::LoggingSubscriber subscriber(QStringLiteral("S"), log);
    dataset.subscribeToSignals(&subscriber);
    const QString refresh = QStringLiteral("S selected %1 -1").arg(int(itemEvent));

    qel::test::FakeProgress first;
    clock.CalculateClockData(first, false);
    EXPECT_EQ(ClockEvents(dataset), expectedEvents);
    EXPECT_EQ(ClockGames(dataset), expectedGames);
    const QStringList markers{"0 0 500 Kick-off", "6 26 192000 Home: 1 - 0"};
    EXPECT_EQ(ClockMarkers(dataset), markers);
    // Six clock events plus the own event.
    EXPECT_EQ(dataset.EventCount(), expectedEvents.size() + 1) << "the own event stays";
    EXPECT_EQ(log.Take().filter(refresh).size(), 1);
    const int32_t firstMatchID = dataset.getGame(1)->ID();
    const int32_t firstEventID = dataset.GetEvent(1)->ID();

    qel::test::FakeProgress second;
    clock.CalculateClockData(second, false);
    EXPECT_EQ(ClockEvents(dataset), expectedEvents);
    EXPECT_EQ(ClockGames(dataset), expectedGames);
    EXPECT_EQ(ClockMarkers(dataset), markers);
    EXPECT_NE(dataset.getGame(1)->ID(), firstMatchID);
    EXPECT_NE(dataset.GetEvent(1)->ID(), firstEventID);
    EXPECT_EQ(log.Take().filter(refresh).size(), 1);
    dataset.unsubscribeToSignals(&subscriber);

    EXPECT_EQ(second.captions, QStringList{"Analyzing clock data"});
    EXPECT_EQ(second.messages,
              (QStringList{"", "Restore positions", "Invalidate positions when player is off-field",
                           "Invalidate positions when clock is stopped"}));
    EXPECT_EQ(second.details, QStringList{""});
    EXPECT_TRUE(second.shown);
    const int64_t events = dataset.EventCount();
    // The four progress sections count 3 transponders, the 129 clock readings, 3 transponders
    // again and every event.
    ASSERT_EQ(second.sections.size(), 4u);
    const std::vector<std::pair<int64_t, int64_t>> sections{
        {3, 3}, {kClockSamples, kClockSamples}, {3, 3}, {events, events}};
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(second.sections[i].endPosition, sections[i].first) << i;
        EXPECT_EQ(second.sections[i].size, sections[i].second) << i;
    }
    EXPECT_EQ(second.level, 0);
    EXPECT_EQ(second.positions, (std::vector<int64_t>{0, 100}));
    // The ball has no off-ice step, so the shift step adds only 2 increments.
    EXPECT_EQ(second.increments, 3 + 2 + events) << "the ball is no step of the shifts";
}

TEST_F(ClockFullRun, PositionsAreRestoredThenSetAsideOffTheIceAndWhileTheClockStands) {
    // The earlier invalidation at 100000-110000 is undone by the restore step, so 105000 reads OK.
    dataset.InvalidatePositions(100000, 110000);
    OffIceShift(0, 20000, 30000);
    OffIceShift(2, 20000, 30000);
    qel::test::FakeProgress progress;
    clock.CalculateClockData(progress, false);

    struct Case {
        int32_t transponder;
        int32_t timeInMS;
        uint32_t status;
    };
    // Each invalidated span leaves out its begin and includes its end. The off-ice span spares the
    // ball, while the stopped clock (179500, 189500] and the pause (194000, 255000] apply to every
    // transponder.
    for (const Case& c :
         std::initializer_list<Case>{{0, 105000, ldsOK},          // restored
                                     {0, 20000, ldsOK},           // the shift's begin is left out
                                     {0, 20100, ldsInvalidated},  // off the ice
                                     {0, 30000, ldsInvalidated},  // to its end
                                     {0, 30100, ldsOK},           //
                                     {1, 25000, ldsOK},           // on the ice
                                     {2, 25000, ldsOK},           // a ball is never off the ice
                                     {1, 179500, ldsOK},  // the stopped clock's begin is left out
                                     {1, 179600, ldsInvalidated},  // clock stopped
                                     {2, 189500, ldsInvalidated},  // everybody, to its end
                                     {1, 189600, ldsOK},           // running again
                                     {0, 200000, ldsInvalidated},  // the pause
                                     {0, 255000, ldsInvalidated},  //
                                     {0, 255100, ldsOK}}) {
        EXPECT_EQ(StatusAt(c.transponder, c.timeInMS), c.status)
            << c.transponder << " at " << c.timeInMS;
    }
}

TEST_F(ClockFullRun, RefusalsChangeNothing) {
    qel::test::FakeProgress progress;
    clock.CalculateClockData(progress, false);
    const QStringList events = ClockEvents(dataset);
    // No own game was added here, so the match is game 0.
    const int32_t matchID = dataset.getGame(0)->ID();

    // Without a database nothing can be stored.
    qel::test::FakeProgress unstored;
    // The dataset was built without a database, so storing is refused.
    EXPECT_THROW(dataset.ClockDataToDatabase(unstored), qel::EClockDataRefused);
    // While recording the clock-based games cannot be deleted.
    dataset.setRecording(true);
    qel::test::FakeProgress recording;
    EXPECT_THROW(clock.CalculateClockData(recording, false), qel::EClockDataRefused);
    dataset.setRecording(false);

    // A refusal comes before the progress is shown or given any message. The clock events and the
    // match id stay unchanged.
    for (const qel::test::FakeProgress* refused : {&unstored, &recording}) {
        EXPECT_FALSE(refused->shown);
        EXPECT_TRUE(refused->messages.isEmpty());
    }
    EXPECT_EQ(ClockEvents(dataset), events);
    EXPECT_EQ(dataset.getGame(0)->ID(), matchID);
}

}  // namespace
