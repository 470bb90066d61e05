// Editing a transponder's recorded raw samples after the fact: inserting a block, shifting
// every time, rotating, marking and removing position spikes, restoring invalidated ranges.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// Width of a 10 Hz index slot: a sample at t ms belongs to slot t / 100, so 1234 ms lands in slot
// 12.
constexpr int32_t kEditSlotMS = 100;
// The lowest time a sample before the start holds: its time word is time x 160 + status in
// 32-bit two's complement.
constexpr int32_t kFirstTimeBeforeStartMS = std::numeric_limits<int32_t>::min() / 160;
// The centre of markSpikes' gap moves in these steps.
constexpr int32_t kSpikeCentreStepMS = 100;

uint32_t StatusNibbleOf(const RqelRawSample& aSample) {
    return aSample.val1() & 0xF;
}

// Bit value 2 of the status: the marks and states that removeMarked deletes.
bool RemovableByMark(const RqelRawSample& aSample) {
    // True for every status value with bit 1 set, such as 2, 3, 6 or 7.
    return (StatusNibbleOf(aSample) & 2) != 0;
}

// A sample with a status of its own cannot also say "before the start": it goes.
bool LostBeforeStart(const RqelRawSample& aSample, int32_t aTimeShiftInMS) {
    // Status ldsOK and ldsBeforeBeginDts never count as lost. The time is summed in 64 bits so
    // that a large shift cannot overflow.
    const uint32_t status = StatusNibbleOf(aSample);
    return status != ldsOK && status != ldsBeforeBeginDts &&
           int64_t{aSample.TimeStampInMS()} + aTimeShiftInMS < 0;
}

// Keeps the elements below aCount for which aKeep holds, in order, moving each kept stretch in
// runs; answers how many are kept.
template <class Array, class Keep>
int32_t KeepOnly(Array& anArray, int32_t aCount, Keep aKeep) {
    // Each pass skips one dropped stretch, then moves one kept stretch down to position kept. With
    // keep flags F T T F T over five elements, 1..2 move to 0..1 and 4 moves to 2, answering 3.
    int32_t kept = 0;
    int32_t i = 0;
    while (i < aCount) {
        while (i < aCount && !aKeep(anArray[i])) {
            ++i;
        }
        const int32_t start = i;
        while (i < aCount && aKeep(anArray[i])) {
            ++i;
        }
        anArray.Move(kept, start, i - start);
        kept += i - start;
    }
    return kept;
}

double DistanceInM(double aX1, double aY1, double aX2, double aY2) {
    return std::hypot(aX1 - aX2, aY1 - aY2);
}

// The raw samples of one window beside a spike gap.
struct SpikeWindow {
    int32_t Count = 0;
    RqelCalculatedPosition Average;
    double Largest = 0;

    // At least two samples, none further from the one before than aMaxSpeed allows.
    bool Steady(double aWindowSeconds, double aMaxSpeed) const {
        return Count >= 2 && Largest / aWindowSeconds <= aMaxSpeed;
    }
};

}  // namespace

void TqelTransponderData::RefuseEditWhileRecording(const char* anOperation) const {
    // Throws qel::ESampleEditRefused only when a dataset is set and records; without a dataset
    // every edit is allowed.
    if (FDataSet && FDataSet->Recording()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("%1 of TPid %2 is refused while the dataset records")
                .arg(QLatin1String(anOperation))
                .arg(TPid()));
    }
}

void TqelTransponderData::ShrinkSamples(int32_t aCount) {
    {
        // Into their slots, where the relinking after the cut finds them.
        std::lock_guard lock(FCriticalIndexSection);
        SettleKeptLinksLocked();
    }
    // Published before the resize, so at no point does the count exceed the store's size.
    FSampleCount.store(aCount, std::memory_order_release);
    FSamples.Resize(aCount);
}

// Rebuilds the sample links of the 10 Hz index. It clears every written slot, then walks the
// samples in order so that each slot keeps the index of its last sample. Samples at 120, 150 and
// 230 ms give slot 1 index 1 and slot 2 index 2. Slots without a sample stay at -1, and samples
// beyond the index length are skipped.
void TqelTransponderData::RelinkSlotsToSamples() {
    std::lock_guard lock(FCriticalIndexSection);
    SettleKeptLinksLocked();
    const int32_t length = Sample10HzCount();
    const int32_t written = std::min(FSampleIdx10HzWritten, length);
    for (int32_t q = 0; q < written; ++q) {
        FSampleIdx10Hz[q].setLastSampleIndex(-1);
    }
    const int32_t count = SampleCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t time = FSamples[i].TimeStampInMS();
        // Samples before the start have no slot.
        if (time < 0 || time / kEditSlotMS >= length) {
            continue;
        }
        const int32_t slot = time / kEditSlotMS;
        // Slots not yet written are initialised before the link is stored.
        InitializeSlotsUpTo(slot);
        FSampleIdx10Hz[slot].setLastSampleIndex(i);
    }
}

// The block must be in time order. An unordered block throws before the dataset is marked changed
// or any sample moves.
void TqelTransponderData::InsertRangeSamples(std::span<const RqelRawSample> aValues) {
    if (aValues.empty()) {
        return;
    }
    RefuseEditWhileRecording("Inserting samples");
    const auto n = static_cast<int32_t>(aValues.size());
    const int32_t firstTime = aValues.front().TimeStampInMS();
    const int32_t lastTime = aValues.back().TimeStampInMS();
    for (int32_t k = 1; k < n; ++k) {
        if (aValues[k].TimeStampInMS() < aValues[k - 1].TimeStampInMS()) {
            throw EArgumentOutOfRangeException(
                QStringLiteral("Samples inserted into TPid %1 are not in time order: %2 ms "
                               "follows %3 ms")
                    .arg(TPid())
                    .arg(aValues[k].TimeStampInMS())
                    .arg(aValues[k - 1].TimeStampInMS()));
        }
    }
    if (FDataSet) {
        FDataSet->setChanged(true);
    }
    const int32_t count = SampleCount();
    int32_t s = getSampleIndex(firstTime);
    int32_t newCount = count + n;
    // When the first time's lookup lands on the last sample, the block is appended after it
    // without a search.
    if (s == count - 1) {
        FSamples.Resize(newCount);
    } else {
        // s walks back to the last sample before the block and e forward to the first one after
        // it; the samples in between are replaced. Take times 0, 100, 200, 300, 400 and a block at
        // 150 and 250: s = 1, e = 3, and one sample is replaced. The tail moves from 3 to 4 and
        // the block is written at 2, giving 0, 100, 150, 250, 300, 400.
        while (s >= 0 && FSamples[s].TimeStampInMS() >= firstTime) {
            --s;
        }
        int32_t e = std::max(getSampleIndex(lastTime), 0);
        while (e < count && FSamples[e].TimeStampInMS() <= lastTime) {
            ++e;
        }
        const int32_t replaced = e - s - 1;
        newCount = count - replaced + n;
        // Grown before anything moves, so that a full store changes nothing.
        if (replaced < n) {
            FSamples.Resize(newCount);
        }
        FSamples.Move(s + 1 + n, e, count - e);
        // Shrunk only after the tail has moved, so no sample is cut before it has its new place.
        if (replaced > n) {
            FSamples.Resize(newCount);
        }
    }
    FSamples.Write(s + 1, aValues.data(), n);
    FSampleCount.store(newCount, std::memory_order_release);

    // The index grows to cover the new last sample: a last time of 12345 ms needs 124 slots.
    const int32_t newLastTime = FSamples[newCount - 1].TimeStampInMS();
    if (newLastTime >= 0 && newLastTime / kEditSlotMS + 1 > Sample10HzCount()) {
        std::lock_guard lock(FCriticalIndexSection);
        SettleKeptLinksLocked();
        FSampleIdx10Hz.Resize(newLastTime / kEditSlotMS + 1);
    }
    // Links are rebuilt from scratch because every sample after the block may now have a new
    // index.
    RelinkSlotsToSamples();
    invalidatePositionCache();
}

// Runs after CheckTimeShift. It removes the samples that LostBeforeStart drops and the heartbeats
// whose shifted time would be negative, and the rest close up in order.
void TqelTransponderData::RemoveSamplesShiftedAway(int32_t aTimeShiftInMS) {
    const int32_t count = SampleCount();
    const int32_t kept = KeepOnly(FSamples, count, [aTimeShiftInMS](const RqelRawSample& aSample) {
        return !LostBeforeStart(aSample, aTimeShiftInMS);
    });
    if (kept < count) {
        ShrinkSamples(kept);
    }
    const int32_t beats = HeartbeatCount();
    const int32_t beatsKept =
        KeepOnly(FHeartbeat, beats, [aTimeShiftInMS](const RqelHeartbeatSample& aSample) {
            return int64_t{aSample.GetTimestampInMS()} + aTimeShiftInMS >= 0;
        });
    if (beatsKept < beats) {
        FHeartbeatCount.store(beatsKept, std::memory_order_release);
        FHeartbeat.Resize(beatsKept);
    }
}

// Checks the whole shift before anything changes. It throws when a kept sample would leave the
// range from kFirstTimeBeforeStartMS to MaxSampleTimeInMS, or when a heartbeat would pass the
// int32 maximum. It answers whether any sample or heartbeat would be dropped; samples that will be
// dropped are not range-checked.
bool TqelTransponderData::CheckTimeShift(int32_t aTimeShiftInMS) {
    bool removing = false;
    FSamples.ForEachRun(SampleCount(), [&](RqelRawSample* aFirst, int32_t aCount) {
        for (int32_t i = 0; i < aCount; ++i) {
            if (LostBeforeStart(aFirst[i], aTimeShiftInMS)) {
                removing = true;
                continue;
            }
            const int64_t time = int64_t{aFirst[i].TimeStampInMS()} + aTimeShiftInMS;
            if (time > MaxSampleTimeInMS || time < kFirstTimeBeforeStartMS) {
                throw qel::ESampleRefused(
                    QStringLiteral("Shifting the times of TPid %1 by %2 ms would move a sample "
                                   "at %3 ms beyond the times a sample holds")
                        .arg(TPid())
                        .arg(aTimeShiftInMS)
                        .arg(aFirst[i].TimeStampInMS()));
            }
        }
    });
    const int32_t beats = HeartbeatCount();
    for (int32_t i = 0; i < beats; ++i) {
        const int64_t time = int64_t{FHeartbeat[i].GetTimestampInMS()} + aTimeShiftInMS;
        if (time > std::numeric_limits<int32_t>::max()) {
            throw qel::ESampleRefused(
                QStringLiteral("Shifting the times of TPid %1 by %2 ms would move a heartbeat "
                               "beyond the times it holds")
                    .arg(TPid())
                    .arg(aTimeShiftInMS));
        }
        removing = removing || time < 0;
    }
    return removing;
}

void TqelTransponderData::ChangeTimeStamp(int32_t aTimeShiftInMS) {
    if (aTimeShiftInMS == 0) {
        return;
    }
    RefuseEditWhileRecording("Shifting the times");
    // Checked before anything changes; the removal pass runs only when something goes.
    if (CheckTimeShift(aTimeShiftInMS)) {
        RemoveSamplesShiftedAway(aTimeShiftInMS);
    }
    // Every remaining sample moves. A sample crossing 0 switches between ldsOK and
    // ldsBeforeBeginDts in AddTimeInMS.
    FSamples.ForEachRun(SampleCount(), [aTimeShiftInMS](RqelRawSample* aFirst, int32_t aCount) {
        for (int32_t i = 0; i < aCount; ++i) {
            aFirst[i].AddTimeInMS(aTimeShiftInMS);
        }
    });
    FHeartbeat.ForEachRun(HeartbeatCount(),
                          [aTimeShiftInMS](RqelHeartbeatSample* aFirst, int32_t aCount) {
                              for (int32_t i = 0; i < aCount; ++i) {
                                  aFirst[i].AddTimeInMS(aTimeShiftInMS);
                              }
                          });
    // Cached positions belong to the old times.
    invalidatePositionCache();
    RebuildIndexesFromSamples(true);
}

// Rotates every sample about the origin and rounds to whole mm: π/2 takes (1000, 0) to (0, 1000).
// Sine and cosine are taken in long double, and a result outside 20 bits wraps in SetXY.
void TqelTransponderData::RotatePositions(long double aAngleRAD) {
    if (!std::isfinite(aAngleRAD)) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Positions of TPid %1 cannot be rotated by a non-finite angle")
                .arg(TPid()));
    }
    RefuseEditWhileRecording("Rotating the positions");
    const long double cosine = std::cos(aAngleRAD);
    const long double sine = std::sin(aAngleRAD);
    FSamples.ForEachRun(SampleCount(), [cosine, sine](RqelRawSample* aFirst, int32_t aCount) {
        for (int32_t i = 0; i < aCount; ++i) {
            const long double x = aFirst[i].XinMM();
            const long double y = aFirst[i].YinMM();
            aFirst[i].SetXY(
                static_cast<int32_t>(Round(static_cast<double>(cosine * x - sine * y))),
                static_cast<int32_t>(Round(static_cast<double>(sine * x + cosine * y))));
        }
    });
    invalidatePositionCache();
}

// Slides a gap centre in 100 ms steps. Where the athlete moves plausibly in the windows left and
// right of the gap, every gap sample too fast to reach from the left window's mean position is
// marked. With a 1000 ms gap and a 2000 ms window, the first centre is 2500: the left window
// covers 0..2000 and the right 3000..5000.
int32_t TqelTransponderData::markSpikes(int32_t aGapSizeInMS, int32_t aWindowSizeInMS,
                                        double aMaxSpeed) {
    RefuseEditWhileRecording("Marking position spikes");
    if (!FDataSet) {
        return 0;
    }
    const int32_t halfGap = aGapSizeInMS / 2;
    const int32_t halfWindow = aWindowSizeInMS / 2;
    const int64_t duration = FDataSet->DurationInMS();
    const double windowSeconds = aWindowSizeInMS / 1000.0;
    // Time between the two window centres: (c + halfGap + halfWindow) − (c − halfWindow −
    // halfGap).
    const double spanSeconds = (int64_t{aWindowSizeInMS} + aGapSizeInMS) / 1000.0;
    auto window = [this](int32_t aStartInMS, int32_t anEndInMS) {
        SpikeWindow result;
        calcRawWindowStats(aStartInMS, anEndInMS, result.Count, result.Average, result.Largest);
        return result;
    };
    const int32_t count = SampleCount();
    int32_t marked = 0;
    // Stops before the right window would reach the dataset's duration.
    for (int64_t c = int64_t{aWindowSizeInMS} + halfGap; duration - aWindowSizeInMS - halfGap > c;
         c += kSpikeCentreStepMS) {
        const auto centre = static_cast<int32_t>(c);
        const SpikeWindow left = window(centre - aWindowSizeInMS - halfGap, centre - halfGap);
        const SpikeWindow right = window(centre + halfGap, centre + aWindowSizeInMS + halfGap);
        // The athlete must move plausibly within both windows and across the gap.
        if (!left.Steady(windowSeconds, aMaxSpeed) || !right.Steady(windowSeconds, aMaxSpeed) ||
            !(DistanceInM(left.Average.XinM, left.Average.YinM, right.Average.XinM,
                          right.Average.YinM) /
                  spanSeconds <=
              aMaxSpeed)) {
            continue;
        }
        const int32_t first = getFirstSampleIndexAfter(centre - halfGap - 1, aGapSizeInMS);
        const int32_t last = getLastSampleIndexBefore(centre + halfGap + 1, aGapSizeInMS);
        // An empty or inverted gap leaves nothing to mark.
        if (first < 0 || first >= count || last < 0 || first > last) {
            continue;
        }
        const int32_t leftCentre = centre - halfWindow - halfGap;
        for (int32_t i = first; i <= last; ++i) {
            // Speed from the left window's mean position, taken as the position at that window's
            // centre time.
            const double seconds = (FSamples[i].TimeStampInMS() - leftCentre) / 1000.0;
            const double speed = DistanceInM(getRawSampleX(i), getRawSampleY(i), left.Average.XinM,
                                             left.Average.YinM) /
                                 seconds;
            // An undefined speed is no plausible one either.
            if (!(speed <= aMaxSpeed)) {
                FSamples[i].SetMark(ldsInvalidated);
                // Counts each marking, so a sample lying in the gaps of several centres adds once
                // for each of them.
                ++marked;
            }
        }
    }
    if (marked > 0) {
        invalidatePositionCache();
    }
    return marked;
}

// Deletes every sample whose status has bit 1 set, then clears index links at or past the new
// count and asks the dataset to rebuild its indexes. It answers 0 without touching anything when
// no sample goes.
int32_t TqelTransponderData::removeMarked() {
    RefuseEditWhileRecording("Removing marked samples");
    const int32_t count = SampleCount();
    const int32_t kept = KeepOnly(
        FSamples, count, [](const RqelRawSample& aSample) { return !RemovableByMark(aSample); });
    if (kept == count) {
        return 0;
    }
    ShrinkSamples(kept);
    {
        // The readers follow the links into the samples: none may point past them.
        std::lock_guard lock(FCriticalIndexSection);
        SettleKeptLinksLocked();
        const int32_t written = std::min(FSampleIdx10HzWritten, Sample10HzCount());
        for (int32_t q = 0; q < written; ++q) {
            // Links to removed indices become -1; the rebuild flag below refreshes the rest.
            if (FSampleIdx10Hz[q].LastSampleIndex() >= kept) {
                FSampleIdx10Hz[q].setLastSampleIndex(-1);
            }
        }
    }
    if (FDataSet) {
        FDataSet->setIndexesNeedsToRebuild(true);
    }
    return count - kept;
}

void TqelTransponderData::RestorePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS) {
    // Refused while recording before the rebuild mark is set.
    setPositionStatus(aStartTimeInMS, aEndTimeInMS, ldsOK);
    if (FDataSet) {
        FDataSet->setIndexesNeedsToRebuild(true);
    }
}
