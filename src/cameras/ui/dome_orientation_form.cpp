/*
 * Lets the operator find a PTZ camera's orientation from sightings and store it in the camera's
 * settings. The grid is rebuilt from FPoints by RefreshGrid and ShowRow, and the operator's edits
 * go back into FPoints through GridItemChanged and the Goto and Focus steps. FShowingRows is set
 * while the form writes cells itself, so those writes are not read back as edits. The intended
 * order is: set the settings (which loads the points file), set the callback (which fetches
 * stations and fills the list), then Focus each row, Calculate, and Store. Calculate saves the
 * points file, and Store saves the server config.
 */
#include "cameras/ui/dome_orientation_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "cameras/control/dome_control_frame.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_list.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"

using qel::OrientationColumn;
using qel::OrientationPoint;
using qel::OrientationRow;
using qel::Translate;
using qel::TranslateLater;

namespace {

// Indexed by column number, so the order must follow the grid's columns. The strings are only
// marked here; BuildControls translates them when it sets the headers.
const char* const kOrientationCaptions[qel::kOrientationColumnCount] = {
    TranslateLater("Transponder"), TranslateLater("Goto"),     TranslateLater("Focus"),
    TranslateLater("TP X"),        TranslateLater("TP Y"),     TranslateLater("TP Z"),
    TranslateLater("Cam Pan"),     TranslateLater("Cam Tilt"), TranslateLater("Cam Zoom"),
    TranslateLater("Pan Offset"),
};

// One label per line at the top of the dialog, translated when the labels are built.
const char* const kOrientationInstructions[] = {
    TranslateLater("1. Place 2 transponders on the field as far as possible from the camera, in "
                   "angle near 90° "
                   "from camera."),
    TranslateLater(
        "2. Focus as close as posible on a transponder (Transponder should be in the middle of the "
        "screen)"),
    TranslateLater("3. Selected the focused transponder and press the \"Focus\" button"),
    TranslateLater("4. Repeat step 2 and 3 for the second transponder"),
    TranslateLater("5. Press \"Calculate\" for the orientation. (Pan Offset, Vertical angle X, "
                   "Vertical angle Y)"),
};

// An unset value shows as an empty cell. A set one shows with two decimals, so 12.3456 shows as
// "12.35".
QString OrientationShownFloat(const std::optional<double>& aValue) {
    return aValue ? QString::number(*aValue, 'f', 2) : QString();
}

// The camera pan, camera tilt and pan offset columns use the two-decimal form above; every other
// column shows the row's own cell text.
QString OrientationShownText(const OrientationRow& aRow, OrientationColumn aColumn) {
    switch (aColumn) {
        case qel::colCamPan:
            return OrientationShownFloat(aRow.CamPan);
        case qel::colCamTilt:
            return OrientationShownFloat(aRow.CamTilt);
        case qel::colPanOffset:
            return OrientationShownFloat(aRow.PanOffset);
        default:
            return aRow.CellText(aColumn);
    }
}

}  // namespace

TqelDomeOrientationSettingsFrm::TqelDomeOrientationSettingsFrm(QWidget* aParent,
                                                               const QString& aPointsFolder)
    : QDialog(aParent), FPointsFolder(aPointsFolder) {
    // Close() therefore also deletes the form, which is why the steps guard `this` with QPointer
    // whenever a dialog or the camera can run messages.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Translate("Camera orientation"));
    // The grid has its minimum number of rows even before any settings or points file is loaded.
    FPoints.Rows.resize(qel::kOrientationMinRows);
    BuildControls();
    // With no callback yet the list is empty, so the rows' transponder boxes start with no
    // entries.
    RefreshGrid();
}

TqelDomeOrientationSettingsFrm::~TqelDomeOrientationSettingsFrm() = default;

TqelDomeOrientationSettingsFrm* TqelDomeOrientationSettingsFrm::Open(TqelDomeControlFrame& aFrame,
                                                                     QWidget* aParent) {
    auto* form = new TqelDomeOrientationSettingsFrm(aParent);
    // The settings come first: loading the points file happens while there is no callback, so
    // FillList returns early at that point.
    form->setSettings(aFrame.Settings());
    // The frame is both the callback and its lifetime object, so destroying the frame closes the
    // form. This call also fills the list and rebuilds the grid with the loaded points.
    form->setCallBack(&aFrame, &aFrame);
    form->show();
    return form;
}

void TqelDomeOrientationSettingsFrm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    for (const char* line : kOrientationInstructions) {
        layout->addWidget(new QLabel(Translate(line), this));
    }

    // Starts with no rows; RefreshGrid sets the row count from FPoints.
    FGrid = new QTableWidget(0, qel::kOrientationColumnCount, this);
    FGrid->setObjectName(QStringLiteral("Grid"));
    for (int column = 0; column < qel::kOrientationColumnCount; ++column) {
        auto* header = new QTableWidgetItem(Translate(kOrientationCaptions[column]));
        if (column == qel::colGoTo) {
            header->setToolTip(Translate("Turn the camera to the suspected position"));
        } else if (column == qel::colFocused) {
            header->setToolTip(
                Translate("When subject is in the middle of the image get PTZ Values"));
        }
        FGrid->setHorizontalHeaderItem(column, header);
    }
    FGrid->verticalHeader()->setVisible(false);
    // Fires for the text items in the TP X to Pan Offset columns. GridItemChanged ignores the
    // writes that happen while FShowingRows is set.
    connect(FGrid, &QTableWidget::itemChanged, this,
            &TqelDomeOrientationSettingsFrm::GridItemChanged);
    layout->addWidget(FGrid, 1);

    auto* options = new QHBoxLayout;
    FHeightLabel = new QLabel(Translate("Transponder Height"), this);
    FHeight = new QDoubleSpinBox(this);
    FHeight->setDecimals(3);
    // The height is entered in metres with three decimals and is read back as whole millimetres by
    // HeightOffsetMM.
    FHeight->setRange(-1000, 1000);
    FHeight->setSuffix(QStringLiteral(" m"));
    FUseBS = new QCheckBox(Translate("Use Basestation positions"), this);
    // Switching between transponders and base stations refills the list and rebuilds every row's
    // box.
    connect(FUseBS, &QCheckBox::toggled, this, [this] { FillList(); });
    FClearButton = new QPushButton(Translate("Clear grid"), this);
    connect(FClearButton, &QPushButton::clicked, this, [this] { ClearGrid(); });
    FCalculateButton = new QPushButton(Translate("Calculate"), this);
    connect(FCalculateButton, &QPushButton::clicked, this, [this] { Calculate(); });
    options->addWidget(FHeightLabel);
    options->addWidget(FHeight);
    options->addWidget(FUseBS);
    options->addStretch(1);
    options->addWidget(FClearButton);
    options->addWidget(FCalculateButton);
    layout->addLayout(options);

    auto* results = new QGridLayout;
    FPanOffsetEdit = new QLineEdit(this);
    FVertXEdit = new QLineEdit(this);
    FVertYEdit = new QLineEdit(this);
    // Read-only outputs of Calculate. Store writes FResult, not the text in these edits.
    const std::pair<const char*, QLineEdit*> fields[] = {
        {TranslateLater("Pan offset"), FPanOffsetEdit},
        {TranslateLater("Vert X in mm"), FVertXEdit},
        {TranslateLater("Vert Y in mm"), FVertYEdit}};
    int column = 0;
    for (const auto& [caption, edit] : fields) {
        edit->setReadOnly(true);
        results->addWidget(new QLabel(Translate(caption), this), 0, column);
        results->addWidget(edit, 1, column++);
    }
    layout->addLayout(results);

    FNote = new QLabel(Translate("If \"Pan Offset\" differs for each transponder then the camera "
                                 "position is probably wrong"),
                       this);
    FNote->setWordWrap(true);
    layout->addWidget(FNote);

    auto* buttons = new QHBoxLayout;
    FStoreButton = new QPushButton(Translate("Store"), this);
    // Stays disabled until a calculation gives a result that CanStore accepts.
    FStoreButton->setEnabled(false);
    connect(FStoreButton, &QPushButton::clicked, this, [this] { Store(); });
    FCloseButton = new QPushButton(Translate("Close"), this);
    connect(FCloseButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch(1);
    buttons->addWidget(FStoreButton);
    buttons->addWidget(FCloseButton);
    layout->addLayout(buttons);
    resize(900, 480);
}

// --- Settings, callback, list ---

void TqelDomeOrientationSettingsFrm::setSettings(std::shared_ptr<TqelCameraSettings> aValue) {
    // The settings are shared, not copied. Null settings clear the file name, so SavePoints then
    // does nothing.
    FSettings = std::move(aValue);
    if (!FSettings) {
        FFileNamePoints.clear();
        return;
    }
    const QString folder = FPointsFolder.isEmpty() ? qel::ExecutableFolder() : FPointsFolder;
    // The file name depends on the camera index, so each camera has its own points file.
    FFileNamePoints = qel::OrientationPointsFileName(folder, FSettings->CameraIndex());
    LoadPoints();
}

void TqelDomeOrientationSettingsFrm::setCallBack(IqelDomeOrientaionCallBacks* aCallBack,
                                                 QObject* aLifetime) {
    // Drops the old object's destroyed connection, so destroying a callback that has been replaced
    // no longer closes the form.
    if (FCallBackObject) {
        disconnect(FCallBackObject, &QObject::destroyed, this, nullptr);
    }
    FCallBack = aCallBack;
    FCallBackObject = aLifetime;
    // Remembers that a lifetime was given. CallBack() can then tell "never guarded" apart from
    // "guarded object destroyed", because in the second case the QPointer reads null.
    FCallBackGuarded = aLifetime != nullptr;
    if (aLifetime) {
        connect(aLifetime, &QObject::destroyed, this,
                &TqelDomeOrientationSettingsFrm::CallBackGone);
    }
    // The station positions are fetched once per callback. RowStation and the base-station list
    // use this copy.
    FBSPos.clear();
    if (FCallBack) {
        FCallBack->GetBaseStationsPos(0, FBSPos);
    }
    FillList();
}

IqelDomeOrientaionCallBacks* TqelDomeOrientationSettingsFrm::CallBack() const {
    // The guarded object is gone, so the raw pointer may dangle and is withheld.
    if (FCallBackGuarded && !FCallBackObject) {
        return nullptr;
    }
    return FCallBack;
}

void TqelDomeOrientationSettingsFrm::CallBackGone() {
    FCallBack = nullptr;
    FCallBackObject = nullptr;
    // Because WA_DeleteOnClose is set, this also deletes the form.
    close();
}

void TqelDomeOrientationSettingsFrm::FillList() {
    IqelDomeOrientaionCallBacks* callBack = CallBack();
    // With no callback the old entries and grid are kept as they are.
    if (!callBack) {
        return;
    }
    FListEntries.clear();
    auto* header = FGrid->horizontalHeaderItem(qel::colTransponder);
    if (FUseBS->isChecked()) {
        header->setText(Translate("Basestation"));
        FHeightLabel->setText(Translate("BS height offset"));
        for (qsizetype i = 0; i < FBSPos.size(); ++i) {
            // A station record carries the station's identifier in its time-stamp field.
            const int32_t identifier = FBSPos[i].TimeStampInMS;
            // A station's list value is its 1-based place in FBSPos, which is the number
            // RowStation expects. An identifier of 1203 in the first record shows as "BS1 (12-3)".
            const auto number = static_cast<int32_t>(i + 1);
            FListEntries.push_back({qel::Format(QStringLiteral("BS%d (%d-%d)"),
                                                {number, identifier / 100, identifier % 100}),
                                    number});
        }
    } else {
        header->setText(Translate("Transponder"));
        FHeightLabel->setText(Translate("Transponde height"));
        if (TqelAntennaList* antennas = callBack->GetAntennaList()) {
            for (int32_t i = 0; i < antennas->Count(); ++i) {
                const TqelAntennaData* antenna = antennas->GetItems(i);
                // Only antennas whose Enabled() is exactly 1 are offered. Their text is the vest
                // id and their value is the antenna id.
                if (antenna && antenna->Enabled() == 1) {
                    FListEntries.push_back({antenna->VestID(), antenna->AntennaID()});
                }
            }
        }
    }
    // The entries changed, so every row's box is rebuilt and reselected from its stored value.
    RefreshGrid();
}

void TqelDomeOrientationSettingsFrm::SelectTransponder(int aRow, int32_t aValue) {
    // Rows outside the grid are ignored.
    if (aRow < 0 || aRow >= static_cast<int>(FPoints.Rows.size())) {
        return;
    }
    FPoints.Rows[static_cast<size_t>(aRow)].Transponder = aValue;
    ShowRow(aRow);
}

// --- Points file ---

int32_t TqelDomeOrientationSettingsFrm::HeightOffsetMM() const {
    // Converts metres to millimetres, so 1.234 m gives 1234.
    return qel::RoundToInt32(FHeight->value() * 1000);
}

void TqelDomeOrientationSettingsFrm::LoadPoints() {
    // FPoints is seeded with the current height and mode before loading; the controls are then set
    // from whatever FPoints holds afterwards.
    FPoints.HeightOffsetMM = HeightOffsetMM();
    FPoints.UseBS = FUseBS->isChecked();
    try {
        qel::LoadOrientationPoints(FFileNamePoints, FPoints);
    } catch (const Exception& e) {
        // A load failure is reported, and the form goes on with what FPoints holds.
        ShowError(e.Message());
    }
    FHeight->setValue(FPoints.HeightOffsetMM / 1000.0);
    if (FUseBS->isChecked() != FPoints.UseBS) {
        // The toggled signal calls FillList, so it is not called a second time here.
        FUseBS->setChecked(FPoints.UseBS);  // refills the list
    } else {
        FillList();
    }
    // Still needed when FillList returned early without a callback, so the grid matches the loaded
    // rows.
    RefreshGrid();
}

void TqelDomeOrientationSettingsFrm::SavePoints() {
    if (FFileNamePoints.isEmpty()) {
        return;
    }
    // The height and mode are taken from the controls at save time, not from the values loaded
    // earlier.
    FPoints.HeightOffsetMM = HeightOffsetMM();
    FPoints.UseBS = FUseBS->isChecked();
    try {
        qel::SaveOrientationPoints(FFileNamePoints, FPoints);
    } catch (const Exception& e) {
        ShowError(qel::Format(Translate("The points file \"%s\" cannot be written: %s"),
                              {FFileNamePoints, e.Message()}));
    }
}

// --- Grid ---

QComboBox* TqelDomeOrientationSettingsFrm::TransponderBox(int aRow) const {
    // These accessors return null for a row outside the grid or a cell of another kind.
    return qobject_cast<QComboBox*>(FGrid->cellWidget(aRow, qel::colTransponder));
}

QPushButton* TqelDomeOrientationSettingsFrm::GotoButton(int aRow) const {
    return qobject_cast<QPushButton*>(FGrid->cellWidget(aRow, qel::colGoTo));
}

QPushButton* TqelDomeOrientationSettingsFrm::FocusButton(int aRow) const {
    QWidget* cell = FGrid->cellWidget(aRow, qel::colFocused);
    // The Focus cell is a container holding the check box and the button, so the button is found
    // among its children.
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}

void TqelDomeOrientationSettingsFrm::RefreshGrid() {
    const int rows = static_cast<int>(FPoints.Rows.size());
    // Building the items and setting their text emits itemChanged, which must not be taken as
    // operator edits.
    FShowingRows = true;
    FGrid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        auto* list = new QComboBox;
        for (const ListEntry& entry : FListEntries) {
            list->addItem(entry.Text, entry.Value);
        }
        // The row is captured by value. That holds because every refresh rebuilds all row widgets.
        connect(list, &QComboBox::activated, this, [this, row](int anIndex) {
            if (anIndex >= 0 && anIndex < static_cast<int>(FListEntries.size())) {
                SelectTransponder(row, FListEntries[static_cast<size_t>(anIndex)].Value);
            }
        });
        FGrid->setCellWidget(row, qel::colTransponder, list);

        auto* gotoButton = new QPushButton(Translate("Goto"));
        connect(gotoButton, &QPushButton::clicked, this, [this, row] { Goto(row); });
        FGrid->setCellWidget(row, qel::colGoTo, gotoButton);

        auto* focusCell = new QWidget;
        auto* focusLayout = new QHBoxLayout(focusCell);
        focusLayout->setContentsMargins(2, 0, 2, 0);
        auto* focused = new QCheckBox(focusCell);
        // The box only shows the row's Focused flag. The operator cannot toggle it; only the Focus
        // step sets it.
        focused->setAttribute(Qt::WA_TransparentForMouseEvents);
        focused->setFocusPolicy(Qt::NoFocus);
        auto* focusButton = new QPushButton(Translate("Focus"), focusCell);
        connect(focusButton, &QPushButton::clicked, this, [this, row] { Focus(row); });
        focusLayout->addWidget(focused);
        focusLayout->addWidget(focusButton);
        FGrid->setCellWidget(row, qel::colFocused, focusCell);

        // Columns from TP X onward are plain text items, while the earlier columns hold widgets.
        for (int column = qel::colTPx; column < qel::kOrientationColumnCount; ++column) {
            auto* item = new QTableWidgetItem;
            if (column == qel::colPanOffset) {
                // The pan offset is only ever written by Focus and Calculate.
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            }
            FGrid->setItem(row, column, item);
        }
        ShowRow(row);
    }
    FShowingRows = false;
}

void TqelDomeOrientationSettingsFrm::ShowRow(int aRow) {
    const OrientationRow& row = FPoints.Rows[static_cast<size_t>(aRow)];
    // Saves and restores the flag so that a call from inside RefreshGrid leaves it set for the
    // rest of the rebuild.
    const bool wasShowing = FShowingRows;
    FShowingRows = true;
    if (QComboBox* list = TransponderBox(aRow)) {
        // An unset transponder, or a value the list lacks (findData gives -1), shows an empty
        // choice.
        list->setCurrentIndex(row.Transponder ? list->findData(*row.Transponder) : -1);
    }
    if (QWidget* cell = FGrid->cellWidget(aRow, qel::colFocused)) {
        cell->findChild<QCheckBox*>()->setChecked(row.Focused);
    }
    for (int column = qel::colTPx; column < qel::kOrientationColumnCount; ++column) {
        if (QTableWidgetItem* item = FGrid->item(aRow, column)) {
            item->setText(OrientationShownText(row, static_cast<OrientationColumn>(column)));
        }
    }
    FShowingRows = wasShowing;
}

void TqelDomeOrientationSettingsFrm::GridItemChanged(QTableWidgetItem* anItem) {
    if (FShowingRows || !anItem) {
        return;
    }
    // The text is stored in the row, and ShowRow then writes back the stored value, so a pan typed
    // as 12.3456 shows as "12.35".
    const int row = anItem->row();
    if (row < 0 || row >= static_cast<int>(FPoints.Rows.size())) {
        return;
    }
    // Text a cell cannot take is undone.
    FPoints.Rows[static_cast<size_t>(row)].SetCellText(
        static_cast<OrientationColumn>(anItem->column()), anItem->text());
    ShowRow(row);
}

void TqelDomeOrientationSettingsFrm::ClearGrid() {
    // Resets to the minimum number of empty rows, which drops rows a loaded file may have added.
    FPoints.Rows.assign(qel::kOrientationMinRows, OrientationRow{});
    RefreshGrid();
}

// --- Steps ---

void TqelDomeOrientationSettingsFrm::ShowError(const QString& aText) {
    qel::Dialogs().Message(qel::MessageKind::Error, Translate("qelServer"), aText, qel::mbOK,
                           qel::mbOK);
}

void TqelDomeOrientationSettingsFrm::SetNoteRed(bool aRed) {
    // Recorded for NoteIsRed. When not red, the note takes the dialog's own text colour again.
    FNoteRed = aRed;
    QPalette palette = FNote->palette();
    palette.setColor(QPalette::WindowText,
                     aRed ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    FNote->setPalette(palette);
}

qel::OrientationPoint TqelDomeOrientationSettingsFrm::CameraPlace() const {
    // Assumes FSettings is set; every caller checks it first.
    return {FSettings->PosXinMM(), FSettings->PosYinMM(), FSettings->PosZinMM()};
}

const RqelPositionRec* TqelDomeOrientationSettingsFrm::RowStation(int aRow) const {
    const auto& number = FPoints.Rows[static_cast<size_t>(aRow)].Transponder;
    // The stored number is 1-based, so 1 is FBSPos[0]. Zero, negative values, unset values and
    // numbers past the fetched stations give null.
    if (!number || *number < 1 || *number > FBSPos.size()) {
        return nullptr;
    }
    return &FBSPos[*number - 1];
}

std::optional<OrientationPoint> TqelDomeOrientationSettingsFrm::RowPoint(int aRow) {
    OrientationPoint point;
    if (FUseBS->isChecked()) {
        const RqelPositionRec* station = RowStation(aRow);
        if (!station) {
            ShowError(Translate("There is no BS selected"));
            return std::nullopt;
        }
        point = {station->XinMM, station->YinMM, station->ZinMM};
    } else {
        const auto& antennaID = FPoints.Rows[static_cast<size_t>(aRow)].Transponder;
        if (!antennaID) {
            ShowError(Translate("There is no Transponder selected"));
            return std::nullopt;
        }
        TqelAntennaList* antennas = CallBack() ? CallBack()->GetAntennaList() : nullptr;
        RqelPositionRec position;
        // LastKnownPos takes a 16-bit id, so ids outside 0..65535 are not looked up and position
        // keeps its default. Only a record marked Valid is used.
        if (antennas && *antennaID >= 0 && *antennaID <= 0xFFFF) {
            position = antennas->LastKnownPos(static_cast<uint16_t>(*antennaID));
        }
        if (!position.Valid) {
            ShowError(Translate("Transponder ") + QString::number(*antennaID) +
                      Translate(" does not return a valid position"));
            return std::nullopt;
        }
        point = {position.XinMM, position.YinMM, position.ZinMM};
    }
    // Adds the height offset in 64 bits and saturates to int32, so a Z of 500 mm with a 1.5 m
    // offset gives 2000 mm.
    point.Z = qel::SaturatedInt32(int64_t{point.Z} + HeightOffsetMM());
    return point;
}

void TqelDomeOrientationSettingsFrm::Goto(int aRow) {
    // Nothing to turn without the frame.
    if (aRow < 0 || aRow >= static_cast<int>(FPoints.Rows.size()) || !CallBack()) {
        return;
    }
    // RowPoint has already told the operator why when it gives nothing.
    const auto point = RowPoint(aRow);
    if (!point || !FSettings) {
        return;
    }
    // An empty aim turns nothing. A row that has no zoom from a focus is sent with zoom 0.
    const auto aim =
        qel::AimAtPoint(CameraPlace(), *point, {FSettings->VertAngleX(), FSettings->VertAngleY()});
    if (aim) {
        CallBack()->SetPosition(aim->Pan, aim->Tilt,
                                FPoints.Rows[static_cast<size_t>(aRow)].CamZoom.value_or(0));
    }
}

void TqelDomeOrientationSettingsFrm::Focus(int aRow) {
    if (aRow < 0 || aRow >= static_cast<int>(FPoints.Rows.size())) {
        return;
    }
    // Checked before the callback, so the operator is told even when there is no frame.
    if (!FPoints.Rows[static_cast<size_t>(aRow)].Transponder) {
        ShowError(Translate("There is no Transponder selected"));
        return;
    }
    if (!CallBack() || !FSettings) {
        return;
    }
    const auto point = RowPoint(aRow);
    if (!point) {
        return;
    }
    OrientationRow& row = FPoints.Rows[static_cast<size_t>(aRow)];
    // The target's position is stored and shown before the camera is asked, so it stays even if
    // the camera query fails.
    row.TPX = point->X;
    row.TPY = point->Y;
    row.TPZ = point->Z;
    ShowRow(aRow);

    double pan = 0;
    double tilt = 0;
    double zoom = 0;
    // The camera is asked while messages run: the frame, and with it this form, may go.
    QPointer<TqelDomeOrientationSettingsFrm> self(this);
    const bool valid = CallBack()->GetCurrentCameraPTZ(pan, tilt, zoom);
    if (!self || !CallBack()) {
        return;
    }
    if (!valid) {
        ShowError(Translate("Camera does not return a valid position"));
        return;
    }
    // The camera's reported pan and tilt are combined with the camera's current offsets and the
    // target point into the row's camera angles and pan offset.
    const qel::OrientationFocus focus = qel::FocusValues(
        CameraPlace(), *point, pan, tilt, FSettings->PanOffset(), FSettings->TiltOffset());
    // The row is looked up again because messages ran during the camera query.
    OrientationRow& focusedRow = FPoints.Rows[static_cast<size_t>(aRow)];
    focusedRow.CamPan = focus.CamPanDeg;
    focusedRow.CamTilt = focus.CamTiltDeg;
    focusedRow.CamZoom = zoom;
    focusedRow.PanOffset = focus.PanOffsetDeg;
    focusedRow.Focused = true;
    ShowRow(aRow);
}

void TqelDomeOrientationSettingsFrm::Calculate() {
    const bool useBS = FUseBS->isChecked();
    for (size_t i = 0; i < FPoints.Rows.size(); ++i) {
        const OrientationRow& row = FPoints.Rows[i];
        const bool selected =
            useBS ? RowStation(static_cast<int>(i)) != nullptr : row.Transponder.has_value();
        if (!selected) {
            ShowError(Translate("No transponder is selected in row ") + QString::number(i + 1));
            return;
        }
        if (!row.Focused) {
            ShowError(qel::Format(Translate("Transponder %d is not focused in row %d"),
                                  {*row.Transponder, static_cast<int32_t>(i + 1)}));
            return;
        }
    }

    QPointer<TqelDomeOrientationSettingsFrm> self(this);
    // Saves the points even if no result follows. The guard is needed because an error dialog
    // inside SavePoints can run messages.
    SavePoints();
    if (!self || !FSettings) {
        return;
    }

    // A focused row from an edited file may lack values: it gives no pan offset.
    std::vector<qel::OrientationSighting> sightings;
    std::vector<size_t> sightingRows;
    for (size_t i = 0; i < FPoints.Rows.size(); ++i) {
        const OrientationRow& row = FPoints.Rows[i];
        if (row.TPX && row.TPY && row.TPZ && row.CamPan && row.CamTilt) {
            sightings.push_back({{*row.TPX, *row.TPY, *row.TPZ}, *row.CamPan, *row.CamTilt});
            sightingRows.push_back(i);
        } else {
            // Such a row keeps no stale pan offset from an earlier calculation.
            FPoints.Rows[i].PanOffset.reset();
        }
    }
    const bool firstTwoComplete =
        sightingRows.size() >= 2 && sightingRows[0] == 0 && sightingRows[1] == 1;
    const qel::OrientationCalculation calculation =
        qel::CalculateOrientation(CameraPlace(), sightings);
    for (size_t i = 0; i < sightingRows.size(); ++i) {
        // PanOffsets runs parallel to sightings, and sightingRows maps each one back to its grid
        // row.
        FPoints.Rows[sightingRows[i]].PanOffset = calculation.PanOffsets[i];
    }
    for (int row = 0; row < static_cast<int>(FPoints.Rows.size()); ++row) {
        ShowRow(row);
    }

    // Later complete rows still get a pan offset, but they cannot make up for an incomplete row 1
    // or 2.
    FResult = firstTwoComplete ? calculation.Result : std::nullopt;
    // Red only when rows 1 and 2 both have pan offsets and the calculation reports that they
    // disagree.
    SetNoteRed(firstTwoComplete && calculation.PanOffsets[0] && calculation.PanOffsets[1] &&
               !calculation.PanOffsetsAgree);
    if (!FResult) {
        FPanOffsetEdit->clear();
        FVertXEdit->clear();
        FVertYEdit->clear();
        // A failed calculation also clears the previous result, so Store cannot write old values.
        FStoreButton->setEnabled(false);
        ShowError(Translate("No orientation can be calculated from these points"));
        return;
    }
    // Shown with one decimal; the result keeps its full value for Store.
    FPanOffsetEdit->setText(QString::number(FResult->PanOffset, 'f', 1));
    FVertXEdit->setText(QString::number(FResult->VertX));
    FVertYEdit->setText(QString::number(FResult->VertY));
    // A result can be shown and still be refused for storing.
    FStoreButton->setEnabled(calculation.CanStore());
}

void TqelDomeOrientationSettingsFrm::Store() {
    if (!FResult || !FSettings) {
        return;
    }
    // Writes the three results into the shared settings first; the config save below then persists
    // them.
    FSettings->setVertAngleX(FResult->VertX);
    FSettings->setVertAngleY(FResult->VertY);
    FSettings->setPanOffset(FResult->PanOffset);
    QPointer<TqelDomeOrientationSettingsFrm> self(this);
    if (TqelServerConfig* config = FSettings->Config()) {
        try {
            config->Save();
        } catch (const Exception& e) {
            ShowError(e.Message());
            // The error dialog runs messages, and the form may be gone when it returns.
            if (!self) {
                return;
            }
        }
    }
    // The new values are in use whether or not the file took them.
    if (IqelDomeOrientaionCallBacks* callBack = CallBack()) {
        // Tells the frame to take the new orientation.
        callBack->SettingsChanged();
    }
}
