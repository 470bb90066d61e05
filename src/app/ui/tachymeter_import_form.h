#pragma once

#include <QDialog>
#include <cstdint>

#include "app/tachymeter_survey.h"
#include "app/tachymeter_transposition.h"

class IqelTachymeterImportCallback;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Turns a tachymeter survey (CSV) into the LPM system ini file of a pitch and, on request, the
// cameras' positions of the server settings. Modal; main thread only.
class TqelTachymeterImportForm : public QDialog {
    Q_OBJECT

public:
    // Shows the form for the LPM folder (as typed: either separator, trailing one optional);
    // the number of base stations of the file written, 0 when none was written.
    static int32_t Execute(QWidget* anOwner, const QString& aAbatecIniDir, bool aWireLess);

    TqelTachymeterImportForm(QWidget* anOwner, bool aWireLess, const QString& aAbatecIniDir);

    int32_t NumberBaseStations() const { return FNumberBaseStations; }
    const TachymeterPoints& Points() const { return FPoints; }
    QString IniFileName() const { return FIniFileName; }

    // The operator's actions, as the buttons and the grid call them.
    void LoadFile();
    void Transpose();
    void CreateIniFile();
    void StoreCameras();
    void PickRow(int aRow);

private:
    void BuildControls();
    void ChooseFile();
    void FillFieldDefinitions();
    void ReadOrientation(const QString& aPrefix);
    void StoreOrientation(const QString& aPrefix);
    void RefreshMeasured();
    void ShowOrientation();
    void ShowActiveGroup();
    void ReadTargets();
    void ShowGrid();
    void GridItemChanged(int aRow, int aColumn);
    void ManualChanged();
    TachymeterIniParameters Parameters() const;
    QString FieldDefinition() const;

    bool FWireLess;
    QString FIniFileName;
    IqelTachymeterImportCallback* FCallback = nullptr;  // the owner's; not owned
    TachymeterPoints FPoints;                           // in grid order
    TachymeterOldSections FOld;
    TachymeterOrientationPoint FOrientation[2];
    int FActive = 0;
    int32_t FNumberBaseStations = 0;
    bool FWritten = false;  // the Close button's result is OK from then on
    bool FShowingGrid = false;

    QLineEdit* FCsvFile = nullptr;
    QPushButton* FLoadFile = nullptr;
    QTableWidget* FGrid = nullptr;
    QGroupBox* FGroups[2] = {};
    QLineEdit* FOrID[2] = {};
    QLineEdit* FOrMeasured[2][3] = {};
    QDoubleSpinBox* FOrTarget[2][3] = {};
    QCheckBox* FManual = nullptr;
    QDoubleSpinBox* FRotation = nullptr;
    QDoubleSpinBox* FTranspose[3] = {};
    QCheckBox* FIgnoreZ = nullptr;
    QComboBox* FFieldDefinition = nullptr;
    QGroupBox* FAdditional = nullptr;
    QSpinBox* FHubID = nullptr;
    QSpinBox* FRefID = nullptr;
    QSpinBox* FSyncID = nullptr;
    QPushButton* FCreateIni = nullptr;
    QPushButton* FCameras = nullptr;
    QPushButton* FClose = nullptr;
};
