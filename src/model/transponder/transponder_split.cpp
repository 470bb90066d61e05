// One athlete's track across two transponders: appending another transponder's samples, moved
// in time, and splitting a track at a time onto a new transponder.

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/translation.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/crash_reporter.h"

namespace {

// The 10 Hz slot and the 1 Hz second, dividing times as the intake does.
constexpr int32_t kSplitSlotMS = 100;
constexpr int32_t kSplitSecondMS = 1000;
// Smoothing factor of the filtered accelerometer data after a split.
constexpr double kSplitAccelerometerAlpha = 0.8;

// The last of the first aCount elements whose time is at or before aTimeInMS, -1 when none:
// samples are stored in time order.
template <class Array, class TimeOf>
int32_t LastElementAtOrBefore(const Array& anArray, int32_t aCount, int32_t aTimeInMS,
                              TimeOf aTimeOf) {
    // Same upper-bound search as getSampleIndex: for times 0, 100, 200 and a query of 150, low
    // ends at 2 and 1 is returned.
    int32_t low = 0;
    int32_t high = aCount;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (aTimeOf(anArray[middle]) <= aTimeInMS) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low - 1;
}

// Counts the first aCount source elements whose moved time lies in 0 .. aDurationInMS.
template <class Array, class TimeOf>
int32_t CountInsideAfterShift(const Array& aSource, int32_t aCount, int32_t anOffsetInMS,
                              int32_t aDurationInMS, TimeOf aTimeOf) {
    // The moved time is summed in 64 bits so a large offset cannot wrap. With an offset of -5000
    // and a duration of 60000, a time of 3000 moves to -2000 and is left out; 10000 moves to 5000
    // and counts.
    int32_t inside = 0;
    aSource.ForEachRunIn(0, aCount, [&](const auto* aFirst, int32_t aRun) {
        for (int32_t i = 0; i < aRun; ++i) {
            const int64_t time = int64_t{aTimeOf(aFirst[i])} + anOffsetInMS;
            inside += time >= 0 && time <= aDurationInMS ? 1 : 0;
        }
    });
    return inside;
}

// Copies the source elements whose moved time lies in 0 .. aDurationInMS to aTarget from aTo
// on, a stretch of neighbours at a time. The times are moved afterwards by the caller.
template <class Target, class Source, class TimeOf>
void CopyInsideAfterShift(Target& aTarget, int32_t aTo, const Source& aSource, int32_t aCount,
                          int32_t anOffsetInMS, int32_t aDurationInMS, TimeOf aTimeOf) {
    // Decides each element as CountInsideAfterShift does, so it writes exactly the counted
    // elements into the space the caller sized; each Write copies one unbroken stretch, in source
    // order.
    aSource.ForEachRunIn(0, aCount, [&](const auto* aFirst, int32_t aRun) {
        int32_t i = 0;
        while (i < aRun) {
            const auto inside = [&](int32_t k) {
                const int64_t time = int64_t{aTimeOf(aFirst[k])} + anOffsetInMS;
                return time >= 0 && time <= aDurationInMS;
            };
            while (i < aRun && !inside(i)) {
                ++i;
            }
            const int32_t start = i;
            while (i < aRun && inside(i)) {
                ++i;
            }
            aTarget.Write(aTo, aFirst + start, i - start);
            aTo += i - start;
        }
    });
}

// Moves the first aCount elements of aFrom to the empty aTo, sized exactly, and closes the gap
// at the front of aFrom.
template <class Array>
void MoveFront(Array& aFrom, int32_t aFromCount, Array& aTo, int32_t aCount) {
    // aFrom keeps its size; the caller shrinks or resizes it to aFromCount - aCount afterwards.
    aTo.Resize(aCount);
    aTo.CopyFrom(0, aFrom, 0, aCount);
    aFrom.Move(0, aCount, aFromCount - aCount);
}

// Keeps the crash reporter's freeze check off for a long rebuild, also when it raises.
class FreezeCheckPause {
public:
    FreezeCheckPause() { qel::CrashReporter::PauseFreezeCheck(); }
    // The destructor resumes the check even when the guarded code throws.
    ~FreezeCheckPause() { qel::CrashReporter::ContinueFreezeCheck(); }
    FreezeCheckPause(const FreezeCheckPause&) = delete;
    FreezeCheckPause& operator=(const FreezeCheckPause&) = delete;
};

}  // namespace

void TqelTransponderData::AppendTransponderData(int32_t aTimeOffestInMS,
                                                const TqelTransponderData& aTP) {
    // Source and target would be the same arrays. Only copies whose moved time lies within the
    // dataset's duration are kept; without a dataset the duration is 0, so only copies landing
    // exactly on 0 ms remain.
    if (&aTP == this) {
        throw qel::ESampleEditRefused(
            QStringLiteral("The samples of TPid %1 cannot be appended to itself").arg(TPid()));
    }
    RefuseEditWhileRecording("Appending samples");
    aTP.RefuseEditWhileRecording("Handing samples on");
    const int32_t duration = FDataSet ? std::max(FDataSet->DurationInMS(), 0) : 0;

    // Raw samples. Sized first, so that a full store changes nothing.
    const int32_t sourceSamples = aTP.SampleCount();
    const auto rawTime = [](const RqelRawSample& aSample) { return aSample.TimeStampInMS(); };
    const int32_t ownSamples = SampleCount();
    const int32_t addedSamples =
        CountInsideAfterShift(aTP.FSamples, sourceSamples, aTimeOffestInMS, duration, rawTime);
    FSamples.Resize(ownSamples + addedSamples);
    CopyInsideAfterShift(FSamples, ownSamples, aTP.FSamples, sourceSamples, aTimeOffestInMS,
                         duration, rawTime);
    // Only the appended samples are moved; the own samples keep their times.
    FSamples.ForEachRunIn(ownSamples, addedSamples, [&](RqelRawSample* aFirst, int32_t aRun) {
        for (int32_t i = 0; i < aRun; ++i) {
            aFirst[i].AddTimeInMS(aTimeOffestInMS);
        }
    });
    {
        // Kept links are folded in before the index is cut to the duration's slots, 601 for 60000
        // ms, and the written prefix is clamped so it never exceeds the new length.
        std::lock_guard lock(FCriticalIndexSection);
        const int32_t slotCount = duration / kSplitSlotMS + 1;
        SettleKeptLinksLocked();
        FSampleIdx10Hz.Resize(slotCount);
        FSampleIdx10HzWritten = std::min(FSampleIdx10HzWritten, slotCount);
    }
    // Published after the copies and their times are complete, so a reader never sees an unmoved
    // time.
    FSampleCount.store(ownSamples + addedSamples, std::memory_order_release);

    // Heartbeat samples: the 1 Hz entry of each copy's second names it.
    const int32_t sourceBeats = aTP.HeartbeatCount();
    if (sourceBeats > 0) {
        const auto beatTime = [](const RqelHeartbeatSample& aSample) {
            return aSample.GetTimestampInMS();
        };
        const int32_t ownBeats = HeartbeatCount();
        const int32_t addedBeats =
            CountInsideAfterShift(aTP.FHeartbeat, sourceBeats, aTimeOffestInMS, duration, beatTime);
        FHeartbeat.Resize(ownBeats + addedBeats);
        // New 1 Hz entries are filled with -1 before the copies write their indexes into them.
        while (FHeartbeatIdx1Hz.Capacity() < duration / kSplitSecondMS + 1) {
            FHeartbeatIdx1Hz.Grow(-1);
        }
        CopyInsideAfterShift(FHeartbeat, ownBeats, aTP.FHeartbeat, sourceBeats, aTimeOffestInMS,
                             duration, beatTime);
        int32_t index = ownBeats;
        FHeartbeat.ForEachRunIn(
            ownBeats, addedBeats, [&](RqelHeartbeatSample* aFirst, int32_t aRun) {
                // index follows the absolute position across runs; a later beat in the same second
                // overwrites the entry, so it names the last of them.
                for (int32_t i = 0; i < aRun; ++i, ++index) {
                    aFirst[i].AddTimeInMS(aTimeOffestInMS);
                    const int32_t second = aFirst[i].GetTimestampInMS() / kSplitSecondMS;
                    std::atomic_ref(FHeartbeatIdx1Hz[second])
                        .store(index, std::memory_order_release);
                }
            });
        FHeartbeatCount.store(ownBeats + addedBeats, std::memory_order_release);
    }

    // Accelerometer samples: the 10 Hz entry of each copy's slot names it; the range bit stays.
    const int32_t sourceAccelerations = aTP.AccelerometerCount();
    if (sourceAccelerations > 0) {
        const auto accelerationTime = [](const RqelAccelerometerSample& aSample) {
            return aSample.TimestampInMS();
        };
        const int32_t ownAccelerations = AccelerometerCount();
        const int32_t addedAccelerations = CountInsideAfterShift(
            aTP.FAccelerometer, sourceAccelerations, aTimeOffestInMS, duration, accelerationTime);
        const int32_t total = ownAccelerations + addedAccelerations;
        FAccelerometer.Resize(total);
        FAccelerometerFiltered.Resize(total);
        while (FAccelerometerIdx10Hz.Capacity() < duration / kSplitSlotMS + 1) {
            FAccelerometerIdx10Hz.Grow(-1);
        }
        CopyInsideAfterShift(FAccelerometer, ownAccelerations, aTP.FAccelerometer,
                             sourceAccelerations, aTimeOffestInMS, duration, accelerationTime);
        int32_t index = ownAccelerations;
        FAccelerometer.ForEachRunIn(
            ownAccelerations, addedAccelerations,
            [&](RqelAccelerometerSample* aFirst, int32_t aRun) {
                for (int32_t i = 0; i < aRun; ++i, ++index) {
                    aFirst[i].AddTimeInMS(aTimeOffestInMS);
                    const int32_t slot = aFirst[i].TimestampInMS() / kSplitSlotMS;
                    std::atomic_ref(FAccelerometerIdx10Hz[slot])
                        .store(index, std::memory_order_release);
                    // Only rises, so the intake's gap filling resumes after the highest slot
                    // written here.
                    FAccelerometerIdx10HzLast = std::max(FAccelerometerIdx10HzLast, slot);
                }
            });
        FAccelerometerCount.store(total, std::memory_order_release);
    }
    // Cached positions may no longer match the samples.
    invalidatePositionCache();
}

// The dataset creates the new transponder, so one is required. The target gets every sample at or
// before aTimeInMS; this transponder keeps the later ones.
void TqelTransponderData::SplitTransponderData(IlpmProgress& lProgress, int32_t aTimeInMS) {
    if (!FDataSet) {
        throw qel::ESampleEditRefused(
            QStringLiteral("TPid %1 belongs to no dataset and cannot be split").arg(TPid()));
    }
    RefuseEditWhileRecording("Splitting the samples");
    lProgress.updateCaption(qel::Translate("Split Transponder data"));
    lProgress.updateMessage(AthleteName());
    lProgress.updateDetails(QString());
    lProgress.Show();
    lProgress.beginSection(7, 7);

    lProgress.updateDetails(qel::Translate("Find free AntennaID"));
    // The dataset is asked for a free antenna ID, given Antenna1ID() + 10.
    const int32_t antenna = FDataSet->FreeAntennaID(Antenna1ID() + 10);
    TqelTransponderData& target = *FDataSet->AddTransponder(antenna, nullptr, 0);
    lProgress.IncrementPosition();

    // The boundaries are the last samples at or before the time, whatever the indexes say.
    lProgress.updateDetails(qel::Translate("Split position data"));
    const int32_t samples = SampleCount();
    // getSampleIndex gives the last sample at or before the time, so plus one is the number moved:
    // 0 when every sample is later.
    const int32_t movedSamples = getSampleIndex(aTimeInMS) + 1;
    MoveFront(FSamples, samples, target.FSamples, movedSamples);
    target.FSampleCount.store(movedSamples, std::memory_order_release);
    ShrinkSamples(samples - movedSamples);

    lProgress.updateDetails(qel::Translate("Split position Accelerometer data"));
    lProgress.IncrementPosition();
    const int32_t accelerations = AccelerometerCount();
    const int32_t movedAccelerations =
        LastElementAtOrBefore(
            FAccelerometer, accelerations, aTimeInMS,
            [](const RqelAccelerometerSample& aSample) { return aSample.TimestampInMS(); }) +
        1;
    MoveFront(FAccelerometer, accelerations, target.FAccelerometer, movedAccelerations);
    // Only sized here; CalcFilteredAccelerometerData runs on both sides below.
    target.FAccelerometerFiltered.Resize(movedAccelerations);
    target.FAccelerometerCount.store(movedAccelerations, std::memory_order_release);
    // The own count is stored before the arrays shrink, so it never names more elements than they
    // hold.
    FAccelerometerCount.store(accelerations - movedAccelerations, std::memory_order_release);
    FAccelerometer.Resize(accelerations - movedAccelerations);
    FAccelerometerFiltered.Resize(accelerations - movedAccelerations);
    rebuildAccelerometerIndexes();
    target.rebuildAccelerometerIndexes();

    lProgress.updateDetails(qel::Translate("Split position heartbeat data"));
    lProgress.IncrementPosition();
    const int32_t beats = HeartbeatCount();
    const int32_t movedBeats = LastElementAtOrBefore(FHeartbeat, beats, aTimeInMS,
                                                     [](const RqelHeartbeatSample& aSample) {
                                                         return aSample.GetTimestampInMS();
                                                     }) +
                               1;
    MoveFront(FHeartbeat, beats, target.FHeartbeat, movedBeats);
    target.FHeartbeatCount.store(movedBeats, std::memory_order_release);
    FHeartbeatCount.store(beats - movedBeats, std::memory_order_release);
    FHeartbeat.Resize(beats - movedBeats);
    rebuildHeartbeatIndexes();
    target.rebuildHeartbeatIndexes();

    lProgress.updateDetails(qel::Translate("Recalculate indexes"));
    lProgress.IncrementPosition();
    // Refilters both accelerometer series with the split's smoothing factor.
    CalcFilteredAccelerometerData(kSplitAccelerometerAlpha);
    target.CalcFilteredAccelerometerData(kSplitAccelerometerAlpha);
    invalidatePositionCache();
    target.invalidatePositionCache();
    {
        // Both full rebuilds run with the freeze check paused.
        FreezeCheckPause pause;
        lProgress.IncrementPosition();
        RebuildIndexesFromSamples(true);
        lProgress.IncrementPosition();
        target.RebuildIndexesFromSamples(true);
    }
    lProgress.IncrementPosition();
    lProgress.endSection();
}
