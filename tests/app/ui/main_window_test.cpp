/*
 * Tests where the main window is placed and how it mirrors the root form. KeepOnDesktop is checked
 * as a plain function over a table of desktop and window rectangles. MainWindowTest points the
 * registry and the program's folder at a temporary folder and builds windows over a
 * TQelvaniServerMainForm. The tests check layout restore and store through the window's registry
 * section. They also check that the selection group follows the root's boxes and activation state,
 * and that the ball tracking group reacts to the tracking client's callbacks. OnePitch rewrites
 * the process-wide server settings to one pitch on a database of the test's own.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include "app/main_form.h"
#include "app/ui/main_window.h"
#include "app/window_placement.h"
#include "cameras/servers/ball_tracking_client.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/registry_helper.h"
#include "foundation/system/relative_paths.h"
#include "support/fake_dialogs.h"
#include "support/registry_folder.h"
#include "support/temp_folder.h"

namespace {

TEST(KeepOnDesktopTest, MovesAStoredPlaceBackOntoTheDesktop) {
    struct Case {
        const char* name;
        QRect desktop;
        QRect window;
        QPoint expected;
    };
    const QRect fullHD(0, 0, 1920, 1080);
    // An 800 wide window at x 2500 on a 1920 wide desktop moves to 1920 - 800 = 1120. At x 1520 it
    // overhangs by 400, exactly half, and stays; at 1521 it overhangs by 401 and moves. Below the
    // desktop it moves to 1080 - 600 = 480, and negative coordinates go to 0 unless the desktop
    // itself reaches there.
    const std::vector<Case> cases = {
        {"on the desktop", fullHD, {100, 100, 800, 600}, {100, 100}},
        {"on a detached monitor to the right", fullHD, {2500, 100, 800, 600}, {1120, 100}},
        {"half off the right edge stays", fullHD, {1520, 100, 800, 600}, {1520, 100}},
        {"just over half off the right edge", fullHD, {1521, 100, 800, 600}, {1120, 100}},
        {"left of the desktop", fullHD, {-1000, 50, 800, 600}, {0, 50}},
        {"below the desktop", fullHD, {100, 2000, 800, 600}, {100, 480}},
        {"above the desktop", fullHD, {100, -50, 800, 600}, {100, 0}},
        {"on a monitor left of the primary one",
         {-1280, 0, 3200, 1080},
         {-1000, 100, 800, 600},
         {-1000, 100}},
        {"that left monitor detached", fullHD, {-1000, 100, 800, 600}, {0, 100}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qel::KeepOnDesktop(c.window, c.desktop), c.expected);
    }
}

class MainWindowTest : public ::testing::Test {
protected:
    // The root's files beside the program (server log, putty links) go to the test's folder.
    void SetUp() override {
        // Registry values and the files beside the program land in the test's folder.
        qel::test::UseRegistryFolder(folder.path());
        qel::SetExecutableFolderForTests(folder.path());
    }
    void TearDown() override { qel::SetExecutableFolderForTests(QString()); }
    // The server settings with the one pitch "North", on a database file of the test's own.
    TqelFieldSettings& OnePitch() {
        TqelServerConfig& settings = *ServerConfig();
        // Deletes from the front until none remain, because the settings are shared by the whole
        // process.
        while (settings.FieldSettingsCount() > 0)
            settings.DeleteFieldSetting(0);
        TqelFieldSettings& pitch = *settings.AddFieldSetting();
        pitch.setFieldName(QStringLiteral("North"));
        settings.setServerPort(QStringLiteral("0"));
        settings.setNTPTimeServer(QString());
        // The database is a SQLite file in the temporary folder.
        settings.setDatabaseConnectionString(QStringLiteral("Provider=SQLite;Data Source=%1")
                                                 .arg(folder.file(QStringLiteral("qel.db"))));
        return pitch;
    }
    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scopedDialogs{dialogs};
};

TEST_F(MainWindowTest, AStoredPlaceOnADetachedMonitorComesBackAndIsStoredAgain) {
    const QString section = QString::fromLatin1(qel::MainWindow::kRegistrySection);
    TRegistryHelper& registry = qel::RegistryHelper();
    // A stored place far beyond any usual desktop, with a small stored size.
    registry.WriteInteger(section, QStringLiteral("Left"), 5000);
    registry.WriteInteger(section, QStringLiteral("Top"), 4000);
    registry.WriteInteger(section, QStringLiteral("Width"), 300);
    registry.WriteInteger(section, QStringLiteral("Height"), 200);

    TQelvaniServerMainForm root;
    qel::MainWindow window(root);
    window.RestoreLayout();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(window.geometry().size(), QSize(300, 200));
    // The size is kept while the window is pushed back so its right and bottom edges meet the
    // desktop's: on a 1920 by 1080 desktop at the origin it lands at (1620, 880).
    EXPECT_EQ(window.geometry().topLeft(),
              QPoint(desktop.right() + 1 - 300, desktop.bottom() + 1 - 200));

    window.setGeometry(QRect(20, 30, 320, 240));
    // Storing writes the current geometry back under the same four keys.
    window.StoreLayout();
    EXPECT_EQ(registry.ReadInteger(section, QStringLiteral("Left"), 0), 20);
    EXPECT_EQ(registry.ReadInteger(section, QStringLiteral("Top"), 0), 30);
    EXPECT_EQ(registry.ReadInteger(section, QStringLiteral("Width"), 0), 320);
    EXPECT_EQ(registry.ReadInteger(section, QStringLiteral("Height"), 0), 240);
}

TEST_F(MainWindowTest, WithoutAStoredPlaceTheWindowOpensAtItsDesignSizeWithinTheDesktop) {
    const QString section = QString::fromLatin1(qel::MainWindow::kRegistrySection);
    for (const char* key : {"Left", "Top", "Width", "Height"})
        qel::RegistryHelper().Delete(section, QString::fromLatin1(key), false);
    TQelvaniServerMainForm root;
    qel::MainWindow window(root);
    window.RestoreLayout();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The design size is capped by the desktop, and the whole window lies within it.
    EXPECT_EQ(window.geometry().size(),
              QSize(std::min(qel::MainWindow::kDesignWidth, desktop.width()),
                    std::min(qel::MainWindow::kDesignHeight, desktop.height())));
    EXPECT_TRUE(desktop.contains(window.geometry()));
}

TEST_F(MainWindowTest, ShowsTheRootsSelectionLogsAndCaption) {
    OnePitch();
    TqelServerConfig& settings = *ServerConfig();
    settings.setEnableRemoteControl(true);
    settings.setFieldSelectionRequired(true);
    settings.setMeasurementPitchCanChange(true);

    TQelvaniServerMainForm root;
    qel::MainWindow window(root);
    root.FormCreate();
    window.show();

    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(window.windowTitle(), root.Caption());
    EXPECT_TRUE(window.SelectionGroup()->isVisibleTo(&window));
    ASSERT_EQ(window.PitchCombo()->count(), 1);
    EXPECT_EQ(window.PitchCombo()->currentText(), "North");
    EXPECT_TRUE(window.PitchCombo()->isEnabled());
    QStringList logs;
    for (const QAction* action : window.LogActions())
        logs << action->text();
    // The log menu lists its four entries in this order.
    EXPECT_EQ(logs, QStringList({"Measurement System log", "BallTracking Log", "Video server log",
                                 "Server log"}));

    // The root refills the boxes; the window follows, and the operator's choice goes back.
    root.PreparationBox().Clear();
    root.PreparationBox().Add(QStringLiteral("Morning"), 4);
    root.PreparationBox().Add(QStringLiteral("Evening"), 5);
    EXPECT_EQ(window.PreparationCombo()->count(), 2);
    // A choice in the window goes back into the root's preparation box and becomes the recording
    // to prepare.
    window.PreparationCombo()->setCurrentIndex(1);
    EXPECT_EQ(root.PreparationBox().Value(), 5);
    EXPECT_EQ(root.PrepareRecordingID(), 5);

    // The activate button while nothing is activated, the deactivate button otherwise; an
    // unknown preparation leaves the activation initializing.
    EXPECT_TRUE(window.ActivateButton()->isVisibleTo(&window));
    EXPECT_FALSE(window.DeactivateButton()->isVisibleTo(&window));
    window.ActivateButton()->click();
    EXPECT_EQ(root.MeasurementStatus(), imsInitializing);
    EXPECT_FALSE(window.ActivateButton()->isVisibleTo(&window));
    EXPECT_TRUE(window.DeactivateButton()->isVisibleTo(&window));
    // While an activation runs the pitch box is disabled.
    EXPECT_FALSE(window.PitchCombo()->isEnabled());
    window.DeactivateButton()->click();
    // Deactivating returns the status to idle and the activate button comes back.
    EXPECT_EQ(root.MeasurementStatus(), imsIdle);
    EXPECT_TRUE(window.ActivateButton()->isVisibleTo(&window));
    EXPECT_EQ(window.RecordButton()->text(), "Start Rec");
}

TEST_F(MainWindowTest, ShowsTheBallTrackingGroupAndTheServersPresets) {
    TqelServerConfig& settings = *ServerConfig();
    const auto server = settings.BallTrackingServerAdd();
    server->setDescription(QStringLiteral("Tracker"));
    // The server's ID is narrowed to the byte the pitch's EnableBTS call takes.
    OnePitch().EnableBTS(static_cast<uint8_t>(server->ID()));

    TQelvaniServerMainForm root;
    qel::MainWindow window(root);
    root.FormCreate();
    window.show();
    EXPECT_TRUE(window.BallTrackingGroup()->isVisibleTo(&window));
    EXPECT_EQ(window.BallTrackingServerCombo()->currentText(), "Tracker");
    EXPECT_FALSE(window.VideoServerGroup()->isVisibleTo(&window)) << "no camera configured";

    // The tracking client's callback interface stands in for messages from the server.
    IqelBallTrackingCallbacks& callbacks = *root.BallTrackingClient()->CallBack();
    callbacks.PresetList({QStringLiteral("Day"), QStringLiteral("Night")});
    callbacks.ServerText(QStringLiteral("Night"));
    callbacks.StatusText(QStringLiteral("Tracking"));
    EXPECT_EQ(window.PresetCombo()->count(), 2);
    // The server's text selects the matching preset in the freshly filled list.
    EXPECT_EQ(window.PresetCombo()->currentText(), "Night");
    EXPECT_EQ(window.BallTrackingStatusLabel()->text(), "Tracking");
    // While images are acquired, the preset and server boxes are disabled.
    callbacks.ImageAcquisition(true);
    EXPECT_FALSE(window.PresetCombo()->isEnabled());
    EXPECT_FALSE(window.BallTrackingServerCombo()->isEnabled());

    // The root is closed and the added servers are deleted, because the settings are process-wide
    // and would otherwise carry into later tests.
    root.FormClose();
    while (settings.BallTrackingserverCount() > 0)
        settings.BallTrackingServerDelete(0);
}

}  // namespace
