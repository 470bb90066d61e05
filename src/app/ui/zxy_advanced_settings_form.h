#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "measurement/drivers/measurement_system.h"
#include "measurement/drivers/zxy_system.h"

class QLabel;
class QTableWidget;
class QToolButton;
class TqelFieldSettings;

// "Qelvani GO: Advanced server settings": logs in to a ZXY server with the values the operator
// entered for a pitch, lists the fields the server knows and its version, and makes a field
// definition file for a listed field. Its own driver runs in only-connect mode, so nothing is
// measured; it lives as long as the form.
//
// Shown without waiting and freed when closed; each Execute makes a form of its own. Main thread
// only: the driver reports on the main thread.
class TzxyAdvancedServerSettingsForm : public QWidget, public IqelMeasurementSystemCallback {
    Q_OBJECT

public:
    enum Column {
        colID,
        colDescription,
        colLength,
        colWidth,
        colLatitude,
        colLongitude,
        colRotation,
        colSelected,
        colFieldDefinition,
        kColumnCount
    };

    // A new form that logs in with these values, shown. A control port of 0 connects nowhere.
    // A parent (the dialog the values come from) keeps the form usable beside that modal dialog;
    // the form then goes with it.
    static TzxyAdvancedServerSettingsForm* Execute(const QString& anIPAddress, int32_t aControlPort,
                                                   const QString& aPassword,
                                                   const QString& aUsername,
                                                   QWidget* aParent = nullptr);

    TzxyAdvancedServerSettingsForm(const QString& anIPAddress, int32_t aControlPort,
                                   const QString& aPassword, const QString& aUsername,
                                   QWidget* aParent = nullptr);
    ~TzxyAdvancedServerSettingsForm() override;

    // One row per field of the driver's list.
    void FillFieldGrid();
    // The definition file of the focused row; nothing without one.
    void CreateFieldDefinition();

    QLabel* ServerVersionLabel() const { return lblServerVersion; }
    QTableWidget* FieldGrid() const { return tvFields; }
    // The button of the row's "FieldDefinition" cell.
    QToolButton* FieldDefinitionButton(int aRow) const;
    TqelZXYSystem* ZXYSystem() const { return FZXYSystem.get(); }

    // IqelMeasurementSystemCallback: only event acts; QWidget's event stays reachable.
    using QWidget::event;
    void log(TqelMeasurementSystem* aSender, const QString& aText) override {}
    void status(TqelMeasurementSystem* aSender, int32_t aMessageID, const QString& aText) override {
    }
    void error(TqelMeasurementSystem* aSender, int32_t aMessageID, const QString& aText) override {}
    void stateChanged(TqelMeasurementSystem* aSender, TqelStartupSequence aState) override {}
    void positionReceived(TqelMeasurementSystem* aSender,
                          const RqelPositionRec& aPosition) override {}
    void event(TqelMeasurementSystem* aSender, uint8_t anEventCode, int32_t aParameter) override;
    TqelAntennaList* getAntennaList() override { return nullptr; }

private:
    void BuildControls();
    void ShowSystemVersion(const QString& aVersion);

    QString FIPAdress;
    int32_t FControlPort = 0;
    QString FUsername;
    QString FPassword;
    // Declared before the driver, which points at it: freed after the driver.
    std::unique_ptr<TqelFieldSettings> FField;
    std::unique_ptr<TqelZXYSystem> FZXYSystem;
    // The fields the grid shows, row by row.
    std::vector<TqelZXYField> FRows;

    QLabel* lblServerVersion = nullptr;
    QTableWidget* tvFields = nullptr;
};
