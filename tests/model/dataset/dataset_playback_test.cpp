/*
 * Tests playback of a dataset: rate steps, play, pause, frame steps, seeking, the Cadencer ticks
 * that move the position, the selected time span and the selected transponder. Position and rate
 * changes are checked through play-position notices, which PlayPosReasons reduces to their reason
 * ids, and through the modified flag, which none of these operations may set. PlaybackStages
 * replaces the live stages so tests can count live updates, make one fail and read the spans
 * GetPositions asks for. A FakeClock fixes the time the time recorder stores while recording.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "database/datasets/live_position.h"
#include "model/blocks/time_recorder.h"
#include "model/dataset/dataset.h"
#include "model/dataset/signal_log.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

using qel::test::LoggingSubscriber;
using qel::test::SignalLog;

// Milliseconds in a day, for turning TDateTime day fractions into milliseconds.
constexpr double PlaybackMSPerDay = 86400000.0;
// One frame at 29.97 frames per second, about 33.37 ms; NextFrame and PreviousFrame step by this.
constexpr double PlaybackFrameMS = 1000 / 29.97;

// The reason ids of the play-position notices among the logged lines; any other notice stays
// as it was logged.
QStringList PlayPosReasons(const QStringList& aLines) {
    QStringList result;
    // Only play-position notices logged by S match this prefix; the reason id is what follows it.
    const QString prefix = QStringLiteral("S changed %1 ").arg(int(itemPlayPos));
    for (const QString& line : aLines) {
        result << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
    }
    return result;
}

// Counts the live updates and writes down the spans of the live summaries asked for.
class PlaybackStages : public qel::LiveStages {
public:
    // Counts one live update; when Raise is set it throws after counting, so the caller's error
    // path can be tested.
    void updatePartsRestTime(TqelDataset&) override {
        ++LiveUpdates;
        if (Raise) {
            throw std::runtime_error("rest times failed");
        }
    }
    void UpdateClock(TqelTimeOnIce&) override {}
    std::unique_ptr<TqeldbPosition> CalcLiveData(TqelTransponderData& aTp, int32_t aBegin,
                                                 int32_t anEnd, int32_t, bool, bool) override {
        Spans << QStringLiteral("%1..%2").arg(aBegin).arg(anEnd);
        // Returns a new position holding only the transponder's TPid, enough for callers that
        // count results or read IDs.
        return std::make_unique<TqeldbPosition>(0, aTp.TPid());
    }

    int32_t LiveUpdates = 0;
    bool Raise = false;
    QStringList Spans;
};

class Playback : public ::testing::Test {
protected:
    Playback() {
        dataset.setLiveStages(&stages);
        // Clears the modified flag.
        dataset.NotifyItemDeleted(itemDataSet, 0);
        dataset.subscribeToSignals(&subscriber);
    }
    ~Playback() override { dataset.unsubscribeToSignals(&subscriber); }
    QStringList Notices() { return PlayPosReasons(log.Take()); }

    // The FakeClock must come before the ScopedClock that takes it, since members are built in
    // declaration order.
    qel::FakeClock clock{EncodeDateTime(2026, 5, 4, 15, 30, 10, 0)};
    qel::ScopedClock scopedClock{clock};
    TqelDataset dataset;
    PlaybackStages stages;
    SignalLog log;
    LoggingSubscriber subscriber{QStringLiteral("S"), log};
};

TEST_F(Playback, NewDatasetStandsStillAtTheStart) {
    EXPECT_EQ(dataset.InternalPlayPos(), 0);
    EXPECT_EQ(dataset.PlayRate(), 0);
    EXPECT_EQ(dataset.PlayRateIndex(), 0);
    EXPECT_FALSE(dataset.Playing());
    EXPECT_EQ(dataset.SelectionType(), 0);
}

// Every operation from the arranged state: where it leaves the position, rate and playing
// flag, and the reason ids it sends. None of them marks the dataset modified.
TEST_F(Playback, OperationsMoveAndNotifyAsTheTableSays) {
    using Step = std::function<void(TqelDataset&)>;
    struct Case {
        const char* Name;
        int32_t Duration;
        Step Arrange;
        Step Act;
        double Position;
        int32_t RateIndex;
        double Rate;
        bool Playing;
        QStringList Reasons;
    };
    // at seeks to a fixed position, times repeats a member operation, and ticks runs two Cadencer
    // ticks 100 ms apart, so the position moves by 100 ms times the rate.
    const auto at = [](int32_t aPos) { return [aPos](TqelDataset& d) { d.setPlayposInMS(aPos); }; };
    const auto times = [](int aCount, void (TqelDataset::*anOp)()) {
        return [aCount, anOp](TqelDataset& d) {
            for (int i = 0; i < aCount; ++i) {
                (d.*anOp)();
            }
        };
    };
    const auto ticks = [](TqelDataset& d) {
        d.Cadencer(1000);
        d.Cadencer(1100);
    };
    const Step nothing = [](TqelDataset&) {};
    // In the reasons, 9 marks a rate change, 7 play, 8 pause, 10 a seek, 11 and 12 frame steps,
    // and 1 to 5 the selection type, around-after, around-before, fixed start and fixed end.
    const QStringList none;
    const QStringList thirtyNextFrames(30, QStringLiteral("11"));
    const double thirtyFrames = 30 * PlaybackFrameMS;  // 1001.001 ms

    // The rate table shown here has index 0 at 0, 2 at 0.25, 3 at 0.5, 4 at 1, 5 at 2, 7 at 8 and
    // 8 at 16, with -1 at -0.125, -4 at -1 and -8 at -16; stepping past ±8 or setting ±9 is
    // refused without a notice.
    const Case cases[] = {
        {"PlayRateInc at 8", 12000, [](TqelDataset& d) { d.setPlayRateIndex(8); },
         &TqelDataset::PlayRateInc, 0, 8, 16, false, none},
        {"PlayRateDec at -8", 12000, [](TqelDataset& d) { d.setPlayRateIndex(-8); },
         &TqelDataset::PlayRateDec, 0, -8, -16, false, none},
        {"three PlayRateInc from 4",
         12000,
         [](TqelDataset& d) { d.setPlayRateIndex(4); },
         times(3, &TqelDataset::PlayRateInc),
         0,
         7,
         8,
         false,
         {"9", "9", "9"}},
        {"PlayRateDec from 0",
         12000,
         nothing,
         &TqelDataset::PlayRateDec,
         0,
         -1,
         -0.125,
         false,
         {"9"}},
        {"playHalfSpeed", 12000, nothing, &TqelDataset::playHalfSpeed, 0, 3, 0.5, false, {"9"}},
        {"PlayRateIndex 9", 12000, [](TqelDataset& d) { d.setPlayRateIndex(2); },
         [](TqelDataset& d) { d.setPlayRateIndex(9); }, 0, 2, 0.25, false, none},
        {"PlayRateIndex -9", 12000, [](TqelDataset& d) { d.setPlayRateIndex(2); },
         [](TqelDataset& d) { d.setPlayRateIndex(-9); }, 0, 2, 0.25, false, none},
        {"PlayRate within 0.0001", 12000, [](TqelDataset& d) { d.setPlayRateIndex(4); },
         [](TqelDataset& d) { d.setPlayRate(1.0001); }, 0, 4, 1, false, none},
        {"PlayRate off the table",
         12000,
         [](TqelDataset& d) { d.setPlayRateIndex(4); },
         [](TqelDataset& d) { d.setPlayRate(1.5); },
         0,
         4,
         1.5,
         false,
         {"9"}},
        {"Play at the end of a stopped dataset",
         12000,
         at(12000),
         &TqelDataset::Play,
         0,
         4,
         1,
         true,
         {"9", "7"}},
        {"Play at the end of a recording",
         12000,
         [](TqelDataset& d) {
             // While recording, Play at the end stays at 12,000 instead of rewinding to 0 as it
             // does for a stopped dataset.
             d.setRecording(true);
             d.setPlayposInMS(12000);
         },
         &TqelDataset::Play,
         12000,
         4,
         1,
         true,
         {"9", "7"}},
        {"Play within", 12000, at(5000), &TqelDataset::Play, 5000, 4, 1, true, {"9", "7"}},
        {"Pause", 12000, &TqelDataset::Play, &TqelDataset::Pause, 0, 0, 0, false, {"9", "8"}},
        {"NextFrame 30 times from 0", 12000, nothing, times(30, &TqelDataset::NextFrame),
         thirtyFrames, 0, 0, false, thirtyNextFrames},
        {"NextFrame at the end",
         12000,
         at(11990),
         &TqelDataset::NextFrame,
         12000,
         0,
         0,
         false,
         {"11"}},
        {"PreviousFrame at 10", 12000, at(10), &TqelDataset::PreviousFrame, 0, 0, 0, false, {"12"}},
        {"PreviousFrame at 100",
         12000,
         at(100),
         &TqelDataset::PreviousFrame,
         100 - PlaybackFrameMS,
         0,
         0,
         false,
         {"12"}},
        {"PlayposInMS at the rounded position", 12000, times(30, &TqelDataset::NextFrame),
         [](TqelDataset& d) { d.setPlayposInMS(1001); }, thirtyFrames, 0, 0, false, none},
        {"PlayposInMS below 0",
         12000,
         at(500),
         [](TqelDataset& d) { d.setPlayposInMS(-5); },
         0,
         0,
         0,
         false,
         {"10"}},
        {"PlayposInMS beyond the end",
         12000,
         nothing,
         [](TqelDataset& d) { d.setPlayposInMS(99999); },
         12000,
         0,
         0,
         false,
         {"10"}},
        {"skipForward back past 0", 12000, at(1000), [](TqelDataset& d) { d.skipForward(-3000); },
         0, 0, 0, false, none},
        {"skipForward past the end", 12000, at(1000), [](TqelDataset& d) { d.skipForward(20000); },
         12000, 0, 0, false, none},
        {"Cadencer at rate 2", 12000,
         [](TqelDataset& d) {
             // Two ticks 100 ms apart at rate 2 move 1,000 to 1,200 even though the playing flag
             // is off.
             d.setPlayposInMS(1000);
             d.setPlayRateIndex(5);
         },
         ticks, 1200, 5, 2, false, none},
        {"Cadencer at rate -1 past 0", 12000,
         [](TqelDataset& d) {
             // At rate -1 the 100 ms step would take 50 to -50, which is held at 0.
             d.setPlayposInMS(50);
             d.setPlayRateIndex(-4);
         },
         ticks, 0, -4, -1, false, none},
        {"Cadencer at rate 0", 12000, at(1000), ticks, 1000, 0, 0, false, none},
        {"Cadencer reaching the end pauses",
         12000,
         [](TqelDataset& d) {
             // 11,950 plus 100 ms passes the end: the position stops at 12,000 and playback
             // pauses, sending rate and pause notices.
             d.setPlayposInMS(11950);
             d.Play();
         },
         ticks,
         12000,
         0,
         0,
         false,
         {"9", "8"}},
        {"Cadencer reaching the end wraps", 12000,
         [](TqelDataset& d) {
             // With wrap play the position goes back to 0 and playback goes on at rate 1 without
             // notices.
             d.setWrapPlay(true);
             d.setPlayposInMS(11950);
             d.Play();
         },
         ticks, 0, 4, 1, true, none},
        {"Cadencer reaching the end of a recording holds", 12000,
         [](TqelDataset& d) {
             // While recording, the position holds at 12,000 and playback keeps going.
             d.setRecording(true);
             d.setPlayposInMS(11950);
             d.Play();
         },
         ticks, 12000, 4, 1, true, none},
        {"SelectTimeFrame (60000, 90000, 0)",
         120000,
         &TqelDataset::Play,
         [](TqelDataset& d) { d.SelectTimeFrame(60000, 90000, 0); },
         60000,
         0,
         0,
         false,
         {"9", "8", "1", "4", "5", "10"}},
        {"SelectTimeFrame (60000, 90000, 70000)",
         120000,
         nothing,
         [](TqelDataset& d) { d.SelectTimeFrame(60000, 90000, 70000); },
         70000,
         0,
         0,
         false,
         {"8", "1", "4", "5", "10"}},
        {"SetSelectionType",
         12000,
         nothing,
         [](TqelDataset& d) { d.SetSelectionType(3); },
         0,
         0,
         0,
         false,
         {"1"}},
        {"selection setters",
         12000,
         nothing,
         [](TqelDataset& d) {
             // Each setter given a new value sends its own reason.
             d.setSelectionAroundPlayPosMSAfter(1);
             d.setSelectionAroundPlayPosMSBefore(2);
             d.setSelectionFixedIntervalStartInMS(3);
             d.setSelectionFixedIntervalEndInMS(4);
         },
         0,
         0,
         0,
         false,
         {"2", "3", "4", "5"}},
        {"selection setters unchanged", 12000, nothing,
         [](TqelDataset& d) {
             // These are the starting values, so setting them again sends nothing.
             d.SetSelectionType(0);
             d.setSelectionAroundPlayPosMSAfter(5000);
             d.setSelectionAroundPlayPosMSBefore(30000);
             d.setSelectionFixedIntervalStartInMS(0);
             d.setSelectionFixedIntervalEndInMS(0);
         },
         0, 0, 0, false, none},
    };
    for (const Case& c : cases) {
        // Each case builds its own dataset and subscribes only after arranging and clearing the
        // modified flag, so only the acting step's notices are compared.
        TqelDataset d;
        d.setDurationInMS(c.Duration);
        c.Arrange(d);
        d.NotifyItemDeleted(itemDataSet, 0);
        ASSERT_FALSE(d.Modified()) << c.Name;
        SignalLog caseLog;
        LoggingSubscriber caseSubscriber{QStringLiteral("S"), caseLog};
        d.subscribeToSignals(&caseSubscriber);

        c.Act(d);

        // Frame steps leave a fractional position, so it is compared within 1e-9.
        EXPECT_NEAR(d.InternalPlayPos(), c.Position, 1e-9) << c.Name;
        EXPECT_EQ(d.PlayRateIndex(), c.RateIndex) << c.Name;
        EXPECT_EQ(d.PlayRate(), c.Rate) << c.Name;
        EXPECT_EQ(d.Playing(), c.Playing) << c.Name;
        EXPECT_EQ(PlayPosReasons(caseLog.Take()), c.Reasons) << c.Name;
        EXPECT_FALSE(d.Modified()) << c.Name;
        d.unsubscribeToSignals(&caseSubscriber);
    }
}

TEST_F(Playback, PlayposInMSRoundsHalvesToEven) {
    dataset.setDurationInMS(12000);
    // Half speed turns 5 ms of ticks into 2.5, which rounds down to the even 2; 2 ms more reach
    // 3.5, which rounds up to the even 4.
    dataset.playHalfSpeed();
    dataset.Cadencer(1000);
    dataset.Cadencer(1005);
    ASSERT_EQ(dataset.InternalPlayPos(), 2.5);
    EXPECT_EQ(dataset.PlayposInMS(), 2);
    dataset.Cadencer(1007);
    ASSERT_EQ(dataset.InternalPlayPos(), 3.5);
    EXPECT_EQ(dataset.PlayposInMS(), 4);
}

TEST_F(Playback, SelectedSpanByType) {
    struct Case {
        uint8_t Type;
        int32_t Position;
        int32_t Before;
        int32_t After;
        int32_t FixedStart;
        int32_t FixedEnd;
        int32_t Duration;
        int32_t Start;
        int32_t End;
    };
    // Type 0 spans from before the play position to after it, clamped to the dataset: 50,000 -
    // 30,000 = 20,000 to 50,000 + 5,000 = 55,000, while at 10,000 it clamps to 0 and 12,000. Type
    // 1 clamps -100..200,000 to 0..120,000, type 2 returns a reversed interval as given, and types
    // 3 and 255 give the whole dataset.
    const Case cases[] = {
        {0, 10000, 30000, 5000, 0, 0, 12000, 0, 12000},
        {0, 50000, 30000, 5000, 0, 0, 120000, 20000, 55000},
        {1, 50000, 30000, 5000, 60000, 90000, 120000, 60000, 90000},
        {2, 50000, 30000, 5000, 90000, 60000, 120000, 90000, 60000},  // start after end
        {1, 50000, 30000, 5000, -100, 200000, 120000, 0, 120000},
        {3, 50000, 30000, 5000, 60000, 90000, 120000, 0, 120000},
        {255, 50000, 30000, 5000, 60000, 90000, 120000, 0, 120000},
    };
    for (const Case& c : cases) {
        dataset.setDurationInMS(c.Duration);
        dataset.setPlayposInMS(c.Position);
        dataset.SetSelectionType(c.Type);
        dataset.setSelectionAroundPlayPosMSBefore(c.Before);
        dataset.setSelectionAroundPlayPosMSAfter(c.After);
        dataset.setSelectionFixedIntervalStartInMS(c.FixedStart);
        dataset.setSelectionFixedIntervalEndInMS(c.FixedEnd);
        EXPECT_EQ(dataset.getSelectionStartInMS(), c.Start) << int(c.Type) << " " << c.Position;
        EXPECT_EQ(dataset.getSelectionEndInMS(), c.End) << int(c.Type) << " " << c.Position;
    }
}

TEST_F(Playback, SwitchingPlayingOnStartsTimingAfresh) {
    dataset.setDurationInMS(60000);
    dataset.Play();
    dataset.Cadencer(1000);
    // Switching playing off and on again restarts the tick timing, so the next tick only sets a
    // new base.
    dataset.setPlaying(false);
    dataset.setPlaying(true);
    dataset.Cadencer(5000);
    EXPECT_EQ(dataset.InternalPlayPos(), 0) << "the 4,000 ms in between are not played";
    dataset.Cadencer(5100);
    EXPECT_EQ(dataset.InternalPlayPos(), 100);
    // Switched on while on, or only off: the timing goes on.
    dataset.setPlaying(true);
    dataset.Cadencer(5300);
    EXPECT_EQ(dataset.InternalPlayPos(), 300);
    dataset.setPlaying(false);
    dataset.Cadencer(5400);
    EXPECT_EQ(dataset.InternalPlayPos(), 400) << "the rate moves the position, not the flag";
    // setPlaying sends no notices; only Play's rate and play reasons are logged.
    EXPECT_EQ(Notices(), QStringList({"9", "7"}));
}

TEST_F(Playback, CadencerWhileRecordingFeedsTheTimeRecorderAndTheLiveUpdate) {
    dataset.setRecording(true);
    log.Take();
    struct Step {
        int64_t Tick;
        int32_t Duration;
        int32_t LiveUpdates;
    };
    // The live update runs when more than 100 ms passed since it last ran (the first tick
    // counts as a run).
    const Step steps[] = {
        {1000, 0, 0}, {1100, 80, 0}, {1101, 95, 1}, {1150, 140, 1}, {1201, 190, 1}, {1202, 200, 2},
    };
    // From 1,000, the tick at 1,100 is exactly 100 ms later and does not run the update, 1,101
    // does; 1,201 is 100 ms after 1,101 and does not, while 1,202 does.
    for (const Step& s : steps) {
        // Each step advances the fake clock 40 ms; the recorder stores the duration as LPM time
        // beside the clock time in whole milliseconds.
        clock.Advance(40);
        const TDateTime now = clock.Now();
        dataset.setDurationInMS(s.Duration);
        dataset.Cadencer(s.Tick);
        EXPECT_EQ(stages.LiveUpdates, s.LiveUpdates) << s.Tick;
        const TqelTimeRecorder& timer = *dataset.Timer();
        ASSERT_EQ(timer.TimeCount(), &s - steps + 1);
        EXPECT_EQ(timer.Pair(timer.TimeCount() - 1).LPMTime(), s.Duration);
        EXPECT_EQ(timer.Pair(timer.TimeCount() - 1).RealTime(), Round(now * PlaybackMSPerDay));
    }
    // Every tick counts as an index update, whether or not the live update ran.
    EXPECT_EQ(dataset.IndexUpdateCount(), 6);
    EXPECT_GE(dataset.IndexUpdateTime(), 0);
    EXPECT_FALSE(dataset.Modified());

    // The average covers the last 1000 steps at most: step 1001 starts again from itself.
    for (int64_t tick = 2000; dataset.IndexUpdateCount() < 1000; tick += 10) {
        dataset.Cadencer(tick);
    }
    // With 1,000 steps counted, the next tick starts the average again from itself, so the huge
    // stored time is replaced and the count drops to 1.
    const int64_t huge = int64_t{1} << 60;
    dataset.setIndexUpdateTime(huge);
    dataset.Cadencer(20000);
    EXPECT_EQ(dataset.IndexUpdateCount(), 1);
    EXPECT_LT(dataset.IndexUpdateTime(), huge);
    EXPECT_TRUE(Notices().isEmpty());
}

TEST_F(Playback, FailingLiveUpdateReachesTheCallerOnceTheStepIsCounted) {
    dataset.setRecording(true);
    stages.Raise = true;
    dataset.Cadencer(1000);
    EXPECT_THROW(dataset.Cadencer(1101), std::runtime_error);
    EXPECT_EQ(stages.LiveUpdates, 1);
    // The tick and its time pair are recorded before the update fails, and the failed run still
    // counts as the last run, so 1,150, only 49 ms later, does not retry it.
    EXPECT_EQ(dataset.IndexUpdateCount(), 2);
    EXPECT_EQ(dataset.Timer()->TimeCount(), 2);
    EXPECT_NO_THROW(dataset.Cadencer(1150)) << "not run again at once";
    EXPECT_EQ(stages.LiveUpdates, 1);
}

TEST_F(Playback, CadencerOfAStoppedDatasetLeavesTheRecorderAlone) {
    dataset.setDurationInMS(60000);
    // Without recording, ticks neither store time pairs nor run live updates.
    dataset.Cadencer(1000);
    dataset.Cadencer(1500);
    EXPECT_EQ(dataset.Timer()->TimeCount(), 0);
    EXPECT_EQ(stages.LiveUpdates, 0);
    EXPECT_EQ(dataset.IndexUpdateCount(), 0);
}

// The readers of "now" take the position that playback moved.
TEST_F(Playback, LiveSummariesAndRealTimeFollowThePlayPosition) {
    dataset.setDurationInMS(10000);
    dataset.AddTransponder(1203, nullptr, 0);
    dataset.setPlayposInMS(5000);
    std::vector<std::unique_ptr<TqeldbPosition>> positions;
    // Not recording, so the end is limited to the play position: 0..5,000.
    dataset.GetPositions(0, 0, &positions);
    dataset.Play();
    dataset.Cadencer(1000);
    dataset.Cadencer(3000);
    // Two seconds of ticks at rate 1 move the position to 7,000, which now caps the requested end
    // of 9,000.
    dataset.GetPositions(1000, 9000, &positions);
    EXPECT_EQ(stages.Spans, QStringList({"0..5000", "1000..7000"}));

    const TDateTime day = EncodeDateTime(2026, 5, 4, 0, 0, 0, 0);
    // The two pairs map 10,000 LPM ms to 20,000 real ms, so a position read as 2,033 ms gives
    // 4,066 ms after the day's start.
    dataset.Timer()->AddTime(0, day);
    dataset.Timer()->AddTime(10000, day + 20000 / PlaybackMSPerDay);
    dataset.Pause();
    dataset.setPlayposInMS(2000);
    dataset.NextFrame();  // 2033.37, read as 2033
    EXPECT_EQ(Round((dataset.RealTime() - day) * PlaybackMSPerDay), 4066);
}

TEST_F(Playback, SelectedTransponderNotifiesEveryTimeAndById) {
    TqelTransponderData* first = dataset.AddTransponder(1203, nullptr, 0);
    TqelTransponderData* second = dataset.AddTransponder(2203, nullptr, 0);
    dataset.AddTransponder(16, nullptr, 0);     // TPid 0, not in the id table
    dataset.NotifyItemDeleted(itemDataSet, 0);  // clears the modified flag
    log.Take();
    const QString selected = QStringLiteral("S selected %1 ").arg(int(itemTransponder));

    // Selecting the same transponder again still sends a notice, and the notice carries the TPid,
    // or 0 for none.
    dataset.setSelectedTransponder(first);
    dataset.setSelectedTransponder(first);
    EXPECT_EQ(dataset.SelectedTransponderID(), 1);
    dataset.setSelectedTransponder(nullptr);
    EXPECT_EQ(dataset.SelectedTransponderID(), 0);
    EXPECT_EQ(log.Take(), QStringList({selected + "1", selected + "1", selected + "0"}));

    dataset.setSelectedTransponderID(2);
    EXPECT_EQ(dataset.SelectedTransponder(), second);
    // IDs not found in the id table leave the selection unchanged and send nothing, including 0,
    // which the third transponder holds.
    for (const int32_t id : {0, 3, 99, 100, 70000, -1}) {
        dataset.setSelectedTransponderID(id);
        EXPECT_EQ(dataset.SelectedTransponder(), second) << id;
    }
    EXPECT_EQ(log.Take(), QStringList({selected + "2"}));
    EXPECT_FALSE(dataset.Modified());
}

TEST_F(Playback, RemovingTheSelectedTransponderDeselectsItWithANotice) {
    dataset.AddTransponder(1203, nullptr, 0);
    TqelTransponderData* second = dataset.AddTransponder(2203, nullptr, 0);
    dataset.setSelectedTransponder(second);
    log.Take();
    const QString transponder = QString::number(int(itemTransponder));

    // removeTransponder takes a list position; removing the unselected first transponder sends
    // only its deleting and deleted notices.
    dataset.removeTransponder(0);
    EXPECT_EQ(dataset.SelectedTransponder(), second) << "another one was removed";
    EXPECT_EQ(log.Take(),
              QStringList({"S deleting " + transponder + " 1", "S deleted " + transponder + " 1"}));

    // Removing the selected transponder deselects it first, so the selected notice with 0 comes
    // before the deletion notices.
    dataset.removeTransponder(0);
    EXPECT_EQ(dataset.SelectedTransponder(), nullptr);
    EXPECT_EQ(log.Take(),
              QStringList({"S selected " + transponder + " 0", "S deleting " + transponder + " 2",
                           "S deleted " + transponder + " 2"}));
}

}  // namespace
