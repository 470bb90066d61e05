#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TqelAntennaList;

namespace qel {

// The values of one row of the operator's transponder grid that the web services read.
struct TransponderRow {
    int32_t ID = 0;
    uint16_t AntennaID = 0;
    QString Vest;
    QString Name;
    // 0 off, 1 on, 2 paused.
    int32_t Active = 0;
};

// The transponder grid's rows without the grid: one per visible transponder of the antenna list,
// in list order. Empty without a list. Main thread only, like the list's writes.
std::vector<TransponderRow> TransponderRows(TqelAntennaList* anAntennaList);

}  // namespace qel
