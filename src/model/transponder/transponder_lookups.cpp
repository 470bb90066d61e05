// Lookups over the raw samples, the readers of the 10 Hz index and the position cache.

#include <algorithm>

#include "model/dataset/dataset.h"
#include "model/transponder/block_memory.h"
#include "model/transponder/block_preparer.h"
#include "model/transponder/position_memo.h"
#include "model/transponder/transponder_data.h"

namespace {

// True only when both X and Y differ from the NoPosition marker; IndexPosition uses it for OnField
// and to decide whether the next slot may take part in interpolation.
bool HasPosition(const RqelSampleIdx10Hz& aSlot) {
    return aSlot.XinMM() != RqelSampleIdx10Hz::NoPosition &&
           aSlot.YinMM() != RqelSampleIdx10Hz::NoPosition;
}

}  // namespace

// --- Raw samples ---

int32_t TqelTransponderData::getSampleIndex(int32_t aTimeStampInMS) const {
    // Upper bound: the first sample after the time, so equal times settle on the last of them.
    int32_t low = 0;
    // An upper-bound binary search: low only moves past samples at or before the time, so the
    // result is the last such sample, or -1 when there are no samples or the first is already
    // later. For times 0, 100, 100, 200 and a query of 100 the loop ends with low 3 and returns 2.
    int32_t high = SampleCount();
    // The live steps ask about the last seconds: there the search stays among the newest
    // samples, whose lines are warm, however long the recording has grown.
    if (high > RecentSamples && FSamples[high - RecentSamples].TimeStampInMS() <= aTimeStampInMS) {
        // Sample high - RecentSamples is at or before the time, so the answer is at least that
        // index and the search may start one beyond it; low - 1 still lands on it when nothing
        // newer qualifies.
        low = high - RecentSamples + 1;
    }
    // Within one block the probes index its run directly; they probe the same samples.
    if (const RqelRawSample* run = low < high ? FSamples.RunOf(low, high - low) : nullptr) {
        // The run is addressed from first, so run[middle - first] is FSamples[middle]; the search
        // is the same as the loop below.
        const int32_t first = low;
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (run[middle - first].TimeStampInMS() <= aTimeStampInMS) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low - 1;
    }
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (FSamples[middle].TimeStampInMS() <= aTimeStampInMS) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low - 1;
}

// The last sample at or before the time, provided it lies no more than aRangeInMS earlier, else
// -1. The subtraction is done in 64 bits so it cannot wrap. With a time of 1000 and a range of
// 200, a last sample at 750 lies before 800 and gives -1.
int32_t TqelTransponderData::getLastSampleIndexBefore(int32_t aTimeStampInMS,
                                                      int32_t aRangeInMS) const {
    const int32_t index = getSampleIndex(aTimeStampInMS);
    if (index < 0 ||
        FSamples[index].TimeStampInMS() < int64_t{aTimeStampInMS} - int64_t{aRangeInMS}) {
        return -1;
    }
    return index;
}

// The first sample strictly after the time, if it lies within aRangeInMS, else -1. When the last
// sample is at or before the time it returns count, one past the end, and with no samples -1.
int32_t TqelTransponderData::getFirstSampleIndexAfter(int32_t aTimeStampInMS,
                                                      int32_t aRangeInMS) const {
    const int32_t count = SampleCount();
    const int64_t rangeEnd = int64_t{aTimeStampInMS} + int64_t{aRangeInMS};
    // Every sample is later than the time, so getSampleIndex would give -1; the first sample is
    // judged against the range directly.
    if (count > 0 && FSamples[0].TimeStampInMS() > aTimeStampInMS) {
        return FSamples[0].TimeStampInMS() < rangeEnd ? 0 : -1;
    }
    const int32_t index = getSampleIndex(aTimeStampInMS);
    if (index < 0) {
        return -1;
    }
    if (index >= count - 1) {
        return count;
    }
    return FSamples[index + 1].TimeStampInMS() <= rangeEnd ? index + 1 : -1;
}

// Counts samples strictly after the start and at or before the end, with the span between them as
// the range of both lookups. Samples at 100, 200 and 300 with start 150 and end 250 give first 1
// and last 1: one sample. When first comes back as count the difference is negative and max turns
// it into 0.
int32_t TqelTransponderData::countSamples(int32_t aStartTimestampInMS,
                                          int32_t anEndTimestampInMS) const {
    if (SampleCount() == 0) {
        return 0;
    }
    const int32_t range = anEndTimestampInMS - aStartTimestampInMS;
    const int32_t first = getFirstSampleIndexAfter(aStartTimestampInMS, range);
    if (first < 0) {
        return 0;
    }
    return std::max(getLastSampleIndexBefore(anEndTimestampInMS, range) - first + 1, 0);
}

// Out-of-range indexes are clamped: index 50 of 10 samples gives the time of sample 9. -1 only
// when there are no samples.
int32_t TqelTransponderData::getSampleTime(int32_t anIndex) const {
    const int32_t count = SampleCount();
    if (count == 0) {
        return -1;
    }
    return FSamples[std::clamp(anIndex, 0, count - 1)].TimeStampInMS();
}

int32_t TqelTransponderData::getLastSampleTime() const {
    const int32_t count = SampleCount();
    return count == 0 ? -1 : FSamples[count - 1].TimeStampInMS();
}

double TqelTransponderData::GetRawHeartbeat(int32_t anIndex) const {
    return FHeartbeat[anIndex].RawHeartbeat(FDataSet && FDataSet->UseTelemetryIDs());
}

// The acquire load pairs with the release stores of the intake and the append, so a reader that
// sees an index may read that heartbeat. atomic_ref needs a non-const reference, hence the
// const_cast.
int32_t TqelTransponderData::HeartbeatIdx1Hz(int32_t aSecond) const {
    return std::atomic_ref(const_cast<int32_t&>(FHeartbeatIdx1Hz[aSecond]))
        .load(std::memory_order_acquire);
}

int32_t TqelTransponderData::AccelerometerIdx10Hz(int32_t aSlot) const {
    return std::atomic_ref(const_cast<int32_t&>(FAccelerometerIdx10Hz[aSlot]))
        .load(std::memory_order_acquire);
}

// --- 10 Hz index ---

RqelSampleIdx10Hz TqelTransponderData::EmptySlot() {
    // A valid slot that names no sample; slots beyond the written prefix read as this.
    RqelSampleIdx10Hz empty;
    empty.SetStatus(RqelSampleIdx10Hz::ValidBit);
    empty.setLastSampleIndex(-1);
    return empty;
}

const RqelSampleIdx10Hz& TqelTransponderData::EmptySlotValue() {
    static const RqelSampleIdx10Hz empty = EmptySlot();
    return empty;
}

// Callers hold FCriticalIndexSection. A slot at or beyond FSampleIdx10HzWritten has no stored
// content, so it reads as empty with only the kept link; a written slot is copied with its link
// taken from SlotLink.
RqelSampleIdx10Hz TqelTransponderData::SlotValue(int32_t anIndex) const {
    if (anIndex >= FSampleIdx10HzWritten) {
        // The intake may have reached the slot before anyone wrote it.
        RqelSampleIdx10Hz slot = EmptySlot();
        slot.setLastSampleIndex(KeptLink(anIndex));
        return slot;
    }
    RqelSampleIdx10Hz slot = FSampleIdx10Hz[anIndex];
    slot.setLastSampleIndex(SlotLink(anIndex));
    return slot;
}

int32_t TqelTransponderData::KeptLink(int32_t aSlot) const {
    // Set after the sample's count: a reader that sees it may read the sample.
    const uint64_t kept = FKeptLinks[KeptLinkEntry(aSlot)].load(std::memory_order_acquire);
    // An entry can hold another slot's link, so the stored slot is compared; a mismatch, like an
    // empty entry, gives -1.
    return kept != NoKeptLink && LinkSlot(kept) == aSlot ? LinkSample(kept) : -1;
}

int32_t TqelTransponderData::SlotLink(int32_t aSlot) const {
    const int32_t kept = KeptLink(aSlot);
    // A kept link is newer than the one stored in the slot, so it wins.
    return kept >= 0 ? kept : FSampleIdx10Hz[aSlot].LastSampleIndex();
}

// Every slot named by a kept link must be written before links are stored into it: the newest such
// slot is found, clamped to the last slot the index holds, and the prefix initialised up to it.
void TqelTransponderData::InitializeKeptSlotsLocked() {
    int32_t newest = -1;
    for (const std::atomic<uint64_t>& entry : FKeptLinks) {
        const uint64_t kept = entry.load(std::memory_order_acquire);
        if (kept != NoKeptLink) {
            newest = std::max(newest, LinkSlot(kept));
        }
    }
    newest = std::min(newest, FSampleIdx10Hz.Capacity() - 1);
    if (newest >= 0) {
        InitializeSlotsUpTo(newest);
    }
}

// Reached from the intake, under the index lock, when a slot's entry is needed for another slot.
// Each kept link whose slot is written goes into FSampleIdx10Hz, and every entry is emptied.
void TqelTransponderData::StoreKeptLinksLocked() {
    InitializeKeptSlotsLocked();
    // Only the intake fills the entries, and settling waits for the lock: none changes meanwhile.
    for (std::atomic<uint64_t>& entry : FKeptLinks) {
        const uint64_t kept = entry.load(std::memory_order_relaxed);
        if (kept == NoKeptLink) {
            continue;
        }
        if (LinkSlot(kept) < FSampleIdx10HzWritten) {
            FSampleIdx10Hz[LinkSlot(kept)].setLastSampleIndex(LinkSample(kept));
        }
        entry.store(NoKeptLink, std::memory_order_release);
    }
}

// Folds kept links into written slots for callers other than the intake, which may store into an
// entry between the load and the clear; hence the compare-exchange.
void TqelTransponderData::SettleKeptLinksLocked() {
    InitializeKeptSlotsLocked();
    for (std::atomic<uint64_t>& entry : FKeptLinks) {
        uint64_t kept = entry.load(std::memory_order_acquire);
        // A slot the intake reached after the slots were written stays kept.
        if (kept == NoKeptLink || LinkSlot(kept) >= FSampleIdx10HzWritten) {
            continue;
        }
        FSampleIdx10Hz[LinkSlot(kept)].setLastSampleIndex(LinkSample(kept));
        // Fails when the intake has stored a newer link meanwhile; the entry keeps it, and
        // SlotLink goes on preferring it over the value just written.
        entry.compare_exchange_strong(kept, NoKeptLink, std::memory_order_acq_rel);
    }
}

// Set10HzSlot replaces the slot wholesale; a kept link left for it would override the new value's
// link through SlotLink.
void TqelTransponderData::DropKeptLink(int32_t aSlot) {
    std::atomic<uint64_t>& entry = FKeptLinks[KeptLinkEntry(aSlot)];
    uint64_t kept = entry.load(std::memory_order_acquire);
    if (kept != NoKeptLink && LinkSlot(kept) == aSlot) {
        // An intake that went on in the slot meanwhile keeps its newer link.
        entry.compare_exchange_strong(kept, NoKeptLink, std::memory_order_acq_rel);
    }
}

void TqelTransponderData::DropKeptLinks() {
    for (std::atomic<uint64_t>& entry : FKeptLinks) {
        entry.store(NoKeptLink, std::memory_order_release);
    }
}

// FSampleIdx10HzWritten counts the slots initialised from 0; this extends that prefix with empty
// slots. With 5 written and anIndex 7, slots 5, 6 and 7 are set and the count becomes 8.
void TqelTransponderData::InitializeSlotsUpTo(int32_t anIndex) {
    if (anIndex < FSampleIdx10HzWritten) {
        return;
    }
    const RqelSampleIdx10Hz empty = EmptySlot();
    for (int32_t slot = FSampleIdx10HzWritten; slot <= anIndex; ++slot) {
        FSampleIdx10Hz.CommitAheadOf(slot);
        FSampleIdx10Hz[slot] = empty;
    }
    FSampleIdx10HzWritten = anIndex + 1;
}

// The caller uses the reference after the lock is released; settling first puts any kept link for
// the slot into it, so it starts from the current link.
RqelSampleIdx10Hz& TqelTransponderData::Sample10Hz(int32_t anIndex) {
    std::lock_guard lock(FCriticalIndexSection);
    InitializeSlotsUpTo(anIndex);
    // A link written through the reference holds until the intake's next sample in the slot.
    SettleKeptLinksLocked();
    return FSampleIdx10Hz[anIndex];
}

RqelSampleIdx10Hz TqelTransponderData::Get10HzSlot(int32_t anIndex) const {
    std::lock_guard lock(FCriticalIndexSection);
    return SlotValue(anIndex);
}

void TqelTransponderData::Set10HzSlot(int32_t anIndex, const RqelSampleIdx10Hz& aSlot) {
    std::lock_guard lock(FCriticalIndexSection);
    // The prefix is extended first, so SlotValue reads this slot rather than an empty one.
    InitializeSlotsUpTo(anIndex);
    // The link set here holds until the intake's next sample in the slot, as a stored one does.
    DropKeptLink(anIndex);
    FSampleIdx10Hz[anIndex] = aSlot;
}

void TqelTransponderData::Grow10HzIndex(int32_t aLength) {
    std::lock_guard lock(FCriticalIndexSection);
    while (FSampleIdx10Hz.Capacity() < aLength) {
        FSampleIdx10Hz.Grow();
    }
}

// Maps a slot onto one the index can answer: the end is the live update's slot or the last slot,
// whichever is lower. With a live timestamp of 12345 ms and 200 slots the limit is 123; slot 130
// is answered with 123, slot 133 with -1.
int32_t TqelTransponderData::AvailableSlot(int32_t aTimeStampInMS, int32_t aSlot) const {
    // Truncation would take -99..-1 ms to slot 0.
    if (aTimeStampInMS < 0) {
        return -1;
    }
    const int32_t length = Sample10HzCount();
    if (length == 0) {
        return -1;
    }
    const int32_t limit = std::min(FLiveUpdateTimestamp.load() / 100, length - 1);
    if (aSlot <= limit) {
        return aSlot;
    }
    // Up to a second beyond the available index is answered with its last slot.
    return aSlot < limit + 10 ? limit : -1;
}

int32_t TqelTransponderData::Get10HzIndex(int32_t aTimeStampInMS) const {
    return AvailableSlot(aTimeStampInMS, aTimeStampInMS / 100);
}

// Adds one even on a slot boundary: 12300 and 12350 ms both ask for slot 124.
int32_t TqelTransponderData::Get10HzRoundUpIndex(int32_t aTimeStampInMS) const {
    return AvailableSlot(aTimeStampInMS, aTimeStampInMS / 100 + 1);
}

// Copies the slot and, when asked, the next one under one lock, so both come from the same state
// of the index. Returns the slot, or -1 when none is available.
int32_t TqelTransponderData::SlotCopies(int32_t aTimeStampInMS, RqelSampleIdx10Hz& aSlot,
                                        RqelSampleIdx10Hz* aNext, bool& aHasNext) const {
    aHasNext = false;
    std::lock_guard lock(FCriticalIndexSection);
    const int32_t slot = Get10HzIndex(aTimeStampInMS);
    if (slot < 0) {
        return slot;
    }
    aSlot = SlotValue(slot);
    // The next slot counts only once the live update has completed it.
    if (aNext && aTimeStampInMS % 100 > 0 && slot + 1 < FLiveUpdateTimestamp.load() / 100 &&
        slot + 1 < Sample10HzCount()) {
        *aNext = SlotValue(slot + 1);
        // With the live update at 12345 ms (slot 123), a time of 12150 ms gets slot 122 as next
        // while 12250 ms gets none; a time on a boundary never gets one.
        aHasNext = true;
    }
    return slot;
}

// When TakeTempPosition fills the result, that is returned. Otherwise the slot's millimetres
// become metres and, when both slots have positions, move toward the next slot by the time's share
// of the 100 ms: X of 10000 and 12000 mm at 25 ms into the slot gives 10.5 m.
RqelCalculatedPosition TqelTransponderData::IndexPosition(int32_t aTimeStampInMS) {
    RqelCalculatedPosition result;
    result.Clear();
    if (TakeTempPosition(aTimeStampInMS, result)) {
        return result;
    }
    RqelSampleIdx10Hz slot;
    RqelSampleIdx10Hz next;
    bool hasNext = false;
    if (SlotCopies(aTimeStampInMS, slot, &next, hasNext) < 0) {
        return result;
    }
    result.TransponderID = TPid();
    result.XinM = slot.XinMM() / 1000.0;
    result.YinM = slot.YinMM() / 1000.0;
    result.ZinM = slot.ZinMM() / 1000.0;
    result.OnField = HasPosition(slot);
    // Beside a slot without a position the difference would be a point far off the field.
    if (hasNext && result.OnField && HasPosition(next)) {
        const double fraction = (aTimeStampInMS % 100) / 100.0;
        result.XinM += (next.XinMM() - slot.XinMM()) / 1000.0 * fraction;
        result.YinM += (next.YinMM() - slot.YinMM()) / 1000.0 * fraction;
        result.ZinM += (next.ZinMM() - slot.ZinMM()) / 1000.0 * fraction;
    }
    return result;
}

// Reads one double through a member pointer and interpolates it as IndexPosition does, 0 without a
// slot. Speeds of 4.0 and 6.0 at 12340 ms give 4.0 + 2.0 * 40 / 100 = 4.8.
double TqelTransponderData::InterpolatedSlotValue(int32_t aTimeStampInMS,
                                                  double (RqelSampleIdx10Hz::*aValue)()
                                                      const) const {
    RqelSampleIdx10Hz slot;
    RqelSampleIdx10Hz next;
    bool hasNext = false;
    if (SlotCopies(aTimeStampInMS, slot, &next, hasNext) < 0) {
        return 0;
    }
    const double value = (slot.*aValue)();
    if (!hasNext) {
        return value;
    }
    return value + ((next.*aValue)() - value) * (aTimeStampInMS % 100) / 100;
}

double TqelTransponderData::indexSpeed(int32_t aTimeStampInMS) const {
    return InterpolatedSlotValue(aTimeStampInMS, &RqelSampleIdx10Hz::Speed);
}

double TqelTransponderData::indexAcceleration(int32_t aTimeStampInMS) const {
    return InterpolatedSlotValue(aTimeStampInMS, &RqelSampleIdx10Hz::Acceleration);
}

double TqelTransponderData::indexHeartbeat(int32_t aTimeStampInMS) const {
    RqelSampleIdx10Hz slot;
    bool hasNext = false;
    if (SlotCopies(aTimeStampInMS, slot, nullptr, hasNext) < 0) {
        return 0;
    }
    return slot.Heartbeat();
}

// Both values are cumulative millimetres, so their difference over the span becomes metres: 150000
// and 152500 give 2.5. Each lookup takes the lock on its own; either missing slot gives 0.
double TqelTransponderData::SlotDifference(int32_t aStartTimeInMS, int32_t anEndTimeInMS,
                                           int32_t (RqelSampleIdx10Hz::*aValue)() const) const {
    RqelSampleIdx10Hz start;
    RqelSampleIdx10Hz end;
    bool hasNext = false;
    if (SlotCopies(aStartTimeInMS, start, nullptr, hasNext) < 0 ||
        SlotCopies(anEndTimeInMS, end, nullptr, hasNext) < 0) {
        return 0;
    }
    return (double((end.*aValue)()) - double((start.*aValue)())) / 1000;
}

double TqelTransponderData::indexDistance(int32_t aStartTimestampInMS,
                                          int32_t aEndTimestampInMS) const {
    return SlotDifference(aStartTimestampInMS, aEndTimestampInMS,
                          &RqelSampleIdx10Hz::CumDistanceInMM);
}

double TqelTransponderData::IndexHIDinM(int32_t aStartTimeInMS, int32_t aEndTimeInMS) const {
    return SlotDifference(aStartTimeInMS, aEndTimeInMS, &RqelSampleIdx10Hz::CumHIDInMM);
}

// --- Position cache ---

bool TqelTransponderData::CachedPosition(int32_t aTimeStampInMS,
                                         RqelCalculatedPosition& aPosition) const {
    // Checked before the lock: nothing later has been stored, and the -1 left by invalidation
    // turns every time away.
    if (aTimeStampInMS < 0 || aTimeStampInMS > FLatestCachedTime.load(std::memory_order_relaxed)) {
        return false;
    }
    std::lock_guard lock(FCriticalCacheSection);
    if (!FPositionCache) {
        return false;
    }
    // Times PositionCacheSize apart share an entry; the last store wins, so an entry may hold
    // another time.
    const PositionCacheEntry& entry = FPositionCache[aTimeStampInMS % PositionCacheSize];
    if (!entry.Holds(aTimeStampInMS)) {
        return false;
    }
    aPosition = entry.Position;
    return true;
}

void TqelTransponderData::CachePosition(int32_t aTimeStampInMS,
                                        const RqelCalculatedPosition& aPosition) {
    if (aTimeStampInMS < 0) {
        return;
    }
    std::lock_guard lock(FCriticalCacheSection);
    StoreCachedLocked(aTimeStampInMS, aPosition);
}

void TqelTransponderData::StoreCachedLocked(int32_t aTimeStampInMS,
                                            const RqelCalculatedPosition& aPosition) {
    // The block is allocated zeroed on the first store, and its address also stored in
    // FPositionCacheAddress with release.
    if (!FPositionCache) {
        FPositionCache.reset(
            static_cast<PositionCacheEntry*>(qel::AllocateZeroedBlock(PositionCacheBytes)));
        FPositionCacheAddress.store(FPositionCache.get(), std::memory_order_release);
        // Committed on the preparing thread meanwhile: the live steps then store without a fault
        // once it is done, and wait for none before.
        qel::PrepareZeroedRangeAhead(FPositionCache.get(), PositionCacheBytes);
    }
    PositionCacheEntry& entry = FPositionCache[aTimeStampInMS % PositionCacheSize];
    // The time is stored inverted: a zeroed entry then stands for time -1, while CachedPosition
    // only asks for times of 0 or more.
    entry.InvertedTime = ~aTimeStampInMS;
    entry.Position = aPosition;
    if (aTimeStampInMS > FLatestCachedTime.load(std::memory_order_relaxed)) {
        FLatestCachedTime.store(aTimeStampInMS, std::memory_order_relaxed);
    }
}

void TqelTransponderData::invalidatePositionCache() {
    std::lock_guard lock(FCriticalCacheSection);
    qel::ForgetRememberedPositions();
    // Every entry reads as never written again.
    qel::ClearZeroedBlock(FPositionCache.get(), PositionCacheBytes);
    // invalidatePositionCache is the only place that lowers it.
    FLatestCachedTime.store(-1, std::memory_order_relaxed);
}

void TqelTransponderData::PositionCacheRelease::operator()(PositionCacheEntry* aCache) const {
    qel::FreeZeroedBlock(aCache, PositionCacheBytes);
}

bool TqelTransponderData::PositionCacheAllocated() const {
    std::lock_guard lock(FCriticalCacheSection);
    return FPositionCache != nullptr;
}

// The time goes into SpikeLow; FTempPositionSet marks the position as present.
void TqelTransponderData::SetTempPosition(int32_t aTimeStampInMS, double aXinM, double aYinM) {
    std::lock_guard lock(FCriticalCacheSection);
    FTempPosition.Clear();
    FTempPosition.XinM = aXinM;
    FTempPosition.YinM = aYinM;
    FTempPosition.SpikeLow = aTimeStampInMS;
    FTempPosition.OnField = true;
    FTempPosition.TransponderID = TPid();
    FTempPositionSet = true;
}

// --- Marks ---

void TqelTransponderData::clearMarks() {
    const int32_t count = SampleCount();
    for (int32_t i = 0; i < count; ++i) {
        FSamples[i].SetMark(0);
    }
}

void TqelTransponderData::InvalidatePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS) {
    if (FDataSet) {
        FDataSet->setIndexesNeedsToRebuild(true);
    }
    setPositionStatus(aStartTimeInMS, aEndTimeInMS, ldsInvalidated);
}
