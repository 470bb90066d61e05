/*
 * Stores a camera's grid of orientation points in an INI file and loads them back. A GENERAL
 * section holds the height offset, the USE_BS flag and the record count, and each row has a
 * section "Record0", "Record1" and so on, with one key per column. CellText turns a row's cells
 * into text for saving, and SetCellText parses text back, so the grid and the file use one text
 * form. Empty text stands for an unset number on both sides, so an unset cell survives a save and
 * load.
 */
#include "cameras/control/orientation_points_file.h"

#include <algorithm>

#include "platform/ini_file.h"
#include "platform/numbers.h"

namespace qel {
namespace {

const QString kOrientationGeneral = QStringLiteral("GENERAL");
const QString kOrientationHeightOffset = QStringLiteral("Height Offset");
const QString kOrientationUseBS = QStringLiteral("USE_BS");
const QString kOrientationRecordCount = QStringLiteral("RecordCount");

// Rows are numbered from 0, so the first row is in "Record0".
QString OrientationRecordSection(size_t aRow) {
    return QStringLiteral("Record") + QString::number(aRow);
}

QString OrientationIntText(const std::optional<int32_t>& aValue) {
    return aValue ? QString::number(*aValue) : QString();
}

QString OrientationFloatText(const std::optional<double>& aValue) {
    return aValue ? IniFile::FloatToText(*aValue, u'.') : QString();
}

// Text that is empty or all whitespace clears the cell and counts as success. Text that does not
// parse returns false and leaves the cell as it was.
bool SetOrientationInt(std::optional<int32_t>& aCell, const QString& aText) {
    if (aText.trimmed().isEmpty()) {
        aCell.reset();
        return true;
    }
    const auto value = TryStrToInt(aText);
    if (!value) {
        return false;
    }
    aCell = *value;
    return true;
}

bool SetOrientationFloat(std::optional<double>& aCell, const QString& aText) {
    const QString text = aText.trimmed();
    if (text.isEmpty()) {
        aCell.reset();
        return true;
    }
    double value = 0;
    if (!IniFile::TryTextToFloat(text, value)) {
        return false;
    }
    aCell = value;
    return true;
}

bool SetOrientationBool(bool& aCell, const QString& aText) {
    const QString text = aText.trimmed();
    // The only words accepted are "True" and "False" in any case, plus "0", "1" and "-1". Any
    // other text returns false and leaves the flag unchanged.
    if (text.isEmpty() || text.compare(u"False", Qt::CaseInsensitive) == 0 || text == u"0") {
        aCell = false;
        return true;
    }
    if (text.compare(u"True", Qt::CaseInsensitive) == 0 || text == u"1" || text == u"-1") {
        aCell = true;
        return true;
    }
    return false;
}

}  // namespace

QString OrientationColumnName(OrientationColumn aColumn) {
    // The entries follow the order of OrientationColumn, because the value is used as the index. A
    // column added to the enum needs its name at the same position, and aColumn must be below
    // kOrientationColumnCount.
    static const QString names[kOrientationColumnCount] = {
        QStringLiteral("colTransponder"), QStringLiteral("colGoTo"),
        QStringLiteral("colFocused"),     QStringLiteral("colTPx"),
        QStringLiteral("colTPY"),         QStringLiteral("colTPz"),
        QStringLiteral("colCamPan"),      QStringLiteral("colCamTilt"),
        QStringLiteral("colCamZoom"),     QStringLiteral("colPanOffset"),
    };
    return names[aColumn];
}

QString OrientationRow::CellText(OrientationColumn aColumn) const {
    switch (aColumn) {
        case colTransponder:
            return OrientationIntText(Transponder);
        case colGoTo:
            // colGoTo has no stored value: it is saved as an empty key, and SetCellText accepts
            // any text for it without a change.
            return {};
        case colFocused:
            return Focused ? QStringLiteral("True") : QStringLiteral("False");
        case colTPx:
            return OrientationIntText(TPX);
        case colTPY:
            return OrientationIntText(TPY);
        case colTPz:
            return OrientationIntText(TPZ);
        case colCamPan:
            return OrientationFloatText(CamPan);
        case colCamTilt:
            return OrientationFloatText(CamTilt);
        case colCamZoom:
            return OrientationFloatText(CamZoom);
        case colPanOffset:
            return OrientationFloatText(PanOffset);
    }
    return {};
}

bool OrientationRow::SetCellText(OrientationColumn aColumn, const QString& aText) {
    switch (aColumn) {
        case colTransponder:
            return SetOrientationInt(Transponder, aText);
        case colGoTo:
            return true;
        case colFocused:
            return SetOrientationBool(Focused, aText);
        case colTPx:
            return SetOrientationInt(TPX, aText);
        case colTPY:
            return SetOrientationInt(TPY, aText);
        case colTPz:
            return SetOrientationInt(TPZ, aText);
        case colCamPan:
            return SetOrientationFloat(CamPan, aText);
        case colCamTilt:
            return SetOrientationFloat(CamTilt, aText);
        case colCamZoom:
            return SetOrientationFloat(CamZoom, aText);
        case colPanOffset:
            return SetOrientationFloat(PanOffset, aText);
    }
    return false;
}

QString OrientationPointsFileName(const QString& aFolder, int aCameraIndex) {
    QString folder = aFolder;
    // Adds a '/' only when the folder has no trailing separator. "C:\data" with camera 2 gives
    // "C:\data/StoredPoints_Cam2.ini", and an empty folder gives the bare name.
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) {
        folder += u'/';
    }
    return folder + QStringLiteral("StoredPoints_Cam") + QString::number(aCameraIndex) +
           QStringLiteral(".ini");
}

void SaveOrientationPoints(const QString& aFileName, const OrientationPoints& aPoints) {
    IniFile ini(aFileName);
    // Rows of an earlier, longer grid would otherwise stay in the file.
    for (const QString& section : ini.ReadSections()) {
        if (section.startsWith(u"Record", Qt::CaseInsensitive)) {
            ini.EraseSection(section);
        }
    }
    ini.WriteInteger(kOrientationGeneral, kOrientationHeightOffset, aPoints.HeightOffsetMM);
    ini.WriteBool(kOrientationGeneral, kOrientationUseBS, aPoints.UseBS);
    ini.WriteInteger(kOrientationGeneral, kOrientationRecordCount,
                     static_cast<int32_t>(aPoints.Rows.size()));
    for (size_t row = 0; row < aPoints.Rows.size(); ++row) {
        const QString section = OrientationRecordSection(row);
        for (int column = 0; column < kOrientationColumnCount; ++column) {
            const auto id = static_cast<OrientationColumn>(column);
            // Every column is written for every row, including empty text for unset cells, so
            // loading clears them again instead of keeping old values.
            ini.WriteString(section, OrientationColumnName(id), aPoints.Rows[row].CellText(id));
        }
    }
    // Comes last, after the old sections are erased and every new value is set.
    ini.UpdateFile();
}

void LoadOrientationPoints(const QString& aFileName, OrientationPoints& aPoints) {
    const IniFile ini(aFileName);
    // The values already in aPoints serve as defaults, so a file without these keys leaves them as
    // they were.
    aPoints.HeightOffsetMM =
        ini.ReadInteger(kOrientationGeneral, kOrientationHeightOffset, aPoints.HeightOffsetMM);
    aPoints.UseBS = ini.ReadBool(kOrientationGeneral, kOrientationUseBS, aPoints.UseBS);
    // Without RecordCount, the current number of rows is kept. The result is then clamped, so a
    // damaged count can never size the grid outside the min and max.
    const int32_t count = ini.ReadInteger(kOrientationGeneral, kOrientationRecordCount,
                                          static_cast<int32_t>(aPoints.Rows.size()));
    aPoints.Rows.resize(static_cast<size_t>(
        std::clamp(count, int32_t{kOrientationMinRows}, int32_t{kOrientationMaxRows})));
    for (size_t row = 0; row < aPoints.Rows.size(); ++row) {
        const QString section = OrientationRecordSection(row);
        for (int column = 0; column < kOrientationColumnCount; ++column) {
            const auto id = static_cast<OrientationColumn>(column);
            const QString key = OrientationColumnName(id);
            // A missing key keeps the cell's current value. SetCellText's result is ignored, so
            // text that does not parse also leaves the cell unchanged.
            if (ini.ValueExists(section, key)) {
                aPoints.Rows[row].SetCellText(id, ini.ReadString(section, key, QString()));
            }
        }
    }
}

}  // namespace qel
