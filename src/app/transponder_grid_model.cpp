/*
 * Holds the transponder grid as a Qt table model: one row per antenna, with fixed columns from a
 * table and camera columns inserted right after "Shortcut". AntennaToGrid copies an antenna's
 * state into its row through UpdateRow and UpdateCameraCells. These record each changed cell in
 * one bounding rectangle, and the outermost EndUpdate sends a single dataChanged for it. Edits
 * from the view go through setData, which changes the row and calls the matching On... callback
 * with the row's antenna ID. FFieldColumn maps fields to columns and is rebuilt whenever columns
 * are added or removed. ShowFollowList and FollowListOf move camera follow lists into and out of
 * the camera columns.
 */
#include "app/transponder_grid_model.h"

#include "foundation/translation.h"
#include "measurement/control/antenna_data.h"
#include "measurement/control/antenna_list_interfaces.h"
#include "platform/crash_reporter.h"

namespace qel {

namespace {

using Field = TransponderGridField;

// One fixed column: its field, the object name used for the column, and the caption still to be
// translated.
struct TransponderGridColumnInfo {
    Field field;
    const char* name;
    const char* caption;
};

// The fixed columns in the operator's order; camera columns go right after "Shortcut".
constexpr TransponderGridColumnInfo kTransponderGridColumns[] = {
    {Field::Active, "tvTPActive", TranslateLater("Active")},
    {Field::DNAS, "tvTPDNAS", TranslateLater("D.n.a.s.")},
    {Field::Vest, "tvTPVest", TranslateLater("Vest")},
    {Field::Role, "tvTPRole", TranslateLater("Role")},
    {Field::Name, "tvTPName", TranslateLater("Name")},
    {Field::Shortcut, "tvTPShortcut", TranslateLater("Shortcut")},
    {Field::VisibleTo, "tvTPVisibleTo", TranslateLater("Visible to")},
    {Field::Freq, "tvTPFreq", TranslateLater("Freq")},
    {Field::Quality, "tvTPQuality", TranslateLater("Quality")},
    {Field::Basestations, "tvTPBasestations", TranslateLater("Basestations")},
    {Field::BatteryPerc, "tvTPBatteryPerc", TranslateLater("Battery %")},
    {Field::Field, "tvTPField", TranslateLater("Field")},
    {Field::X, "tvTPX", TranslateLater("X")},
    {Field::Y, "tvTPY", TranslateLater("Y")},
    {Field::Z, "tvTPZ", TranslateLater("Z")},
    {Field::BatteryState, "tvTPBatteryState", TranslateLater("BatteryState")},
    {Field::AntennaID, "tvTPAntennaID1", TranslateLater("AntennaID")},
    {Field::ID, "tvTPID", TranslateLater("ID")},
    {Field::Heartbeat, "tvTPHeartbeat", TranslateLater("Heartbeat")},
    {Field::MacAddress, "tvTPMacAddress", TranslateLater("Mac Address")},
    {Field::Accel, "tvTPAccel", TranslateLater("G")},
};

// Fewer than this many base stations is flagged: 5 gives styleLowBaseStation, 6 gives none.
constexpr int kLowBaseStations = 6;
// Sizes FFieldColumn by Accel's value plus one, so every field up to Accel has a slot.
constexpr int kFieldCount = static_cast<int>(Field::Accel) + 1;

// These columns show a check box instead of text.
bool TransponderGridCheckColumn(Field aField) {
    return aField == Field::DNAS || aField == Field::Camera;
}

// The only fields setData accepts; flags marks just these as editable.
bool TransponderGridEditable(Field aField) {
    return TransponderGridCheckColumn(aField) || aField == Field::VisibleTo ||
           aField == Field::Active;
}

// Writes aValue into aCell when it differs; true when it did.
template <class T>
bool TransponderGridPut(T& aCell, const T& aValue) {
    // Returning false lets callers skip MarkChanged, so an unchanged value adds nothing to the
    // repaint rectangle.
    if (aCell == aValue)
        return false;
    aCell = aValue;
    return true;
}

}  // namespace

// Builds the fixed columns with translated captions; camera columns come later from
// SetCameraCount.
TransponderGridModel::TransponderGridModel(QObject* aParent) : QAbstractTableModel(aParent) {
    for (const TransponderGridColumnInfo& info : kTransponderGridColumns) {
        Column column{info.field, QString::fromLatin1(info.name), Translate(info.caption)};
        // Shown by the settings: restricted access, several systems, automatic selection.
        column.Visible = info.field != Field::VisibleTo && info.field != Field::Field &&
                         info.field != Field::DNAS;
        // D.n.a.s. starts hidden and cannot be hidden or shown by the operator.
        column.Hideable = info.field != Field::DNAS;
        FColumns.push_back(column);
    }
    RebuildFieldColumns();
}

void TransponderGridModel::RebuildFieldColumns() {
    FFieldColumn.assign(kFieldCount, -1);
    // Walks right to left so the leftmost column of a field wins. Camera columns all share
    // Field::Camera and are reached through CameraColumn, so their field stays at -1.
    for (int i = static_cast<int>(FColumns.size()) - 1; i >= 0; --i) {
        if (FColumns[static_cast<size_t>(i)].Field != Field::Camera)
            FFieldColumn[static_cast<size_t>(FColumns[static_cast<size_t>(i)].Field)] = i;
    }
}

int TransponderGridModel::rowCount(const QModelIndex& aParent) const {
    // The model is flat: a valid parent has no children.
    return aParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TransponderGridModel::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

int TransponderGridModel::ColumnOf(TransponderGridField aField) const {
    // Gives -1 for a field with no column of its own.
    return FFieldColumn[static_cast<size_t>(aField)];
}

int TransponderGridModel::CameraColumn(int aCameraIndex) const {
    if (aCameraIndex < 0 || aCameraIndex >= FCameraCount)
        return -1;
    // Camera columns are contiguous after Shortcut. With Shortcut at column 5, camera 0 is column
    // 6 and camera 2 is column 8.
    return ColumnOf(Field::Shortcut) + 1 + aCameraIndex;
}

QVariant TransponderGridModel::CellValue(const TransponderGridRow& aRow,
                                         const Column& aColumn) const {
    // Gives the row's raw value for the column's field. A camera column reads the row's flag at
    // the column's Tag, and reads false when the row holds fewer flags.
    switch (aColumn.Field) {
        case Field::Active:
            return aRow.Active;
        case Field::DNAS:
            return aRow.DNAS;
        case Field::Vest:
            return aRow.Vest;
        case Field::Role:
            return aRow.Role;
        case Field::Name:
            return aRow.Name;
        case Field::Shortcut:
            return aRow.Shortcut;
        case Field::Camera:
            return aColumn.Tag < static_cast<int>(aRow.Cameras.size()) &&
                   aRow.Cameras[static_cast<size_t>(aColumn.Tag)];
        case Field::VisibleTo:
            return aRow.VisibleTo;
        case Field::Freq:
            return aRow.Freq;
        case Field::Quality:
            return aRow.Quality;
        case Field::Basestations:
            return aRow.Basestations;
        case Field::BatteryPerc:
            return aRow.BatteryPerc;
        case Field::Field:
            return aRow.Field;
        case Field::X:
            // Without a known position, X, Y and Z are null, so the view shows empty cells.
            return aRow.HasPosition ? QVariant(aRow.X) : QVariant();
        case Field::Y:
            return aRow.HasPosition ? QVariant(aRow.Y) : QVariant();
        case Field::Z:
            return aRow.HasPosition ? QVariant(aRow.Z) : QVariant();
        case Field::BatteryState:
            return aRow.BatteryState;
        case Field::AntennaID:
            return aRow.AntennaID;
        case Field::ID:
            return aRow.ID;
        case Field::Heartbeat:
            return aRow.Heartbeat;
        case Field::MacAddress:
            return aRow.MacAddress;
        case Field::Accel:
            return aRow.Accel;
    }
    return {};
}

TransponderGridStyle TransponderGridModel::CellStyle(const TransponderGridRow& aRow,
                                                     const Column& aColumn) const {
    using enum TransponderGridStyle;
    switch (aColumn.Field) {
        case Field::Camera:
            // A camera column is styled in every row while that camera is in trkAuto.
            return aColumn.Tag < static_cast<int>(FCameraModes.size()) &&
                           FCameraModes[static_cast<size_t>(aColumn.Tag)] == trkAuto
                       ? styleAutoFollowing
                       : styleNone;
        case Field::Active:
            // State 2 is pause.
            return aRow.Active == 2 ? stylePauseMode : styleNone;
        case Field::X:
        case Field::Y:
        case Field::Z:
            // Position columns are read-only styled even in an inactive row.
            return styleReadonly;
        default:
            break;
    }
    // An inactive row shows only its position columns styled.
    if (aRow.Active == 0)
        return styleNone;
    if (aColumn.Field == Field::Basestations)
        return aRow.Basestations < kLowBaseStations ? styleLowBaseStation : styleNone;
    if (aColumn.Field == Field::BatteryState || aColumn.Field == Field::BatteryPerc) {
        // Battery state 1 is low, 2 is medium and 3 is full; the state and percentage columns
        // share the style, and any other state gets none.
        switch (aRow.BatteryState) {
            case 1:
                return styleLowBattery;
            case 2:
                return styleMediumBattery;
            case 3:
                return styleFullBattery;
            default:
                return styleNone;
        }
    }
    return styleNone;
}

QVariant TransponderGridModel::data(const QModelIndex& anIndex, int aRole) const {
    if (!anIndex.isValid() || anIndex.row() >= rowCount() || anIndex.column() >= columnCount())
        return {};
    const TransponderGridRow& row = FRows[static_cast<size_t>(anIndex.row())];
    const Column& column = FColumns[static_cast<size_t>(anIndex.column())];
    switch (aRole) {
        case Qt::DisplayRole:
            // Check columns show no text; their value comes through CheckStateRole.
            if (TransponderGridCheckColumn(column.Field))
                return {};
            // The Field column shows the name chosen by the row's index. An index outside
            // FFieldChoices falls through to the raw number.
            if (column.Field == Field::Field && row.Field >= 0 && row.Field < FFieldChoices.size())
                return FFieldChoices[row.Field];
            if (column.Field == Field::Active) {
                // 0, 1 and 2 read Off, On and Pause; any other value falls through to the raw
                // integer.
                static const char* const kStates[] = {TranslateLater("Off"), TranslateLater("On"),
                                                      TranslateLater("Pause")};
                if (row.Active >= 0 && row.Active <= 2)
                    return Translate(kStates[row.Active]);
            }
            // Two decimals: 1.23456 shows "1.23". An empty position stays empty.
            if ((column.Field == Field::X || column.Field == Field::Y || column.Field == Field::Z ||
                 column.Field == Field::Accel)) {
                const QVariant value = CellValue(row, column);
                return value.isNull() ? QVariant()
                                      : QVariant(QString::number(value.toDouble(), 'f', 2));
            }
            return CellValue(row, column);
        case Qt::EditRole:
            // Editors get the raw value, not the formatted text.
            return CellValue(row, column);
        case Qt::CheckStateRole:
            if (!TransponderGridCheckColumn(column.Field))
                return {};
            return CellValue(row, column).toBool() ? Qt::Checked : Qt::Unchecked;
        // The custom roles let a delegate fetch the style, the field and the camera tag of a cell.
        case StyleRole:
            return static_cast<int>(CellStyle(row, column));
        case FieldRole:
            return static_cast<int>(column.Field);
        case TagRole:
            return column.Tag;
        default:
            return {};
    }
}

Qt::ItemFlags TransponderGridModel::flags(const QModelIndex& anIndex) const {
    if (!anIndex.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is enabled and selectable; check and edit flags follow the field.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field field = FColumns[static_cast<size_t>(anIndex.column())].Field;
    if (TransponderGridCheckColumn(field))
        result |= Qt::ItemIsUserCheckable;
    if (TransponderGridEditable(field))
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant TransponderGridModel::headerData(int aSection, Qt::Orientation anOrientation,
                                          int aRole) const {
    // Vertical headers and sections outside the columns are left to the base class.
    if (anOrientation != Qt::Horizontal || aSection < 0 || aSection >= columnCount())
        return QAbstractTableModel::headerData(aSection, anOrientation, aRole);
    const Column& column = FColumns[static_cast<size_t>(aSection)];
    switch (aRole) {
        case Qt::DisplayRole:
            return column.Caption;
        case FieldRole:
            return static_cast<int>(column.Field);
        case TagRole:
            return column.Tag;
        default:
            return {};
    }
}

bool TransponderGridModel::setData(const QModelIndex& anIndex, const QVariant& aValue, int aRole) {
    if (!anIndex.isValid() || anIndex.row() >= rowCount() || anIndex.column() >= columnCount())
        return false;
    const int rowIndex = anIndex.row();
    TransponderGridRow& row = FRows[static_cast<size_t>(rowIndex)];
    const Column column = FColumns[static_cast<size_t>(anIndex.column())];
    if (!TransponderGridEditable(column.Field))
        return false;
    // Under CheckStateRole only Qt::Checked counts, so Qt::PartiallyChecked reads unchecked; other
    // roles use toBool.
    const bool check =
        aRole == Qt::CheckStateRole ? aValue.toInt() == Qt::Checked : aValue.toBool();
    // Check columns take CheckStateRole or EditRole; the other editable fields take only EditRole.
    if (TransponderGridCheckColumn(column.Field) && aRole != Qt::CheckStateRole &&
        aRole != Qt::EditRole)
        return false;
    if (!TransponderGridCheckColumn(column.Field) && aRole != Qt::EditRole)
        return false;
    // Callbacks get the antenna ID, not the row index.
    const uint16_t antennaID = row.AntennaID;
    switch (column.Field) {
        case Field::Camera:
            // Grows the row's camera flags when it holds fewer than this camera's tag needs.
            if (column.Tag >= static_cast<int>(row.Cameras.size()))
                row.Cameras.resize(static_cast<size_t>(column.Tag) + 1);
            row.Cameras[static_cast<size_t>(column.Tag)] = check;
            emit dataChanged(anIndex, anIndex);
            if (OnCameraChecked)
                OnCameraChecked(column.Tag, antennaID, check);
            return true;
        case Field::DNAS:
            row.DNAS = check;
            emit dataChanged(anIndex, anIndex);
            if (OnDNASChanged)
                OnDNASChanged(antennaID, check);
            return true;
        case Field::VisibleTo:
            row.VisibleTo = aValue.toString();
            emit dataChanged(anIndex, anIndex);
            if (OnVisibleToChanged)
                OnVisibleToChanged(row.VisibleTo, antennaID);
            return true;
        case Field::Active: {
            bool ok = false;
            const int32_t state = aValue.toInt(&ok);
            // Only 0 to 2 are accepted; a non-number or 3 leaves the row unchanged.
            if (!ok || state < 0 || state > 2)
                return false;
            row.Active = state;
            // The whole row's styles follow the state.
            emit dataChanged(index(rowIndex, 0), index(rowIndex, columnCount() - 1));
            if (OnActiveChanged)
                OnActiveChanged(antennaID, state);
            return true;
        }
        default:
            return false;
    }
}

void TransponderGridModel::setColumnVisible(int aColumn, bool aVisible) {
    // Only the flag changes here; listeners of ColumnVisibilityChanged show or hide the column,
    // and nothing is sent when the flag already has the value.
    if (aColumn < 0 || aColumn >= columnCount())
        return;
    Column& column = FColumns[static_cast<size_t>(aColumn)];
    if (column.Visible == aVisible)
        return;
    column.Visible = aVisible;
    emit ColumnVisibilityChanged(aColumn, aVisible);
}

void TransponderGridModel::setColumnCaption(TransponderGridField aField, const QString& aCaption) {
    const int column = ColumnOf(aField);
    // A field without a column, or an unchanged caption, is ignored.
    if (column < 0 || FColumns[static_cast<size_t>(column)].Caption == aCaption)
        return;
    FColumns[static_cast<size_t>(column)].Caption = aCaption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TransponderGridModel::SetCameraCount(int aCount) {
    // A negative count counts as 0. Example with Shortcut at column 5: first is 6; going from 3
    // cameras to 1 removes columns 7 to 8, and going from 1 to 3 inserts columns 7 to 8 named
    // tvTPCam2 and tvTPCam3.
    aCount = std::max(aCount, 0);
    const int first = ColumnOf(Field::Shortcut) + 1;
    if (aCount < FCameraCount) {
        beginRemoveColumns({}, first + aCount, first + FCameraCount - 1);
        FColumns.erase(FColumns.begin() + first + aCount, FColumns.begin() + first + FCameraCount);
        FCameraCount = aCount;
        FCameraModes.resize(static_cast<size_t>(aCount));
        for (TransponderGridRow& row : FRows) {
            if (static_cast<int>(row.Cameras.size()) > aCount)
                row.Cameras.resize(static_cast<size_t>(aCount));
        }
        // The field map is rebuilt before endRemoveColumns, so columns right of the cameras
        // resolve to their shifted indices when the view queries them.
        RebuildFieldColumns();
        endRemoveColumns();
    } else if (aCount > FCameraCount) {
        beginInsertColumns({}, first + FCameraCount, first + aCount - 1);
        for (int i = FCameraCount; i < aCount; ++i) {
            Column column{Field::Camera, QStringLiteral("tvTPCam%1").arg(i + 1),
                          QStringLiteral("Cam %1").arg(i + 1)};
            column.Hideable = false;
            column.Tag = i;
            FColumns.insert(FColumns.begin() + first + i, column);
        }
        FCameraCount = aCount;
        // New cameras start in trkNone, and every row gets an unchecked flag for each of them.
        FCameraModes.resize(static_cast<size_t>(aCount), trkNone);
        for (TransponderGridRow& row : FRows)
            row.Cameras.resize(static_cast<size_t>(aCount));
        RebuildFieldColumns();
        endInsertColumns();
    }
}

void TransponderGridModel::setCameraTrackMode(int aCameraIndex, TqelTrackingMode aMode) {
    const int column = CameraColumn(aCameraIndex);
    // A camera outside the current count, or an unchanged mode, is ignored.
    if (column < 0 || FCameraModes[static_cast<size_t>(aCameraIndex)] == aMode)
        return;
    const bool wasAuto = FCameraModes[static_cast<size_t>(aCameraIndex)] == trkAuto;
    FCameraModes[static_cast<size_t>(aCameraIndex)] = aMode;
    // Only entering or leaving trkAuto changes the style, so only then is the column's StyleRole
    // refreshed.
    if (wasAuto != (aMode == trkAuto) && !FRows.empty())
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {StyleRole});
}

void TransponderGridModel::setBasestationsMaximum(int32_t aValue) {
    if (FBasestationsMaximum == aValue)
        return;
    // Listeners of ColumnSettingsChanged pick up the new maximum.
    FBasestationsMaximum = aValue;
    emit ColumnSettingsChanged();
}

// ---- Passes

void TransponderGridModel::BeginUpdate() {
    // Passes nest; cells marked inside them are only collected.
    ++FUpdating;
}

void TransponderGridModel::EndUpdate() {
    // Only the outermost EndUpdate sends the collected change. An EndUpdate at zero does nothing.
    if (FUpdating > 0 && --FUpdating == 0)
        TellChanged();
}

// Grows one rectangle around every marked cell; a top of -1 means empty. Marking (2,5) and then
// (4,1) gives rows 2 to 4 and columns 1 to 5, which also includes unchanged cells in between.
void TransponderGridModel::MarkChanged(int aRow, int aColumn) {
    if (FChangedTop < 0) {
        FChangedTop = FChangedBottom = aRow;
        FChangedLeft = FChangedRight = aColumn;
        return;
    }
    FChangedTop = std::min(FChangedTop, aRow);
    FChangedBottom = std::max(FChangedBottom, aRow);
    FChangedLeft = std::min(FChangedLeft, aColumn);
    FChangedRight = std::max(FChangedRight, aColumn);
}

void TransponderGridModel::TellChanged() {
    if (FChangedTop < 0)
        return;
    const QModelIndex topLeft = index(FChangedTop, FChangedLeft);
    const QModelIndex bottomRight = index(FChangedBottom, FChangedRight);
    // Clears the rectangle before emitting, so a slot that marks cells starts a new one.
    FChangedTop = FChangedBottom = FChangedLeft = FChangedRight = -1;
    emit dataChanged(topLeft, bottomRight);
}

int TransponderGridModel::AppendRow(const TqelAntennaData& anAntenna) {
    const int row = rowCount();
    // A reload tells its rows with the reset.
    if (!FResetting)
        beginInsertRows({}, row, row);
    TransponderGridRow values;
    values.AntennaID = anAntenna.AntennaID();
    values.Cameras.resize(static_cast<size_t>(FCameraCount));
    FRows.push_back(std::move(values));
    // An antenna ID seen again keeps mapping to its first row.
    if (!FRowOfAntenna.contains(anAntenna.AntennaID()))
        FRowOfAntenna.insert(anAntenna.AntennaID(), row);
    if (!FResetting)
        endInsertRows();
    return row;
}

void TransponderGridModel::AntennaToGrid(TqelAntennaData& anAntenna, IqelAntennaList& aList) {
    int row = anAntenna.GridRecordIdx();
    // The antenna's cached row counts only when that row still holds its ID; a stale index gets a
    // new row.
    const bool existed = row >= 0 && row < rowCount() && AntennaOfRow(row) == anAntenna.AntennaID();
    if (!existed) {
        // An invisible transponder without row is skipped entirely.
        if (!anAntenna.Visible())
            return;
        BeginUpdate();
        row = AppendRow(anAntenna);
        anAntenna.setGridRecordIdx(row);
    } else {
        BeginUpdate();
    }
    TransponderGridViewState::Editor editor;
    // Only an existing row can have an open editor.
    if (existed && FView)
        editor = FView->OpenEditor();
    // The operator is busy with an editor: the grid is left alone while a button is held.
    if (editor.Row >= 0 && FView->MouseButtonDownInGrid()) {
        // The pass is closed so cells marked earlier are still sent.
        EndUpdate();
        return;
    }
    // An editor on another row is ignored.
    if (editor.Row != row)
        editor = {};
    const int editorColumn = editor.Row == row ? editor.Column : -1;
    UpdateRow(row, anAntenna, editorColumn);
    // Camera cells get the editor only when it is a check box.
    UpdateCameraCells(row, anAntenna, aList, editor.CheckBox ? editorColumn : -1);
    EndUpdate();
}

void TransponderGridModel::UpdateCameraCells(int aRow, TqelAntennaData& anAntenna,
                                             IqelAntennaList& aList, int anEditorColumn) {
    TransponderGridRow& values = FRows[static_cast<size_t>(aRow)];
    // Each slot of the list names its camera by CamIndex; cameras beyond the grid's count are
    // skipped.
    const int32_t slotCount = aList.CameraCount();
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        try {
            const int cameraIndex = aList.GetCamera(slot).CamIndex;
            const int column = CameraColumn(cameraIndex);
            if (column < 0)
                continue;
            const bool followed = anAntenna.GetFollowData(slot)->Following();
            if (column == anEditorColumn && FView)
                FView->setEditorValue(followed);
            // CameraColumn keeps cameraIndex below FCameraCount, the number of flags
            // SetCameraCount and AppendRow give every row.
            std::vector<bool>::reference cell = values.Cameras[static_cast<size_t>(cameraIndex)];
            if (cell != followed) {
                cell = followed;
                MarkChanged(aRow, column);
            }
        } catch (const std::exception& e) {
            // One camera's failure must not stop the row's update.
            CrashReporter::Report(e, QStringLiteral("TransponderGrid.AntennaToGrid"));
        }
    }
}

void TransponderGridModel::UpdateRow(int aRow, const TqelAntennaData& antenna, int anEditorColumn) {
    TransponderGridRow& values = FRows[static_cast<size_t>(aRow)];
    auto put = [&](auto& aCell, const auto& aValue, Field aField) {
        if (TransponderGridPut(aCell, aValue))
            MarkChanged(aRow, aField);
    };
    put(values.AntennaID, antenna.AntennaID(), Field::AntennaID);
    put(values.ID, antenna.TPid(), Field::ID);
    put(values.Vest, antenna.VestID(), Field::Vest);
    // An open editor on "D.n.a.s." gets the value when the cell keeps it; one on "Active"
    // always gets it instead of the cell.
    const bool dnas = !antenna.CanAutoFollow();
    if (TransponderGridPut(values.DNAS, dnas))
        MarkChanged(aRow, Field::DNAS);
    else if (anEditorColumn >= 0 && anEditorColumn == ColumnOf(Field::DNAS))
        FView->setEditorValue(dnas);
    // With an editor open on Active, the cell is not touched, so the operator's edit is not
    // overwritten.
    if (anEditorColumn >= 0 && anEditorColumn == ColumnOf(Field::Active)) {
        FView->setEditorValue(antenna.Enabled());
    } else if (TransponderGridPut(values.Active, antenna.Enabled())) {
        // The row's styles follow its state.
        MarkChanged(aRow, 0);
        MarkChanged(aRow, columnCount() - 1);
    }
    const QString name = antenna.AthleteName();
    put(values.Role, antenna.TPRole(), Field::Role);
    put(values.Name, name, Field::Name);
    put(values.Shortcut, antenna.ShortcutChar(), Field::Shortcut);
    put(values.Field, antenna.MeasurementSystemIndex(), Field::Field);
    put(values.Quality, antenna.Quality(), Field::Quality);
    put(values.Freq, antenna.Frequency(), Field::Freq);
    const int32_t batteryState = antenna.BatteryState();
    if (TransponderGridPut(values.BatteryState, batteryState)) {
        MarkChanged(aRow, Field::BatteryState);
        // The percentage's style follows the state.
        MarkChanged(aRow, Field::BatteryPerc);
    }
    put(values.BatteryPerc, antenna.BatteryPercentage(), Field::BatteryPerc);
    put(values.Basestations, antenna.LastNumBS(), Field::Basestations);
    put(values.Heartbeat, antenna.LastHeartbeat(), Field::Heartbeat);
    put(values.Accel, antenna.LastGravity(), Field::Accel);
    const RqelPositionRec last = antenna.LastKnown();
    // A last-known record with antenna ID 0 means no position.
    const bool hasPosition = last.AntennaID != 0;
    if (TransponderGridPut(values.HasPosition, hasPosition)) {
        // X, Y and Z are adjacent columns, so marking X and Z also covers Y.
        MarkChanged(aRow, Field::X);
        MarkChanged(aRow, Field::Z);
    }
    if (hasPosition) {
        // Millimetres to metres: 12345 gives 12.345.
        put(values.X, last.XinMM / 1000.0, Field::X);
        put(values.Y, last.YinMM / 1000.0, Field::Y);
        put(values.Z, last.ZinMM / 1000.0, Field::Z);
    }
    put(values.MacAddress, antenna.MacAddress(), Field::MacAddress);
}

void TransponderGridModel::ReloadTransponderGrid(IqelAntennaList* aList) {
    // Rebuilds every row inside one model reset.
    beginResetModel();
    FResetting = true;
    FRows.clear();
    FRowOfAntenna.clear();
    FChangedTop = FChangedBottom = FChangedLeft = FChangedRight = -1;
    FFocusedRow = -1;
    if (aList) {
        // No stale index may point into the new grid.
        const int32_t count = aList->Count();
        // All indexes are cleared before any is assigned, so no antenna keeps a row number of the
        // old grid.
        for (int32_t i = 0; i < count; ++i)
            aList->GetItems(i)->setGridRecordIdx(-1);
        // Holds the pass count at 1 so AntennaToGrid emits nothing. The collected rectangle is
        // then dropped, because the reset already tells the view everything.
        const int updating = std::exchange(FUpdating, 1);
        for (int32_t i = 0; i < count; ++i)
            AntennaToGrid(*aList->GetItems(i), *aList);
        FUpdating = updating;
        FChangedTop = FChangedBottom = FChangedLeft = FChangedRight = -1;
    }
    FResetting = false;
    endResetModel();
    // After a reload, Name is shown, Vest gets its caption back and Role is hidden.
    setColumnVisible(Field::Name, true);
    setColumnCaption(Field::Vest, Translate("Vest"));
    setColumnVisible(Field::Role, false);
}

void TransponderGridModel::SetAthleteName(uint16_t anAntennaID, const QString& aName) {
    const int row = RowOfAntenna(anAntennaID);
    // An antenna without a row is ignored.
    if (row < 0)
        return;
    FRows[static_cast<size_t>(row)].Name = aName;
    const QModelIndex cell = index(row, ColumnOf(Field::Name));
    emit dataChanged(cell, cell);
    setColumnVisible(Field::Name, true);
}

// ---- Focus and follow lists

void TransponderGridModel::setFocusedRow(int aRow) {
    // Any row outside the grid means no focus (-1).
    if (aRow < -1 || aRow >= rowCount())
        aRow = -1;
    if (FFocusedRow == aRow)
        return;
    FFocusedRow = aRow;
    emit FocusedRowChanged(aRow);
}

// Sets one camera column from the list of followed antenna IDs and returns their vests joined by
// ';', for example "12;31". A camera outside the current count gives an empty string.
QString TransponderGridModel::ShowFollowList(int aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                                             bool aFollowOnlyOne) {
    const int column = CameraColumn(aCameraIndex);
    if (column < 0)
        return {};
    BeginUpdate();
    QStringList vests;
    int focus = -1;
    for (int row = 0; row < rowCount(); ++row) {
        TransponderGridRow& values = FRows[static_cast<size_t>(row)];
        const bool followed = anAntennaIDs.contains(values.AntennaID);
        std::vector<bool>::reference cell = values.Cameras[static_cast<size_t>(aCameraIndex)];
        if (cell != followed) {
            cell = followed;
            MarkChanged(row, column);
        }
        if (followed) {
            vests << values.Vest;
            if (aFollowOnlyOne)
                focus = row;
        }
    }
    EndUpdate();
    // The focus moves to the followed row of a single-follow camera, else it stays.
    if (focus >= 0)
        setFocusedRow(focus);
    return vests.join(u';');
}

// A single-follow camera gives only the focused row's antenna, and only when that row is followed.
// Otherwise every followed row's antenna is given, in row order.
TqelArrayOfWord TransponderGridModel::FollowListOf(int aCameraIndex, bool aFollowOnlyOne) const {
    TqelArrayOfWord ids;
    if (CameraColumn(aCameraIndex) < 0)
        return ids;
    const auto followed = [aCameraIndex](const TransponderGridRow& aRow) {
        return aRow.Cameras[static_cast<size_t>(aCameraIndex)];
    };
    if (aFollowOnlyOne) {
        if (FFocusedRow >= 0 && followed(FRows[static_cast<size_t>(FFocusedRow)]))
            ids << FRows[static_cast<size_t>(FFocusedRow)].AntennaID;
        return ids;
    }
    for (const TransponderGridRow& row : FRows) {
        if (followed(row))
            ids << row.AntennaID;
    }
    return ids;
}

bool TransponderGridModel::CellDoubleClicked(const QModelIndex& anIndex) {
    // Only a cell of the Field column counts; the callback gets that row's antenna ID.
    if (!anIndex.isValid() || anIndex.row() >= rowCount() || anIndex.column() >= columnCount() ||
        FColumns[static_cast<size_t>(anIndex.column())].Field != Field::Field)
        return false;
    if (OnFieldDoubleClicked)
        OnFieldDoubleClicked(AntennaOfRow(anIndex.row()));
    return true;
}

}  // namespace qel
