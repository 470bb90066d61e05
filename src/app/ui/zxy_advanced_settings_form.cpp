/*
 * Opens a window that logs in to a ZXY server in only-connect mode, lists the server's fields in a
 * read-only table and writes a field definition file for a chosen row. The driver reports through
 * event: code 3 asks for the field list, code 4 fills the grid and shows the version, and code 5
 * shows only the version. FRows holds the fields in grid order, so a row number leads back to its
 * field. Each row's "..." button makes its row current and then calls CreateFieldDefinition, which
 * reads the current row.
 */
#include "app/ui/zxy_advanced_settings_form.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include "app/zxy_field_definition.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "platform/format_text.h"

using qel::Translate;
using qel::TranslateLater;

namespace {

// Fixed start size; the label and the grid are placed at absolute pixel positions inside it.
constexpr int kZxyFormWidth = 1003;
constexpr int kZxyFormHeight = 578;
constexpr int kZxyFontPixels = 11;

struct ZxyColumnLook {
    // Kept untranslated here and translated when BuildControls makes the header.
    const char* Caption;
    // Pixels at the 11-pixel font; the nine widths add up to 867 against the grid's 889, and the
    // stretched last section takes the rest.
    int Width;
};

// Captions and widths in the order of the columns; the grid spreads them over its width.
constexpr ZxyColumnLook kZxyColumns[TzxyAdvancedServerSettingsForm::kColumnCount] = {
    {TranslateLater("ID"), 64},
    {TranslateLater("Description"), 173},
    {TranslateLater("Length"), 64},
    {TranslateLater("Width"), 64},
    {TranslateLater("Latitude"), 89},
    {TranslateLater("Longitude"), 82},
    {TranslateLater("Rotation"), 64},
    {TranslateLater("Selected"), 64},
    {TranslateLater("FieldDefinition"), 203},
};

QTableWidgetItem* ZxyCell(const QString& aText, Qt::Alignment anAlignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(aText);
    // Enabled and selectable but not editable, so cells can be selected but never changed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(anAlignment | Qt::AlignVCenter);
    return item;
}

// Right-aligned text from a FormatFloat pattern: "0.00" gives two decimals, and the coordinates
// use eight.
QTableWidgetItem* ZxyNumberCell(const char* aFormat, double aValue) {
    return ZxyCell(qel::FormatFloat(QString::fromLatin1(aFormat), aValue), Qt::AlignRight);
}

QTableWidgetItem* ZxyCheckCell(bool aChecked) {
    // No text, only a check box; without ItemIsUserCheckable in ZxyCell's flags, the user cannot
    // toggle it.
    QTableWidgetItem* item = ZxyCell(QString(), Qt::AlignCenter);
    item->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QString ZxyFieldFolder() {
    // Read again on each call, so a changed folder setting takes effect on the next fill or write.
    return ClientConfig()->FieldDir();
}

}  // namespace

TzxyAdvancedServerSettingsForm* TzxyAdvancedServerSettingsForm::Execute(const QString& anIPAddress,
                                                                        int32_t aControlPort,
                                                                        const QString& aPassword,
                                                                        const QString& aUsername,
                                                                        QWidget* aParent) {
    // The form deletes itself when closed, so the returned pointer is valid only until then.
    auto* form = new TzxyAdvancedServerSettingsForm(anIPAddress, aControlPort, aPassword, aUsername,
                                                    aParent);
    form->show();
    return form;
}

TzxyAdvancedServerSettingsForm::TzxyAdvancedServerSettingsForm(const QString& anIPAddress,
                                                               int32_t aControlPort,
                                                               const QString& aPassword,
                                                               const QString& aUsername,
                                                               QWidget* aParent)
    : QWidget(aParent, Qt::Window),
      FIPAdress(anIPAddress),
      FControlPort(aControlPort),
      FUsername(aUsername),
      FPassword(aPassword),
      FField(std::make_unique<TqelFieldSettings>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Translate("Qelvani GO: Advanced server settings"));
    resize(kZxyFormWidth, kZxyFormHeight);
    // The column widths are made for characters 11 pixels high.
    QFont small = font();
    small.setPixelSize(kZxyFontPixels);
    setFont(small);
    // Built before the driver starts, because event writes to the label and the grid as soon as
    // the driver reports.
    BuildControls();

    // The field carries the login values and must be complete before SetField and Initialize.
    FField->setSystemType(mstZXY);
    FField->setZXYServerIPAddress(FIPAdress);
    FField->setZXYControlPort(FControlPort);
    FField->setZXYUsername(FUsername);
    FField->setZXYPassword(FPassword);
    FZXYSystem = std::make_unique<TqelZXYSystem>(*ServerConfig());
    FZXYSystem->setCallBack(this);
    FZXYSystem->SetField(FField.get());
    // Set before Initialize, so the driver only connects.
    FZXYSystem->setOnlyConnect(true);
    FZXYSystem->Initialize();
}

TzxyAdvancedServerSettingsForm::~TzxyAdvancedServerSettingsForm() {
    // Its daemon link goes with it; nothing it queued reaches the form any more.
    FZXYSystem.reset();
}

void TzxyAdvancedServerSettingsForm::BuildControls() {
    lblServerVersion = new QLabel(Translate("Server version"), this);
    lblServerVersion->setObjectName(QStringLiteral("lblServerVersion"));
    // No layout is used; the label keeps this spot and grows through adjustSize.
    lblServerVersion->move(8, 5);

    // Starts with no rows until the driver's list arrives.
    tvFields = new QTableWidget(0, kColumnCount, this);
    tvFields->setObjectName(QStringLiteral("tvFields"));
    tvFields->setGeometry(8, 24, 889, 200);
    tvFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at a time, so currentRow names exactly one field.
    tvFields->setSelectionMode(QAbstractItemView::SingleSelection);
    tvFields->verticalHeader()->setVisible(false);
    QHeaderView* header = tvFields->horizontalHeader();
    header->setStretchLastSection(true);
    for (int column = 0; column < kColumnCount; ++column) {
        tvFields->setHorizontalHeaderItem(
            column, new QTableWidgetItem(Translate(kZxyColumns[column].Caption)));
        tvFields->setColumnWidth(column, kZxyColumns[column].Width);
    }
}

QToolButton* TzxyAdvancedServerSettingsForm::FieldDefinitionButton(int aRow) const {
    QWidget* cell = tvFields->cellWidget(aRow, colFieldDefinition);
    // Null for a row without a cell widget; otherwise the first tool button found inside the cell.
    return cell ? cell->findChild<QToolButton*>() : nullptr;
}

void TzxyAdvancedServerSettingsForm::event(TqelMeasurementSystem* aSender, uint8_t anEventCode,
                                           int32_t aParameter) {
    auto* zxy = qobject_cast<TqelZXYSystem*>(aSender);
    // Senders that are not ZXY drivers are ignored.
    if (!zxy) {
        return;
    }
    switch (anEventCode) {
        case 3:
            zxy->GetFieldList();
            break;
        case 4:
            FillFieldGrid();
            ShowSystemVersion(zxy->GetSystemVersion());
            break;
        case 5:
            ShowSystemVersion(zxy->GetSystemVersion());
            break;
        default:
            break;
    }
}

void TzxyAdvancedServerSettingsForm::ShowSystemVersion(const QString& aVersion) {
    lblServerVersion->setText(Translate("System version: ") + aVersion);
    // Resized to fit the new text, since no layout sizes it.
    lblServerVersion->adjustSize();
}

void TzxyAdvancedServerSettingsForm::FillFieldGrid() {
    // The grid and FRows are cleared together so that their row numbers stay in step; this also
    // drops the old cell widgets and their buttons.
    tvFields->setRowCount(0);
    FRows.clear();
    const QString folder = ZxyFieldFolder();
    for (const auto& field : FZXYSystem->ZXYFields()) {
        const int row = tvFields->rowCount();
        tvFields->insertRow(row);
        // Stored at the same index as the grid row.
        FRows.push_back(*field);
        tvFields->setItem(row, colID, ZxyCell(QString::number(field->ID()), Qt::AlignRight));
        tvFields->setItem(row, colDescription, ZxyCell(field->FieldName()));
        tvFields->setItem(row, colLength, ZxyNumberCell("0.00", field->Length()));
        tvFields->setItem(row, colWidth, ZxyNumberCell("0.00", field->Width()));
        tvFields->setItem(row, colLatitude, ZxyNumberCell("0.00000000", field->Latitude()));
        tvFields->setItem(row, colLongitude, ZxyNumberCell("0.00000000", field->Longitude()));
        tvFields->setItem(row, colRotation, ZxyNumberCell("0.00", field->Rotation()));
        tvFields->setItem(row, colSelected, ZxyCheckCell(field->Selected()));
        tvFields->setItem(row, colFieldDefinition,
                          ZxyCell(qel::ExistingZxyFieldDefinition(folder, field->FieldName())));

        // The button sits at the cell's right end; the cell's text shows beside it.
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        auto* button = new QToolButton(cell);
        button->setText(QStringLiteral("..."));
        layout->addWidget(button);
        // Row is captured by value; the button is destroyed with its cell on the next fill, so it
        // never outlives that row number. The current cell is set first because
        // CreateFieldDefinition reads it.
        connect(button, &QToolButton::clicked, this, [this, row] {
            tvFields->setCurrentCell(row, colFieldDefinition);
            CreateFieldDefinition();
        });
        tvFields->setCellWidget(row, colFieldDefinition, cell);
    }
}

void TzxyAdvancedServerSettingsForm::CreateFieldDefinition() {
    const int row = tvFields->currentRow();
    // -1 means no current row; a row past FRows would have no field.
    if (row < 0 || row >= static_cast<int>(FRows.size())) {
        return;
    }
    // The questions let the grid be filled again meanwhile: the written name goes to the row of
    // the same field.
    const TqelZXYField field = FRows[static_cast<size_t>(row)];
    const QString written = qel::CreateZxyFieldDefinition(field, ZxyFieldFolder());
    // An empty name means nothing was written, and the grid stays as it was.
    if (written.isEmpty()) {
        return;
    }
    // Matching by ID over FRows as it is now finds the row even after a refill changed the order,
    // and updates every row with that ID.
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].ID() == field.ID()) {
            tvFields->item(static_cast<int>(i), colFieldDefinition)->setText(written);
        }
    }
}
