// The position of a transponder at any millisecond: the override, the cache and the five
// algorithms over the raw samples, and the marks that take samples out of them.
//
// Threads: calcPosition runs on the main thread and on the cadence thread while the main thread
// appends. The algorithms read samples below a count loaded once (after their searches, so every
// index a search returned lies below it), never allocate, and take the dataset's kernels once.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <type_traits>

#include "model/dataset/dataset.h"
#include "model/transponder/position_memo.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// The no-position value of the 10 Hz index (mm) in metres.
constexpr double NoPositionInM = 99999.999;
// The algorithms look this far (ms) to either side of the time.
constexpr int32_t Reach = 999;
constexpr int32_t LastKnownRange = 2000;
constexpr int32_t MaxInterpolationGapMS = 10000;
constexpr int32_t MaxRunSamples = 2000;
constexpr int32_t MaxRunStepMS = 250;
// Positions of the last second of a recording may still change: they are not cached.
constexpr int32_t UncachedTailMS = 1000;
constexpr int32_t AntennaSlots = 4;
// How far the times of a batch may lie from those of the other frames of its 10 Hz slot.
constexpr int32_t SlotReachMS = 110;

// Sums of the antenna slots: each slot's weighted mean counts once, however many samples it had.
// X and Y, and Z and the weight, are summed in pairs: one division and one product for each
// pair instead of three divisions, the costliest part of a weighted average. The weight passes
// as 1000 / 1000 * w, which is w exactly, so every sum is the one a coordinate alone would get.
struct SlotSums {
    using Pair = double __attribute__((vector_size(16)));
    std::array<Pair, AntennaSlots> XY{};
    std::array<Pair, AntennaSlots> ZW{};

    void Add(const RqelRawSample& aSample, double aWeight) {
        const size_t slot = static_cast<size_t>(aSample.GetAntenna() & (AntennaSlots - 1));
        const Pair thousand = {1000.0, 1000.0};
        const Pair weight = {aWeight, aWeight};
        const Pair xy = {static_cast<double>(aSample.XinMM()),
                         static_cast<double>(aSample.YinMM())};
        const Pair zw = {static_cast<double>(aSample.ZinMM()), 1000.0};
        XY[slot] += xy / thousand * weight;
        ZW[slot] += zw / thousand * weight;
    }
    double X(size_t aSlot) const { return XY[aSlot][0]; }
    double Y(size_t aSlot) const { return XY[aSlot][1]; }
    double Z(size_t aSlot) const { return ZW[aSlot][0]; }
    double W(size_t aSlot) const { return ZW[aSlot][1]; }
    // A NaN sum counts as positive.
    bool Has(size_t aSlot) const { return !(W(aSlot) <= 0); }

    // The mean of the slot means into aPos, and the angle from slot 3's mean towards slot 0's.
    // False, with the no-position coordinates, when no slot has weight.
    bool Combine(RqelCalculatedPosition& aPos) const {
        aPos.XinM = 0;
        aPos.YinM = 0;
        aPos.ZinM = 0;
        int counted = 0;
        for (size_t a = 0; a < AntennaSlots; ++a) {
            if (Has(a)) {
                aPos.XinM += X(a) / W(a);
                aPos.YinM += Y(a) / W(a);
                aPos.ZinM += Z(a) / W(a);
                ++counted;
            }
        }
        if (counted == 0) {
            aPos.XinM = NoPositionInM;
            aPos.YinM = NoPositionInM;
            aPos.ZinM = 0;
            return false;
        }
        aPos.XinM /= counted;
        aPos.YinM /= counted;
        aPos.ZinM /= counted;
        if (Has(0) && Has(3)) {
            const double dx = X(3) / W(3) - X(0) / W(0);
            const double dy = Y(3) / W(3) - Y(0) / W(0);
            aPos.Angle = std::atan2(dy, dx) + std::numbers::pi;
        }
        return true;
    }
};

// The same sums with a member for each slot instead of an indexed array, for the long walk of
// the weighted average: each slot still adds its samples in order, so the sums are the same.
struct SlotRegisters {
    using Pair = SlotSums::Pair;
    Pair XY0{}, XY1{}, XY2{}, XY3{};
    Pair ZW0{}, ZW1{}, ZW2{}, ZW3{};

    void Add(const RqelRawSample& aSample, double aWeight) {
        const Pair thousand = {1000.0, 1000.0};
        const Pair weight = {aWeight, aWeight};
        const Pair xy = {static_cast<double>(aSample.XinMM()),
                         static_cast<double>(aSample.YinMM())};
        const Pair zw = {static_cast<double>(aSample.ZinMM()), 1000.0};
        const Pair xyAdded = xy / thousand * weight;
        const Pair zwAdded = zw / thousand * weight;
        switch (aSample.GetAntenna() & (AntennaSlots - 1)) {
            case 0:
                XY0 += xyAdded;
                ZW0 += zwAdded;
                break;
            case 1:
                XY1 += xyAdded;
                ZW1 += zwAdded;
                break;
            case 2:
                XY2 += xyAdded;
                ZW2 += zwAdded;
                break;
            default:
                XY3 += xyAdded;
                ZW3 += zwAdded;
                break;
        }
    }
    SlotSums Sums() const {
        SlotSums sums;
        sums.XY = {XY0, XY1, XY2, XY3};
        sums.ZW = {ZW0, ZW1, ZW2, ZW3};
        return sums;
    }
};
// A walk's registers are kept in the live memo between steps.
static_assert(sizeof(SlotRegisters) == sizeof(qel::PositionMemo::PartialAverage::Sums) &&
              std::is_trivially_copyable_v<SlotRegisters>);

// The scope open on this thread: whose positions it serves, from which memo, under which number.
struct ActiveMemo {
    const TqelTransponderData* Owner = nullptr;
    qel::PositionMemo* Memo = nullptr;
    uint64_t Scope = 0;
};
// Read for every position; in the static block for the reason in calculation_scope.cpp.
[[gnu::tls_model("initial-exec")]] thread_local ActiveMemo tActiveMemo;
// Raised by every cache invalidation, of any transponder: rare, so one counter for all.
std::atomic<uint32_t> rememberedGeneration{0};

// The weighted averages a batch of positions works out on this thread (calcPositions) take
// the kernels and the generation the batch read, kernels after generation as each average
// does alone, and count their statistics together: the kernel lock, its reference count and
// the shared counters are then taken once a batch instead of for every position.
struct BatchAverages {
    const TqelTransponderData* Owner = nullptr;
    const qel::SmoothingKernels* Kernels = nullptr;
    uint32_t Generation = 0;
    int32_t Calculations = 0;
    int32_t UsedSamples = 0;
};
[[gnu::tls_model("initial-exec")]] thread_local BatchAverages tBatchAverages;

// While one lives, the weighted averages of aTransponder on this thread belong to its batch;
// at its end their counts reach the dataset.
class BatchAveragesScope {
public:
    BatchAveragesScope(const TqelTransponderData& aTransponder, TqelDataset& aDataset,
                       uint32_t aGeneration)
        : FDataset(aDataset), FKernels(aDataset.Kernels()) {
        tBatchAverages = {&aTransponder, FKernels.get(), aGeneration, 0, 0};
    }
    ~BatchAveragesScope() {
        const BatchAverages counted = tBatchAverages;
        tBatchAverages = {};
        if (counted.Calculations > 0) {
            FDataset.incGaussianCalculationCount(counted.Calculations);
            FDataset.incGaussianUsedSamplesCount(counted.UsedSamples);
        }
    }
    BatchAveragesScope(const BatchAveragesScope&) = delete;
    BatchAveragesScope& operator=(const BatchAveragesScope&) = delete;

private:
    TqelDataset& FDataset;
    const std::shared_ptr<const qel::SmoothingKernels> FKernels;
};

int32_t Shifted(int32_t aTime, int32_t anOffset) {
    return qel::SaturatedInt32(int64_t{aTime} + anOffset);
}
int32_t Difference(int32_t aLater, int32_t anEarlier) {
    return qel::SaturatedInt32(int64_t{aLater} - anEarlier);
}

// Whether a step memo entry answers for aTime: one the cache keeps as long as it is current, one
// from the live end only for the scope that worked it out and while the time lies there
// (aInTail): once the time has left it, it is worked out again with the samples that came since.
bool ServesTime(const qel::PositionMemo::Entry& anEntry, int32_t aTime, uint32_t aGeneration,
                uint64_t aScope, bool aInTail) {
    return anEntry.Time == aTime && anEntry.Generation == aGeneration &&
           (anEntry.Cached || (anEntry.Scope == aScope && aInTail));
}

// Whether a position at aTime may still change as samples come: the cache does not keep it.
bool InUncachedTail(const TqelDataset& aDataset, int32_t aTime) {
    return aDataset.Recording() &&
           int64_t{aTime} > int64_t{aDataset.DurationInMS()} - UncachedTailMS;
}

// Usable for the weighted algorithms: status OK and neither coordinate 0.
bool Weighable(const RqelRawSample& aSample) {
    return aSample.GetStatus() == ldsOK && aSample.XinMM() != 0 && aSample.YinMM() != 0;
}

void TakeCoordinates(const RqelRawSample& aSample, RqelCalculatedPosition& aPos) {
    aPos.XinM = aSample.XinMM() / 1000.0;
    aPos.YinM = aSample.YinMM() / 1000.0;
    aPos.ZinM = aSample.ZinMM() / 1000.0;
}

}  // namespace

// --- Selection ---

TqelPositionAlgorithm TqelTransponderData::PositionAlgorithm() const {
    return static_cast<TqelPositionAlgorithm>(FPositionAlgorithm.load());
}

void TqelTransponderData::SetPositionFunction(TqelPositionAlgorithm anAlgorithm) {
    switch (anAlgorithm) {
        case posLastKnown:
        case posClosestKnown:
        case posLinearInterpolation:
        case posWeightedAverage:
        case posWeightedSportVU:
            FPositionAlgorithm = static_cast<uint8_t>(anAlgorithm);
            break;
        default:
            FPositionAlgorithm = static_cast<uint8_t>(posClosestKnown);
            break;
    }
}

bool TqelTransponderData::RunPositionFunction(int32_t aTimeStampInMS,
                                              RqelCalculatedPosition& aPos) {
    // A constant table indexed by the selection: a reader never sees a half-swapped method.
    static constexpr std::array<TqelCalcPositonFunction, 5> Functions = {
        &TqelTransponderData::calcPositionByLastKnown,
        &TqelTransponderData::calcPositionByClosestKnown,
        &TqelTransponderData::calcPositionByLinearInterpolation,
        &TqelTransponderData::calcPositionByWeightedAverage,
        &TqelTransponderData::calcPositionByWeightedSportVU,
    };
    uint8_t selected = FPositionAlgorithm.load();
    if (selected >= Functions.size()) {
        SetPositionFunction(FDataSet->PositionAlgorithm());
        selected = FPositionAlgorithm.load();
    }
    return (this->*Functions[selected])(aTimeStampInMS, aPos);
}

// --- Override and cache ---

bool TqelTransponderData::TakeTempPosition(int32_t aTimeStampInMS, RqelCalculatedPosition& aPos) {
    // The override is rare: the lock is taken only when one is set.
    if (!FTempPositionSet.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard lock(FCriticalCacheSection);
    if (!FTempPosition.OnField) {
        return false;
    }
    if (FTempPosition.SpikeLow == aTimeStampInMS) {
        aPos = FTempPosition;
        return true;
    }
    FTempPosition.Clear();
    FTempPositionSet = false;
    return false;
}

void TqelTransponderData::SetNoPosition(RqelCalculatedPosition& aPos) const {
    aPos.Clear();
    aPos.XinM = NoPositionInM;
    aPos.YinM = NoPositionInM;
    aPos.TransponderID = TPid();
}

RqelCalculatedPosition TqelTransponderData::calcPosition(int32_t aTimeStampInMS) {
    RqelCalculatedPosition result;
    // The override is compared before the time is clamped. It is rare: no call without one.
    if (FTempPositionSet.load(std::memory_order_acquire) &&
        TakeTempPosition(aTimeStampInMS, result)) {
        return result;
    }
    // A transponder that came from a peer has no samples to compute from.
    if (!FDataSet) {
        SetNoPosition(result);
        return result;
    }
    const int32_t duration = FDataSet->DurationInMS();
    const int32_t t = std::clamp(aTimeStampInMS, 0, std::max(duration, 0));
    const ActiveMemo& active = tActiveMemo;
    qel::PositionMemo::Entry* entry = nullptr;
    // Read before the position is worked out: a change of the settings meanwhile keeps it out
    // of the cache.
    const uint32_t generation = rememberedGeneration.load();
    if (active.Owner == this) {
        entry = &active.Memo->EntryFor(t);
        const bool inTail =
            FDataSet->Recording() && int64_t{t} > int64_t{duration} - UncachedTailMS;
        if (ServesTime(*entry, t, generation, active.Scope, inTail)) {
            if (entry->Cached) {
                FDataSet->addCacheHits(1);
            } else {
                FDataSet->addCacheRequest();
            }
            return entry->Position;
        }
    }
    FDataSet->addCacheRequest();
    SetNoPosition(result);
    if (CachedPosition(t, result)) {
        FDataSet->addCacheHit();
        if (entry) {
            *entry = {active.Scope, true, generation, t, result};
        }
        return result;
    }
    result.SpikeLow = 0;
    result.SpikeHigh = 0;
    // The record itself tells whether a position was found.
    (void)RunPositionFunction(t, result);
    const bool cached = !InUncachedTail(*FDataSet, t);
    if (cached) {
        std::lock_guard lock(FCriticalCacheSection);
        StoreCachedIfCurrentLocked(t, result, generation);
    }
    if (entry) {
        *entry = {active.Scope, cached, generation, t, result};
    }
    return result;
}

bool TqelTransponderData::calcPositions(std::span<const int32_t> aTimes,
                                        std::span<const RqelCalculatedPosition*> aPositions,
                                        std::span<RqelCalculatedPosition> aSpace,
                                        std::span<PositionRead> anOutcomes) {
    return ReadPositions(aTimes, aPositions, aSpace, anOutcomes, true);
}

bool TqelTransponderData::peekPositions(std::span<const int32_t> aTimes,
                                        std::span<const RqelCalculatedPosition*> aPositions,
                                        std::span<RqelCalculatedPosition> aSpace,
                                        std::span<PositionRead> anOutcomes) {
    return !anOutcomes.empty() && ReadPositions(aTimes, aPositions, aSpace, anOutcomes, false);
}

bool TqelTransponderData::ReadPositions(std::span<const int32_t> aTimes,
                                        std::span<const RqelCalculatedPosition*> aPositions,
                                        std::span<RqelCalculatedPosition> aSpace,
                                        std::span<PositionRead> anOutcomes, bool aKeep) {
    const size_t count = aTimes.size();
    if (!FDataSet || FTempPositionSet.load(std::memory_order_acquire) ||
        !FBatchedPositionReads.load(std::memory_order_relaxed) || count == 0 ||
        count > MaxBatchPositions || aPositions.size() < count ||
        (!anOutcomes.empty() && anOutcomes.size() < count)) {
        return false;
    }
    const bool counts = anOutcomes.empty();
    // One read's outcome for the statistics; the hits are counted together.
    const auto countRead = [&](size_t anIndex, PositionRead anOutcome) {
        if (!counts) {
            anOutcomes[anIndex] = anOutcome;
        } else if (anOutcome != PositionRead::Hit) {
            FDataSet->addCacheRequest();
        }
    };
    const int32_t duration = FDataSet->DurationInMS();
    const ActiveMemo& active = tActiveMemo;
    const bool memo = active.Owner == this;
    // A peek works out what it does not find in its own space and leaves the memo as it is.
    const bool inMemo = memo && aKeep;
    if (!inMemo && aSpace.size() < count) {
        return false;
    }
    // Each time needs a memo entry of its own, which this batch then points at.
    for (int32_t i = 0, previous = -1; i < static_cast<int32_t>(count); ++i) {
        if (aTimes[i] < 0 || aTimes[i] > duration || aTimes[i] / 10 <= previous) {
            return false;
        }
        previous = aTimes[i] / 10;
    }
    // Nor may it take the entry of a time that the other frames of its 10 Hz slot read, which
    // lie up to a slot away.
    if (memo && int64_t{aTimes[count - 1]} - aTimes[0] >=
                    int64_t{qel::PositionMemo::Size} * 10 - 2 * SlotReachMS) {
        return false;
    }
    const uint32_t generation = rememberedGeneration.load();
    const bool recording = FDataSet->Recording();
    // Where the position of a time lives: its memo entry while the scope runs, unless peeked.
    const auto slot = [&](size_t anIndex) -> RqelCalculatedPosition& {
        return inMemo ? active.Memo->EntryFor(aTimes[anIndex]).Position : aSpace[anIndex];
    };
    const auto remember = [&](size_t anIndex, bool aCached) {
        if (inMemo) {
            qel::PositionMemo::Entry& entry = active.Memo->EntryFor(aTimes[anIndex]);
            entry.Scope = active.Scope;
            entry.Generation = generation;
            entry.Time = aTimes[anIndex];
            entry.Cached = aCached;
        }
        aPositions[anIndex] = &slot(anIndex);
    };
    // Times still to be looked up in the cache, then worked out: their indexes, in order.
    std::array<uint16_t, MaxBatchPositions> open;
    size_t openCount = 0;
    int32_t hits = 0;
    const PositionCacheEntry* const cache = FPositionCacheAddress.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        if (memo) {
            qel::PositionMemo::Entry& entry = active.Memo->EntryFor(aTimes[i]);
            if (ServesTime(entry, aTimes[i], generation, active.Scope,
                           recording && int64_t{aTimes[i]} > int64_t{duration} - UncachedTailMS)) {
                aPositions[i] = &entry.Position;
                hits += entry.Cached ? 1 : 0;
                countRead(i, entry.Cached ? PositionRead::Hit : PositionRead::Repeated);
                continue;
            }
        }
        open[openCount++] = static_cast<uint16_t>(i);
        // What working it out reads and writes, fetched together now instead of one miss at a
        // time, the cache's under the lock: its cache entry (an entry stored to was last
        // written when the cache last wrapped) and its partial walk.
        if (cache && !InUncachedTail(*FDataSet, aTimes[i])) {
            const auto* cacheEntry =
                reinterpret_cast<const char*>(&cache[aTimes[i] % PositionCacheSize]);
            __builtin_prefetch(cacheEntry, 1);
            __builtin_prefetch(cacheEntry + sizeof(PositionCacheEntry) - 1, 1);
        }
        if (memo && recording) {
            const auto* partial =
                reinterpret_cast<const char*>(&active.Memo->PartialFor(aTimes[i]));
            for (size_t line = 0; line < sizeof(qel::PositionMemo::PartialAverage); line += 64) {
                __builtin_prefetch(partial + line, 1);
            }
        }
    }
    size_t missing = openCount;
    if (openCount > 0 && aTimes[open[0]] <= FLatestCachedTime.load(std::memory_order_relaxed)) {
        missing = 0;
        std::lock_guard lock(FCriticalCacheSection);
        for (size_t k = 0; k < openCount; ++k) {
            const size_t i = open[k];
            const PositionCacheEntry* entry =
                FPositionCache ? &FPositionCache[aTimes[i] % PositionCacheSize] : nullptr;
            if (entry && entry->Holds(aTimes[i])) {
                slot(i) = entry->Position;
                remember(i, true);
                ++hits;
                countRead(i, PositionRead::Hit);
            } else {
                open[missing++] = static_cast<uint16_t>(i);
            }
        }
    }
    if (counts) {
        FDataSet->addCacheHits(hits);
    }
    // Worked out outside the lock; those the cache keeps are stored under one lock afterwards.
    std::array<bool, MaxBatchPositions> kept;
    bool anyKept = false;
    std::optional<BatchAveragesScope> averages;
    if (missing > 0) {
        averages.emplace(*this, *FDataSet, generation);
    }
    for (size_t k = 0; k < missing; ++k) {
        const size_t i = open[k];
        countRead(i, PositionRead::WorkedOut);
        if (inMemo) {
            // Worked out in the entry: no time matches it until it is whole.
            active.Memo->EntryFor(aTimes[i]).Time = -1;
        }
        RqelCalculatedPosition& result = slot(i);
        SetNoPosition(result);
        result.SpikeLow = 0;
        result.SpikeHigh = 0;
        (void)RunPositionFunction(aTimes[i], result);
        kept[k] = !InUncachedTail(*FDataSet, aTimes[i]);
        anyKept = anyKept || kept[k];
        remember(i, kept[k]);
        if (!counts && kept[k]) {
            anOutcomes[i] = PositionRead::WorkedOutKept;
        }
    }
    if (anyKept && aKeep) {
        std::lock_guard lock(FCriticalCacheSection);
        for (size_t k = 0; k < missing; ++k) {
            if (kept[k]) {
                StoreCachedIfCurrentLocked(aTimes[open[k]], *aPositions[open[k]], generation);
            }
        }
    }
    return true;
}

void TqelTransponderData::keepPeekedPositions(std::span<const int32_t> aTimes,
                                              std::span<const RqelCalculatedPosition> aPositions,
                                              std::span<const PositionRead> anOutcomes,
                                              uint32_t aGeneration,
                                              std::span<const uint8_t> anIndexes,
                                              std::span<PositionRead> aKept) {
    if (!FDataSet) {
        return;
    }
    const ActiveMemo& active = tActiveMemo;
    const bool memo = active.Owner == this;
    const int32_t duration = FDataSet->DurationInMS();
    const bool recording = FDataSet->Recording();
    std::array<uint8_t, MaxBatchPositions> stored;
    size_t storedCount = 0;
    for (size_t k = 0; k < anIndexes.size(); ++k) {
        const size_t i = anIndexes[k];
        const int32_t time = aTimes[i];
        qel::PositionMemo::Entry* entry = memo ? &active.Memo->EntryFor(time) : nullptr;
        // Found in the memo, as calcPosition would find it now.
        if (entry && ServesTime(*entry, time, aGeneration, active.Scope,
                                recording && int64_t{time} > int64_t{duration} - UncachedTailMS)) {
            aKept[k] = entry->Cached ? PositionRead::Hit : PositionRead::Repeated;
            continue;
        }
        // The cache holds what it held at the peek, and a time worked out then is worked out
        // alike now: the samples it reads came before the step. One the peek found near the
        // live end and that has left it since is not kept, as it may have changed.
        aKept[k] = anOutcomes[i] == PositionRead::Hit             ? PositionRead::Hit
                   : anOutcomes[i] == PositionRead::WorkedOutKept ? PositionRead::WorkedOutKept
                                                                  : PositionRead::WorkedOut;
        if (aKept[k] == PositionRead::WorkedOutKept) {
            stored[storedCount++] = static_cast<uint8_t>(i);
        }
        if (entry) {
            *entry = {active.Scope, aKept[k] != PositionRead::WorkedOut, aGeneration, time,
                      aPositions[i]};
        }
    }
    if (storedCount > 0) {
        std::lock_guard lock(FCriticalCacheSection);
        for (size_t k = 0; k < storedCount; ++k) {
            StoreCachedIfCurrentLocked(aTimes[stored[k]], aPositions[stored[k]], aGeneration);
        }
    }
}

void TqelTransponderData::StoreCachedIfCurrentLocked(int32_t aTimeStampInMS,
                                                     const RqelCalculatedPosition& aPosition,
                                                     uint32_t aGeneration) {
    // invalidatePositionCache raises the generation under the cache lock, which is held here.
    if (rememberedGeneration.load() == aGeneration) {
        StoreCachedLocked(aTimeStampInMS, aPosition);
    }
}

bool TqelTransponderData::SpeedKeepable(int32_t anEnd, uint32_t& aGeneration) const {
    if (!FDataSet || FTempPositionSet.load(std::memory_order_acquire)) {
        return false;
    }
    // The rule by which calcPosition caches, for the frame's last position: the duration only
    // grows while recording, so the earlier ones pass it too.
    if (InUncachedTail(*FDataSet, anEnd)) {
        return false;
    }
    aGeneration = rememberedGeneration.load();
    return true;
}

qel::PositionMemo::SpeedEntry* TqelTransponderData::RememberedSpeed(int32_t aTimeStampInMS) {
    const ActiveMemo& active = tActiveMemo;
    return active.Owner == this ? &active.Memo->SpeedFor(aTimeStampInMS) : nullptr;
}

int32_t TqelTransponderData::ResumedWalkFirst(qel::PositionMemo& aMemo, int32_t aFirst,
                                              int32_t aWindowStart, int32_t aRange) const {
    const int32_t count = SampleCount();
    // The search looks among the newest samples when the time lies there: in time order, it
    // can only find the one sample after the last at or before the time.
    const int32_t recent = count - RecentSamples;
    if (count <= RecentSamples || aFirst <= recent || aFirst >= count) {
        return -1;
    }
    const uint32_t generation = rememberedGeneration.load();
    if (aMemo.OrderGeneration != generation || aMemo.OrderCheckedUpTo > count ||
        aMemo.OrderCheckedFrom > recent + 1) {
        aMemo.OrderGeneration = generation;
        aMemo.OrderCheckedFrom = recent + 1;
        aMemo.OrderCheckedUpTo = recent + 1;
        aMemo.LastOutOfOrder = 0;
    }
    for (int32_t i = aMemo.OrderCheckedUpTo; i < count; ++i) {
        if (FSamples[i].TimeStampInMS() < FSamples[i - 1].TimeStampInMS()) {
            aMemo.LastOutOfOrder = i;
        }
    }
    aMemo.OrderCheckedUpTo = count;
    const int64_t windowStart = aWindowStart;
    if (aMemo.LastOutOfOrder > recent || FSamples[0].TimeStampInMS() > windowStart ||
        FSamples[aFirst - 1].TimeStampInMS() > windowStart ||
        FSamples[aFirst].TimeStampInMS() <= windowStart ||
        FSamples[aFirst].TimeStampInMS() > windowStart + aRange) {
        return -1;
    }
    return aFirst;
}

qel::PositionMemo* TqelTransponderData::LiveStepMemo() {
    const ActiveMemo& active = tActiveMemo;
    return active.Owner == this && active.Memo->StepFrameMS > 0 ? active.Memo : nullptr;
}

qel::PositionMemo::PartialAverage* TqelTransponderData::RememberedAverage(int32_t aTimeStampInMS) {
    const ActiveMemo& active = tActiveMemo;
    // While the dataset records, the live end is worked out again as samples come.
    return active.Owner == this && FDataSet->Recording() ? &active.Memo->PartialFor(aTimeStampInMS)
                                                         : nullptr;
}

namespace qel {

PositionMemo& PositionMemoScope::MemoOf(TqelTransponderData& aTransponder) {
    if (!aTransponder.FPositionMemo) {
        aTransponder.FPositionMemo = std::make_unique<PositionMemo>();
    }
    return *aTransponder.FPositionMemo;
}

PositionMemoScope::PositionMemoScope(TqelTransponderData& aTransponder)
    : PositionMemoScope(aTransponder, MemoOf(aTransponder)) {}

PositionMemoScope::PositionMemoScope(TqelTransponderData& aTransponder, PositionMemo& aMemo)
    : FMemo(aMemo),
      FPreviousOwner(tActiveMemo.Owner),
      FPreviousMemo(tActiveMemo.Memo),
      FPreviousScope(tActiveMemo.Scope) {
    tActiveMemo = {&aTransponder, &FMemo, ++FMemo.LastScope};
}

void PositionMemoScope::ServeFramesOfSlot(int32_t aSlot) {
    if (FMemo.FramesSlot != aSlot || FMemo.FramesScope == 0) {
        FMemo.FramesSlot = aSlot;
        FMemo.FramesScope = ++FMemo.LastScope;
    }
    tActiveMemo.Scope = FMemo.FramesScope;
}

void PositionMemoScope::ServeStep(int32_t aLastTime, int32_t aFrameMS) {
    // Numbered per thread: a batch of positions is kept per thread, for one step alone.
    thread_local uint64_t lastStep = 0;
    FMemo.StepLastTime = aLastTime;
    FMemo.StepFrameMS = aFrameMS;
    FMemo.StepNumber = ++lastStep;
    FServesStep = true;
}

PositionMemoScope::~PositionMemoScope() {
    if (FServesStep) {
        FMemo.StepFrameMS = 0;
    }
    tActiveMemo = {FPreviousOwner, FPreviousMemo, FPreviousScope};
}

void ForgetRememberedPositions() {
    ++rememberedGeneration;
}

uint32_t RememberedGeneration() {
    return rememberedGeneration.load();
}

}  // namespace qel

// --- The algorithms ---

bool TqelTransponderData::calcPositionByLastKnown(int32_t aTimeStampInMS,
                                                  RqelCalculatedPosition& aPos) {
    SetNoPosition(aPos);
    const int32_t i = getLastSampleIndexBefore(aTimeStampInMS, LastKnownRange);
    if (i < 0) {
        return false;
    }
    TakeCoordinates(FSamples[i], aPos);
    aPos.OnField = true;
    return true;
}

bool TqelTransponderData::calcPositionByClosestKnown(int32_t aTimeStampInMS,
                                                     RqelCalculatedPosition& aPos) {
    SetNoPosition(aPos);
    int32_t i = getLastSampleIndexBefore(aTimeStampInMS, LastKnownRange);
    if (i < 0) {
        return false;
    }
    if (i + 1 < SampleCount()) {
        const int64_t before = int64_t{aTimeStampInMS} - FSamples[i].TimeStampInMS();
        const int64_t after = int64_t{FSamples[i + 1].TimeStampInMS()} - aTimeStampInMS;
        // A tie goes to the later sample.
        if (before >= after) {
            ++i;
        }
    }
    TakeCoordinates(FSamples[i], aPos);
    aPos.OnField = true;
    return true;
}

int32_t TqelTransponderData::LinkedSampleAtOrBefore(int32_t aSlot) const {
    // Beyond this many empty slots the lower neighbour lies too far back to interpolate (the
    // gap would exceed MaxInterpolationGapMS), so the walk stops there.
    constexpr int32_t MaxEmptySlots = 2 * MaxInterpolationGapMS / 100;
    std::lock_guard lock(FCriticalIndexSection);
    int32_t slot = std::min(aSlot, Sample10HzCount() - 1);
    const int32_t lowest = std::max(aSlot - MaxEmptySlots, 0);
    for (; slot >= lowest; --slot) {
        const int32_t index = SlotValue(slot).LastSampleIndex();
        if (index >= 0) {
            return index;
        }
    }
    return -1;
}

bool TqelTransponderData::calcPositionByLinearInterpolation(int32_t aTimeStampInMS,
                                                            RqelCalculatedPosition& aPos) {
    if (FDataSet) {
        FDataSet->incGaussianCalculationCount();
    }
    SetNoPosition(aPos);
    const int32_t count = SampleCount();
    if (count == 0) {
        return false;
    }
    const int32_t t = FDataSet
                          ? std::clamp(aTimeStampInMS, 0, std::max(FDataSet->DurationInMS(), 0))
                          : aTimeStampInMS;
    // Never extrapolated: nothing at or after the newest sample.
    if (t >= FSamples[count - 1].TimeStampInMS() || t < 0) {
        return false;
    }

    // Lower neighbour: the last usable sample at or before t within the reach, else the first
    // sample at or before t - Reach when that one is usable. The index may link samples appended
    // after count was read: they lie after t, so the walk starts at the newest one below count.
    int32_t n = std::min(LinkedSampleAtOrBefore(t / 100), count - 1);
    while (n >= 0 && FSamples[n].TimeStampInMS() > t) {
        --n;
    }
    while (n >= 0 && FSamples[n].TimeStampInMS() > t - Reach && !Usable(n)) {
        --n;
    }
    if (n < 0 || !Usable(n)) {
        return false;
    }
    // Upper neighbour: the first usable sample after n within the reach.
    int32_t m = n + 1;
    if (m >= count) {
        return false;
    }
    while (FSamples[m].TimeStampInMS() < int64_t{t} + Reach && m < count - 1 && !Usable(m)) {
        ++m;
    }
    if (!Usable(m)) {
        return false;
    }
    if (FSamples[m].TimeStampInMS() - FSamples[n].TimeStampInMS() > MaxInterpolationGapMS) {
        return false;
    }

    double x0 = FSamples[n].XinMM() / 1000.0;
    double y0 = FSamples[n].YinMM() / 1000.0;
    double z0 = FSamples[n].ZinMM() / 1000.0;
    int64_t t0 = FSamples[n].TimeStampInMS();
    double x1 = FSamples[m].XinMM() / 1000.0;
    double y1 = FSamples[m].YinMM() / 1000.0;
    double z1 = FSamples[m].ZinMM() / 1000.0;
    int64_t t1 = FSamples[m].TimeStampInMS();
    const int32_t sensitivity = PositionSensitivity();
    if (sensitivity > 1) {
        // Each end becomes the mean of its side's usable samples within 10 x S ms of t.
        const int64_t window = 10 * int64_t{sensitivity};
        auto average = [&](int32_t aFrom, int32_t aStep, double& aX, double& aY, double& aZ,
                           int64_t& aTime) {
            int64_t used = 1;
            for (int32_t k = aFrom + aStep; k >= 0 && k < count; k += aStep) {
                const int64_t time = FSamples[k].TimeStampInMS();
                if (aStep < 0 ? time <= t - window : time >= t + window) {
                    break;
                }
                if (Usable(k)) {
                    aX += FSamples[k].XinMM() / 1000.0;
                    aY += FSamples[k].YinMM() / 1000.0;
                    aZ += FSamples[k].ZinMM() / 1000.0;
                    aTime += time;
                    ++used;
                }
            }
            if (FDataSet) {
                FDataSet->incGaussianUsedSamplesCount(static_cast<int32_t>(used));
            }
            aX /= static_cast<double>(used);
            aY /= static_cast<double>(used);
            aZ /= static_cast<double>(used);
            aTime /= used;
        };
        average(n, -1, x0, y0, z0, t0);
        average(m, +1, x1, y1, z1, t1);
    }
    if (t1 - t0 <= 0) {
        return false;
    }
    const double elapsed = static_cast<double>(t - t0);
    const double span = static_cast<double>(t1 - t0);
    aPos.XinM = x0 + elapsed * (x1 - x0) / span;
    aPos.YinM = y0 + elapsed * (y1 - y0) / span;
    aPos.ZinM = z0 + elapsed * (z1 - z0) / span;
    aPos.OnField = true;
    return true;
}

bool TqelTransponderData::calcPositionByWeightedAverage(int32_t aTimeStampInMS,
                                                        RqelCalculatedPosition& aPos) {
    SetNoPosition(aPos);
    if (!FDataSet) {
        return false;
    }
    BatchAverages& batch = tBatchAverages;
    const bool inBatch = batch.Owner == this;
    const int32_t windowStart = Shifted(aTimeStampInMS, -Reach);
    qel::PositionMemo::PartialAverage* partial = RememberedAverage(aTimeStampInMS);
    // A walk kept for the time goes on from its first sample without a search while the
    // newest samples show that the search would find it again.
    int32_t i0 = partial && partial->Time == aTimeStampInMS && partial->First > 0
                     ? ResumedWalkFirst(*tActiveMemo.Memo, partial->First, windowStart, 2 * Reach)
                     : -1;
    if (i0 < 0) {
        i0 = getFirstSampleIndexAfter(windowStart, 2 * Reach);
    }
    if (i0 < 0) {
        return false;
    }
    // Read before the kernels: a walk that a change of them overtakes is not gone on with.
    uint32_t generation = 0;
    std::shared_ptr<const qel::SmoothingKernels> ownKernels;
    const qel::SmoothingKernels* kernels = nullptr;
    if (inBatch) {
        ++batch.Calculations;
        generation = batch.Generation;
        kernels = batch.Kernels;
    } else {
        FDataSet->incGaussianCalculationCount();
        generation = rememberedGeneration.load();
        ownKernels = FDataSet->Kernels();
        kernels = ownKernels.get();
    }
    const int32_t count = SampleCount();
    // Copied in whole from the kept walk or from zeros: cleared in place, the sums were
    // cleared with a string store, whose start alone cost more than a short walk.
    static constexpr SlotRegisters NoSums{};
    const void* start = &NoSums;
    int32_t used = 0;
    int32_t from = i0;
    if (partial && partial->Time == aTimeStampInMS && partial->Generation == generation &&
        partial->First == i0 && partial->Next <= count) {
        start = partial->Sums.data();
        used = partial->Used;
        from = partial->Next;
    }
    SlotRegisters sums;
    std::memcpy(static_cast<void*>(&sums), start, sizeof sums);
    // The open window (t - Reach, t + Reach).
    const int64_t windowEnd = int64_t{aTimeStampInMS} + Reach;
    int32_t next = count;
    int32_t runStart = from;
    // A block's run at a time: the walk is the live step's costliest part.
    FSamples.ForEachRunInWhile(from, count - from, [&](const RqelRawSample* aFirst, int32_t aRun) {
        for (const RqelRawSample* sample = aFirst; sample != aFirst + aRun; ++sample) {
            const int32_t time = sample->TimeStampInMS();
            if (time >= windowEnd) {
                next = runStart + static_cast<int32_t>(sample - aFirst);
                return false;
            }
            if (!Weighable(*sample)) {
                continue;
            }
            sums.Add(*sample, kernels->PositionWeight(aTimeStampInMS - time));
            ++used;
        }
        runStart += aRun;
        return true;
    });
    // Kept for the live end alone, which later steps ask for again: a walk kept for an earlier
    // time would take the place of one there.
    if (partial && InUncachedTail(*FDataSet, aTimeStampInMS)) {
        std::memcpy(partial->Sums.data(), &sums, sizeof sums);
        partial->Generation = generation;
        partial->Time = aTimeStampInMS;
        partial->First = i0;
        partial->Next = next;
        partial->Used = used;
    }
    if (inBatch) {
        batch.UsedSamples += used;
    } else {
        FDataSet->incGaussianUsedSamplesCount(used);
    }
    if (!sums.Sums().Combine(aPos)) {
        return false;
    }
    aPos.OnField = true;
    return true;
}

bool TqelTransponderData::calcPositionByWeightedSportVU(int32_t aTimeStampInMS,
                                                        RqelCalculatedPosition& aPos) {
    SetNoPosition(aPos);
    if (!FDataSet) {
        return false;
    }
    const int32_t t = aTimeStampInMS;
    const int32_t first = getFirstSampleIndexAfter(Shifted(t, -Reach), 2 * Reach);
    int32_t mid = getFirstSampleIndexAfter(t, Reach);
    const int32_t last = getLastSampleIndexBefore(Shifted(t, Reach), 2 * Reach);
    if (mid > last) {
        mid = last;
    }
    if (first < 0 || last < 0 || mid < 0 || last < first || last - first > MaxRunSamples) {
        return false;
    }
    FDataSet->incGaussianCalculationCount();
    const std::shared_ptr<const qel::SmoothingKernels> kernels = FDataSet->Kernels();
    const double maxSpeed = FDataSet->MaxSpeed();
    const bool jumpsAllowed = Role() == roleBall;
    SlotSums sums;
    int32_t accepted = 0;

    // One step of a walk from prev to i: a run ends at a jump faster than the sport allows or
    // at a pause in the samples.
    auto breaksRun = [&](const RqelRawSample& aPrev, const RqelRawSample& aSample) {
        if (jumpsAllowed) {
            return false;
        }
        const int64_t duration =
            std::abs(int64_t{aPrev.TimeStampInMS()} - int64_t{aSample.TimeStampInMS()});
        const double distance = std::hypot(double(aPrev.XinMM()) - double(aSample.XinMM()),
                                           double(aPrev.YinMM()) - double(aSample.YinMM()));
        const double speed = duration == 0 ? 0.0 : distance / static_cast<double>(duration);
        return speed >= maxSpeed || duration >= MaxRunStepMS;
    };
    auto add = [&](const RqelRawSample& aSample) {
        sums.Add(aSample, kernels->PositionWeight(t - aSample.TimeStampInMS()));
        ++accepted;
    };

    // Backward from the middle sample, which is counted here.
    const RqelRawSample* prev = nullptr;
    for (int32_t i = mid; i >= first; --i) {
        const RqelRawSample& sample = FSamples[i];
        if (!Weighable(sample)) {
            continue;
        }
        if (prev && breaksRun(*prev, sample)) {
            aPos.SpikeLow = prev->TimeStampInMS();
            break;
        }
        add(sample);
        prev = &sample;
    }
    // Forward from the middle sample; the first that passes was counted going back.
    prev = nullptr;
    for (int32_t i = mid; i <= last; ++i) {
        const RqelRawSample& sample = FSamples[i];
        if (!Weighable(sample)) {
            continue;
        }
        if (prev) {
            if (breaksRun(*prev, sample)) {
                aPos.SpikeHigh = prev->TimeStampInMS();
                break;
            }
            add(sample);
        }
        prev = &sample;
    }
    FDataSet->incGaussianUsedSamplesCount(accepted);

    if (!sums.Combine(aPos) || accepted < 4) {
        aPos.XinM = NoPositionInM;
        aPos.YinM = NoPositionInM;
        aPos.ZinM = 0;
        aPos.Angle = 0;
        return false;
    }
    aPos.OnField = true;
    return true;
}

int32_t TqelTransponderData::LatestPositionTime() const {
    // The last known position reaches furthest past a sample; beyond its reach every search
    // lands on the newest sample and finds it too far back.
    static_assert(LastKnownRange >= Reach);
    const int32_t count = SampleCount();
    if (count == 0) {
        return -1;
    }
    int32_t latest = INT32_MIN;
    for (int32_t i = 0; i < count; ++i) {
        latest = std::max(latest, FSamples[i].TimeStampInMS());
    }
    return Shifted(latest, LastKnownRange);
}

RqelCalculatedPosition TqelTransponderData::CalcLongAvgPos(int32_t aTimeStampStartInMS,
                                                           int32_t aTimeStampStopInMS) {
    RqelCalculatedPosition result;
    SetNoPosition(result);
    const int32_t i0 = getFirstSampleIndexAfter(
        aTimeStampStartInMS, Difference(aTimeStampStopInMS, aTimeStampStartInMS));
    if (i0 < 0) {
        return result;
    }
    const int32_t count = SampleCount();
    SlotSums sums;
    for (int32_t i = i0; i < count && FSamples[i].TimeStampInMS() < aTimeStampStopInMS; ++i) {
        if (Weighable(FSamples[i])) {
            sums.Add(FSamples[i], 1.0);
        }
    }
    result.OnField = sums.Combine(result);
    return result;
}

// --- Marks ---

void TqelTransponderData::setPositionStatus(int32_t aStartTimeInMS, int32_t aEndTimeInMS,
                                            TqelDataStatus aStatus) {
    if (FDataSet && FDataSet->Recording()) {
        throw qel::EPositionStatusRefused(
            QStringLiteral("Positions of TPid %1 cannot be marked while the dataset records")
                .arg(TPid()));
    }
    const int32_t first =
        getFirstSampleIndexAfter(aStartTimeInMS, Difference(aEndTimeInMS, aStartTimeInMS));
    if (first < 0) {
        return;
    }
    const int32_t count = SampleCount();
    int32_t lastSlot = -1;
    int32_t i = first;
    for (; i < count && FSamples[i].TimeStampInMS() <= aEndTimeInMS; ++i) {
        FSamples[i].SetMark(aStatus);
        if (FSamples[i].TimeStampInMS() >= 0) {
            lastSlot = FSamples[i].TimeStampInMS() / 100;
        }
    }
    if (i > first) {
        std::lock_guard lock(FCriticalIndexSection);
        const int32_t end = std::min(lastSlot, Sample10HzCount() - 1);
        // Samples before the start have no slot.
        for (int32_t slot = std::max(FSamples[first].TimeStampInMS() / 100, 0); slot <= end;
             ++slot) {
            RqelSampleIdx10Hz value = SlotValue(slot);
            value.SetMarked(aStatus != ldsOK);
            Set10HzSlot(slot, value);
        }
    }
    invalidatePositionCache();
    if (FDataSet) {
        FDataSet->NotifyItemChanged(this, itemFilter, TPid());
        FDataSet->setChanged(true);
    }
}
