/*
 * Tests for the dome settings frame, which loads one camera's settings into named controls and
 * writes them back. Initialize takes a camera index and, optionally, a settings object to read
 * from, plus line and area name lists. Reload and UpdatePosition read the stored camera again.
 * SaveSettings writes the controls into DomeTestSettings' camera at that index, even when
 * Initialize read from another object. OnValueChanged reports user edits by the sender's object
 * name, and the tests check which controls are shown for each camera kind and recording type.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVariant>
#include <functional>

#include "cameras/ui/dome_settings_frame.h"
#include "dome_settings_fixture.h"
#include "foundation/gui_utils.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/system/dialogs.h"
#include "support/fake_dialogs.h"

namespace {

using qel::test::DomeSettingsFixture;
using qel::test::DomeTestSettings;

// The frame is a member, so it is built after the base fixture has pointed the settings at its own
// field folder. notified collects the object names passed to OnValueChanged.
class DomeSettingsFrameTest : public DomeSettingsFixture {
protected:
    // Each helper finds a child of the frame by object name. A missing control fails the test
    // through Control but is still returned as null.
    QWidget* Find(const char* aName) { return Control<QWidget>(frame, aName); }
    QSpinBox* Spin(const char* aName) { return Control<QSpinBox>(frame, aName); }
    QComboBox* Combo(const char* aName) { return Control<QComboBox>(frame, aName); }
    QCheckBox* Check(const char* aName) { return Control<QCheckBox>(frame, aName); }

    TqelDomeSettingsFrame frame;
    std::vector<QString> notified;
};

// Every value the frame edits, set apart from its default.
void DomeSettingsFill(TqelCameraSettings& s) {
    s.setIsIPCamera(false);
    s.setPort(QStringLiteral("/dev/ttyS3"));
    s.setCameraNumber(5);
    s.setIDSIndex(5);
    s.setIPAddress(QStringLiteral("10.0.0.7"));
    s.setDailyHomingAtFirstStart(true);
    s.setInversePicture(true);
    s.setFollowOnlyOneTP(true);
    s.setCalibrateTime(true);
    s.setPTZCamera(true);
    s.setManufacturer(QStringLiteral("Hikvision"));
    s.setRecordingType(QStringLiteral("FFMpeg"));
    s.setMuxer(QStringLiteral("ts"));
    s.setRTSPUsername(QStringLiteral("operator"));
    s.setRTSPPassword(QStringLiteral("secret"));
    s.setStreamIndex(2);
    s.setLineIndex(3);
    s.setEnableAudio(true);
    s.setIDSFPS(25);
    s.setIDSExposureTime(40);
    s.setIDSUndistortEnabled(true);
    s.setVLCEnableTranscoding(true);
    s.setVLCTranscodeVideoCodec(QStringLiteral("H264"));
    s.setVLCTranscodeAudioCodec(QStringLiteral("mp3"));
    s.setVLCTranscodeBitrate(2048);
    s.setVLCTranscodeResolution(QStringLiteral("1280x720"));
    s.setVLCTranscodeFPS(30);
    s.setFFMpegTimeoutMS(5000);
    s.setVideoBufferInCam(300);
    s.setFFMpegTransport(QStringLiteral("TCP"));
    s.setGameOnID(QStringLiteral("g-17"));
    s.setPanCamSpeedFactor(-1.5);
    s.setPanTPSpeedFactor(1.2);
    s.setTiltTPSpeedFactor(1.3);
    s.setTiltCamSpeedFactor(0.8);
    s.setZoomTPSpeedFactor(2.5);
    s.setZoomCamSpeedFactor(0.7);
    s.setMaxZoomSpeed(5);
    s.setMinPosOffset(0.25);
    s.setAutoFollowMode(true);
    s.setStartLine(QStringLiteral("start"));
    s.setStartLineDirection(2);
    s.setStartLineHeightInMM(1500);
    s.setFinishLine(QStringLiteral("finish"));
    s.setFinishLineDirection(6);
    s.setFinishLineHeightInMM(250);
    s.setCamAreaName(QStringLiteral("area"));
    s.setPanOffset(12.5);
    s.setTiltOffset(-3.5);
    s.setMinZoomAtInMM(3000);
    s.setMaxZoomAtInMM(120000);
    s.setPosXinMM(10000);
    s.setPosYinMM(-20000);
    s.setPosZinMM(5500);
    s.setVertAngleX(12);
    s.setVertAngleY(-7);
    s.setMinZoomLength(43);
    s.setMaxZoomLength(1290);
    // Along with the values above, these four are set even though saving does not take them from
    // the source. The round-trip test expects fixed values for them instead.
    s.setBoschPTZEnabled(true);
    s.setRecordingServerID(4);
    s.setDoRecord(false);
    s.setDoShow(false);
}

// Pairs a getter's stringified name, for the failure message, with a lambda that wraps the
// getter's result in a QVariant, so that getters of any type can be listed in one table.
#define DOME_SETTINGS_VALUE(aName)                                                         \
    std::pair<const char*, std::function<QVariant(const TqelCameraSettings&)>> {           \
#aName, [](const TqelCameraSettings& s) { return QVariant::fromValue(s.aName()); } \
    }

TEST_F(DomeSettingsFrameTest, ReloadThenSaveKeepsEveryValueAndForcesFour) {
    TqelCameraSettings source(nullptr);
    DomeSettingsFill(source);
    // Reads from source, but SaveSettings writes to camera 0 of the shared settings, so the loop
    // compares the saved camera with the source.
    frame.Initialize(0, &source);
    frame.SaveSettings();

    const TqelCameraSettings& saved = DomeTestSettings::Camera(0);
    const std::pair<const char*, std::function<QVariant(const TqelCameraSettings&)>> values[] = {
        DOME_SETTINGS_VALUE(IsIPCamera),
        DOME_SETTINGS_VALUE(Port),
        DOME_SETTINGS_VALUE(CameraNumber),
        DOME_SETTINGS_VALUE(IDSIndex),
        DOME_SETTINGS_VALUE(IPAddress),
        DOME_SETTINGS_VALUE(DailyHomingAtFirstStart),
        DOME_SETTINGS_VALUE(InversePicture),
        DOME_SETTINGS_VALUE(FollowOnlyOneTP),
        DOME_SETTINGS_VALUE(CalibrateTime),
        DOME_SETTINGS_VALUE(PTZCamera),
        DOME_SETTINGS_VALUE(Manufacturer),
        DOME_SETTINGS_VALUE(RecordingType),
        DOME_SETTINGS_VALUE(Muxer),
        DOME_SETTINGS_VALUE(RTSPUsername),
        DOME_SETTINGS_VALUE(RTSPPassword),
        DOME_SETTINGS_VALUE(StreamIndex),
        DOME_SETTINGS_VALUE(LineIndex),
        DOME_SETTINGS_VALUE(EnableAudio),
        DOME_SETTINGS_VALUE(IDSFPS),
        DOME_SETTINGS_VALUE(IDSExposureTime),
        DOME_SETTINGS_VALUE(IDSUndistortEnabled),
        DOME_SETTINGS_VALUE(VLCEnableTranscoding),
        DOME_SETTINGS_VALUE(VLCTranscodeVideoCodec),
        DOME_SETTINGS_VALUE(VLCTranscodeAudioCodec),
        DOME_SETTINGS_VALUE(VLCTranscodeBitrate),
        DOME_SETTINGS_VALUE(VLCTranscodeResolution),
        DOME_SETTINGS_VALUE(VLCTranscodeFPS),
        DOME_SETTINGS_VALUE(FFMpegTimeoutMS),
        DOME_SETTINGS_VALUE(VideoBufferInCam),
        DOME_SETTINGS_VALUE(FFMpegTransport),
        DOME_SETTINGS_VALUE(GameOnID),
        DOME_SETTINGS_VALUE(PanCamSpeedFactor),
        DOME_SETTINGS_VALUE(PanTPSpeedFactor),
        DOME_SETTINGS_VALUE(TiltTPSpeedFactor),
        DOME_SETTINGS_VALUE(TiltCamSpeedFactor),
        DOME_SETTINGS_VALUE(ZoomTPSpeedFactor),
        DOME_SETTINGS_VALUE(ZoomCamSpeedFactor),
        DOME_SETTINGS_VALUE(MaxZoomSpeed),
        DOME_SETTINGS_VALUE(MinPosOffset),
        DOME_SETTINGS_VALUE(AutoFollowMode),
        DOME_SETTINGS_VALUE(StartLine),
        DOME_SETTINGS_VALUE(StartLineDirection),
        DOME_SETTINGS_VALUE(StartLineHeightInMM),
        DOME_SETTINGS_VALUE(FinishLine),
        DOME_SETTINGS_VALUE(FinishLineDirection),
        DOME_SETTINGS_VALUE(FinishLineHeightInMM),
        DOME_SETTINGS_VALUE(CamAreaName),
        DOME_SETTINGS_VALUE(PanOffset),
        DOME_SETTINGS_VALUE(TiltOffset),
        DOME_SETTINGS_VALUE(MinZoomAtInMM),
        DOME_SETTINGS_VALUE(MaxZoomAtInMM),
        DOME_SETTINGS_VALUE(PosXinMM),
        DOME_SETTINGS_VALUE(PosYinMM),
        DOME_SETTINGS_VALUE(PosZinMM),
        DOME_SETTINGS_VALUE(VertAngleX),
        DOME_SETTINGS_VALUE(VertAngleY),
        DOME_SETTINGS_VALUE(MinZoomLength),
        DOME_SETTINGS_VALUE(MaxZoomLength),
    };
    for (const auto& [name, value] : values) {
        EXPECT_EQ(value(saved), value(source)) << name;
    }
    // Bosch PTZ off, recording server -1, recording on and showing on are written whatever the
    // source held. The group title numbers the camera from 1.
    EXPECT_FALSE(saved.BoschPTZEnabled());
    EXPECT_EQ(saved.RecordingServerID(), -1);
    EXPECT_TRUE(saved.DoRecord());
    EXPECT_TRUE(saved.DoShow());
    EXPECT_EQ(Find("grpCamera")->property("title").toString(),
              QStringLiteral("Parameters camera 1"));
}

// Typed into ffmpeg's command, another text would become options of its own.
TEST_F(DomeSettingsFrameTest, ATransportFFmpegDoesNotKnowIsRefusedWithAMessage) {
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scope{dialogs};
    TqelCameraSettings source(nullptr);
    DomeSettingsFill(source);
    frame.Initialize(0, &source);
    QComboBox* transport = Combo("FFMpegTransport");
    // The transport box must be editable, since the check runs when editing of its line edit
    // finishes.
    ASSERT_NE(transport->lineEdit(), nullptr);

    // An unknown text is refused with one error naming it, and the box falls back to the value it
    // held before, "TCP", which is what is then saved.
    transport->setCurrentText(QStringLiteral("tcp -f null -y FILE"));
    emit transport->lineEdit()->editingFinished();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Error);
    EXPECT_EQ(dialogs.asked[0].text,
              QStringLiteral("Unknown transport protocol: tcp -f null -y FILE"));
    EXPECT_EQ(transport->currentText(), QStringLiteral("TCP"));
    frame.SaveSettings();
    EXPECT_EQ(DomeTestSettings::Camera(0).FFMpegTransport(), QStringLiteral("TCP"));

    // Each listed name is accepted and saved as typed, including the lower-case "https", and none
    // adds a dialog.
    for (const char* known : {"HTTP", "UDPMulticast", "Default", "https"}) {
        transport->setCurrentText(QLatin1String(known));
        emit transport->lineEdit()->editingFinished();
        frame.SaveSettings();
        EXPECT_EQ(DomeTestSettings::Camera(0).FFMpegTransport(), QLatin1String(known));
    }
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

// Distances are edited in whole metres and the timeout in whole seconds, and saving truncates:
// 3500 mm shows as 3 and saves as 3000, 20999 saves as 20000, and 2500 ms saves as 2000. The
// number box shows IDSIndex 5, not CameraNumber 9. Saving writes it to both, and the zoom speed of
// 7 is kept.
TEST_F(DomeSettingsFrameTest, WholeUnitFieldsNumberAndZoomSpeedAreWrittenAsShown) {
    TqelCameraSettings& camera = DomeTestSettings::Camera(1);
    camera.setMinZoomAtInMM(3500);
    camera.setMaxZoomAtInMM(20999);
    camera.setFFMpegTimeoutMS(2500);
    camera.setCameraNumber(9);
    camera.setIDSIndex(5);
    camera.setMaxZoomSpeed(7);
    frame.Initialize(1);
    EXPECT_EQ(Spin("MinZoomAtInMM")->value(), 3);
    EXPECT_EQ(Spin("CameraNumber")->value(), 5);

    frame.SaveSettings();
    EXPECT_EQ(camera.MinZoomAtInMM(), 3000);
    EXPECT_EQ(camera.MaxZoomAtInMM(), 20000);
    EXPECT_EQ(camera.FFMpegTimeoutMS(), 2000);
    EXPECT_EQ(camera.CameraNumber(), 5);
    EXPECT_EQ(camera.IDSIndex(), 5);
    EXPECT_EQ(camera.MaxZoomSpeed(), 7);

    // Editing writes back in the same units: 4 m becomes 4000 mm, and 12 goes into both the camera
    // number and the IDS index.
    Spin("MinZoomAtInMM")->setValue(4);
    Spin("CameraNumber")->setValue(12);
    frame.SaveSettings();
    EXPECT_EQ(camera.MinZoomAtInMM(), 4000);
    EXPECT_EQ(camera.CameraNumber(), 12);
    EXPECT_EQ(camera.IDSIndex(), 12);
}

// The type box offers four choices. Each one notifies once and then sets its own muxer, muxer
// editability, panels, and audio and transcoding boxes, as the table below lists.
TEST_F(DomeSettingsFrameTest, TheRecordingTypeSwitchesTheRecordingControls) {
    frame.Initialize(0);
    frame.OnValueChanged = [this](QObject* aSender) { notified.push_back(aSender->objectName()); };
    QComboBox* type = Combo("RecordingType");
    ASSERT_EQ(type->count(), 4);
    QComboBox* muxer = Combo("Muxer");
    QCheckBox* audio = Check("EnableAudio");
    QCheckBox* transcoding = Check("VLCEnableTranscoding");
    QWidget* ffmpeg = Find("pnlFFMpeg");
    QWidget* gameOn = Find("pnlGameOn");
    QWidget* ids = Find("pnlIDS");

    // -1: as before the choice.
    struct Case {
        const char* text;
        const char* value;
        const char* muxer;
        bool muxerEditable;
        int audioShown;
        bool audioCleared;
        int transcodingShown;
        bool transcodingCleared;
        bool ffmpegShown;
        int gameOnShown;
        bool idsShown;
    };
    const Case cases[] = {
        {"VLC", "VlcVideo", "mp4", true, 1, false, 1, false, false, 0, false},
        {"Bosch SDK", "Autodome", "asf", false, 0, true, 0, true, false, -1, false},
        {"GameOn", "GameOn", "mp4", true, 0, false, -1, false, false, 1, false},
        {"FFMpeg", "FFMpeg", "mp4", true, 1, false, 0, false, true, 0, false},
        {"IDSuEye", "IDSuEye", "ts", false, 0, false, 0, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Both boxes are checked before each case, so a cleared box shows that the choice
        // unchecked it.
        audio->setChecked(true);
        transcoding->setChecked(true);
        const bool transcodingBefore = !transcoding->isHidden();
        const bool gameOnBefore = !gameOn->isHidden();
        notified.clear();
        const QString value = QString::fromLatin1(c.value);
        if (value == QStringLiteral("IDSuEye")) {
            // Only a stored value reaches it, without notification.
            DomeTestSettings::Camera(0).setRecordingType(value);
            frame.Reload();
            EXPECT_TRUE(notified.empty());
            EXPECT_EQ(type->currentText(), value);
        } else {
            type->setCurrentIndex(type->findText(QString::fromLatin1(c.text)));
            EXPECT_EQ(notified, std::vector<QString>{QStringLiteral("RecordingType")});
        }
        EXPECT_EQ(type->currentData().toString(), value);
        // The muxer and audio checks are skipped for IDSuEye, which is reached only through
        // Reload.
        if (value != QStringLiteral("IDSuEye")) {
            EXPECT_EQ(muxer->currentText(), QString::fromLatin1(c.muxer));
            EXPECT_EQ(muxer->isEnabled(), c.muxerEditable);
            EXPECT_EQ(!audio->isHidden(), c.audioShown == 1);
            EXPECT_EQ(audio->isChecked(), !c.audioCleared);
            EXPECT_EQ(transcoding->isChecked(), !c.transcodingCleared);
        }
        EXPECT_EQ(!transcoding->isHidden(),
                  c.transcodingShown < 0 ? transcodingBefore : c.transcodingShown == 1);
        EXPECT_EQ(!ffmpeg->isHidden(), c.ffmpegShown);
        EXPECT_EQ(!gameOn->isHidden(), c.gameOnShown < 0 ? gameOnBefore : c.gameOnShown == 1);
        EXPECT_EQ(!ids->isHidden(), c.idsShown);
    }

    // A stored "ts" muxer survives the table, and saving keeps the stored type.
    EXPECT_EQ(muxer->currentText(), DomeTestSettings::Camera(0).Muxer());
    frame.SaveSettings();
    // Saving keeps the stored IDSuEye type, although the box offers no such choice.
    EXPECT_EQ(DomeTestSettings::Camera(0).RecordingType(), QStringLiteral("IDSuEye"));
}

// Before a line is chosen, the start direction box holds all nine directions. The camera field
// gives three line names and one area.
TEST_F(DomeSettingsFrameTest, ChoosingALineRefillsItsDirectionsOnlyWhenTheDefinitionHasIt) {
    WriteCamField();
    frame.Initialize(0);
    ASSERT_NE(frame.CamField(), nullptr);
    QComboBox* line = Combo("StartLine");
    QComboBox* directions = Combo("StartLineDirection");
    EXPECT_EQ(line->count(), 3);
    EXPECT_EQ(Combo("CamAreaName")->count(), 1);

    // Builds the expected values with qel::LineDirectionItems from the line's ends, so the test
    // does not hard-code a direction list.
    const auto expected = [](const qel::LineEnds& anEnds) {
        std::vector<int> values;
        for (const qel::DirectionItem& item : qel::LineDirectionItems(anEnds)) {
            values.push_back(item.Value);
        }
        return values;
    };
    const std::vector<int> all = DirectionValues(directions);
    EXPECT_EQ(all.size(), 9u);
    const std::vector<int> alongX = expected({0, 0, 20000, 0});
    const std::vector<int> diagonal = expected({0, 0, 20000, 20000});
    // Guards against a choice that would pass without refilling anything.
    ASSERT_NE(alongX, all);
    ASSERT_NE(alongX, diagonal);

    line->setCurrentText(QStringLiteral("start"));
    EXPECT_EQ(DirectionValues(directions), alongX);
    // A name missing from the field definition leaves the previous directions in place.
    line->setCurrentText(QStringLiteral("nowhere"));
    EXPECT_EQ(DirectionValues(directions), alongX);
    line->setCurrentText(QStringLiteral("diagonal"));
    EXPECT_EQ(DirectionValues(directions), diagonal);
    // The finish line's box is its own.
    EXPECT_EQ(DirectionValues(Combo("FinishLineDirection")), all);
}

TEST_F(DomeSettingsFrameTest, NamesAreReplacedKeepingTheChosenOnes) {
    DomeTestSettings::Camera(0).setStartLine(QStringLiteral("b"));
    DomeTestSettings::Camera(0).setCamAreaName(QStringLiteral("zone"));
    const QStringList lines{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList areas{QStringLiteral("zone")};
    // The lists are passed at initialisation. Reassigning with null empties the start-line box,
    // and a new list that holds the stored "b" makes it current again.
    frame.Initialize(0, nullptr, &lines, &areas);
    frame.AssignFieldLines(nullptr);
    EXPECT_EQ(Combo("StartLine")->count(), 0);
    const QStringList others{QStringLiteral("b"), QStringLiteral("c")};
    frame.AssignFieldLines(&others);
    // The area box keeps the stored "zone" current even though the new list does not contain it.
    frame.AssignFieldRectangles(&others);
    EXPECT_EQ(Combo("StartLine")->currentText(), QStringLiteral("b"));
    EXPECT_EQ(Combo("StartLine")->count(), 2);
    EXPECT_EQ(Combo("CamAreaName")->currentText(), QStringLiteral("zone"));
}

// Loading through Initialize, Reload and UpdatePosition sends no notifications. A single edit
// notifies once, with the control's object name.
TEST_F(DomeSettingsFrameTest, InitializeAndReloadNotifyNothingAndAChangeNotifiesOnce) {
    frame.OnValueChanged = [this](QObject* aSender) { notified.push_back(aSender->objectName()); };
    TqelCameraSettings source(nullptr);
    DomeSettingsFill(source);
    frame.Initialize(1, &source);
    frame.Reload();
    frame.UpdatePosition();
    EXPECT_TRUE(notified.empty());

    Control<QDoubleSpinBox>(frame, "PanOffset")->setValue(90);
    EXPECT_EQ(notified, std::vector<QString>{QStringLiteral("PanOffset")});
}

// A camera that is not PTZ hides the second tab and opens on the first, and the camera-number row
// starts hidden.
TEST_F(DomeSettingsFrameTest, PTZAndSerialSwitchesShowTheirControls) {
    TqelCameraSettings& camera = DomeTestSettings::Camera(0);
    camera.setPTZCamera(false);
    camera.setIsIPCamera(true);
    frame.Initialize(0);
    auto* pages = Control<QTabWidget>(frame, "pctrlSettings");
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(Find("CameraNumber")->parentWidget()->isHidden());

    Check("PTZCamera")->setChecked(true);
    // The stored flag was true, yet checking the box named IsIPCamera shows the number row and
    // saves the flag as false. The box's checked state is therefore the opposite of the stored
    // flag.
    Check("IsIPCamera")->setChecked(true);
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_FALSE(Find("CameraNumber")->parentWidget()->isHidden());
    frame.SaveSettings();
    EXPECT_FALSE(camera.IsIPCamera());

    // UpdatePosition reads the stored position into its controls again.
    camera.setPosXinMM(-4000);
    frame.UpdatePosition();
    EXPECT_EQ(Spin("PosXinMM")->value(), -4000);
}

}  // namespace
