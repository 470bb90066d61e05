#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/status_display.h"

class TqelMeasurementSystem;

namespace qel {

// The base stations of the system shown on the system-state page, one row each, as the status
// pass last saw them. Styles are a role of their own (BaseStationStyle); the view picks the
// colours. Main thread only.
class BaseStationRows : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int32_t { colBS, colFailed, colDB, colNormValue, colX, colY, colZ, colIPAddress };
    static constexpr int32_t kColumnCount = colIPAddress + 1;
    // The cell's BaseStationStyle as an int.
    static constexpr int StyleRole = Qt::UserRole + 1;

    struct Row {
        // Hub id × 100 + port id.
        int32_t Name = 0;
        bool Failed = false;
        int32_t DBValue = 0;
        int32_t NormValue = 0;
        int32_t XinMM = 0;
        int32_t YinMM = 0;
        int32_t ZinMM = 0;
        QString IPAddress;
        bool operator==(const Row&) const = default;
    };

    explicit BaseStationRows(QObject* aParent = nullptr);

    // Takes the stations of aSystem (none for null) and answers whether the row count changed.
    // Only rows whose values changed are announced.
    bool Refresh(const TqelMeasurementSystem* aSystem);
    const Row& RowAt(int32_t anIndex) const { return FRows.at(static_cast<size_t>(anIndex)); }

    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& anIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation,
                        int aRole = Qt::DisplayRole) const override;

private:
    std::vector<Row> FRows;
};

}  // namespace qel
