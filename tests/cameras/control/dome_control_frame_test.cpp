/*
 * Tests the dome control frame for camera index 0 against the test driver and the recording test
 * owner. Most tests call Start, drive one of the frame's handlers directly, then read back the
 * driver's recorded calls, the owner's recorded callbacks or the frame's own state. The camera
 * settings are shared and static, so a test changes them before Start or before a repeated
 * InitializeDomecontrol to have them applied. The preset tests also point the server settings file
 * at a temporary folder and answer dialogs from queued replies. The last tests delete the frame
 * from a queued call while it waits, to check that its handlers return without touching it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <functional>
#include <numbers>

#include "dome_control_fixture.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "support/fake_dialogs.h"

namespace {

using qel::test::DomeControlFixture;
using qel::test::DomeTestSettings;
using qel::test::TempFolder;

class DomeControlFrameTest : public DomeControlFixture {};

// The first initialisation registers one camera slot in the antenna list. The second must reuse
// that slot and the driver, yet still read the changed settings: the new start line, and PTZ off,
// which hides the control.
TEST_F(DomeControlFrameTest, ASecondInitializationKeepsDriverAndSlotAndReappliesTheSettings) {
    Start();
    ASSERT_NE(driver, nullptr);
    const int32_t slot = frame->CamFollowIndex();
    EXPECT_EQ(owner->Antennas.CameraCount(), 1);
    EXPECT_EQ(owner->Antennas.GetCamera(slot).CamID, 1);
    EXPECT_EQ(frame->Caption(), QStringLiteral("Control camera 1 [Manuel]"));
    EXPECT_EQ(frame->ZoomPercentage(), 100);
    EXPECT_EQ(driver->GetTrackMode(), trkJoystick);

    DomeTestSettings::Camera(0).setStartLine(QStringLiteral("start"));
    DomeTestSettings::Camera(0).setPTZCamera(false);
    frame->InitializeDomecontrol(0);

    EXPECT_EQ(frame->DomeCamera(), driver);
    EXPECT_EQ(frame->CamFollowIndex(), slot);
    EXPECT_EQ(owner->Antennas.CameraCount(), 1);
    EXPECT_EQ(driver->Settings()->StartLine(), QStringLiteral("start"));
    EXPECT_FALSE(frame->ControlVisible());
}

// The fixture registers a driver only for ctBoschIP, so a ctBoschSD camera makes
// InitializeDomecontrol throw and leaves the frame without a driver.
TEST_F(DomeControlFrameTest, ACameraTypeWithoutDriverRaisesAndLeavesNoDriver) {
    DomeTestSettings::Camera(0).setCameraType(ctBoschSD);
    frame = std::make_unique<TqelDomeControlFrame>(owner.get(), 0, &Factory);
    try {
        frame->InitializeDomecontrol(0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Type of camera is unkown or not implemented"));
    }
    EXPECT_EQ(frame->DomeCamera(), nullptr);
    EXPECT_EQ(frame->RTSPStream(), QString());
    // The orientation form's calls reach no driver.
    frame->SetPosition(1, 0.5, 10);
    // The outputs are primed with 1, and their sum of 0 shows the call overwrote them even though
    // it returns false.
    double pan = 1, tilt = 1, zoom = 1;
    EXPECT_FALSE(frame->GetCurrentCameraPTZ(pan, tilt, zoom));
    EXPECT_EQ(pan + tilt + zoom, 0);
}

TEST_F(DomeControlFrameTest, ModeWritesAndFollowOperationsReportTheDriversMode) {
    Start();
    using Step = std::function<void(TqelDomeControlFrame&)>;
    struct Case {
        const char* name;
        Step step;
        TqelArrayOfWord ids;
        TqelTrackingMode mode;
        QString caption;
    };
    // The cases run in order on one frame, so state carries over. "auto" keeps the ids {2, 3} from
    // "set ids", and "delete in auto" stays in auto mode with {3}. Only the last report of each
    // step is compared.
    const Case cases[] = {
        {"add",
         [](auto& f) { f.FollowAntennasAdd(1); },
         {1},
         trkTransponder,
         QStringLiteral("Control camera 1 [Follow]")},
        {"set ids",
         [](auto& f) {
             f.SetFollowAntennasIDs({2, 3});
         },
         {2, 3},
         trkTransponder,
         QStringLiteral("Control camera 1 [Follow]")},
        {"auto",
         [](auto& f) { f.setTrackMode(trkAuto); },
         {2, 3},
         trkAuto,
         QStringLiteral("Control camera 1 [Auto select]")},
        {"delete in auto",
         [](auto& f) { f.FollowAntennasDelete(2); },
         {3},
         trkAuto,
         QStringLiteral("Control camera 1 [Auto select]")},
        {"auto box cleared",
         [](auto& f) { f.AutoFollowClicked(false); },
         {},
         trkJoystick,
         QStringLiteral("Control camera 1 [Manuel]")},
        {"clear",
         [](auto& f) { f.FollowAntennasClear(); },
         {},
         trkJoystick,
         QStringLiteral("Control camera 1 [Manuel]")},
        {"none",
         [](auto& f) { f.setTrackMode(trkNone); },
         {},
         trkNone,
         QStringLiteral("Control camera 1 []")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->FollowReports.clear();
        c.step(*frame);
        ASSERT_FALSE(owner->FollowReports.empty());
        const auto& last = owner->FollowReports.back();
        EXPECT_EQ(last.CameraIndex, 0);
        EXPECT_EQ(qel::test::IdList(last.IDs), qel::test::IdList(c.ids));
        EXPECT_EQ(last.Mode, c.mode);
        EXPECT_EQ(driver->GetTrackMode(), c.mode);
        EXPECT_EQ(frame->AutoFollowChecked(), c.mode == trkAuto);
        EXPECT_EQ(frame->Caption(), c.caption);
    }
}

// With no presets, only the first button shows, labelled "Undefined", as the slot for a new
// preset.
TEST_F(DomeControlFrameTest, PresetButtonsOfferTheFirstFreeSlot) {
    Start();
    EXPECT_TRUE(frame->PresetButton(0).Visible);
    EXPECT_EQ(frame->PresetButton(0).Caption, QStringLiteral("Undefined"));
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(frame->PresetButton(i).Visible) << i;
    }

    for (const char* name : {"Goal", "Centre", "Corner"}) {
        DomeTestSettings::Camera(0).AddPreset(QString::fromLatin1(name), 0.5, -0.1, 2);
    }
    // Presets are read at initialisation, so the three added here only show after this call. The
    // fourth button is then the next free slot.
    frame->InitializeDomecontrol(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(frame->PresetButton(i).Visible) << i;
    }
    EXPECT_EQ(frame->PresetButton(2).Caption, QStringLiteral("Corner"));
    EXPECT_EQ(frame->PresetButton(3).Caption, QStringLiteral("Undefined"));
    EXPECT_EQ(frame->Presets(), QStringLiteral("Goal;Centre;Corner"));
    EXPECT_TRUE(frame->PresetExists(3));
    EXPECT_FALSE(frame->PresetExists(4));
}

// Two presets share the name "Goal". Going to it sends both pans, 0.25 and then 0.75, in storage
// order and skips "Centre". It also ends following, leaving mode trkNone.
TEST_F(DomeControlFrameTest, GotoPresetVisitsEveryPresetOfThatNameInOrder) {
    DomeTestSettings::Camera(0).AddPreset(QStringLiteral("Goal"), 0.25, 0, 1);
    DomeTestSettings::Camera(0).AddPreset(QStringLiteral("Centre"), 0.5, 0, 1);
    DomeTestSettings::Camera(0).AddPreset(QStringLiteral("Goal"), 0.75, 0, 1);
    Start();
    frame->FollowAntennasAdd(1);
    driver->ClearCalls();
    frame->GotoPreset(QStringLiteral("Goal"));
    std::vector<double> pans;
    for (const auto& call : driver->Calls()) {
        if (call.Name == QStringLiteral("_DoSetPosition")) {
            pans.push_back(call.PTZ.Pan);
        }
    }
    EXPECT_EQ(pans, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(driver->GetTrackMode(), trkNone);
}

class DomeControlPresetTest : public DomeControlFixture {
protected:
    // The server settings file is redirected to a temporary folder, so saving a preset writes
    // there; the destructor restores the previous name. The dialogs are replaced for the test's
    // lifetime, and a text prompt with no queued answer acts as Cancel.
    DomeControlPresetTest() : FIniFileName(ServerConfig()->IniFileName()) {
        ServerConfig()->setIniFileName(FSettingsFolder.file(QStringLiteral("server.ini")));
    }
    ~DomeControlPresetTest() override { ServerConfig()->setIniFileName(FIniFileName); }

    // Gives an empty string when nothing has been saved yet, which the cancel step relies on.
    QString SavedSettings() const {
        QFile file(FSettingsFolder.file(QStringLiteral("server.ini")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempFolder FSettingsFolder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scope{dialogs};
    QString FIniFileName;
};

TEST_F(DomeControlPresetTest, SetPositionNamesANewOrAnExistingPresetAndSaves) {
    Start();
    TqelPTZRad answer;
    answer.Pan = 1.5;
    answer.Tilt = -0.25;
    answer.Zoom = 3;
    driver->AnswerWith(answer);
    owner->LPMTime = 1000;

    // Cancel changes nothing.
    frame->SetPresetPosition(1);
    ASSERT_EQ(dialogs.textAsked.size(), 1u);
    EXPECT_EQ(DomeTestSettings::Camera(0).PresetCount(), 0);
    EXPECT_EQ(SavedSettings(), QString());

    dialogs.textAnswers = {QStringLiteral("Goal")};
    // Naming a new preset offers "Preset 1" as the default. The preset takes the driver's answered
    // pan, and the next button becomes visible as the new free slot.
    frame->SetPresetPosition(1);
    ASSERT_EQ(dialogs.textAsked.size(), 2u);
    EXPECT_EQ(dialogs.textAsked[1].caption, QStringLiteral("Preset"));
    EXPECT_EQ(dialogs.textAsked[1].prompt, QStringLiteral("Name of preset 1"));
    EXPECT_EQ(dialogs.textAsked[1].defaultText, QStringLiteral("Preset 1"));
    ASSERT_EQ(DomeTestSettings::Camera(0).PresetCount(), 1);
    EXPECT_EQ(DomeTestSettings::Camera(0).GetPreset(0)->Pan(), 1.5);
    EXPECT_EQ(frame->PresetButton(0).Caption, QStringLiteral("Goal"));
    EXPECT_TRUE(frame->PresetButton(1).Visible);
    EXPECT_TRUE(SavedSettings().contains(QStringLiteral("Goal")));

    answer.Pan = -0.5;
    driver->AnswerWith(answer);
    dialogs.textAnswers = {QStringLiteral("Left goal")};
    // Setting the same slot again offers the current name as the default and replaces the preset
    // instead of adding one.
    frame->SetPresetPosition(1);
    EXPECT_EQ(dialogs.textAsked[2].prompt, QStringLiteral("Name of preset 1"));
    EXPECT_EQ(dialogs.textAsked[2].defaultText, QStringLiteral("Goal"));
    ASSERT_EQ(DomeTestSettings::Camera(0).PresetCount(), 1);
    EXPECT_EQ(DomeTestSettings::Camera(0).GetPreset(0)->Description(), QStringLiteral("Left goal"));
    EXPECT_EQ(DomeTestSettings::Camera(0).GetPreset(0)->Pan(), -0.5);
    EXPECT_TRUE(SavedSettings().contains(QStringLiteral("Left goal")));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(DomeControlPresetTest, SetPositionWarnsWhenTheCameraNeverAnswers) {
    Start();
    // With no answer to the position query, the frame shows one warning and never asks for a name.
    driver->AnswerNever();
    frame->SetPresetPosition(1);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Warning);
    EXPECT_EQ(dialogs.asked[0].text, QStringLiteral("Can't set preset. Camera does not respond"));
    EXPECT_TRUE(dialogs.textAsked.empty());
    EXPECT_EQ(DomeTestSettings::Camera(0).PresetCount(), 0);
}

// The frame may also poll the connection, so those calls are left out of the compared order.
TEST_F(DomeControlFrameTest, CameraCommandsReachTheDriver) {
    Start();
    driver->ClearCalls();
    frame->PropSpeedOnClicked();
    frame->PropSpeedOffClicked();
    frame->PropSpeedStatusClicked();
    frame->RebootClicked();
    frame->SetTimeClicked();
    frame->AUXSendClicked(qel::AuxChoice::On, 3);
    frame->AUXSendClicked(qel::AuxChoice::Off, 4);
    frame->AUXSendClicked(qel::AuxChoice::Set, 5);
    frame->AUXSendClicked(qel::AuxChoice::None, 6);
    std::vector<std::pair<double, double>> aux;
    QStringList names;
    for (const auto& call : driver->Calls()) {
        if (call.Name == QStringLiteral("_DoAUXCommand")) {
            aux.emplace_back(call.PTZ.Pan, call.PTZ.Tilt);
        } else if (call.Name != QStringLiteral("_DoGetConnected")) {
            names << call.Name;
        }
    }
    EXPECT_EQ(names, (QStringList{"_DoPropSpeedOn", "_DoPropSpeedOff", "_DoPropSpeedStatus",
                                  "_DoReboot", "_DoSetTime"}));
    // The recorded pan carries the aux choice (On 1, Off 2, Set 4, None 0) and the tilt carries
    // the aux number.
    EXPECT_EQ(aux, (std::vector<std::pair<double, double>>{{1, 3}, {2, 4}, {4, 5}, {0, 6}}));
}

// Pressing the joystick while following clears the follow list and switches to joystick mode. The
// press at (150, 50) sends pan 0.5 and tilt -0.5, and the move to (100, 200) sends pan 0 and tilt
// 1.
TEST_F(DomeControlFrameTest, JoystickDragsAsSpeedFractionsAndStopsOnRelease) {
    Start();
    driver->LinkUp = true;
    frame->FollowAntennasAdd(1);
    driver->ClearCalls();

    frame->JoystickMouseDown(150, 50);
    EXPECT_TRUE(frame->JoystickActive());
    EXPECT_EQ(driver->GetFollowAntennas()->Count(), 0);
    EXPECT_EQ(driver->GetTrackMode(), trkJoystick);
    frame->JoystickMouseMove(100, 200);
    std::vector<TqelPTZRad> speeds;
    for (const auto& call : driver->Calls()) {
        if (call.Name == QStringLiteral("_DoPTZSpeedPerc")) {
            speeds.push_back(call.PTZ);
        }
    }
    ASSERT_EQ(speeds.size(), 2u);
    EXPECT_DOUBLE_EQ(speeds[0].Pan, 0.5);
    EXPECT_DOUBLE_EQ(speeds[0].Tilt, -0.5);
    EXPECT_DOUBLE_EQ(speeds[1].Pan, 0);
    EXPECT_DOUBLE_EQ(speeds[1].Tilt, 1);

    // An answer is queued so that the single position read on release returns at once.
    driver->AnswerWith(TqelPTZRad{});
    driver->ClearCalls();
    frame->JoystickMouseUp();
    EXPECT_FALSE(frame->JoystickActive());
    EXPECT_GE(driver->CallCount(QStringLiteral("_DoSetSpeed")), 1);
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoGetPosition")), 1);

    // Not dragging: a release without force stops nothing.
    driver->ClearCalls();
    frame->JoystickMouseLeave();
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoSetSpeed")), 0);

    // A zoom press of -7 is sent as a zoom speed of -1.
    frame->ZoomSpeedMouseDown(-7);
    ASSERT_FALSE(driver->Calls().empty());
    EXPECT_DOUBLE_EQ(driver->Calls().back().PTZ.Zoom, -1);
}

TEST_F(DomeControlFrameTest, TheSettingsPageRefreshesOnlyWhileShown) {
    Start();
    // The answer is in radians: π/2 and -π/4 are shown as 90 and -45 degrees, and zoom 12.5 is
    // shown as 12. With no transponder followed, the page shows "0.0" and no valid position.
    driver->Answer({0, std::numbers::pi / 2, -std::numbers::pi / 4, 12.5});
    EXPECT_FALSE(frame->CamaraLoggingTimer().isActive());
    frame->SwitchPage();
    EXPECT_TRUE(frame->SettingsPageShown());
    EXPECT_TRUE(frame->CamaraLoggingTimer().isActive());
    EXPECT_EQ(frame->CamaraLoggingTimer().interval(), 40);
    frame->tmrCamaraLoggingTimer();
    const qel::DomeSettingsPageValues& values = frame->SettingsPageValues();
    EXPECT_EQ(values.CamPosition.Pan, 90);
    EXPECT_EQ(values.CamPosition.Tilt, -45);
    EXPECT_EQ(values.CamPosition.Zoom, 12);
    EXPECT_EQ(values.TPX, QStringLiteral("0.0"));
    EXPECT_FALSE(values.TPValid);
    frame->SwitchPage();
    EXPECT_FALSE(frame->CamaraLoggingTimer().isActive());
}

// Reads the driver's answer, then checks that SetPosition ends following and sends a single
// position with the given tilt.
TEST_F(DomeControlFrameTest, TheOrientationFormReadsAndMovesTheCamera) {
    Start();
    owner->LPMTime = 700;
    driver->AnswerWith({0, 0.5, -0.25, 4});
    double pan = 0, tilt = 0, zoom = 0;
    EXPECT_TRUE(frame->GetCurrentCameraPTZ(pan, tilt, zoom));
    EXPECT_EQ(pan, 0.5);
    EXPECT_EQ(tilt, -0.25);
    EXPECT_EQ(zoom, 4);

    frame->FollowAntennasAdd(1);
    driver->ClearCalls();
    frame->SetPosition(0.1, 0.2, 3);
    EXPECT_EQ(driver->GetTrackMode(), trkNone);
    ASSERT_EQ(driver->CallCount(QStringLiteral("_DoSetPosition")), 1);
    EXPECT_EQ(driver->Calls().back().PTZ.Tilt, 0.2);

    int reloads = 0;
    // The hook's first function answers true. Its second, the reload, must run exactly once, and
    // the settings are then marked modified.
    frame->setSettingsDialogHook({[] { return true; }, [&] { ++reloads; }});
    frame->SettingsChanged();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(frame->SettingsModified());
}

TEST_F(DomeControlFrameTest, RecordingStateFollowsTheSizeReports) {
    Start();
    frame->setRecording1(true);
    EXPECT_EQ(frame->ComState(), comRecording);

    // The first size report starts the countdown at 6, and each report with an unchanged size
    // lowers it by one. After five more reports it stands at 1, and the sixth stops recording,
    // sets -1 and reports comNotRecording once. Later unchanged reports add no further state.
    frame->setRecordingFilesize(1000);
    EXPECT_EQ(frame->RecordingTimeout(), 6);
    owner->States.clear();
    for (int report = 1; report <= 5; ++report) {
        frame->setRecordingFilesize(1000);
        EXPECT_TRUE(frame->Recording1()) << report;
    }
    EXPECT_EQ(frame->RecordingTimeout(), 1);
    frame->setRecordingFilesize(1000);
    EXPECT_FALSE(frame->Recording1());
    EXPECT_EQ(frame->RecordingTimeout(), -1);
    EXPECT_EQ(owner->States, (std::vector<TqelCamConnection>{comNotRecording}));
    for (int report = 0; report < 3; ++report) {
        frame->setRecordingFilesize(1000);
    }
    EXPECT_EQ(owner->States.size(), 1u);

    // A growing file records again and restarts the countdown.
    frame->setRecordingFilesize(2000);
    EXPECT_TRUE(frame->Recording1());
    EXPECT_EQ(frame->ComState(), comRecording);
    EXPECT_EQ(frame->RecordingTimeout(), 6);

    frame->ResetRecordingState();
    EXPECT_FALSE(frame->Recording1());
    EXPECT_EQ(frame->RecordingFilesize(), -1);
    EXPECT_EQ(frame->ComState(), comNotconnected);
}

TEST_F(DomeControlFrameTest, RecordingNamesAndLPMStart) {
    Start();
    const struct {
        const char* stored;
        const char* reported;
    } names[] = {{"cam1.m3u8", "cam1.ts"}, {"cam1.mp4", "cam1.mp4"}, {"m3u8", "m3u8"}};
    for (const auto& name : names) {
        frame->setRecordingFilename1(QString::fromLatin1(name.stored));
        EXPECT_EQ(frame->RecordingFilename1(), QString::fromLatin1(name.reported));
    }

    // The start is reported twice: once as set, then again when the 250 ms delay adds 2500.
    frame->setRecordingInitiatedAt(NowMs());
    frame->setRecordingStartAtLPMTime(123456);
    frame->setRecordingStartDelayInMS(250);
    EXPECT_EQ(owner->LPMStarts, (std::vector<int32_t>{123456, 123456 + 2500}));
    EXPECT_TRUE(frame->RecordingLPMTimeSet());

    // Requested at 23:59:59.900, received at 00:00:00.100 with LPM time 5000.
    DomeTestSettings::Camera(0).setVideoBufferInCam(40);
    // A new request clears the start. The request at 86,399,900 and the reply at 100 are 200 ms
    // apart across midnight, so the start becomes (5000 - 200 - 40) × 10 = 47,600, where 40 is the
    // camera's video buffer.
    frame->setRecordingInitiatedAt(86399900);
    EXPECT_EQ(frame->RecordingStartAtLPMTime(), 0);
    frame->RecordingLPMTimeAtTimeStamp(5000, 100);
    EXPECT_EQ(frame->RecordingStartAtLPMTime(), (5000 - 200 - 40) * 10);
}

// Going in use opens a log in the program folder named by the clock's day and the camera number
// and marks the driver in use. Going out of use closes the log and clears the mark.
TEST_F(DomeControlFrameTest, InUseWritesTheDatedCameraLogAndStopsIt) {
    Start();
    frame->setInUse(true);
    const QString expected = ProgramFolder.file(QStringLiteral("20261211 CAM1.log"));
    EXPECT_EQ(frame->DomecontrolLog()->LogToFile(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_TRUE(driver->InUse());

    frame->setInUse(false);
    EXPECT_EQ(frame->DomecontrolLog()->LogToFile(), QString());
    EXPECT_FALSE(driver->InUse());
}

TEST_F(DomeControlFrameTest, ALogFileThatCannotBeOpenedDoesNotStopTheCamera) {
    Start();
    // A folder where the file should be: it cannot be opened for writing.
    ASSERT_TRUE(QDir(ProgramFolder.path()).mkdir(QStringLiteral("20261211 CAM1.log")));
    // The failed open only leaves a message, which DisplayPending moves into the log's lines. The
    // driver is still put in use.
    frame->setInUse(true);
    EXPECT_TRUE(driver->InUse());
    EXPECT_EQ(frame->DomecontrolLog()->LogToFile(), QString());
    frame->DomecontrolLog()->DisplayPending();
    EXPECT_TRUE(frame->DomecontrolLog()->Lines().join('\n').contains(
        QStringLiteral("Cannot write the camera log")));
}

// Finalize switches to joystick mode and sends a speed command to stop the camera. Afterwards a
// preset click, a joystick press and an auto-follow step must send no movement.
TEST_F(DomeControlFrameTest, FinalizeStopsTheCameraAndIgnoresTheOperatorAfterwards) {
    DomeTestSettings::Camera(0).AddPreset(QStringLiteral("Goal"), 0.25, 0, 1);
    Start();
    driver->LinkUp = true;
    frame->FollowAntennasAdd(1);
    driver->ClearCalls();
    frame->Finalize();
    EXPECT_EQ(driver->GetTrackMode(), trkJoystick);
    EXPECT_GE(driver->CallCount(QStringLiteral("_DoSetSpeed")), 1);
    driver->ClearCalls();
    frame->PresetClicked(1);
    frame->JoystickMouseDown(10, 10);
    frame->tmrAutoFollowTimer();
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoSetPosition")), 0);
    EXPECT_EQ(driver->CallCount(QStringLiteral("_DoPTZSpeedPerc")), 0);
}

// The frame is released from the fixture so it is not deleted twice. The queued deletion runs
// while Finalize waits, and Finalize must return without using the freed frame.
TEST_F(DomeControlFrameTest, AFrameFreedInsideItsFinalizeWaitIsLeftAlone) {
    Start();
    driver->LinkUp = true;
    QPointer<TqelDomeControlFrame> watched(frame.get());
    TqelDomeControlFrame* raw = frame.release();
    qel::QueueCall(owner.get(), [raw] { delete raw; });
    raw->Finalize();
    EXPECT_TRUE(watched.isNull());
}

// Because the driver never answers, the mouse-up waits for a position and the queued deletion runs
// during that wait. The driver is deleted later through deleteLater, so events are processed for
// up to 100 ms and the pending deferred deletes are flushed before checking.
TEST_F(DomeControlFrameTest, AFrameFreedInsideThePositionWaitOfTheMouseUpIsLeftAlone) {
    Start();
    driver->LinkUp = true;
    driver->AnswerNever();
    QPointer<TqelDomeControlFrame> watched(frame.get());
    QPointer<qel::test::DomeTestDriver> watchedDriver(driver);
    TqelDomeControlFrame* raw = frame.release();
    qel::QueueCall(owner.get(), [raw] { delete raw; });
    raw->JoystickMouseDown(100, 100);
    raw->JoystickMouseUp();
    EXPECT_TRUE(watched.isNull());
    // The driver frees itself once its wait has returned.
    qel::ProcessMessagesFor(100, [&] { return watchedDriver.isNull(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchedDriver.isNull());
}

}  // namespace
