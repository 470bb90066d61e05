/*
 * Reads tachymeter survey points from a CSV file into a grid, lets the operator pick two
 * orientation points, turns all points by a manual or computed transposition, then writes the
 * wired or wireless system ini and can store camera positions. LoadFile fills FPoints and parses
 * an existing ini into FOld and the ID boxes. Double-clicks (PickRow) fill the two orientation
 * groups in turn. Transpose enables "Create Ini-file" and "Cameras". CreateIniFile sets FWritten
 * and FNumberBaseStations, which Close and Execute report. The registry section kSection keeps the
 * HUB id, the last file and folder, the field definition and its orientation points.
 */
#include "app/ui/tachymeter_import_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/tachymeter_cameras.h"
#include "app/tachymeter_import_callback.h"
#include "app/tachymeter_ini_writer.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/registry_helper.h"
#include "foundation/translation.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"

namespace {

// Registry section for every value this form reads or writes, so all keys below are relative to
// it.
const QString kSection = QStringLiteral("TqelTachymeterImportForm");

// Column order must match both the header labels in BuildControls and the texts array in ShowGrid;
// colCount sizes that array and the grid.
enum GridColumn {
    colID,
    colX,
    colY,
    colZ,
    colXP,
    colYP,
    colZP,
    colHub,
    colCable,
    colKey,
    colMaster,
    colCount
};

// An absent value gives an empty cell; a present one is formatted with the pattern "0.000", e.g.
// 1.5 shows as "1.500".
QString Metres(const std::optional<double>& aValue) {
    return aValue ? qel::FormatFloat(QStringLiteral("0.000"), *aValue) : QString();
}

// The range is symmetric around zero; coordinates use 100000, and the rotation box uses 360
// because Transpose fills it in degrees.
QDoubleSpinBox* MetreBox(double aRange) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(3);
    box->setRange(-aRange, aRange);
    return box;
}

// Marked for translation only; the texts are translated when the rows are added.
const char* const kMeasuredLabels[3] = {
    qel::TranslateLater("X in m"), qel::TranslateLater("Y in m"), qel::TranslateLater("Z in m")};
const char* const kTargetLabels[3] = {qel::TranslateLater("Target X in m"),
                                      qel::TranslateLater("Target Y in m"),
                                      qel::TranslateLater("Target Z in m")};

}  // namespace

// Returns the base-station count only when the dialog was accepted, and Close accepts only after
// CreateIniFile wrote a file; otherwise 0.
int32_t TqelTachymeterImportForm::Execute(QWidget* anOwner, const QString& aAbatecIniDir,
                                          bool aWireLess) {
    TqelTachymeterImportForm form(anOwner, aWireLess, aAbatecIniDir);
    return form.exec() == QDialog::Accepted ? form.FNumberBaseStations : 0;
}

// FCallback is null when the owner does not implement IqelTachymeterImportCallback; it is passed
// on as is to StoreTachymeterCameras.
TqelTachymeterImportForm::TqelTachymeterImportForm(QWidget* anOwner, bool aWireLess,
                                                   const QString& aAbatecIniDir)
    : QDialog(anOwner),
      FWireLess(aWireLess),
      FIniFileName(qel::TachymeterIniFileName(aAbatecIniDir, aWireLess)),
      FCallback(dynamic_cast<IqelTachymeterImportCallback*>(anOwner)) {
    BuildControls();
    setWindowTitle(qel::Translate("Tachymeter Import") + QStringLiteral(": ") + FIniFileName);
    // Both buttons stay disabled until Transpose has run once; "Cameras" is also hidden until
    // LoadFile finds a point whose ID starts with "CAM".
    FCreateIni->setEnabled(false);
    FCameras->setEnabled(false);
    FCameras->setVisible(false);
    // Wireless systems have no hub or cable length, so those columns and the additional parameters
    // group are hidden.
    FGrid->setColumnHidden(colHub, FWireLess);
    FGrid->setColumnHidden(colCable, FWireLess);
    FAdditional->setVisible(!FWireLess);

    TRegistryHelper registry;
    FHubID->setValue(registry.ReadInteger(kSection, QStringLiteral("HUB"), 1));
    // The default text names no existing file, so "Load file" starts disabled until a real path is
    // remembered or typed.
    FCsvFile->setText(registry.ReadString(kSection, QStringLiteral("TachyFile"),
                                          qel::Translate("Select a file...")));
    FLoadFile->setEnabled(QFileInfo::exists(FCsvFile->text()));
    // The list must be filled before the stored name is looked up; findText gives -1 for a name
    // not in the list, which leaves no selection.
    FillFieldDefinitions();
    const QString fieldDef = registry.ReadString(kSection, QStringLiteral("FieldDef"), QString());
    FFieldDefinition->setCurrentIndex(FFieldDefinition->findText(fieldDef));
    // Called explicitly because setCurrentIndex emits no change when the index stays -1, and it
    // reads the points stored under the remembered name even if that file is gone.
    ReadOrientation(fieldDef);
    ShowActiveGroup();
}

void TqelTachymeterImportForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(qel::Translate("Tachymeter CSV-file")));
    FCsvFile = new QLineEdit;
    FCsvFile->setObjectName(QStringLiteral("TachyFile"));
    fileRow->addWidget(FCsvFile, 1);
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    fileRow->addWidget(browse);
    FLoadFile = new QPushButton(qel::Translate("Load file"));
    FLoadFile->setObjectName(QStringLiteral("LoadFile"));
    fileRow->addWidget(FLoadFile);
    layout->addLayout(fileRow);
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFile(); });
    connect(FLoadFile, &QPushButton::clicked, this, [this] { LoadFile(); });
    // Keeps "Load file" enabled only while the typed path exists.
    connect(FCsvFile, &QLineEdit::textChanged, this,
            [this](const QString& aText) { FLoadFile->setEnabled(QFileInfo::exists(aText)); });

    FGrid = new QTableWidget(0, colCount);
    FGrid->setObjectName(QStringLiteral("Grid"));
    FGrid->setHorizontalHeaderLabels(
        {qel::Translate("ID"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
         QStringLiteral("X'"), QStringLiteral("Y'"), QStringLiteral("Z'"), qel::Translate("HUB"),
         qel::Translate("Cable Length (m)"), QString(), qel::Translate("Master")});
    FGrid->setColumnHidden(colKey, true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->verticalHeader()->setVisible(false);
    layout->addWidget(FGrid, 1);
    // A double-click anywhere in a row makes that row the active orientation point.
    connect(FGrid, &QTableWidget::cellDoubleClicked, this,
            [this](int aRow, int) { PickRow(aRow); });
    connect(FGrid, &QTableWidget::cellChanged, this,
            [this](int aRow, int aColumn) { GridItemChanged(aRow, aColumn); });

    auto* middle = new QHBoxLayout;
    // Two orientation groups, index 0 and 1; FActive chooses which one the next double-click
    // fills.
    for (int p = 0; p < 2; ++p) {
        FGroups[p] = new QGroupBox;
        FGroups[p]->setObjectName(QStringLiteral("Orientation%1").arg(p + 1));
        auto* form = new QFormLayout(FGroups[p]);
        FOrID[p] = new QLineEdit;
        FOrID[p]->setReadOnly(true);
        form->addRow(qel::Translate("ID"), FOrID[p]);
        for (int a = 0; a < 3; ++a) {
            FOrMeasured[p][a] = new QLineEdit;
            FOrMeasured[p][a]->setReadOnly(true);
            form->addRow(qel::Translate(kMeasuredLabels[a]), FOrMeasured[p][a]);
        }
        for (int a = 0; a < 3; ++a) {
            FOrTarget[p][a] = MetreBox(100000);
            // QChar(u'x' + a) gives x, y and z, so names run Or1xOrg to Or2zOrg, the same suffixes
            // ReadOrientation uses as registry keys.
            FOrTarget[p][a]->setObjectName(
                QStringLiteral("Or%1%2Org").arg(p + 1).arg(QChar(u'x' + a)));
            form->addRow(qel::Translate(kTargetLabels[a]), FOrTarget[p][a]);
        }
        middle->addWidget(FGroups[p]);
    }

    auto* transpose = new QGroupBox(qel::Translate("Transpose"));
    auto* transposeForm = new QFormLayout(transpose);
    FManual = new QCheckBox(qel::Translate("Use Manual Values to transpose"));
    FManual->setObjectName(QStringLiteral("Manual"));
    transposeForm->addRow(FManual);
    FRotation = MetreBox(360);
    FRotation->setObjectName(QStringLiteral("Rotation"));
    transposeForm->addRow(qel::Translate("Rotation"), FRotation);
    const char* const transposeLabels[3] = {qel::TranslateLater("Transpose X"),
                                            qel::TranslateLater("Transpose Y"),
                                            qel::TranslateLater("Transpose Z")};
    for (int a = 0; a < 3; ++a) {
        FTranspose[a] = MetreBox(100000);
        transposeForm->addRow(qel::Translate(transposeLabels[a]), FTranspose[a]);
    }
    FIgnoreZ = new QCheckBox(qel::Translate("Ignore Z"));
    FIgnoreZ->setObjectName(QStringLiteral("IgnoreZ"));
    transposeForm->addRow(FIgnoreZ);
    auto* transposeButton = new QPushButton(qel::Translate("Transpose"));
    transposeButton->setObjectName(QStringLiteral("Transpose"));
    transposeForm->addRow(transposeButton);
    middle->addWidget(transpose);
    connect(FManual, &QCheckBox::toggled, this, [this] { ManualChanged(); });
    connect(transposeButton, &QPushButton::clicked, this, [this] { Transpose(); });
    // Sets the initial read-only state; toggled is not emitted while the box is built unchecked.
    ManualChanged();

    auto* right = new QVBoxLayout;
    auto* fieldGroup = new QGroupBox(qel::Translate("Field definition"));
    auto* fieldForm = new QFormLayout(fieldGroup);
    FFieldDefinition = new QComboBox;
    fieldForm->addRow(qel::Translate("Select field definition"), FFieldDefinition);
    right->addWidget(fieldGroup);
    // Choosing a definition loads the targets stored under its name, then fills the measured
    // values from the grid rows with matching IDs.
    connect(FFieldDefinition, &QComboBox::currentIndexChanged, this, [this] {
        ReadOrientation(FieldDefinition());
        RefreshMeasured();
    });

    FAdditional = new QGroupBox(qel::Translate("Additional parameters"));
    FAdditional->setObjectName(QStringLiteral("AdditionalParameters"));
    auto* additional = new QFormLayout(FAdditional);
    FHubID = new QSpinBox;
    FHubID->setRange(0, 30);
    FRefID = new QSpinBox;
    FRefID->setRange(0, 65535);
    // Defaults until LoadFile reads the values from an existing ini file.
    FRefID->setValue(266);
    FSyncID = new QSpinBox;
    FSyncID->setRange(0, 65535);
    FSyncID->setValue(100);
    additional->addRow(qel::Translate("HUB id"), FHubID);
    additional->addRow(qel::Translate("Ref ID"), FRefID);
    additional->addRow(qel::Translate("Sync ID"), FSyncID);
    right->addWidget(FAdditional);
    right->addStretch();
    middle->addLayout(right);
    layout->addLayout(middle);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    FCreateIni = new QPushButton(qel::Translate("Create Ini-file"));
    FCameras = new QPushButton(qel::Translate("Cameras"));
    FClose = new QPushButton(qel::Translate("Close"));
    FCreateIni->setObjectName(QStringLiteral("CreateIni"));
    FCameras->setObjectName(QStringLiteral("Cameras"));
    FClose->setObjectName(QStringLiteral("Close"));
    buttons->addWidget(FCreateIni);
    buttons->addWidget(FCameras);
    buttons->addWidget(FClose);
    layout->addLayout(buttons);
    connect(FCreateIni, &QPushButton::clicked, this, [this] { CreateIniFile(); });
    connect(FCameras, &QPushButton::clicked, this, [this] { StoreCameras(); });
    // Cancel until a file was written, OK afterwards.
    connect(FClose, &QPushButton::clicked, this,
            [this] { done(FWritten ? QDialog::Accepted : QDialog::Rejected); });
}

// Cancelling changes nothing; a chosen file is remembered with its folder and loaded at once.
void TqelTachymeterImportForm::ChooseFile() {
    TRegistryHelper registry;
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), registry.ReadString(kSection, QStringLiteral("LastDir"), QString()),
        qel::Translate("Comma separated files (*.csv)"));
    if (file.isEmpty()) {
        return;
    }
    registry.WriteString(kSection, QStringLiteral("LastDir"), QFileInfo(file).absolutePath());
    registry.WriteString(kSection, QStringLiteral("TachyFile"), file);
    FCsvFile->setText(file);
    LoadFile();
}

void TqelTachymeterImportForm::FillFieldDefinitions() {
    // Filling is no choice of the operator's: it reads no orientation points.
    const QSignalBlocker blocker(FFieldDefinition);
    FFieldDefinition->clear();
    const QDir folder(ClientConfig()->FieldDir());
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.qfd")}, QDir::Files, QDir::Name)) {
        // Files are sorted by name and shown without extension, e.g. "Main.qfd" becomes "Main".
        FFieldDefinition->addItem(file.completeBaseName());
    }
    FFieldDefinition->setCurrentIndex(-1);
}

QString TqelTachymeterImportForm::FieldDefinition() const {
    // Empty when nothing is chosen; that empty text is then used as the registry key prefix.
    return FFieldDefinition->currentIndex() < 0 ? QString() : FFieldDefinition->currentText();
}

// Keys are prefix + "Or1" or "Or2" + suffix, e.g. prefix "Main" gives "MainOr1ID" and
// "MainOr1xOrg". Only ID and targets are stored; the measured X, Y, Z keep their last values.
void TqelTachymeterImportForm::ReadOrientation(const QString& aPrefix) {
    TRegistryHelper registry;
    for (int p = 0; p < 2; ++p) {
        const QString key = aPrefix + QStringLiteral("Or%1").arg(p + 1);
        TachymeterOrientationPoint& point = FOrientation[p];
        point.ID = registry.ReadString(kSection, key + QStringLiteral("ID"), QString());
        point.TargetX = registry.ReadFloat(kSection, key + QStringLiteral("xOrg"), 0);
        point.TargetY = registry.ReadFloat(kSection, key + QStringLiteral("yOrg"), 0);
        point.TargetZ = registry.ReadFloat(kSection, key + QStringLiteral("zOrg"), 0);
    }
    ShowOrientation();
}

void TqelTachymeterImportForm::StoreOrientation(const QString& aPrefix) {
    TRegistryHelper registry;
    // Also remembers which field definition was used, so the constructor selects it next time.
    registry.WriteString(kSection, QStringLiteral("FieldDef"), aPrefix);
    for (int p = 0; p < 2; ++p) {
        const QString key = aPrefix + QStringLiteral("Or%1").arg(p + 1);
        const TachymeterOrientationPoint& point = FOrientation[p];
        registry.WriteString(kSection, key + QStringLiteral("ID"), point.ID);
        registry.WriteFloat(kSection, key + QStringLiteral("xOrg"), point.TargetX);
        registry.WriteFloat(kSection, key + QStringLiteral("yOrg"), point.TargetY);
        registry.WriteFloat(kSection, key + QStringLiteral("zOrg"), point.TargetZ);
    }
}

// Targets are read from the boxes first so that ShowOrientation does not overwrite values the
// operator typed. Points with an empty ID are skipped; if several rows share an ID the last one
// wins; a missing coordinate becomes 0; with no match the measured values stay as they were.
void TqelTachymeterImportForm::RefreshMeasured() {
    ReadTargets();
    for (TachymeterOrientationPoint& point : FOrientation) {
        for (const TachymeterPoint& row : FPoints) {
            if (!point.ID.isEmpty() && row.ID == point.ID) {
                point.X = row.X.value_or(0);
                point.Y = row.Y.value_or(0);
                point.Z = row.Z.value_or(0);
            }
        }
    }
    ShowOrientation();
}

void TqelTachymeterImportForm::ShowOrientation() {
    for (int p = 0; p < 2; ++p) {
        const TachymeterOrientationPoint& point = FOrientation[p];
        FOrID[p]->setText(point.ID);
        const double measured[3] = {point.X, point.Y, point.Z};
        const double target[3] = {point.TargetX, point.TargetY, point.TargetZ};
        for (int a = 0; a < 3; ++a) {
            FOrMeasured[p][a]->setText(Metres(measured[a]));
            FOrTarget[p][a]->setValue(target[a]);
        }
    }
}

// The active group gets a hint in its title and a bold title, so the operator sees where the next
// double-click goes.
void TqelTachymeterImportForm::ShowActiveGroup() {
    for (int p = 0; p < 2; ++p) {
        QString caption = qel::Translate("Orientation point") + QStringLiteral(" %1").arg(p + 1);
        if (p == FActive) {
            caption += u' ' + qel::Translate("(Double click row in grid)");
        }
        FGroups[p]->setTitle(caption);
        QFont font = FGroups[p]->font();
        font.setBold(p == FActive);
        FGroups[p]->setFont(font);
        // The group's controls keep the normal face.
        for (QWidget* child : FGroups[p]->findChildren<QWidget*>()) {
            QFont childFont = child->font();
            childFont.setBold(false);
            child->setFont(childFont);
        }
    }
}

// Copies the target boxes into FOrientation; each step that ends in ShowOrientation calls this
// first so typed targets are kept.
void TqelTachymeterImportForm::ReadTargets() {
    for (int p = 0; p < 2; ++p) {
        FOrientation[p].TargetX = FOrTarget[p][0]->value();
        FOrientation[p].TargetY = FOrTarget[p][1]->value();
        FOrientation[p].TargetZ = FOrTarget[p][2]->value();
    }
}

// Unchecked, rotation and offsets are read-only and only show what Transpose computed from the
// orientation points.
void TqelTachymeterImportForm::ManualChanged() {
    const bool readOnly = !FManual->isChecked();
    FRotation->setReadOnly(readOnly);
    for (QDoubleSpinBox* box : FTranspose) {
        box->setReadOnly(readOnly);
    }
}

void TqelTachymeterImportForm::ShowGrid() {
    // setItem emits cellChanged; FShowingGrid makes GridItemChanged ignore those writes while the
    // grid is refilled.
    FShowingGrid = true;
    // Dropping all rows first discards the old items before the new row count is set.
    FGrid->setRowCount(0);
    FGrid->setRowCount(static_cast<int>(FPoints.size()));
    for (int row = 0; row < static_cast<int>(FPoints.size()); ++row) {
        const TachymeterPoint& point = FPoints[static_cast<size_t>(row)];
        const QString texts[colCount] = {point.ID,
                                         Metres(point.X),
                                         Metres(point.Y),
                                         Metres(point.Z),
                                         Metres(point.XP),
                                         Metres(point.YP),
                                         Metres(point.ZP),
                                         QString::number(point.Hub),
                                         QString::number(point.Cable),
                                         QString::number(point.SortKey),
                                         QString()};
        for (int column = 0; column < colCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Cable length is editable only for rows whose ID starts with "BS"; the others get the
            // window colour so they look inactive.
            if (column == colCable && point.ID.startsWith(QStringLiteral("BS"))) {
                item->setFlags(item->flags() | Qt::ItemIsEditable);
                item->setBackground(palette().base());
            } else if (column == colCable) {
                item->setBackground(palette().window());
            }
            // The Master column has no text, only a check box reflecting point.Master.
            if (column == colMaster) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(point.Master ? Qt::Checked : Qt::Unchecked);
            }
            FGrid->setItem(row, column, item);
        }
    }
    FGrid->resizeColumnsToContents();
    FShowingGrid = false;
}

void TqelTachymeterImportForm::GridItemChanged(int aRow, int aColumn) {
    // Ignores refills and rows outside FPoints, e.g. a change reported after the rows shrank.
    if (FShowingGrid || aRow < 0 || aRow >= static_cast<int>(FPoints.size())) {
        return;
    }
    TachymeterPoint& point = FPoints[static_cast<size_t>(aRow)];
    if (aColumn == colCable) {
        // Text that is not a whole number stores 0, e.g. "abc" gives 0 while "12" gives 12.
        point.Cable = qel::TryStrToInt(FGrid->item(aRow, aColumn)->text()).value_or(0);
    } else if (aColumn == colMaster) {
        point.Master = FGrid->item(aRow, aColumn)->checkState() == Qt::Checked;
    }
}

// The CSV part clears the points and shows an empty grid before reading, so a failed read leaves
// an empty grid instead of stale rows. The ini part runs even without a CSV file and may change
// FPoints, so the grid is shown once more after both; any Exception is shown as an error message.
void TqelTachymeterImportForm::LoadFile() {
    const QString csvFile = FCsvFile->text();
    try {
        if (QFileInfo::exists(csvFile)) {
            FCameras->setVisible(false);
            FPoints.clear();
            ShowGrid();
            // The HUB id currently in the box is passed to the reader together with the file name.
            FPoints = qel::ReadTachymeterCsv(csvFile, FHubID->value());
            for (const TachymeterPoint& point : FPoints) {
                if (point.ID.startsWith(QStringLiteral("CAM"))) {
                    FCameras->setVisible(true);
                }
            }
            RefreshMeasured();
        }
        if (QFileInfo::exists(FIniFileName)) {
            // Starts from the current box values; the parsed ini then sets the HUB, Ref and Sync
            // boxes and refreshes FOld.
            TachymeterIniParameters parameters = Parameters();
            FOld = {};
            qel::ParseOldSystemIni(FIniFileName, FWireLess, FPoints, parameters, FOld);
            FHubID->setValue(parameters.HubID);
            FRefID->setValue(parameters.RefID);
            FSyncID->setValue(parameters.SyncID);
        }
    } catch (const Exception& e) {
        qel::Dialogs().Message(qel::MessageKind::Error, QString(), e.Message(), qel::mbOK,
                               qel::mbOK);
    }
    ShowGrid();
}

// Fills the active group from the row, then switches FActive between 0 and 1, so double-clicks
// alternate between the two groups.
void TqelTachymeterImportForm::PickRow(int aRow) {
    if (aRow < 0 || aRow >= static_cast<int>(FPoints.size())) {
        return;
    }
    ReadTargets();
    const TachymeterPoint& row = FPoints[static_cast<size_t>(aRow)];
    TachymeterOrientationPoint& point = FOrientation[FActive];
    point.ID = row.ID;
    point.X = row.X.value_or(0);
    point.Y = row.Y.value_or(0);
    point.Z = row.Z.value_or(0);
    // Targets are taken from X' and Y' only when both are nonzero; e.g. X' 12.5 with Y' 0 keeps
    // the typed targets. Z' may be missing and then gives 0.
    if (row.XP.value_or(0) != 0 && row.YP.value_or(0) != 0) {
        point.TargetX = *row.XP;
        point.TargetY = *row.YP;
        point.TargetZ = row.ZP.value_or(0);
    }
    ShowOrientation();
    FActive = 1 - FActive;
    ShowActiveGroup();
}

// Manual mode builds the transposition from the rotation and three offsets. Otherwise, when the
// two points are not an identity orientation, they are stored under the current field definition
// and the transposition is computed from them; in the identity case a default-constructed
// transposition is applied.
void TqelTachymeterImportForm::Transpose() {
    ReadTargets();
    TachymeterTransposition transposition;
    if (FManual->isChecked()) {
        transposition =
            qel::ManualTachymeterTransposition(FRotation->value(), FTranspose[0]->value(),
                                               FTranspose[1]->value(), FTranspose[2]->value());
    } else if (!qel::IsIdentityOrientation(FOrientation[0], FOrientation[1])) {
        StoreOrientation(FieldDefinition());
        transposition = qel::OrientationTachymeterTransposition(FOrientation[0], FOrientation[1],
                                                                FIgnoreZ->isChecked());
        // When the distance between the two points differs by more than 1 m, the operator must
        // confirm; any answer but Yes returns without changing the points.
        if (qel::OrientationDistanceDifference(FOrientation[0], FOrientation[1]) > 1 &&
            qel::Dialogs().Message(
                qel::MessageKind::Confirmation, QString(),
                qel::Translate("The distance between the 2 orientation points differs more then 1 "
                               "meter. Do you want to continue?"),
                qel::mbYes | qel::mbNo, qel::mbNo) != qel::mbYes) {
            return;
        }
        // Shows the computed result in the manual boxes: X and Y offsets are the first point's
        // target minus its measured value, the angle is turned from radians into degrees (pi/2
        // gives 90), and Z comes from the transposition.
        FTranspose[0]->setValue(FOrientation[0].TargetX - FOrientation[0].X);
        FTranspose[1]->setValue(FOrientation[0].TargetY - FOrientation[0].Y);
        FRotation->setValue(transposition.Angle * 180 / std::numbers::pi);
        FTranspose[2]->setValue(transposition.TZ);
    }
    qel::ApplyTachymeterTransposition(transposition, FPoints);
    ShowGrid();
    // Writing the ini and storing cameras need transposed points, so both are enabled only here.
    FCreateIni->setEnabled(true);
    FCameras->setEnabled(true);
}

TachymeterIniParameters TqelTachymeterImportForm::Parameters() const {
    TachymeterIniParameters parameters;
    parameters.HubID = FHubID->value();
    parameters.RefID = FRefID->value();
    parameters.SyncID = FSyncID->value();
    return parameters;
}

// Only the wired system uses the hub parameters, and its HUB id is remembered before the text is
// built. When saving fails, the message is shown and FWritten stays unchanged, so Close still
// rejects; on success the base-station count is kept for Execute.
void TqelTachymeterImportForm::CreateIniFile() {
    TachymeterIniText ini;
    if (FWireLess) {
        ini = qel::WirelessSystemIniText(FPoints, FOld);
    } else {
        TRegistryHelper().WriteInteger(kSection, QStringLiteral("HUB"), FHubID->value());
        ini = qel::WiredSystemIniText(FPoints, Parameters(), FOld);
    }
    try {
        qel::SaveSystemIni(FIniFileName, ini.Text);
    } catch (const Exception& e) {
        qel::Dialogs().Message(qel::MessageKind::Error, QString(), e.Message(), qel::mbOK,
                               qel::mbOK);
        return;
    }
    FNumberBaseStations = ini.BaseStations;
    FWritten = true;
    qel::Dialogs().Message(qel::MessageKind::Information, QString(),
                           qel::Translate("File is created"), qel::mbOK, qel::mbOK);
}

// Writes the camera points into the process-wide server settings; FCallback, possibly null, is
// told about changed camera positions.
void TqelTachymeterImportForm::StoreCameras() {
    qel::StoreTachymeterCameras(FPoints, *ServerConfig(), FCallback);
}
