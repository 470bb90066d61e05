#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "cameras/control/dome_control_frame.h"

class QAction;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TqelDomeSettingsForm;

namespace qel {

class LogWindow;

// The operator's page of one camera: shows a TqelDomeControlFrame and forwards the operator's
// actions to it (joystick pad, zoom sliders, presets, camera commands, the Settings page). The
// frame must outlive the panel or be freed first, which leaves the panel inert.
// Main thread only.
class DomeControlPanel : public QWidget {
    Q_OBJECT

public:
    explicit DomeControlPanel(TqelDomeControlFrame& aFrame, QWidget* aParent = nullptr);
    ~DomeControlPanel() override;

    // What "Align Camera" does: opens the camera's orientation form unless the owner replaces
    // it; unset: nothing.
    std::function<void()> OnAlignCamera;

    // Reads again what the frame shows (visibility, caption, presets, zoom); the panel does it
    // itself on the frame's signals and after a settings change.
    void Refresh();

    QGroupBox* CameraControlGroup() const { return grpbxCameraControl; }
    QLabel* NotPTZLabel() const { return lblNotPTZ; }
    QStackedWidget* Pages() const { return pctrlDomeCamera; }
    QWidget* JoystickPad() const { return pbxJoystick; }
    QSlider* CamZoom() const { return trbCamZoom; }
    QSlider* ZoomLevel() const { return trbZoomLevel; }
    QCheckBox* AutoFollow() const { return cbxAutoFollow; }
    QCheckBox* ManZoom() const { return cbxManZoom; }
    QToolButton* PresetButton(int anIndex) const { return FPresetButtons.at(anIndex); }
    QMenu* PresetMenu(int anIndex) const { return FPresetMenus.at(anIndex); }
    // "Goto position" and "Set Position" of a preset button's menu.
    QAction* GotoPositionAction(int anIndex) const { return FGotoActions.at(anIndex); }
    QAction* SetPositionAction(int anIndex) const { return FSetActions.at(anIndex); }
    QPushButton* SettingsButton() const { return btnSettings; }
    QPushButton* AlignCameraButton() const { return btnAlignCamera; }
    QPushButton* ShowLogButton() const { return btnShowLog; }
    // The Settings page's value label of a caption ("TP Position (XYZ)", "Cam Position (PTZ)",
    // ...), and that caption's label.
    QLabel* ValueLabel(const QString& aCaption) const;
    QLabel* CaptionLabel(const QString& aCaption) const;
    LogWindow* Log() const { return FLogWindow; }
    // Nullptr before "Settings" was first clicked.
    TqelDomeSettingsForm* SettingsForm() const { return FDomeSettings; }

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    QWidget* BuildControlPage();
    QWidget* BuildSettingsPage();
    void AddValueRow(QFormLayout* aForm, const char* aCaption);
    void ShowCaption();
    void ShowPresetButtons();
    void ShowZoomLevel(int32_t aValue);
    void ShowSettingsPage();
    void ShowFFMpegVersion(const QString& aVersion, bool anOld);
    void PrepareMenu(int anIndex);
    void OpenSettings();

    QPointer<TqelDomeControlFrame> FFrame;
    QLabel* lblNotPTZ = nullptr;
    QGroupBox* grpbxCameraControl = nullptr;
    QStackedWidget* pctrlDomeCamera = nullptr;
    QWidget* pbxJoystick = nullptr;
    QSlider* trbCamZoom = nullptr;
    QSlider* trbZoomLevel = nullptr;
    QCheckBox* cbxAutoFollow = nullptr;
    QCheckBox* cbxManZoom = nullptr;
    std::array<QToolButton*, TqelDomeControlFrame::kPresetButtonCount> FPresetButtons{};
    std::array<QMenu*, TqelDomeControlFrame::kPresetButtonCount> FPresetMenus{};
    std::array<QAction*, TqelDomeControlFrame::kPresetButtonCount> FGotoActions{};
    std::array<QAction*, TqelDomeControlFrame::kPresetButtonCount> FSetActions{};
    QPushButton* btnSettings = nullptr;
    QPushButton* btnAlignCamera = nullptr;
    QPushButton* btnShowLog = nullptr;
    QRadioButton* rdbtnOn = nullptr;
    QRadioButton* rdbtnOFF = nullptr;
    QRadioButton* rdbtnAUXSet = nullptr;
    QSpinBox* edtAUXNumber = nullptr;
    QList<QPair<QLabel*, QLabel*>> FValueLabels;
    LogWindow* FLogWindow = nullptr;
    TqelDomeSettingsForm* FDomeSettings = nullptr;
};

}  // namespace qel
