#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/shared_enums.h"

class IqelAntennaList;
class TqelAntennaData;

namespace qel {

// What a transponder-grid column shows.
enum class TransponderGridField : uint8_t {
    Active,
    DNAS,
    Vest,
    Role,
    Name,
    Shortcut,
    Camera,
    VisibleTo,
    Freq,
    Quality,
    Basestations,
    BatteryPerc,
    Field,
    X,
    Y,
    Z,
    BatteryState,
    AntennaID,
    ID,
    Heartbeat,
    MacAddress,
    Accel
};

// How a cell is drawn; the view picks the colours.
enum class TransponderGridStyle : uint8_t {
    styleNone,
    styleReadonly,
    styleLowBaseStation,
    styleLowBattery,
    styleMediumBattery,
    styleFullBattery,
    styleAutoFollowing,
    stylePauseMode
};

// The grid's view as the updates ask it: the open editor and the mouse. Headless there is none.
class TransponderGridViewState {
public:
    struct Editor {
        // -1 when no editor is open.
        int Row = -1;
        int Column = -1;
        bool CheckBox = false;
    };

    virtual ~TransponderGridViewState() = default;
    virtual Editor OpenEditor() const = 0;
    // The left or right button is held with the mouse inside the grid.
    virtual bool MouseButtonDownInGrid() const = 0;
    // Puts a value into the open editor without committing it.
    virtual void setEditorValue(const QVariant& aValue) = 0;
};

// One row of the grid: the values its cells show.
struct TransponderGridRow {
    int32_t Active = 0;
    bool DNAS = false;
    QString Vest;
    int32_t Role = 0;
    QString Name;
    QString Shortcut;
    QString VisibleTo;
    int32_t Freq = 0;
    int32_t Quality = 0;
    int32_t Basestations = 0;
    int32_t BatteryPerc = 0;
    int32_t Field = 0;
    // No position younger than 10 s: X, Y and Z are empty.
    bool HasPosition = false;
    double X = 0;
    double Y = 0;
    double Z = 0;
    int32_t BatteryState = 0;
    uint16_t AntennaID = 0;
    int32_t ID = 0;
    int32_t Heartbeat = 0;
    QString MacAddress;
    double Accel = 0;
    // Followed by camera index i.
    std::vector<bool> Cameras;
};

// The operator's transponder grid without its widget: one row per visible transponder of the
// antenna list, in list order, keyed by the first antenna id; the row index is kept in the
// transponder's GridRecordIdx. Columns in the operator's order with one check column per camera
// right after "Shortcut". Styles come as StyleRole; the operator's edits go through setData to
// the On* handlers.
//
// Main thread only, like the antenna list's writes. A pass (BeginUpdate .. EndUpdate) collects
// the changed cells and tells them in one ranged dataChanged at its end; only a reload resets.
class TransponderGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // TransponderGridStyle of a cell.
    static constexpr int StyleRole = Qt::UserRole + 1;
    // The column's TransponderGridField, and its tag (camera index) for camera columns.
    static constexpr int FieldRole = Qt::UserRole + 2;
    static constexpr int TagRole = Qt::UserRole + 3;

    struct Column {
        TransponderGridField Field;
        // Component name: the registry key of its visibility.
        QString Name;
        QString Caption;
        bool Visible = true;
        // Offered to the operator to hide or show.
        bool Hideable = true;
        // Camera index of a camera column, else -1.
        int Tag = -1;
    };

    explicit TransponderGridModel(QObject* aParent = nullptr);

    // The operator's edits, with the row's antenna id.
    std::function<void(int aCameraIndex, uint16_t anAntennaID, bool aFollow)> OnCameraChecked;
    std::function<void(uint16_t anAntennaID, bool aDoNotAutoSelect)> OnDNASChanged;
    std::function<void(const QString& aName, uint16_t anAntennaID)> OnVisibleToChanged;
    std::function<void(uint16_t anAntennaID, int32_t aState)> OnActiveChanged;
    std::function<void(uint16_t anAntennaID)> OnFieldDoubleClicked;

    // The view that the updates ask; nullptr (headless): no editor, no mouse.
    void setViewState(TransponderGridViewState* aView) { FView = aView; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& anIndex, int aRole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& anIndex, const QVariant& aValue,
                 int aRole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& anIndex) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;

    const Column& Columns(int aColumn) const { return FColumns[static_cast<size_t>(aColumn)]; }
    // The first column of that field; -1 for Camera.
    int ColumnOf(TransponderGridField aField) const;
    // The check column of camera aCameraIndex; -1 when it has none.
    int CameraColumn(int aCameraIndex) const;
    int CameraColumnCount() const { return FCameraCount; }
    void setColumnVisible(int aColumn, bool aVisible);
    void setColumnVisible(TransponderGridField aField, bool aVisible) {
        setColumnVisible(ColumnOf(aField), aVisible);
    }
    bool ColumnVisible(TransponderGridField aField) const {
        return FColumns[static_cast<size_t>(ColumnOf(aField))].Visible;
    }
    void setColumnCaption(TransponderGridField aField, const QString& aCaption);
    // One check column per camera; surplus columns go, last first.
    void SetCameraCount(int aCount);
    // A camera column is drawn as auto-following while its camera is in trkAuto.
    void setCameraTrackMode(int aCameraIndex, TqelTrackingMode aMode);
    // The "Field" column's choices (text = pitch name, value = measurement-system index).
    void setFieldChoices(const QStringList& aPitchNames) { FFieldChoices = aPitchNames; }
    const QStringList& FieldChoices() const { return FFieldChoices; }
    // Maximum of the "Basestations" progress bar.
    void setBasestationsMaximum(int32_t aValue);
    int32_t BasestationsMaximum() const { return FBasestationsMaximum; }

    const TransponderGridRow& Row(int aRow) const { return FRows[static_cast<size_t>(aRow)]; }
    const std::vector<TransponderGridRow>& Rows() const { return FRows; }
    // The first row of that antenna id; -1 when none.
    int RowOfAntenna(uint16_t anAntennaID) const { return FRowOfAntenna.value(anAntennaID, -1); }

    // A pass: changes are collected and told once at the end. Nested brackets count.
    void BeginUpdate();
    void EndUpdate();
    // Creates or updates the transponder's row; an invisible transponder without row gets none.
    void AntennaToGrid(TqelAntennaData& anAntenna, IqelAntennaList& aList);
    // Empties the grid and adds a row per visible transponder of the list; every transponder's
    // row index is reset first. Shows "Name", captions the vest column, hides "Role".
    void ReloadTransponderGrid(IqelAntennaList* aList);
    // The first row of the antenna id gets the name and "Name" is shown; no row, no change.
    void SetAthleteName(uint16_t anAntennaID, const QString& aName);

    // The focused row (the operator's current row); -1 when none.
    int FocusedRow() const { return FFocusedRow; }
    void setFocusedRow(int aRow);
    // Marks the camera's column after a client's follow list; the vest texts of the followed
    // rows, joined by ";", are returned. With aFollowOnlyOne the last followed row is focused;
    // otherwise the focus stays. Nothing without a check column.
    QString ShowFollowList(int aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                           bool aFollowOnlyOne);
    // The antenna ids the camera is to follow by its column: the focused row's when checked
    // with aFollowOnlyOne, else every checked row's.
    TqelArrayOfWord FollowListOf(int aCameraIndex, bool aFollowOnlyOne) const;
    // A double click on a cell; true when it was handled ("Field": the transponder moves on).
    bool CellDoubleClicked(const QModelIndex& anIndex);

signals:
    void ColumnVisibilityChanged(int aColumn, bool aVisible);
    void FocusedRowChanged(int aRow);
    // The "Field" choices or the "Basestations" maximum changed.
    void ColumnSettingsChanged();

private:
    QVariant CellValue(const TransponderGridRow& aRow, const Column& aColumn) const;
    TransponderGridStyle CellStyle(const TransponderGridRow& aRow, const Column& aColumn) const;
    int AppendRow(const TqelAntennaData& anAntenna);
    // anEditorColumn: the column of an editor open on this row, else -1.
    void UpdateRow(int aRow, const TqelAntennaData& anAntenna, int anEditorColumn);
    void UpdateCameraCells(int aRow, TqelAntennaData& anAntenna, IqelAntennaList& aList,
                           int anEditorColumn);
    void MarkChanged(int aRow, int aColumn);
    void MarkChanged(int aRow, TransponderGridField aField) { MarkChanged(aRow, ColumnOf(aField)); }
    void TellChanged();
    uint16_t AntennaOfRow(int aRow) const { return FRows[static_cast<size_t>(aRow)].AntennaID; }
    void RebuildFieldColumns();

    std::vector<Column> FColumns;
    // Column of each field; Camera is -1.
    std::vector<int> FFieldColumn;
    int FCameraCount = 0;
    std::vector<TqelTrackingMode> FCameraModes;
    std::vector<TransponderGridRow> FRows;
    QHash<uint16_t, int> FRowOfAntenna;
    QStringList FFieldChoices;
    int32_t FBasestationsMaximum = 0;
    int FFocusedRow = -1;
    TransponderGridViewState* FView = nullptr;
    int FUpdating = 0;
    // A reload runs: rows are added without notices of their own.
    bool FResetting = false;
    // The changed cells of the running pass, as one rectangle; FChangedTop -1 when none.
    int FChangedTop = -1;
    int FChangedBottom = -1;
    int FChangedLeft = -1;
    int FChangedRight = -1;
};

}  // namespace qel
