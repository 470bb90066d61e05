/*
 * Tests drive the operator's main window built over the status-test root. Each test constructs a
 * MainWindow on the fixture's form, then triggers its actions or clicks its images and labels, and
 * checks the effects on the root, its log windows and the questions the fake dialogs recorded.
 * Hooks stand in for the modal dialogs: the configuration dialog, the open-file dialog and a
 * camera's settings-dialog hook. Through them a test sees what the window asked and picks the
 * answer. One test checks CameraSelectorEdit on its own, and a camera-root fixture checks that
 * modified camera settings are saved before the configuration dialog opens.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTest>

#include "app/camera_frames_root_test.h"
#include "app/status_display_fixture.h"
#include "app/ui/camera_selector_edit.h"
#include "app/ui/lpm_maintenance_menu.h"
#include "app/ui/main_window.h"
#include "cameras/control/dome_control_frame.h"
#include "cameras/servers/ball_tracking_client.h"
#include "fakes/fake_client_program.h"
#include "foundation/protocol/client_protocol_types.h"
#include "foundation/ui/gui_utils_module.h"
#include "foundation/ui/log_window.h"
#include "measurement/clients/lpm_server.h"
#include "platform/queued_call.h"

namespace {

using qel::test::FakeClientProgram;

// The operator's window over the root of the status tests (fake drivers for North and South).
class OperatorWindowTest : public qel::test::StatusDisplayTest {
protected:
    // The base SetUp runs first so that form exists before the window is built over it.
    void SetUp() override {
        StatusDisplayTest::SetUp();
        window = std::make_unique<qel::MainWindow>(*form);
    }
    // Communication logging is switched off again because TheConnectionImagesOpenTheirLogs turns
    // it on through ServerConfig(), and later tests expect it off.
    void TearDown() override {
        window.reset();
        ServerConfig()->setLogCommunication(false);
    }

    // False when the window has no LogWindow for aLog yet, so a log that was never opened counts
    // as not shown.
    bool LogShown(const TqelShowTextDialog* aLog) {
        const qel::LogWindow* logWindow = window->LogWindowOf(aLog);
        return logWindow && logWindow->isVisible();
    }
    // Returns the first action whose text matches exactly, or nullptr when none does.
    static QAction* ActionOf(const QMenu& aMenu, const QString& aText) {
        for (QAction* action : aMenu.actions()) {
            if (action->text() == aText)
                return action;
        }
        return nullptr;
    }

    qel::TdmGuiUtils guiUtils;
    std::unique_ptr<qel::MainWindow> window;
};

// The hook adds "East" to the settings on both runs, so the pitch box can show it only because the
// second run returns Accepted.
TEST_F(OperatorWindowTest, ConfigurationOkAppliesTheSettingsCancelLeavesThemAlone) {
    // The dialog changes the settings either way; only OK brings the root in line.
    int answer = QDialog::Rejected;
    // answer is captured by reference, so setting it to Accepted below changes what the second
    // trigger returns.
    window->setConfigurationDialog([&](TQelvaniServerMainForm&) {
        AddPitches({QStringLiteral("East")});
        return answer;
    });
    window->ConfigAction()->trigger();
    EXPECT_FALSE(Items(form->PitchBox()).join(u',').contains(QStringLiteral("East")));
    answer = QDialog::Accepted;
    window->ConfigAction()->trigger();
    EXPECT_TRUE(Items(form->PitchBox()).join(u',').contains(QStringLiteral("East")));
}

// Two fake clients connect, and each waits for the ProtocolVersion message so that the server has
// taken it in before the double-click asks for the list.
TEST_F(OperatorWindowTest, PanelZerosDoubleClickListsTheClientsOnePerLine) {
    std::vector<std::unique_ptr<FakeClientProgram>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(std::make_unique<FakeClientProgram>());
        // ListeningPort() is text, so it is converted with toUShort() before connecting.
        ASSERT_TRUE(clients.back()->connectTo(form->Server()->ListeningPort().toUShort()));
        ASSERT_TRUE(clients.back()->waitForMessages(qel::msg::ProtocolVersion));
    }
    QTest::mouseDClick(window->RecordingStateLabel(), Qt::LeftButton);
    ASSERT_FALSE(dialogs.asked.empty());
    // Splitting keeps empty parts, so a trailing newline would give a third entry and fail the
    // size check.
    const QStringList lines = dialogs.asked.back().text.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << dialogs.asked.back().text.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("127.0.0.1"))) << line.toStdString();
}

// StartRecording is followed by polling Recording() for up to kPatienceMs, so the recording is in
// progress before the close is tried.
TEST_F(OperatorWindowTest, CloseDuringARecordingWarnsAndStaysOpen) {
    Activate();
    form->Server()->StartRecording(0, false);
    ASSERT_TRUE(qel::ProcessMessagesFor(qel::test::kPatienceMs,
                                        [&] { return form->Server()->Recording(); }));
    window->show();
    window->CloseAction()->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().text,
              "You can't close while recording or clients with live data");
    // Stops the recording this test started.
    form->Server()->StopRecording();
}

// The 1200-pixel width leaves room for the 400-pixel drag. The pane must still end at
// kLeftPanelWidth, with the handle and the server pages packed right after it.
TEST_F(OperatorWindowTest, TheLeftPaneStopsAt336Pixels) {
    window->resize(1200, 700);
    window->show();
    EXPECT_LE(window->LeftPanel()->width(), qel::MainWindow::kLeftPanelWidth);
    // The operator drags the handle far to the right: the pane stops, the pages follow it.
    QWidget* handle = window->Splitter()->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(400, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(400, 0));
    EXPECT_EQ(window->LeftPanel()->width(), qel::MainWindow::kLeftPanelWidth);
    // QRect::right() is left + width - 1, so the +1 asserts that there is no gap and no overlap.
    EXPECT_EQ(handle->geometry().left(), window->LeftPanel()->geometry().right() + 1);
    EXPECT_EQ(window->ServerPages()->geometry().left(), handle->geometry().right() + 1);
}

TEST_F(OperatorWindowTest, TheConnectionImagesOpenTheirLogs) {
    QTest::mouseDClick(window->AntennaImage(), Qt::LeftButton);
    EXPECT_TRUE(LogShown(form->LPMServerLog()));

    // The measurement-system log only with communication logging on.
    QTest::mouseDClick(window->AbatecImage(), Qt::LeftButton);
    // Communication logging is still off here, so the double-click must not show the
    // measurement-system log.
    EXPECT_FALSE(LogShown(form->MeasurementSystemLog()));
    ServerConfig()->setLogCommunication(true);
    QTest::mouseDClick(window->AbatecImage(), Qt::LeftButton);
    EXPECT_TRUE(LogShown(form->MeasurementSystemLog()));

    // The current tab's driver log, also from the system popup.
    QTest::mouseDClick(window->FieldStatusImage(), Qt::LeftButton);
    // Preparation 5 links North's field to South's, and activating it creates one driver per
    // system, which gives two tabs.
    AddPreparation(5, North().FieldID(), QString::number(South().FieldID()));
    Activate(5);
    ASSERT_EQ(drivers.size(), 2u);
    form->ChooseSystemTab(1);
    // With tab 1 current, only the second driver's log opens.
    QTest::mouseDClick(window->FieldStatusImage(), Qt::LeftButton);
    EXPECT_TRUE(LogShown(drivers[1]->MeasurementSystemLog()));
    EXPECT_FALSE(LogShown(drivers[0]->MeasurementSystemLog()));
    form->ChooseSystemTab(0);
    // After switching back to tab 0, the popup's action must reach the first driver.
    QAction* systemLog =
        ActionOf(*window->SystemStatePopup(), QStringLiteral("Show connection log"));
    ASSERT_NE(systemLog, nullptr);
    systemLog->trigger();
    EXPECT_TRUE(LogShown(drivers[0]->MeasurementSystemLog()));

    // Set Norm Values from the base-station popup reaches both systems.
    QAction* normValues = ActionOf(*window->BaseStationPopup(), QStringLiteral("Set Norm Values"));
    ASSERT_NE(normValues, nullptr);
    normValues->trigger();
    EXPECT_EQ(drivers[0]->NormValueCalls, 1);
    EXPECT_EQ(drivers[1]->NormValueCalls, 1);
}

TEST_F(OperatorWindowTest, HintsShowInPanelFourAndRefreshLoadsPitchZerosPreparations) {
    // Sending a QStatusTipEvent straight to the selector stands in for hovering over it. The
    // window must copy the tip into LinkStateLabel.
    QStatusTipEvent tip(window->CameraSelector()->statusTip());
    QApplication::sendEvent(window->CameraSelector(), &tip);
    EXPECT_EQ(window->LinkStateLabel()->text(), "Camera selector input");

    // Preparation 6 uses field 0. The pitch box is emptied first, and the refresh must still list
    // it as "Session 6=6".
    AddPreparation(6, 0, QString());
    form->PitchBox().Clear();
    window->RefreshButton()->click();
    EXPECT_TRUE(Items(form->PreparationBox()).contains(QStringLiteral("Session 6=6")));
}

// The callback records each text it is asked to evaluate and returns accept. A rejected text stays
// in the edit and an accepted one is cleared. While unfocused, the Base colour matches the
// parent's Window colour.
TEST(CameraSelectorEditTest, EvaluatesOnReleasedDigitsAndColoursWhileFocused) {
    QWidget parent;
    QStringList evaluated;
    bool accept = false;
    qel::CameraSelectorEdit edit(
        [&](const QString& aText) {
            evaluated << aText;
            return accept;
        },
        &parent);
    const QColor parentColor = parent.palette().color(QPalette::Window);
    EXPECT_EQ(edit.palette().color(QPalette::Base), parentColor);

    // keyClicks sends a press and a release for each character. Only one evaluation, of the full
    // "AB7", is expected, so the letters start none.
    QTest::keyClicks(&edit, QStringLiteral("AB7"));
    EXPECT_EQ(evaluated, QStringList{QStringLiteral("AB7")});
    EXPECT_EQ(edit.text(), "AB7");
    edit.clear();
    accept = true;
    // With accept now true, evaluating "C2" must clear the edit.
    QTest::keyClicks(&edit, QStringLiteral("C2"));
    EXPECT_EQ(evaluated, QStringList({"AB7", "C2"}));
    EXPECT_EQ(edit.text(), QString());

    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&edit, &in);
    // rgb() includes alpha, and masking with 0xFFFFFF compares only the red, green and blue bits.
    EXPECT_EQ(edit.palette().color(QPalette::Base).rgb() & 0xFFFFFF, 0xC0DCC0u);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.palette().color(QPalette::Base), parentColor);
}

// The configuration action over the root with cameras: settings modified in a camera frame are
// saved before the dialog opens.
class OperatorCameraConfigTest : public qel::test::CameraRootTest {
protected:
    // Restores the ini file name that was saved before the test switched it, then runs the base
    // TearDown.
    void TearDown() override {
        ServerConfig()->setIniFileName(iniFileName);
        CameraRootTest::TearDown();
    }
    // Initialised when the fixture is constructed, before the test body changes the name, so it
    // holds the name in effect before the test.
    QString iniFileName = ServerConfig()->IniFileName();
};

// The dialog hook records whether the ini file already exists when the dialog opens. The first
// element of camera 1's settings hook reports whether its settings are modified. So the first run
// must not save, and the second run must save first.
TEST_F(OperatorCameraConfigTest, ModifiedCameraSettingsAreSavedBeforeTheDialog) {
    qel::TdmGuiUtils guiUtils;
    qel::MainWindow window(*form);
    const QString ini = settingsFolder.file(QStringLiteral("server.ini"));
    ServerConfig()->setIniFileName(ini);
    bool savedBefore = false;
    window.setConfigurationDialog([&](TQelvaniServerMainForm&) {
        savedBefore = QFileInfo::exists(ini);
        return QDialog::Rejected;
    });
    bool modified = false;
    // At least two cameras are required because the hook goes on Camera(1).
    ASSERT_GE(form->CameraCount(), 2);
    form->Camera(1)->setSettingsDialogHook({[&] { return modified; }, {}});

    window.ConfigAction()->trigger();
    EXPECT_FALSE(savedBefore);
    modified = true;
    window.ConfigAction()->trigger();
    EXPECT_TRUE(savedBefore);
    // Clears the hook so the camera keeps no lambda over this test's locals.
    form->Camera(1)->setSettingsDialogHook({});
}

// Each click swaps the caption, so two rounds of clicks bring both buttons back to their starting
// text.
TEST_F(OperatorWindowTest, TheBallTrackingButtonsOfferTheOppositeActionAfterEachClick) {
    QPushButton* start = window->BallTrackingStartButton();
    QPushButton* video = window->BallTrackingVideoButton();
    EXPECT_EQ(start->text(), QStringLiteral("Start"));
    EXPECT_EQ(video->text(), QStringLiteral("Video Rec"));
    start->click();
    video->click();
    EXPECT_EQ(start->text(), QStringLiteral("Stop"));
    EXPECT_EQ(video->text(), QStringLiteral("Video Stop"));
    start->click();
    video->click();
    EXPECT_EQ(start->text(), QStringLiteral("Start"));
    EXPECT_EQ(video->text(), QStringLiteral("Video Rec"));
}

TEST_F(OperatorWindowTest, TheGroupsLogsOpenFromTheImagesAndThePopup) {
    QTest::mouseDClick(window->BallTrackingImage(), Qt::LeftButton);
    EXPECT_TRUE(LogShown(form->BallTrackingLog()));
    // Hiding the log first makes the popup's "Show Log" responsible for showing it again.
    window->LogWindowOf(form->BallTrackingLog())->hide();
    ActionOf(*window->BallTrackingPopup(), QStringLiteral("Show Log"))->trigger();
    EXPECT_TRUE(LogShown(form->BallTrackingLog()));
    QTest::mouseDClick(window->VideoServerImage(), Qt::LeftButton);
    EXPECT_TRUE(LogShown(form->VideoServerLog()));
}

// The hook records caption, start folder and filter, and returns answer. From
// "/data/post/game1.lpp" the client must keep only "game1", without folder or extension.
TEST_F(OperatorWindowTest, TestProcessingFileHandsTheChosenFilesBareNameToTheClient) {
    QStringList asked;
    QString answer = QStringLiteral("/data/post/game1.lpp");
    window->setOpenFileDialog(
        [&](QWidget*, const QString& aCaption, const QString& aFolder, const QString& aFilter) {
            asked = {aCaption, aFolder, aFilter};
            return answer;
        });
    ActionOf(*window->BallTrackingPopup(), QStringLiteral("Test processing File"))->trigger();
    EXPECT_EQ(asked, QStringList({QStringLiteral("Select file"),
                                  form->BallTrackingClient()->PostProcessDirectory(),
                                  QStringLiteral("Ball Tracking Postprocessing file (*.lpp)")}));
    EXPECT_EQ(form->BallTrackingClient()->BallPostProcessFile(), QStringLiteral("game1"));
    // Cancelled: nothing is processed.
    answer.clear();
    // Sets a known name directly, so a cancelled dialog (empty answer) can be seen to leave it
    // unchanged.
    form->BallTrackingClient()->ProcessBallTrackingFileTest(QStringLiteral("other"));
    ActionOf(*window->BallTrackingPopup(), QStringLiteral("Test processing File"))->trigger();
    EXPECT_EQ(form->BallTrackingClient()->BallPostProcessFile(), QStringLiteral("other"));
}

// The popup's six actions must appear in this order.
TEST_F(OperatorWindowTest, TheVideoServerPopupCallsTheRootsOperations) {
    QStringList texts;
    for (const QAction* action : window->VideoServerPopup()->actions())
        texts << action->text();
    EXPECT_EQ(texts, QStringList({"Restart", "Reconnect", "Start recording", "Stop recording",
                                  "Force stop recording", "Recreate DomeControl ini-file"}));
    // The queued mbCancel answers the warning, so the force stop does not go ahead and the
    // activate button keeps "Activate".
    dialogs.answers = {qel::mbCancel};
    ActionOf(*window->VideoServerPopup(), QStringLiteral("Force stop recording"))->trigger();
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(
        dialogs.asked.back().text,
        QStringLiteral("This will reboot all camera's and takes about 30 seconds to complete"));
    EXPECT_EQ(window->VideoActivateButton()->text(), QStringLiteral("Activate"));
}

}  // namespace
