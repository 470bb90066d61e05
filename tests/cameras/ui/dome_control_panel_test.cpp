/*
 * Tests for the dome control panel, built on the control frame that the settings fixture starts.
 * The fixture registers a factory so that every camera of type ctBoschIP is built as a driver
 * whose last transponder position the test sets. StartPanel must run before any panel access,
 * because it starts the frame and only then wraps it in a panel. Mouse sends gestures to the
 * joystick pad, DoubleClickGroup flips the panel's pages, and Speeds reads back the speed requests
 * the driver recorded. Each test drives the panel's widgets and checks what reaches the driver,
 * the frame or the stored camera settings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

#include "cameras/ui/dome_control_panel.h"
#include "cameras/ui/dome_orientation_form.h"
#include "cameras/ui/dome_settings_form.h"
#include "cameras/ui/dome_settings_frame.h"
#include "dome_settings_fixture.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/ui/log_window.h"
#include "platform/ini_file.h"

namespace {

using qel::test::DomeSettingsFixture;
using qel::test::DomeTestDriver;
using qel::test::DomeTestSettings;

// A driver whose transponder position the test sets.
class DomePanelTestDriver : public DomeTestDriver {
public:
    using DomeTestDriver::DomeTestDriver;
    // The panel's settings page reads the transponder position through this override, so a value
    // written to TPPosition is what the next logging tick shows.
    RqelPositionRec LastTPPosition() override { return TPPosition; }
    // Starts from RqelPositionRec::Create; the tests overwrite X, Y, Z and Valid before each tick.
    RqelPositionRec TPPosition = RqelPositionRec::Create();
};

class DomeControlPanelTest : public DomeSettingsFixture {
protected:
    DomeControlPanelTest() {
        // Registered in the constructor, before Start builds the camera, so the driver for a
        // ctBoschIP camera is made by this factory.
        Factory.Register(ctBoschIP, [](QObject* anOwner, int32_t aSlot) -> TqelDomeCamera* {
            return new DomePanelTestDriver(anOwner, aSlot);
        });
    }
    // Releases the panel, which was built on *frame, before the base fixture that owns the frame
    // is torn down.
    ~DomeControlPanelTest() override { panel.reset(); }

    // Start must come first so that frame exists; showing the panel lets the tests check isVisible
    // on the windows it opens.
    void StartPanel() {
        Start();
        panel = std::make_unique<qel::DomeControlPanel>(*frame);
        panel->show();
    }
    // Coordinates are local to the joystick pad, and the global point is mapped from them. A
    // release reports no button still held, while press and move report the left button, as Qt
    // does for real input.
    void Mouse(QEvent::Type aType, int aX, int aY) {
        const QPointF at(aX, aY);
        QMouseEvent event(aType, at, panel->JoystickPad()->mapToGlobal(at), Qt::LeftButton,
                          aType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel->JoystickPad(), &event);
    }
    // The settings-page test shows that each double click at (5, 5) toggles Pages between index 0
    // and 1.
    void DoubleClickGroup() {
        const QPointF at(5, 5);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(panel->CameraControlGroup(), &event);
    }
    // Collects the PTZ argument of each recorded _DoPTZSpeedPerc call, in call order. It is
    // rebuilt on every call, so it always reflects the calls made up to that moment.
    std::vector<TqelPTZRad> Speeds() const {
        std::vector<TqelPTZRad> speeds;
        for (const auto& call : driver->Calls()) {
            if (call.Name == QStringLiteral("_DoPTZSpeedPerc")) {
                speeds.push_back(call.PTZ);
            }
        }
        return speeds;
    }

    std::unique_ptr<qel::DomeControlPanel> panel;
};

TEST_F(DomeControlPanelTest, ThePadAndTheZoomSliderSendSpeedFractions) {
    StartPanel();
    driver->LinkUp = true;
    driver->AnswerWith(TqelPTZRad{});
    // Clears the calls so that only the gestures below are counted.
    driver->ClearCalls();
    EXPECT_EQ(panel->JoystickPad()->cursor().shape(), Qt::CrossCursor);

    // The expected fractions fit a pad centre at (100, 100) with 100 px to full speed: (150 - 100)
    // / 100 = 0.5 pan, (50 - 100) / 100 = -0.5 tilt, then (100, 200) gives 0 pan and 1 tilt.
    Mouse(QEvent::MouseButtonPress, 150, 50);
    Mouse(QEvent::MouseMove, 100, 200);
    // Each press and each move sends exactly one speed request.
    ASSERT_EQ(Speeds().size(), 2u);
    EXPECT_DOUBLE_EQ(Speeds()[0].Pan, 0.5);
    EXPECT_DOUBLE_EQ(Speeds()[0].Tilt, -0.5);
    EXPECT_DOUBLE_EQ(Speeds()[1].Pan, 0);
    EXPECT_DOUBLE_EQ(Speeds()[1].Tilt, 1);
    EXPECT_TRUE(frame->JoystickActive());

    // Releasing the pad leaves joystick mode and makes at least one _DoSetSpeed call.
    Mouse(QEvent::MouseButtonRelease, 100, 200);
    EXPECT_FALSE(frame->JoystickActive());
    EXPECT_GE(driver->CallCount(QStringLiteral("_DoSetSpeed")), 1);

    driver->ClearCalls();
    QSlider* zoom = panel->CamZoom();
    // The slider runs from -7 to 7, so position 3 becomes a zoom fraction of 3 / 7.
    EXPECT_EQ(zoom->minimum(), -7);
    EXPECT_EQ(zoom->maximum(), 7);
    zoom->setValue(3);
    zoom->setSliderDown(true);
    ASSERT_EQ(Speeds().size(), 1u);
    EXPECT_DOUBLE_EQ(Speeds()[0].Zoom, 3.0 / 7);
    // Letting the slider go returns it to 0 and leaves the frame out of joystick mode.
    zoom->setSliderDown(false);
    EXPECT_EQ(zoom->value(), 0);
    EXPECT_FALSE(frame->JoystickActive());
}

// With no presets stored, only the first button is shown, labelled "Undefined". Its goto action is
// disabled but is still the menu's default action.
TEST_F(DomeControlPanelTest, PresetButtonsAndTheirMenuFollowThePresets) {
    StartPanel();
    driver->LinkUp = true;
    const auto shown = [this](int i) { return !panel->PresetButton(i)->isHidden(); };
    EXPECT_TRUE(shown(0));
    EXPECT_EQ(panel->PresetButton(0)->text(), QStringLiteral("Undefined"));
    EXPECT_FALSE(shown(1) || shown(2) || shown(3));
    // The enabled state is checked after aboutToShow, emitted directly, so no popup has to open.
    emit panel->PresetMenu(0)->aboutToShow();
    EXPECT_FALSE(panel->GotoPositionAction(0)->isEnabled());
    EXPECT_EQ(panel->PresetMenu(0)->defaultAction(), panel->GotoPositionAction(0));

    for (const char* name : {"Goal", "Centre", "Corner"}) {
        DomeTestSettings::Camera(0).AddPreset(QString::fromLatin1(name), 0.5, -0.1, 2);
    }
    // Presets added to the settings appear only after the frame is initialised again.
    frame->InitializeDomecontrol(0);
    // Three presets give four visible buttons: the fourth is labelled "Undefined" and has its goto
    // action disabled.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(shown(i));
        emit panel->PresetMenu(i)->aboutToShow();
        EXPECT_EQ(panel->GotoPositionAction(i)->isEnabled(), i < 3);
    }
    EXPECT_EQ(panel->PresetButton(2)->text(), QStringLiteral("Corner"));
    EXPECT_EQ(panel->PresetButton(3)->text(), QStringLiteral("Undefined"));

    driver->ClearCalls();
    // Clicking a button and triggering a menu's goto action both end in _DoSetPosition on the
    // driver.
    panel->PresetButton(1)->click();
    panel->GotoPositionAction(2)->trigger();
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoSetPosition")), 2);
}

// The group caption names the track mode, "Manuel" for manual and "Auto select" for trkAuto, and
// the auto-follow box is checked in auto mode. Clicking it switches the driver to trkJoystick and
// brings back the manual caption.
TEST_F(DomeControlPanelTest, TheCaptionAndAutoFollowFollowTheMode) {
    StartPanel();
    EXPECT_EQ(panel->CameraControlGroup()->title(), QStringLiteral("Control camera 1 [Manuel]"));
    frame->setTrackMode(trkAuto);
    EXPECT_EQ(panel->CameraControlGroup()->title(),
              QStringLiteral("Control camera 1 [Auto select]"));
    EXPECT_TRUE(panel->AutoFollow()->isChecked());

    panel->AutoFollow()->click();
    EXPECT_EQ(driver->GetTrackMode(), trkJoystick);
    EXPECT_EQ(panel->CameraControlGroup()->title(), QStringLiteral("Control camera 1 [Manuel]"));
}

// An IP camera of type ctBoschIP shows the control group and the manual zoom button. The zoom
// level appears only after that button is clicked.
TEST_F(DomeControlPanelTest, PTZAndIPSettingsDecideWhatIsShown) {
    DomeTestSettings::Camera(0).setIsIPCamera(true);
    DomeTestSettings::Camera(0).setCameraType(ctBoschIP);
    StartPanel();
    EXPECT_FALSE(panel->CameraControlGroup()->isHidden());
    EXPECT_FALSE(panel->ManZoom()->isHidden());
    EXPECT_TRUE(panel->ZoomLevel()->isHidden());
    panel->ManZoom()->click();
    EXPECT_FALSE(panel->ZoomLevel()->isHidden());

    // Once the camera is neither PTZ nor IP and the frame is initialised again, the control group
    // and the manual zoom button are hidden and the not-PTZ label is shown instead.
    DomeTestSettings::Camera(0).setPTZCamera(false);
    DomeTestSettings::Camera(0).setIsIPCamera(false);
    frame->InitializeDomecontrol(0);
    EXPECT_TRUE(panel->CameraControlGroup()->isHidden());
    EXPECT_FALSE(panel->NotPTZLabel()->isHidden());
    EXPECT_EQ(panel->NotPTZLabel()->text(), QStringLiteral("This is not a PTZ camera"));
    EXPECT_TRUE(panel->ManZoom()->isHidden());
}

TEST_F(DomeControlPanelTest, TheSettingsPageRefreshesWhileShownAndFormatsItsValues) {
    StartPanel();
    auto* tpDriver = static_cast<DomePanelTestDriver*>(driver);
    // Opening the settings page starts the frame's logging timer, with the camera's
    // PositionInterval as its interval.
    DoubleClickGroup();
    EXPECT_EQ(panel->Pages()->currentIndex(), 1);
    EXPECT_TRUE(frame->CamaraLoggingTimer().isActive());
    EXPECT_EQ(frame->CamaraLoggingTimer().interval(),
              DomeTestSettings::Camera(0).PositionInterval());

    QLabel* tpCaption = panel->CaptionLabel(QStringLiteral("TP Position (XYZ)"));
    // The caption's colour before any invalid position is used as the reference for "normal".
    const QColor normal = tpCaption->palette().color(QPalette::WindowText);
    ASSERT_NE(normal, QColor(Qt::red));
    struct Case {
        int32_t x;
        bool valid;
        int32_t lpmStart;
        const char* tp;
        const char* lpm;
    };
    // Millimetres are shown as metres with one decimal, rounded away from zero in both cases: 1250
    // gives 1.3, -50 gives -0.1, -1960 gives -2.0 and 450 gives 0.5. The LPM start is shown with
    // thousands separators. An invalid position turns the caption red.
    const Case cases[] = {
        {1250, true, 1234567, "1.3; -2.0; 0.5", "1,234,567"},
        {-50, false, 999, "-0.1; -2.0; 0.5", "999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tp);
        tpDriver->TPPosition.XinMM = c.x;
        tpDriver->TPPosition.YinMM = -1960;
        tpDriver->TPPosition.ZinMM = 450;
        tpDriver->TPPosition.Valid = c.valid;
        frame->setRecordingStartAtLPMTime(c.lpmStart);
        // Calls the timer's slot directly, so the labels refresh without waiting for the interval.
        frame->tmrCamaraLoggingTimer();
        EXPECT_EQ(panel->ValueLabel(QStringLiteral("TP Position (XYZ)"))->text(),
                  QString::fromLatin1(c.tp));
        EXPECT_EQ(panel->ValueLabel(QStringLiteral("Recording start at LPM time"))->text(),
                  QString::fromLatin1(c.lpm));
        EXPECT_EQ(tpCaption->palette().color(QPalette::WindowText),
                  c.valid ? normal : QColor(Qt::red));
    }
    frame->setFFMpegVersion(QStringLiteral("6.0"));
    frame->tmrCamaraLoggingTimer();
    EXPECT_EQ(panel->ValueLabel(QStringLiteral("FFMpeg Version"))->text(), QStringLiteral("6.0"));
    QLabel* versionCaption = panel->CaptionLabel(QStringLiteral("FFMpeg Version"));
    EXPECT_EQ(versionCaption->palette().color(QPalette::WindowText), normal);
    EXPECT_TRUE(versionCaption->toolTip().isEmpty());
    // A version marked old paints its caption red and gives it a warning tooltip. A current
    // version leaves the caption in the normal colour with no tooltip.
    frame->setFFMpegVersion(QStringLiteral("2.8.1"));
    frame->setFFMpegVersionOld(true);
    frame->tmrCamaraLoggingTimer();
    EXPECT_EQ(versionCaption->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(versionCaption->toolTip(),
              QStringLiteral("You are using a very old verion of FFMPEG"));

    // Going back to page 0 stops the logging timer, so refreshing happens only while the settings
    // page is shown.
    DoubleClickGroup();
    EXPECT_EQ(panel->Pages()->currentIndex(), 0);
    EXPECT_FALSE(frame->CamaraLoggingTimer().isActive());
}

// Without a handler, the align button opens a camera orientation form as a child of the panel,
// bound to the frame's settings. Once OnAlignCamera is set, a click runs that handler exactly
// once.
TEST_F(DomeControlPanelTest, AlignCameraRunsTheInstalledHandlerAndShowLogShowsTheLog) {
    StartPanel();
    panel->AlignCameraButton()->click();
    auto* orientation = panel->findChild<TqelDomeOrientationSettingsFrm*>();
    ASSERT_NE(orientation, nullptr) << "by default the camera's orientation form opens";
    EXPECT_TRUE(orientation->isVisible());
    EXPECT_EQ(orientation->Settings(), frame->Settings());
    orientation->close();

    int aligned = 0;
    panel->OnAlignCamera = [&aligned] { ++aligned; };
    panel->AlignCameraButton()->click();
    EXPECT_EQ(aligned, 1);

    // The log window stays hidden until the show-log button is clicked.
    EXPECT_FALSE(panel->Log()->isVisible());
    panel->ShowLogButton()->click();
    EXPECT_TRUE(panel->Log()->isVisible());
    panel->Log()->close();
}

TEST_F(DomeControlPanelTest, TheSettingsFormWritesThroughAndReinitialisesTheCamera) {
    // The camera field has to be written before the panel starts, and the start line must be
    // resolved through DoSettingsChanged with a field definition set. Only then is the stored
    // start line changed, so the form can show which name was written back.
    WriteCamField();
    StartPanel();
    DomeTestSettings::Camera(0).setStartLine(QStringLiteral("start"));
    TqelField field(FieldFolder.file(QStringLiteral("cams.fld")));
    frame->setFieldDefinition(&field);
    frame->DoSettingsChanged();
    ASSERT_NE(frame->AutoFollowStartLine(), nullptr);
    DomeTestSettings::Camera(0).setStartLine(QStringLiteral("elsewhere"));

    panel->SettingsButton()->click();
    TqelDomeSettingsForm* form = panel->SettingsForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Dome settings"));
    // The resolved start line was written back before the form read the camera.
    auto* startLine = Control<QComboBox>(*form, "StartLine");
    EXPECT_EQ(startLine->currentText(), QStringLiteral("start"));
    // The three lines of the camera field definition fill the start-line box.
    EXPECT_EQ(startLine->count(), 3);
    // Inside the dome settings form, the connection group is disabled, and auto-following is
    // reported from the camera.
    EXPECT_FALSE(form->SettingsFrame()->ConnectionGroup()->isEnabled());
    EXPECT_TRUE(form->SettingsFrame()->AutoFollowing());
    EXPECT_FALSE(frame->SettingsModified());

    // An edit in the form is written at once to the stored camera and to the driver's own
    // settings, and it marks the frame as modified.
    Control<QDoubleSpinBox>(*form, "PanOffset")->setValue(45.5);
    EXPECT_DOUBLE_EQ(DomeTestSettings::Camera(0).PanOffset(), 45.5);
    EXPECT_DOUBLE_EQ(driver->Settings()->PanOffset(), 45.5);
    EXPECT_TRUE(frame->SettingsModified());

    // The camera's own reload reaches the form, which shows the stored value again.
    DomeTestSettings::Camera(0).setTiltOffset(-12.5);
    frame->DoSettingsChanged();
    EXPECT_DOUBLE_EQ(Control<QDoubleSpinBox>(*form, "TiltOffset")->value(), -12.5);

    // Overwrites the server ini file with a bare section before saving; saving then adds a "Dome
    // 1" section, clears the modified flag and leaves exactly one server_ini_*.bak backup in the
    // folder.
    QFile old(ServerConfig()->IniFileName());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[General]\r\n");
    old.close();
    form->SaveButton()->click();
    EXPECT_FALSE(form->SettingsModified());
    qel::IniFile written(ServerConfig()->IniFileName());
    EXPECT_TRUE(written.SectionExists(QStringLiteral("Dome 1")));
    EXPECT_EQ(QDir(FieldFolder.path()).entryList({QStringLiteral("server_ini_*.bak")}).size(), 1);

    // Closing hides the form, but the panel keeps the same form object.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(panel->SettingsForm(), form);
    // The frame has to drop the pointer to the local field before the field goes out of scope.
    frame->setFieldDefinition(nullptr);
}

}  // namespace
