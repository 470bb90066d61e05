/*
 * Holds one dataset's game-clock samples, answers time queries on them by binary search, and turns
 * each pair of neighbouring samples into dataset objects. Samples come in through AddRecord or
 * readFromStream. The live UpdateClock and the full CalculateClockData both send each pair through
 * ProcessClockIndex, which adds goals, starts matches, switches periods in ClockSetUp, and calls
 * ClockStarted or ClockStopped when the running state flips. FGame, FGamePart, FEvent and
 * FClockRunningLast carry the open match, period, clock event and last state from one pair to the
 * next. FinalizeProcess closes whatever is still open at the last sample.
 */
#include "model/blocks/time_on_ice.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/sport/icehockey_shifts.h"
#include "database/datasets/clock_intervals.h"
#include "foundation/model_interfaces.h"
#include "foundation/settings/client_config.h"
#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/dataset/stored_dataset_view.h"
#include "model/groups/event.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/groups/model_lock.h"
#include "model/transponder/transponder_data.h"
#include "platform/binary_stream.h"

namespace {

// A dataset time moved by aDeltaInMS, held within int32.
int32_t ClockTimeMoved(int32_t aTimeInMS, int32_t aDeltaInMS) {
    // Added in 64 bits, then clamped: INT32_MAX plus 500 stays INT32_MAX instead of wrapping to a
    // negative time.
    const int64_t moved = int64_t{aTimeInMS} + aDeltaInMS;
    return static_cast<int32_t>(std::clamp<int64_t>(moved, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Runs its action when the scope is left, also by an exception.
template <class Action>
class ClockRunCleanup {
public:
    explicit ClockRunCleanup(Action anAction) : FAction(std::move(anAction)) {}
    // Destructors are noexcept by default, so an action that throws here ends the program rather
    // than propagating.
    ~ClockRunCleanup() { FAction(); }
    // Copying is deleted so the action runs exactly once, from the single object's destructor.
    ClockRunCleanup(const ClockRunCleanup&) = delete;
    ClockRunCleanup& operator=(const ClockRunCleanup&) = delete;

private:
    Action FAction;
};

}  // namespace

// The copy is used by ClockStarted's last check, while ProcessClockIndex and ClockStarted's
// fromFullPeriod read the setting again on each call.
TqelTimeOnIce::TqelTimeOnIce(TqelDataset* aDataSet)
    : FDataSet(aDataSet), FPeriodDurationInSec(ClientConfig()->TimeOnIcePeriodDurationInSec()) {}

TqelTimeOnIce::~TqelTimeOnIce() = default;

void TqelTimeOnIce::AddRecord(const RqelClockSample& aClockSample) {
    // Only the clock word is compared, and only against the last sample: words A, A, B, A keep
    // three samples, and the first A keeps its own time.
    if (!FClockSamples.empty() && FClockSamples.back().value1() == aClockSample.value1()) {
        return;
    }
    FClockSamples.push_back(aClockSample);
}

int32_t TqelTimeOnIce::IndexAtTime(int32_t aTimeStampInMS) const {
    // Needs the samples sorted by dataset time; this finds the first one at or after the time.
    const auto first = std::lower_bound(FClockSamples.begin(), FClockSamples.end(), aTimeStampInMS,
                                        [](const RqelClockSample& aSample, int32_t aTime) {
                                            return aSample.GetDatasetTimeInMS() < aTime;
                                        });
    // For samples at 0, 1000 and 2000 ms: 1000 gives 1; 1500 finds 2, which is later, so it steps
    // back to 1; 3000 finds the end, clamped to 2; -5 finds 0 and steps back to -1. An empty list
    // gives min(0, -1) = -1.
    int32_t index =
        std::min(static_cast<int32_t>(first - FClockSamples.begin()), ClockSampleCount() - 1);
    if (index >= 0 && aTimeStampInMS < FClockSamples[index].GetDatasetTimeInMS()) {
        --index;
    }
    return index;
}

RqelClockSample TqelTimeOnIce::ClockData(int32_t aTimeStampInMS) const {
    const int32_t index = IndexAtTime(aTimeStampInMS);
    return index < 0 ? RqelClockSample() : FClockSamples[index];
}

int32_t TqelTimeOnIce::ClockTimeInS(int32_t aTimeStampInMS) const {
    const int32_t index = IndexAtTime(aTimeStampInMS);
    return index < 0 ? 0 : FClockSamples[index].GetGameTimeInS();
}

bool TqelTimeOnIce::IsRunning(int32_t aTimeStampInMS) const {
    const int32_t index = IndexAtTime(aTimeStampInMS);
    if (index < 0) {
        return false;
    }
    // In 64 bits: times near the int32 limits must not wrap.
    const int64_t t = aTimeStampInMS;
    const int64_t at = FClockSamples[index].GetDatasetTimeInMS();
    // After the last sample the clock counts as running for up to 1600 ms: at 10000, time 11599
    // runs and 11600 does not.
    if (index == ClockSampleCount() - 1) {
        return t - RunningGapInMS < at;
    }
    const int64_t next = FClockSamples[index + 1].GetDatasetTimeInMS();
    // Readings under 1600 ms apart mean it ran over the whole span.
    if (next - at < RunningGapInMS) {
        return true;
    }
    // Otherwise only the edges run: with samples at 10000 and 20000, 10400 and 19600 run while
    // 15000 does not.
    return t < at + RunningEdgeInMS || next - RunningEdgeInMS < t;
}

void TqelTimeOnIce::readFromStream(qel::BinaryReader& aReader, int32_t aVersion) {
    if (aVersion < FirstStreamVersion) {
        return;
    }
    const int32_t count = aReader.readI32();
    // The old word form is converted sample by sample in readWords; it never takes the raw copy
    // below.
    if (aVersion <= LastWordFormVersion) {
        readWords(aReader, count);
        return;
    }
    // Only for the current form, where each sample is stored as the bytes of one RqelClockSample,
    // the layout the raw copy below relies on.
    aReader.checkCount(count, sizeof(RqelClockSample));
    const size_t oldSize = FClockSamples.size();
    FClockSamples.resize(oldSize + static_cast<size_t>(count));
    try {
        // The byte count is a 64-bit product, so a large count cannot wrap in int32.
        if (count > 0) {
            aReader.readExact(FClockSamples.data() + oldSize,
                              qint64{count} * qint64{sizeof(RqelClockSample)});
        }
    } catch (...) {
        // A short block shrinks the list back, so samples held before the call stay as they were.
        FClockSamples.resize(oldSize);
        throw;
    }
}

void TqelTimeOnIce::readWords(qel::BinaryReader& aReader, int32_t aCount) {
    aReader.checkCount(aCount, sizeof(uint32_t));
    uint32_t previous = 0;
    for (int32_t slot = 0; slot < aCount; ++slot) {
        const uint32_t word = aReader.readU32();
        // previous starts at 0, so leading zero words make no sample: words 0, 0, 5, 5, 7 give
        // samples at 200 ms (5) and 400 ms (7).
        if (word == previous) {
            continue;
        }
        RqelClockSample sample;
        // Dataset times are int32: slots past 24 days wrap as the file's own times would.
        sample.SetDatasetTimeInMS(static_cast<int32_t>(int64_t{slot} * WordSlotInMS));
        sample.setValue1(word);
        // AddRecord can still drop the first word if it repeats the last sample already held.
        AddRecord(sample);
        previous = word;
    }
}

void TqelTimeOnIce::writeToStream(qel::BinaryWriter& aWriter) const {
    // Count, then the samples' raw bytes; readFromStream takes this back only for versions above
    // LastWordFormVersion.
    aWriter.writeI32(ClockSampleCount());
    if (!FClockSamples.empty()) {
        aWriter.writeBytes(FClockSamples.data(),
                           qint64{ClockSampleCount()} * qint64{sizeof(RqelClockSample)});
    }
}

// --- Interpretation ---

void TqelTimeOnIce::UpdateClock() {
    // The newest sample's pair waits for a later sample.
    while (FLastUpdatedIndex < ClockSampleCount() - 1) {
        // Moved on first: a pair that raises is not interpreted again (and again) on every round.
        const int32_t index = FLastUpdatedIndex++;
        // The first round passes index 0, which ProcessClockIndex ignores. With N samples this
        // goes up to index N - 2, so the pair ending in sample N - 1 waits.
        ProcessClockIndex(index);
    }
}

void TqelTimeOnIce::ProcessClockIndex(int32_t anIndex) {
    if (anIndex <= 0 || anIndex >= ClockSampleCount() || !FDataSet) {
        return;
    }
    // Held for the whole pair, so the Forget methods cannot clear FGame, FGamePart or FEvent
    // halfway through it.
    qel::ModelLockGuard lock(FDataSet);
    const RqelClockSample p = FClockSamples[static_cast<size_t>(anIndex) - 1];
    const RqelClockSample q = FClockSamples[static_cast<size_t>(anIndex)];
    // Both counters can rise in one pair; each adds its own goal.
    if (q.GetGoalHome() > p.GetGoalHome()) {
        AddGoal(q, QStringLiteral("Goal home"), QStringLiteral("Home: "));
    }
    if (q.GetGoalGuest() > p.GetGoalGuest()) {
        AddGoal(q, QStringLiteral("Goal guest"), QStringLiteral("Visitor: "));
    }
    // The period number falling back starts a new match.
    if (q.GetPeriod() < p.GetPeriod() && q.GetPeriod() != 0 && FGame) {
        FGame->setEndTimeInMS(p.GetDatasetTimeInMS());
        FGame = nullptr;
    }
    if (!FGame) {
        StartMatch(p, q);
    }
    // Only a game time that rises, as when the clock is set up for a new period, can switch the
    // period.
    if (FGamePart && p.GetGameTimeInS() < q.GetGameTimeInS()) {
        ClockSetUp(p, q);
    }
    const int64_t gap = int64_t{q.GetDatasetTimeInMS()} - p.GetDatasetTimeInMS();
    const int64_t periodDuration = ClientConfig()->TimeOnIcePeriodDurationInSec();
    // Across a long gap the clock ran only when it started from a full period.
    const bool running = gap >= StoppedGapInMS ? p.GetGameTimeInS() == periodDuration &&
                                                     q.GetGameTimeInS() < p.GetGameTimeInS()
                                               : q.GetGameTimeInS() < p.GetGameTimeInS();
    // StartMatch presets FClockRunningLast with the short-gap rule only, so a new match's first
    // pair adds a clock event only when a long gap leaves a full period.
    if (running != FClockRunningLast) {
        if (running) {
            ClockStarted(p, q);
        } else {
            ClockStopped(p, q);
        }
    }
    FClockRunningLast = running;
}

void TqelTimeOnIce::AddGoal(const RqelClockSample& aSample, const QString& aLabel,
                            const QString& aSide) {
    const int32_t time = aSample.GetDatasetTimeInMS();
    // The goal event is a single instant, both ends at q's time, and carries the score after the
    // goal.
    FDataSet->AddEvent(ClockEventSource, time, time, 0, 0, aLabel, 0, 0, evkGoal);
    const QString text = aSide + QString::number(aSample.GetGoalHome()) + QStringLiteral(" - ") +
                         QString::number(aSample.GetGoalGuest());
    // While recording with live positions stored the marker writes its row: on the main
    // thread's connection, so it is made there.
    TqelDataset* dataset = FDataSet;
    // The lambda holds copies of the pointer, time and text, since this call's arguments are gone
    // when it runs. The text reads, for example, "Home: 2 - 1".
    dataset->CallOnMainThread([dataset, time, text] {
        dataset->addMarker(time, text, GoalMarkerType, GoalMarkerSymbol, QString());
    });
}

void TqelTimeOnIce::StartMatch(const RqelClockSample& p, const RqelClockSample& q) {
    FGame = FDataSet->addGame(0, gameMatch, -1, QString());
    // Marked clock-based so that the next CalculateClockData deletes it along with the other
    // clock-made games.
    FGame->setClockBasedGame(true);
    if (TqelGroup* home = FGame->GetTeam(0)) {
        home->AddAllTransponders();
    }
    const int64_t gap = int64_t{q.GetDatasetTimeInMS()} - p.GetDatasetTimeInMS();
    // Same short-gap rule as ProcessClockIndex, which compares its running state with this.
    FClockRunningLast = gap < StoppedGapInMS && q.GetGameTimeInS() < p.GetGameTimeInS();
    FGame->setInitialized(true);
}

void TqelTimeOnIce::ClockSetUp(const RqelClockSample& p, const RqelClockSample& q) {
    // A period still of zero length that p belongs to gets its end now, at p's reading.
    if (p.GetPeriod() == FGamePart->ID() &&
        FGamePart->EndTimeInMS() == FGamePart->BeginTimeInMS()) {
        FGamePart->setEndTimeInMS(p.GetDatasetTimeInMS());
    }
    if (q.GetPeriod() != FGamePart->ID()) {
        // Found by period number or made zero-length at q's time; ClockStarted later moves its
        // begin.
        FGamePart = FGame->GetPartByID(q.GetPeriod());
        if (!FGamePart) {
            FGamePart = FGame->AddPart(QStringLiteral("Period ") + QString::number(q.GetPeriod()),
                                       q.GetPeriod(), q.GetDatasetTimeInMS(),
                                       q.GetDatasetTimeInMS(), false);
        }
    }
}

void TqelTimeOnIce::ClockStarted(const RqelClockSample& p, const RqelClockSample& q) {
    const bool fromFullPeriod =
        p.GetGameTimeInS() == int64_t{ClientConfig()->TimeOnIcePeriodDurationInSec()};
    // q at 60000 ms gives a start of 59000 ms after a full period and 58500 ms otherwise.
    const int32_t start = ClockTimeMoved(q.GetDatasetTimeInMS(),
                                         fromFullPeriod ? -PeriodStartLeadInMS : -RestartLeadInMS);
    if (FEvent) {
        // The stopped event before it ends where running begins; from a full period it becomes the
        // pause between periods.
        FEvent->setTimeEnd(start);
        if (fromFullPeriod) {
            FEvent->setLabelsText(QStringLiteral("Pause"));
            FEvent->setEventKind(evkPause);
            FDataSet->notifyEventChanged(FEvent);
        }
    }
    if (fromFullPeriod) {
        if (FGamePart) {
            FGamePart->setBeginTimeInMS(start);
        } else {
            FGamePart = FGame->GetPartByID(q.GetPeriod());
            if (!FGamePart) {
                FGamePart =
                    FGame->AddPart(QStringLiteral("Period ") + QString::number(q.GetPeriod()),
                                   q.GetPeriod(), start, start, false);
            }
        }
    }
    // Ends 500 ms after q for now; ClockStopped or FinalizeProcess moves the end.
    FEvent = FDataSet->AddEvent(ClockEventSource, start,
                                ClockTimeMoved(q.GetDatasetTimeInMS(), RunningEdgeInMS), 0, 0,
                                QStringLiteral("Clock running"), 0, 0, evkClockRunning);
    if (FSaveToDB && FDBClock) {
        // The previous, stopped interval row ends at the start with p's game time and is saved
        // before the running row is opened.
        if (FClockData) {
            FClockData->setDtsTimeEndMS(start);
            FClockData->setGameTimeEndSec(p.GetGameTimeInS());
            FDBClock->SaveClockData(FClockData);
        }
        FClockData = FDBClock->NewClockData();
        if (FClockData) {
            FillClockData(start, p.GetGameTimeInS(), q, true);
        }
    }
    if (p.GetGameTimeInS() == int64_t{FPeriodDurationInSec} && FGamePart) {
        FGamePart->setBeginTimeInMS(start);
        // The first period's start is the match's.
        if (FGame->PartCount() == 2) {
            FGame->setBeginTimeInMS(FGamePart->BeginTimeInMS());
        }
    }
}

void TqelTimeOnIce::ClockStopped(const RqelClockSample& p, const RqelClockSample& q) {
    // A clock that ran down to 0 stopped at that reading.
    const int32_t edge = p.GetGameTimeInS() != 0 ? RunningEdgeInMS : 0;
    const int32_t stop = ClockTimeMoved(p.GetDatasetTimeInMS(), edge);
    if (FEvent) {
        FEvent->setTimeEnd(stop);
    }
    FEvent =
        FDataSet->AddEvent(ClockEventSource, stop, ClockTimeMoved(q.GetDatasetTimeInMS(), -edge), 0,
                           0, QStringLiteral("Clock stopped"), 0, 0, evkClockStopped);
    if (q.GetGameTimeInS() == 0 && FGamePart) {
        FGamePart->setEndTimeInMS(q.GetDatasetTimeInMS());
    }
    // Without FSaveToDB the row is closed but not saved.
    if (FClockData) {
        FClockData->setDtsTimeEndMS(stop);
        FClockData->setGameTimeEndSec(p.GetGameTimeInS());
        if (FSaveToDB && FDBClock) {
            FDBClock->SaveClockData(FClockData);
        }
    }
    // Rows are made whenever an accessor exists, which CalculateClockData sets up whenever the
    // dataset has a database.
    FClockData = FDBClock ? FDBClock->NewClockData() : nullptr;
    if (FClockData) {
        // The stopped interval starts 500 ms after the reading, also after a 0.
        FillClockData(ClockTimeMoved(p.GetDatasetTimeInMS(), RunningEdgeInMS), q.GetGameTimeInS(),
                      q, false);
    }
}

void TqelTimeOnIce::FillClockData(int32_t aStartInMS, int32_t aGameTimeInS,
                                  const RqelClockSample& q, bool aRunning) {
    // Called only with FClockData set; period and score come from the later sample q.
    FClockData->setDtsTimeStartMS(aStartInMS);
    FClockData->setGameTimeStartSec(aGameTimeInS);
    FClockData->setPeriod(q.GetPeriod());
    FClockData->setHomeScore(q.GetGoalHome());
    FClockData->setGuestScore(q.GetGoalGuest());
    FClockData->setRunning(aRunning);
}

void TqelTimeOnIce::FinalizeProcess() {
    if (FClockSamples.empty() || !FDataSet) {
        return;
    }
    qel::ModelLockGuard lock(FDataSet);
    const RqelClockSample last = FClockSamples.back();
    if (FGamePart) {
        // The open period, match and clock event end at the last reading, and the open row takes
        // its game time.
        FGamePart->setEndTimeInMS(last.GetDatasetTimeInMS());
    }
    if (FGame) {
        FGame->setEndTimeInMS(last.GetDatasetTimeInMS());
    }
    if (FEvent) {
        FEvent->setTimeEnd(last.GetDatasetTimeInMS());
    }
    if (FSaveToDB && FDBClock && FClockData) {
        FClockData->setDtsTimeEndMS(last.GetDatasetTimeInMS());
        FClockData->setGameTimeEndSec(last.GetGameTimeInS());
        FDBClock->SaveClockData(FClockData);
    }
}

void TqelTimeOnIce::CalculateClockData(IlpmProgress& lProgress, bool aSaveToDB) {
    if (FClockSamples.empty() || !FDataSet) {
        return;
    }
    TqelDataset& dataset = *FDataSet;
    // While recording the clock-based games cannot be deleted: a run would make them twice.
    if (dataset.Recording()) {
        throw qel::EClockDataRefused(
            qel::Translate("The game clock cannot be analysed while the dataset records"));
    }
    if (aSaveToDB && !dataset.Database()) {
        throw qel::EClockDataRefused(
            qel::Translate("The game clock cannot be stored without a database connection"));
    }
    lProgress.updateCaption(qel::Translate("Analyzing clock data"));
    lProgress.updateMessage(QString());
    lProgress.updateDetails(QString());
    lProgress.Show();

    // Runs also when a database call below raises, so FSaveToDB and the accessor never outlive the
    // run.
    ClockRunCleanup cleanup([this] {
        qel::ModelLockGuard lock(FDataSet);
        FClockData = nullptr;
        FDBClock.reset();
        FSaveToDB = false;
    });
    {
        qel::ModelLockGuard lock(FDataSet);
        // Cleared so that the first pair starts a new match.
        FGame = nullptr;
        FSaveToDB = aSaveToDB;
    }
    if (aSaveToDB) {
        // The intervals refer to the dataset's rows.
        qel::SavePropertiesToDB(dataset.Database(), dataset);
    }

    dataset.clearEvents(static_cast<uint8_t>(ClockEventSource), 0, 0);
    dataset.clearMarkers(static_cast<uint8_t>(GoalMarkerType));
    // Undoes earlier invalidations before the passes at the end invalidate again.
    RestoreEveryPosition(lProgress);
    // From the back, so deleting a game does not move games still to be visited.
    for (int32_t i = dataset.GameCount() - 1; i >= 0; --i) {
        TqelGame* game = dataset.getGame(i);
        if (game && game->ClockBasedGame()) {
            dataset.deleteGame(game);
        }
    }
    {
        // These may point into the games and events just removed.
        qel::ModelLockGuard lock(FDataSet);
        FGamePart = nullptr;
        FEvent = nullptr;
        FClockData = nullptr;
        FDBClock.reset();
    }

    if (dataset.Database()) {
        auto clock = std::make_unique<TqeldbClock>(dataset.Database(),
                                                   static_cast<int32_t>(dataset.DBDtsID()));
        {
            qel::ModelLockGuard lock(FDataSet);
            FDBClock = std::move(clock);
        }
        // Removes the dataset's rows whenever a database is connected, also without aSaveToDB.
        FDBClock->DeleteClockData(static_cast<int32_t>(dataset.DBDtsID()));
    }
    lProgress.beginSection(ClockSampleCount(), ClockSampleCount());
    // Index 0 does nothing, and FLastUpdatedIndex is left as it is, so the live update keeps its
    // own place.
    for (int32_t i = 0; i < ClockSampleCount(); ++i) {
        if (i % 100 == 0) {
            lProgress.updateProgress(i);
        }
        ProcessClockIndex(i);
    }
    FinalizeProcess();
    lProgress.endSection();
    {
        qel::ModelLockGuard lock(FDataSet);
        FClockData = nullptr;
        // Dropped before the invalidation passes, which make no rows.
        FDBClock.reset();
    }

    // Off-ice shifts first, per athlete; then the stopped clock for everybody.
    InvalidateOffIceShifts(lProgress);
    InvalidateStoppedClock(lProgress);
    {
        qel::ModelLockGuard lock(FDataSet);
        FSaveToDB = false;
    }
    dataset.NotifyEventsRefresh();
}

void TqelTimeOnIce::RestoreEveryPosition(IlpmProgress& lProgress) {
    lProgress.updateMessage(qel::Translate("Restore positions"));
    const int32_t count = FDataSet->TransponderCount();
    lProgress.beginSection(count, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each transponder is restored over the dataset's whole duration, from 0.
        FDataSet->getTransponder(i)->RestorePositions(0, FDataSet->DurationInMS());
        lProgress.IncrementPosition();
    }
    lProgress.endSection();
}

void TqelTimeOnIce::InvalidateOffIceShifts(IlpmProgress& lProgress) {
    lProgress.updateMessage(qel::Translate("Invalidate positions when player is off-field"));
    const int32_t count = FDataSet->TransponderCount();
    lProgress.beginSection(count, count);
    for (int32_t i = 0; i < count; ++i) {
        TqelTransponderData* transponder = FDataSet->getTransponder(i);
        // The ball has no shifts off the ice.
        if (transponder->Role() == roleBall) {
            continue;
        }
        for (const RIcehockeyShift& shift : qel::CopyIcehockeyShifts(transponder->Calculation())) {
            // Shifts with a Direction other than 0 are the spans taken out for the athlete.
            if (shift.Direction != 0) {
                transponder->InvalidatePositions(shift.BeginTimeMS, shift.EndTimeMS);
            }
        }
        lProgress.IncrementPosition();
    }
    lProgress.endSection();
}

void TqelTimeOnIce::InvalidateStoppedClock(IlpmProgress& lProgress) {
    lProgress.updateMessage(qel::Translate("Invalidate positions when clock is stopped"));
    // Taken out first: invalidating notifies, and the listeners may read the events.
    std::vector<std::optional<std::pair<int32_t, int32_t>>> spans;
    {
        qel::ModelLockGuard lock(FDataSet);
        spans.reserve(static_cast<size_t>(FDataSet->EventCount()));
        for (int32_t i = 0; i < FDataSet->EventCount(); ++i) {
            const TqelEvent& event = *FDataSet->GetEvent(i);
            const bool stopped =
                event.EventKind() == evkClockStopped || event.EventKind() == evkPause;
            if (event.Source() == ClockEventSource && stopped) {
                spans.emplace_back(std::pair{event.TimeStart(), event.TimeEnd()});
            } else {
                // An entry for every event keeps the step count equal to the events counted for
                // the progress.
                spans.emplace_back(std::nullopt);
            }
        }
    }
    const auto count = static_cast<int32_t>(spans.size());
    lProgress.beginSection(count, count);
    for (const auto& span : spans) {
        if (span) {
            // Called without the lock, so its notifications can read the events.
            FDataSet->InvalidatePositions(span->first, span->second);
        }
        lProgress.IncrementPosition();
    }
    lProgress.endSection();
}

void TqelTimeOnIce::ForgetGame(const TqelGame* aGame) {
    // Compares pointers only and never dereferences the object being freed.
    if (FGame == aGame) {
        FGame = nullptr;
    }
}

void TqelTimeOnIce::ForgetGamePart(const TqelGamePart* aPart) {
    if (FGamePart == aPart) {
        FGamePart = nullptr;
    }
}

void TqelTimeOnIce::ForgetEvent(const TqelEvent* anEvent) {
    if (FEvent == anEvent) {
        FEvent = nullptr;
    }
}

void TqelTimeOnIce::ForgetAllEvents() {
    // Cleared in any case, as all events are going.
    FEvent = nullptr;
}
