/*
 * Turns the measurement system's base stations into rows of a Qt table model for the system-state
 * page. Refresh copies each station into a Row snapshot, and data and headerData answer only from
 * those snapshots, never from the system. A changed station count resets the whole model;
 * otherwise only rows whose values differ are announced. Cell styles are served through their own
 * role, worked out from each row's failed flag, dB value and norm value.
 */
#include "app/base_station_rows.h"

#include "foundation/translation.h"
#include "measurement/drivers/measurement_system.h"

namespace qel {

namespace {

BaseStationRows::Row BaseStationRowOf(const TBaseStation& aStation) {
    BaseStationRows::Row row;
    // Two numbers packed into one: hub 3 and port 7 give 307.
    row.Name = aStation.HUBid * 100 + aStation.PortID;
    row.Failed = aStation.Failed;
    row.DBValue = aStation.DBValue();
    row.NormValue = aStation.NormValue();
    row.XinMM = aStation.XinMM;
    row.YinMM = aStation.YinMM;
    row.ZinMM = aStation.ZinMM;
    row.IPAddress = aStation.IPAddress;
    return row;
}

}  // namespace

BaseStationRows::BaseStationRows(QObject* aParent) : QAbstractTableModel(aParent) {}

bool BaseStationRows::Refresh(const TqelMeasurementSystem* aSystem) {
    const int32_t count = aSystem ? aSystem->BaseStationCount() : 0;
    // A different count resets the whole model instead of inserting or removing single rows, and
    // the true result tells the caller the row count changed.
    if (count != static_cast<int32_t>(FRows.size())) {
        beginResetModel();
        FRows.clear();
        FRows.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            FRows.push_back(BaseStationRowOf(*aSystem->GetBaseStation(i)));
        endResetModel();
        return true;
    }
    for (int32_t i = 0; i < count; ++i) {
        Row row = BaseStationRowOf(*aSystem->GetBaseStation(i));
        Row& shown = FRows[static_cast<size_t>(i)];
        // The defaulted operator== compares every field, the IP address included, so an unchanged
        // station emits nothing.
        if (row == shown)
            continue;
        shown = std::move(row);
        // One signal per changed row, spanning columns 0 to kColumnCount - 1.
        emit dataChanged(index(i, 0), index(i, kColumnCount - 1));
    }
    return false;
}

int BaseStationRows::rowCount(const QModelIndex& aParent) const {
    // A flat table: a valid parent has no child rows.
    return aParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int BaseStationRows::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : kColumnCount;
}

QVariant BaseStationRows::data(const QModelIndex& anIndex, int aRole) const {
    if (!anIndex.isValid() || anIndex.row() >= static_cast<int>(FRows.size()))
        return {};
    const Row& row = FRows[static_cast<size_t>(anIndex.row())];
    const auto column = static_cast<Column>(anIndex.column());
    if (aRole == StyleRole) {
        // The style is answered for every column; the last argument tells the style function
        // whether this is the norm value column.
        return static_cast<int>(
            StyleOfBaseStation(row.Failed, row.DBValue, row.NormValue, column == colNormValue));
    }
    // The failed flag is shown only as a check state; its display text stays empty.
    if (aRole == Qt::CheckStateRole && column == colFailed)
        return static_cast<int>(row.Failed ? Qt::Checked : Qt::Unchecked);
    if (aRole != Qt::DisplayRole)
        return {};
    switch (column) {
        case colBS:
            return row.Name;
        case colFailed:
            return {};
        case colDB:
            return row.DBValue;
        case colNormValue:
            return row.NormValue;
        case colX:
            // Millimetres are shown divided by 1000, so 12500 becomes 12.5.
            return row.XinMM / 1000.0;
        case colY:
            return row.YinMM / 1000.0;
        case colZ:
            return row.ZinMM / 1000.0;
        case colIPAddress:
            return row.IPAddress;
    }
    return {};
}

QVariant BaseStationRows::headerData(int aSection, Qt::Orientation anOrientation, int aRole) const {
    if (anOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return {};
    // The captions are only marked for translation here and are translated on each call by
    // Translate.
    static constexpr const char* kCaptions[kColumnCount] = {
        TranslateLater("BS"),         TranslateLater("Failed"),    TranslateLater("dB"),
        TranslateLater("Norm value"), TranslateLater("X"),         TranslateLater("Y"),
        TranslateLater("Z"),          TranslateLater("IP Address")};
    if (aSection < 0 || aSection >= kColumnCount)
        return {};
    return Translate(kCaptions[aSection]);
}

}  // namespace qel
