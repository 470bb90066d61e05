#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace qel {

class TransponderGridModel;

// The values of one row of the operator's transponder grid that the web services read.
struct TransponderRow {
    int32_t ID = 0;
    uint16_t AntennaID = 0;
    QString Vest;
    QString Name;
    // 0 off, 1 on, 2 paused.
    int32_t Active = 0;
};

// The transponder grid's rows, in grid order. Main thread only, like the grid.
std::vector<TransponderRow> TransponderRows(const TransponderGridModel& aGrid);

}  // namespace qel
