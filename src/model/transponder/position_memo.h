#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/position_records.h"

class TqelTransponderData;

namespace qel {

// The positions that the live steps of one transponder asked calcPosition for. A step's frames
// walk the same 50 ms grid times, and the next steps walk most of them again: a position the
// cache holds is remembered from one step to the next (until the cache is invalidated), one
// near the live end, which the cache does not hold, for the scope that worked it out, or for
// the frames of one 10 Hz slot however many steps they spread over, as when one step ran them
// all. A repeated one skips the cache's lock. The cache's statistics count as without it.
struct PositionMemo {
    // One cache line each: a step reads some fifty of them per transponder.
    struct alignas(64) Entry {
        uint64_t Scope : 63 = 0;
        uint64_t Cached : 1 = false;
        uint32_t Generation = 0;
        int32_t Time = -1;
        RqelCalculatedPosition Position;
    };
    static_assert(sizeof(Entry) == 64);
    static constexpr size_t Size = 256;

    // Times of a step lie 10 ms apart or on the 50 ms grid: these spread over the whole table,
    // which spans more than the frames of a step reach.
    static size_t EntryIndexOf(int32_t aTime) { return static_cast<size_t>(aTime / 10) % Size; }
    Entry& EntryFor(int32_t aTime) { return Entries[EntryIndexOf(aTime)]; }

    // A speed over a frame whose positions the cache keeps comes out the same each time it is
    // worked out, and the live steps ask for most speeds three times (a frame's own and its
    // neighbours' acceleration ends): remembered with what it depends on, and with how many
    // positions it took, so that the statistics count them as hits.
    struct SpeedEntry {
        uint32_t Generation = 0;
        int32_t Time = -1;
        int32_t HalfWidth = 0;
        int32_t MaxSpeed = 0;
        int32_t Positions = 0;
        bool Ball = false;
        bool Valid = false;
        double Speed = 0;
    };
    static constexpr size_t SpeedSize = 64;

    SpeedEntry& SpeedFor(int32_t aTime) {
        return Speeds[static_cast<size_t>(aTime / 10) % SpeedSize];
    }

    // A weighted average near the live end as far as its walk over the samples came: when the
    // time is asked again, the walk goes on from there over the samples that came since, and
    // does not start over. It adds them to the same sums in the same order as a walk from the
    // start would, so the position comes out the same. Valid for the generation it carries and
    // only while the walk's first sample stays the same.
    struct alignas(64) PartialAverage {
        // The walk's sums, as the algorithm keeps them (per antenna slot: x and y, z and weight).
        std::array<double, 16> Sums{};
        uint32_t Generation = 0;
        int32_t Time = -1;
        int32_t First = -1;
        // The sample the walk goes on with: the one it stopped at, or the count it reached.
        int32_t Next = 0;
        int32_t Used = 0;
    };

    PartialAverage& PartialFor(int32_t aTime) {
        return Partials[static_cast<size_t>(aTime / 10) % Size];
    }

    uint64_t LastScope = 0;
    // The slot whose frames the live steps are on, and the scope number of their entries.
    int32_t FramesSlot = -1;
    uint64_t FramesScope = 0;
    // The live step under way: it runs analysis frames StepFrameMS apart up to StepLastTime,
    // whose motion values may be worked out from one read of all their positions. Its number
    // is one no other step on the same thread had. StepFrameMS is 0 outside a live step.
    int32_t StepLastTime = -1;
    int32_t StepFrameMS = 0;
    uint64_t StepNumber = 0;
    std::array<Entry, Size> Entries;
    std::array<SpeedEntry, SpeedSize> Speeds;
    std::array<PartialAverage, Size> Partials;
    // How far the samples were checked for time order, for the partial walks: every sample
    // from OrderCheckedFrom up to OrderCheckedUpTo was compared with the one before it, the
    // last one found earlier than that is LastOutOfOrder (0: none). Checked again from the
    // newest ones on after an invalidation (OrderGeneration) or when samples were taken away.
    int32_t OrderCheckedFrom = 0;
    int32_t OrderCheckedUpTo = 0;
    int32_t LastOutOfOrder = 0;
    uint32_t OrderGeneration = 0;
};

// The 10 Hz slot whose frames an analysis frame at aTime is served with: the frames after a
// slot up to the next one, those that one step ran together when it stepped only to whole slots.
inline int32_t FramesSlotOf(int32_t aTime) {
    return aTime <= 0 ? 0 : static_cast<int32_t>((int64_t{aTime} + 99) / 100);
}

// While one lives on a thread, calcPosition of its transponder on that thread answers from and
// fills the transponder's memo. Scopes nest; the inner one serves until it ends. Entries of
// earlier scopes that the cache does not hold carry an older scope number and never match, so
// a scope clears nothing.
class PositionMemoScope {
public:
    explicit PositionMemoScope(TqelTransponderData& aTransponder);
    // With a memo of the caller's own instead of the transponder's (which belongs to the live
    // steps): a rebuild walks the grid again for every step, and the cache's lock, taken for
    // each grid time of each walk, kept parallel rebuilds from scaling.
    PositionMemoScope(TqelTransponderData& aTransponder, PositionMemo& aMemo);
    ~PositionMemoScope();
    PositionMemoScope(const PositionMemoScope&) = delete;
    PositionMemoScope& operator=(const PositionMemoScope&) = delete;

    // From here on the scope serves the frames of aSlot: what earlier frames of that slot left
    // near the live end serves them too, also from an earlier scope.
    void ServeFramesOfSlot(int32_t aSlot);
    // From here on the scope runs a live step whose analysis frames lie aFrameMS apart up to
    // aLastTime: a batch of their positions read for the first of them serves the others of
    // its slot.
    void ServeStep(int32_t aLastTime, int32_t aFrameMS);

private:
    // The transponder's memo, made by its first scope.
    static PositionMemo& MemoOf(TqelTransponderData& aTransponder);

    PositionMemo& FMemo;
    const TqelTransponderData* FPreviousOwner;
    PositionMemo* FPreviousMemo;
    uint64_t FPreviousScope;
    bool FServesStep = false;
};

// Every invalidation of a position cache calls this: no scope uses what it remembered before.
void ForgetRememberedPositions();
// Raised by every invalidation: what was worked out under an older one is out of date.
uint32_t RememberedGeneration();

}  // namespace qel
