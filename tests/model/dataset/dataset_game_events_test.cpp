/*
 * Tests how a recording dataset turns web events into games, game parts and markers, how an event
 * GUID moves a stored time later on, and a group of dataset-wide edits. The GamePartEvents fixture
 * records one minute of samples whose 32-bit measurement counter wraps near its start, so an event
 * time can be given either as a wall-clock time or as a raw counter value. Cases read their result
 * back through DescribeGamesAndMarkers, which flattens markers and games into text lines.
 * MovedTimeStamps and DatasetWideEdits build datasets without recording and check time-stamp
 * moves, shifts, refused edits, telemetry recoding, vest changes and the ball-slot table, one test
 * reading it from a second thread.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <atomic>
#include <functional>
#include <limits>
#include <shared_mutex>
#include <thread>

#include "database/datasets/transponder_rows.h"
#include "database/prepare_recording.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/file/dataset_file_support.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "model/transponder/transponder_fixture.h"
#include "platform/exception.h"
#include "platform/guid_text.h"

namespace {

// TDateTime values count days as a double, so a dataset offset in ms becomes a day fraction by
// dividing by this.
constexpr double kEventMSPerDay = 86400000.0;
// Six seconds below the top of the measurement clock (0.1 ms in 32 bits): the recording wraps.
constexpr int64_t kWrapFirstTickMS = 429490000;
// Length of the fixture's recording: samples run from dataset time 0 up to this, so the duration
// ends here and later wall-clock event times clamp to it.
constexpr int32_t kEventDurationMS = 60000;
// Event types as HandleGamePartEvent reads them; the tests also send 3 and 254, which change
// nothing, and 255, which moves an existing marker by its GUID.
constexpr uint8_t kMarkerEvent = 0;
constexpr uint8_t kStartEvent = 1;
constexpr uint8_t kStopEvent = 2;

// The counter value of an LPM time in ms, as the 32-bit clock holds it.
uint32_t LPMUnits(int64_t aLPMTimeMS) {
    // Ten counter units per ms, then only the low 32 bits, so a time past the wrap reads small
    // again: dataset time 30000 is LPM time 429520000 ms, 4295200000 units, which masks to 232704.
    return static_cast<uint32_t>((aLPMTimeMS * 10) & 0xFFFFFFFF);
}

// The key fills both placeholders of one fixed GUID pattern, so equal keys give equal GUIDs and
// let a later event address an earlier game or marker; every caller passes a one-digit key.
QUuid EventGuid(int aKey) {
    return QUuid(QStringLiteral("{ABCDEF0%1-0000-4000-8000-00000000000%1}").arg(aKey));
}

// Markers as "marker <text> <time>", then games as "<name> [open] [b,e] [b,e) ..." with each
// part ended ("]") or open (")").
QStringList DescribeGamesAndMarkers(const TqelDataset& aDataset) {
    QStringList lines;
    // Markers come first in the dataset's index order, then one line per game, so an expected list
    // can check both in one comparison.
    for (int32_t i = 0; i < aDataset.MarkerCount(); ++i) {
        const TqelMarker* marker = aDataset.getMarker(i);
        lines
            << QStringLiteral("marker %1 %2").arg(marker->Description()).arg(marker->TimeposInMS());
    }
    for (int32_t g = 0; g < aDataset.GameCount(); ++g) {
        const TqelGame* game = aDataset.getGame(g);
        // A game not yet ended gets the suffix open; its parts follow in part order.
        QString line = game->Name() + (game->GameIsEnded() ? QString() : QStringLiteral(" open"));
        for (int32_t p = 0; p < game->PartCount(); ++p) {
            const TqelGamePart* part = game->GetPart(p);
            // Each part shows begin and end in ms and closes with ] when ended or ) when still
            // open, so a part just opened at 10 s reads [10000,10000).
            line += QStringLiteral(" [%1,%2%3")
                        .arg(part->BeginTimeInMS())
                        .arg(part->EndTimeInMS())
                        .arg(part->PartIsEnded() ? QStringLiteral("]") : QStringLiteral(")"));
        }
        lines << line;
    }
    return lines;
}

// A recording of a minute whose measurement clock wraps after six seconds: antennas 7 and 8
// are athletes, 9 the ball.
class GamePartEvents : public ::testing::Test {
protected:
    // Switches recording on, then feeds 61 rounds one second apart with one timestamp shared by
    // antennas 7, 8 and 9; the first round fixes the first tick at kWrapFirstTickMS and the last
    // lands at dataset time 60000, well past the counter's wrap about 6.7 s in.
    GamePartEvents() {
        // Captures each log line so the tests can count what the dataset reports about ignored
        // events.
        dataset.OnLogMessage = [this](const QString& aLine) { lines << aLine; };
        dataset.setRecording(true);
        RqelLPMSample sample = qel::test::PositionSample(1000, 2000);
        for (int64_t t = 0; t <= kEventDurationMS; t += 1000) {
            for (uint16_t antenna : {7, 8, 9}) {
                sample.setTimestamp(LPMUnits(kWrapFirstTickMS + t));
                sample.setAntennaID(antenna);
                dataset.recordLPMSample(sample);
            }
        }
        // The ball role can only be set once antenna 9's transponder exists, that is after its
        // samples; new exercises then leave it out of their team.
        dataset.GetTransponderByAtenna(9)->setRole(roleBall);
    }
    // Each test ends with recording switched off again.
    ~GamePartEvents() override { dataset.setRecording(false); }

    TDateTime WallClock(int64_t aDatasetTimeMS) const {
        // The dataset's start Timestamp plus the ms as a day fraction, so 10000 ms adds 10000 /
        // 86400000 days.
        return dataset.Timestamp() + static_cast<double>(aDatasetTimeMS) / kEventMSPerDay;
    }
    // Builds an event that carries only a wall-clock time derived from a dataset time; its LPM
    // time is not set here.
    RqelEventFromWeb AtWallClock(uint8_t aType, const char* aText, int aKey,
                                 int64_t aTimeMS) const {
        RqelEventFromWeb event;
        event.EventType = aType;
        event.EventText = QString::fromUtf8(aText);
        event.EventGUID = EventGuid(aKey);
        event.EventTime = WallClock(aTimeMS);
        return event;
    }
    // Builds an event that carries only a counter value: the dataset time plus the first tick,
    // through LPMUnits, so it wraps just as the samples did.
    static RqelEventFromWeb AtLPMTime(uint8_t aType, const char* aText, int aKey,
                                      int64_t aDatasetTimeMS) {
        RqelEventFromWeb event;
        event.EventType = aType;
        event.EventText = QString::fromUtf8(aText);
        event.EventGUID = EventGuid(aKey);
        event.EventLPMTime = LPMUnits(kWrapFirstTickMS + aDatasetTimeMS);
        return event;
    }

    // The clock and scopedClock are declared before the dataset, and members start in declaration
    // order, so the fake clock is installed before the dataset is built; Timestamp then comes from
    // this fixed time.
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 10, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelDataset dataset;
    QStringList lines;
};

TEST_F(GamePartEvents, RecordingWrapsAsTheEventsExpect) {
    // Checks the fixture before the event tests rely on it: one minute long, three transponders,
    // and the first tick in ms just below the wrap.
    ASSERT_EQ(dataset.DurationInMS(), kEventDurationMS);
    ASSERT_EQ(dataset.TransponderCount(), 3);
    ASSERT_EQ(dataset.FirstSampleTick(), kWrapFirstTickMS);
}

TEST_F(GamePartEvents, EventsMakeGamesPartsAndMarkers) {
    using Prepare = std::function<void()>;
    // Each case has a name for the trace, an optional step that builds games by hand, its events
    // in sending order and the flattened lines it expects.
    struct Case {
        const char* name;
        Prepare prepare;
        std::vector<RqelEventFromWeb> events;
        QStringList expected;
    };
    // Traces: in the existing-GUID case B's start at 20000 ends both parts of A there, and the
    // start with A's GUID at 30000 ends B and opens a part for A from 30000 while A keeps its
    // name; in the existing-name case the text a finds A regardless of case. Wall-clock times past
    // the duration clamp to 60000 and negative ones stay; a wall-clock time 100 years early is
    // dropped.
    const std::vector<Case> cases{
        {"start with a new name: part 0 and an open part 1 from t",
         nullptr,
         {AtWallClock(kStartEvent, "A", 1, 10000)},
         {"A open [10000,10000) [10000,10000)"}},
        {"start with an existing GUID ends its parts and every other game, opens a part",
         nullptr,
         {AtWallClock(kStartEvent, "A", 1, 10000), AtWallClock(kStartEvent, "B", 2, 20000),
          AtWallClock(kStartEvent, "renamed", 1, 30000)},
         {"A open [10000,20000] [10000,20000] [30000,30000)", "B [20000,30000] [20000,30000]"}},
        {"start with an existing name",
         nullptr,
         {AtWallClock(kStartEvent, "A", 1, 10000), AtWallClock(kStartEvent, "a", 3, 25000)},
         {"A open [10000,25000] [10000,25000] [25000,25000)"}},
        {"stop on a game with only part 0 adds part 1 from its begin",
         [this] { dataset.addGame(5000, gameExercise, -1, QStringLiteral("Plain")); },
         {AtWallClock(kStopEvent, "", 9, 30000)},
         {"Plain open [5000,30000] [5000,30000]"}},
        {"stop after an ended part adds a part from that end",
         nullptr,
         {AtWallClock(kStartEvent, "A", 1, 10000), AtWallClock(kStopEvent, "", 1, 20000),
          AtWallClock(kStopEvent, "", 1, 30000)},
         {"A open [10000,30000] [10000,20000] [20000,30000]"}},
        {"stop with every game ended and none of its GUID opens an exercise at the last end",
         [this] {
             // Builds A with both parts ending at 20000, the last end from which the new exercise
             // starts.
             dataset.HandleGamePartEvent(AtWallClock(kStartEvent, "A", 1, 10000));
             dataset.HandleGamePartEvent(AtWallClock(kStopEvent, "", 1, 20000));
             // Ending the game by hand leaves no open game, so a stop whose GUID matches nothing
             // has to open a new exercise.
             dataset.getGame(0)->setGameIsEnded(true);
         },
         {AtWallClock(kStopEvent, "Other", 2, 30000)},
         {"A [10000,20000] [10000,20000]", "Other open [20000,30000] [20000,30000]"}},
        {"stop without any game opens an exercise at 0",
         nullptr,
         {AtWallClock(kStopEvent, "Free", 2, 15000)},
         {"Free open [0,15000] [0,15000]"}},
        {"a marker is added, a second with its GUID updates it",
         nullptr,
         {AtWallClock(kMarkerEvent, "first", 4, 5000), AtWallClock(kMarkerEvent, "other", 5, 7000),
          AtWallClock(kMarkerEvent, "moved", 4, 9000)},
         {"marker moved 9000", "marker other 7000"}},
        {"an unknown type does nothing",
         nullptr,
         {AtWallClock(3, "x", 4, 5000), AtWallClock(254, "x", 4, 5000)},
         {}},
        {"with both times the LPM time wins",
         nullptr,
         {[] {
             RqelEventFromWeb event = AtLPMTime(kMarkerEvent, "both", 4, 12000);
             // EventTime is set to a value far from the recording, yet the marker lands at the LPM
             // time 12000.
             event.EventTime = 46000.5;
             return event;
         }()},
         {"marker both 12000"}},
        {"a wall-clock time past the duration is clamped, a negative one stays",
         nullptr,
         {AtWallClock(kMarkerEvent, "late", 4, 90000),
          AtWallClock(kMarkerEvent, "early", 5, -10000)},
         {"marker early -10000", "marker late 60000"}},
        {"an LPM time just after the wrap lands at its dataset time",
         nullptr,
         {AtLPMTime(kMarkerEvent, "wrapped", 4, 30000)},
         {"marker wrapped 30000"}},
        {"an LPM time just before the first tick stays negative",
         nullptr,
         {AtLPMTime(kMarkerEvent, "before", 4, -500)},
         {"marker before -500"}},
        {"no time is now, an LPM time is not clamped",
         nullptr,
         {[] {
              // An event with neither time set lands at the recording's current end, 60000; the
              // expected line shows it becomes a marker although EventType is not set here.
              RqelEventFromWeb event;
              event.EventText = QStringLiteral("now");
              event.EventGUID = EventGuid(4);
              return event;
          }(),
          AtLPMTime(kMarkerEvent, "ahead", 5, 70000)},
         {"marker now 60000", "marker ahead 70000"}},
        {"a wall-clock time 100 years early is ignored, 100 years late clamped",
         nullptr,
         {AtWallClock(kMarkerEvent, "past", 4, -36525LL * 86400000),
          AtWallClock(kMarkerEvent, "future", 5, 36525LL * 86400000)},
         {"marker future 60000"}},
    };
    // The fixture's dataset serves every case, so markers and games are cleared first while the
    // recorded samples and transponders stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataset.clearMarkers(255);
        dataset.clearGames();
        // prepare runs after the reset, so its games are the only ones present when the events
        // arrive.
        if (c.prepare) {
            c.prepare();
        }
        for (const RqelEventFromWeb& event : c.events) {
            dataset.HandleGamePartEvent(event);
        }
        // Compared per case; after the loop the whole table must have left exactly one log line
        // naming HandleGamePartEvent, so the unknown types 3 and 254 add no such line.
        EXPECT_EQ(DescribeGamesAndMarkers(dataset), c.expected);
    }
    // The ignored event says why.
    EXPECT_EQ(lines.filter(QStringLiteral("HandleGamePartEvent")).size(), 1)
        << lines.join(u'\n').toStdString();
}

// The web's event may reach the recording before the sample whose time it carries.
TEST(GamePartEventsBeforeTheFirstSample, AnEventAtAnLPMTimeLiesAtTheStart) {
    // No sample is ever recorded, so no first tick is set; an event at an LPM time then lies at
    // dataset time 0 and the game opens there.
    TqelDataset dataset;
    dataset.setRecording(true);
    RqelEventFromWeb start;
    start.EventType = kStartEvent;
    start.EventText = QStringLiteral("Rondo");
    start.EventGUID = EventGuid(1);
    start.EventLPMTime = LPMUnits(kWrapFirstTickMS);
    dataset.HandleGamePartEvent(start);
    EXPECT_EQ(DescribeGamesAndMarkers(dataset), QStringList{"Rondo open [0,0) [0,0)"});
    dataset.setRecording(false);
}

TEST_F(GamePartEvents, NewExerciseHoldsEveryAthleteInOneTeamWithItsGuid) {
    dataset.HandleGamePartEvent(AtWallClock(kStartEvent, "Drill", 1, 10000));
    ASSERT_EQ(dataset.GameCount(), 1);
    const TqelGame* game = dataset.getGame(0);
    EXPECT_EQ(game->GameType(), gameExercise);
    EXPECT_EQ(game->GUID(), EventGuid(1));
    ASSERT_EQ(game->TeamCount(), 1);
    // Antennas 7 and 8 form the exercise's single team; antenna 9 has the ball role, so its team
    // id at 10 s is -1.
    EXPECT_EQ(game->GetTeam(0)->MemberCount(), 2);
    TqelTransponderData* athlete = dataset.GetTransponderByAtenna(8);
    EXPECT_EQ(athlete->GetTeamID(10000), 0);
    EXPECT_EQ(dataset.GetTransponderByAtenna(9)->GetTeamID(10000), -1);
    // The dataset's last part is the open part 1 that the start created.
    EXPECT_EQ(dataset.LastPart(), game->GetPart(1));

    // The stop's rest time runs on with the recording.
    dataset.HandleGamePartEvent(AtWallClock(kStopEvent, "", 1, 50000));
    // After the stop at 50000 the rest time is the gap to the recording's end: 60000 minus 50000
    // gives 10000.
    dataset.updatePartsRestTime();
    EXPECT_EQ(game->GetPart(1)->RestTimeInMS(), 10000);
}

TEST_F(GamePartEvents, MoveEventGoesThroughTheGuidText) {
    dataset.HandleGamePartEvent(AtWallClock(kMarkerEvent, "m", 4, 5000));
    // Type 255 carries no text and moves the marker with GUID key 4 from 5000 to the event's time,
    // 8000.
    RqelEventFromWeb move = AtWallClock(255, "", 4, 8000);
    dataset.HandleGamePartEvent(move);
    EXPECT_EQ(DescribeGamesAndMarkers(dataset), QStringList{"marker m 8000"});
    // A move without a time lies before every 32-bit dataset time: nothing moves.
    move.EventTime = 0;
    dataset.HandleGamePartEvent(move);
    EXPECT_EQ(DescribeGamesAndMarkers(dataset), QStringList{"marker m 8000"});
}

// Not recording: a dataset of an hour from a known wall-clock time, one game with parts
// [0, 10 s] and [15 s, 20 s], where the end of the first part and the begin of the second
// share a GUID.
class MovedTimeStamps : public ::testing::Test {
protected:
    // Parts are added as ended with begin and end in ms; the shared GUID sits on the first part's
    // end and the second part's begin, so one text could address either boundary.
    MovedTimeStamps() {
        dataset.setDurationInMS(3600000);
        dataset.setTimestamp(EncodeDateTime(2026, 5, 4, 15, 0, 0, 0));
        // No recording and no fake clock here: Timestamp is set directly, so WallClock maps
        // dataset times exactly.
        game = dataset.addGame(0, gameExercise, -1, QStringLiteral("G"));
        first = game->AddPart(QString(), -1, 0, 10000, true);
        second = game->AddPart(QString(), -1, 15000, 20000, true);
        first->setEndGUID(shared);
        second->setBeginGUID(shared);
    }
    TDateTime WallClock(int64_t aDatasetTimeMS) const {
        return dataset.Timestamp() + static_cast<double>(aDatasetTimeMS) / kEventMSPerDay;
    }

    TqelDataset dataset;
    TqelGame* game = nullptr;
    TqelGamePart* first = nullptr;
    TqelGamePart* second = nullptr;
    QUuid shared = EventGuid(7);
};

TEST_F(MovedTimeStamps, SharedGuidMovesOnlyTheFirstBoundaryAndRestTimesFollow) {
    // Here a part's rest time is the gap to the next part: 15000 minus 10000 gives 5000, and the
    // last part has 0.
    ASSERT_EQ(first->RestTimeInMS(), 5000);
    ASSERT_EQ(second->RestTimeInMS(), 0);
    // The GUID matches two boundaries, yet only the first part's end moves, to 12000; its rest
    // time shrinks to 15000 minus 12000 = 3000.
    EXPECT_TRUE(dataset.ChangeEventTimeStamp(qel::GuidToString(shared), WallClock(12000)));
    EXPECT_EQ(first->EndTimeInMS(), 12000);
    EXPECT_EQ(second->BeginTimeInMS(), 15000);
    EXPECT_EQ(first->RestTimeInMS(), 3000);

    // The first part's begin moves the game's begin; an end past the duration is clamped.
    EXPECT_TRUE(
        dataset.ChangeEventTimeStamp(qel::GuidToString(first->BeginGUID()), WallClock(1000)));
    EXPECT_EQ(game->BeginTimeInMS(), 1000);
    // 5000000 ms lies past the one-hour duration, so the end clamps to 3600000 and the game's end
    // follows its last part.
    EXPECT_TRUE(
        dataset.ChangeEventTimeStamp(qel::GuidToString(second->EndGUID()), WallClock(5000000)));
    EXPECT_EQ(second->EndTimeInMS(), 3600000);
    EXPECT_EQ(game->EndTimeInMS(), 3600000);
}

TEST_F(MovedTimeStamps, MarkersComeFirstAndTheTextMustMatchExactly) {
    // The marker gets the same GUID text as the part boundaries, so the search order decides which
    // one moves.
    TqelMarker* marker = dataset.addMarker(500, QStringLiteral("m"), TqelMarker::PlainMarker, 0,
                                           qel::GuidToString(shared));
    const QString text = qel::GuidToString(shared);
    // Lower-cased text and an unknown GUID both return false and leave marker and part where they
    // were.
    EXPECT_FALSE(dataset.ChangeEventTimeStamp(text.toLower(), WallClock(2000)));
    EXPECT_FALSE(dataset.ChangeEventTimeStamp(QStringLiteral("{nothing}"), WallClock(2000)));
    EXPECT_EQ(marker->TimeposInMS(), 500);
    EXPECT_EQ(first->EndTimeInMS(), 10000);

    // The exact text moves only the marker; the first part's end with the same GUID stays at
    // 10000.
    EXPECT_TRUE(dataset.ChangeEventTimeStamp(text, WallClock(2000)));
    EXPECT_EQ(marker->TimeposInMS(), 2000);
    EXPECT_EQ(first->EndTimeInMS(), 10000);
    // A time so early that it leaves 32 bits moves nothing.
    EXPECT_FALSE(dataset.ChangeEventTimeStamp(text, WallClock(-30LL * 86400000)));
    EXPECT_EQ(marker->TimeposInMS(), 2000);
}

// Two transponders with samples every 100 ms over 10 s and a marker at 4 s.
class DatasetWideEdits : public ::testing::Test {
protected:
    DatasetWideEdits() {
        for (TqelTransponderData* tp : {first, second}) {
            // 101 samples per transponder, 0 to 10000 ms in steps of 100, with x moving along with
            // time.
            for (int32_t t = 0; t <= 10000; t += 100) {
                tp->AddSample(t, qel::test::PositionSample(10000 + t, 5000));
            }
        }
        dataset.setDurationInMS(10000);
        dataset.addMarker(4000, QStringLiteral("m"), TqelMarker::PlainMarker, 0, QString());
    }
    // First and last sample times of first, then of second: four values in all.
    std::vector<int32_t> FirstAndLastTimes() const {
        std::vector<int32_t> times;
        for (TqelTransponderData* tp : {first, second}) {
            times.push_back(tp->GetSampleTimeInMS(0));
            times.push_back(tp->GetSampleTimeInMS(tp->SampleCount() - 1));
        }
        return times;
    }

    TqelDataset dataset;
    // Declared after dataset, so these initialisers run on a built dataset before the constructor
    // body adds samples.
    TqelTransponderData* first = dataset.AddTransponder(7, nullptr, 0);
    TqelTransponderData* second = dataset.AddTransponder(8, nullptr, 0);
};

TEST_F(DatasetWideEdits, ChangeTimeStampShiftsEveryTransponderAndTheDurationOnly) {
    // A shift of 0 changes nothing; 5000 moves every sample of both transponders by 5000 ms and
    // the duration from 10000 to 15000, while the marker stays at 4000.
    dataset.ChangeTimeStamp(0);
    EXPECT_EQ(FirstAndLastTimes(), (std::vector<int32_t>{0, 10000, 0, 10000}));
    EXPECT_EQ(dataset.DurationInMS(), 10000);

    dataset.ChangeTimeStamp(5000);
    EXPECT_EQ(FirstAndLastTimes(), (std::vector<int32_t>{5000, 15000, 5000, 15000}));
    EXPECT_EQ(dataset.DurationInMS(), 15000);
    EXPECT_EQ(dataset.getMarker(0)->TimeposInMS(), 4000);
}

TEST_F(DatasetWideEdits, AForwardShiftKeepsTheHeartRatesUpToTheNewEnd) {
    // Beats per minute in the high data byte, one beat a second over the 10 s.
    constexpr uint8_t kRateType = 56;
    dataset.setUseTelemetryIDs(true);
    dataset.setHeartbeatInterval(2000);
    for (int32_t t = 0; t <= 10000; t += 1000) {
        // 100 shifted left by 8 puts 100 in the high byte; one entry per second from 0 to 10000.
        first->AddHeartbeat(t, 100 << 8, kRateType);
    }
    ASSERT_DOUBLE_EQ(first->getHeartbeatValue(9000, false), 100);

    // After the shift the beats run from 5000 to 15000, so rates read 100 up to the new end,
    // including 11000 and 14000 beyond the old one.
    dataset.ChangeTimeStamp(5000);
    for (int32_t t : {6000, 10000, 11000, 14000, 15000}) {
        EXPECT_DOUBLE_EQ(first->getHeartbeatValue(t, false), 100) << t;
    }
}

TEST_F(DatasetWideEdits, RefusedShiftsChangeNothing) {
    // The duration would fall below 0.
    EXPECT_THROW(dataset.ChangeTimeStamp(-10001), qel::ESampleEditRefused);
    // The second transponder cannot hold the shifted time: the first must not have moved.
    second->AddSample(TqelTransponderData::MaxSampleTimeInMS - 1000,
                      qel::test::PositionSample(1, 1));
    // The max sample time minus 1000, shifted by 2000, exceeds the limit, so the shift is refused
    // as a whole: first still spans 0 to 10000 and the duration stays.
    EXPECT_THROW(dataset.ChangeTimeStamp(2000), qel::ESampleRefused);
    EXPECT_EQ(FirstAndLastTimes()[0], 0);
    EXPECT_EQ(FirstAndLastTimes()[1], 10000);
    EXPECT_EQ(FirstAndLastTimes()[2], 0);
    EXPECT_EQ(dataset.DurationInMS(), 10000);

    dataset.setRecording(true);
    // While recording, the shift and the telemetry recoding are both refused, and UseTelemetryIDs
    // stays false.
    EXPECT_THROW(dataset.ChangeTimeStamp(1000), qel::ESampleEditRefused);
    EXPECT_THROW(dataset.ForceTelemetryToSwissTiming(), qel::ESampleEditRefused);
    EXPECT_EQ(FirstAndLastTimes()[0], 0);
    EXPECT_FALSE(dataset.UseTelemetryIDs());
    dataset.setRecording(false);
}

TEST_F(DatasetWideEdits, ForceTelemetryToSwissTimingRecodesEveryTransponder) {
    for (TqelTransponderData* tp : {first, second}) {
        // Two telemetry samples per transponder after the position samples; their types are read
        // back before and after the recoding.
        tp->AddSample(10100, qel::test::TelemetrySample(0x3D, 512));
        tp->AddSample(10200, qel::test::TelemetrySample(0x3F, 511));
    }
    // Both transponders got the same samples, so first's last heartbeat index also serves for
    // second.
    const int32_t last = first->HeartbeatCount() - 1;
    ASSERT_GE(last, 1);
    ASSERT_EQ(first->HeartbeatSample(last).TelemetryType(), 0x3F);
    // Sets UseTelemetryIDs and rewrites the types of both added samples on both transponders to
    // 0x3C.
    dataset.ForceTelemetryToSwissTiming();
    EXPECT_TRUE(dataset.UseTelemetryIDs());
    for (TqelTransponderData* tp : {first, second}) {
        EXPECT_EQ(tp->HeartbeatSample(last - 1).TelemetryType(), 0x3C);
        EXPECT_EQ(tp->HeartbeatSample(last).TelemetryType(), 0x3C);
    }
}

TEST_F(DatasetWideEdits, VestChangeCopiesTheAthleteToTheNewVest) {
    first->setVestID(QStringLiteral("V1"));
    second->setVestID(QStringLiteral("V2"));
    first->setAthleteName(QStringLiteral("Anna"));
    first->setAthleteCategory(QStringLiteral("U19"));
    first->setAthleteMaxHeartbeat(201);
    first->setAthleteMaxSpeed(9.5);
    first->setAthleteMaxAcceleration(4.5);
    first->setAthleteMaxDeceleration(-5.5);
    first->setAthleteMaxPowerWkg(21);
    first->setAthleteHeight(1.81);
    first->setAthleteWeight(72);
    first->setAthleteFTP(300);
    first->setAthleteFTPtime(1200);
    first->setAthleteColor(0x123456);
    first->setAthletePreferredArm(1);
    first->setShirtNumber(10);
    first->DBTransponder().setPlrID(44);
    // The second transponder's own name and shirt are kept to show what is taken over and what is
    // not.
    const QString nameBefore = second->AthleteName();
    const int32_t shirtBefore = second->ShirtNumber();
    ASSERT_NE(nameBefore, QStringLiteral("Anna"));
    ASSERT_NE(shirtBefore, 10);

    // The old vest missing: nothing to take over.
    dataset.ChangeAthletesVest(QStringLiteral("V9"), QStringLiteral("V2"));
    EXPECT_EQ(second->AthleteName(), nameBefore);
    // Vests compare exactly.
    dataset.ChangeAthletesVest(QStringLiteral("v1"), QStringLiteral("V2"));
    EXPECT_EQ(second->AthleteName(), nameBefore);

    // With an exact V1 match, every field set above except the shirt number reaches V2's
    // transponder, and the player id shows both in DBTransponder and through PlayerID.
    dataset.ChangeAthletesVest(QStringLiteral("V1"), QStringLiteral("V2"));
    EXPECT_EQ(second->AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(second->AthleteCategory(), QStringLiteral("U19"));
    EXPECT_EQ(second->AthleteMaxHeartbeat(), 201);
    EXPECT_DOUBLE_EQ(second->AthleteMaxSpeed(), 9.5);
    EXPECT_DOUBLE_EQ(second->AthleteMaxAcceleration(), 4.5);
    EXPECT_DOUBLE_EQ(second->AthleteMaxDeceleration(), -5.5);
    EXPECT_DOUBLE_EQ(second->AthleteMaxPowerWkg(), 21);
    EXPECT_DOUBLE_EQ(second->AthleteHeight(), 1.81);
    EXPECT_DOUBLE_EQ(second->AthleteWeight(), 72);
    EXPECT_DOUBLE_EQ(second->AthleteFTP(), 300);
    EXPECT_EQ(second->AthleteFTPtime(), 1200);
    EXPECT_EQ(second->AthleteColor(), 0x123456u);
    EXPECT_EQ(second->AthletePreferredArm(), 1);
    EXPECT_EQ(second->DBTransponder().PlrID(), 44);
    EXPECT_EQ(second->PlayerID(), 44);
    // Not in the list: the shirt stays.
    EXPECT_EQ(second->ShirtNumber(), shirtBefore);
}

TEST_F(DatasetWideEdits, VestChangeWithoutTheNewTransponderChangesThePreparation) {
    // The preparation is moved into the dataset; the entry pointers kept here are read after the
    // change.
    auto preparation = std::make_unique<TqelPrepareRecording>(nullptr);
    TqelPrepareTransponder* oldEntry = preparation->AddTranponder(-1);
    oldEntry->setVestID(QStringLiteral("V1"));
    oldEntry->setAthleteName(QStringLiteral("Anna"));
    oldEntry->setPlrId(44);
    oldEntry->setMaxHB(199);
    oldEntry->setTeamID(3);
    oldEntry->setShortcutChar(QStringLiteral("A"));
    TqelPrepareTransponder* newEntry = preparation->AddTranponder(-1);
    newEntry->setVestID(QStringLiteral("V7"));
    TqelPrepareTransponder* other = preparation->AddTranponder(-1);
    other->setVestID(QStringLiteral("V8"));
    dataset.setPrepareRec(std::move(preparation));
    first->setVestID(QStringLiteral("V1"));
    first->setAthleteName(QStringLiteral("Live"));
    const QString nameBefore = second->AthleteName();

    // No live transponder carries V7, so the prepared V1 entry is the source: its name, player id,
    // max heart rate, team and shortcut go to the V7 entry, not the live transponder named Live.
    dataset.ChangeAthletesVest(QStringLiteral("V1"), QStringLiteral("V7"));
    EXPECT_EQ(newEntry->AthleteName(), QStringLiteral("Anna"));
    EXPECT_EQ(newEntry->PlrId(), 44);
    EXPECT_EQ(newEntry->MaxHB(), 199);
    EXPECT_EQ(newEntry->TeamID(), 3);
    EXPECT_EQ(newEntry->ShortcutChar(), QStringLiteral("A"));
    // Only the addressed entry changes; V8's entry and the second transponder keep their names.
    EXPECT_EQ(other->AthleteName(), QString());
    EXPECT_EQ(second->AthleteName(), nameBefore);

    // A prepared old vest that is missing changes nothing either.
    dataset.ChangeAthletesVest(QStringLiteral("V5"), QStringLiteral("V8"));
    EXPECT_EQ(other->AthleteName(), QString());
}

TEST_F(DatasetWideEdits, SetTransitionMarksEverySlotUpToTheEndsSlot) {
    ASSERT_TRUE(dataset.CopyBallData().Slots.empty());
    // Slots are 10 ms wide: the begin -50 starts at slot 0 and the end 200 reaches slot 20, so 21
    // slots hold transition 2.
    dataset.SetTransition(-50, 200, 2);
    std::vector<RqelBallData> ballSlots = dataset.CopyBallData().Slots;
    ASSERT_EQ(ballSlots.size(), 21u);
    for (size_t i = 0; i < ballSlots.size(); ++i) {
        EXPECT_EQ(ballSlots[i].Transition, 2) << i;
    }
    // The low byte; an earlier end leaves the length.
    dataset.SetTransition(55, 75, 0x101);
    ballSlots = dataset.CopyBallData().Slots;
    EXPECT_EQ(ballSlots.size(), 21u);
    // 55 and 75 fall in slots 5 and 7, so slots 5 to 7 take 1 while 4 and 8 keep 2.
    EXPECT_EQ(ballSlots[4].Transition, 2);
    EXPECT_EQ(ballSlots[5].Transition, 1);
    EXPECT_EQ(ballSlots[7].Transition, 1);
    EXPECT_EQ(ballSlots[8].Transition, 2);

    // An end of INT32_MAX does not size the table: it stops at 26843545 / 10 + 1 = 2684355 slots,
    // and the last one carries the new transition.
    dataset.SetTransition(26843540, std::numeric_limits<int32_t>::max(), 1);
    ballSlots = dataset.CopyBallData().Slots;
    ASSERT_EQ(ballSlots.size(), 26843545u / 10 + 1);
    EXPECT_EQ(ballSlots.back().Transition, 1);
}

// Run under ThreadSanitizer: the analyses read the slots while they grow.
TEST_F(DatasetWideEdits, SetTransitionWhileAThreadReadsTheSlots) {
    std::atomic<bool> done{false};
    std::atomic<int64_t> seen{0};
    // The reader sums possession over the first 100000 ms while the main thread grows the table;
    // seen keeps each result in use.
    std::thread reader([&] {
        while (!done.load()) {
            seen += dataset.BallPossesion(100000);
        }
    });
    for (int32_t end = 0; end < 200000; end += 1000) {
        // Each call covers the 1000 ms before end, so the last one, with end 199000, leaves 199000
        // / 10 + 1 = 19901 slots.
        dataset.SetTransition(end - 1000, end, 1);
    }
    // done stops the reader, and join waits for it before the final size is read.
    done = true;
    reader.join();
    EXPECT_EQ(dataset.CopyBallData().Slots.size(), 19901u);
}

}  // namespace
