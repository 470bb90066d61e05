#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "app/database_setup.h"
#include "app/server_config_edit.h"
#include "app/tachymeter_import_callback.h"
#include "database/connection_string.h"
#include "foundation/system/serial_ports.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class TQelvaniServerMainForm;
class TqelDomeSettingsFrame;

namespace qel {

class PitchSettingsPage;

// What the configuration dialog finds on the machine: the serial devices, the database drivers
// and how it tries a database connection. Tests replace it.
struct ServerConfigDialogMachine {
    QString DeviceFolder = QString::fromLatin1(kDeviceFolder);
    bool SqlServerDrivers = SqlServerDriversInstalled();
    DatabaseInitializer InitializeDatabase = InitializeThrowAwayDatabase;
};

}  // namespace qel

// The modal "Server settings" dialog: every server setting on seven pages. It shows a
// qel::ServerConfigEdit, which holds the values, the rules and the store; OK stores them into
// the server settings, Cancel drops them. As the tachymeter import's callback it shows a camera's
// new position in that camera's frame. Main thread only.
class TqelServerConfigDialog : public QDialog, public IqelTachymeterImportCallback {
    Q_OBJECT

public:
    // Asks for a folder: the browser's title and starting folder; empty when cancelled.
    using FolderBrowser =
        std::function<QString(QWidget* aParent, const QString& aTitle, const QString& aStart)>;
    // Asks for a file to open: the title, the starting file or folder and the filter.
    using FilePicker = std::function<QString(QWidget* aParent, const QString& aTitle,
                                             const QString& aStart, const QString& aFilter)>;

    // Loads the dialog from aSettings (FormCreate).
    explicit TqelServerConfigDialog(TqelServerConfig& aSettings, QWidget* aParent = nullptr,
                                    qel::ServerConfigDialogMachine aMachine = {});
    ~TqelServerConfigDialog() override;

    // Shows the dialog modally on the process-wide settings and returns its result:
    // QDialog::Accepted (1) for OK. With aRoot, its activated pitch is kept and notes go to its
    // server log.
    static int Execute(TQelvaniServerMainForm* aRoot = nullptr);

    qel::ServerConfigEdit& Edit() { return FEdit; }
    QTabWidget* Pages() const { return FPages; }
    qel::PitchSettingsPage* PitchPage() const { return FPitchPage; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    // For tests: the folder browser all folder edits share.
    void setFolderBrowser(FolderBrowser aBrowser) { FFolderBrowser = std::move(aBrowser); }
    // For tests: the file dialog of the database file.
    void setFilePicker(FilePicker aPicker) { FFilePicker = std::move(aPicker); }

    // The camera settings frames, one per camera, in camera order.
    const std::vector<TqelDomeSettingsFrame*>& DomeSettingsFrames() const {
        return FDomeSettingsFrames;
    }
    // The frame of that camera shows its stored position again.
    void CameraPositionChanged(int32_t aCameraIndex) override;

    // OK stores (FormCloseQuery); closing is never refused.
    void done(int aResult) override;

private:
    enum PageIndex {
        pgGeneral,
        pgCameras,
        pgPitch,
        pgPowerControl,
        pgRecordingServer,
        pgBallTracking,
        pgOther
    };

    QWidget* BuildGeneralPage();
    QWidget* BuildCamerasPage();
    QWidget* BuildPitchPage();
    QWidget* BuildPowerControlPage();
    QWidget* BuildRecordingServerPage();
    QWidget* BuildBallTrackingPage();
    QWidget* BuildOtherPage();

    // Controls bound to one value of the edit; each change runs the rules.
    QCheckBox* AddCheck(QFormLayout* aLayout, const char* aCaption, bool& aValue);
    QSpinBox* AddNumber(QFormLayout* aLayout, const char* aCaption, qel::BoundedNumber& aValue,
                        const QString& aSuffix = QString());
    QLineEdit* AddText(QFormLayout* aLayout, const char* aCaption, QString& aValue,
                       bool aMasked = false);
    QLineEdit* AddFolder(QFormLayout* aLayout, const char* aCaption, QString& aValue,
                         const char* aTitle);
    void BrowseFolder(QLineEdit* anEdit, const QString& aTitle);

    // "Add" and "Delete" below a grid; each refills the grid with aFill.
    QHBoxLayout* AddGridButtons(QVBoxLayout* aLayout, QTableWidget* aGrid,
                                const std::function<void()>& anAdd,
                                const std::function<void(int)>& aDelete,
                                const std::function<void()>& aFill);
    void FillPowerGrid();
    void PowerCellChanged(int aRow);
    void FillBallTrackingGrid();
    void BallTrackingCellChanged(int aRow);

    // The database group: the connection-string list, the provider and the server or file
    // panel, "create string" and "Test connection".
    QGroupBox* BuildDatabaseGroup();
    void LoadDatabaseGroup();
    // The file panel for a file database provider, else the server panel.
    void ApplyProviderRule();
    void PickDatabaseFile();
    void CreateConnectionString();
    void TestConnection();
    void ShowConnectionOutcome(const QString& anError);
    QComboBox* AddPortList(QFormLayout* aLayout, const char* aCaption, QString& aValue);

    // Cameras: the field definitions and one settings frame per camera.
    void LoadFieldDefinitions();
    void FieldDefinitionChosen(const QString& aName);
    void CreateCameraFrames(int aCount);

    // The visibility and enabling rules of the edit, and the values its handlers change.
    void ShowRules();

    TqelServerConfig& FSettings;
    qel::ServerConfigEdit FEdit;
    qel::ServerConfigDialogMachine FMachine;
    FolderBrowser FFolderBrowser;
    FilePicker FFilePicker;
    bool FFilling = false;

    QTabWidget* FPages = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QGroupBox* FRemoteControlGroup = nullptr;
    QGroupBox* FDomeControlGroup = nullptr;
    QCheckBox* FFieldSelectionRequired = nullptr;
    QCheckBox* FAutoActivate = nullptr;
    QCheckBox* FDomeControlEnabled = nullptr;
    QComboBox* FRecordingBy = nullptr;
    QTableWidget* FPowerGrid = nullptr;
    QTableWidget* FBallTrackingGrid = nullptr;

    QComboBox* FConnectionStrings = nullptr;
    QComboBox* FProvider = nullptr;
    QWidget* FServerPanel = nullptr;
    QWidget* FFilePanel = nullptr;
    QLineEdit* FServer = nullptr;
    QLineEdit* FCatalog = nullptr;
    QLineEdit* FUserName = nullptr;
    QLineEdit* FPassword = nullptr;
    QCheckBox* FTrusted = nullptr;
    QLineEdit* FDatabaseFile = nullptr;

    QComboBox* FFieldDefinition = nullptr;
    QWidget* FCameraFrameHost = nullptr;
    qel::PitchSettingsPage* FPitchPage = nullptr;
    // Owned by FCameraFrameHost; rebuilt for every camera count.
    std::vector<TqelDomeSettingsFrame*> FDomeSettingsFrames;
};
