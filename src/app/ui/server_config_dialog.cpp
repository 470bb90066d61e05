/*
 * Builds and runs the server settings dialog: seven tab pages whose controls are bound by
 * reference to fields of FEdit.V, a ServerConfigEdit that loads from the TqelServerConfig in the
 * constructor and stores into it when OK is accepted. A bound control writes its field on every
 * change; checks, numbers and the recording choice then call ShowRules, which asks the edit which
 * groups, tabs and controls to show or enable. The power-control and ball-tracking grids are
 * refilled from the edit's rows while FFilling is set, and a cell edit copies its whole line back.
 * Camera frames are rebuilt from the ini file whenever the camera count changes, and reach the
 * stored settings through the camera store handed to the edit.
 */
#include "app/ui/server_config_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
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
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/main_form.h"
#include "app/ui/pitch_settings_page.h"
#include "cameras/ui/dome_settings_frame.h"
#include "database/connection_string.h"
#include "foundation/logging/logger.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "foundation/ui/gui_utils_module.h"
#include "platform/exception.h"
#include "platform/format_text.h"

using qel::Translate;
using qel::TranslateLater;

namespace {

// Starting size of the dialog; the size grip lets the operator change it afterwards.
constexpr int kClientWidth = 1207;
constexpr int kClientHeight = 790;
constexpr int kBrowseButtonWidth = 32;
// Between two camera frames side by side.
constexpr int kCameraFrameGap = 4;

// Grid columns that show their text as stars and edit it masked.
class ConfigMaskedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Shows as many stars as the value has characters, so "abc" shows "***" and only the length
    // can be seen.
    QString displayText(const QVariant& aValue, const QLocale&) const override {
        return QString(aValue.toString().size(), u'*');
    }
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        // The editor is masked too, so editing a cell does not reveal its value either.
        auto* editor = new QLineEdit(aParent);
        editor->setEchoMode(QLineEdit::Password);
        return editor;
    }
};

// Grid columns of a number in a range.
class ConfigRangeDelegate : public QStyledItemDelegate {
public:
    // Limits only what the spin box editor accepts; values put into the cells by code are not
    // checked.
    ConfigRangeDelegate(int aMinimum, int aMaximum, QObject* aParent)
        : QStyledItemDelegate(aParent), FMinimum(aMinimum), FMaximum(aMaximum) {}
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new QSpinBox(aParent);
        editor->setRange(FMinimum, FMaximum);
        return editor;
    }

private:
    int FMinimum;
    int FMaximum;
};

QTableWidgetItem* ConfigTextItem(const QString& aText) {
    return new QTableWidgetItem(aText);
}

// Stored under EditRole as an int, so the column's editor starts from a number and ConfigCellText
// returns its digits.
QTableWidgetItem* ConfigNumberItem(int aValue) {
    auto* item = new QTableWidgetItem;
    item->setData(Qt::EditRole, aValue);
    return item;
}

QTableWidgetItem* ConfigCheckItem(bool aChecked) {
    auto* item = new QTableWidgetItem;
    // Without ItemIsEditable the cell has no text editor; clicking changes only its check state.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A line without an item in that column reads as an empty string, which toInt turns into 0.
QString ConfigCellText(const QTableWidget* aGrid, int aRow, int aColumn) {
    const QTableWidgetItem* item = aGrid->item(aRow, aColumn);
    return item ? item->data(Qt::EditRole).toString() : QString();
}

bool ConfigCellChecked(const QTableWidget* aGrid, int aRow, int aColumn) {
    const QTableWidgetItem* item = aGrid->item(aRow, aColumn);
    // A missing item counts as unchecked.
    return item && item->checkState() == Qt::Checked;
}

// Hands back the group's form layout through aLayout, so the caller goes on adding rows to the
// newest group; each call overwrites the previous pointer.
QGroupBox* ConfigGroup(const char* aCaption, QFormLayout*& aLayout) {
    auto* group = new QGroupBox(Translate(aCaption));
    aLayout = new QFormLayout(group);
    return group;
}

}  // namespace

TqelServerConfigDialog::TqelServerConfigDialog(TqelServerConfig& aSettings, QWidget* aParent,
                                               qel::ServerConfigDialogMachine aMachine)
    : QDialog(aParent), FSettings(aSettings), FEdit(aSettings), FMachine(std::move(aMachine)) {
    // BrowseFolder, the LPP location button and PickDatabaseFile open their dialogs through these
    // two members.
    FFolderBrowser = [](QWidget* aBrowserParent, const QString& aTitle, const QString& aStart) {
        return QFileDialog::getExistingDirectory(aBrowserParent, aTitle, aStart);
    };
    FFilePicker = [](QWidget* aPickerParent, const QString& aTitle, const QString& aStart,
                     const QString& aFilter) {
        return QFileDialog::getOpenFileName(aPickerParent, aTitle, aStart, aFilter);
    };
    // At store time each frame writes its values into the camera with its index in the config
    // being stored; a frame whose index has no camera there is skipped.
    FEdit.setCameraStore([this](TqelServerConfig& aStored) {
        for (TqelDomeSettingsFrame* frame : FDomeSettingsFrames) {
            const std::shared_ptr<TqelCameraSettings> camera =
                aStored.GetCamera(frame->CameraIndex());
            if (camera)
                frame->SaveSettings(*camera);
        }
    });
    // Loaded before any page is built, because each bound control takes its first value from
    // FEdit.V when it is created.
    FEdit.Load();

    setWindowTitle(Translate("Server settings"));
    setSizeGripEnabled(true);
    FPages = new QTabWidget(this);
    FPages->addTab(BuildGeneralPage(), Translate("General"));
    FPages->addTab(BuildCamerasPage(), Translate("Cameras"));
    FPages->addTab(BuildPitchPage(), Translate("Measurement pitch"));
    FPages->addTab(BuildPowerControlPage(), Translate("Powercontrol"));
    FPages->addTab(BuildRecordingServerPage(), Translate("RecordingServer"));
    FPages->addTab(BuildBallTrackingPage(), Translate("Balltracking servers"));
    FPages->addTab(BuildOtherPage(), Translate("Other"));
    // The pg constants used below are tab indexes, so they depend on the order of the addTab calls
    // above.
    FPages->setCurrentIndex(pgGeneral);

    auto* buttons = new QDialogButtonBox(this);
    FOkButton = buttons->addButton(Translate("OK"), QDialogButtonBox::AcceptRole);
    FCancelButton = buttons->addButton(Translate("Cancel"), QDialogButtonBox::RejectRole);
    FOkButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addWidget(buttons);
    resize(kClientWidth, kClientHeight);
    // Must precede CreateCameraFrames, which hands the frames the field line and area names loaded
    // here; CreateCameraFrames also needs FPitchPage and FCameraFrameHost, made by the page
    // builders.
    LoadFieldDefinitions();
    CreateCameraFrames(FEdit.V.CameraCount.Value());
    LoadDatabaseGroup();
    // Runs only after every page exists, because it touches controls on the General page and tabs
    // of several pages.
    ShowRules();
    FPitchPage->Refresh();
    // Edits of the power-control and ball-tracking grids reach the pitch page when it is shown.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int anIndex) {
        // Other tabs need nothing when shown; only the pitch page is brought up to date with the
        // edit.
        if (anIndex != pgPitch)
            return;
        FEdit.PitchPageShown();
        FPitchPage->Refresh();
    });
}

TqelServerConfigDialog::~TqelServerConfigDialog() = default;

int TqelServerConfigDialog::Execute(TQelvaniServerMainForm* aRoot) {
    // The dialog edits the global server config and is parented to whichever window is active.
    TqelServerConfigDialog dialog(*ServerConfig(), QApplication::activeWindow());
    if (aRoot) {
        // Without a main form the edit gets no activated pitch and no log handler.
        dialog.Edit().setActivatedPitch(aRoot->ActivatedField());
        dialog.Edit().setLog([aRoot](const QString& aText) { aRoot->LogServerMessage(aText); });
    }
    // Returns QDialog::Accepted or Rejected as exec gives it.
    return dialog.exec();
}

// Reached for OK, Cancel and the window's close button alike; only an accepted result is checked
// and stored.
void TqelServerConfigDialog::done(int aResult) {
    if (aResult == QDialog::Accepted) {
        // A refused entry keeps the dialog open on it, with the operator's other edits.
        if (!FEdit.PitchValuesAcceptable()) {
            FPages->setCurrentIndex(pgPitch);
            FPitchPage->Refresh();
            return;
        }
        // A failed write still closes the dialog with Accepted, after the message.
        try {
            FEdit.Store();
        } catch (const std::exception& e) {
            // The values are applied; only the file could not be written.
            qel::Dialogs().Message(
                qel::MessageKind::Error, Translate("qelServer"),
                Translate("The settings could not be saved: %1").arg(qel::DescribeException(e)),
                qel::mbOK, qel::mbOK);
        }
    }
    QDialog::done(aResult);
}

// ---- Bound controls

QCheckBox* TqelServerConfigDialog::AddCheck(QFormLayout* aLayout, const char* aCaption,
                                            bool& aValue) {
    // The handler keeps a reference to aValue, so the field must live as long as the control;
    // every caller passes a field of FEdit.V.
    auto* box = new QCheckBox(Translate(aCaption));
    box->setChecked(aValue);
    // Each toggle writes the field first and then lets ShowRules show what it changes.
    connect(box, &QCheckBox::toggled, this, [this, &aValue](bool aChecked) {
        aValue = aChecked;
        ShowRules();
    });
    aLayout->addRow(box);
    return box;
}

QSpinBox* TqelServerConfigDialog::AddNumber(QFormLayout* aLayout, const char* aCaption,
                                            qel::BoundedNumber& aValue, const QString& aSuffix) {
    auto* box = new QSpinBox;
    // The spin box keeps values inside the BoundedNumber's range, so setValue only gets numbers
    // from Minimum to Maximum.
    box->setRange(aValue.Minimum(), aValue.Maximum());
    box->setSingleStep(aValue.Step());
    box->setSuffix(aSuffix);
    box->setValue(aValue.Value());
    // Fires for each step and each typed change, so the field and the rules follow as the operator
    // types.
    connect(box, &QSpinBox::valueChanged, this, [this, &aValue](int aNumber) {
        aValue.setValue(aNumber);
        ShowRules();
    });
    aLayout->addRow(Translate(aCaption), box);
    return box;
}

QLineEdit* TqelServerConfigDialog::AddText(QFormLayout* aLayout, const char* aCaption,
                                           QString& aValue, bool aMasked) {
    // Text edits write their field on every keystroke but, unlike checks and numbers, do not call
    // ShowRules.
    auto* edit = new QLineEdit(aValue);
    if (aMasked)
        edit->setEchoMode(QLineEdit::Password);
    connect(edit, &QLineEdit::textChanged, this,
            [&aValue](const QString& aText) { aValue = aText; });
    aLayout->addRow(Translate(aCaption), edit);
    return edit;
}

QLineEdit* TqelServerConfigDialog::AddFolder(QFormLayout* aLayout, const char* aCaption,
                                             QString& aValue, const char* aTitle) {
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // The field follows typing and browsing alike, since setText from BrowseFolder also emits
    // textChanged.
    auto* edit = new QLineEdit(aValue, row);
    auto* button = new QPushButton(QStringLiteral("..."), row);
    // The object name lets the button be found by name; its width is capped so the edit takes the
    // room.
    button->setObjectName(QStringLiteral("browse"));
    button->setMaximumWidth(kBrowseButtonWidth);
    rowLayout->addWidget(edit, 1);
    rowLayout->addWidget(button);
    connect(edit, &QLineEdit::textChanged, this,
            [&aValue](const QString& aText) { aValue = aText; });
    // Translated once here; the lambda keeps the translated title.
    const QString title = Translate(aTitle);
    connect(button, &QPushButton::clicked, this,
            [this, edit, title] { BrowseFolder(edit, title); });
    aLayout->addRow(Translate(aCaption), row);
    return edit;
}

void TqelServerConfigDialog::BrowseFolder(QLineEdit* anEdit, const QString& aTitle) {
    // The dialog starts at the edit's current text; a cancelled dialog gives an empty string and
    // the edit keeps its text.
    const QString chosen = FFolderBrowser(this, aTitle, anEdit->text());
    if (!chosen.isEmpty())
        anEdit->setText(chosen);
}

// ---- Pages

QWidget* TqelServerConfigDialog::BuildGeneralPage() {
    // Two columns of equal stretch: database and general settings on the left, the remote-control
    // and DomeControl groups on the right.
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    qel::ServerConfigEdit::Values& v = FEdit.V;
    QFormLayout* form = nullptr;

    // Built empty here; LoadDatabaseGroup fills it later in the constructor.
    left->addWidget(BuildDatabaseGroup());

    QGroupBox* general = ConfigGroup("General server settings", form);
    AddCheck(form, "Show Telemetry as heartbeat", v.ShowTelemetryAsHosand);
    AddCheck(form, "Telemetry uses an ID", v.Accelerometer);
    // Kept so that ShowRules can enable or disable it.
    FFieldSelectionRequired =
        AddCheck(form, "Measurement pitch selection required", v.FieldSelectionRequired);
    // Connected after AddCheck's own handler, and Qt calls slots in connection order, so the field
    // is already written when the edit is told.
    connect(FFieldSelectionRequired, &QCheckBox::toggled, this, [this] {
        FEdit.FieldSelectionRequiredChanged();
        FPitchPage->Refresh();
    });
    AddCheck(form, "Auto start qelVideo on startup", v.AutoStartVideo);
    AddFolder(form, "Video directory", v.VideoDir, "Select video directory");
    AddCheck(form, "Enable remote control Abatec server", v.EnableRemoteControl);
    // ServerPort is held as text; a value that is not a number reads as 0 and is written back as
    // decimal digits.
    auto* port = new QSpinBox;
    port->setRange(0, 65535);
    port->setValue(v.ServerPort.toInt());
    connect(port, &QSpinBox::valueChanged, this,
            [&v](int aPort) { v.ServerPort = QString::number(aPort); });
    form->addRow(Translate("Port number sending TCP messages"), port);
    // Hidden but still bound, so its field is read and written like any other.
    QCheckBox* hosand = AddCheck(form, "Hosand modules in system", v.HosandModulesInSystem);
    hosand->setVisible(false);
    AddCheck(form, "Clean up video files after recording (Client needs to copy files on attach!!!)",
             v.CleanupVideo);
    FDomeControlEnabled = AddCheck(form, "Enable DomeControl Server", v.DomeControlEnabled);
    AddFolder(form, "DomeControl", v.DomeControlDirectory, "Select domecontrol program directory");
    AddCheck(form, "3D", v.LPMTransponder3D);
    // Kept by name so it can be found; its value is the number of camera frames.
    QSpinBox* cameraCount = AddNumber(form, "Number of camera's", v.CameraCount);
    cameraCount->setObjectName(QStringLiteral("cameraCount"));
    // AddCheck's handler of AddNumber runs first and writes CameraCount, so this rebuild reads the
    // new count; every change rebuilds all frames.
    connect(cameraCount, &QSpinBox::valueChanged, this,
            [this] { CreateCameraFrames(FEdit.V.CameraCount.Value()); });
    AddCheck(form, "Delete LPM-files after recording", v.CleanupLPMFiles);
    FAutoActivate =
        AddCheck(form, "Auto activate default preparation", v.AutoActivateDefaultPreparation);
    FRecordingBy = new QComboBox;
    FRecordingBy->setObjectName(QStringLiteral("recordingBy"));
    // TranslateLater marks the captions for translation and Translate translates each when it is
    // added; the item index is cast to TqelRecordingBy below, so the order must match that type.
    for (const char* choice :
         {TranslateLater("None"), TranslateLater("DomeControl"), TranslateLater("qelServer"),
          TranslateLater("Recording server"), TranslateLater("GameOn")})
        FRecordingBy->addItem(Translate(choice));
    // Set before the handler is connected, so showing the stored choice does not count as a
    // change.
    FRecordingBy->setCurrentIndex(v.RecordingBy);
    connect(FRecordingBy, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        // A combo that is cleared reports -1, which has no TqelRecordingBy and is ignored.
        if (anIndex < 0)
            return;
        FEdit.ChooseRecordingBy(static_cast<TqelRecordingBy>(anIndex));
        // ShowRules then sets this combo and the DomeControl check from the edit's values again.
        ShowRules();
    });
    form->addRow(Translate("Video Recording by"), FRecordingBy);
    AddCheck(form, "All clients can be main", v.AllClientsCanBeMain);
    AddCheck(form, "Store data.log after measurment", v.LPMStoreDataLog);
    left->addWidget(general);
    left->addStretch(1);

    // Kept so that ShowRules can show or hide the group.
    FRemoteControlGroup = ConfigGroup("Remote control Abatecserver settings", form);
    AddNumber(form, "TP Pause Time", v.LPMPauseTimeInMS, QStringLiteral(" msec"));
    AddNumber(form, "TP minimal off field distance", v.LPMTPOffFieldMM, QStringLiteral(" mm"));
    AddNumber(form, "TP minimal in field distance", v.LPMTPInFieldMM, QStringLiteral(" mm"));
    AddNumber(form, "TP min off field time", v.LPMTPOffFieldTimeMS, QStringLiteral(" msec"));
    AddCheck(form, "Log Communication", v.LogCommunication);
    right->addWidget(FRemoteControlGroup);

    // Also kept for ShowRules, which shows it only when the edit says so.
    FDomeControlGroup = ConfigGroup("DomeControl settings", form);
    AddText(form, "IP DomeControl Server", v.DomeControlServerIP);
    AddNumber(form, "Port number", v.DomeControlServerPort);
    right->addWidget(FDomeControlGroup);
    right->addStretch(1);
    return page;
}

QWidget* TqelServerConfigDialog::BuildCamerasPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* groups = new QHBoxLayout;
    layout->addLayout(groups);
    qel::ServerConfigEdit::Values& v = FEdit.V;
    QFormLayout* form = nullptr;

    QGroupBox* general = ConfigGroup("General camera settings", form);
    AddNumber(form, "Position sensitivity", v.PositionSensitivity, QStringLiteral(" %"));
    // A plain double spin box, since the height is a double in V and not a BoundedNumber; its
    // range is 0 to 100 metres.
    auto* height = new QDoubleSpinBox;
    // Three decimals, so that a stored height comes back to the millimetre.
    height->setDecimals(3);
    height->setSingleStep(0.1);
    height->setRange(0.0, 100.0);
    height->setSuffix(QStringLiteral(" m"));
    height->setValue(v.TransponderHeightInM);
    connect(height, &QDoubleSpinBox::valueChanged, this,
            [&v](double aMetres) { v.TransponderHeightInM = aMetres; });
    form->addRow(Translate("Transponder Height"), height);
    AddCheck(form, "Send Position data", v.SendPositionData);
    // Starts empty; LoadFieldDefinitions fills it under a signal blocker so that filling is not
    // taken as a choice.
    FFieldDefinition = new QComboBox;
    FFieldDefinition->setObjectName(QStringLiteral("fieldDefinition"));
    connect(FFieldDefinition, &QComboBox::currentTextChanged, this,
            [this](const QString& aName) { FieldDefinitionChosen(aName); });
    form->addRow(Translate("Field definition"), FFieldDefinition);
    QCheckBox* autoFollow = AddCheck(form, "Auto Select Following", v.AutoSelectFollowing);
    autoFollow->setObjectName(QStringLiteral("autoSelectFollowing"));
    // Runs after AddCheck's handler has written the field and passes the state to every existing
    // frame; frames made later get it in CreateCameraFrames.
    connect(autoFollow, &QCheckBox::toggled, this, [this](bool aChecked) {
        for (TqelDomeSettingsFrame* frame : FDomeSettingsFrames)
            frame->setAutoFollowing(aChecked);
    });
    groups->addWidget(general);

    QGroupBox* ip = ConfigGroup("IP Controlled Camera", form);
    AddNumber(form, "Position offset", v.PositionOffsetIP, QStringLiteral(" ms"));
    AddNumber(form, "Interval", v.PositionIntervalIP, QStringLiteral(" ms"));
    groups->addWidget(ip);

    QGroupBox* serial = ConfigGroup("Serial Controlled Camera", form);
    AddNumber(form, "Position offset", v.PositionOffsetCOM, QStringLiteral(" ms"));
    AddNumber(form, "Interval", v.PositionIntervalCOM, QStringLiteral(" ms"));
    AddCheck(form, "Use single comport", v.UseSingleComPort);
    // The stored port is added to the list even when it is not present now, as AddPortList does.
    AddPortList(form, "Com port", v.SingleComPort)->setObjectName(QStringLiteral("singleComPort"));
    groups->addWidget(serial);

    // The frames sit side by side in a resizable scroll area; the trailing stretch keeps them to
    // the left, and CreateCameraFrames inserts each frame before it.
    auto* frames = new QScrollArea;
    frames->setObjectName(QStringLiteral("cameraFrames"));
    frames->setWidgetResizable(true);
    FCameraFrameHost = new QWidget;
    auto* row = new QHBoxLayout(FCameraFrameHost);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCameraFrameGap);
    row->addStretch(1);
    frames->setWidget(FCameraFrameHost);
    layout->addWidget(frames, 1);
    return page;
}

QWidget* TqelServerConfigDialog::BuildPitchPage() {
    // Folder buttons of the pitch page go through BrowseFolder and so through FFolderBrowser.
    FPitchPage = new qel::PitchSettingsPage(
        FEdit, [this](QLineEdit* anEdit, const QString& aTitle) { BrowseFolder(anEdit, aTitle); });
    FPitchPage->setObjectName(QStringLiteral("pitchPage"));
    // A rule change on the pitch page shows and hides controls on other pages.
    FPitchPage->setOnRulesChanged([this] { ShowRules(); });
    return FPitchPage;
}

QWidget* TqelServerConfigDialog::BuildPowerControlPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Six columns; the line order follows the edit's display order, not the record order.
    FPowerGrid = new QTableWidget(0, 6, page);
    FPowerGrid->setHorizontalHeaderLabels({Translate("Devicename (Must be unique)"),
                                           Translate("Hostname (or IP)"), Translate("PortNumber"),
                                           Translate("Admin password"), Translate("User password"),
                                           Translate("OV.html")});
    // Only the last header gets a tooltip; it explains the check column.
    FPowerGrid->horizontalHeaderItem(5)->setToolTip(Translate("ov.html is switching page"));
    FPowerGrid->horizontalHeader()->setStretchLastSection(true);
    // Ports in this grid are limited to 1..4 when edited; passwords in columns 3 and 4 are masked.
    FPowerGrid->setItemDelegateForColumn(2, new ConfigRangeDelegate(1, 4, FPowerGrid));
    FPowerGrid->setItemDelegateForColumn(3, new ConfigMaskedDelegate(FPowerGrid));
    FPowerGrid->setItemDelegateForColumn(4, new ConfigMaskedDelegate(FPowerGrid));
    // itemChanged also fires while FillPowerGrid sets items; FFilling keeps those from being
    // written back.
    connect(FPowerGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* anItem) {
        if (!FFilling)
            PowerCellChanged(anItem->row());
    });
    layout->addWidget(FPowerGrid, 1);
    AddGridButtons(
        layout, FPowerGrid, [this] { FEdit.AddPowerRow(); },
        [this](int aRow) {
            // The record index is read from column 0's UserRole, because grid lines are in display
            // order and not in record order.
            FEdit.DeletePowerRow(FPowerGrid->item(aRow, 0)->data(Qt::UserRole).toInt());
        },
        [this] { FillPowerGrid(); });
    FillPowerGrid();
    return page;
}

QHBoxLayout* TqelServerConfigDialog::AddGridButtons(QVBoxLayout* aLayout, QTableWidget* aGrid,
                                                    const std::function<void()>& anAdd,
                                                    const std::function<void(int)>& aDelete,
                                                    const std::function<void()>& aFill) {
    // After Add or Delete the whole grid is rebuilt through aFill, so it never holds lines the
    // edit does not have.
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(Translate("Add"));
    auto* remove = new QPushButton(Translate("Delete"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    // The row is returned so callers can add buttons; the ball-tracking page inserts one at index
    // 2, after Add and Delete and before the stretch.
    aLayout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [anAdd, aFill] {
        anAdd();
        aFill();
    });
    connect(remove, &QPushButton::clicked, this, [aGrid, aDelete, aFill] {
        // Without a current line the Delete button does nothing.
        const int row = aGrid->currentRow();
        if (row < 0)
            return;
        aDelete(row);
        aFill();
    });
    return buttons;
}

void TqelServerConfigDialog::FillPowerGrid() {
    // Set for the whole refill, so every setItem here is shown without being written back.
    FFilling = true;
    const auto& rows = FEdit.PowerRows();
    // The row count comes from the records, so the display order is expected to name each record
    // once.
    FPowerGrid->setRowCount(static_cast<int>(rows.size()));
    int line = 0;
    for (const int record : FEdit.PowerRowDisplayOrder()) {
        const qel::PowerControlRow& row = rows[static_cast<size_t>(record)];
        QTableWidgetItem* name = ConfigTextItem(row.DeviceName);
        name->setData(Qt::UserRole, record);
        FPowerGrid->setItem(line, 0, name);
        FPowerGrid->setItem(line, 1, ConfigTextItem(row.IPAddress));
        FPowerGrid->setItem(line, 2, ConfigNumberItem(row.PortNumber));
        FPowerGrid->setItem(line, 3, ConfigTextItem(row.AdminPassword));
        FPowerGrid->setItem(line, 4, ConfigTextItem(row.UserPassword));
        FPowerGrid->setItem(line, 5, ConfigCheckItem(row.UseOVhtml));
        ++line;
    }
    // Widths are taken from the new contents, the last column stretching to fill the rest.
    FPowerGrid->resizeColumnsToContents();
    FFilling = false;
}

// Rebuilds the whole record from the line's six cells, not only from the cell that changed, and
// writes it under the record index kept in column 0.
void TqelServerConfigDialog::PowerCellChanged(int aRow) {
    const QTableWidgetItem* name = FPowerGrid->item(aRow, 0);
    // A line without its column 0 item has no record index and is left alone.
    if (!name)
        return;
    const int record = name->data(Qt::UserRole).toInt();
    qel::PowerControlRow row;
    row.DeviceName = ConfigCellText(FPowerGrid, aRow, 0);
    row.IPAddress = ConfigCellText(FPowerGrid, aRow, 1);
    // A port cell that is empty or not a number becomes 0.
    row.PortNumber = ConfigCellText(FPowerGrid, aRow, 2).toInt();
    row.AdminPassword = ConfigCellText(FPowerGrid, aRow, 3);
    row.UserPassword = ConfigCellText(FPowerGrid, aRow, 4);
    row.UseOVhtml = ConfigCellChecked(FPowerGrid, aRow, 5);
    // Compared before setPowerRow, since afterwards the stored name equals the new one.
    const bool renamed =
        row.DeviceName != FEdit.PowerRows()[static_cast<size_t>(record)].DeviceName;
    FEdit.setPowerRow(record, row);
    // Kept sorted by name; refilled after the edit has ended.
    if (renamed)
        QTimer::singleShot(0, this, [this] { FillPowerGrid(); });
}

QWidget* TqelServerConfigDialog::BuildRecordingServerPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    qel::ServerConfigEdit::Values& v = FEdit.V;
    QFormLayout* form = nullptr;

    // ConfigGroup hands back each group's layout through form, so the rows below go into the group
    // just added.
    layout->addWidget(ConfigGroup("Connection settings", form));
    AddText(form, "IP Recording Server", v.RecordingServerIPAddess);
    AddNumber(form, "Port number", v.RecordingServerPortNumber);

    layout->addWidget(ConfigGroup("Drive mount", form));
    AddText(form, "UNC Path", v.RecordingServerUNCPath);
    AddText(form, "Username", v.RecordingServerUNCUsername);
    // Masked: the password shows as dots but is stored as typed.
    AddText(form, "Password", v.RecordingServerUNCPassword, true);
    AddCheck(form, "Mount Drive", v.RecordingServerUNCMount);

    layout->addWidget(ConfigGroup("Video directories (Path to be found by RecorderServer)", form));
    AddText(form, "Recording directory", v.RecordingServerRecordingDir);
    AddText(form, "Temp directory", v.RecordingServerTempDir)
        ->setToolTip(Translate("Used to place the in between files after cutting"));
    AddText(form, "Export directory", v.RecordingServerExportDir)
        ->setToolTip(Translate("Location where clips are stored"));
    AddCheck(form, "Delete temporary files", v.RecordingServerDeleteTemp);
    AddCheck(form, "Create sub directories based on recording starttime",
             v.RecordingServerCreateSubDirs);
    // The stretch keeps the groups at the top of the page.
    layout->addStretch(1);
    return page;
}

QWidget* TqelServerConfigDialog::BuildBallTrackingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    qel::ServerConfigEdit::Values& v = FEdit.V;
    auto* paths = new QFormLayout;
    layout->addLayout(paths);

    // Built by hand rather than with AddFolder, because the tool is a file picked with
    // QFileDialog::getOpenFileName directly.
    auto* toolRow = new QWidget;
    auto* toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    auto* tool = new QLineEdit(v.BallTrackingPostProcessingTool, toolRow);
    auto* pickTool = new QPushButton(QStringLiteral("..."), toolRow);
    pickTool->setMaximumWidth(kBrowseButtonWidth);
    toolLayout->addWidget(tool, 1);
    toolLayout->addWidget(pickTool);
    connect(tool, &QLineEdit::textChanged, this,
            [&v](const QString& aText) { v.BallTrackingPostProcessingTool = aText; });
    connect(pickTool, &QPushButton::clicked, this, [this, tool] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, Translate("Select post processing tool"), tool->text(),
            Translate("Applications (*.exe);;All files (*)"));
        // A cancelled pick gives an empty string and the tool path stays.
        if (!chosen.isEmpty())
            tool->setText(chosen);
    });
    paths->addRow(Translate("Post processing tool"), toolRow);
    AddFolder(paths, "Output location", v.BallTrackingPostProcessingLocation,
              "Select output location postprocessing tool");

    // Ports in this grid may be edited from 0 to 65535.
    FBallTrackingGrid = new QTableWidget(0, 6, page);
    FBallTrackingGrid->setHorizontalHeaderLabels(
        {Translate("ID"), Translate("Description"), Translate("IP Address"), Translate("PortNr"),
         Translate("Record ball data"), Translate("LPP location")});
    FBallTrackingGrid->horizontalHeader()->setStretchLastSection(true);
    FBallTrackingGrid->setItemDelegateForColumn(
        3, new ConfigRangeDelegate(0, 65535, FBallTrackingGrid));
    // Guarded by FFilling like the power grid, so refills are not written back.
    connect(FBallTrackingGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* anItem) {
        if (!FFilling)
            BallTrackingCellChanged(anItem->row());
    });
    layout->addWidget(FBallTrackingGrid, 1);

    QHBoxLayout* buttons = AddGridButtons(
        layout, FBallTrackingGrid, [this] { FEdit.AddBallTrackingRow(); },
        [this](int aRow) { FEdit.DeleteBallTrackingRow(aRow); },
        [this] { FillBallTrackingGrid(); });
    auto* lpp = new QPushButton(Translate("LPP location") + QStringLiteral("..."), page);
    // Index 2 places it after Add and Delete and before the stretch.
    buttons->insertWidget(2, lpp);
    connect(lpp, &QPushButton::clicked, this, [this] {
        // Needs a chosen line; without one the button does nothing.
        const int row = FBallTrackingGrid->currentRow();
        if (row < 0)
            return;
        const QString chosen =
            FFolderBrowser(this, Translate("Select balltracking LPP-file location"),
                           ConfigCellText(FBallTrackingGrid, row, 5));
        if (!chosen.isEmpty())
            FBallTrackingGrid->item(row, 5)->setText(chosen);
    });
    FillBallTrackingGrid();
    return page;
}

void TqelServerConfigDialog::FillBallTrackingGrid() {
    // Unlike the power grid, line n shows record n, with no separate display order.
    FFilling = true;
    const auto& rows = FEdit.BallTrackingRows();
    FBallTrackingGrid->setRowCount(static_cast<int>(rows.size()));
    for (int line = 0; line < static_cast<int>(rows.size()); ++line) {
        const qel::BallTrackingRow& row = rows[static_cast<size_t>(line)];
        QTableWidgetItem* id = ConfigNumberItem(row.ID);
        // Without ItemIsEditable the ID can be selected but not changed.
        id->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        FBallTrackingGrid->setItem(line, 0, id);
        FBallTrackingGrid->setItem(line, 1, ConfigTextItem(row.Description));
        FBallTrackingGrid->setItem(line, 2, ConfigTextItem(row.IPAddress));
        FBallTrackingGrid->setItem(line, 3, ConfigNumberItem(row.PortNr));
        FBallTrackingGrid->setItem(line, 4, ConfigCheckItem(row.RecordBallData));
        FBallTrackingGrid->setItem(line, 5, ConfigTextItem(row.LPPLocation));
    }
    FBallTrackingGrid->resizeColumnsToContents();
    FFilling = false;
}

void TqelServerConfigDialog::BallTrackingCellChanged(int aRow) {
    // The ID cell is read-only and is not read back here; the record is written under the line
    // index, which equals the record index.
    qel::BallTrackingRow row;
    row.Description = ConfigCellText(FBallTrackingGrid, aRow, 1);
    row.IPAddress = ConfigCellText(FBallTrackingGrid, aRow, 2);
    // A port cell that is empty or not a number becomes 0.
    row.PortNr = ConfigCellText(FBallTrackingGrid, aRow, 3).toInt();
    row.RecordBallData = ConfigCellChecked(FBallTrackingGrid, aRow, 4);
    row.LPPLocation = ConfigCellText(FBallTrackingGrid, aRow, 5);
    FEdit.setBallTrackingRow(aRow, row);
}

QWidget* TqelServerConfigDialog::BuildOtherPage() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    qel::ServerConfigEdit::Values& v = FEdit.V;
    QFormLayout* form = nullptr;

    // ConfigGroup hands back each group's layout through form, so the rows below go into the group
    // just added.
    left->addWidget(ConfigGroup("Other settings", form));
    AddCheck(form, "Create qel-file", v.CreateQelfile);
    AddFolder(form, "Qel-file location", v.QelFileLocation, "Select qel-file directory");
    AddFolder(form, "LPM-file location", v.LPMSavePath, "Select LPM-file directory");
    AddNumber(form, "WebServer listen on port ", v.WebServerInterfacePort);
    // Values and limits come from the BoundedNumber fields, as on the other pages.
    AddNumber(form, "Store Live data every", v.StoreLiveDataInterval, QStringLiteral(" ms"));
    AddText(form, "PosiStage UDP Destination", v.PosiStageNetUDPDestination);
    AddNumber(form, "Predict", v.PosiStageNetPredictTimeMS, QStringLiteral(" ms"));
    AddText(form, "NTP timeserver", v.NTPTimeServer);
    AddText(form, "Qualogy Server", v.QualogyServer);
    left->addStretch(1);

    // Passwords on this column are masked like the recording server's.
    right->addWidget(ConfigGroup("Game-on", form));
    AddFolder(form, "Data directory", v.GameOnDir, "Select Gameon data directory");
    AddText(form, "Game on Host", v.GameonHost);
    AddText(form, "Username", v.GameOnDirUser);
    AddText(form, "password", v.GameOnDirPassword, true);

    right->addWidget(ConfigGroup("SCG Connection", form));
    AddText(form, "UDP Destination", v.SCGUDPDestination);
    AddNumber(form, "Send to Port", v.SCGUDPPort);
    AddText(form, "UDP Local Address", v.SCGUDPLocal);

    right->addWidget(ConfigGroup("Nokia Connection", form));
    AddText(form, "Host", v.NokiaHost);
    AddNumber(form, "Port", v.NokiaPort);
    AddText(form, "Username", v.NokiaUsername);
    AddText(form, "password", v.NokiaPassword, true);

    // Never shown: their values are written back as they were read.
    QGroupBox* users = ConfigGroup("User accounts", form);
    // The check is bound as usual, so its field is read and written back unchanged while hidden.
    AddCheck(form, "Restrict access", v.RestrictAccess);
    users->setVisible(false);
    right->addWidget(users);
    QGroupBox* startSignal = ConfigGroup("Start signal", form);
    // A stored port missing from the list is added, so the hidden value survives unchanged.
    AddPortList(form, "Com port", v.StartSignalComPort)
        ->setObjectName(QStringLiteral("startSignalComPort"));
    AddCheck(form, "Enable start signal detection", v.StartSignalEnabled);
    startSignal->setVisible(false);
    right->addWidget(startSignal);
    right->addStretch(1);
    return page;
}

// ---- Rules

void TqelServerConfigDialog::ShowRules() {
    // Reads only the edit's answers and writes none of its values; it can be called after any
    // change.
    const qel::ServerConfigEdit& e = FEdit;
    FRemoteControlGroup->setVisible(e.RemoteControlGroupVisible());
    FDomeControlGroup->setVisible(e.DomeControlGroupVisible());
    FFieldSelectionRequired->setEnabled(e.FieldSelectionRequiredEnabled());
    FAutoActivate->setEnabled(e.AutoActivateDefaultPreparationEnabled());
    // Tabs are hidden by index, so a hidden tab keeps its controls and their values.
    FPages->setTabVisible(pgPitch, e.PitchPageVisible());
    FPages->setTabVisible(pgRecordingServer, e.RecordingServerPageVisible());
    FPages->setTabVisible(pgPowerControl, e.PowerControlPageVisible());
    FPages->setTabVisible(pgCameras, e.CamerasPageVisible());
    // Values the handlers change.
    const QSignalBlocker recordingBlocker(FRecordingBy);
    // Without the blocker this would call ChooseRecordingBy and ShowRules again from inside
    // ShowRules.
    FRecordingBy->setCurrentIndex(e.V.RecordingBy);
    const QSignalBlocker domeBlocker(FDomeControlEnabled);
    // Without the blocker the toggle would run AddCheck's handler and ShowRules again.
    FDomeControlEnabled->setChecked(e.V.DomeControlEnabled);
}

// ---- Database

QGroupBox* TqelServerConfigDialog::BuildDatabaseGroup() {
    // Placed by hand: the panels share one place, right of the provider.
    auto* group = new QGroupBox(Translate("Database"));
    // Kept by name so the group can be found.
    group->setObjectName(QStringLiteral("databaseGroup"));
    // px scales a design value in pixels to the group's PPI, and place sets a child's geometry
    // from design values.
    const auto px = [group](int aValue) { return qel::ScaleToControlPPI(group, aValue); };
    const auto place = [&px](QWidget* aControl, int aLeft, int aTop, int aWidth, int aHeight) {
        aControl->setGeometry(px(aLeft), px(aTop), px(aWidth), px(aHeight));
    };

    place(new QLabel(Translate("Provider"), group), 8, 17, 165, 18);
    FProvider = new QComboBox(group);
    FProvider->setObjectName(QStringLiteral("provider"));
    FProvider->setEditable(true);
    // The list comes from DatabaseProviderChoices with the machine's SQL Server drivers; the combo
    // is editable, so any provider text can be typed.
    FProvider->addItems(qel::DatabaseProviderChoices(FMachine.SqlServerDrivers));
    place(FProvider, 8, 35, 165, 24);
    // Each change of provider text shows the file panel or the server panel.
    connect(FProvider, &QComboBox::currentTextChanged, this, [this] { ApplyProviderRule(); });
    auto* create = new QPushButton(Translate("create string"), group);
    create->setObjectName(QStringLiteral("createString"));
    place(create, 8, 65, 165, 26);
    connect(create, &QPushButton::clicked, this, [this] { CreateConnectionString(); });
    auto* test = new QPushButton(Translate("Test connection"), group);
    test->setObjectName(QStringLiteral("testConnection"));
    place(test, 8, 95, 165, 26);
    connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });

    // The server and file panels share the same top-left spot; ApplyProviderRule shows only one of
    // them.
    FServerPanel = new QWidget(group);
    FServerPanel->setObjectName(QStringLiteral("serverPanel"));
    place(FServerPanel, 180, 17, 390, 130);
    auto* server = new QFormLayout(FServerPanel);
    server->setContentsMargins(0, 0, 0, 0);
    FServer = new QLineEdit;
    FServer->setObjectName(QStringLiteral("server"));
    FCatalog = new QLineEdit;
    FCatalog->setObjectName(QStringLiteral("catalog"));
    FUserName = new QLineEdit;
    FUserName->setObjectName(QStringLiteral("userName"));
    FPassword = new QLineEdit;
    FPassword->setObjectName(QStringLiteral("password"));
    FPassword->setEchoMode(QLineEdit::Password);
    FTrusted = new QCheckBox(Translate("Trusted"));
    FTrusted->setObjectName(QStringLiteral("trusted"));
    server->addRow(Translate("Server"), FServer);
    server->addRow(Translate("Database"), FCatalog);
    server->addRow(Translate("Username"), FUserName);
    server->addRow(Translate("Password"), FPassword);
    server->addRow(FTrusted);

    FFilePanel = new QWidget(group);
    FFilePanel->setObjectName(QStringLiteral("filePanel"));
    // Placed where the server panel is, only less tall since it has one row.
    place(FFilePanel, 180, 17, 390, 50);
    auto* file = new QFormLayout(FFilePanel);
    file->setContentsMargins(0, 0, 0, 0);
    auto* fileRow = new QHBoxLayout;
    FDatabaseFile = new QLineEdit;
    FDatabaseFile->setObjectName(QStringLiteral("databaseFile"));
    auto* pick = new QPushButton(QStringLiteral("..."));
    pick->setObjectName(QStringLiteral("pickDatabaseFile"));
    pick->setMaximumWidth(kBrowseButtonWidth);
    fileRow->addWidget(FDatabaseFile, 1);
    fileRow->addWidget(pick);
    file->addRow(Translate("Access database file"), fileRow);
    connect(pick, &QPushButton::clicked, this, [this] { PickDatabaseFile(); });

    place(new QLabel(Translate("Database connecton string"), group), 8, 152, 560, 18);
    FConnectionStrings = new QComboBox(group);
    FConnectionStrings->setObjectName(QStringLiteral("connectionString"));
    FConnectionStrings->setEditable(true);
    FConnectionStrings->setToolTip(Translate("If empty a MSAccess 2007 DB connection is used"));
    place(FConnectionStrings, 8, 170, 562, 24);
    // Every change of the text, typed or set by CreateConnectionString, reaches V here.
    connect(FConnectionStrings, &QComboBox::editTextChanged, this,
            [this](const QString& aText) { FEdit.V.DatabaseConnectionString = aText; });
    // The children are placed by hand, so the layout cannot size the group; this minimum keeps
    // them all inside it.
    group->setMinimumSize(px(580), px(204));
    return group;
}

void TqelServerConfigDialog::LoadDatabaseGroup() {
    // The stored string is split into parts to fill the fields; the string itself is shown
    // unchanged.
    const QString current = FEdit.V.DatabaseConnectionString;
    qel::DatabaseConnectionParts parts;
    ParseConnectionString(current, parts.Provider, parts.DataSource, parts.Catalog, parts.UserName,
                          parts.Password, parts.Trusted);
    {
        // clear() would otherwise empty the edit text and write an empty string into V before the
        // current one is set.
        const QSignalBlocker blocker(FConnectionStrings);
        FConnectionStrings->clear();
        FConnectionStrings->addItems(qel::KnownConnectionStrings(FSettings.ClientIni(), current));
        FConnectionStrings->setEditText(current);
    }
    // Changing the provider text runs ApplyProviderRule through its signal; it is called again
    // below for when the text did not change.
    FProvider->setCurrentText(parts.Provider);
    // A file provider's data source goes to the file field and a server's to the server field; the
    // other field is emptied.
    const bool file = qel::IsFileDatabaseProvider(parts.Provider);
    FDatabaseFile->setText(file ? parts.DataSource : QString());
    FServer->setText(file ? QString() : parts.DataSource);
    FCatalog->setText(parts.Catalog);
    FUserName->setText(parts.UserName);
    FPassword->setText(parts.Password);
    FTrusted->setChecked(parts.Trusted);
    ApplyProviderRule();
}

void TqelServerConfigDialog::ApplyProviderRule() {
    // The file panel is shown for a file provider, the server panel for any other text, including
    // an empty one.
    const bool file = qel::IsFileDatabaseProvider(FProvider->currentText());
    FFilePanel->setVisible(file);
    FServerPanel->setVisible(!file);
    QWidget* shown = file ? FFilePanel : FServerPanel;
    const QWidget* group = shown->parentWidget();
    // Both panels are moved to the same scaled spot used in BuildDatabaseGroup.
    shown->move(qel::ScaleToControlPPI(group, 180), qel::ScaleToControlPPI(group, 17));
}

void TqelServerConfigDialog::PickDatabaseFile() {
    const QString provider = FProvider->currentText();
    QString filter;
    // SQLite is matched in any case, a provider text containing "Jet" gets .mdb files, and any
    // other gets .accdb files.
    if (provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) {
        filter = Translate("SQLite database (*.db *.sqlite *.sqlite3);;All files (*)");
    } else if (provider.contains(QStringLiteral("Jet"))) {
        filter = Translate("Access database (*.mdb)");
    } else {
        filter = Translate("Access database (*.accdb)");
    }
    // A relative SQLite file lies beside the program.
    const QString current = qel::ProgramRelativePath(FDatabaseFile->text());
    // The dialog starts at the current file when it exists, otherwise in the program's folder.
    const QString start =
        !current.isEmpty() && QFileInfo(current).isFile() ? current : qel::ExecutableFolder();
    const QString chosen = FFilePicker(this, Translate("Access database file"), start, filter);
    // A cancelled pick gives an empty string and the field keeps its text.
    if (!chosen.isEmpty())
        FDatabaseFile->setText(chosen);
}

void TqelServerConfigDialog::CreateConnectionString() {
    QString dataSource;
    // isHidden is asked rather than isVisible, because isVisible is false while the General tab is
    // not current even for the panel ApplyProviderRule showed.
    if (!FFilePanel->isHidden()) {
        dataSource = FDatabaseFile->text();
        // A file database is built only from the file: server, catalog, user, password and trusted
        // are cleared.
        FServer->clear();
        FCatalog->clear();
        FUserName->clear();
        FPassword->clear();
        FTrusted->setChecked(false);
    } else {
        dataSource = FServer->text();
        // A server database is built without the file field, which is cleared.
        FDatabaseFile->clear();
    }
    const QString connection =
        BuildConnectionString(FProvider->currentText(), dataSource, FCatalog->text(),
                              FUserName->text(), FPassword->text(), FTrusted->isChecked());
    // Setting the edit text writes the new string into V through editTextChanged.
    FConnectionStrings->setEditText(connection);
    // The new string is tried at once and the outcome shown.
    ShowConnectionOutcome(qel::TryDatabaseConnection(connection));
}

void TqelServerConfigDialog::ShowConnectionOutcome(const QString& anError) {
    // An empty error text means the connection worked.
    if (anError.isEmpty()) {
        qel::Dialogs().Message(qel::MessageKind::Information, Translate("qelServer"),
                               Translate("Connected successfull"), qel::mbOK, qel::mbOK);
    } else {
        qel::Dialogs().Message(qel::MessageKind::Error, Translate("qelServer"),
                               qel::Format(Translate("Not connected: %s"), {anError}), qel::mbOK,
                               qel::mbOK);
    }
}

void TqelServerConfigDialog::TestConnection() {
    const QString connection = FConnectionStrings->currentText();
    // Reports as its result a set of outcomes and an error text.
    const qel::DatabaseTestResult result = FMachine.InitializeDatabase(connection);
    // An older database is checked first, so a result that holds both shows the warning instead of
    // success.
    if (result.ConnectResult.contains(dbinitDBOlder)) {
        qel::Dialogs().Message(qel::MessageKind::Warning, Translate("qelServer"), result.ErrorText,
                               qel::mbOK, qel::mbOK);
    } else if (result.ConnectResult.contains(dbinitConneted)) {
        ShowConnectionOutcome(QString());
    } else {
        // A failure without error text is still shown as an error.
        ShowConnectionOutcome(result.ErrorText.isEmpty() ? Translate("Unknown error")
                                                         : result.ErrorText);
    }
    qel::DatabaseConnectionParts parts;
    // A string that does not parse leaves the fields as they are, after the outcome has been
    // shown.
    if (!ParseConnectionString(connection, parts.Provider, parts.DataSource, parts.Catalog,
                               parts.UserName, parts.Password, parts.Trusted)) {
        return;
    }
    FProvider->setCurrentText(parts.Provider);
    // Both data source fields get the value; ApplyProviderRule then shows only the one the
    // provider needs.
    FDatabaseFile->setText(parts.DataSource);
    FServer->setText(parts.DataSource);
    FCatalog->setText(parts.Catalog);
    FUserName->setText(parts.UserName);
    FPassword->setText(parts.Password);
    FTrusted->setChecked(parts.Trusted);
    ApplyProviderRule();
}

// ---- Serial ports

QComboBox* TqelServerConfigDialog::AddPortList(QFormLayout* aLayout, const char* aCaption,
                                               QString& aValue) {
    auto* box = new QComboBox;
    // The ports come from SerialPortChoices of the machine's device folder.
    box->addItems(qel::SerialPortChoices(FMachine.DeviceFolder));
    // A port that is not plugged in now stays the setting.
    if (!aValue.isEmpty() && box->findText(aValue) < 0)
        box->addItem(aValue);
    // With no stored port the combo shows its first port, but the field stays empty until the
    // operator picks one, since the handler is connected only afterwards.
    if (!aValue.isEmpty())
        box->setCurrentText(aValue);
    // Each later change of choice writes the port name into the field.
    connect(box, &QComboBox::currentTextChanged, this,
            [&aValue](const QString& aText) { aValue = aText; });
    aLayout->addRow(Translate(aCaption), box);
    return box;
}

// ---- Cameras

void TqelServerConfigDialog::LoadFieldDefinitions() {
    // The combo lists the field definition files the edit reports.
    const QStringList files = qel::ServerConfigEdit::FieldDefinitionFiles();
    {
        // Blocked, so neither clearing nor filling runs FieldDefinitionChosen.
        const QSignalBlocker blocker(FFieldDefinition);
        FFieldDefinition->clear();
        FFieldDefinition->addItems(files);
        // Matched by file name only, so a stored "dir/name.def" selects "name.def"; no match
        // selects the first file.
        const int chosen = files.indexOf(QFileInfo(FEdit.V.CamFieldDef).fileName());
        FFieldDefinition->setCurrentIndex(chosen >= 0 ? chosen : 0);
    }
    // Without any file the stored name stays.
    if (!files.isEmpty())
        FEdit.V.CamFieldDef = FFieldDefinition->currentText();
    // The frames built next offer the names of the definition shown.
    FEdit.LoadFieldVaruzaNames(FFieldDefinition->currentText());
}

void TqelServerConfigDialog::FieldDefinitionChosen(const QString& aName) {
    // The chosen name is stored and its line and area names loaded before the frames are told.
    FEdit.V.CamFieldDef = aName;
    FEdit.LoadFieldVaruzaNames(aName);
    for (TqelDomeSettingsFrame* frame : FDomeSettingsFrames) {
        // The frames get the same lists again, so they take up the names just loaded.
        frame->AssignFieldLines(&FEdit.FieldLineNames());
        frame->AssignFieldRectangles(&FEdit.FieldAreaNames());
    }
}

void TqelServerConfigDialog::CreateCameraFrames(int aCount) {
    // The frames start from the stored cameras, not from those the running server holds.
    TqelServerConfig stored;
    try {
        stored.load(FSettings.IniFileName());
        stored.LoadCameras(aCount, nullptr);
    } catch (const std::exception& e) {
        Logger().LogMessage(QStringLiteral("Configuration: cameras not read from %1: %2")
                                .arg(FSettings.IniFileName(), qel::DescribeException(e)));
    }

    // The pitch page's camera list follows the same count.
    FPitchPage->setCameraCount(aCount);

    // All frames are deleted and rebuilt, so edits made in the old frames are not carried over;
    // the new ones start from the ini file.
    for (TqelDomeSettingsFrame* frame : FDomeSettingsFrames)
        delete frame;
    FDomeSettingsFrames.clear();
    auto* row = static_cast<QHBoxLayout*>(FCameraFrameHost->layout());
    for (int i = 0; i < aCount; ++i) {
        auto* frame = new TqelDomeSettingsFrame(FCameraFrameHost);
        // The object name carries the camera index, starting at 0.
        frame->setObjectName(QStringLiteral("DomeSettings%1").arg(i));
        const std::shared_ptr<TqelCameraSettings> camera = stored.GetCamera(i);
        frame->Initialize(i, camera.get(), &FEdit.FieldLineNames(), &FEdit.FieldAreaNames());
        // The panel follows "Auto Select Following" for new frames as well.
        frame->setAutoFollowing(FEdit.V.AutoSelectFollowing);
        // Inserted at index i, so frames keep camera order before the trailing stretch.
        row->insertWidget(i, frame);
        FDomeSettingsFrames.push_back(frame);
    }
}

// Only frames whose camera index matches update; an index without a frame changes nothing.
void TqelServerConfigDialog::CameraPositionChanged(int32_t aCameraIndex) {
    for (TqelDomeSettingsFrame* frame : FDomeSettingsFrames) {
        if (frame->CameraIndex() == aCameraIndex)
            frame->UpdatePosition();
    }
}
