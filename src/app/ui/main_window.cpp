#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include "app/choice_list.h"
#include "app/main_form.h"
#include "app/ui/gui_utils_module.h"
#include "app/ui/log_window.h"
#include "app/ui/transponder_grid_view.h"
#include "app/window_placement.h"
#include "cameras/ui/dome_control_panel.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/system/registry_helper.h"
#include "foundation/translation.h"

namespace qel {

namespace {

constexpr int kLeftPanelWidth = 336;

QString Section() {
    return QString::fromLatin1(MainWindow::kRegistrySection);
}

// The dome image list: 1 connected, 2 not connected, 3 unknown, 4 not available, 5 recording,
// 6 not recording.
std::vector<QIcon> MainWindowDomeImages() {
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

}  // namespace

MainWindow::MainWindow(TQelvaniServerMainForm& aRoot, QWidget* aParent)
    : QMainWindow(aParent), FRoot(aRoot) {
    BuildSelectionGroup();
    BuildStatusBar();
    connect(&FRoot, &TQelvaniServerMainForm::ViewChanged, this, &MainWindow::ShowView);
    connect(&FRoot, &TQelvaniServerMainForm::LayoutRestoreRequested, this,
            &MainWindow::RestoreLayout);
    connect(&FRoot, &TQelvaniServerMainForm::LayoutStoreRequested, this, &MainWindow::StoreLayout);
    FDomeImages = MainWindowDomeImages();
    connect(&FRoot, &TQelvaniServerMainForm::CamerasRebuilt, this, &MainWindow::BuildCameraPages);
    connect(&FRoot, &TQelvaniServerMainForm::CameraPagesChanged, this,
            &MainWindow::ShowCameraPages);
    connect(FCameraPages, &QTabWidget::currentChanged, &FRoot,
            [this](int anIndex) { FRoot.setActiveCameraPage(anIndex); });
    ShowView();
    BuildCameraPages();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildSelectionGroup() {
    auto* panel = new QWidget(this);
    panel->setFixedWidth(kLeftPanelWidth);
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
    panelLayout->addStretch(1);
    // (The ball-tracking, video-server and statistics groups, and the system-state page, come
    // with the operator actions and the status display.)
    FCameraPages = new QTabWidget(panel);
    FCameraPages->setObjectName(QStringLiteral("pgCameras"));
    FCameraPages->setVisible(false);
    panelLayout->addWidget(FCameraPages);
    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->addWidget(panel);
    FTransponderPage = new TransponderGridView(FRoot, central);
    centralLayout->addWidget(FTransponderPage, 1);
    setCentralWidget(central);

    Bind(FPitchCombo, FRoot.PitchBox());
    Bind(FPreparationCombo, FRoot.PreparationBox());
    connect(FRefreshButton, &QPushButton::clicked, this,
            [this] { FRoot.LoadPreparations(FRoot.PitchBox().Value(0)); });
    connect(FActivateButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnActivateFieldClick(); });
    connect(FDeactivateButton, &QPushButton::clicked, &FRoot,
            [this] { FRoot.btnDeactivateFieldClick(); });
}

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
    FCopyrightLabel = new QLabel(this);
    statusBar()->addWidget(FDatabaseLabel);
    statusBar()->addWidget(FCopyrightLabel, 1);
    FRecordingTimeLabel = new QLabel(this);
    FRecordingTimeLabel->setToolTip(Translate("Remaining recording time"));
    FRecordingTimeLabel->setVisible(false);
    statusBar()->addPermanentWidget(FRecordingTimeLabel);
    // Hints of the actions and buttons show in the status bar's message area.
}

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
    fill();
}

void MainWindow::ShowView() {
    // The root makes its logs when it is created, after the window.
    if (FLogActions.empty())
        BuildMenu();
    setWindowTitle(FRoot.Caption().isEmpty() ? Translate("qelServer") : FRoot.Caption());
    FSelectionGroup->setVisible(FRoot.SelectionGroupVisible());
    FSelectionGroup->setEnabled(FRoot.FieldSelectionEnabled());
    FRecordingTimeLabel->setVisible(FRoot.RecordingTimeVisible());
    FRecordingTimeLabel->setText(
        QTime::fromMSecsSinceStartOfDay(FRoot.RecordingTimeShownMS() % 86400000)
            .toString(QStringLiteral("HH:mm:ss")));
    FRecordButton->setVisible(FRoot.RecordButtonVisible());
    FRecordButton->setText(FRoot.RecordButtonText());
    FActivateButton->setVisible(FRoot.ActivateButtonVisible());
    FDeactivateButton->setVisible(!FRoot.ActivateButtonVisible());
    FCopyrightLabel->setText(FRoot.Copyright());
    FDatabaseLabel->setToolTip(FRoot.DatabaseHint());
    FDatabaseLabel->setText(FRoot.DatabaseState() == idbcsConnected ? Translate("Database")
                                                                    : QString());
}

DomeControlPanel* MainWindow::CameraPanel(int anIndex) const {
    if (anIndex < 0 || anIndex >= static_cast<int>(FCameraPanels.size()))
        return nullptr;
    return FCameraPanels[static_cast<size_t>(anIndex)];
}

void MainWindow::BuildCameraPages() {
    // The panels go before their frames do.
    const QSignalBlocker blocker(FCameraPages);
    while (FCameraPages->count() > 0) {
        QWidget* page = FCameraPages->widget(FCameraPages->count() - 1);
        FCameraPages->removeTab(FCameraPages->count() - 1);
        delete page;
    }
    FCameraPanels.clear();
    for (int32_t i = 0; i < FRoot.CameraCount(); ++i) {
        auto* panel = new DomeControlPanel(*FRoot.Camera(i));
        FCameraPages->addTab(panel, QStringLiteral("Cam %1").arg(i + 1));
        FCameraPanels.emplace_back(panel);
    }
    if (FCameraPages->count() > 0)
        FitCameraSheetHeight();
    ShowCameraPages();
}

void MainWindow::ShowCameraPages() {
    const QSignalBlocker blocker(FCameraPages);
    for (int i = 0; i < FCameraPages->count(); ++i) {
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
    if (FRoot.ActiveCameraCount() == 1)
        FitCameraSheetHeight();
}

void MainWindow::FitCameraSheetHeight() {
    // A sheet is the page control less its tabs.
    const int wanted =
        ScaleToControlPPI(this, kCameraSheetHeight) + FCameraPages->tabBar()->sizeHint().height();
    if (FCameraPages->minimumHeight() != wanted)
        FCameraPages->setMinimumHeight(wanted);
}

void MainWindow::RestoreLayout() {
    TRegistryHelper& registry = RegistryHelper();
    const QRect current = geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : current;
    const int top = registry.ReadInteger(Section(), QStringLiteral("Top"), current.top());
    const int left = std::max(
        registry.ReadInteger(Section(), QStringLiteral("Left"), current.left()), desktop.left());
    const int width = registry.ReadInteger(Section(), QStringLiteral("Width"), current.width());
    const int height = registry.ReadInteger(Section(), QStringLiteral("Height"), current.height());
    resize(width, height);
    const QPoint place = KeepOnDesktop(QRect(left, top, width, height), desktop);
    setGeometry(QRect(place, QSize(width, height)));
}

void MainWindow::StoreLayout() {
    TRegistryHelper& registry = RegistryHelper();
    const QRect place = geometry();
    registry.WriteInteger(Section(), QStringLiteral("Top"), place.top());
    registry.WriteInteger(Section(), QStringLiteral("Left"), place.left());
    registry.WriteInteger(Section(), QStringLiteral("Width"), place.width());
    registry.WriteInteger(Section(), QStringLiteral("Height"), place.height());
}

void MainWindow::RestoreAndRaise() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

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
