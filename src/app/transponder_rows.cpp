/*
 * Copies the five values the web services read out of each grid row into plain TransponderRow
 * records, keeping the grid's row order, so the caller holds no reference into the model.
 */
#include "app/transponder_rows.h"

#include "app/transponder_grid_model.h"

namespace qel {

std::vector<TransponderRow> TransponderRows(const TransponderGridModel& aGrid) {
    std::vector<TransponderRow> rows;
    rows.reserve(aGrid.Rows().size());
    for (const TransponderGridRow& row : aGrid.Rows())
        rows.push_back({row.ID, row.AntennaID, row.Vest, row.Name, row.Active});
    return rows;
}

}  // namespace qel
