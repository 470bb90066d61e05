#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTabBar;
class QTableView;
class QVBoxLayout;
class QMenu;
class TQelvaniServerMainForm;
class TqelShowTextDialog;

namespace qel {

class CameraSelectorEdit;
class ChoiceList;
class DomeControlPanel;
class LogWindow;
class LPMMaintenanceMenu;
class TransponderGridView;

// The operator's window over the composition root: the measurement selection (pitch and
// preparation boxes and the activation and recording buttons), a menu that opens the four log
// windows, the status bar (database state, copyright, hints), and the window's place and size
// kept in the registry. The root must outlive the window. Main thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The registry section of the layout.
    static constexpr const char* kRegistrySection = "TQelvaniServerMainForm";
    // The size the window opens with before the operator's own is stored (within the desktop).
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 800;

    explicit MainWindow(TQelvaniServerMainForm& aRoot, QWidget* aParent = nullptr);
    ~MainWindow() override;

    // From the registry (the current values where none is stored), then kept on the desktop.
    void RestoreLayout();
    void StoreLayout();
    // The restore channel: back from minimised and to the front.
    void RestoreAndRaise();

    // The configuration dialog; returns QDialog::Accepted for OK. Tests answer it themselves.
    using ConfigurationDialog = std::function<int(TQelvaniServerMainForm& aRoot)>;
    void setConfigurationDialog(ConfigurationDialog aDialog) { FConfigurationDialog = aDialog; }
    // The ribbon's actions and its tab "LPM" with the bars "Configuration", "QuickAccess",
    // "About" and "Start".
    QAction* ConfigAction() const { return FactConfig; }
    QAction* CloseAction() const { return FactClose; }
    QAction* AboutAction() const { return FactAbout; }
    QTabWidget* Ribbon() const { return FRibbon; }
    // The left panel, a pane of the splitter at most kLeftPanelWidth wide.
    static constexpr int kLeftPanelWidth = 336;
    QSplitter* Splitter() const { return FSplitter; }
    QWidget* LeftPanel() const { return FLeftPanel; }
    // The "Video server" group's camera-selector input.
    CameraSelectorEdit* CameraSelector() const { return FCameraSelector; }
    QLabel* AntennaImage() const { return FAntennaImage; }
    QPushButton* ZXYTagsToDatabaseButton() const { return FZXYTagsToDatabaseButton; }
    QMenu* BaseStationPopup() const { return FBaseStationPopup; }
    // The log window of a log; nullptr when none was made for it.
    LogWindow* LogWindowOf(const TqelShowTextDialog* aLog) const;

    QGroupBox* SelectionGroup() const { return FSelectionGroup; }
    QComboBox* PitchCombo() const { return FPitchCombo; }
    QComboBox* PreparationCombo() const { return FPreparationCombo; }
    QPushButton* RecordButton() const { return FRecordButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QPushButton* ActivateButton() const { return FActivateButton; }
    QPushButton* DeactivateButton() const { return FDeactivateButton; }
    const std::vector<QAction*>& LogActions() const { return FLogActions; }
    QLabel* CopyrightLabel() const { return FCopyrightLabel; }
    // The remaining (or elapsed) recording time; hidden while nothing records.
    QLabel* RecordingTimeLabel() const { return FRecordingTimeLabel; }
    // The "Transponders" page.
    TransponderGridView* TransponderPage() const { return FTransponderPage; }
    // One page per camera frame ("Cam n") with the frame's panel; a tab's data is the image
    // index of the frame's state.
    QTabWidget* CameraPages() const { return FCameraPages; }
    DomeControlPanel* CameraPanel(int anIndex) const;

    // The height a camera page is designed with, at 96 pixels per inch.
    static constexpr int kCameraSheetHeight = 236;

    // The ball-tracking group (server and preset boxes, status text, connection image) and the
    // video-server group's connection image.
    QGroupBox* BallTrackingGroup() const { return FBallTrackingGroup; }
    QComboBox* BallTrackingServerCombo() const { return FBallTrackingServerCombo; }
    QComboBox* PresetCombo() const { return FPresetCombo; }
    QLabel* BallTrackingStatusLabel() const { return FBallTrackingStatusLabel; }
    QLabel* BallTrackingImage() const { return FBallTrackingImage; }
    // The start button ("Start" / "Stop"), the video button ("Video Rec" / "Video Stop") and the
    // popup with "Show Log" and "Test processing File".
    QPushButton* BallTrackingStartButton() const { return FBallTrackingStartButton; }
    QPushButton* BallTrackingVideoButton() const { return FBallTrackingVideoButton; }
    QMenu* BallTrackingPopup() const { return FBallTrackingPopup; }
    // The file dialog of "Test processing File": the chosen file, empty for none. Tests answer
    // it themselves.
    using OpenFileDialog = std::function<QString(QWidget* aParent, const QString& aCaption,
                                                 const QString& aFolder, const QString& aFilter)>;
    void setOpenFileDialog(OpenFileDialog aDialog) { FOpenFileDialog = std::move(aDialog); }
    QGroupBox* VideoServerGroup() const { return FVideoServerGroup; }
    QPushButton* VideoActivateButton() const { return FVideoActivateButton; }
    // "Restart", "Reconnect", the recording items and "Recreate DomeControl ini-file".
    QMenu* VideoServerPopup() const { return FVideoServerPopup; }
    QLabel* VideoServerImage() const { return FVideoServerImage; }

    // The statistics group and the status bar's panels 0 (with its indicator), 3 and 4.
    QGroupBox* StatisticsGroup() const { return FStatisticsGroup; }
    QLabel* StatisticsLabel(const QString& aName) const;
    QLabel* AbatecImage() const { return FAbatecImage; }
    QLabel* RecordingStateIndicator() const { return FPanel0Indicator; }
    QLabel* RecordingStateLabel() const { return FPanel0Label; }
    QLabel* PacketSizeLabel() const { return FPanel3Label; }
    QLabel* LinkStateLabel() const { return FPanel4Label; }
    QLabel* DatabaseImage() const { return FDatabaseLabel; }
    // The pages "Transponders" and "System state".
    QTabWidget* ServerPages() const { return FServerPages; }
    QTabBar* SystemTabBar() const { return FSystemTabBar; }
    QGroupBox* BaseStationGroup() const { return FBaseStationGroup; }
    QTableView* BaseStationView() const { return FBaseStationView; }
    // The panel around the base-station grid, as high as its rows.
    QWidget* BaseStationPanel() const { return FBaseStationPanel; }
    QLabel* FieldStatusImage() const { return FFieldStatusImage; }
    QLabel* FieldStatusLabel() const { return FFieldStatusLabel; }
    QLabel* FieldErrorLabel() const { return FFieldErrorLabel; }
    // The LPM maintenance popups of the statistics group and of the system-state page.
    LPMMaintenanceMenu* StatisticsPopup() const { return FStatisticsPopup; }
    LPMMaintenanceMenu* SystemStatePopup() const { return FSystemStatePopup; }

protected:
    void closeEvent(QCloseEvent* anEvent) override;
    // Hints show in status-bar panel 4.
    bool event(QEvent* anEvent) override;

private:
    void BuildRibbon();
    void RunConfiguration();
    // The connection images' and panel 0's double clicks, the popups' log and norm items.
    void WireOperatorActions();
    // The current tab's driver log, in a window made for it on first use.
    void ShowCurrentSystemLog();
    // Widgets with a tooltip give it as their hint too.
    void HintsFromToolTips(QWidget* aRoot);
    void BuildSelectionGroup();
    void BuildMenu();
    void BuildStatusBar();
    void BuildStatisticsGroup(QWidget* aPanel, QVBoxLayout* aLayout);
    void BuildServerGroups(QWidget* aPanel, QVBoxLayout* aLayout);
    void ShowServerGroups();
    // The groups' buttons, popups and double clicks call the root's operations.
    void WireServerGroupActions();
    void TestProcessingFile();
    // The left panel beside the pages.
    QWidget* BuildServerPages(QWidget* aLeftPanel);
    QWidget* BuildSystemStatePage();
    void ShowStatus();
    void ShowSystemTabs();
    void FitBaseStationPanel();
    void ShowView();
    // The camera frames were made anew: one page each.
    void BuildCameraPages();
    void ShowCameraPages();
    // Grows the page control until a page has the designed height at this resolution.
    void FitCameraSheetHeight();
    // Keeps a combo box in line with a choice list; the operator's choice goes back to it.
    void Bind(QComboBox* aCombo, ChoiceList& aList);

    TQelvaniServerMainForm& FRoot;
    QGroupBox* FSelectionGroup = nullptr;
    QComboBox* FPitchCombo = nullptr;
    QComboBox* FPreparationCombo = nullptr;
    QPushButton* FActivateButton = nullptr;
    QPushButton* FDeactivateButton = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QPushButton* FRecordButton = nullptr;
    QLabel* FDatabaseLabel = nullptr;
    QLabel* FCopyrightLabel = nullptr;
    QLabel* FRecordingTimeLabel = nullptr;
    QLabel* FPanel0Indicator = nullptr;
    QLabel* FPanel0Label = nullptr;
    QLabel* FPanel3Label = nullptr;
    QLabel* FPanel4Label = nullptr;
    QGroupBox* FBallTrackingGroup = nullptr;
    QComboBox* FBallTrackingServerCombo = nullptr;
    QComboBox* FPresetCombo = nullptr;
    QLabel* FBallTrackingStatusLabel = nullptr;
    QLabel* FBallTrackingImage = nullptr;
    QGroupBox* FVideoServerGroup = nullptr;
    QLabel* FVideoServerImage = nullptr;
    QPushButton* FBallTrackingStartButton = nullptr;
    QPushButton* FBallTrackingVideoButton = nullptr;
    QMenu* FBallTrackingPopup = nullptr;
    QPushButton* FVideoActivateButton = nullptr;
    QMenu* FVideoServerPopup = nullptr;
    OpenFileDialog FOpenFileDialog;
    QGroupBox* FStatisticsGroup = nullptr;
    QLabel* FLPMStatusLabel = nullptr;
    QLabel* FLPMErrorLabel = nullptr;
    QLabel* FAbatecImage = nullptr;
    QTabWidget* FServerPages = nullptr;
    TransponderGridView* FTransponderPage = nullptr;
    QTabBar* FSystemTabBar = nullptr;
    QGroupBox* FBaseStationGroup = nullptr;
    QWidget* FBaseStationPanel = nullptr;
    QTableView* FBaseStationView = nullptr;
    QLabel* FFieldStatusImage = nullptr;
    QLabel* FFieldStatusLabel = nullptr;
    QLabel* FFieldErrorLabel = nullptr;
    LPMMaintenanceMenu* FStatisticsPopup = nullptr;
    LPMMaintenanceMenu* FSystemStatePopup = nullptr;
    std::vector<QAction*> FLogActions;
    std::vector<std::unique_ptr<LogWindow>> FLogWindows;
    QTabWidget* FCameraPages = nullptr;
    std::vector<QPointer<DomeControlPanel>> FCameraPanels;
    std::vector<QIcon> FDomeImages;
    ConfigurationDialog FConfigurationDialog;
    QAction* FactConfig = nullptr;
    QAction* FactClose = nullptr;
    QAction* FactAbout = nullptr;
    QTabWidget* FRibbon = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FLeftPanel = nullptr;
    CameraSelectorEdit* FCameraSelector = nullptr;
    QLabel* FAntennaImage = nullptr;
    QPushButton* FZXYTagsToDatabaseButton = nullptr;
    QMenu* FBaseStationPopup = nullptr;
    // Panel 4's text as the status pass last gave it; a hint shows until the pass changes it.
    QString FPanel4Shown;
    // Windows of the drivers' logs, each freed with its log.
    std::vector<QPointer<LogWindow>> FSystemLogWindows;
};

}  // namespace qel
