// Playback and selection state: the play position that every reader of "now" agrees on, the
// play rate, frame steps, the selected span and the selected transponder.

#include <QElapsedTimer>
#include <array>
#include <cmath>
#include <exception>

#include "model/blocks/time_recorder.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// Reason ids of the itemPlayPos notices; listeners tell the changes apart by them.
constexpr int32_t ReasonSelectionType = 1;
constexpr int32_t ReasonWindowAfter = 2;
constexpr int32_t ReasonWindowBefore = 3;
constexpr int32_t ReasonFixedStart = 4;
constexpr int32_t ReasonFixedEnd = 5;
constexpr int32_t ReasonPlay = 7;
constexpr int32_t ReasonPause = 8;
constexpr int32_t ReasonPlayRate = 9;
constexpr int32_t ReasonPlayPosSet = 10;
constexpr int32_t ReasonNextFrame = 11;
constexpr int32_t ReasonPreviousFrame = 12;

// PlayRateIndex runs from -8 to 8, and index i reads RateTable[i + 8].
constexpr int32_t MinRateIndex = -8;
constexpr int32_t MaxRateIndex = 8;
// Negative rates play backwards; the middle entry, 0, stands still.
constexpr std::array<double, MaxRateIndex - MinRateIndex + 1> RateTable = {
    -16, -8, -4, -2, -1, -0.5, -0.25, -0.125, 0, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16};
// Index 0 maps to rate 0, index 3 to 0.5 and index 4 to 1.
constexpr int32_t StoppedRateIndex = 0;
constexpr int32_t HalfSpeedRateIndex = 3;
constexpr int32_t RealTimeRateIndex = 4;
// Rates closer than this are the same rate.
constexpr double RateEpsilon = 0.0001;

// One frame of 29.97 Hz video.
constexpr double FrameMS = 1000.0 / 29.97;

// The live update runs at most this often while Cadencer drives a recording.
constexpr int64_t LiveUpdateIntervalMS = 100;
// IndexUpdateTime averages over at most this many Cadencer steps.
constexpr int32_t IndexUpdateWindow = 1000;

// Types 1 and 2 behave alike in both selection getters; any other value gives the whole dataset.
constexpr uint8_t SelectionAroundPlayPos = 0;
constexpr uint8_t SelectionFixedInterval = 1;
constexpr uint8_t SelectionFixedIntervalToo = 2;

void NotifyPlayPos(TqelDataset& aDataset, int32_t aReason) {
    // Every playback notice uses itemPlayPos and passes the reason as the id.
    aDataset.NotifyItemChanged(&aDataset, itemPlayPos, aReason);
}

// A negative value becomes 0, then one beyond the duration the duration.
template <class T>
T WithinDataset(T aValue, int32_t aDurationInMS) {
    // Example with a duration of 10000: -40 becomes 0 and 12000 becomes 10000.
    if (aValue < 0) {
        aValue = 0;
    }
    if (aValue > aDurationInMS) {
        aValue = aDurationInMS;
    }
    return aValue;
}

}  // namespace

void TqelDataset::Play() {
    // The position never lies beyond the end; a shortened duration counts as standing there.
    if (FInternalPlayPos.load() >= DurationInMS() && !Recording()) {
        // Playback started at the end rewinds to 0; a recording is never rewound.
        FInternalPlayPos = 0;
    }
    // Sets the rate to 1 before the playing flag is raised.
    setPlayRateIndex(RealTimeRateIndex);
    setPlaying(true);
    NotifyPlayPos(*this, ReasonPlay);
}

void TqelDataset::Pause() {
    setPlayRateIndex(StoppedRateIndex);
    setPlaying(false);
    // Frame steps still pending are dropped.
    FNumberOfNextFrames = 0;
    NotifyPlayPos(*this, ReasonPause);
}

void TqelDataset::playHalfSpeed() {
    setPlayRateIndex(HalfSpeedRateIndex);
}

void TqelDataset::PlayRateInc() {
    // At the top index, which is 16x, further calls do nothing; PlayRateDec stops in the same way
    // at -16x.
    if (PlayRateIndex() < MaxRateIndex) {
        setPlayRateIndex(PlayRateIndex() + 1);
    }
}

void TqelDataset::PlayRateDec() {
    if (PlayRateIndex() > MinRateIndex) {
        setPlayRateIndex(PlayRateIndex() - 1);
    }
}

void TqelDataset::setPlayRateIndex(int32_t aValue) {
    // An index out of range is ignored, and both the index and the rate stay as they were.
    if (aValue < MinRateIndex || aValue > MaxRateIndex) {
        return;
    }
    FPlayRateIndex = aValue;
    // Example: index -2 reads RateTable[6], which is -0.25.
    setPlayRate(RateTable[static_cast<size_t>(aValue - MinRateIndex)]);
}

void TqelDataset::setPlayRate(double aValue) {
    // A notice goes out only when the rate moves by more than RateEpsilon, so setting the same
    // rate again stays silent.
    if (std::abs(aValue - FPlayRate.load()) > RateEpsilon) {
        FPlayRate = aValue;
        NotifyPlayPos(*this, ReasonPlayRate);
    }
}

void TqelDataset::setPlaying(bool aValue) {
    // exchange makes a repeated call with the same value do nothing.
    if (FPlaying.exchange(aValue) == aValue) {
        return;
    }
    if (aValue) {
        // Clearing the last tick makes the next Cadencer call treat its tick as a fresh start, so
        // the time spent paused is not added to the position.
        FLastCadencerTick = 0;
    }
}

void TqelDataset::setPlayposInMS(int32_t aValue) {
    // The comparison is against the whole-millisecond position, so setting the current value
    // neither notifies nor drops the fraction.
    if (aValue == PlayposInMS()) {
        return;
    }
    FInternalPlayPos = WithinDataset<double>(aValue, DurationInMS());
    NotifyPlayPos(*this, ReasonPlayPosSet);
}

void TqelDataset::NextFrame() {
    // FrameMS is about 33.37 ms, and stepping forward stops at the duration.
    FInternalPlayPos =
        std::min(FInternalPlayPos.load() + FrameMS, static_cast<double>(DurationInMS()));
    NotifyPlayPos(*this, ReasonNextFrame);
}

void TqelDataset::PreviousFrame() {
    // Stepping back stops at 0.
    FInternalPlayPos = WithinDataset(FInternalPlayPos.load() - FrameMS, DurationInMS());
    NotifyPlayPos(*this, ReasonPreviousFrame);
}

void TqelDataset::skipForward(int32_t aNrOfMilliseconds) {
    const double moved =
        std::min(FInternalPlayPos.load() + aNrOfMilliseconds, static_cast<double>(DurationInMS()));
    // A negative amount skips back, and the result stays within 0 and the duration; unlike the
    // frame steps, nothing is notified.
    FInternalPlayPos = std::max(moved, 0.0);
}

void TqelDataset::Cadencer(int64_t aTick) {
    const bool recording = Recording();
    // The first call after a start only sets both ticks, and the position moves from the next call
    // on.
    if (FLastCadencerTick.load() == 0) {
        FLastCadencerTick = aTick;
        FLastLiveUpdateTick = aTick;
    }
    const double rate = PlayRate();
    if (std::abs(rate) > RateEpsilon) {
        const double duration = DurationInMS();
        // The tick difference is added as milliseconds times the rate. Example: rate 2, last tick
        // 1000 and tick 1040 add 80 ms; backwards playback stops at 0.
        const double position = std::max(
            FInternalPlayPos.load() + static_cast<double>(aTick - FLastCadencerTick.load()) * rate,
            0.0);
        if (position <= duration) {
            FInternalPlayPos = position;
        } else if (recording) {
            // A recording holds at its newest time.
            FInternalPlayPos = duration;
        } else if (WrapPlay()) {
            FInternalPlayPos = 0;
        } else {
            FInternalPlayPos = duration;
            // Pause sets the rate to 0 and notifies, so later ticks leave the position alone until
            // Play.
            Pause();
        }
    }
    // Updated even at rate 0, so playback that starts again does not add the stopped time.
    FLastCadencerTick = aTick;
    if (!recording) {
        return;
    }
    // Only a recording goes past this point: the timer gets the current duration and time.
    FTimer->AddTime(DurationInMS(), Now());
    QElapsedTimer stopwatch;
    stopwatch.start();
    std::exception_ptr failure;
    // Live data is refreshed at most once every 100 ticks.
    if (aTick - FLastLiveUpdateTick.load() > LiveUpdateIntervalMS) {
        // Every transponder had its turn when the update raises: it is not run again at once.
        try {
            updateLiveData();
        } catch (...) {
            failure = std::current_exception();
        }
        FLastLiveUpdateTick = aTick;
    }
    // Elapsed time is measured on every recording tick, including ticks without a live update, and
    // those count as samples of almost zero.
    const int64_t elapsed = stopwatch.nsecsElapsed();
    // Once the window is full, the next sample starts the sum again on its own. Example: the
    // 1001st sample sets the count to 1 and the time to its own value.
    if (FIndexUpdateCount.load() + 1 > IndexUpdateWindow) {
        FIndexUpdateCount = 1;
        FIndexUpdateTime = elapsed;
    } else {
        ++FIndexUpdateCount;
        FIndexUpdateTime += elapsed;
    }
    if (failure) {
        // A failure from updateLiveData is thrown again only after the timing figures are updated.
        std::rethrow_exception(failure);
    }
}

int32_t TqelDataset::getSelectionStartInMS() const {
    // With an unknown selection type, start stays 0 and end stays the duration, which gives the
    // whole dataset.
    int32_t start = 0;
    switch (FSelectionType) {
        case SelectionAroundPlayPos:
            // Example: position 1000 with 3000 ms before gives -2000, which becomes 0.
            start = PlayposInMS() - FSelectionAroundPlayPosMSBefore;
            break;
        case SelectionFixedInterval:
        case SelectionFixedIntervalToo:
            start = FSelectionFixedIntervalStartInMS;
            break;
        default:
            break;
    }
    return WithinDataset(start, DurationInMS());
}

int32_t TqelDataset::getSelectionEndInMS() const {
    int32_t end = DurationInMS();
    switch (FSelectionType) {
        case SelectionAroundPlayPos:
            end = PlayposInMS() + FSelectionAroundPlayPosMSAfter;
            break;
        case SelectionFixedInterval:
        case SelectionFixedIntervalToo:
            end = FSelectionFixedIntervalEndInMS;
            break;
        default:
            break;
    }
    return WithinDataset(end, DurationInMS());
}

void TqelDataset::SetSelectionType(uint8_t aValue) {
    // This setter and the four below notify only on a real change, each with its own reason.
    if (aValue != FSelectionType) {
        FSelectionType = aValue;
        NotifyPlayPos(*this, ReasonSelectionType);
    }
}

void TqelDataset::setSelectionAroundPlayPosMSBefore(int32_t aValue) {
    if (aValue != FSelectionAroundPlayPosMSBefore) {
        FSelectionAroundPlayPosMSBefore = aValue;
        NotifyPlayPos(*this, ReasonWindowBefore);
    }
}

void TqelDataset::setSelectionAroundPlayPosMSAfter(int32_t aValue) {
    if (aValue != FSelectionAroundPlayPosMSAfter) {
        FSelectionAroundPlayPosMSAfter = aValue;
        NotifyPlayPos(*this, ReasonWindowAfter);
    }
}

void TqelDataset::setSelectionFixedIntervalStartInMS(int32_t aValue) {
    if (aValue != FSelectionFixedIntervalStartInMS) {
        FSelectionFixedIntervalStartInMS = aValue;
        NotifyPlayPos(*this, ReasonFixedStart);
    }
}

void TqelDataset::setSelectionFixedIntervalEndInMS(int32_t aValue) {
    if (aValue != FSelectionFixedIntervalEndInMS) {
        FSelectionFixedIntervalEndInMS = aValue;
        NotifyPlayPos(*this, ReasonFixedEnd);
    }
}

void TqelDataset::SelectTimeFrame(int32_t aStartTimeInMS, int32_t aEndTimeInMS,
                                  int32_t aPlayPosInMS) {
    // Pausing first keeps Cadencer from moving the position away from the one set below.
    Pause();
    SetSelectionType(SelectionFixedInterval);
    setSelectionFixedIntervalStartInMS(aStartTimeInMS);
    setSelectionFixedIntervalEndInMS(aEndTimeInMS);
    // A play position of 0 or less means starting at the selection start.
    setPlayposInMS(aPlayPosInMS > 0 ? aPlayPosInMS : aStartTimeInMS);
}

void TqelDataset::setSelectedTransponder(TqelTransponderData* aValue) {
    // There is no equality check, so selecting the same transponder again still notifies; null is
    // reported with id 0.
    FSelectedTransponder = aValue;
    NotifyItemSelected(aValue, itemTransponder, aValue ? aValue->TPid() : 0);
}

int32_t TqelDataset::SelectedTransponderID() const {
    return FSelectedTransponder ? FSelectedTransponder->TPid() : 0;
}

void TqelDataset::setSelectedTransponderID(int32_t aValue) {
    // An unknown id leaves the current selection as it is, so this cannot clear the selection.
    if (TqelTransponderData* transponder = GetTransponderByTP(aValue)) {
        setSelectedTransponder(transponder);
    }
}

void TqelDataset::PlayerTrackingCleanup() {}
