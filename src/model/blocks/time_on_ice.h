#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/transponder/game_records.h"
#include "platform/exception.h"

class IlpmProgress;
class TqelDataset;
class TqelEvent;
class TqelGame;
class TqelGamePart;
class TqeldbClock;
class TqeldbClockData;
namespace qel {
class BinaryReader;
class BinaryWriter;

// The game clock cannot be interpreted now (the dataset records, or there is no database to
// store into); nothing was changed.
QEL_DECLARE_EXCEPTION(EClockDataRefused, Exception);
}  // namespace qel

// The readings of an ice-hockey game clock for one dataset, kept only at changes of the clock
// word and in time order, the questions the analyses ask of them (does the clock run, what does
// it show), and their interpretation into the dataset's objects: a clock-based match with a part
// per period, clock and goal events, goal markers and, in a full run, CLOCK rows and positions
// set aside while an athlete is off the ice or the clock stands.
//
// Threads: the samples are written only by the file reader and AddRecord on the thread that owns
// the dataset, before any analysis runs; the queries only read them and may run on any thread.
// No lock: nothing writes the list while the analyses run.
// FLastUpdatedIndex belongs to the thread that calls UpdateClock (the recorder's cadence thread).
// FGame, FGamePart, FEvent and FClockRunningLast are written by UpdateClock (cadence thread),
// FinalizeProcess and CalculateClockData (main thread) and cleared by the dataset when it frees
// what they point at (ForgetGame, ForgetGamePart, ForgetEvent, main thread): always under the
// dataset's ModelLock(), which also keeps what they point at alive. FDBClock, FClockData and
// FSaveToDB exist and are set only within CalculateClockData on the main thread.
class TqelTimeOnIce {
public:
    // The first file version that carries the block, and the last one in the old form (one
    // clock word per 100 ms slot).
    static constexpr int32_t FirstStreamVersion = 63;
    static constexpr int32_t LastWordFormVersion = 110;
    // The old form's slot length.
    static constexpr int32_t WordSlotInMS = 100;
    // A running clock changes every second: readings closer than this mean it ran between them.
    static constexpr int32_t RunningGapInMS = 1600;
    // Across a longer gap, the clock runs this long after the earlier and before the later reading.
    static constexpr int32_t RunningEdgeInMS = 500;

    // Readings at least this far apart count as a pause of the clock, not a running one.
    static constexpr int32_t StoppedGapInMS = 2600;
    // A start from a full period is taken as 1 s before the first reading below it, any other
    // start as 1.5 s before it.
    static constexpr int32_t PeriodStartLeadInMS = 1000;
    static constexpr int32_t RestartLeadInMS = 1500;
    // The source of the events made from the clock, and the type and symbol of its goal markers.
    static constexpr int8_t ClockEventSource = 7;
    static constexpr int8_t GoalMarkerType = 6;
    static constexpr int32_t GoalMarkerSymbol = 26;

    // The period duration is copied from the client settings.
    explicit TqelTimeOnIce(TqelDataset* aDataSet);
    ~TqelTimeOnIce();
    TqelTimeOnIce(const TqelTimeOnIce&) = delete;
    TqelTimeOnIce& operator=(const TqelTimeOnIce&) = delete;

    TqelDataset* Dataset() const { return FDataSet; }
    uint32_t PeriodDurationInSec() const { return FPeriodDurationInSec; }

    // Appends a sample unless it repeats the last one's clock word: a repeated reading does not
    // move the time of the last change.
    void AddRecord(const RqelClockSample& aClockSample);
    bool HasClockData() const { return !FClockSamples.empty(); }
    int32_t ClockSampleCount() const { return static_cast<int32_t>(FClockSamples.size()); }
    const RqelClockSample& Sample(int32_t anIndex) const { return FClockSamples.at(anIndex); }

    // The index of the sample in force at a time: the first one exactly at it, else the last one
    // before it; -1 before the first sample and for an empty list.
    int32_t IndexAtTime(int32_t aTimeStampInMS) const;
    // The sample in force; both words 0 when there is none.
    RqelClockSample ClockData(int32_t aTimeStampInMS) const;
    // The game time of the sample in force; 0 when there is none.
    int32_t ClockTimeInS(int32_t aTimeStampInMS) const;
    bool IsRunning(int32_t aTimeStampInMS) const;

    // The live update: interprets every pair of samples not yet seen, except the one ending in
    // the newest sample, which waits for a later one. Goal markers are added on the main thread
    // (their rows belong to its database connection). Returns at once without a new pair.
    void UpdateClock();
    // Interprets the pair of samples anIndex - 1 and anIndex; nothing for 0.
    void ProcessClockIndex(int32_t anIndex);
    // Closes the open match, period, clock event and interval row at the last sample; nothing
    // without samples.
    void FinalizeProcess();
    // The full run, main thread: removes what the clock made before (source-7 events, goal
    // markers, clock-based games, the dataset's CLOCK rows), restores every position, interprets
    // every pair again, then invalidates the positions of athletes off the ice and of everybody
    // while the clock stands. With aSaveToDB the dataset is stored first and the intervals are
    // written to CLOCK. Nothing at all without samples. Raises qel::EClockDataRefused, before
    // anything changes, while the dataset records, and for aSaveToDB without a database. A
    // failing database operation raises on with what was changed so far kept.
    void CalculateClockData(IlpmProgress& lProgress, bool aSaveToDB);

    // The dataset frees what the interpretation points at: the next pair starts anew. Under the
    // dataset's ModelLock().
    void ForgetGame(const TqelGame* aGame);
    void ForgetGamePart(const TqelGamePart* aPart);
    void ForgetEvent(const TqelEvent* anEvent);
    void ForgetAllEvents();
    // The match, period and clock event being built; read under the dataset's ModelLock().
    TqelGame* Game() const { return FGame; }
    TqelGamePart* GamePart() const { return FGamePart; }
    TqelEvent* Event() const { return FEvent; }
    // Set only while CalculateClockData runs.
    bool SaveToDB() const { return FSaveToDB; }
    const TqeldbClock* ClockAccessor() const { return FDBClock.get(); }

    // Appends the block's samples to those present; nothing below FirstStreamVersion. A count
    // past the bytes left, or a negative one, raises EReadError before anything is allocated.
    void readFromStream(qel::BinaryReader& aReader, int32_t aVersion);
    // Always the current form: the samples as they are.
    void writeToStream(qel::BinaryWriter& aWriter) const;

private:
    void readWords(qel::BinaryReader& aReader, int32_t aCount);
    void AddGoal(const RqelClockSample& aSample, const QString& aLabel, const QString& aSide);
    void StartMatch(const RqelClockSample& p, const RqelClockSample& q);
    void ClockSetUp(const RqelClockSample& p, const RqelClockSample& q);
    void ClockStarted(const RqelClockSample& p, const RqelClockSample& q);
    void ClockStopped(const RqelClockSample& p, const RqelClockSample& q);
    void FillClockData(int32_t aStartInMS, int32_t aGameTimeInS, const RqelClockSample& q,
                       bool aRunning);
    void RestoreEveryPosition(IlpmProgress& lProgress);
    void InvalidateOffIceShifts(IlpmProgress& lProgress);
    void InvalidateStoppedClock(IlpmProgress& lProgress);

    int32_t FLastUpdatedIndex = 0;
    TqelDataset* FDataSet;
    TqelGame* FGame = nullptr;
    TqelGamePart* FGamePart = nullptr;
    TqelEvent* FEvent = nullptr;
    std::unique_ptr<TqeldbClock> FDBClock;
    TqeldbClockData* FClockData = nullptr;
    bool FSaveToDB = false;
    uint32_t FPeriodDurationInSec;
    bool FClockRunningLast = false;
    std::vector<RqelClockSample> FClockSamples;
};
