/*
 * Implements the two-step append of the owning transponder list: Append places a transponder in
 * the next slot without counting it, and Publish raises the count so readers see it, while
 * DropPending frees an unpublished one instead. Get adds a throwing range check over At. Extract
 * and Clear change the counted slots, and Clear drops a pending transponder first.
 */
#include "model/dataset/transponder_list.h"

#include "model/transponder/transponder_data.h"
#include "platform/exception.h"

namespace qel {

TqelTransponderData* TransponderList::Get(int32_t anIndex) const {
    TqelTransponderData* transponder = At(anIndex);
    // At gives null outside the counted range, which is turned into an exception here.
    if (!transponder) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2 transponders")
                .arg(anIndex)
                .arg(Count()));
    }
    return transponder;
}

int32_t TransponderList::Append(std::unique_ptr<TqelTransponderData> aTransponder) {
    // Only one append may wait for Publish, because a second would overwrite the uncounted slot.
    Assert(!FPending, QStringLiteral("A transponder is still waiting to be counted"));
    const int32_t index = Count();
    // Refused before any slot is touched; aTransponder is then freed when the parameter goes out
    // of scope.
    if (index >= MaxCount) {
        throw ESampleRefused(
            QStringLiteral("The dataset holds %1 transponders already").arg(index));
    }
    // A block is added only when the next slot lies past the capacity; the existing slots stay
    // where they are.
    if (index >= FSlots.Capacity()) {
        FSlots.Grow();
    }
    // From here the list owns the raw pointer.
    FSlots[index] = aTransponder.release();
    FPending = true;
    return index;
}

void TransponderList::Publish() {
    if (FPending) {
        FPending = false;
        // The release store comes after the slot write, so a reader that acquires the new count
        // sees the complete transponder.
        FCount.store(Count() + 1, std::memory_order_release);
    }
}

void TransponderList::DropPending() {
    if (FPending) {
        FPending = false;
        // The pending slot is the one at Count(), just past the published ones.
        const int32_t index = Count();
        delete FSlots[index];
        FSlots[index] = nullptr;
    }
}

std::unique_ptr<TqelTransponderData> TransponderList::Extract(int32_t anIndex) {
    // Get throws on a bad index before anything changes; the unique_ptr then takes ownership.
    std::unique_ptr<TqelTransponderData> extracted(Get(anIndex));
    const int32_t count = Count();
    // Example: with a count of 3, extracting 0 moves slots 1 and 2 to 0 and 1, nulls slot 2 and
    // stores a count of 2.
    for (int32_t i = anIndex; i + 1 < count; ++i) {
        FSlots[i] = FSlots[i + 1];
    }
    FSlots[count - 1] = nullptr;
    FCount.store(count - 1, std::memory_order_release);
    return extracted;
}

void TransponderList::Clear() {
    DropPending();
    const int32_t count = Count();
    // The count drops to zero before the transponders are freed.
    FCount.store(0, std::memory_order_release);
    for (int32_t i = 0; i < count; ++i) {
        delete FSlots[i];
        FSlots[i] = nullptr;
    }
}

}  // namespace qel
