/*
 * Builds the pitch page of the server configuration: a selection group (add a pitch, choose the
 * default pitch, allow other pitches), a tab bar of pitches, and the controls of the chosen pitch,
 * all bound to the values held by the ServerConfigEdit. Each bound control registers a lambda in
 * FShowValue that copies its value from the edit into the widget, and connects its change signal
 * to a handler that writes the widget back and calls Changed. Refresh sets FFilling, refills the
 * lists and tabs, runs every FShowValue lambda and then ShowVisibility; every handler returns
 * early while FFilling is set, so filling the widgets never writes back into the edit. The
 * references the lambdas capture point into FEdit, so the edit must outlive the page.
 */
#include "app/ui/pitch_settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/server_config_edit.h"
#include "app/ui/tachymeter_import_form.h"
#include "app/ui/zxy_advanced_settings_form.h"
#include "foundation/translation.h"
#include "platform/format_text.h"

namespace qel {

namespace {

constexpr int kPitchBrowseButtonWidth = 32;
// Six decimals for the GPS degree boxes, and ±180 as the range of both latitude and longitude.
constexpr int kGPSDecimals = 6;
constexpr double kGPSLimit = 180.0;
// Width that leaves room for the device name and the three state buttons in each power row.
constexpr int kPowerStatesMinimumWidth = 240;
constexpr int kCheckListHeight = 70;
constexpr int kPowerStatesHeight = 100;

// The states a pitch gives a power switch, in the order of their buttons.
struct PowerStateChoice {
    const char* Caption;
    int32_t State;
};
// The State values double as the button ids of each row's QButtonGroup, so idClicked hands back
// the state directly.
constexpr PowerStateChoice kPowerStateChoices[] = {
    {TranslateLater("On"), 1}, {TranslateLater("Off"), 0}, {TranslateLater("N/A"), -1}};

// Hands the new group's form layout back through aLayout, so callers can add rows without looking
// it up.
QGroupBox* PitchGroup(const char* aCaption, const char* aName, QFormLayout*& aLayout) {
    auto* group = new QGroupBox(Translate(aCaption));
    group->setObjectName(QString::fromLatin1(aName));
    aLayout = new QFormLayout(group);
    return group;
}

QLabel* WrappedLabel(const char* aText) {
    auto* label = new QLabel(Translate(aText));
    label->setWordWrap(true);
    return label;
}

}  // namespace

// FBrowse may be empty; the browse button then does nothing.
PitchSettingsPage::PitchSettingsPage(ServerConfigEdit& anEdit, FolderBrowse aBrowse,
                                     QWidget* aParent)
    : QWidget(aParent), FEdit(anEdit), FBrowse(std::move(aBrowse)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildSelectionGroup());

    auto* configure = new QGroupBox(Translate("Configure Pitch"), this);
    configure->setObjectName(QStringLiteral("configurePitch"));
    auto* configureLayout = new QVBoxLayout(configure);
    FTabs = new QTabBar(configure);
    FTabs->setObjectName(QStringLiteral("pitchTabs"));
    FTabs->setTabsClosable(true);
    FTabs->setExpanding(false);
    configureLayout->addWidget(FTabs);
    // Adding or removing tabs in FillTabs emits currentChanged; the FFilling check keeps that from
    // selecting another pitch in the edit.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int anIndex) {
        if (FFilling)
            return;
        FEdit.SelectPitchTab(anIndex);
        Refresh();
    });
    connect(FTabs, &QTabBar::tabCloseRequested, this, [this](int anIndex) {
        // The page is refreshed only when the edit reports that it closed the tab.
        if (FEdit.ClosePitchTab(anIndex))
            Refresh();
    });
    FNoPitch = new QLabel(Translate("Please add a \"Measurement pitch\" to the system"), configure);
    FNoPitch->setObjectName(QStringLiteral("noPitch"));
    FNoPitch->setAlignment(Qt::AlignCenter);
    configureLayout->addWidget(FNoPitch);
    configureLayout->addWidget(BuildPitchControls(), 1);
    layout->addWidget(configure, 1);
    // Fills the widgets from the edit once they all exist, since the FShowValue lambdas and lists
    // are registered during the Build calls above.
    Refresh();
}

// ---- Building

QGroupBox* PitchSettingsPage::BuildSelectionGroup() {
    QFormLayout* form = nullptr;
    FSelectionGroup = PitchGroup("Pitch settings", "pitchSettings", form);
    auto* addRow = new QHBoxLayout;
    auto* name = new QLineEdit;
    name->setObjectName(QStringLiteral("pitchName"));
    auto* add = new QPushButton(Translate("Add"));
    add->setObjectName(QStringLiteral("addPitch"));
    addRow->addWidget(name, 1);
    addRow->addWidget(add);
    form->addRow(Translate("Measurement pitch"), addRow);
    // Adds a pitch under whatever the name field holds; the field is not cleared afterwards.
    connect(add, &QPushButton::clicked, this, [this, name] {
        FEdit.AddPitch(name->text());
        Refresh();
    });

    FDefaultPitch = new QComboBox;
    FDefaultPitch->setObjectName(QStringLiteral("defaultPitch"));
    auto* defaultRow = new QHBoxLayout;
    defaultRow->addWidget(FDefaultPitch, 1);
    form->addRow(Translate("Select the default measurement pitch"), defaultRow);
    // The item data is the pitch's FieldID; index -1 (the combo after clear) is ignored.
    connect(FDefaultPitch, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        if (FFilling || anIndex < 0)
            return;
        FEdit.ChooseDefaultPitch(FDefaultPitch->itemData(anIndex).toInt());
        Refresh();
    });

    FCanChange = new QCheckBox(Translate("Can select other pitch"));
    FCanChange->setObjectName(QStringLiteral("canSelectOtherPitch"));
    defaultRow->addWidget(FCanChange);
    // This choice lives in the edit's V values rather than in the pitch values P, so it is
    // reported through PitchCanChangeChanged and FOnRulesChanged instead of Changed.
    connect(FCanChange, &QCheckBox::toggled, this, [this](bool aChecked) {
        if (FFilling)
            return;
        FEdit.V.MeasurementPitchCanChange = aChecked;
        FEdit.PitchCanChangeChanged();
        Refresh();
        if (FOnRulesChanged)
            FOnRulesChanged();
    });
    return FSelectionGroup;
}

QWidget* PitchSettingsPage::BuildPitchControls() {
    PitchValues& p = FEdit.P;
    FPitchControls = new QWidget;
    FPitchControls->setObjectName(QStringLiteral("pitchControls"));
    auto* columns = new QHBoxLayout(FPitchControls);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(right, 1);

    QFormLayout* form = nullptr;
    left->addWidget(PitchGroup("Pitch values", "pitchValues", form));
    auto* fieldID = new QSpinBox;
    fieldID->setObjectName(QStringLiteral("fieldID"));
    // The full int32 range lets any stored field ID show unchanged instead of being clamped; the
    // box is read-only and has no buttons.
    fieldID->setRange(INT32_MIN, INT32_MAX);
    fieldID->setReadOnly(true);
    fieldID->setButtonSymbols(QAbstractSpinBox::NoButtons);
    FShowValue.push_back([fieldID, &p] { fieldID->setValue(p.FieldID); });
    form->addRow(Translate("Field ID"), fieldID);
    FSystem = new QComboBox;
    FSystem->setObjectName(QStringLiteral("system"));
    // One item per system type from mstNone to mstSTSP, with the type as item data; a type whose
    // name is empty gets an empty caption.
    for (int type = mstNone; type <= mstSTSP; ++type) {
        const char* name = SystemTypeName(static_cast<TqelSystemType>(type));
        FSystem->addItem(*name ? Translate(name) : QString(), type);
    }
    FShowValue.push_back([this, &p] {
        FSystem->setCurrentIndex(FSystem->findData(static_cast<int>(p.SystemType)));
    });
    // Choosing a system only updates the edit and the visibility of groups and sheets; no full
    // Refresh runs here.
    connect(FSystem, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        if (FFilling || anIndex < 0)
            return;
        FEdit.ChooseSystemType(static_cast<TqelSystemType>(FSystem->itemData(anIndex).toInt()));
        ShowVisibility();
    });
    form->addRow(Translate("System"), FSystem);

    // The sheets of the systems, chosen by "System" only.
    FSheets = new QStackedWidget;
    FSheets->setObjectName(QStringLiteral("systemSheets"));
    FSheets->addWidget(BuildLPMSheet());
    FSheets->addWidget(BuildZXYSheet());
    FSheets->addWidget(BuildSTSPSheet());
    left->addWidget(FSheets);

    FCamerasGroup = new QGroupBox(Translate("Enabled camera's"));
    FCamerasGroup->setObjectName(QStringLiteral("enabledCameras"));
    auto* cameras = new QVBoxLayout(FCamerasGroup);
    FCameras = new QListWidget(FCamerasGroup);
    FCameras->setMaximumHeight(kCheckListHeight);
    cameras->addWidget(FCameras);
    // setCameraCount fills this list with FFilling set, so its check changes do not reach here;
    // the row is checked against EnabledCameras' size before writing.
    connect(FCameras, &QListWidget::itemChanged, this, [this](QListWidgetItem* anItem) {
        if (FFilling)
            return;
        const auto index = static_cast<size_t>(FCameras->row(anItem));
        if (index < FEdit.P.EnabledCameras.size()) {
            FEdit.P.EnabledCameras[index] = anItem->checkState() == Qt::Checked;
            Changed();
        }
    });
    middle->addWidget(FCamerasGroup);

    FPowerGroup = new QGroupBox(Translate("Powercontrols"));
    FPowerGroup->setObjectName(QStringLiteral("powerControls"));
    auto* power = new QVBoxLayout(FPowerGroup);
    FPowerStates = new QTableWidget(0, 2, FPowerGroup);
    FPowerStates->setObjectName(QStringLiteral("powerStates"));
    FPowerStates->setHorizontalHeaderLabels({Translate("Powercontrol name"), Translate("State")});
    FPowerStates->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    FPowerStates->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Room for the name and the three state buttons.
    FPowerStates->setMinimumWidth(kPowerStatesMinimumWidth);
    FPowerStates->setMaximumHeight(kPowerStatesHeight);
    FPowerStates->verticalHeader()->setVisible(false);
    power->addWidget(FPowerStates);
    middle->addWidget(FPowerGroup);

    FBallTrackingGroup = new QGroupBox(Translate("Balltracking server"));
    FBallTrackingGroup->setObjectName(QStringLiteral("ballTrackingServers"));
    auto* ballTracking = new QVBoxLayout(FBallTrackingGroup);
    FBallTracking = new QListWidget(FBallTrackingGroup);
    FBallTracking->setMaximumHeight(kCheckListHeight);
    ballTracking->addWidget(FBallTracking);
    // Same row-to-index mapping as the camera list, here into BallTracking; FillLists rebuilds the
    // items in the order of that vector, so row i is entry i.
    connect(FBallTracking, &QListWidget::itemChanged, this, [this](QListWidgetItem* anItem) {
        if (FFilling)
            return;
        const auto index = static_cast<size_t>(FBallTracking->row(anItem));
        if (index < FEdit.P.BallTracking.size()) {
            FEdit.P.BallTracking[index].Checked = anItem->checkState() == Qt::Checked;
            Changed();
        }
    });
    middle->addWidget(FBallTrackingGroup);

    QGroupBox* connected = PitchGroup("Connected systems", "connectedSystems", form);
    auto* shown = new QHBoxLayout;
    shown->addWidget(CheckBox("Game On", p.GameOnEnabled));
    shown->addWidget(CheckBox("PosiStageNet", p.PosiStageNetEnabled));
    shown->addWidget(CheckBox("SCG Enabled", p.SCGEnabled));
    form->addRow(shown);
    // Never shown: their values go back as they were read.
    for (auto [caption, value] :
         {std::pair<const char*, bool*>{TranslateLater("Store Livedata"), &p.StoreLiveData},
          {TranslateLater("Nokia Enabled"), &p.NokiaEnabled},
          {TranslateLater("Qualogy Enabled"), &p.QualogyEnabled},
          {TranslateLater("Azure Enabled"), &p.AMQPEnabled}}) {
        // Hidden boxes still get an FShowValue lambda, but the operator cannot toggle them, so
        // their toggled handler never writes and the values stay as read.
        AddCheck(form, caption, *value)->setVisible(false);
    }
    left->addWidget(connected);
    left->addStretch(1);

    // The measurement border and GPS group go into the right column, the on-field border into the
    // middle one; both border groups and the GPS group join FBorderGroups.
    right->addWidget(BuildBorderGroup(
        "Measurement border", "measurementBorder",
        "If a transponder is outside this box it will be check if it is on another pitch",
        p.MeasurementBoxXLeft, p.MeasurementBoxXRight, p.MeasurementBoxYBottom,
        p.MeasurementBoxYTop));
    right->addWidget(BuildGPSGroup());
    right->addStretch(1);
    middle->addWidget(BuildBorderGroup(
        "On field border", "onFieldBorder",
        "If a transponder is outside this box it will be put into pause mode and polled less "
        "frequently",
        p.FieldBoxXLeft, p.FieldBoxXRight, p.FieldBoxYBottom, p.FieldBoxYTop));
    middle->addStretch(1);
    return FPitchControls;
}

QGroupBox* PitchSettingsPage::BuildLPMSheet() {
    PitchValues& p = FEdit.P;
    QFormLayout* form = nullptr;
    QGroupBox* sheet = PitchGroup("Remote control Abatec LPM server settings", "lpmSettings", form);
    AddText(form, "IP Abatec Server", p.IPAbatecServer);
    // These address combos are kept in FAddressLists so FillLists can refresh their suggestions on
    // each Refresh.
    FAddressLists.push_back(AddAddress(form, "IP Control PC", p.IPControlePC));
    FAddressLists.push_back(AddAddress(form, "IP Data Receiver", p.IPDataReceiver));

    auto* folderRow = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* folder = TextEdit(p.AbatecSettingsDirectory);
    folder->setObjectName(QStringLiteral("abatecDirectory"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("browse"));
    browse->setMaximumWidth(kPitchBrowseButtonWidth);
    folderLayout->addWidget(folder, 1);
    folderLayout->addWidget(browse);
    form->addRow(Translate("Location of Abatec LPM Server configurationfiles"), folderRow);
    // The line edit itself is passed to the browse function, together with the dialog caption.
    connect(browse, &QPushButton::clicked, this, [this, folder] {
        if (FBrowse)
            FBrowse(folder, Translate("Select LPM ini-file directory"));
    });

    auto* stationsRow = new QHBoxLayout;
    QSpinBox* stations = NumberBox(p.NumberOfBaseStations);
    stations->setObjectName(QStringLiteral("baseStations"));
    auto* tachymeter = new QPushButton(Translate("Tachymeter"));
    tachymeter->setObjectName(QStringLiteral("tachymeter"));
    // The import gets the current folder text and whether the system is wireless LPM; only a
    // positive count replaces the base-station number, and setting the box then writes
    // NumberOfBaseStations through its own handler, since FFilling is not set.
    connect(tachymeter, &QPushButton::clicked, this, [this, folder, stations, &p] {
        // Owned by the dialog, so that the import tells it of the cameras it moved.
        const int32_t count = TqelTachymeterImportForm::Execute(window(), folder->text(),
                                                                p.SystemType == mstLPMWireless);
        if (count > 0)
            stations->setValue(count);
    });
    stationsRow->addWidget(stations, 1);
    stationsRow->addWidget(tachymeter);
    form->addRow(Translate("# Basestations"), stationsRow);

    FHub = new QComboBox;
    FHub->setObjectName(QStringLiteral("hub"));
    // The item data is the switch name, so the "None" entry writes an empty EPCHUB.
    connect(FHub, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        if (FFilling || anIndex < 0)
            return;
        FEdit.P.EPCHUB = FHub->itemData(anIndex).toString();
        Changed();
    });
    form->addRow(Translate("Powercontrol for HUB"), FHub);
    AddText(form, "LPM directoy on Linux", p.LPMPathLinux);
    AddNumber(form, "Port", p.LPMPort);
    AddNumber(form, "Port number receiving UDP messages", p.UDPListenPort);

    auto* protocol = new QComboBox;
    protocol->setObjectName(QStringLiteral("lpmDataProtocol"));
    protocol->addItem(Translate("Middle data format"), static_cast<int>(dtpMiddleDataFormat));
    protocol->addItem(Translate("Long data format"), static_cast<int>(dtpLongDataFormat));
    protocol->addItem(Translate("Debug data format"), static_cast<int>(dtpDebugDataFormat));
    FShowValue.push_back([protocol, &p] {
        protocol->setCurrentIndex(protocol->findData(static_cast<int>(p.LPMDataProtocol)));
    });
    // The item data is the TlpmDataProtocol value; FShowValue above selects the item by that
    // value.
    connect(protocol, &QComboBox::currentIndexChanged, this, [this, protocol](int anIndex) {
        if (FFilling || anIndex < 0)
            return;
        FEdit.P.LPMDataProtocol =
            static_cast<TlpmDataProtocol>(protocol->itemData(anIndex).toInt());
        Changed();
    });
    form->addRow(Translate("LPM Data protocol"), protocol);
    return sheet;
}

QGroupBox* PitchSettingsPage::BuildZXYSheet() {
    PitchValues& p = FEdit.P;
    QFormLayout* form = nullptr;
    QGroupBox* sheet = PitchGroup("ZXY System settings", "zxySettings", form);
    AddText(form, "IP ZXY", p.ZXYServerIPAddress);
    AddNumber(form, "Data Port", p.ZXYDataPort);
    AddNumber(form, "Control Port", p.ZXYControlPort);
    AddText(form, "Username", p.ZXYUsername);
    AddText(form, "Password", p.ZXYPassword, true);
    // The fields the ZXY server knows, in a window beside the dialog (a new one on each click).
    auto* advanced = new QPushButton(Translate("Advanced settings"));
    advanced->setObjectName(QStringLiteral("zxyAdvanced"));
    // The dialog gets the values currently in the edit, including any unsaved ones typed into this
    // sheet.
    connect(advanced, &QPushButton::clicked, this, [this] {
        const PitchValues& v = FEdit.P;
        TzxyAdvancedServerSettingsForm::Execute(v.ZXYServerIPAddress, v.ZXYControlPort.Value(),
                                                v.ZXYPassword, v.ZXYUsername, window());
    });
    form->addRow(advanced);
    return sheet;
}

QGroupBox* PitchSettingsPage::BuildSTSPSheet() {
    PitchValues& p = FEdit.P;
    QFormLayout* form = nullptr;
    QGroupBox* sheet = PitchGroup("SwissTiming System settings", "stspSettings", form);
    AddText(form, "IP SwissTiming", p.STSPServerIPAddress);
    AddNumber(form, "Port", p.STSPDataPort);
    return sheet;
}

QGroupBox* PitchSettingsPage::BuildBorderGroup(const char* aCaption, const char* aName,
                                               const char* anExplanation, BoundedNumber& aLeft,
                                               BoundedNumber& aRight, BoundedNumber& aBottom,
                                               BoundedNumber& aTop) {
    QFormLayout* form = nullptr;
    QGroupBox* group = PitchGroup(aCaption, aName, form);
    form->addRow(WrappedLabel(anExplanation));
    // Each call adds one row of two spin boxes, from and to, bound to the given values and shown
    // in millimetres with group separators.
    const auto pair = [this, form](const char* aCaption, BoundedNumber& aFrom, BoundedNumber& aTo) {
        auto* row = new QHBoxLayout;
        for (BoundedNumber* value : {&aFrom, &aTo}) {
            QSpinBox* box = NumberBox(*value);
            box->setGroupSeparatorShown(true);
            box->setSuffix(QStringLiteral(" mm"));
            row->addWidget(box, 1);
        }
        form->addRow(Translate(aCaption), row);
    };
    pair(TranslateLater("X left - right"), aLeft, aRight);
    pair(TranslateLater("Y bottom - top"), aBottom, aTop);
    // Kept so ShowVisibility can show or hide all border groups together.
    FBorderGroups.push_back(group);
    return group;
}

QGroupBox* PitchSettingsPage::BuildGPSGroup() {
    PitchValues& p = FEdit.P;
    QFormLayout* form = nullptr;
    QGroupBox* group = PitchGroup("GPS Coordinates", "gpsCoordinates", form);
    form->addRow(WrappedLabel("Most important the Y value in LPM coordinates should be the same"));
    const auto point = [this, form](const char* aCaption, double& aLatitude, double& aLongitude) {
        form->addRow(WrappedLabel(aCaption));
        AddDegrees(form, "Latitude", aLatitude);
        AddDegrees(form, "Longitude", aLongitude);
    };
    point(TranslateLater("GPS Centerpoint (0,0)"), p.GPSZeroPointLat, p.GPSZeroPointLon);
    point(TranslateLater("GPS point on the sideline between the left corner and middle line (-x)"),
          p.GPSPointNegXLat, p.GPSPointNegXLon);
    point(TranslateLater("GPS point on the sideline between the middle line and right corner (+x)"),
          p.GPSPointPosXLat, p.GPSPointPosXLon);
    // The GPS group is listed with the border groups and so is shown or hidden with them.
    FBorderGroups.push_back(group);
    return group;
}

// ---- Bound controls

void PitchSettingsPage::Changed() {
    // Every bound control reports here after writing its value into the edit.
    FEdit.PitchValueChanged();
}

QLineEdit* PitchSettingsPage::AddText(QFormLayout* aLayout, const char* aCaption, QString& aValue,
                                      bool aMasked) {
    QLineEdit* edit = TextEdit(aValue, aMasked);
    aLayout->addRow(Translate(aCaption), edit);
    return edit;
}

QLineEdit* PitchSettingsPage::TextEdit(QString& aValue, bool aMasked) {
    auto* edit = new QLineEdit;
    if (aMasked)
        edit->setEchoMode(QLineEdit::Password);
    // The lambda captures the target by reference, so each Refresh shows what that field of the
    // edit holds at the time.
    FShowValue.push_back([edit, &aValue] { edit->setText(aValue); });
    connect(edit, &QLineEdit::textChanged, this, [this, &aValue](const QString& aText) {
        if (FFilling)
            return;
        aValue = aText;
        Changed();
    });
    return edit;
}

QSpinBox* PitchSettingsPage::AddNumber(QFormLayout* aLayout, const char* aCaption,
                                       BoundedNumber& aValue) {
    QSpinBox* box = NumberBox(aValue);
    aLayout->addRow(Translate(aCaption), box);
    return box;
}

QSpinBox* PitchSettingsPage::NumberBox(BoundedNumber& aValue) {
    auto* box = new QSpinBox;
    // The box takes its limits and step from the BoundedNumber; a stored value outside them would
    // show clamped by QSpinBox.
    box->setRange(aValue.Minimum(), aValue.Maximum());
    box->setSingleStep(aValue.Step());
    FShowValue.push_back([box, &aValue] { box->setValue(aValue.Value()); });
    connect(box, &QSpinBox::valueChanged, this, [this, &aValue](int aNumber) {
        if (FFilling)
            return;
        // Writes through setValue rather than by plain assignment, keeping the value inside the
        // BoundedNumber.
        aValue.setValue(aNumber);
        Changed();
    });
    return box;
}

QCheckBox* PitchSettingsPage::AddCheck(QFormLayout* aLayout, const char* aCaption, bool& aValue) {
    QCheckBox* box = CheckBox(aCaption, aValue);
    aLayout->addRow(box);
    return box;
}

QCheckBox* PitchSettingsPage::CheckBox(const char* aCaption, bool& aValue) {
    auto* box = new QCheckBox(Translate(aCaption));
    FShowValue.push_back([box, &aValue] { box->setChecked(aValue); });
    connect(box, &QCheckBox::toggled, this, [this, &aValue](bool aChecked) {
        if (FFilling)
            return;
        aValue = aChecked;
        Changed();
    });
    return box;
}

QComboBox* PitchSettingsPage::AddAddress(QFormLayout* aLayout, const char* aCaption,
                                         QString& aValue) {
    auto* box = new QComboBox;
    box->setEditable(true);
    // Only the edit text is bound; the drop-down items are suggestions filled in by FillLists.
    FShowValue.push_back([box, &aValue] { box->setEditText(aValue); });
    connect(box, &QComboBox::editTextChanged, this, [this, &aValue](const QString& aText) {
        if (FFilling)
            return;
        aValue = aText;
        Changed();
    });
    aLayout->addRow(Translate(aCaption), box);
    return box;
}

void PitchSettingsPage::AddDegrees(QFormLayout* aLayout, const char* aCaption, double& aValue) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(kGPSDecimals);
    box->setRange(-kGPSLimit, kGPSLimit);
    FShowValue.push_back([box, &aValue] { box->setValue(aValue); });
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, &aValue](double aDegrees) {
        if (FFilling)
            return;
        aValue = aDegrees;
        Changed();
    });
    aLayout->addRow(Translate(aCaption), box);
}

// ---- Showing the edit

void PitchSettingsPage::Refresh() {
    // The old flag is restored rather than cleared, so a Refresh that runs while filling is
    // already under way does not end the guard early.
    const bool filling = FFilling;
    FFilling = true;
    FillTabs();
    FillDefaultPitches();
    FCanChange->setChecked(FEdit.V.MeasurementPitchCanChange);
    // Lists are filled before the values are shown: adding suggestions to an editable combo can
    // change its edit text, and the FShowValue pass then puts the stored address back.
    FillLists();
    for (const auto& show : FShowValue)
        show();
    FFilling = filling;
    // Runs after the guard is lifted; it only shows or hides widgets and writes nothing to the
    // edit.
    ShowVisibility();
}

void PitchSettingsPage::FillTabs() {
    const std::vector<PitchTab>& tabs = FEdit.PitchTabs();
    // Trims surplus tabs from the end, then adds missing ones; for example three tabs and two
    // pitches removes index 2, then retitles tabs 0 and 1 and stores each FieldID as tab data.
    while (FTabs->count() > static_cast<int>(tabs.size()))
        FTabs->removeTab(FTabs->count() - 1);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const int index = static_cast<int>(i);
        if (index >= FTabs->count())
            FTabs->addTab(tabs[i].Caption);
        FTabs->setTabText(index, tabs[i].Caption);
        FTabs->setTabData(index, tabs[i].FieldID);
    }
    FTabs->setCurrentIndex(FEdit.SelectedPitchTab());
}

void PitchSettingsPage::FillDefaultPitches() {
    FDefaultPitch->clear();
    for (const DefaultPitchItem& item : FEdit.DefaultPitchItems())
        FDefaultPitch->addItem(item.Text, item.FieldID);
    // A default pitch ID missing from the items gives index -1, leaving no item selected.
    FDefaultPitch->setCurrentIndex(FDefaultPitch->findData(FEdit.DefaultPitchID()));
}

void PitchSettingsPage::FillLists() {
    for (QComboBox* list : FAddressLists) {
        list->clear();
        list->addItems(FEdit.AddressSuggestions());
    }
    FHub->clear();
    // An empty name is shown as "None" but keeps the empty string as item data.
    for (const QString& name : FEdit.HubChoices())
        FHub->addItem(name.isEmpty() ? Translate("None") : name, name);
    int hub = FHub->findData(FEdit.P.EPCHUB);
    // A switch that is no longer configured still shows as the pitch's.
    if (hub < 0) {
        FHub->addItem(FEdit.P.EPCHUB, FEdit.P.EPCHUB);
        hub = FHub->count() - 1;
    }
    FHub->setCurrentIndex(hub);

    const std::vector<bool>& cameras = FEdit.P.EnabledCameras;
    // Only rows that exist are set; a row beyond the end of EnabledCameras is shown unchecked.
    for (int i = 0; i < FCameras->count(); ++i) {
        const bool checked = static_cast<size_t>(i) < cameras.size() && cameras[i];
        FCameras->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // The ball-tracking list is rebuilt from the pitch's entries each time, with each entry's Tag
    // kept under Qt::UserRole.
    FBallTracking->clear();
    for (const PitchBallTrackingItem& server : FEdit.P.BallTracking) {
        auto* item = new QListWidgetItem(server.Caption, FBallTracking);
        item->setData(Qt::UserRole, server.Tag);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(server.Checked ? Qt::Checked : Qt::Unchecked);
    }
    FillPowerStates();
}

void PitchSettingsPage::FillPowerStates() {
    std::vector<PitchPowerState>& rows = FEdit.P.PowerStates;
    // Rows, name items and button widgets are replaced on every fill, so the row count follows
    // PowerStates exactly.
    FPowerStates->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int line = static_cast<int>(i);
        auto* name = new QTableWidgetItem(rows[i].DeviceName);
        name->setFlags(Qt::ItemIsEnabled);
        FPowerStates->setItem(line, 0, name);
        auto* buttons = new QWidget;
        auto* buttonsLayout = new QHBoxLayout(buttons);
        buttonsLayout->setContentsMargins(2, 0, 2, 0);
        auto* group = new QButtonGroup(buttons);
        for (const PowerStateChoice& choice : kPowerStateChoices) {
            auto* button = new QRadioButton(Translate(choice.Caption), buttons);
            // A state other than 1, 0 or -1 leaves every button of the row unchecked.
            button->setChecked(rows[i].State == choice.State);
            group->addButton(button, choice.State);
            buttonsLayout->addWidget(button);
        }
        // The row index is captured by value and checked against the current size at click time,
        // since PowerStates may have shrunk since the row was built.
        connect(group, &QButtonGroup::idClicked, this, [this, i](int aState) {
            if (FFilling || i >= FEdit.P.PowerStates.size())
                return;
            FEdit.P.PowerStates[i].State = aState;
            Changed();
        });
        FPowerStates->setCellWidget(line, 1, buttons);
    }
}

void PitchSettingsPage::setCameraCount(int aCount) {
    const bool filling = FFilling;
    FFilling = true;
    // The edit is told of the new count before the list is rebuilt from EnabledCameras.
    FEdit.setPitchCameraCount(aCount);
    FCameras->clear();
    // Items are captioned from 1, but read flags from index 0: a count of 3 gives "Camera 1" to
    // "Camera 3" for entries 0 to 2.
    for (int i = 1; i <= aCount; ++i) {
        auto* item = new QListWidgetItem(Format(Translate("Camera %d"), {i}), FCameras);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool checked = FEdit.P.EnabledCameras[static_cast<size_t>(i - 1)];
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // A count of zero hides the whole camera group.
    FCamerasGroup->setVisible(aCount != 0);
    FFilling = filling;
}

void PitchSettingsPage::ShowVisibility() {
    FSelectionGroup->setVisible(FEdit.PitchSettingsGroupVisible());
    // The tab bar shows only when pitch controls show and the edit allows the bar; the "no pitch"
    // label shows exactly when the controls do not.
    FTabs->setVisible(FEdit.PitchControlsVisible() && FEdit.PitchTabBarVisible());
    FPitchControls->setVisible(FEdit.PitchControlsVisible());
    FNoPitch->setVisible(!FEdit.PitchControlsVisible());
    // The cases map onto the stack order set in BuildPitchControls: LPM 0, ZXY 1, STSP 2.
    switch (FEdit.ShownPitchSheet()) {
        case PitchSheet::LPM:
            FSheets->setCurrentIndex(0);
            break;
        case PitchSheet::ZXY:
            FSheets->setCurrentIndex(1);
            break;
        case PitchSheet::STSP:
            FSheets->setCurrentIndex(2);
            break;
    }
    for (QGroupBox* group : FBorderGroups)
        group->setVisible(FEdit.PitchBordersVisible());
    FBallTrackingGroup->setVisible(FEdit.PitchBallTrackingGroupVisible());
    FPowerGroup->setVisible(FEdit.PitchPowerControlsVisible());
}

}  // namespace qel
