#include "app/transponder_rows.h"

#include "measurement/control/antenna_list.h"

namespace qel {

std::vector<TransponderRow> TransponderRows(TqelAntennaList* anAntennaList) {
    std::vector<TransponderRow> rows;
    if (!anAntennaList)
        return rows;
    const int32_t count = anAntennaList->Count();
    rows.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const TqelAntennaData* antenna = anAntennaList->GetItems(i);
        // An invisible transponder never gets a row.
        if (!antenna || !antenna->Visible())
            continue;
        rows.push_back({antenna->TPid(), antenna->AntennaID(), antenna->VestID(),
                        antenna->AthleteName(), antenna->Enabled()});
    }
    return rows;
}

}  // namespace qel
