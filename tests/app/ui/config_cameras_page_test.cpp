/*
 * Tests that the camera page of the server configuration dialog keeps its per-camera dome settings
 * frames in step with the page-level controls. The fixture points the process-wide server and
 * client settings at a temporary folder and writes three field definition files there. It stores
 * four cameras but keeps only two loaded, and restores the values it saved in TearDown. Each test
 * builds a dialog over the shared settings, drives one page control (definition box, camera count,
 * follow checkbox or tachymeter callback), then reads the frames' child widgets by object name.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "app/ui/server_config_dialog.h"
#include "cameras/ui/dome_settings_frame.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/server_config.h"
#include "model/field/cam_field_loader.h"
#include "model/field/field.h"
#include "model/field/field_varuzas.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

// The process-wide server settings (the camera frames read and write them) on a file of their
// own with four stored cameras, two of them in use, and a client field folder holding the field
// definitions "lines.qfd", "other.qfd" and "spare.qfd".
class ConfigCamerasPageTest : public ::testing::Test {
protected:
    // Every value is captured before any setter runs, so TearDown can put it back.
    // SetCamFieldObjectLoader hands back the loader it replaced, and that loader is kept for the
    // same purpose.
    void SetUp() override {
        TqelServerConfig& s = *ServerConfig();
        FSavedIniFileName = s.IniFileName();
        FSavedFieldDir = ClientConfig()->FieldDir();
        FSavedCamFieldDef = s.CamFieldDef();
        FSavedCamCount = s.CamCount();
        FSavedAutoSelectFollowing = s.AutoSelectFollowing();
        FSavedLoader = qel::SetCamFieldObjectLoader(qel::LoadCamFieldObjects);
        // The field folder ends in a slash and the definition files below are written into the
        // same temporary folder, which is why the dialog lists them by bare file name.
        ClientConfig()->setFieldDir(folder.path() + u'/');
        // With the ini file in the temporary folder, the Save further down writes there and leaves
        // the real settings file alone.
        s.setIniFileName(folder.file(QStringLiteral("server.ini")));

        // Three lines and one named rectangle: the frames later list the line names sorted as
        // "corner", "finish", "start" and the area name "box" alone.
        TqelField lines;
        lines.AddLine(0, 0, 1000, 0, QStringLiteral("start"));
        lines.AddLine(0, 0, 0, 1000, QStringLiteral("finish"));
        lines.AddLine(0, 0, 1000, 1000, QStringLiteral("corner"));
        lines.AddRectangle({0, 0}, {1000, 1000})->setName(QStringLiteral("box"));
        lines.SaveToFile(folder.file(QStringLiteral("lines.qfd")));
        TqelField other;
        other.AddLine(0, 0, 1000, 0, QStringLiteral("goal"));
        other.SaveToFile(folder.file(QStringLiteral("other.qfd")));
        // Saved twice with the same content; "spare.qfd" is deleted in a test to show what a
        // vanished definition file yields.
        other.SaveToFile(folder.file(QStringLiteral("spare.qfd")));
        s.setCamFieldDef(QStringLiteral("other.qfd"));
        s.setAutoSelectFollowing(false);

        s.LoadCameras(4, nullptr);
        for (int i = 0; i < 4; ++i)
            s.GetCamera(i)->setIPAddress(QStringLiteral("10.0.0.%1").arg(i));
        s.Save();
        s.LoadCameras(2, nullptr);
        // Cleared so the fixture's own changes do not count as unsaved edits.
        s.setModified(false);
    }
    void TearDown() override {
        TqelServerConfig& s = *ServerConfig();
        // Emptied while the temporary ini file is still named, then reloaded with the saved count
        // after the original file name is back.
        s.LoadCameras(0, nullptr);
        s.setIniFileName(FSavedIniFileName);
        ClientConfig()->setFieldDir(FSavedFieldDir);
        s.setCamFieldDef(FSavedCamFieldDef);
        s.setAutoSelectFollowing(FSavedAutoSelectFollowing);
        s.LoadCameras(FSavedCamCount, nullptr);
        qel::SetCamFieldObjectLoader(FSavedLoader);
        s.setModified(false);
    }

    template <class T>
    static T* Control(const QWidget& aParent, const char* aName) {
        // A missing child fails the current test with its name in the message, and the helper then
        // returns null.
        T* control = aParent.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }
    static QStringList Items(const QComboBox* aBox) {
        QStringList texts;
        for (int i = 0; i < aBox->count(); ++i)
            texts << aBox->itemText(i);
        return texts;
    }
    static QStringList FrameIPs(const TqelServerConfigDialog& aDialog) {
        QStringList addresses;
        for (const TqelDomeSettingsFrame* frame : aDialog.DomeSettingsFrames())
            addresses << Control<QLineEdit>(*frame, "IPAddress")->text();
        return addresses;
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    // Declared after dialogs, so it is built from an already constructed fake and destroyed before
    // it.
    qel::ScopedDialogs scopedDialogs{dialogs};

private:
    QString FSavedIniFileName;
    QString FSavedFieldDir;
    QString FSavedCamFieldDef;
    int FSavedCamCount = 0;
    bool FSavedAutoSelectFollowing = false;
    qel::CamFieldObjectLoader FSavedLoader;
};

TEST_F(ConfigCamerasPageTest, FieldDefinitionsHandTheirNamesToEveryFrame) {
    TqelServerConfigDialog dialog(*ServerConfig());
    auto* definitions = Control<QComboBox>(dialog, "fieldDefinition");
    // The box lists every definition file in the folder and preselects the stored CamFieldDef,
    // "other.qfd"; a frame's start line box then holds that file's single line.
    EXPECT_EQ(Items(definitions), QStringList({"lines.qfd", "other.qfd", "spare.qfd"}));
    EXPECT_EQ(definitions->currentText(), "other.qfd");
    ASSERT_EQ(dialog.DomeSettingsFrames().size(), 2u);
    EXPECT_EQ(Items(Control<QComboBox>(*dialog.DomeSettingsFrames()[1], "StartLine")),
              QStringList{"goal"});

    // Changing the definition refills every frame, including the start, finish and camera area
    // boxes.
    definitions->setCurrentText(QStringLiteral("lines.qfd"));
    for (const TqelDomeSettingsFrame* frame : dialog.DomeSettingsFrames()) {
        const QStringList lines{"corner", "finish", "start"};
        EXPECT_EQ(Items(Control<QComboBox>(*frame, "StartLine")), lines);
        EXPECT_EQ(Items(Control<QComboBox>(*frame, "FinishLine")), lines);
        EXPECT_EQ(Items(Control<QComboBox>(*frame, "CamAreaName")), QStringList{"box"});
    }

    // A file that went away leaves no names.
    QFile::remove(folder.file(QStringLiteral("spare.qfd")));
    // The file was removed after the box listed it, so choosing it empties each frame's lists
    // while the edited settings still take the name.
    definitions->setCurrentText(QStringLiteral("spare.qfd"));
    for (const TqelDomeSettingsFrame* frame : dialog.DomeSettingsFrames()) {
        EXPECT_TRUE(Items(Control<QComboBox>(*frame, "StartLine")).isEmpty());
        EXPECT_TRUE(Items(Control<QComboBox>(*frame, "CamAreaName")).isEmpty());
    }
    EXPECT_EQ(dialog.Edit().V.CamFieldDef, "spare.qfd");
}

TEST_F(ConfigCamerasPageTest, TheCameraCountRebuildsTheFramesFromTheStoredCameras) {
    TqelServerConfigDialog dialog(*ServerConfig());
    EXPECT_EQ(FrameIPs(dialog), QStringList({"10.0.0.0", "10.0.0.1"}));
    // Frame object names carry the zero-based index, so frame 1 is "DomeSettings1".
    EXPECT_EQ(dialog.DomeSettingsFrames()[1]->objectName(), "DomeSettings1");
    Control<QLineEdit>(*dialog.DomeSettingsFrames()[0], "IPAddress")->setText("10.9.9.9");

    auto* count = Control<QSpinBox>(dialog, "cameraCount");
    // Raising the count rebuilds all frames from the stored cameras, not only the added two.
    count->setValue(4);
    // Every frame is rebuilt: the unsaved edit of the first is gone.
    EXPECT_EQ(FrameIPs(dialog), QStringList({"10.0.0.0", "10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    auto* enabled = Control<QGroupBox>(dialog, "enabledCameras")->findChild<QListWidget*>();
    ASSERT_EQ(enabled->count(), 4);
    // The enabled-cameras list numbers from one, so the fourth entry reads "Camera 4".
    EXPECT_EQ(enabled->item(3)->text(), "Camera 4");

    count->setValue(1);
    Control<QLineEdit>(*dialog.DomeSettingsFrames()[0], "IPAddress")->setText("10.1.1.1");
    dialog.open();
    // OK writes the dialog's count and the edited address into the shared settings.
    dialog.OkButton()->click();
    ASSERT_EQ(ServerConfig()->CamCount(), 1);
    EXPECT_EQ(ServerConfig()->GetCamera(0)->IPAddress(), "10.1.1.1");

    // With no cameras, the enabled-cameras group is hidden and the second tab of the pages is not
    // shown.
    count->setValue(0);
    EXPECT_TRUE(dialog.DomeSettingsFrames().empty());
    EXPECT_TRUE(Control<QGroupBox>(dialog, "enabledCameras")->isHidden());
    EXPECT_FALSE(dialog.Pages()->isTabVisible(1));
}

TEST_F(ConfigCamerasPageTest, AutoSelectFollowingTogglesEveryFramesPanel) {
    TqelServerConfigDialog dialog(*ServerConfig());
    auto* follow = Control<QCheckBox>(dialog, "autoSelectFollowing");
    const auto panels = [&dialog] {
        std::vector<bool> shown;
        for (const TqelDomeSettingsFrame* frame : dialog.DomeSettingsFrames())
            shown.push_back(!Control<QWidget>(*frame, "pnlAutoFollow")->isHidden());
        return shown;
    };
    // Both panels start hidden because the fixture turned AutoSelectFollowing off.
    EXPECT_EQ(panels(), std::vector<bool>({false, false}));
    follow->setChecked(true);
    EXPECT_EQ(panels(), std::vector<bool>({true, true}));
    // Frames added by the count take the checkbox's current state, so the third panel is shown at
    // once.
    Control<QSpinBox>(dialog, "cameraCount")->setValue(3);
    EXPECT_EQ(panels(), std::vector<bool>({true, true, true}));
    follow->setChecked(false);
    EXPECT_EQ(panels(), std::vector<bool>({false, false, false}));
}

TEST_F(ConfigCamerasPageTest, ANewCameraPositionRefreshesOnlyItsFrame) {
    TqelServerConfig& s = *ServerConfig();
    // Three cameras, so the dialog has a frame at index 2.
    s.LoadCameras(3, nullptr);
    TqelServerConfigDialog dialog(s);
    // The dialog itself is the tachymeter import callback, bound here through that interface.
    IqelTachymeterImportCallback& callback = dialog;
    s.GetCamera(1)->setPosXinMM(1111);
    s.GetCamera(2)->setPosXinMM(2222);
    s.GetCamera(2)->setPosZinMM(3333);
    // Positions of cameras 1 and 2 changed in the settings after the dialog was built, but only
    // camera 2 is reported.
    callback.CameraPositionChanged(2);
    const auto position = [&dialog](int aFrame, const char* aName) {
        return Control<QSpinBox>(*dialog.DomeSettingsFrames()[static_cast<size_t>(aFrame)], aName)
            ->value();
    };
    EXPECT_EQ(position(2, "PosXinMM"), 2222);
    EXPECT_EQ(position(2, "PosZinMM"), 3333);
    // Frame 1 still shows 0 although its camera now holds 1111, because only the reported frame is
    // refreshed.
    EXPECT_EQ(position(1, "PosXinMM"), 0);
}

}  // namespace
