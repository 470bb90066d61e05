#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTableWidget;

namespace qel {

class BoundedNumber;
class ServerConfigEdit;

// The "Measurement pitch" page of the configuration dialog. It shows the pitch part of a
// ServerConfigEdit, which decides; every per-pitch control writes one value of the edit's shown
// pitch. Main thread only.
class PitchSettingsPage : public QWidget {
    Q_OBJECT

public:
    // Asks for a folder for anEdit, with that title.
    using FolderBrowse = std::function<void(QLineEdit* anEdit, const QString& aTitle)>;

    PitchSettingsPage(ServerConfigEdit& anEdit, FolderBrowse aBrowse, QWidget* aParent = nullptr);

    // Shows everything the edit holds again: tabs, lists and the shown pitch.
    void Refresh();
    // The camera items "Camera 1" ... "Camera aCount".
    void setCameraCount(int aCount);
    // Told after "Can select other pitch" changed, which other pages follow.
    void setOnRulesChanged(std::function<void()> aHandler) {
        FOnRulesChanged = std::move(aHandler);
    }

    QTabBar* Tabs() const { return FTabs; }

private:
    QGroupBox* BuildSelectionGroup();
    QWidget* BuildPitchControls();
    QGroupBox* BuildLPMSheet();
    QGroupBox* BuildZXYSheet();
    QGroupBox* BuildSTSPSheet();
    QGroupBox* BuildBorderGroup(const char* aCaption, const char* aName, const char* anExplanation,
                                BoundedNumber& aLeft, BoundedNumber& aRight, BoundedNumber& aBottom,
                                BoundedNumber& aTop);
    QGroupBox* BuildGPSGroup();

    // Controls bound to one value of the shown pitch.
    QLineEdit* AddText(QFormLayout* aLayout, const char* aCaption, QString& aValue,
                       bool aMasked = false);
    QSpinBox* AddNumber(QFormLayout* aLayout, const char* aCaption, BoundedNumber& aValue);
    QLineEdit* TextEdit(QString& aValue, bool aMasked = false);
    QSpinBox* NumberBox(BoundedNumber& aValue);
    QCheckBox* AddCheck(QFormLayout* aLayout, const char* aCaption, bool& aValue);
    QCheckBox* CheckBox(const char* aCaption, bool& aValue);
    QComboBox* AddAddress(QFormLayout* aLayout, const char* aCaption, QString& aValue);
    void AddDegrees(QFormLayout* aLayout, const char* aCaption, double& aValue);

    void FillTabs();
    void FillDefaultPitches();
    void FillLists();
    void FillPowerStates();
    void ShowVisibility();
    void Changed();

    ServerConfigEdit& FEdit;
    FolderBrowse FBrowse;
    std::function<void()> FOnRulesChanged;
    // Set while the page shows the edit's values, so that no control reports them as edits.
    bool FFilling = false;
    // Each shows its value of the edit's shown pitch again.
    std::vector<std::function<void()>> FShowValue;

    QGroupBox* FSelectionGroup = nullptr;
    QComboBox* FDefaultPitch = nullptr;
    QCheckBox* FCanChange = nullptr;
    QTabBar* FTabs = nullptr;
    QLabel* FNoPitch = nullptr;
    QWidget* FPitchControls = nullptr;
    QComboBox* FSystem = nullptr;
    QStackedWidget* FSheets = nullptr;
    QComboBox* FHub = nullptr;
    std::vector<QComboBox*> FAddressLists;
    QGroupBox* FCamerasGroup = nullptr;
    QListWidget* FCameras = nullptr;
    QGroupBox* FPowerGroup = nullptr;
    QTableWidget* FPowerStates = nullptr;
    QGroupBox* FBallTrackingGroup = nullptr;
    QListWidget* FBallTracking = nullptr;
    std::vector<QGroupBox*> FBorderGroups;
};

}  // namespace qel
