// Motion values of a transponder: speeds, accelerations, distances, direction, sample frequency,
// GPS position and the place tests, from its positions, raw samples, 10 Hz index and
// accelerometer samples.
//
// Threads: these run on the main thread and on the recorder's cadence thread while the main
// thread appends. They take no lock of their own beyond the index lock for a copy of 10 Hz slots
// (calcPosition takes the cache lock), read samples below counts loaded with acquire, and
// allocate nothing.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "analysis/framework/calculation.h"
#include "analysis/sport/icehockey_shifts.h"
#include "foundation/geometry.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/transponder/position_memo.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// The speeds walk their frame in steps of 50 ms.
constexpr int32_t GridStepMS = 50;
constexpr int32_t GridMarginMS = 25;
// A ball's step counts up to this many metres per 50 ms; a longer one is a jump.
constexpr double BallMaxStepInM = 2.0;
// Spike limits of two positions of one run differ by at most this many ms.
constexpr int32_t SpikeToleranceMS = 2;
// Beyond this X (m) a position is the no-position value.
constexpr double NoPositionLimitInM = 999;
constexpr int32_t RawSpeedReachMS = 1000;
constexpr int32_t RawReachMS = 2000;
constexpr int32_t FrequencyIntervals = 4;
constexpr double AccelerometerAtRest = 1.0;

// A speed frame: its half-width F and its span [Start, End], clipped to the dataset.
struct SpeedFrame {
    int32_t HalfWidth = 0;
    int32_t Start = 0;
    int32_t End = 0;

    // Speeds are divided by the full frame 2F, also where it was clipped.
    double FullSeconds() const { return 2.0 * HalfWidth / 1000; }
    bool operator==(const SpeedFrame&) const = default;
};

// False when the frame is empty: no dataset, a frame of 0 or less (0 / 0 would be a NaN speed
// that passes every limit), a dataset shorter than the frame, or a time beyond the dataset.
bool SpeedFrameAt(const TqelDataset* aDataSet, int32_t aTimeStampInMS, int32_t aSpeedFrameInterval,
                  SpeedFrame& aFrame) {
    if (!aDataSet) {
        return false;
    }
    const int32_t halfWidth =
        aSpeedFrameInterval == 0 ? aDataSet->SpeedFrameInterval() : aSpeedFrameInterval;
    if (halfWidth <= 0) {
        return false;
    }
    const int64_t last = int64_t{aDataSet->DurationInMS()} - 1;
    if (last < halfWidth) {
        return false;
    }
    const int64_t start = std::max<int64_t>(0, int64_t{aTimeStampInMS} - halfWidth);
    const int64_t end = std::min<int64_t>(last, int64_t{aTimeStampInMS} + halfWidth);
    if (start > end) {
        return false;
    }
    aFrame.HalfWidth = halfWidth;
    aFrame.Start = static_cast<int32_t>(start);
    aFrame.End = static_cast<int32_t>(end);
    return true;
}

// Hands aVisit the frame's start, every multiple of 50 ms at least 25 ms inside both ends, and
// its end, in time order. The grid times are shared by nearby frames, so the position cache
// serves most of them.
int64_t FirstGridTime(const SpeedFrame& aFrame) {
    return (int64_t{aFrame.Start} + GridMarginMS + GridStepMS - 1) / GridStepMS * GridStepMS;
}
// The grid ends before this.
int64_t GridEnd(const SpeedFrame& aFrame) {
    return int64_t{aFrame.End} - GridMarginMS;
}

template <class Visit>
void ForEachFrameTime(const SpeedFrame& aFrame, Visit&& aVisit) {
    aVisit(aFrame.Start);
    for (int64_t g = FirstGridTime(aFrame); g < GridEnd(aFrame); g += GridStepMS) {
        aVisit(static_cast<int32_t>(g));
    }
    aVisit(aFrame.End);
}

// Room for the positions of a batch read without a step memo, one per thread: a batch's
// positions are used up before the thread reads the next. At a fixed offset, as the other
// storage of the live step per thread: a lookup per frame costs it more than a batch saves.
std::span<RqelCalculatedPosition> BatchRoom() {
    [[gnu::tls_model("initial-exec")]] thread_local std::array<
        RqelCalculatedPosition, TqelTransponderData::MaxBatchPositions>
        room;
    return room;
}

// Hands aVisit the positions at the frame's times, read in one batch where the frame allows.
template <class Visit>
void WalkSpeedGrid(TqelTransponderData& aTP, const SpeedFrame& aFrame, Visit&& aVisit) {
    std::array<int32_t, TqelTransponderData::MaxBatchPositions> times;
    size_t count = 0;
    ForEachFrameTime(aFrame, [&](int32_t aTime) {
        if (count <= times.size()) {
            times[std::min(count, times.size() - 1)] = aTime;
            ++count;
        }
    });
    std::array<const RqelCalculatedPosition*, TqelTransponderData::MaxBatchPositions> positions;
    if (count <= times.size() &&
        aTP.calcPositions(std::span(times.data(), count), positions, BatchRoom())) {
        for (size_t i = 0; i < count; ++i) {
            aVisit(*positions[i]);
        }
        return;
    }
    ForEachFrameTime(aFrame, [&](int32_t aTime) { aVisit(aTP.calcPosition(aTime)); });
}

// The times of the two speeds of an acceleration (half-width aHalfWidth > 0, newest sample at
// or after it): both moved inside [0, aNewest].
void AccelerationEnds(int32_t aTimeStampInMS, int32_t aHalfWidth, int32_t aNewest, int32_t& aStart,
                      int32_t& anEnd) {
    int64_t start = int64_t{aTimeStampInMS} - aHalfWidth;
    int64_t end = int64_t{aTimeStampInMS} + aHalfWidth;
    if (start < 0) {
        start = 0;
        end = aHalfWidth;
    }
    if (end > aNewest) {
        start = std::max<int64_t>(0, int64_t{aNewest} - aHalfWidth);
        end = aNewest;
    }
    aStart = static_cast<int32_t>(start);
    anEnd = static_cast<int32_t>(end);
}

bool SameSpike(int32_t aFirst, int32_t aSecond) {
    return std::abs(int64_t{aFirst} - int64_t{aSecond}) <= SpikeToleranceMS;
}

// Whether two consecutive positions may form a step: positions of the weighted run algorithm
// carry the limits of their spike-free run, and a step between two runs is no movement.
bool SameRun(const RqelCalculatedPosition& aFirst, const RqelCalculatedPosition& aSecond) {
    if (aFirst.SpikeHigh == 0 && aSecond.SpikeLow == 0) {
        return true;
    }
    const bool sameHigh = SameSpike(aFirst.SpikeHigh, aSecond.SpikeHigh);
    const bool sameLow = SameSpike(aFirst.SpikeLow, aSecond.SpikeLow);
    return (sameHigh && (sameLow || aSecond.SpikeLow == 0)) ||
           (sameLow && (sameHigh || aFirst.SpikeHigh == 0));
}

// The distance of a speed frame's walk, step by step, and the speed it gives.
struct SpeedSum {
    bool Ball = false;
    int32_t MaxSpeed = 0;
    // The distance covered at the maximum speed in one grid step.
    double MaxStep = 0;
    double Distance = 0;
    bool Counted = false;

    SpeedSum(bool aBall, int32_t aMaxSpeed)
        : Ball(aBall), MaxSpeed(aMaxSpeed), MaxStep(aMaxSpeed * GridStepMS / 1000.0) {}

    // What a step between two positions of one run, both on the field, adds; false when it is
    // a jump that adds nothing.
    bool Counts(double aStep, double& anAdded) const {
        if (Ball) {
            anAdded = aStep;
            return aStep < BallMaxStepInM;
        }
        // A step up to twice the possible one is a measuring error on a real move.
        anAdded = std::min(aStep, MaxStep);
        return aStep < 2 * MaxStep;
    }
    void AddCounted(double anAdded) {
        Distance += anAdded;
        Counted = true;
    }
    // Steps worked out before, in order, those that do not count as +0.0: a sum of distances is
    // never -0.0, so adding +0.0 leaves it as it is and the walk needs no branch. anAnyCounted
    // tells whether one of them counted.
    void AddSteps(std::span<const double> anAdded, bool anAnyCounted) {
        double distance = Distance;
        for (const double added : anAdded) {
            distance += added;
        }
        Distance = distance;
        Counted = Counted || anAnyCounted;
    }
    void Add(double aStep) {
        double added = 0;
        if (Counts(aStep, added)) {
            AddCounted(added);
        }
    }
    // The step between two positions both on the field, when they are of one run.
    void AddPair(const RqelCalculatedPosition& aFirst, const RqelCalculatedPosition& aSecond) {
        if (SameRun(aFirst, aSecond)) {
            Add(Distance2D(aFirst, aSecond));
        }
    }

    double Speed(const SpeedFrame& aFrame, bool& aIsValid) const {
        aIsValid = false;
        if (!Counted) {
            return 0;
        }
        const double speed = Distance / aFrame.FullSeconds();
        if (!Ball && speed > MaxSpeed) {
            return 0;
        }
        aIsValid = true;
        return speed;
    }
};

// The frames of one analysis step: the speed's, the second speed's and the two of the
// acceleration, each absent where its calcSpeed would answer 0 before reading a position.
struct StepFrames {
    static constexpr size_t Count = 4;
    std::array<SpeedFrame, Count> Frames{};
    std::array<bool, Count> Present{};
    // The acceleration's half-width; 0 where calcAcceleration answers 0 without a speed.
    int32_t AccelHalfWidth = 0;
    bool operator==(const StepFrames&) const = default;
};

// A live step reads the positions of this many analysis frames at most in one batch.
constexpr size_t MaxBatchFrames = 8;

// Each frame end is gathered with a key of a few bits below its time, which says whose end it
// is: the merge then notes where it put it, and no frame searches the times for its ends.
constexpr int EndKeyBits = 6;
constexpr size_t EndKey(size_t aStep, size_t aFrame, bool anEnd) {
    return (aStep * StepFrames::Count + aFrame) * 2 + (anEnd ? 1 : 0);
}
static_assert(EndKey(MaxBatchFrames - 1, StepFrames::Count - 1, true) < (size_t{1} << EndKeyBits));
int32_t TimeOf(int64_t aKeyedEnd) {
    return static_cast<int32_t>(aKeyedEnd >> EndKeyBits);
}

// Where each present frame's start and end lie among a batch's reads.
struct FrameEndsAt {
    std::array<uint8_t, StepFrames::Count> Start{};
    std::array<uint8_t, StepFrames::Count> End{};
};

// The times the present frames read, ascending and once each. Where the frames' grids join
// up, also where each grid time lies among them.
struct StepReads {
    static constexpr size_t Size = TqelTransponderData::MaxBatchPositions;
    std::array<int32_t, Size> Times;
    size_t Count = 0;
    int64_t GridFirst = 0;
    size_t GridCount = 0;
    bool GridJoined = false;
    std::array<uint8_t, Size> GridAt;

    // The times of all of aSteps' frames. False when they read more times than there is room
    // for.
    bool Gather(std::span<const StepFrames> aSteps);
    // Where the present frames of the kth gathered step lie among the times.
    FrameEndsAt EndsOf(size_t aStep) const {
        FrameEndsAt at;
        for (size_t f = 0; f < StepFrames::Count; ++f) {
            at.Start[f] = EndAt[EndKey(aStep, f, false)];
            at.End[f] = EndAt[EndKey(aStep, f, true)];
        }
        return at;
    }

private:
    // Notes that the keyed end lies at the last time put.
    void NoteEnd(int64_t aKeyedEnd) {
        EndAt[static_cast<size_t>(aKeyedEnd & ((1 << EndKeyBits) - 1))] =
            static_cast<uint8_t>(Count - 1);
    }

    // The grid of aGridTimes times from GridFirst on, without gaps, merged with the ordered
    // anEnds, as Gather's walk over the grid merges them: an end at a grid time comes first and
    // the grid time is the end's. There is room for all of them.
    void MergeJoinedGrid(std::span<const int64_t> anEnds, size_t aGridTimes);

    std::array<uint8_t, size_t{1} << EndKeyBits> EndAt{};
};
static_assert(StepReads::Size <= 256, "an index among the times fits a byte");

void StepReads::MergeJoinedGrid(std::span<const int64_t> anEnds, size_t aGridTimes) {
    size_t k = 0;
    // How many grid times lie before aTime.
    const auto gridBefore = [&](int64_t aTime) {
        const int64_t past = aTime - GridFirst;
        return past <= 0 ? size_t{0}
                         : std::min(static_cast<size_t>((past + GridStepMS - 1) / GridStepMS),
                                    aGridTimes);
    };
    // The grid times from the kth up to anEnd; the first may be the end put last.
    const auto putGridUpTo = [&](size_t anEnd) {
        if (k < anEnd && Count > 0 &&
            Times[Count - 1] == GridFirst + int64_t{GridStepMS} * static_cast<int64_t>(k)) {
            GridAt[k++] = static_cast<uint8_t>(Count - 1);
        }
        for (; k < anEnd; ++k) {
            Times[Count] =
                static_cast<int32_t>(GridFirst + int64_t{GridStepMS} * static_cast<int64_t>(k));
            GridAt[k] = static_cast<uint8_t>(Count++);
        }
    };
    for (const int64_t keyed : anEnds) {
        const int32_t end = TimeOf(keyed);
        putGridUpTo(gridBefore(end));
        if (Count == 0 || Times[Count - 1] != end) {
            Times[Count++] = end;
        }
        NoteEnd(keyed);
    }
    putGridUpTo(aGridTimes);
    GridCount = aGridTimes;
}

bool StepReads::Gather(std::span<const StepFrames> aSteps) {
    // Only the first endCount and gridCount are used: not cleared, which took a string store.
    std::array<int64_t, 2 * StepFrames::Count * MaxBatchFrames> ends;
    size_t endCount = 0;
    // The frames' grids as [first, end), ordered by their first time.
    struct Grid {
        int64_t first;
        int64_t second;
    };
    std::array<Grid, StepFrames::Count * MaxBatchFrames> grids;
    size_t gridCount = 0;
    if (aSteps.size() > MaxBatchFrames) {
        return false;
    }
    for (size_t k = 0; k < aSteps.size(); ++k) {
        const StepFrames& steps = aSteps[k];
        for (size_t f = 0; f < StepFrames::Count; ++f) {
            if (!steps.Present[f]) {
                continue;
            }
            const SpeedFrame& frame = steps.Frames[f];
            ends[endCount++] =
                int64_t{frame.Start} << EndKeyBits | static_cast<int64_t>(EndKey(k, f, false));
            ends[endCount++] =
                int64_t{frame.End} << EndKeyBits | static_cast<int64_t>(EndKey(k, f, true));
            if (FirstGridTime(frame) < GridEnd(frame)) {
                grids[gridCount++] = {FirstGridTime(frame), GridEnd(frame)};
            }
        }
    }
    std::sort(ends.begin(), ends.begin() + endCount);
    std::sort(grids.begin(), grids.begin() + gridCount,
              [](const auto& a, const auto& b) { return a.first < b.first; });
    GridJoined = gridCount > 0;
    int64_t reach = gridCount > 0 ? grids[0].second : 0;
    for (size_t i = 1; i < gridCount; ++i) {
        GridJoined = GridJoined && grids[i].first < reach + GridStepMS;
        reach = std::max(reach, grids[i].second);
    }
    GridFirst = gridCount > 0 ? grids[0].first : 0;
    GridCount = 0;
    Count = 0;
    const auto gridTimes =
        static_cast<size_t>(gridCount > 0 ? (reach - GridFirst + GridStepMS - 1) / GridStepMS : 0);
    if (GridJoined && gridTimes + endCount <= Size) {
        MergeJoinedGrid(std::span(ends.data(), endCount), gridTimes);
        return true;
    }
    size_t e = 0;
    const auto put = [&](int32_t aTime) {
        if (Count > 0 && Times[Count - 1] == aTime) {
            return true;
        }
        if (Count == Size) {
            return false;
        }
        Times[Count++] = aTime;
        return true;
    };
    // A frame's end, noted where it was put.
    const auto putEnd = [&](int64_t aKeyedEnd) {
        if (!put(TimeOf(aKeyedEnd))) {
            return false;
        }
        NoteEnd(aKeyedEnd);
        return true;
    };
    for (int64_t g = GridFirst; gridCount > 0 && g < reach; g += GridStepMS) {
        bool walked = GridJoined;
        for (size_t f = 0; f < gridCount && !walked; ++f) {
            walked = g >= grids[f].first && g < grids[f].second;
        }
        if (!walked) {
            continue;
        }
        for (; e < endCount && TimeOf(ends[e]) <= g; ++e) {
            if (!putEnd(ends[e])) {
                return false;
            }
        }
        if (!put(static_cast<int32_t>(g))) {
            return false;
        }
        if (GridJoined) {
            GridAt[GridCount++] = static_cast<uint8_t>(Count - 1);
        }
    }
    for (; e < endCount; ++e) {
        if (!putEnd(ends[e])) {
            return false;
        }
    }
    return true;
}

// A set of a batch's reads, by their index.
class ReadMask {
public:
    void Set(size_t anIndex) { FWords[anIndex / 64] |= uint64_t{1} << (anIndex % 64); }
    // Every index from aFirst to aLast.
    void SetRange(size_t aFirst, size_t aLast) {
        for (size_t w = 0; w < Words; ++w) {
            const size_t low = std::max(aFirst, w * 64);
            const size_t high = std::min(aLast, w * 64 + 63);
            if (low <= high) {
                const size_t width = high - low + 1;
                const uint64_t bits = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
                FWords[w] |= bits << (low % 64);
            }
        }
    }
    ReadMask operator&(const ReadMask& anOther) const {
        ReadMask result;
        for (size_t w = 0; w < Words; ++w) {
            result.FWords[w] = FWords[w] & anOther.FWords[w];
        }
        return result;
    }
    ReadMask operator~() const {
        ReadMask result;
        for (size_t w = 0; w < Words; ++w) {
            result.FWords[w] = ~FWords[w];
        }
        return result;
    }
    ReadMask operator|(const ReadMask& anOther) const {
        ReadMask result = *this;
        result |= anOther;
        return result;
    }
    ReadMask& operator|=(const ReadMask& anOther) {
        for (size_t w = 0; w < Words; ++w) {
            FWords[w] |= anOther.FWords[w];
        }
        return *this;
    }
    // Hands aVisit every index in the set, ascending.
    template <class Visit>
    void ForEach(Visit&& aVisit) const {
        for (size_t w = 0; w < Words; ++w) {
            for (uint64_t word = FWords[w]; word != 0; word &= word - 1) {
                aVisit(w * 64 + static_cast<size_t>(std::countr_zero(word)));
            }
        }
    }
    int32_t Count() const {
        int32_t count = 0;
        for (uint64_t word : FWords) {
            // Bits summed in pairs, nibbles and bytes: the processors this is built for need
            // not count them in one instruction, and a call per word cost more than the sum.
            word -= (word >> 1) & 0x5555555555555555u;
            word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
            word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
            count += static_cast<int32_t>((word * 0x0101010101010101u) >> 56);
        }
        return count;
    }

private:
    static constexpr size_t Words = (StepReads::Size + 63) / 64;
    std::array<uint64_t, Words> FWords{};
};

// The steps between the grid times of a batch's reads, which the frames share: worked out once
// and added by each frame in its own order.
struct GridSteps {
    // Whether the grid joins up and every position read lies on the field; otherwise each
    // frame walks its own times, as calcSpeed does, and the steps below are not worked out.
    bool AllOnField = false;
    // What each step adds, +0.0 where it does not count (SpeedSum::AddSteps), and how many
    // counted up to it.
    std::array<double, StepReads::Size> Added;
    std::array<uint8_t, StepReads::Size> CountedBefore;
};

void WorkOutGridSteps(const StepReads& aReads,
                      std::span<const RqelCalculatedPosition* const> aPositions,
                      const SpeedSum& aRules, GridSteps& aSteps) {
    aSteps.AllOnField = aReads.GridJoined;
    for (size_t i = 0; i < aReads.Count && aSteps.AllOnField; ++i) {
        aSteps.AllOnField = aPositions[i]->OnField;
    }
    if (!aSteps.AllOnField) {
        return;
    }
    const auto gridPos = [&](size_t aGrid) -> const RqelCalculatedPosition& {
        return *aPositions[aReads.GridAt[aGrid]];
    };
    aSteps.CountedBefore[0] = 0;
    for (size_t j = 1; j < aReads.GridCount; ++j) {
        double added = 0;
        const bool counts = SameRun(gridPos(j - 1), gridPos(j)) &&
                            aRules.Counts(Distance2D(gridPos(j - 1), gridPos(j)), added);
        aSteps.Added[j] = counts ? added : 0.0;
        aSteps.CountedBefore[j] =
            static_cast<uint8_t>(aSteps.CountedBefore[j - 1] + (counts ? 1 : 0));
    }
}

// The step's speeds and acceleration from the positions at aReads' times, which hold those of
// aSteps' frames, each speed summed as calcSpeed sums it.
RqelStepMotion StepMotionOf(const StepFrames& aSteps, const StepReads& aReads,
                            const FrameEndsAt& anEnds,
                            std::span<const RqelCalculatedPosition* const> aPositions,
                            const GridSteps& aGrid, const SpeedSum& aRules) {
    std::array<double, StepFrames::Count> speeds{};
    std::array<bool, StepFrames::Count> valid{};
    if (aGrid.AllOnField) {
        const auto gridPos = [&](size_t aGrid) -> const RqelCalculatedPosition& {
            return *aPositions[aReads.GridAt[aGrid]];
        };
        for (size_t f = 0; f < StepFrames::Count; ++f) {
            if (!aSteps.Present[f]) {
                continue;
            }
            const SpeedFrame& frame = aSteps.Frames[f];
            const RqelCalculatedPosition& start = *aPositions[anEnds.Start[f]];
            const RqelCalculatedPosition& end = *aPositions[anEnds.End[f]];
            SpeedSum sum = aRules;
            if (FirstGridTime(frame) < GridEnd(frame)) {
                const auto first =
                    static_cast<size_t>((FirstGridTime(frame) - aReads.GridFirst) / GridStepMS);
                const auto last =
                    static_cast<size_t>((GridEnd(frame) - 1 - aReads.GridFirst) / GridStepMS);
                sum.AddPair(start, gridPos(first));
                sum.AddSteps(std::span(aGrid.Added).subspan(first + 1, last - first),
                             aGrid.CountedBefore[last] != aGrid.CountedBefore[first]);
                sum.AddPair(gridPos(last), end);
            } else {
                sum.AddPair(start, end);
            }
            speeds[f] = sum.Speed(frame, valid[f]);
        }
    } else {
        // As calcSpeed walks: a position off the field is passed over.
        for (size_t f = 0; f < StepFrames::Count; ++f) {
            if (!aSteps.Present[f]) {
                continue;
            }
            SpeedSum sum = aRules;
            size_t at = 0;
            const RqelCalculatedPosition* previous = nullptr;
            ForEachFrameTime(aSteps.Frames[f], [&](int32_t aTime) {
                while (aReads.Times[at] < aTime) {
                    ++at;
                }
                const RqelCalculatedPosition& pos = *aPositions[at];
                if (!pos.OnField) {
                    return;
                }
                if (previous) {
                    sum.AddPair(*previous, pos);
                }
                previous = &pos;
            });
            speeds[f] = sum.Speed(aSteps.Frames[f], valid[f]);
        }
    }
    RqelStepMotion motion{speeds[0], speeds[1], 0};
    if (aSteps.AccelHalfWidth > 0 && valid[2] && valid[3]) {
        // Divided by the full frame also at the two ends, where the span is only half of it.
        motion.Acceleration = (speeds[3] - speeds[2]) / (2.0 * aSteps.AccelHalfWidth / 1000);
    }
    return motion;
}

// The positions a live step read ahead for several analysis frames of one transponder at once,
// and their grid steps: the frames after the first are served from it (calcStepMotion). Kept per
// thread, for the step that numbered it alone; the positions are copies, which later reads of
// the memo do not change. The read keeps nothing: each frame keeps its reads when it asks for
// them, as its own reads would have, so that a frame that never asks (its position off the
// field) leaves nothing in the cache or the memo.
struct StepBatch {
    const TqelTransponderData* Owner = nullptr;
    uint64_t StepNumber = 0;
    uint32_t Generation = 0;
    int32_t SecondSpeedFrameInterval = 0;
    bool Ball = false;
    int32_t MaxSpeed = 0;
    size_t FrameCount = 0;
    std::array<int32_t, MaxBatchFrames> Times{};
    std::array<StepFrames, MaxBatchFrames> Frames{};
    StepReads Reads;
    GridSteps Steps;
    std::array<RqelCalculatedPosition, StepReads::Size> Positions;
    std::array<const RqelCalculatedPosition*, StepReads::Size> Read;
    // How each read came out when the batch was read.
    std::array<TqelTransponderData::PositionRead, StepReads::Size> Outcomes;
    // The reads the frames served so far asked for, which they kept, and those of them the
    // cache holds (a later frame then finds them as hits).
    ReadMask Seen;
    ReadMask Kept;
    // The grid times among the reads.
    ReadMask Grid;

    // Which of its steps holds the frames of aTime as they are now; none when it holds no such.
    std::optional<size_t> Serving(const TqelTransponderData* anOwner, uint64_t aStep,
                                  uint32_t aGeneration, int32_t aSecondSpeedFrameInterval,
                                  bool aBall, int32_t aMaxSpeed, int32_t aTime,
                                  const StepFrames& aSteps) const {
        if (Owner != anOwner || StepNumber != aStep || Generation != aGeneration ||
            SecondSpeedFrameInterval != aSecondSpeedFrameInterval || Ball != aBall ||
            MaxSpeed != aMaxSpeed) {
            return std::nullopt;
        }
        for (size_t i = 0; i < FrameCount; ++i) {
            if (Times[i] == aTime) {
                return Frames[i] == aSteps ? std::optional(i) : std::nullopt;
            }
        }
        return std::nullopt;
    }
};

}  // namespace

// --- Speeds ---

double TqelTransponderData::calcSpeed(int32_t aTimeStampInMS, bool& aIsValid,
                                      int32_t aSpeedFrameInterval) {
    aIsValid = false;
    try {
        SpeedFrame frame;
        if (!SpeedFrameAt(FDataSet, aTimeStampInMS, aSpeedFrameInterval, frame)) {
            return 0;
        }
        const bool ball = Role() == roleBall;
        const int32_t maxSpeed = FDataSet->MaxSpeed();
        uint32_t generation = 0;
        const bool keepable = SpeedKeepable(frame.End, generation);
        qel::PositionMemo::SpeedEntry* remembered =
            keepable ? RememberedSpeed(aTimeStampInMS) : nullptr;
        const auto serves = [&](const qel::PositionMemo::SpeedEntry& anEntry) {
            return anEntry.Time == aTimeStampInMS && anEntry.Generation == generation &&
                   anEntry.HalfWidth == frame.HalfWidth && anEntry.MaxSpeed == maxSpeed &&
                   anEntry.Ball == ball;
        };
        std::optional<qel::PositionMemo::SpeedEntry> kept;
        if (remembered && serves(*remembered)) {
            kept = *remembered;
        } else if (keepable && !remembered) {
            std::lock_guard lock(FCriticalCacheSection);
            if (serves(FLastSpeed)) {
                kept = FLastSpeed;
            }
        }
        if (kept) {
            FDataSet->addCacheHits(kept->Positions);
            aIsValid = kept->Valid;
            return kept->Speed;
        }
        SpeedSum sum(ball, maxSpeed);
        RqelCalculatedPosition previous;
        bool hasPrevious = false;
        int32_t positions = 0;
        WalkSpeedGrid(*this, frame, [&](const RqelCalculatedPosition& aPos) {
            ++positions;
            if (!aPos.OnField) {
                return;
            }
            if (hasPrevious && SameRun(previous, aPos)) {
                sum.Add(Distance2D(previous, aPos));
            }
            previous = aPos;
            hasPrevious = true;
        });
        const double speed = sum.Speed(frame, aIsValid);
        // An override set meanwhile may have served one of the positions.
        if (keepable && !FTempPositionSet.load(std::memory_order_acquire)) {
            const qel::PositionMemo::SpeedEntry entry{generation, aTimeStampInMS, frame.HalfWidth,
                                                      maxSpeed,   positions,      ball,
                                                      aIsValid,   speed};
            if (remembered) {
                *remembered = entry;
            } else {
                std::lock_guard lock(FCriticalCacheSection);
                FLastSpeed = entry;
            }
        }
        return speed;
    } catch (const Exception&) {
        aIsValid = false;
        return 0;
    }
}

double TqelTransponderData::calcSpeed(int32_t aTimeStampInMS, int32_t aSpeedFrameInterval) {
    bool valid = false;
    return calcSpeed(aTimeStampInMS, valid, aSpeedFrameInterval);
}

double TqelTransponderData::calcSpeedOld(int32_t aTimeStampInMS, bool& aIsValid,
                                         int32_t aSpeedFrameInterval) {
    aIsValid = false;
    SpeedFrame frame;
    if (!SpeedFrameAt(FDataSet, aTimeStampInMS, aSpeedFrameInterval, frame)) {
        return 0;
    }
    const RqelCalculatedPosition first = calcPosition(frame.Start);
    const RqelCalculatedPosition last = calcPosition(frame.End);
    if (first.XinM > NoPositionLimitInM || last.XinM > NoPositionLimitInM ||
        !SameRun(first, last)) {
        return 0;
    }
    const double speed = Distance2D(first, last) / frame.FullSeconds();
    if (Role() != roleBall && speed > FDataSet->MaxSpeed()) {
        return 0;
    }
    aIsValid = true;
    return speed;
}

double TqelTransponderData::calcSpeed2(int32_t aTimeStampInMS, int32_t aSpeedFrameInterval) {
    SpeedFrame frame;
    if (!SpeedFrameAt(FDataSet, aTimeStampInMS, aSpeedFrameInterval, frame) ||
        frame.End <= frame.Start) {
        return 0;
    }
    return calcDistance(frame.Start, frame.End) / ((frame.End - frame.Start) / 1000.0);
}

double TqelTransponderData::calcSpeed3D(int32_t aTimeStampInMS, int32_t aSpeedFrameInterval) {
    SpeedFrame frame;
    if (!SpeedFrameAt(FDataSet, aTimeStampInMS, aSpeedFrameInterval, frame)) {
        return 0;
    }
    double distance = 0;
    RqelCalculatedPosition previous;
    bool hasPrevious = false;
    WalkSpeedGrid(*this, frame, [&](const RqelCalculatedPosition& aPos) {
        // A position that was not found holds the no-position value, some 100 km away.
        if (hasPrevious && previous.OnField && aPos.OnField && SameRun(previous, aPos)) {
            distance += Distance3D(previous, aPos);
        }
        previous = aPos;
        hasPrevious = true;
    });
    return distance / frame.FullSeconds();
}

double TqelTransponderData::calcSpeedRAW(int32_t aTimeStampInMS) const {
    int32_t index = getLastSampleIndexBefore(aTimeStampInMS, RawSpeedReachMS);
    if (index < 0) {
        index = getFirstSampleIndexAfter(aTimeStampInMS, RawSpeedReachMS);
    }
    if (index < 0 || index >= SampleCount()) {
        return 0;
    }
    return FSamples[index].SpeedInMS();
}

double TqelTransponderData::calcSpeedFiltered(int32_t) const {
    return 0;
}

namespace {

// The frames as calcSpeed(t, 0), calcSpeed(t, second) and calcAcceleration(t) take them, with
// the newest sample at aNewest.
StepFrames FramesAt(const TqelDataset* aDataSet, int32_t aTimeStampInMS,
                    int32_t aSecondSpeedFrameInterval, int32_t aNewest) {
    StepFrames steps;
    steps.Present[0] = SpeedFrameAt(aDataSet, aTimeStampInMS, 0, steps.Frames[0]);
    steps.Present[1] =
        SpeedFrameAt(aDataSet, aTimeStampInMS, aSecondSpeedFrameInterval, steps.Frames[1]);
    const int32_t halfWidth = aDataSet->AccelFrameInterval();
    if (halfWidth > 0 && aNewest >= halfWidth) {
        steps.AccelHalfWidth = halfWidth;
        int32_t start = 0;
        int32_t end = 0;
        AccelerationEnds(aTimeStampInMS, halfWidth, aNewest, start, end);
        steps.Present[2] = SpeedFrameAt(aDataSet, start, 0, steps.Frames[2]);
        steps.Present[3] = SpeedFrameAt(aDataSet, end, 0, steps.Frames[3]);
    }
    return steps;
}

// The reads of aSteps among the reads of aBatch, whose grid joins up.
ReadMask ReadsOf(const StepFrames& aSteps, const FrameEndsAt& anEnds, const StepBatch& aBatch) {
    ReadMask reads;
    ReadMask grid;
    for (size_t f = 0; f < StepFrames::Count; ++f) {
        if (!aSteps.Present[f]) {
            continue;
        }
        const SpeedFrame& frame = aSteps.Frames[f];
        reads.Set(anEnds.Start[f]);
        reads.Set(anEnds.End[f]);
        if (FirstGridTime(frame) < GridEnd(frame)) {
            const StepReads& all = aBatch.Reads;
            const auto first =
                static_cast<size_t>((FirstGridTime(frame) - all.GridFirst) / GridStepMS);
            const auto last =
                static_cast<size_t>((GridEnd(frame) - 1 - all.GridFirst) / GridStepMS);
            grid.SetRange(all.GridAt[first], all.GridAt[last]);
        }
    }
    reads |= grid & aBatch.Grid;
    return reads;
}

// Whether no frame's own time, which each frame reads between the frames' reads of aReads,
// takes the step memo entry of another of aReads' times: the two would push each other out
// in another order than the frames' own reads do, and a position near the live end that one of
// them keeps for the later frames of its slot would then be worked out again, or not.
bool OwnTimesTakeOwnEntries(std::span<const int32_t> anOwnTimes, const StepReads& aReads) {
    std::array<uint64_t, qel::PositionMemo::Size / 64> taken{};
    for (const int32_t own : anOwnTimes) {
        const size_t entry = qel::PositionMemo::EntryIndexOf(own);
        taken[entry / 64] |= uint64_t{1} << (entry % 64);
    }
    for (size_t i = 0; i < aReads.Count; ++i) {
        const int32_t time = aReads.Times[i];
        const size_t entry = qel::PositionMemo::EntryIndexOf(time);
        if ((taken[entry / 64] >> (entry % 64) & 1) == 0) {
            continue;
        }
        for (const int32_t own : anOwnTimes) {
            if (own != time && qel::PositionMemo::EntryIndexOf(own) == entry) {
                return false;
            }
        }
    }
    return true;
}

// Reads ahead the positions of the live step's frames from aTimeStampInMS on into aBatch, as
// many frames as one read holds, and keeps none of them; false when fewer than two fit, with
// aBatch serving none.
bool ReadStepBatch(TqelTransponderData& aTP, const TqelDataset* aDataSet, StepBatch& aBatch,
                   const qel::PositionMemo& aMemo, uint32_t aGeneration, int32_t aTimeStampInMS,
                   int32_t aSecondSpeedFrameInterval, int32_t aNewest, const SpeedSum& aRules) {
    // Whole, or not used.
    aBatch.Owner = nullptr;
    size_t frames = 0;
    // The frames of one slot alone: the next slot's frames read the live end again.
    for (int64_t time = aTimeStampInMS;
         frames < MaxBatchFrames && time <= aMemo.StepLastTime && aMemo.StepFrameMS > 0 &&
         qel::FramesSlotOf(static_cast<int32_t>(time)) == qel::FramesSlotOf(aTimeStampInMS);
         time += aMemo.StepFrameMS) {
        aBatch.Times[frames] = static_cast<int32_t>(time);
        aBatch.Frames[frames] =
            FramesAt(aDataSet, static_cast<int32_t>(time), aSecondSpeedFrameInterval, aNewest);
        ++frames;
    }
    // As many of the frames as one read holds: its times must fit and lie far enough apart.
    std::array<const RqelCalculatedPosition*, StepReads::Size> positions;
    for (; frames > 1; frames /= 2) {
        StepReads& reads = aBatch.Reads;
        if (!reads.Gather(std::span(aBatch.Frames.data(), frames)) || !reads.GridJoined ||
            !OwnTimesTakeOwnEntries(std::span(aBatch.Times.data(), frames), reads)) {
            continue;
        }
        // Worked out straight into the batch's own copies (it serves none meanwhile): only
        // those found in the memo are copied.
        if (!aTP.peekPositions(std::span(reads.Times.data(), reads.Count), positions,
                               aBatch.Positions, aBatch.Outcomes)) {
            continue;
        }
        aBatch.Kept = {};
        aBatch.Seen = {};
        aBatch.Grid = {};
        for (size_t i = 0; i < reads.Count; ++i) {
            if (positions[i] != &aBatch.Positions[i]) {
                aBatch.Positions[i] = *positions[i];
            }
            aBatch.Read[i] = &aBatch.Positions[i];
        }
        for (size_t j = 0; j < reads.GridCount; ++j) {
            aBatch.Grid.Set(reads.GridAt[j]);
        }
        WorkOutGridSteps(reads, aBatch.Read, aRules, aBatch.Steps);
        aBatch.Owner = &aTP;
        aBatch.StepNumber = aMemo.StepNumber;
        aBatch.Generation = aGeneration;
        aBatch.SecondSpeedFrameInterval = aSecondSpeedFrameInterval;
        aBatch.Ball = aRules.Ball;
        aBatch.MaxSpeed = aRules.MaxSpeed;
        aBatch.FrameCount = frames;
        return true;
    }
    return false;
}

// Keeps the reads of aSteps, the frames of a step that aBatch serves, as the step's own reads
// would have kept them, now that it asks: those no earlier frame of the batch asked for as
// calcPosition keeps them (in the cache and the memo), the others are found again. Counted in
// aDataSet's cache statistics as calcPositions counts a frame's reads, in its order (the
// statistics halve at a window): the memo's repeats, the hits, what was worked out.
void KeepBatchReads(TqelTransponderData& aTP, TqelDataset& aDataSet, StepBatch& aBatch,
                    const StepFrames& aSteps, const FrameEndsAt& anEnds) {
    using Read = TqelTransponderData::PositionRead;
    const ReadMask reads = ReadsOf(aSteps, anEnds, aBatch);
    const ReadMask again = reads & aBatch.Seen;
    const ReadMask first = reads & ~aBatch.Seen;
    aBatch.Seen |= reads;
    std::array<uint8_t, StepReads::Size> indexes;
    size_t count = 0;
    first.ForEach([&](size_t anIndex) { indexes[count++] = static_cast<uint8_t>(anIndex); });
    std::array<Read, StepReads::Size> kept;
    const size_t readCount = aBatch.Reads.Count;
    if (count > 0) {
        aTP.keepPeekedPositions(std::span(aBatch.Reads.Times.data(), readCount),
                                std::span(aBatch.Positions.data(), readCount),
                                std::span(aBatch.Outcomes.data(), readCount), aBatch.Generation,
                                std::span(indexes.data(), count), std::span(kept.data(), count));
    }
    int32_t hits = (again & aBatch.Kept).Count();
    int32_t repeats = (again & ~aBatch.Kept).Count();
    int32_t workedOut = 0;
    for (size_t k = 0; k < count; ++k) {
        hits += kept[k] == Read::Hit ? 1 : 0;
        repeats += kept[k] == Read::Repeated ? 1 : 0;
        workedOut += kept[k] == Read::WorkedOut || kept[k] == Read::WorkedOutKept ? 1 : 0;
        if (kept[k] == Read::Hit || kept[k] == Read::WorkedOutKept) {
            aBatch.Kept.Set(indexes[k]);
        }
    }
    for (int32_t i = repeats; i > 0; --i) {
        aDataSet.addCacheRequest();
    }
    aDataSet.addCacheHits(hits);
    for (int32_t i = workedOut; i > 0; --i) {
        aDataSet.addCacheRequest();
    }
}

}  // namespace

RqelStepMotion TqelTransponderData::calcStepMotion(int32_t aTimeStampInMS,
                                                   int32_t aSecondSpeedFrameInterval) {
    if (!FDataSet || FTempPositionSet.load(std::memory_order_acquire)) {
        return IqelTransponderData::calcStepMotion(aTimeStampInMS, aSecondSpeedFrameInterval);
    }
    const int32_t newest = getLastSampleTime();
    const StepFrames steps = FramesAt(FDataSet, aTimeStampInMS, aSecondSpeedFrameInterval, newest);
    const SpeedSum rules(Role() == roleBall, FDataSet->MaxSpeed());
    try {
        // A live step reads the positions of its next frames together, once.
        if (qel::PositionMemo* memo = LiveStepMemo();
            memo && aTimeStampInMS <= memo->StepLastTime) {
            // At a fixed offset: looked up on every frame of the step.
            [[gnu::tls_model("initial-exec")]] thread_local StepBatch batch;
            const uint32_t generation = qel::RememberedGeneration();
            const auto serving = [&] {
                return batch.Serving(this, memo->StepNumber, generation, aSecondSpeedFrameInterval,
                                     rules.Ball, rules.MaxSpeed, aTimeStampInMS, steps);
            };
            std::optional<size_t> served = serving();
            if (!served && ReadStepBatch(*this, FDataSet, batch, *memo, generation, aTimeStampInMS,
                                         aSecondSpeedFrameInterval, newest, rules)) {
                served = serving();
            }
            if (served) {
                const FrameEndsAt ends = batch.Reads.EndsOf(*served);
                KeepBatchReads(*this, *FDataSet, batch, steps, ends);
                return StepMotionOf(steps, batch.Reads, ends, batch.Read, batch.Steps, rules);
            }
        }
        StepReads reads;
        std::array<const RqelCalculatedPosition*, MaxBatchPositions> positions;
        if (reads.Gather(std::span(&steps, 1))) {
            const std::span<const int32_t> times(reads.Times.data(), reads.Count);
            if (calcPositions(times, positions, BatchRoom())) {
                GridSteps grid;
                WorkOutGridSteps(reads, positions, rules, grid);
                return StepMotionOf(steps, reads, reads.EndsOf(0), positions, grid, rules);
            }
        }
    } catch (const Exception&) {
        // Each speed answers 0 for it, as calcSpeed does.
    }
    return IqelTransponderData::calcStepMotion(aTimeStampInMS, aSecondSpeedFrameInterval);
}

// --- Accelerations ---

double TqelTransponderData::calcAcceleration(int32_t aTimeStampInMS) {
    if (!FDataSet) {
        return 0;
    }
    const int32_t halfWidth = FDataSet->AccelFrameInterval();
    const int32_t newest = getLastSampleTime();
    if (halfWidth <= 0 || newest < halfWidth) {
        return 0;
    }
    int32_t start = 0;
    int32_t end = 0;
    AccelerationEnds(aTimeStampInMS, halfWidth, newest, start, end);
    bool startValid = false;
    bool endValid = false;
    const double startSpeed = calcSpeed(start, startValid, 0);
    const double endSpeed = calcSpeed(end, endValid, 0);
    if (!startValid || !endValid) {
        return 0;
    }
    // Divided by the full frame also at the two ends, where the span is only half of it.
    return (endSpeed - startSpeed) / (2.0 * halfWidth / 1000);
}

double TqelTransponderData::calcAcceleration2(int32_t aTimeStampInMS) const {
    constexpr int32_t reach = qel::SmoothingKernels::AccelerometerReach;
    const int64_t from = int64_t{aTimeStampInMS} - reach;
    const int64_t to = int64_t{aTimeStampInMS} + reach;
    const int32_t count = AccelerometerCount();
    if (!FDataSet || count == 0) {
        return AccelerometerAtRest;
    }
    // The last sample at or before the window's start; the time is the word's low 31 bits.
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (FAccelerometer[middle].TimestampInMS() <= from) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) {
        return AccelerometerAtRest;
    }
    const std::shared_ptr<const qel::SmoothingKernels> kernels = FDataSet->Kernels();
    double sum = 0;
    double weights = 0;
    for (int32_t i = low - 1; i < count; ++i) {
        const RqelAccelerometerSample& sample = FAccelerometer[i];
        const int64_t time = sample.TimestampInMS();
        if (time >= to) {
            break;
        }
        if (time > from) {
            const double weight =
                kernels->AccelerometerWeight(static_cast<int32_t>(time - aTimeStampInMS));
            sum += sample.GetAcceleration() * weight;
            weights += weight;
        }
    }
    // A NaN sum is passed on as it is.
    if (!(weights <= 0)) {
        return sum / weights;
    }
    return AccelerometerAtRest;
}

double TqelTransponderData::calcAccelerationAxis(int32_t aTimeStampInMS, int32_t aAxis) const {
    // Truncation would take -99..-1 ms to slot 0 and earlier times to slots below 0.
    if (aTimeStampInMS < 0) {
        return 0;
    }
    const int32_t slot = aTimeStampInMS / 100;
    if (slot >= AccelerometerIdx10HzCapacity()) {
        return 0;
    }
    int32_t index = AccelerometerIdx10Hz(slot);
    if (index < 0) {
        return 0;
    }
    // The entry is published before the count: an entry at the count is not there yet.
    const int32_t count = AccelerometerCount();
    while (index < count && FAccelerometer[index].TimestampInMS() < aTimeStampInMS) {
        ++index;
    }
    if (index >= count) {
        return 0;
    }
    return FAccelerometer[index].GetAccelValue(aAxis);
}

// --- Distances ---

double TqelTransponderData::calcDistance(int32_t aStartTimestampInMS, int32_t aEndTimestampInMS) {
    const int32_t startPart = aStartTimestampInMS % 100;
    const int32_t endPart = aEndTimestampInMS % 100;
    int64_t start = 0;
    int64_t end = 0;
    {
        // One lock for the slot lookups and the four copies: the live update rewrites slots.
        std::lock_guard lock(FCriticalIndexSection);
        const int32_t s0 = Get10HzIndex(aStartTimestampInMS);
        const int32_t s1 =
            endPart == 0 ? Get10HzIndex(aEndTimestampInMS) : Get10HzRoundUpIndex(aEndTimestampInMS);
        if (s0 < 0 || s1 < 0 || s0 >= s1) {
            return 0;
        }
        const int64_t d0 = SlotValue(s0).CumDistanceInMM();
        const int64_t d1 = SlotValue(s1).CumDistanceInMM();
        // 64-bit products: a slot step of more than 21 km would overflow 32 bits.
        start = d0 * 100 + startPart * (SlotValue(s0 + 1).CumDistanceInMM() - d0);
        if (endPart == 0) {
            end = d1 * 100;
        } else {
            const int64_t before = SlotValue(s1 - 1).CumDistanceInMM();
            end = before * 100 + endPart * (d1 - before);
        }
    }
    // Both are in hundredths of a mm.
    return static_cast<double>(end - start) / 100 / 1000;
}

double TqelTransponderData::calcDistanceRAW(int32_t aStartTimestampInMS,
                                            int32_t aEndTimestampInMS) const {
    const int32_t span = qel::SaturatedInt32(int64_t{aEndTimestampInMS} - aStartTimestampInMS);
    // A search for the first sample after a time answers the count when the time is at or
    // after the newest sample.
    auto firstAfter = [this](int32_t aTime, int32_t aRange) {
        const int32_t index = getFirstSampleIndexAfter(aTime, aRange);
        return index < SampleCount() ? index : -1;
    };
    int32_t first = getLastSampleIndexBefore(aStartTimestampInMS, RawReachMS);
    if (first < 0) {
        first = firstAfter(aStartTimestampInMS, span);
    }
    int32_t last = firstAfter(aEndTimestampInMS, RawReachMS);
    if (last < 0) {
        last = getLastSampleIndexBefore(aEndTimestampInMS, span);
    }
    if (first < 0 || last < 0) {
        return 0;
    }
    return (int64_t{FSamples[last].DistanceInMM()} - FSamples[first].DistanceInMM()) / 1000.0;
}

// --- Direction and frequency ---

double TqelTransponderData::calcDirection(int32_t aTimeStampInMS, int32_t aTimeOffset) {
    const RqelCalculatedPosition now = calcPosition(aTimeStampInMS);
    const RqelCalculatedPosition before =
        calcPosition(qel::SaturatedInt32(int64_t{aTimeStampInMS} - aTimeOffset));
    return CalcBearing(now, before);
}

double TqelTransponderData::calcFrequency(int32_t aTimeStampInMS) const {
    const int32_t index = getLastSampleIndexBefore(aTimeStampInMS, RawReachMS);
    if (index < FrequencyIntervals) {
        return 0;
    }
    const int64_t elapsed = int64_t{FSamples[index].TimeStampInMS()} -
                            FSamples[index - FrequencyIntervals].TimeStampInMS();
    return elapsed > 0 ? FrequencyIntervals * 1000.0 / static_cast<double>(elapsed) : 0;
}

// --- Place ---

RqelGPSPosition TqelTransponderData::calcGPSPosition(int32_t aTimeStampInMS) {
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    if (!field) {
        RqelGPSPosition none;
        none.Clear();
        return none;
    }
    return field->calcGPSPosition(calcPosition(aTimeStampInMS));
}

double TqelTransponderData::calcLatitude(int32_t aTimeStampInMS) {
    return calcGPSPosition(aTimeStampInMS).Latitude();
}

double TqelTransponderData::calcLongitude(int32_t aTimeStampInMS) {
    return calcGPSPosition(aTimeStampInMS).Longitude();
}

bool TqelTransponderData::isOnField(int32_t aTimeStampInMS) {
    if (!FDataSet) {
        return false;
    }
    const int32_t duration = std::max(FDataSet->DurationInMS(), 0);
    return isOnField(calcPosition(std::clamp(aTimeStampInMS, 0, duration)));
}

bool TqelTransponderData::isOnField(const RqelCalculatedPosition& aPos) {
    const TqelField* field = FDataSet ? FDataSet->Field() : nullptr;
    return field && field->isOnField(aPos);
}

bool TqelTransponderData::isInSector(const RqelFieldSectorDef& aSector,
                                     const RqelCalculatedPosition& aPos) {
    const RqelFieldBox& box = aSector.Box;
    return box.LeftTop.XinMM / 1000.0 <= aPos.XinM && aPos.XinM < box.RightBottom.XinMM / 1000.0 &&
           box.RightBottom.YinMM / 1000.0 <= aPos.YinM && aPos.YinM < box.LeftTop.YinMM / 1000.0;
}

bool TqelTransponderData::isInSector(const RqelFieldSectorDef& aSector,
                                     const RqelFieldPosition& aPos) {
    const RqelFieldBox& box = aSector.Box;
    return box.LeftTop.XinMM <= aPos.XinMM && aPos.XinMM < box.RightBottom.XinMM &&
           box.RightBottom.YinMM <= aPos.YinMM && aPos.YinMM < box.LeftTop.YinMM;
}

bool TqelTransponderData::isOnIce(int32_t aTimeStampInMS, double aXinM, double aYinM) const {
    const TqelCalculation* calculation = Calculation();
    if (!calculation) {
        return true;
    }
    // The stepping thread appends shift records under this lock.
    std::lock_guard lock(calculation->ResultLock());
    const TqelIcehockeyShifts* shifts = calculation->IcehockeyShifts();
    return !shifts || shifts->OnIce(aTimeStampInMS, aXinM, aYinM);
}
