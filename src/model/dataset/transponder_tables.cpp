/*
 * Implements the two index tables. The antenna table has a fixed 16384 entries and quietly ignores
 * ids outside it. The transponder-id table grows on demand up to MaxID and throws beyond it.
 */
#include "model/dataset/transponder_tables.h"

#include <QString>
#include <algorithm>

#include "platform/exception.h"

namespace qel {

AntennaTable::AntennaTable() : FEntries(std::make_unique<AntennaEntry[]>(Size)) {}

AntennaEntry AntennaTable::Entry(int32_t anAntennaID) const {
    // An id outside the table gives the default entry: index -1, slot 0.
    return InRange(anAntennaID) ? FEntries[anAntennaID] : AntennaEntry{};
}

void AntennaTable::Set(int32_t anAntennaID, const AntennaEntry& anEntry) {
    if (InRange(anAntennaID)) {
        FEntries[anAntennaID] = anEntry;
    }
}

void AntennaTable::SetIndex(int32_t anAntennaID, int32_t anIndex) {
    if (InRange(anAntennaID)) {
        // Narrowed to 16 bits; TransponderList::MaxCount keeps list positions within that range.
        FEntries[anAntennaID].TransponderIndex = static_cast<int16_t>(anIndex);
    }
}

void AntennaTable::Reset() {
    std::fill_n(FEntries.get(), Size, AntennaEntry{});
}

void TransponderIDTable::Set(int32_t aTPid, int32_t anIndex) {
    if (!InRange(aTPid)) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("The transponder id %1 lies outside 0..%2").arg(aTPid).arg(MaxID));
    }
    if (aTPid >= Size()) {
        // Example: Set(250, 7) on a 100-entry table grows it to 251 entries, leaving 100..249 at
        // -1.
        FIndexes.resize(static_cast<size_t>(aTPid) + 1, -1);
    }
    FIndexes[static_cast<size_t>(aTPid)] = anIndex;
}

void TransponderIDTable::Reset(int32_t aSize) {
    // Example: Reset(10) still yields 100 entries, all -1.
    FIndexes.assign(static_cast<size_t>(std::max(aSize, InitialSize)), -1);
}

}  // namespace qel
