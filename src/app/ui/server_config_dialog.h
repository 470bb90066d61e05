#pragma once

#include <QDialog>
#include <functional>

#include "app/server_config_edit.h"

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

// The modal "Server settings" dialog: every server setting on seven pages. It shows a
// qel::ServerConfigEdit, which holds the values, the rules and the store; OK stores them into
// the server settings, Cancel drops them. Main thread only.
class TqelServerConfigDialog : public QDialog {
    Q_OBJECT

public:
    // Asks for a folder: the browser's title and starting folder; empty when cancelled.
    using FolderBrowser =
        std::function<QString(QWidget* aParent, const QString& aTitle, const QString& aStart)>;

    // Loads the dialog from aSettings (FormCreate).
    explicit TqelServerConfigDialog(TqelServerConfig& aSettings, QWidget* aParent = nullptr);
    ~TqelServerConfigDialog() override;

    // Shows the dialog modally on the process-wide settings and returns its result:
    // QDialog::Accepted (1) for OK. With aRoot, its activated pitch is kept and notes go to its
    // server log.
    static int Execute(TQelvaniServerMainForm* aRoot = nullptr);

    qel::ServerConfigEdit& Edit() { return FEdit; }
    QTabWidget* Pages() const { return FPages; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    // For tests: the folder browser all folder edits share.
    void setFolderBrowser(FolderBrowser aBrowser) { FFolderBrowser = std::move(aBrowser); }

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

    // The visibility and enabling rules of the edit, and the values its handlers change.
    void ShowRules();

    qel::ServerConfigEdit FEdit;
    FolderBrowser FFolderBrowser;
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
};
