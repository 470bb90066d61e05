/*
 * Builds the Qt panel for one dome camera and keeps it in step with a TqelDomeControlFrame, which
 * holds the state and logic. A stacked widget shows either a control page (joystick pad, zoom
 * sliders, presets, camera and auxiliary commands) or a settings page of caption and value rows.
 * Operator input reaches the frame through DomePanelRun, which does nothing once the frame is gone
 * and hands exceptions to the crash reporter. The frame's signals call back into Refresh and the
 * Show methods. The settings form is made on first use and linked to the frame by a hook that the
 * destructor clears.
 */
#include "cameras/ui/dome_control_panel.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "cameras/ui/dome_orientation_form.h"
#include "cameras/ui/dome_settings_form.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/translation.h"
#include "foundation/ui/log_window.h"
#include "platform/crash_reporter.h"

namespace qel {

namespace {

constexpr int kDomePanelControlPage = 0;
constexpr int kDomePanelSettingsPage = 1;
constexpr int kDomePanelMarkRadius = 5;

// Runs an operator action while the frame lives; nothing it raises leaves the event handler.
template <class Action>
void DomePanelRun(const QPointer<TqelDomeControlFrame>& aFrame, const char* aContext,
                  Action&& anAction) {
    // A frame already deleted makes the action a no-op, because the QPointer reads null then.
    if (!aFrame) {
        return;
    }
    // The context string names the control in the crash report, for example "Zoom" for the
    // zoom-speed slider.
    try {
        anAction();
    } catch (const std::exception& e) {
        CrashReporter::Report(e, QString::fromLatin1(aContext));
    } catch (...) {
        CrashReporter::ReportUnknown(QString::fromLatin1(aContext));
    }
}

// Red for a value to look at, else the window text colour of the application.
void DomePanelMarkRed(QLabel* aLabel, bool aRed) {
    if (aRed) {
        QPalette palette = aLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        aLabel->setPalette(palette);
    } else {
        aLabel->setPalette(QPalette());
    }
}

QString DomePanelPTZText(const DomePTZShown& aValue) {
    // For Pan 10, Tilt -5 and Zoom 3 the text is "10; -5; 3".
    return QStringLiteral("%1; %2; %3").arg(aValue.Pan).arg(aValue.Tilt).arg(aValue.Zoom);
}

// The pad that steers pan and tilt speed: presses, drags and releases go to the frame.
class DomeJoystickPad : public QWidget {
public:
    // Keeps a reference to the panel's own frame pointer rather than a copy, so the pad sees that
    // pointer turn null when the frame is deleted.
    DomeJoystickPad(QPointer<TqelDomeControlFrame>& aFrame, QWidget* aParent)
        : QWidget(aParent), FFrame(aFrame) {
        setObjectName(QStringLiteral("pbxJoystick"));
        setFixedSize(TqelDomeControlFrame::kJoystickPadSize,
                     TqelDomeControlFrame::kJoystickPadSize);
        setCursor(Qt::CrossCursor);
    }

protected:
    void resizeEvent(QResizeEvent* anEvent) override {
        QWidget::resizeEvent(anEvent);
        if (FFrame) {
            // The frame learns the pad's size on every resize; the mark position it later returns
            // is painted in these pixel coordinates.
            FFrame->setJoystickPadSize(width(), height());
        }
    }
    void mousePressEvent(QMouseEvent* anEvent) override {
        // Positions are in pad pixels, with 0,0 at the top-left corner.
        const QPoint at = anEvent->position().toPoint();
        Forward("Joystick", [&] { FFrame->JoystickMouseDown(at.x(), at.y()); });
    }
    void mouseMoveEvent(QMouseEvent* anEvent) override {
        const QPoint at = anEvent->position().toPoint();
        Forward("Joystick", [&] { FFrame->JoystickMouseMove(at.x(), at.y()); });
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        Forward("Joystick", [&] { FFrame->JoystickMouseUp(); });
    }
    void leaveEvent(QEvent*) override {
        Forward("Joystick", [&] { FFrame->JoystickMouseLeave(); });
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        painter.drawRect(0, 0, width() - 1, height() - 1);
        // The crosshair meets at the centre. For a 121-pixel pad, integer division puts it at
        // 60,60, and the idle mark sits there.
        const int cx = width() / 2;
        const int cy = height() / 2;
        painter.drawLine(cx, 0, cx, height());
        painter.drawLine(0, cy, width(), cy);
        QPoint mark(cx, cy);
        // While the frame reports the stick as active, the circle is drawn where the frame places
        // it, not straight under the mouse.
        if (FFrame && FFrame->JoystickActive()) {
            mark = QPoint(FFrame->JoystickX(), FFrame->JoystickY());
        }
        painter.drawEllipse(mark, kDomePanelMarkRadius, kDomePanelMarkRadius);
    }

private:
    template <class Action>
    void Forward(const char* aContext, Action&& anAction) {
        // Every forwarded event is followed by a repaint, since the mark depends on state the
        // frame may just have changed.
        if (FFrame) {
            DomePanelRun(FFrame, aContext, anAction);
            update();
        }
    }

    QPointer<TqelDomeControlFrame>& FFrame;
};

// The captions of the settings rows as passed to Translate, in display order; ShowSettingsPage
// finds each row by this same text.
const char* const kDomePanelValueCaptions[] = {TranslateLater("TP Position (XYZ)"),
                                               TranslateLater("TP Calced Pos (PTZ)"),
                                               TranslateLater("Cam Position (PTZ)"),
                                               TranslateLater("Cam Speed (PTZ)"),
                                               TranslateLater("Recording start at LPM time"),
                                               TranslateLater("RTSP Packets missed"),
                                               TranslateLater("RTSP Recording delay"),
                                               TranslateLater("ClientID"),
                                               TranslateLater("Message"),
                                               TranslateLater("Error"),
                                               TranslateLater("FFMpeg Version")};

}  // namespace

DomeControlPanel::DomeControlPanel(TqelDomeControlFrame& aFrame, QWidget* aParent)
    : QWidget(aParent), FFrame(&aFrame) {
    // lblNotPTZ and grpbxCameraControl share cell 0,0. Refresh hides the group box when the frame
    // says there is no control, which leaves the label showing.
    auto* layout = new QGridLayout(this);
    lblNotPTZ = new QLabel(Translate("This is not a PTZ camera"), this);
    lblNotPTZ->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblNotPTZ, 0, 0);
    grpbxCameraControl = new QGroupBox(this);
    grpbxCameraControl->setObjectName(QStringLiteral("grpbxCameraControl"));
    // The filter turns a double-click on the group box into a page switch; see eventFilter.
    grpbxCameraControl->installEventFilter(this);
    layout->addWidget(grpbxCameraControl, 0, 0);
    auto* groupLayout = new QVBoxLayout(grpbxCameraControl);
    pctrlDomeCamera = new QStackedWidget(grpbxCameraControl);
    groupLayout->addWidget(pctrlDomeCamera);
    // Both pages are built before the connects below, because cbxAutoFollow and pbxJoystick serve
    // there as receivers and would still be null. The pages are added in the order
    // kDomePanelControlPage (0), then kDomePanelSettingsPage (1).
    pctrlDomeCamera->addWidget(BuildControlPage());
    pctrlDomeCamera->addWidget(BuildSettingsPage());
    // Set after BuildControlPage, whose align button reads OnAlignCamera only when it is clicked.
    OnAlignCamera = [this] { TqelDomeOrientationSettingsFrm::Open(*FFrame, this); };

    FLogWindow = new LogWindow(*aFrame.DomecontrolLog(), this);

    connect(&aFrame, &TqelDomeControlFrame::CaptionChanged, this, &DomeControlPanel::Refresh);
    connect(&aFrame, &TqelDomeControlFrame::PresetButtonsChanged, this,
            &DomeControlPanel::ShowPresetButtons);
    // Using cbxAutoFollow as context ends this connection when the box is deleted.
    connect(&aFrame, &TqelDomeControlFrame::AutoFollowCheckedChanged, cbxAutoFollow,
            [this](bool aChecked) {
                // Blocked so the box raises no signal of its own while it mirrors the frame.
                const QSignalBlocker blocker(cbxAutoFollow);
                cbxAutoFollow->setChecked(aChecked);
            });
    connect(&aFrame, &TqelDomeControlFrame::ZoomLevelShownChanged, this,
            &DomeControlPanel::ShowZoomLevel);
    // A change of the stick state only repaints the pad.
    connect(&aFrame, &TqelDomeControlFrame::JoystickChanged, pbxJoystick,
            qOverload<>(&QWidget::update));
    connect(&aFrame, &TqelDomeControlFrame::SettingsPageRefreshed, this,
            &DomeControlPanel::ShowSettingsPage);
    connect(&aFrame, &TqelDomeControlFrame::PageChanged, this, [this](bool aSettings) {
        pctrlDomeCamera->setCurrentIndex(aSettings ? kDomePanelSettingsPage
                                                   : kDomePanelControlPage);
    });
    // Gives the frame the fixed pad size at once, without waiting for a resize event.
    aFrame.setJoystickPadSize(pbxJoystick->width(), pbxJoystick->height());
    // Brings every widget to the frame's current state before the panel is first shown.
    Refresh();
}

DomeControlPanel::~DomeControlPanel() {
    // The form goes with the panel: the frame must not reach it any more.
    if (FFrame) {
        FFrame->setSettingsDialogHook({});
    }
}

QWidget* DomeControlPanel::BuildControlPage() {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);

    pbxJoystick = new DomeJoystickPad(FFrame, page);
    // In the grid, the pad spans rows 0 to 2 of column 0, with the zoom-speed slider beside it.
    // The zoom-level slider sits below in row 3 and the side column in column 2. The command row
    // takes row 4 and the auxiliary box row 5.
    layout->addWidget(pbxJoystick, 0, 0, 3, 1);

    trbCamZoom = new QSlider(Qt::Vertical, page);
    trbCamZoom->setObjectName(QStringLiteral("trbCamZoom"));
    // The range is symmetric around 0, which is the rest position the slider returns to on
    // release.
    trbCamZoom->setRange(-TqelDomeControlFrame::kZoomSpeedSteps,
                         TqelDomeControlFrame::kZoomSpeedSteps);
    layout->addWidget(trbCamZoom, 0, 1, 3, 1);
    connect(trbCamZoom, &QSlider::sliderPressed, this, [this] {
        // A press passes the value the slider has at that moment, before any drag.
        DomePanelRun(FFrame, "Zoom", [this] { FFrame->ZoomSpeedMouseDown(trbCamZoom->value()); });
    });
    connect(trbCamZoom, &QSlider::valueChanged, this, [this](int aValue) {
        DomePanelRun(FFrame, "Zoom", [&] { FFrame->ZoomSpeedChanged(aValue); });
    });
    connect(trbCamZoom, &QSlider::sliderReleased, this, [this] {
        // The frame hears the release first. The slider then snaps back to 0 with its signals
        // blocked, so no ZoomSpeedChanged(0) follows.
        DomePanelRun(FFrame, "Zoom", [this] { FFrame->SliderMouseUp(); });
        const QSignalBlocker blocker(trbCamZoom);
        trbCamZoom->setValue(0);
    });

    trbZoomLevel = new QSlider(Qt::Horizontal, page);
    trbZoomLevel->setObjectName(QStringLiteral("trbZoomLevel"));
    trbZoomLevel->setRange(1, 100);
    // Starts at 100, the top of the 1 to 100 range, and stays hidden until manual zoom is checked.
    trbZoomLevel->setValue(100);
    trbZoomLevel->setVisible(false);
    layout->addWidget(trbZoomLevel, 3, 0, 1, 2);
    connect(trbZoomLevel, &QSlider::valueChanged, this, [this](int aValue) {
        // Every step of a drag is sent, not only the final value.
        DomePanelRun(FFrame, "Zoom level", [&] { FFrame->ZoomLevelChanged(aValue); });
    });
    connect(trbZoomLevel, &QSlider::sliderReleased, this,
            [this] { DomePanelRun(FFrame, "Zoom level", [this] { FFrame->SliderMouseUp(); }); });

    auto* side = new QVBoxLayout;
    cbxAutoFollow = new QCheckBox(Translate("Auto follow"), page);
    connect(cbxAutoFollow, &QCheckBox::clicked, this, [this](bool aChecked) {
        DomePanelRun(FFrame, "Auto follow", [&] { FFrame->AutoFollowClicked(aChecked); });
    });
    side->addWidget(cbxAutoFollow);
    cbxManZoom = new QCheckBox(Translate("Man. zoom"), page);
    connect(cbxManZoom, &QCheckBox::clicked, this, [this](bool aChecked) {
        // The slider is shown or hidden before the frame is told, so it changes even when the
        // frame's call throws.
        trbZoomLevel->setVisible(aChecked);
        DomePanelRun(FFrame, "Manual zoom", [&] { FFrame->ManZoomClicked(aChecked); });
    });
    side->addWidget(cbxManZoom);

    for (int i = 0; i < TqelDomeControlFrame::kPresetButtonCount; ++i) {
        // Preset numbers count from 1, so button i handles preset i + 1; the first button is
        // btnPreset1 and sends tag 1.
        const int tag = i + 1;
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("btnPreset%1").arg(tag));
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* menu = new QMenu(button);
        QAction* gotoAction = menu->addAction(Translate("Goto position"));
        QAction* setAction = menu->addAction(Translate("Set Position"));
        menu->setDefaultAction(gotoAction);
        button->setMenu(menu);
        // The button face and the menu's "Goto position" both call PresetClicked; "Set Position"
        // calls SetPresetPosition instead.
        connect(button, &QToolButton::clicked, this, [this, tag] {
            DomePanelRun(FFrame, "Preset", [&] { FFrame->PresetClicked(tag); });
        });
        connect(gotoAction, &QAction::triggered, this, [this, tag] {
            DomePanelRun(FFrame, "Preset", [&] { FFrame->PresetClicked(tag); });
        });
        connect(setAction, &QAction::triggered, this, [this, tag] {
            DomePanelRun(FFrame, "Preset", [&] { FFrame->SetPresetPosition(tag); });
        });
        // The menu is prepared each time it opens, so "Goto position" reflects whether the preset
        // exists at that moment.
        connect(menu, &QMenu::aboutToShow, this, [this, i] { PrepareMenu(i); });
        FPresetButtons.at(i) = button;
        FPresetMenus.at(i) = menu;
        FGotoActions.at(i) = gotoAction;
        FSetActions.at(i) = setAction;
        side->addWidget(button);
    }

    btnSettings = new QPushButton(Translate("Settings"), page);
    connect(btnSettings, &QPushButton::clicked, this, &DomeControlPanel::OpenSettings);
    btnAlignCamera = new QPushButton(Translate("Align Camera"), page);
    connect(btnAlignCamera, &QPushButton::clicked, this, [this] {
        // An empty OnAlignCamera makes the button do nothing.
        if (OnAlignCamera) {
            DomePanelRun(FFrame, "Align camera", OnAlignCamera);
        }
    });
    btnShowLog = new QPushButton(Translate("Show Log"), page);
    connect(btnShowLog, &QPushButton::clicked, this,
            [this] { DomePanelRun(FFrame, "Show log", [this] { FFrame->ShowLog(); }); });
    for (QPushButton* button : {btnSettings, btnAlignCamera, btnShowLog}) {
        side->addWidget(button);
    }
    side->addStretch();
    layout->addLayout(side, 0, 2, 4, 1);

    // The camera commands, each with its hint.
    struct Command {
        const char* Caption;
        const char* Hint;
        void (TqelDomeControlFrame::*Action)();
    };
    // Each entry pairs a caption and a hint with a frame method; the texts are translated when
    // each button is made.
    const Command commands[] = {
        {TranslateLater("PS On"), TranslateLater("Proportional camera speed ON"),
         &TqelDomeControlFrame::PropSpeedOnClicked},
        {TranslateLater("PS Off"), TranslateLater("Proportional Camera speed OFF"),
         &TqelDomeControlFrame::PropSpeedOffClicked},
        {TranslateLater("PS Stat"), TranslateLater("Proportional Camera speed status"),
         &TqelDomeControlFrame::PropSpeedStatusClicked},
        {TranslateLater("FH"), TranslateLater("Find homeposition"),
         &TqelDomeControlFrame::FindHomeClicked},
        {TranslateLater("RB"), TranslateLater("Reboot"), &TqelDomeControlFrame::RebootClicked},
        {TranslateLater("Time"), TranslateLater("Set time"), &TqelDomeControlFrame::SetTimeClicked},
    };
    auto* commandRow = new QHBoxLayout;
    for (const Command& command : commands) {
        auto* button = new QPushButton(Translate(command.Caption), page);
        button->setToolTip(Translate(command.Hint));
        connect(button, &QPushButton::clicked, this, [this, action = command.Action] {
            // The member pointer is captured by value and called on the frame the QPointer still
            // holds.
            DomePanelRun(FFrame, "Camera command", [&] { ((*FFrame).*action)(); });
        });
        commandRow->addWidget(button);
    }
    layout->addLayout(commandRow, 4, 0, 1, 3);

    auto* aux = new QGroupBox(Translate("Auxiliary command"), page);
    auto* auxRow = new QHBoxLayout(aux);
    rdbtnOn = new QRadioButton(Translate("ON"), aux);
    rdbtnOFF = new QRadioButton(Translate("OFF"), aux);
    rdbtnAUXSet = new QRadioButton(Translate("Set"), aux);
    edtAUXNumber = new QSpinBox(aux);
    edtAUXNumber->setRange(0, 65535);
    auto* send = new QPushButton(Translate("Send"), aux);
    for (QWidget* w :
         std::initializer_list<QWidget*>{rdbtnOn, rdbtnOFF, rdbtnAUXSet, edtAUXNumber, send}) {
        auxRow->addWidget(w);
    }
    connect(send, &QPushButton::clicked, this, [this] {
        // The first checked radio button wins. With none checked, the choice is AuxChoice::None
        // and the frame gets that together with the number.
        const AuxChoice choice = rdbtnOn->isChecked()       ? AuxChoice::On
                                 : rdbtnOFF->isChecked()    ? AuxChoice::Off
                                 : rdbtnAUXSet->isChecked() ? AuxChoice::Set
                                                            : AuxChoice::None;
        DomePanelRun(FFrame, "Auxiliary command",
                     [&] { FFrame->AUXSendClicked(choice, edtAUXNumber->value()); });
    });
    layout->addWidget(aux, 5, 0, 1, 3);
    return page;
}

QWidget* DomeControlPanel::BuildSettingsPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // One row per caption in kDomePanelValueCaptions, so the rows appear in that order.
    for (const char* caption : kDomePanelValueCaptions) {
        AddValueRow(form, caption);
    }
    return page;
}

void DomeControlPanel::AddValueRow(QFormLayout* aForm, const char* aCaption) {
    auto* caption = new QLabel(Translate(aCaption));
    // The object name is the caption as passed in, before Translate, so lookups use that text
    // whatever the display language.
    caption->setObjectName(QString::fromLatin1(aCaption));
    auto* value = new QLabel;
    aForm->addRow(caption, value);
    // FValueLabels keeps the pairs in the order they were added; CaptionLabel and ValueLabel
    // search it from the start and return the first match.
    FValueLabels.append(qMakePair(caption, value));
}

QLabel* DomeControlPanel::CaptionLabel(const QString& aCaption) const {
    for (const auto& [caption, value] : FValueLabels) {
        if (caption->objectName() == aCaption) {
            return caption;
        }
    }
    // Null when no row has that caption.
    return nullptr;
}

QLabel* DomeControlPanel::ValueLabel(const QString& aCaption) const {
    for (const auto& [caption, value] : FValueLabels) {
        if (caption->objectName() == aCaption) {
            return value;
        }
    }
    return nullptr;
}

bool DomeControlPanel::eventFilter(QObject* aWatched, QEvent* anEvent) {
    // Only a double-click on the group box while the frame exists is taken; returning true keeps
    // that event from the group box.
    if (aWatched == grpbxCameraControl && anEvent->type() == QEvent::MouseButtonDblClick &&
        FFrame) {
        DomePanelRun(FFrame, "Settings page", [this] { FFrame->SwitchPage(); });
        return true;
    }
    return QWidget::eventFilter(aWatched, anEvent);
}

void DomeControlPanel::Refresh() {
    if (!FFrame) {
        return;
    }
    // The zoom-level slider shows only when manual zoom is both offered by the frame and checked.
    grpbxCameraControl->setVisible(FFrame->ControlVisible());
    cbxManZoom->setVisible(FFrame->ManZoomVisible());
    trbZoomLevel->setVisible(FFrame->ManZoomVisible() && cbxManZoom->isChecked());
    {
        const QSignalBlocker blocker(cbxAutoFollow);
        cbxAutoFollow->setChecked(FFrame->AutoFollowChecked());
    }
    ShowCaption();
    ShowPresetButtons();
    ShowZoomLevel(FFrame->ZoomLevelShown());
    pctrlDomeCamera->setCurrentIndex(FFrame->SettingsPageShown() ? kDomePanelSettingsPage
                                                                 : kDomePanelControlPage);
}

void DomeControlPanel::ShowCaption() {
    // Called only from Refresh, after Refresh has checked the frame.
    grpbxCameraControl->setTitle(FFrame->Caption());
}

void DomeControlPanel::ShowPresetButtons() {
    if (!FFrame) {
        return;
    }
    for (int i = 0; i < TqelDomeControlFrame::kPresetButtonCount; ++i) {
        const DomePresetButton& shown = FFrame->PresetButton(i);
        FPresetButtons.at(i)->setVisible(shown.Visible);
        FPresetButtons.at(i)->setText(shown.Caption);
    }
}

void DomeControlPanel::ShowZoomLevel(int32_t aValue) {
    // Compared first, so an unchanged value causes no set at all. A changed value is set with
    // signals blocked, so ZoomLevelChanged is not sent back to the frame.
    if (trbZoomLevel->value() != aValue) {
        const QSignalBlocker blocker(trbZoomLevel);
        trbZoomLevel->setValue(aValue);
    }
}

void DomeControlPanel::PrepareMenu(int anIndex) {
    // Index 0 asks about preset 1; without a frame, the goto entry is disabled.
    FGotoActions.at(anIndex)->setEnabled(FFrame && FFrame->PresetExists(anIndex + 1));
}

void DomeControlPanel::ShowSettingsPage() {
    if (!FFrame) {
        return;
    }
    const DomeSettingsPageValues& values = FFrame->SettingsPageValues();
    // The TP caption turns red when the frame marks the TP position as not valid.
    DomePanelMarkRed(CaptionLabel(QStringLiteral("TP Position (XYZ)")), !values.TPValid);
    const QString separator = QStringLiteral("; ");
    // The three coordinates are joined with "; " in X, Y, Z order.
    ValueLabel(QStringLiteral("TP Position (XYZ)"))
        ->setText(values.TPX + separator + values.TPY + separator + values.TPZ);
    ValueLabel(QStringLiteral("TP Calced Pos (PTZ)"))
        ->setText(DomePanelPTZText(values.CalcPosition));
    ValueLabel(QStringLiteral("Cam Position (PTZ)"))->setText(DomePanelPTZText(values.CamPosition));
    ValueLabel(QStringLiteral("Cam Speed (PTZ)"))->setText(DomePanelPTZText(values.CamSpeed));
    ValueLabel(QStringLiteral("Recording start at LPM time"))
        ->setText(values.RecordingStartAtLPMTime);
    ValueLabel(QStringLiteral("RTSP Packets missed"))
        ->setText(QString::number(values.RTPPacketsMissed));
    ValueLabel(QStringLiteral("RTSP Recording delay"))
        ->setText(QString::number(values.RecordingStartDelayInMS));
    ValueLabel(QStringLiteral("ClientID"))->setText(QString::number(values.ClientID));
    ValueLabel(QStringLiteral("Message"))->setText(values.LastMessage);
    ValueLabel(QStringLiteral("Error"))->setText(values.LastError);
    // The recording tells when the version is too old; until it does, no version is.
    ShowFFMpegVersion(values.FFMpegVersion, values.FFMpegVersionOld);
}

void DomeControlPanel::ShowFFMpegVersion(const QString& aVersion, bool anOld) {
    QLabel* caption = CaptionLabel(QStringLiteral("FFMpeg Version"));
    DomePanelMarkRed(caption, anOld);
    // The hint is cleared when the version is not old, so an earlier warning does not stay.
    caption->setToolTip(anOld ? Translate("You are using a very old verion of FFMPEG") : QString());
    ValueLabel(QStringLiteral("FFMpeg Version"))->setText(aVersion);
}

void DomeControlPanel::OpenSettings() {
    if (!FFrame) {
        return;
    }
    DomePanelRun(FFrame, "Settings", [this] {
        // The frame is prepared on every opening, before the form is made or shown.
        FFrame->PrepareSettingsDialog();
        if (!FDomeSettings) {
            // Made once as a child of the panel, so later openings reuse the same form.
            FDomeSettings = new TqelDomeSettingsForm(FFrame, this);
            connect(FDomeSettings, &TqelDomeSettingsForm::SettingsApplied, this,
                    &DomeControlPanel::Refresh);
            // The hook lets the frame ask whether the form has unsaved changes and make it reload.
            // Both functions hold a QPointer, so they answer false or do nothing once the form is
            // deleted.
            FFrame->setSettingsDialogHook(
                {[form = QPointer(FDomeSettings)] { return form && form->SettingsModified(); },
                 [form = QPointer(FDomeSettings)] {
                     if (form) {
                         form->Reload();
                     }
                 }});
        }
        // Reinitialised on each opening with the frame's current camera index and field
        // definition, then raised so a form already open comes to the front.
        FDomeSettings->Initialize(FFrame->CameraIndex(), FFrame->FieldDefinition());
        FDomeSettings->show();
        FDomeSettings->raise();
    });
}

}  // namespace qel
