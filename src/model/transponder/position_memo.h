#pragma once

#include <cstdint>

class TqelTransponderData;

namespace qel {

// While one lives on a thread, calcPosition of its transponder on that thread remembers what it
// answered. A live step runs up to ten frames whose speeds walk the same 50 ms grid times, and
// those near the live end are not cached: so each is worked out once per step, and a repeated one
// skips the cache's lock. A rebuild walks the grid again for every step: there the cache's lock,
// taken for each grid time of each walk, kept parallel rebuilds from scaling. The cache's
// statistics count as without it. Scopes nest; the inner one serves until it ends.
class PositionMemoScope {
public:
    explicit PositionMemoScope(const TqelTransponderData& aTransponder);
    ~PositionMemoScope();
    PositionMemoScope(const PositionMemoScope&) = delete;
    PositionMemoScope& operator=(const PositionMemoScope&) = delete;

private:
    const TqelTransponderData* FPreviousOwner;
    uint64_t FPreviousScope;
    uint32_t FPreviousGeneration;
};

// Every invalidation of a position cache calls this: no scope uses what it remembered before.
void ForgetRememberedPositions();

}  // namespace qel
