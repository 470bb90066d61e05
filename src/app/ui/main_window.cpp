/*
 * Builds the main window once, with the ribbon, the left panel (measurement selection, ball
 * tracking, video server, statistics and camera pages), the transponder and system-state pages and
 * the status bar, and binds each control to the root form. What the window shows is read from the
 * root in ShowView, ShowStatus and ShowCameraPages, which the root's signals trigger; the
 * operator's input goes the other way through lambdas that call the root's handlers. The
 * constructor's order matters: the Build calls create every widget that WireOperatorActions and
 * the signal connections use, and the camera pages are built before their icons and visibility are
 * shown.
 */
#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base_station_rows.h"
#include "app/choice_list.h"
#include "app/main_form.h"
#include "app/ui/camera_selector_edit.h"
#include "app/ui/lpm_maintenance_menu.h"
#include "app/ui/server_config_dialog.h"
#include "app/ui/transponder_grid_view.h"
#include "app/window_placement.h"
#include "cameras/ui/dome_control_panel.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/system/registry_helper.h"
#include "foundation/translation.h"
#include "foundation/ui/gui_utils_module.h"
#include "foundation/ui/log_window.h"
#include "measurement/drivers/measurement_system.h"

namespace qel {

namespace {

// Runs an action on a widget's double click.
class DoubleClickAction : public QObject {
public:
    // The filter object is a child of the widget, so it is deleted together with the widget.
    DoubleClickAction(QWidget* aWidget, std::function<void()> anAction)
        : QObject(aWidget), FAction(std::move(anAction)) {
        aWidget->installEventFilter(this);
    }

protected:
    // A double click is consumed once the action has run, so the widget's own double-click
    // handling never receives it; every other event passes on.
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        if (anEvent->type() == QEvent::MouseButtonDblClick) {
            FAction();
            return true;
        }
        return QObject::eventFilter(aWatched, anEvent);
    }

private:
    std::function<void()> FAction;
};

// The new object has no other owner than the widget it is parented to.
void OnDoubleClick(QWidget* aWidget, std::function<void()> anAction) {
    new DoubleClickAction(aWidget, std::move(anAction));
}

// One bar of the ribbon: its actions as buttons over its caption.
QWidget* RibbonBar(const char* aCaption, const std::vector<QAction*>& anActions, QWidget* aParent) {
    // The object name is the untranslated caption, so it stays the same in every language.
    auto* bar = new QGroupBox(Translate(aCaption), aParent);
    bar->setObjectName(QString::fromLatin1(aCaption));
    auto* layout = new QHBoxLayout(bar);
    // One action may appear in several bars ("Configuration" appears twice); all its buttons share
    // its text, state and trigger.
    for (QAction* action : anActions) {
        auto* button = new QToolButton(bar);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
    }
    // The stretch keeps the buttons packed at the bar's left edge.
    layout->addStretch(1);
    return bar;
}

// The popup opens where the operator asks for the widget's context menu.
void PopupOnRequest(QWidget* aWidget, QMenu* aPopup) {
    // The requested point is in widget coordinates and is mapped to the screen before the popup
    // opens there.
    aWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        aWidget, &QWidget::customContextMenuRequested, aPopup,
        [aWidget, aPopup](const QPoint& anAt) { aPopup->popup(aWidget->mapToGlobal(anAt)); });
}

QString Section() {
    return QString::fromLatin1(MainWindow::kRegistrySection);
}

// The dome image list: 1 connected, 2 not connected, 3 unknown, 4 not available, 5 recording,
// 6 not recording.
std::vector<QIcon> MainWindowDomeImages() {
    // Index 0 is transparent and indices 1 to 6 follow the list above, so the vector's positions
    // are the image indices the root hands out.
    const QColor colors[] = {
        Qt::transparent, Qt::darkGreen,           Qt::red, Qt::gray, Qt::lightGray,
        Qt::darkRed,     QColor(0xE0, 0xA0, 0x00)};
    std::vector<QIcon> images;
    for (const QColor& color : colors) {
        QPixmap pixmap(16, 16);
        pixmap.fill(color);
        images.emplace_back(pixmap);
    }
    return images;
}

// The image list's picture anIndex, replaced only when the index (kept in the label) changes.
void ShowImageIndex(QLabel* aLabel, const QList<QIcon>* aList, int32_t anIndex) {
    // The index last shown is kept as a dynamic property on the label itself, so every label
    // remembers its own index without a separate map.
    static const char* const kIndex = "imageIndex";
    const QVariant shown = aLabel->property(kIndex);
    // The first call finds no property and always draws; later calls with the same index leave the
    // label untouched.
    if (shown.isValid() && shown.toInt() == anIndex)
        return;
    aLabel->setProperty(kIndex, anIndex);
    // The index is recorded even when it is out of range or there is no list, so a repeated bad
    // index does not clear the label again.
    if (!aList || anIndex < 0 || anIndex >= aList->size()) {
        aLabel->clear();
        return;
    }
    // The 16-pixel side is scaled to the label's PPI, and the pixmap is made at the device pixel
    // ratio so it stays sharp on high-DPI screens.
    const int side = ScaleToControlPPI(aLabel, 16);
    aLabel->setPixmap(aList->at(anIndex).pixmap(QSize(side, side), aLabel->devicePixelRatioF()));
}

const QList<QIcon>* ServerConnectionImages() {
    // Without the GUI utilities module this gives nullptr, and ShowImageIndex then clears the
    // label.
    return dmGuiUtils() ? &dmGuiUtils()->imglstServerConnection() : nullptr;
}

// The base-station grid's colours, by the style the rows give each cell.
class BaseStationStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* anOption,
                         const QModelIndex& anIndex) const override {
        // The base fills in text, font and the rest first; only the background is replaced, and
        // None keeps the default.
        QStyledItemDelegate::initStyleOption(anOption, anIndex);
        switch (static_cast<BaseStationStyle>(anIndex.data(BaseStationRows::StyleRole).toInt())) {
            case BaseStationStyle::Error:
                anOption->backgroundBrush = QColor(0xF0, 0x80, 0x80);
                break;
            case BaseStationStyle::Warning:
                anOption->backgroundBrush = QColor(0xF8, 0xD0, 0x60);
                break;
            case BaseStationStyle::LowDB:
                anOption->backgroundBrush = QColor(0xB0, 0xD0, 0xF0);
                break;
            case BaseStationStyle::None:
                break;
        }
    }
};

// Name is the label's object name, through which ShowStatus finds it; Caption is translated when
// the form row is built.
struct StatisticsRow {
    const char* Name;
    const char* Caption;
};

// ShowStatus pairs these rows with its list of statistics values by position, so both must keep
// the same order.
constexpr StatisticsRow kStatisticsRows[] = {
    {"lblSampleFrequency", TranslateLater("Sample frequency")},
    {"lblSignalOK", TranslateLater("Signal OK")},
    {"lblNoReference", TranslateLater("No reference")},
    {"lblNoTransponder", TranslateLater("No transponder")},
    {"lblNotEnoughBaseStations", TranslateLater("Not enough base stations")},
    {"lblAllZero", TranslateLater("All zero")},
    {"lblTooVolatile", TranslateLater("Too volatile")},
    {"lblLPMTimestamp", TranslateLater("LPM timestamp")},
};

}  // namespace

MainWindow::MainWindow(TQelvaniServerMainForm& aRoot, QWidget* aParent)
    : QMainWindow(aParent), FRoot(aRoot) {
    // RunConfiguration calls through this function object; as set here it opens the server
    // configuration dialog and returns its result.
    FConfigurationDialog = [](TQelvaniServerMainForm& aForm) {
        return TqelServerConfigDialog::Execute(&aForm);
    };
    // BuildSelectionGroup also builds the server groups, the statistics group, the camera tab
    // widget and the splitter with both pages; WireOperatorActions needs widgets from these calls
    // and from BuildStatusBar.
    BuildRibbon();
    BuildSelectionGroup();
    BuildStatusBar();
    WireOperatorActions();
    connect(&FRoot, &TQelvaniServerMainForm::ViewChanged, this, &MainWindow::ShowView);
    connect(&FRoot, &TQelvaniServerMainForm::LayoutRestoreRequested, this,
            &MainWindow::RestoreLayout);
    connect(&FRoot, &TQelvaniServerMainForm::LayoutStoreRequested, this, &MainWindow::StoreLayout);
    FDomeImages = MainWindowDomeImages();
    connect(&FRoot, &TQelvaniServerMainForm::CamerasRebuilt, this, &MainWindow::BuildCameraPages);
    connect(&FRoot, &TQelvaniServerMainForm::CameraPagesChanged, this,
            &MainWindow::ShowCameraPages);
    // FCameraPages exists only once BuildSelectionGroup has run.
    connect(FCameraPages, &QTabWidget::currentChanged, &FRoot,
            [this](int anIndex) { FRoot.setActiveCameraPage(anIndex); });
    // The first show reads the root before any of its signals arrive; the camera pages follow once
    // the rest is shown.
    ShowView();
    BuildCameraPages();
    // Runs last, so every child built above, including the camera panels, gets its tooltip as a
    // status tip.
    HintsFromToolTips(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildRibbon() {
    FactConfig = new QAction(Translate("Configuration"), this);
    FactConfig->setObjectName(QStringLiteral("actConfig"));
    FactClose = new QAction(Translate("Close"), this);
    FactClose->setObjectName(QStringLiteral("actClose"));
    FactAbout = new QAction(Translate("About"), this);
    FactAbout->setObjectName(QStringLiteral("actAbout"));
    // "Close" goes through QWidget::close and so through closeEvent and the root's close query.
    connect(FactConfig, &QAction::triggered, this, &MainWindow::RunConfiguration);
    connect(FactClose, &QAction::triggered, this, &QWidget::close);
    connect(FactAbout, &QAction::triggered, &FRoot, [this] { FRoot.OpenProductWebSite(); });

    // The ribbon is a tab widget with a single "LPM" page, placed in a toolbar that cannot be
    // moved.
    FRibbon = new QTabWidget(this);
    auto* page = new QWidget(FRibbon);
    auto* bars = new QHBoxLayout(page);
    bars->setContentsMargins(2, 2, 2, 2);
    bars->addWidget(RibbonBar("Configuration", {FactConfig}, page));
    bars->addWidget(RibbonBar("QuickAccess", {FactConfig, FactClose}, page));
    bars->addWidget(RibbonBar("About", {FactAbout}, page));
    bars->addWidget(RibbonBar("Start", {FactClose}, page));
    bars->addStretch(1);
    FRibbon->addTab(page, Translate("LPM"));
    auto* toolBar = addToolBar(Translate("LPM"));
    toolBar->setObjectName(QStringLiteral("Ribbon"));
    toolBar->setMovable(false);
    toolBar->addWidget(FRibbon);
}

void MainWindow::RunConfiguration() {
    // Modified camera settings are saved before the dialog opens; the configuration is applied
    // only when the dialog is accepted.
    FRoot.SaveModifiedCameraSettings();
    if (FConfigurationDialog(FRoot) == QDialog::Accepted)
        FRoot.ApplyServerConfig();
}

void MainWindow::WireOperatorActions() {
    connect(FRecordButton, &QPushButton::clicked, &FRoot, [this] { FRoot.btnRecordClick(); });
    OnDoubleClick(FAntennaImage, [this] { FRoot.ShowServerLog(); });
    OnDoubleClick(FAbatecImage, [this] { FRoot.ShowMeasurementSystemLog(); });
    OnDoubleClick(FFieldStatusImage, [this] { ShowCurrentSystemLog(); });
    // The panel-0 indicator and its text both open the client addresses.
    for (QLabel* panel0 : {FPanel0Indicator, FPanel0Label})
        OnDoubleClick(panel0, [this] { FRoot.ShowClientAddresses(); });

    // BuildStatisticsGroup and BuildSystemStatePage have already built both LPM popups; each gets
    // this item after its five maintenance items.
    QAction* statisticsLog = FStatisticsPopup->addAction(Translate("Show connection log"));
    connect(statisticsLog, &QAction::triggered, &FRoot,
            [this] { FRoot.ShowMeasurementSystemLog(); });
    QAction* systemLog = FSystemStatePopup->addAction(Translate("Show connection log"));
    connect(systemLog, &QAction::triggered, this, &MainWindow::ShowCurrentSystemLog);

    FBaseStationPopup = new QMenu(this);
    QAction* normValues = FBaseStationPopup->addAction(Translate("Set Norm Values"));
    connect(normValues, &QAction::triggered, &FRoot, [this] { FRoot.SetNormValues(); });
    // The base-station popup opens on the table, not on its group.
    PopupOnRequest(FBaseStationView, FBaseStationPopup);
    connect(FZXYTagsToDatabaseButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnZXYTagsToDatabaseClick(); });
}

// Without a current system or without its log nothing happens and the root is not asked.
void MainWindow::ShowCurrentSystemLog() {
    TqelMeasurementSystem* system = FRoot.CurrentSystem();
    TqelShowTextDialog* log = system ? system->MeasurementSystemLog() : nullptr;
    if (!log)
        return;
    // Entries whose windows were deleted have null pointers and are dropped here, so the list does
    // not grow with every activation.
    std::erase_if(FSystemLogWindows,
                  [](const QPointer<LogWindow>& aWindow) { return aWindow.isNull(); });
    // One window per log: a second call for the same log reuses the window found by LogWindowOf.
    if (!LogWindowOf(log)) {
        auto* window = new LogWindow(*log, this);
        window->setWindowTitle(log->LogName());
        // The driver and its log go with a deactivation; the window goes with them.
        connect(log, &QObject::destroyed, window, &QObject::deleteLater);
        FSystemLogWindows.emplace_back(window);
    }
    FRoot.ShowCurrentSystemLog();
}

// The windows built with the menu are searched first, then the per-system windows, skipping those
// already deleted.
LogWindow* MainWindow::LogWindowOf(const TqelShowTextDialog* aLog) const {
    for (const auto& window : FLogWindows) {
        if (window->Log() == aLog)
            return window.get();
    }
    for (const QPointer<LogWindow>& window : FSystemLogWindows) {
        if (window && window->Log() == aLog)
            return window;
    }
    return nullptr;
}

// Only empty status tips are filled, so a widget's own status tip wins; widgets created later need
// another call, as BuildCameraPages makes.
void MainWindow::HintsFromToolTips(QWidget* aRoot) {
    for (QWidget* widget : aRoot->findChildren<QWidget*>()) {
        if (widget->statusTip().isEmpty() && !widget->toolTip().isEmpty())
            widget->setStatusTip(widget->toolTip());
    }
}

// Status tips go to the panel-4 label instead of the status bar's temporary message; returning
// true keeps the base class from showing them as well.
bool MainWindow::event(QEvent* anEvent) {
    if (anEvent->type() == QEvent::StatusTip) {
        FPanel4Label->setText(static_cast<QStatusTipEvent*>(anEvent)->tip());
        return true;
    }
    return QMainWindow::event(anEvent);
}

void MainWindow::BuildSelectionGroup() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlLeft"));
    // The same width sets the splitter's first share in BuildServerPages.
    panel->setMaximumWidth(kLeftPanelWidth);
    FLeftPanel = panel;
    auto* panelLayout = new QVBoxLayout(panel);
    FSelectionGroup = new QGroupBox(Translate("Measurement selection"), panel);
    auto* layout = new QVBoxLayout(FSelectionGroup);
    FPitchCombo = new QComboBox(FSelectionGroup);
    FPreparationCombo = new QComboBox(FSelectionGroup);
    FRefreshButton = new QPushButton(QStringLiteral("\u21bb"), FSelectionGroup);
    FRefreshButton->setToolTip(Translate("Refresh items"));
    auto* preparationRow = new QHBoxLayout;
    preparationRow->addWidget(FPreparationCombo, 1);
    preparationRow->addWidget(FRefreshButton);
    FActivateButton = new QPushButton(Translate("Activate"), FSelectionGroup);
    FDeactivateButton = new QPushButton(Translate("Deactivate"), FSelectionGroup);
    FRecordButton = new QPushButton(Translate("Start Rec"), FSelectionGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FActivateButton);
    buttons->addWidget(FDeactivateButton);
    buttons->addWidget(FRecordButton);
    layout->addWidget(FPitchCombo);
    layout->addLayout(preparationRow);
    layout->addLayout(buttons);
    panelLayout->addWidget(FSelectionGroup);
    BuildServerGroups(panel, panelLayout);
    BuildStatisticsGroup(panel, panelLayout);
    FCameraPages = new QTabWidget(panel);
    FCameraPages->setObjectName(QStringLiteral("pgCameras"));
    // Hidden until ShowCameraPages reads the root's visibility.
    FCameraPages->setVisible(false);
    panelLayout->addWidget(FCameraPages);
    panelLayout->addStretch(1);
    // BuildServerPages puts the panel into the splitter, and the splitter becomes the central
    // widget.
    setCentralWidget(BuildServerPages(panel));

    // Bind keeps each combo and its choice list in step both ways.
    Bind(FPitchCombo, FRoot.PitchBox());
    Bind(FPreparationCombo, FRoot.PreparationBox());
    // Refresh reloads the preparations for the value the root's pitch box reports.
    connect(FRefreshButton, &QPushButton::clicked, this,
            [this] { FRoot.LoadPreparations(FRoot.PitchBox().Value(0)); });
    connect(FActivateButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnActivateFieldClick(); });
    connect(FDeactivateButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnDeactivateFieldClick(); });
}

void MainWindow::BuildServerGroups(QWidget* aPanel, QVBoxLayout* aLayout) {
    FBallTrackingGroup = new QGroupBox(Translate("Ball Tracking"), aPanel);
    FBallTrackingGroup->setObjectName(QStringLiteral("grpbxBallTracking"));
    auto* ballTracking = new QVBoxLayout(FBallTrackingGroup);
    FBallTrackingServerCombo = new QComboBox(FBallTrackingGroup);
    FBallTrackingServerCombo->setObjectName(QStringLiteral("icbBTSServer"));
    FPresetCombo = new QComboBox(FBallTrackingGroup);
    FPresetCombo->setObjectName(QStringLiteral("icbPreset"));
    FBallTrackingImage = new QLabel(FBallTrackingGroup);
    FBallTrackingStatusLabel = new QLabel(FBallTrackingGroup);
    FBallTrackingStatusLabel->setObjectName(QStringLiteral("lblBallTrackingStatus"));
    auto* state = new QHBoxLayout;
    state->addWidget(FBallTrackingImage);
    state->addWidget(FBallTrackingStatusLabel, 1);
    FBallTrackingStartButton = new QPushButton(FBallTrackingGroup);
    FBallTrackingStartButton->setObjectName(QStringLiteral("btnBallTrackingStart"));
    FBallTrackingVideoButton = new QPushButton(FBallTrackingGroup);
    FBallTrackingVideoButton->setObjectName(QStringLiteral("btnBallTrackingVideo"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FBallTrackingStartButton);
    buttons->addWidget(FBallTrackingVideoButton);
    ballTracking->addWidget(FBallTrackingServerCombo);
    ballTracking->addWidget(FPresetCombo);
    ballTracking->addLayout(buttons);
    // The status row sits below the start and video buttons.
    ballTracking->addLayout(state);
    aLayout->addWidget(FBallTrackingGroup);
    Bind(FBallTrackingServerCombo, FRoot.BallTrackingServerBox());
    Bind(FPresetCombo, FRoot.PresetBox());

    FVideoServerGroup = new QGroupBox(Translate("Video server"), aPanel);
    FVideoServerGroup->setObjectName(QStringLiteral("grpbxDomeControlServer"));
    auto* video = new QHBoxLayout(FVideoServerGroup);
    FVideoServerImage = new QLabel(FVideoServerGroup);
    FVideoServerImage->setObjectName(QStringLiteral("imgVideoServer"));
    video->addWidget(FVideoServerImage);
    FVideoActivateButton = new QPushButton(Translate("Activate"), FVideoServerGroup);
    FVideoActivateButton->setObjectName(QStringLiteral("btnVideoActivate"));
    video->addWidget(FVideoActivateButton);
    // Each released digit key hands the text to the root; a true answer empties the box.
    FCameraSelector = new CameraSelectorEdit(
        [this](const QString& aText) { return FRoot.CameraSelectorInput(aText); },
        FVideoServerGroup);
    video->addWidget(FCameraSelector, 1);
    aLayout->addWidget(FVideoServerGroup);
    // Runs after both groups exist, since the wiring uses their buttons, images and group boxes.
    WireServerGroupActions();
}

void MainWindow::WireServerGroupActions() {
    // Only the operator's choice changes the server; the root fills the box itself.
    connect(FBallTrackingServerCombo, &QComboBox::activated, &FRoot,
            [this] { FRoot.BallTrackingServerChosen(); });
    // One button serves both ways: the same root query that ShowServerGroups uses for the caption
    // picks the action, so text and action agree.
    connect(FBallTrackingStartButton, &QPushButton::clicked, &FRoot, [this] {
        if (FRoot.BallTrackingStartOffered())
            FRoot.BallTrackingStart();
        else
            FRoot.BallTrackingStop();
    });
    // The video button follows the same rule with the recording query.
    connect(FBallTrackingVideoButton, &QPushButton::clicked, &FRoot, [this] {
        if (FRoot.BallTrackingVideoRecordOffered())
            FRoot.BallTrackingVideoRecord();
        else
            FRoot.BallTrackingVideoStop();
    });
    OnDoubleClick(FBallTrackingImage, [this] { FRoot.ShowBallTrackingLog(); });
    FBallTrackingPopup = new QMenu(this);
    FBallTrackingPopup->setObjectName(QStringLiteral("pmBallTracking"));
    connect(FBallTrackingPopup->addAction(Translate("Show Log")), &QAction::triggered, &FRoot,
            [this] { FRoot.ShowBallTrackingLog(); });
    connect(FBallTrackingPopup->addAction(Translate("Test processing File")), &QAction::triggered,
            this, &MainWindow::TestProcessingFile);
    PopupOnRequest(FBallTrackingGroup, FBallTrackingPopup);

    connect(FVideoActivateButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnVideoActivateClick(); });
    OnDoubleClick(FVideoServerImage, [this] { FRoot.ShowVideoServerLog(); });
    FVideoServerPopup = new QMenu(this);
    FVideoServerPopup->setObjectName(QStringLiteral("pmVideoServer"));
    // The name lets each popup item's lambda call the root.
    TQelvaniServerMainForm& root = FRoot;
    const std::pair<const char*, std::function<void()>> items[] = {
        {TranslateLater("Restart"), [&root] { root.RestartDomeControl(); }},
        {TranslateLater("Reconnect"), [&root] { root.ReconnectVideoServer(); }},
        {TranslateLater("Start recording"), [&root] { root.StartVideoRecording(); }},
        {TranslateLater("Stop recording"), [&root] { root.StopVideoRecording(); }},
        {TranslateLater("Force stop recording"), [&root] { root.ForceStopVideoRecording(); }},
        {TranslateLater("Recreate DomeControl ini-file"),
         [&root] { root.RecreateDomeControlIniFile(); }},
    };
    // Each caption is translated as its action is added; the operation is copied into the
    // connection.
    for (const auto& [caption, operation] : items)
        connect(FVideoServerPopup->addAction(Translate(caption)), &QAction::triggered, &FRoot,
                operation);
    PopupOnRequest(FVideoServerGroup, FVideoServerPopup);
}

void MainWindow::TestProcessingFile() {
    const QString caption = Translate("Select file");
    const QString folder = FRoot.BallTrackingPostProcessFolder();
    const QString filter = Translate("Ball Tracking Postprocessing file (*.lpp)");
    // FOpenFileDialog, when set, takes the place of the system file dialog.
    const QString fileName = FOpenFileDialog
                                 ? FOpenFileDialog(this, caption, folder, filter)
                                 : QFileDialog::getOpenFileName(this, caption, folder, filter);
    // A cancelled dialog gives an empty name and nothing is tested.
    if (!fileName.isEmpty())
        FRoot.TestBallTrackingFile(fileName);
}

// Rereads the root's state for both server groups on every view refresh.
void MainWindow::ShowServerGroups() {
    FBallTrackingGroup->setVisible(FRoot.BallTrackingGroupVisible());
    FBallTrackingStatusLabel->setText(FRoot.BallTrackingStatus());
    ShowImageIndex(FBallTrackingImage, ServerConnectionImages(), FRoot.BallTrackingServerImage());
    FBallTrackingStartButton->setText(FRoot.BallTrackingStartOffered() ? Translate("Start")
                                                                       : Translate("Stop"));
    FBallTrackingVideoButton->setText(
        FRoot.BallTrackingVideoRecordOffered() ? Translate("Video Rec") : Translate("Video Stop"));
    FVideoServerGroup->setVisible(FRoot.VideoServerGroupVisible());
    ShowImageIndex(FVideoServerImage, ServerConnectionImages(), FRoot.VideoServerImage());
}

void MainWindow::BuildStatisticsGroup(QWidget* aPanel, QVBoxLayout* aLayout) {
    FStatisticsGroup = new QGroupBox(Translate("Statistics"), aPanel);
    auto* form = new QFormLayout(FStatisticsGroup);
    // One empty label per row, found later by its object name.
    for (const StatisticsRow& row : kStatisticsRows) {
        auto* label = new QLabel(FStatisticsGroup);
        label->setObjectName(QString::fromLatin1(row.Name));
        form->addRow(Translate(row.Caption), label);
    }
    FLPMStatusLabel = new QLabel(FStatisticsGroup);
    FLPMStatusLabel->setObjectName(QStringLiteral("lblLPMStatus"));
    FLPMStatusLabel->setWordWrap(true);
    FLPMErrorLabel = new QLabel(FStatisticsGroup);
    FLPMErrorLabel->setObjectName(QStringLiteral("lblLPMError"));
    FLPMErrorLabel->setWordWrap(true);
    FAntennaImage = new QLabel(FStatisticsGroup);
    FAntennaImage->setObjectName(QStringLiteral("imgAntenna"));
    FAntennaImage->setToolTip(Translate("Server log"));
    // The antenna image is fixed from the style; the other image is set by ShowStatus.
    const int side = ScaleToControlPPI(FAntennaImage, 16);
    FAntennaImage->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(side, side));
    FAbatecImage = new QLabel(FStatisticsGroup);
    FAbatecImage->setObjectName(QStringLiteral("imgAbatec"));
    auto* state = new QHBoxLayout;
    state->addWidget(FAntennaImage);
    state->addWidget(FAbatecImage);
    state->addWidget(FLPMStatusLabel, 1);
    form->addRow(state);
    form->addRow(FLPMErrorLabel);
    aLayout->addWidget(FStatisticsGroup);
    // The statistics group opens the LPM maintenance popup for the statistics panel.
    FStatisticsPopup = new LPMMaintenanceMenu(FRoot, LPMPopup::StatisticsPanel, this);
    PopupOnRequest(FStatisticsGroup, FStatisticsPopup);
}

QWidget* MainWindow::BuildServerPages(QWidget* aLeftPanel) {
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("cxSplitter1"));
    // Neither side can be collapsed to nothing.
    FSplitter->setChildrenCollapsible(false);
    FSplitter->addWidget(aLeftPanel);
    FServerPages = new QTabWidget(FSplitter);
    FTransponderPage = new TransponderGridView(FRoot, FServerPages);
    FServerPages->addTab(FTransponderPage, Translate("Transponders"));
    FServerPages->addTab(BuildSystemStatePage(), Translate("System state"));
    // The tab bar stays hidden until ShowStatus shows it when the root asks.
    FServerPages->tabBar()->setVisible(false);
    connect(FServerPages, &QTabWidget::currentChanged, &FRoot, [this](int anIndex) {
        // The guard avoids setting the root's page to the page it already has.
        if (anIndex != FRoot.ServerPage())
            FRoot.setServerPage(anIndex);
    });
    FSplitter->addWidget(FServerPages);
    FSplitter->setStretchFactor(1, 1);
    // Opened at its widest.
    FSplitter->setSizes({kLeftPanelWidth, std::max(width() - kLeftPanelWidth, 1)});
    return FSplitter;
}

QWidget* MainWindow::BuildSystemStatePage() {
    auto* page = new QWidget(FServerPages);
    FSystemStatePopup = new LPMMaintenanceMenu(FRoot, LPMPopup::SystemState, this);
    PopupOnRequest(page, FSystemStatePopup);
    auto* layout = new QVBoxLayout(page);
    FSystemTabBar = new QTabBar(page);
    FSystemTabBar->setVisible(false);
    // A negative index, which a tab bar reports when it has no tabs, is ignored, as is the tab the
    // root already has.
    connect(FSystemTabBar, &QTabBar::currentChanged, &FRoot, [this](int anIndex) {
        if (anIndex >= 0 && anIndex != FRoot.CurrentSystemTab())
            FRoot.ChooseSystemTab(anIndex);
    });
    layout->addWidget(FSystemTabBar);
    FBaseStationGroup = new QGroupBox(Translate("Base station state"), page);
    auto* groupLayout = new QVBoxLayout(FBaseStationGroup);
    FBaseStationPanel = new QWidget(FBaseStationGroup);
    auto* panelLayout = new QVBoxLayout(FBaseStationPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FBaseStationView = new QTableView(FBaseStationPanel);
    FBaseStationView->setModel(&FRoot.BaseStationRows());
    FBaseStationView->setItemDelegate(new BaseStationStyleDelegate(FBaseStationView));
    // The table is read-only; its rows come from the root's model.
    FBaseStationView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FBaseStationView->verticalHeader()->setVisible(false);
    panelLayout->addWidget(FBaseStationView);
    groupLayout->addWidget(FBaseStationPanel);
    // The panel is refitted after each reset of the rows.
    connect(&FRoot.BaseStationRows(), &QAbstractItemModel::modelReset, this,
            &MainWindow::FitBaseStationPanel);
    layout->addWidget(FBaseStationGroup);
    FFieldStatusImage = new QLabel(page);
    FFieldStatusImage->setObjectName(QStringLiteral("imgFieldStatus"));
    FFieldStatusLabel = new QLabel(page);
    FFieldStatusLabel->setWordWrap(true);
    FFieldErrorLabel = new QLabel(page);
    FFieldErrorLabel->setWordWrap(true);
    auto* status = new QHBoxLayout;
    status->addWidget(FFieldStatusImage);
    status->addWidget(FFieldStatusLabel, 1);
    layout->addLayout(status);
    layout->addWidget(FFieldErrorLabel);
    FZXYTagsToDatabaseButton = new QPushButton(Translate("Tags To Database"), page);
    FZXYTagsToDatabaseButton->setObjectName(QStringLiteral("btnZXYTagsToDatabase"));
    // Hidden until ShowStatus reads the root's flag.
    FZXYTagsToDatabaseButton->setVisible(false);
    layout->addWidget(FZXYTagsToDatabaseButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Fitted once for the row count at build time.
    FitBaseStationPanel();
    return page;
}

// Header height plus one row height and one pixel per row plus 28: header 24, rows 30 and 4 rows
// give 24 + 124 + 28 = 176.
void MainWindow::FitBaseStationPanel() {
    const int rows = FRoot.BaseStationRows().rowCount();
    const int rowHeight = FBaseStationView->verticalHeader()->defaultSectionSize();
    FBaseStationPanel->setFixedHeight(FBaseStationView->horizontalHeader()->sizeHint().height() +
                                      (rowHeight + 1) * rows + 28);
}

// nullptr when no statistics label has that name.
QLabel* MainWindow::StatisticsLabel(const QString& aName) const {
    return FStatisticsGroup->findChild<QLabel*>(aName);
}

// Builds no menu until the root has an LPM server log. Each log present gets a window kept in
// FLogWindows, where LogWindowOf finds it, and a menu action that calls the log's own Show.
void MainWindow::BuildMenu() {
    if (!FRoot.LPMServerLog())
        return;
    QMenu* logs = menuBar()->addMenu(Translate("Logs"));
    for (TqelShowTextDialog* log : {FRoot.MeasurementSystemLog(), FRoot.BallTrackingLog(),
                                    FRoot.VideoServerLog(), FRoot.LPMServerLog()}) {
        if (!log)
            continue;
        auto window = std::make_unique<LogWindow>(*log, this);
        window->setWindowTitle(log->LogName());
        QAction* action = logs->addAction(log->LogName());
        connect(action, &QAction::triggered, log, &TqelShowTextDialog::Show);
        FLogActions.push_back(action);
        FLogWindows.push_back(std::move(window));
    }
}

void MainWindow::BuildStatusBar() {
    FDatabaseLabel = new QLabel(this);
    FPanel0Indicator = new QLabel(this);
    FPanel0Label = new QLabel(this);
    FCopyrightLabel = new QLabel(this);
    FPanel3Label = new QLabel(this);
    FPanel4Label = new QLabel(this);
    statusBar()->addWidget(FDatabaseLabel);
    statusBar()->addWidget(FPanel0Indicator);
    statusBar()->addWidget(FPanel0Label);
    statusBar()->addWidget(FCopyrightLabel, 1);
    statusBar()->addWidget(FPanel3Label);
    statusBar()->addWidget(FPanel4Label);
    FRecordingTimeLabel = new QLabel(this);
    FRecordingTimeLabel->setToolTip(Translate("Remaining recording time"));
    FRecordingTimeLabel->setVisible(false);
    statusBar()->addPermanentWidget(FRecordingTimeLabel);
}

// The combo is refilled under a signal blocker, so filling it never writes an index back into the
// list; only the operator's changes reach setItemIndex.
void MainWindow::Bind(QComboBox* aCombo, ChoiceList& aList) {
    auto fill = [aCombo, &aList] {
        const QSignalBlocker blocker(aCombo);
        aCombo->clear();
        for (const ChoiceList::Item& item : aList.AllItems())
            aCombo->addItem(item.Text, item.Value);
        aCombo->setCurrentIndex(aList.ItemIndex());
        aCombo->setVisible(aList.Visible());
        aCombo->setEnabled(aList.Enabled());
    };
    connect(&aList, &ChoiceList::Changed, aCombo, fill);
    connect(aCombo, &QComboBox::currentIndexChanged, &aList,
            [&aList](int anIndex) { aList.setItemIndex(anIndex); });
    // The first fill happens at binding time, before any Changed signal.
    fill();
}

// Rereads every value the window shows from the root; runs at construction and on each
// ViewChanged. BuildMenu is tried on every call until it has added an action.
void MainWindow::ShowView() {
    // The root makes its logs when it is created, after the window.
    if (FLogActions.empty())
        BuildMenu();
    setWindowTitle(FRoot.Caption().isEmpty() ? Translate("qelServer") : FRoot.Caption());
    FSelectionGroup->setVisible(FRoot.SelectionGroupVisible());
    FSelectionGroup->setEnabled(FRoot.FieldSelectionEnabled());
    FRecordingTimeLabel->setVisible(FRoot.RecordingTimeVisible());
    // The time wraps at a day: 90,000,000 ms gives 3,600,000 ms, shown as 01:00:00.
    FRecordingTimeLabel->setText(
        QTime::fromMSecsSinceStartOfDay(FRoot.RecordingTimeShownMS() % 86400000)
            .toString(QStringLiteral("HH:mm:ss")));
    FRecordButton->setVisible(FRoot.RecordButtonVisible());
    FRecordButton->setText(FRoot.RecordButtonText());
    // Exactly one of "Activate" and "Deactivate" is visible.
    FActivateButton->setVisible(FRoot.ActivateButtonVisible());
    FDeactivateButton->setVisible(!FRoot.ActivateButtonVisible());
    FCopyrightLabel->setText(FRoot.Copyright());
    FDatabaseLabel->setToolTip(FRoot.DatabaseHint());
    ShowImageIndex(FDatabaseLabel, dmGuiUtils() ? &dmGuiUtils()->imgcolDatabase() : nullptr,
                   FRoot.DatabaseImage());
    ShowServerGroups();
    ShowStatus();
}

void MainWindow::ShowStatus() {
    const StatusDisplay& display = FRoot.StatusDisplay();
    FPanel0Label->setText(display.Panel0Text);
    QPalette indicator = FPanel0Indicator->palette();
    // The indicator's colour is its text colour; for None the text is cleared and the palette
    // stays.
    switch (display.Panel0Indicator) {
        case RecordingIndicator::Red:
            FPanel0Indicator->setText(QStringLiteral("\u25cf"));
            indicator.setColor(QPalette::WindowText, Qt::red);
            break;
        case RecordingIndicator::Green:
            FPanel0Indicator->setText(QStringLiteral("\u25cf"));
            indicator.setColor(QPalette::WindowText, Qt::darkGreen);
            break;
        case RecordingIndicator::None:
            FPanel0Indicator->clear();
            break;
    }
    FPanel0Indicator->setPalette(indicator);
    FPanel3Label->setText(display.Panel3Text);
    // A hint stays until the pass has something new to say.
    if (display.Panel4Text != FPanel4Shown) {
        FPanel4Shown = display.Panel4Text;
        FPanel4Label->setText(FPanel4Shown);
    }

    // Same order as kStatisticsRows, since the loop below pairs them by index.
    const QString* statistics[] = {&display.SampleFrequency,       &display.SignalOK,
                                   &display.NoReference,           &display.NoTransponder,
                                   &display.NotEnoughBaseStations, &display.AllZero,
                                   &display.TooVolatile,           &display.LPMTimestamp};
    for (size_t i = 0; i < std::size(kStatisticsRows); ++i)
        StatisticsLabel(QString::fromLatin1(kStatisticsRows[i].Name))->setText(*statistics[i]);
    FLPMStatusLabel->setText(FRoot.LPMStatusText());
    FLPMErrorLabel->setText(FRoot.LPMErrorText());
    ShowImageIndex(FAbatecImage, ServerConnectionImages(), display.AbatecImage);

    FServerPages->tabBar()->setVisible(FRoot.ServerPageTabsVisible());
    // Signals are blocked, so setting the page does not reach setServerPage.
    if (FServerPages->currentIndex() != FRoot.ServerPage()) {
        const QSignalBlocker blocker(FServerPages);
        FServerPages->setCurrentIndex(FRoot.ServerPage());
    }
    ShowSystemTabs();
    FBaseStationView->setColumnHidden(BaseStationRows::colIPAddress,
                                      !FRoot.BaseStationAddressVisible());
    // The title is set only when it differs.
    if (FBaseStationGroup->title() != display.BaseStationCaption)
        FBaseStationGroup->setTitle(display.BaseStationCaption);
    ShowImageIndex(FFieldStatusImage, ServerConnectionImages(), display.FieldStatusImage);
    FZXYTagsToDatabaseButton->setVisible(FRoot.ZXYTagsToDatabaseVisible());
    FFieldStatusLabel->setText(FRoot.FieldStatusText());
    FFieldErrorLabel->setText(FRoot.FieldErrorText());
}

// The tabs are rebuilt only when the count or any text differs; the blocker keeps the removals and
// the index change from reaching ChooseSystemTab.
void MainWindow::ShowSystemTabs() {
    const QStringList& tabs = FRoot.SystemTabs();
    bool same = FSystemTabBar->count() == tabs.size();
    for (int i = 0; same && i < tabs.size(); ++i)
        same = FSystemTabBar->tabText(i) == tabs[i];
    const QSignalBlocker blocker(FSystemTabBar);
    if (!same) {
        while (FSystemTabBar->count() > 0)
            FSystemTabBar->removeTab(0);
        for (const QString& tab : tabs)
            FSystemTabBar->addTab(tab);
    }
    if (FSystemTabBar->currentIndex() != FRoot.CurrentSystemTab())
        FSystemTabBar->setCurrentIndex(FRoot.CurrentSystemTab());
    FSystemTabBar->setVisible(FRoot.SystemTabsVisible());
}

// nullptr for an index without a panel.
DomeControlPanel* MainWindow::CameraPanel(int anIndex) const {
    if (anIndex < 0 || anIndex >= static_cast<int>(FCameraPanels.size()))
        return nullptr;
    return FCameraPanels[static_cast<size_t>(anIndex)];
}

void MainWindow::BuildCameraPages() {
    // The panels go before their frames do.
    const QSignalBlocker blocker(FCameraPages);
    // Pages are removed from the last one and deleted; signals are blocked, so the tab changes do
    // not reach setActiveCameraPage.
    while (FCameraPages->count() > 0) {
        QWidget* page = FCameraPages->widget(FCameraPages->count() - 1);
        FCameraPages->removeTab(FCameraPages->count() - 1);
        delete page;
    }
    // The list is cleared once its panels have been deleted with their pages.
    FCameraPanels.clear();
    for (int32_t i = 0; i < FRoot.CameraCount(); ++i) {
        // One panel per root camera, in camera order, with one-based tab captions ("Cam 1" for
        // camera 0).
        auto* panel = new DomeControlPanel(*FRoot.Camera(i));
        FCameraPages->addTab(panel, QStringLiteral("Cam %1").arg(i + 1));
        FCameraPanels.emplace_back(panel);
    }
    if (FCameraPages->count() > 0)
        FitCameraSheetHeight();
    // The new panels get status tips from their tooltips.
    HintsFromToolTips(FCameraPages);
    ShowCameraPages();
}

void MainWindow::ShowCameraPages() {
    const QSignalBlocker blocker(FCameraPages);
    for (int i = 0; i < FCameraPages->count(); ++i) {
        // The image index is kept as tab data even when it has no icon; an icon is set only for an
        // index inside FDomeImages (0 to 6).
        const int32_t image = FRoot.CameraPageImage(i);
        FCameraPages->tabBar()->setTabData(i, image);
        if (image >= 0 && image < static_cast<int32_t>(FDomeImages.size()))
            FCameraPages->setTabIcon(i, FDomeImages[static_cast<size_t>(image)]);
        FCameraPages->setTabVisible(i, FRoot.CameraPageVisible(i));
    }
    const int active = FRoot.ActiveCameraPage();
    if (active >= 0 && active < FCameraPages->count())
        FCameraPages->setCurrentIndex(active);
    FCameraPages->setVisible(FRoot.CameraPagesVisible());
    // The sheet height is refitted while exactly one camera is active.
    if (FRoot.ActiveCameraCount() == 1)
        FitCameraSheetHeight();
}

void MainWindow::FitCameraSheetHeight() {
    // A sheet is the page control less its tabs.
    const int wanted =
        ScaleToControlPPI(this, kCameraSheetHeight) + FCameraPages->tabBar()->sizeHint().height();
    // Only a changed height is set.
    if (FCameraPages->minimumHeight() != wanted)
        FCameraPages->setMinimumHeight(wanted);
}

// Saved values win, with the current geometry and the design size, capped at the desktop, as
// defaults; the left edge is raised to the desktop's left (a saved -50 on a desktop starting at 0
// gives 0) before KeepOnDesktop picks the final place.
void MainWindow::RestoreLayout() {
    TRegistryHelper& registry = RegistryHelper();
    const QRect current = geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : current;
    const int top = registry.ReadInteger(Section(), QStringLiteral("Top"), current.top());
    const int left = std::max(
        registry.ReadInteger(Section(), QStringLiteral("Left"), current.left()), desktop.left());
    const int width = registry.ReadInteger(Section(), QStringLiteral("Width"),
                                           std::min(kDesignWidth, desktop.width()));
    const int height = registry.ReadInteger(Section(), QStringLiteral("Height"),
                                            std::min(kDesignHeight, desktop.height()));
    resize(width, height);
    const QPoint place = KeepOnDesktop(QRect(left, top, width, height), desktop);
    setGeometry(QRect(place, QSize(width, height)));
}

// Writes the four keys RestoreLayout reads, under the same section.
void MainWindow::StoreLayout() {
    TRegistryHelper& registry = RegistryHelper();
    const QRect place = geometry();
    registry.WriteInteger(Section(), QStringLiteral("Top"), place.top());
    registry.WriteInteger(Section(), QStringLiteral("Left"), place.left());
    registry.WriteInteger(Section(), QStringLiteral("Width"), place.width());
    registry.WriteInteger(Section(), QStringLiteral("Height"), place.height());
}

// A minimised window is restored first, then shown, raised and activated.
void MainWindow::RestoreAndRaise() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// Holding Shift while closing asks the root for a forced close; if the root refuses, the event is
// ignored and the window stays open. An accepted close also ends the application's event loop.
void MainWindow::closeEvent(QCloseEvent* anEvent) {
    const bool forced = QApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (!FRoot.FormCloseQuery(forced)) {
        anEvent->ignore();
        return;
    }
    FRoot.FormClose();
    anEvent->accept();
    QCoreApplication::quit();
}

}  // namespace qel
