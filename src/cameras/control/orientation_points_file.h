#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The sightings of a camera's orientation calibration as the grid holds them, and the small ini
// file per camera that keeps them between sessions.

namespace qel {

// The grid's columns, in order; their names are the keys of the points file.
enum OrientationColumn : uint8_t {
    colTransponder,
    colGoTo,
    colFocused,
    colTPx,
    colTPY,
    colTPz,
    colCamPan,
    colCamTilt,
    colCamZoom,
    colPanOffset,
};
constexpr int kOrientationColumnCount = colPanOffset + 1;
// A grid has at least this many rows.
constexpr int kOrientationMinRows = 2;
// More rows than any calibration uses; a larger RecordCount in a file is cut to this.
constexpr int kOrientationMaxRows = 100;

QString OrientationColumnName(OrientationColumn aColumn);

// One row of the grid. An empty optional is an empty cell.
struct OrientationRow {
    // The antenna id, or the base-station number from 1.
    std::optional<int32_t> Transponder;
    bool Focused = false;
    std::optional<int32_t> TPX;
    std::optional<int32_t> TPY;
    std::optional<int32_t> TPZ;
    std::optional<double> CamPan;
    std::optional<double> CamTilt;
    std::optional<double> CamZoom;
    std::optional<double> PanOffset;

    // The cell as text: numbers plain with "." as decimal separator, Focus "True" or "False",
    // "" for an empty cell and for the button column.
    QString CellText(OrientationColumn aColumn) const;
    // Takes the text into the cell; "" empties it, and a decimal comma is read too. False, and
    // the cell left as it was, when the cell cannot take the text.
    bool SetCellText(OrientationColumn aColumn, const QString& aText);
};

struct OrientationPoints {
    int32_t HeightOffsetMM = 0;
    bool UseBS = false;
    std::vector<OrientationRow> Rows;
};

// "StoredPoints_Cam" + index + ".ini" in aFolder.
QString OrientationPointsFileName(const QString& aFolder, int aCameraIndex);

// Writes the whole file. Raises EIniFileException when it cannot be written.
void SaveOrientationPoints(const QString& aFileName, const OrientationPoints& aPoints);

// Reads the file over aPoints: the GENERAL values and every cell that is in the file replace
// those in aPoints, the rows become RecordCount (kOrientationMinRows at least). A missing file
// changes nothing but the row count. Raises EIniFileException when the file cannot be read.
void LoadOrientationPoints(const QString& aFileName, OrientationPoints& aPoints);

}  // namespace qel
