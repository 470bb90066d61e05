/*
 * Toggles transponder grid cells for the camera-selector input through the grid model's own data
 * and setData calls, not by writing its rows directly.
 */
#include "app/camera_selector.h"

#include "app/transponder_grid_model.h"

namespace qel {

bool ApplyCameraSelector(TransponderGridModel& aGrid, const QString& aText) {
    if (aText.size() < 2)
        return false;
    // Cameras 1 to 6 only, as the digit keys type them.
    const QChar digit = aText.back();
    if (digit < u'1' || digit > u'6')
        return false;
    // The digit is turned into a camera index: "AB3" gives camera index 2 and leaves "AB" as the
    // shortcut.
    const int column = aGrid.CameraColumn(digit.unicode() - u'1');
    if (column < 0 || !aGrid.Columns(column).Visible)
        return false;
    const QString shortcut = aText.chopped(1);
    // Every matching row is toggled, so the last match is the one left focused.
    for (int row = 0; row < aGrid.rowCount(); ++row) {
        if (aGrid.Row(row).Shortcut != shortcut)
            continue;
        const QModelIndex cell = aGrid.index(row, column);
        const bool checked = aGrid.data(cell, Qt::CheckStateRole) == Qt::Checked;
        aGrid.setData(cell, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        aGrid.setFocusedRow(row);
    }
    // True once the digit and its column are accepted, even when no row matched the shortcut.
    return true;
}

}  // namespace qel
