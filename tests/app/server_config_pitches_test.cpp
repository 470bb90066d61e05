/*
 * Tests the pitch page of the server configuration editor. Each test writes a settings file
 * through Open, which keeps the file's bytes as `original` and loads a fresh TqelServerConfig and
 * ServerConfigEdit from it. The test then drives the page: selecting tabs, adding and closing
 * pitches, choosing system types and editing grids. It checks what the edit shows, and what Store
 * leaves in the file, read back through Reread or compared byte for byte with `original`.
 * Questions the edit asks are answered by a fake dialog object, set up per fixture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "app/server_config_edit.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

using qel::ServerConfigEdit;

// A pitch for Open to write: its name and field ID. An empty name is the unnamed pitch, which the
// page captions "Default" (in English).
struct PitchEntry {
    const char* name;
    int32_t id;
};

// The file Open writes: its pitches, the two boxes (selection required, pitch can change), the
// default pitch's name, and how many power switches and ball tracking servers to add, named
// "Switch N" and "Ball N" from 1.
struct PitchFile {
    std::vector<PitchEntry> pitches;
    bool selectionRequired = true;
    bool canChange = true;
    QString defaultPitch;
    int powerSwitches = 0;
    int ballTrackingServers = 0;
};

// An unreadable file gives an empty array. Tests compare the result with `original` to prove that
// Store wrote nothing.
QByteArray PitchFileBytes(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tab captions in the edit's order. The tests show them sorted without case, e.g. "A", "b", "c".
QStringList Captions(const ServerConfigEdit& anEdit) {
    QStringList captions;
    for (const qel::PitchTab& tab : anEdit.PitchTabs())
        captions << tab.Caption;
    return captions;
}

// The pitch page on a settings file written for each test.
class PitchPageTest : public ::testing::Test {
protected:
    QString File() const { return folder.file(QStringLiteral("server.ini")); }

    // Each call replaces the file, the loaded settings and the edit, so one test may Open several
    // files in turn.
    ServerConfigEdit& Open(const PitchFile& aFile) {
        // The edit holds a reference to *settings, so it is destroyed before `settings` is
        // replaced below.
        edit.reset();
        TqelServerConfig written;
        written.setIniFileName(File());
        written.setEnableRemoteControl(true);
        written.setFieldSelectionRequired(aFile.selectionRequired);
        written.setMeasurementPitchCanChange(aFile.canChange);
        written.setDefaultMeasurementPitch(aFile.defaultPitch);
        for (const PitchEntry& entry : aFile.pitches) {
            const auto pitch = written.AddFieldSetting();
            pitch->setFieldName(QString::fromLatin1(entry.name));
            pitch->setFieldID(entry.id);
        }
        for (int i = 1; i <= aFile.powerSwitches; ++i)
            written.AddPowerControl()->setDeviceName(QStringLiteral("Switch %1").arg(i));
        for (int i = 1; i <= aFile.ballTrackingServers; ++i)
            written.BallTrackingServerAdd()->setDescription(QStringLiteral("Ball %1").arg(i));
        // `original` is read after Save, so it is exactly what the editor started from.
        written.Save();
        original = PitchFileBytes(File());
        // A separate object loaded from the file, so the edit works on what was stored rather than
        // on `written`.
        settings = std::make_unique<TqelServerConfig>();
        settings->load(File());
        edit = std::make_unique<ServerConfigEdit>(*settings);
        edit->Load();
        return *edit;
    }

    // The settings as the file holds them now.
    std::unique_ptr<TqelServerConfig> Reread() const {
        auto reread = std::make_unique<TqelServerConfig>();
        reread->load(File());
        return reread;
    }

    // -1 when no tab has the caption.
    int TabOf(const QString& aCaption) const { return Captions(*edit).indexOf(aCaption); }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    // Routes the editor's dialogs to `dialogs` for the fixture's lifetime. It is declared after
    // `dialogs`, so it is built after the fake and destroyed before it.
    qel::ScopedDialogs scopedDialogs{dialogs};
    QByteArray original;
    std::unique_ptr<TqelServerConfig> settings;
    std::unique_ptr<ServerConfigEdit> edit;
};

TEST_F(PitchPageTest, TabsAndTheDefaultPitchFollowTheTwoBoxes) {
    // `shown` is the ConfigureFieldID expected after loading: -1 when there is no tab. Otherwise
    // it is the default when that has a tab, else the first tab.
    struct Case {
        const char* what;
        PitchFile file;
        QStringList tabs;
        int32_t defaultID;
        bool tabBar;
        bool powerPage;
        int32_t shown;
    };
    const std::vector<PitchEntry> three{{"b", 1}, {"A", 2}, {"c", 3}};
    // The tab bar and the power page show only when both boxes are set. When the unnamed pitch is
    // the only pitch and selection is required, it has no tab. With an unknown default ("Nope")
    // the default ID is 0, and the first tab, "A" with ID 2, is shown.
    const Case cases[] = {
        {"unnamed, no selection", {{{"", 0}}, false, false, {}}, {"Default"}, 0, false, false, 0},
        {"unnamed, selection required", {{{"", 0}}, true, false, {}}, {}, 0, false, false, -1},
        {"default by name without case",
         {three, true, true, "B"},
         {"A", "b", "c"},
         1,
         true,
         true,
         1},
        {"can't select other", {three, true, false, "c"}, {"A", "b", "c"}, 3, false, false, 3},
        {"unknown default", {three, true, true, "Nope"}, {"A", "b", "c"}, 0, true, true, 2},
        // The settings always hold the unnamed pitch.
        {"no selection", {three, false, true, "b"}, {"A", "b", "c", "Default"}, 1, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConfigEdit& e = Open(c.file);
        EXPECT_EQ(Captions(e), c.tabs);
        // The pitch controls show exactly when there is at least one tab.
        EXPECT_EQ(e.PitchControlsVisible(), !c.tabs.isEmpty());
        EXPECT_EQ(e.DefaultPitchID(), c.defaultID);
        EXPECT_EQ(e.PitchTabBarVisible(), c.tabBar);
        EXPECT_EQ(e.PowerControlPageVisible(), c.powerPage);
        EXPECT_EQ(e.PitchSettingsGroupVisible(), c.file.selectionRequired);
        EXPECT_EQ(e.ConfigureFieldID(), c.shown);
        // Loading alone never counts as a change to the field settings.
        EXPECT_FALSE(e.FieldSettingsChanged());
    }
}

TEST_F(PitchPageTest, SelectionRequiredRebuildsTheTabs) {
    ServerConfigEdit& e = Open({{{"", 0}, {"North", 4}}, false, true, {}, 1});
    EXPECT_EQ(Captions(e), QStringList({"Default", "North"}));
    // A switch exists, but the power controls stay hidden while selection isn't required.
    EXPECT_FALSE(e.PitchPowerControlsVisible());
    e.P.IPAbatecServer = QStringLiteral("10.0.0.1");
    // PitchValueChanged moves the values in P into the copy of the shown pitch, here the unnamed
    // one with ID 0.
    e.PitchValueChanged();
    e.V.FieldSelectionRequired = true;
    // Requiring selection drops the unnamed tab, so "North" (ID 4) becomes the shown pitch.
    e.FieldSelectionRequiredChanged();
    EXPECT_EQ(Captions(e), QStringList({"North"}));
    EXPECT_EQ(e.ConfigureFieldID(), 4);
    // The pitch shown before keeps its edit.
    EXPECT_EQ(e.FieldConfig()[0]->IPAbatecServer(), "10.0.0.1");
    EXPECT_TRUE(e.PowerControlPageVisible());
    EXPECT_TRUE(e.PitchPowerControlsVisible());
    e.V.MeasurementPitchCanChange = false;
    e.PitchCanChangeChanged();
    EXPECT_FALSE(e.PowerControlPageVisible());
    EXPECT_FALSE(e.PitchPowerControlsVisible());
    EXPECT_FALSE(e.PitchTabBarVisible());
}

// The unnamed pitch's caption is translated, "Standard" in German, and so sorts after "North". The
// settings still name it by the empty string.
TEST_F(PitchPageTest, TheUnnamedDefaultIsStoredByItsNameInAnyLanguage) {
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    qel::UseLanguage(QStringLiteral("de"));
    ServerConfigEdit& e = Open({{{"", 0}, {"North", 4}}, false, true, {}});
    EXPECT_EQ(Captions(e), QStringList({"North", "Standard"}));
    EXPECT_EQ(e.DefaultPitchText(), "Standard");
    // With nothing edited, Store must leave the default as the empty name and the file's bytes
    // untouched.
    e.Store();
    // The language is global, so English is restored for the tests that follow.
    qel::UseLanguage(QStringLiteral("en"));
    EXPECT_EQ(settings->DefaultMeasurementPitch(), "");
    EXPECT_EQ(PitchFileBytes(File()), original);
}

TEST_F(PitchPageTest, AddGivesTheNextFieldIDOrSelectsTheExistingPitch) {
    ServerConfigEdit& e = Open({{{"Zero", 0}, {"Main", 3}, {"Five", 5}}, true, true, "Zero"});
    // An empty name adds nothing.
    e.AddPitch(QString());
    EXPECT_EQ(e.FieldConfig().size(), 3u);

    e.AddPitch(QStringLiteral("New"));
    ASSERT_EQ(e.FieldConfig().size(), 4u);
    EXPECT_EQ(e.FieldConfig().back()->FieldName(), "New");
    // A new pitch gets the highest field ID plus one: 5 + 1 = 6.
    EXPECT_EQ(e.FieldConfig().back()->FieldID(), 6);
    EXPECT_EQ(Captions(e), QStringList({"Five", "Main", "New", "Zero"}));
    // The new pitch's tab, third of the sorted captions, is selected and shown.
    EXPECT_EQ(e.SelectedPitchTab(), 2);
    EXPECT_EQ(e.ConfigureFieldID(), 6);
    EXPECT_EQ(e.DefaultPitchItems().back().FieldID, 6);
    // Another pitch may be chosen: the default stays.
    EXPECT_EQ(e.DefaultPitchID(), 0);

    // The database matches names without case: "main" is the pitch "Main".
    e.AddPitch(QStringLiteral("main"));
    EXPECT_EQ(e.FieldConfig().size(), 4u);
    EXPECT_EQ(e.ConfigureFieldID(), 3);
    EXPECT_EQ(e.DefaultPitchID(), 0);

    // When the pitch can't change, the default follows the pitch chosen. Selecting "Main" through
    // AddPitch makes 3 the default.
    e.V.MeasurementPitchCanChange = false;
    e.SelectPitchTab(TabOf(QStringLiteral("Five")));
    e.AddPitch(QStringLiteral("main"));
    EXPECT_EQ(e.FieldConfig().size(), 4u);
    EXPECT_EQ(e.ConfigureFieldID(), 3);
    EXPECT_EQ(e.DefaultPitchID(), 3);
    e.AddPitch(QStringLiteral("Extra"));
    // "Extra" gets 6 + 1 = 7 and becomes the default at once.
    EXPECT_EQ(e.DefaultPitchID(), 7);

    e.Store();
    EXPECT_EQ(Reread()->DefaultMeasurementPitch(), "Extra");
    // Three written pitches plus "New" and "Extra".
    EXPECT_EQ(Reread()->FieldSettingsCount(), 5);
}

TEST_F(PitchPageTest, ClosingRefusesTheDefaultPitchesAndAsksForTheOthers) {
    // The default is "Main". "Zero" holds field ID 0, and it is refused as a default pitch too.
    ServerConfigEdit& e = Open({{{"Zero", 0}, {"Main", 3}, {"Side", 5}}, true, true, "Main"});
    // Reads the last question asked, so call it only after at least one dialog.
    const auto lastText = [this] { return dialogs.asked.back().text; };
    EXPECT_FALSE(e.ClosePitchTab(TabOf(QStringLiteral("Zero"))));
    EXPECT_EQ(lastText(), "Can't remove the default measurement pitch");
    EXPECT_FALSE(e.ClosePitchTab(TabOf(QStringLiteral("Main"))));
    EXPECT_EQ(lastText(), "Can't remove the default measurement pitch");
    EXPECT_EQ(dialogs.asked.back().buttons, qel::mbOK);

    // The fake answers the next question with No, so the pitch stays.
    dialogs.answers = {qel::mbNo};
    EXPECT_FALSE(e.ClosePitchTab(TabOf(QStringLiteral("Side"))));
    EXPECT_EQ(lastText(), "Are you sure you want to remove pitch \"Side\" from all systems?");
    EXPECT_EQ(dialogs.asked.back().buttons, qel::mbYes | qel::mbNo);
    EXPECT_EQ(e.FieldConfig().size(), 3u);
    EXPECT_EQ(Captions(e), QStringList({"Main", "Side", "Zero"}));

    e.SelectPitchTab(TabOf(QStringLiteral("Side")));
    dialogs.answers = {qel::mbYes};
    // With Yes, the pitch is removed and ClosePitchTab returns true.
    EXPECT_TRUE(e.ClosePitchTab(TabOf(QStringLiteral("Side"))));
    EXPECT_EQ(Captions(e), QStringList({"Main", "Zero"}));
    EXPECT_EQ(e.FieldConfig().size(), 2u);
    // The tab that took its place shows.
    EXPECT_EQ(e.SelectedPitchTab(), 1);
    EXPECT_EQ(e.ConfigureFieldID(), 0);
    // Removal only changes the edit's copies; the file changes only on Store.
    EXPECT_EQ(PitchFileBytes(File()), original);

    e.Store();
    const QString text = QString::fromUtf8(PitchFileBytes(File()));
    // Two pitches remain, written as sections "[Field 1]" and "[Field 2]"; no third section is
    // left behind.
    EXPECT_TRUE(text.contains(QStringLiteral("[Field 2]")));
    EXPECT_FALSE(text.contains(QStringLiteral("[Field 3]")));
    EXPECT_EQ(Reread()->FieldSettingsCount(), 2);
    EXPECT_EQ(Reread()->GetFieldSettings(5), nullptr);
}

// The PuTTY tools take the LPM server address as their last argument: "-V" would be an option.
TEST_F(PitchPageTest, AnLPMServerAddressReadAsAnOptionIsRefusedOnOk) {
    ServerConfigEdit& e = Open({{{"A", 1}, {"B", 2}}, true, true, "A"});
    // One the settings held before is the maintenance commands' to refuse: OK is not blocked.
    settings->GetFieldSettings(2)->setIPAbatecServer(QStringLiteral("-pw"));
    e.FieldConfig()[1]->setIPAbatecServer(QStringLiteral("-pw"));
    EXPECT_TRUE(e.PitchValuesAcceptable());
    EXPECT_TRUE(dialogs.asked.empty());

    // " -ssh" shows that a leading space does not hide the dash, while the message quotes the
    // address as entered.
    for (const char* address : {"-V", " -ssh"}) {
        SCOPED_TRACE(address);
        e.SelectPitchTab(TabOf(QStringLiteral("A")));
        e.P.IPAbatecServer = QString::fromLatin1(address);
        e.PitchValueChanged();
        e.SelectPitchTab(TabOf(QStringLiteral("B")));
        // Cleared so that only the dialog from the check is counted.
        dialogs.asked.clear();
        EXPECT_FALSE(e.PitchValuesAcceptable());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Error);
        EXPECT_EQ(dialogs.asked[0].text,
                  QStringLiteral("The LPM server address \"%1\" may not start with \"-\".")
                      .arg(QString::fromLatin1(address)));
        // The refused pitch is shown as entered, for the operator to mend.
        EXPECT_EQ(e.ConfigureFieldID(), 1);
        EXPECT_EQ(e.P.IPAbatecServer, QString::fromLatin1(address));
    }
    // A value without the dash passes, and Store then writes it.
    e.P.IPAbatecServer = QStringLiteral("lpm-server");
    e.PitchValueChanged();
    EXPECT_TRUE(e.PitchValuesAcceptable());
    EXPECT_TRUE(e.Store());
    EXPECT_EQ(Reread()->GetFieldSettings(1)->IPAbatecServer(), "lpm-server");
}

TEST_F(PitchPageTest, EditsSurviveSwitchingAndOnlyLookingStoresNothing) {
    ServerConfigEdit& e = Open({{{"A", 1}, {"B", 2}}, true, true, "A"});
    ASSERT_EQ(e.ConfigureFieldID(), 1);
    e.SelectPitchTab(TabOf(QStringLiteral("B")));
    e.SelectPitchTab(TabOf(QStringLiteral("A")));
    // Only looked at: loading ran the system rule, yet nothing is stored.
    EXPECT_FALSE(e.FieldConfig()[1]->Modified());
    EXPECT_FALSE(e.Store());
    EXPECT_EQ(PitchFileBytes(File()), original);

    // Open writes a fresh file with the same content and a new edit.
    ServerConfigEdit& again = Open({{{"A", 1}, {"B", 2}}, true, true, "A"});
    again.P.IPAbatecServer = QStringLiteral("10.0.0.1");
    again.P.NumberOfBaseStations.setValue(12);
    again.PitchValueChanged();
    // Opening the page again, without grid edits, shows the pitch as edited.
    again.PitchPageShown();
    EXPECT_EQ(again.P.IPAbatecServer, "10.0.0.1");
    again.SelectPitchTab(TabOf(QStringLiteral("B")));
    // Pitch B shows its own empty address, not A's edit.
    EXPECT_EQ(again.P.IPAbatecServer, "");
    EXPECT_TRUE(again.FieldConfig()[0]->Modified());
    again.SelectPitchTab(TabOf(QStringLiteral("A")));
    EXPECT_EQ(again.P.IPAbatecServer, "10.0.0.1");
    EXPECT_EQ(again.P.NumberOfBaseStations.Value(), 12);
    EXPECT_TRUE(again.Store());
    EXPECT_EQ(Reread()->GetFieldSettings(1)->IPAbatecServer(), "10.0.0.1");
    EXPECT_EQ(Reread()->GetFieldSettings(2)->IPAbatecServer(), "");
}

// Choosing a system type after `before` picks the sheet shown. LPM and LPM wireless show the LPM
// sheet with the borders and ball tracking groups. mstNone keeps the sheet of the type before it:
// ZXY stays ZXY, STSP stays STSP.
TEST_F(PitchPageTest, TheSystemRuleChoosesTheSheetAndTheGroups) {
    struct Case {
        TqelSystemType before;
        TqelSystemType chosen;
        qel::PitchSheet sheet;
        bool groups;
    };
    const Case cases[] = {
        {mstZXY, mstLPM, qel::PitchSheet::LPM, true},
        {mstZXY, mstLPMWireless, qel::PitchSheet::LPM, true},
        {mstLPM, mstZXY, qel::PitchSheet::ZXY, false},
        {mstLPM, mstSTSP, qel::PitchSheet::STSP, false},
        {mstZXY, mstNone, qel::PitchSheet::ZXY, false},
        {mstSTSP, mstNone, qel::PitchSheet::STSP, false},
    };
    // Runs once without and once with a power switch, each time with one ball tracking server.
    for (const int switches : {0, 1}) {
        ServerConfigEdit& e = Open({{{"A", 1}}, true, true, "A", switches, 1});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.before) << " -> " << int(c.chosen) << ", "
                                            << switches << " switches");
            // Choosing `before` first sets the sheet that mstNone is expected to keep.
            e.ChooseSystemType(c.before);
            e.ChooseSystemType(c.chosen);
            EXPECT_EQ(e.ShownPitchSheet(), c.sheet);
            EXPECT_EQ(e.PitchBordersVisible(), c.groups);
            EXPECT_EQ(e.PitchBallTrackingGroupVisible(), c.groups);
            // The power controls need both the groups and at least one switch.
            EXPECT_EQ(e.PitchPowerControlsVisible(), c.groups && switches > 0);
            EXPECT_TRUE(e.FieldSettingsChanged());
        }
    }
}

TEST_F(PitchPageTest, GridEditsReachThePitchPageWhenItIsShown) {
    ServerConfigEdit& e = Open({{{"A", 1}}, true, true, "A", 1, 0});
    // The hub choices are an empty entry followed by the switch names.
    EXPECT_EQ(e.HubChoices(), QStringList({"", "Switch 1"}));
    // No ball tracking server was written, so the group is hidden.
    EXPECT_FALSE(e.PitchBallTrackingGroupVisible());
    e.P.PowerStates[0].State = 1;
    e.PitchValueChanged();

    const int row = e.AddPowerRow();
    // A copy of the new row, edited and written back with setPowerRow.
    qel::PowerControlRow power = e.PowerRows()[static_cast<size_t>(row)];
    power.DeviceName = QStringLiteral("Hub");
    e.setPowerRow(row, power);
    const int server = e.AddBallTrackingRow();
    qel::BallTrackingRow ball = e.BallTrackingRows()[static_cast<size_t>(server)];
    ball.Description = QStringLiteral("Goal cam");
    e.setBallTrackingRow(server, ball);
    // Grid edits don't reach the pitch page until it is shown.
    EXPECT_TRUE(e.P.BallTracking.empty());

    e.PitchPageShown();
    // The rows come back sorted by device name. The new "Hub" gets state -1, and "Switch 1" keeps
    // the state committed before.
    ASSERT_EQ(e.P.PowerStates.size(), 2u);
    EXPECT_EQ(e.P.PowerStates[0].DeviceName, "Hub");
    EXPECT_EQ(e.P.PowerStates[0].State, -1);
    // The state chosen before the grid was edited was kept.
    EXPECT_EQ(e.P.PowerStates[1].DeviceName, "Switch 1");
    EXPECT_EQ(e.P.PowerStates[1].State, 1);
    EXPECT_EQ(e.HubChoices(), QStringList({"", "Hub", "Switch 1"}));
    ASSERT_EQ(e.P.BallTracking.size(), 1u);
    // The added server is tagged 1 and starts unchecked.
    EXPECT_EQ(e.P.BallTracking[0].Tag, 1);
    EXPECT_EQ(e.P.BallTracking[0].Caption, "Goal cam");
    EXPECT_FALSE(e.P.BallTracking[0].Checked);
    EXPECT_TRUE(e.PitchBallTrackingGroupVisible());
    EXPECT_FALSE(e.EPCChanged());
    EXPECT_FALSE(e.BTSChanged());
    EXPECT_FALSE(e.FieldSettingsChanged());
}

TEST_F(PitchPageTest, EveryValueIsStoredAndLoadedBack) {
    ServerConfigEdit& e = Open({{{"A", 1}, {"B", 2}}, true, true, "A", 0, 0});
    // The file keeps only indexes of configured cameras.
    e.V.CameraCount.setValue(qel::kMaxCameraCount);
    // Raising both the camera count and the pitch's count lets indexes up to 255 be enabled.
    e.setPitchCameraCount(qel::kMaxCameraCount);
    qel::PitchValues& p = e.P;
    e.ChooseSystemType(mstLPMWireless);
    p.IPAbatecServer = QStringLiteral("10.0.0.1");
    p.IPControlePC = QStringLiteral("10.0.0.2");
    p.IPDataReceiver = QStringLiteral("10.0.0.3");
    p.AbatecSettingsDirectory = QStringLiteral("C:\\lpm");
    // 21 base stations are stored as 20, as the "stations" check shows.
    p.NumberOfBaseStations.setValue(21);
    p.EPCHUB = QStringLiteral("Hub");
    p.LPMPathLinux = QStringLiteral("/opt/lpm");
    p.LPMPort.setValue(1136);
    p.UDPListenPort.setValue(71);
    p.LPMDataProtocol = dtpDebugDataFormat;
    p.ZXYServerIPAddress = QStringLiteral("10.0.0.4");
    p.ZXYDataPort.setValue(7050);
    p.ZXYControlPort.setValue(1819);
    p.ZXYUsername = QStringLiteral("zxy");
    p.ZXYPassword = QStringLiteral("secret");
    p.STSPServerIPAddress = QStringLiteral("10.0.0.5");
    p.STSPDataPort.setValue(40014);
    p.GameOnEnabled = p.PosiStageNetEnabled = p.SCGEnabled = true;
    p.StoreLiveData = p.NokiaEnabled = p.QualogyEnabled = p.AMQPEnabled = true;
    // -320001 is stored as -320000, as the "measurement box" check shows.
    p.MeasurementBoxXLeft.setValue(-320001);
    p.MeasurementBoxXRight.setValue(320000);
    p.MeasurementBoxYBottom.setValue(-1000);
    p.MeasurementBoxYTop.setValue(1000);
    p.FieldBoxXLeft.setValue(-50000);
    p.FieldBoxXRight.setValue(50000);
    p.FieldBoxYBottom.setValue(-30000);
    p.FieldBoxYTop.setValue(30000);
    p.GPSZeroPointLat = 52.123456;
    p.GPSZeroPointLon = 4.654321;
    p.GPSPointNegXLat = 52.1;
    p.GPSPointNegXLon = 4.6;
    p.GPSPointPosXLat = 52.2;
    p.GPSPointPosXLon = 4.7;
    p.EnabledCameras[0] = p.EnabledCameras[255] = true;
    // Tags the 8-bit IDs cannot hold are not stored as another server's.
    p.BallTracking = {{255, "Far", true},
                      {0, "Zero", true},
                      {3, "Three", true},
                      {300, "Beyond", true},
                      {4, "Off", false}};
    p.PowerStates = {{"Hub", 1}, {"Lights", 0}, {"Spare", -1}};
    e.PitchValueChanged();
    EXPECT_TRUE(e.Store());

    const auto reread = Reread();
    const auto a = reread->GetFieldSettings(1);
    ASSERT_NE(a, nullptr);
    // Each check carries a name, so a failure says which value came back wrong.
    const std::vector<std::pair<const char*, std::function<bool()>>> checks{
        {"system", [&] { return a->SystemType() == mstLPMWireless; }},
        {"abatec", [&] { return a->IPAbatecServer() == "10.0.0.1"; }},
        {"control pc", [&] { return a->IPControlePC() == "10.0.0.2"; }},
        {"receiver", [&] { return a->IPDataReceiver() == "10.0.0.3"; }},
        {"folder", [&] { return a->AbatecSettingsDirectory() == "C:\\lpm\\"; }},
        {"stations", [&] { return a->NumberOfBaseStations() == 20; }},
        {"hub", [&] { return a->EPCHUB() == "Hub"; }},
        {"linux", [&] { return a->LPMPathLinux() == "/opt/lpm"; }},
        {"port", [&] { return a->LPMPort() == 1136; }},
        {"udp", [&] { return a->UDPListenPort() == 71; }},
        {"protocol", [&] { return a->LPMDataProtocol() == dtpDebugDataFormat; }},
        {"zxy", [&] { return a->ZXYServerIPAddress() == "10.0.0.4"; }},
        {"zxy ports", [&] { return a->ZXYDataPort() == 7050 && a->ZXYControlPort() == 1819; }},
        {"zxy login", [&] { return a->ZXYUsername() == "zxy" && a->ZXYPassword() == "secret"; }},
        {"stsp",
         [&] { return a->STSPServerIPAddress() == "10.0.0.5" && a->STSPDataPort() == 40014; }},
        {"shown flags",
         [&] { return a->GameOnEnabled() && a->PosiStageNetEnabled() && a->SCGEnabled(); }},
        {"hidden flags",
         [&] {
             return a->StoreLiveData() && a->NokiaEnabled() && a->QualogyEnabled() &&
                    a->AMQPEnabled();
         }},
        {"measurement box",
         [&] {
             return a->MeasurementBoxXLeft() == -320000 && a->MeasurementBoxXRight() == 320000 &&
                    a->MeasurementBoxYBottom() == -1000 && a->MeasurementBoxYTop() == 1000;
         }},
        {"field box",
         [&] {
             return a->FieldBoxXLeft() == -50000 && a->FieldBoxXRight() == 50000 &&
                    a->FieldBoxYBottom() == -30000 && a->FieldBoxYTop() == 30000;
         }},
        {"gps",
         [&] {
             return a->GPSZeroPointLat() == 52.123456 && a->GPSZeroPointLon() == 4.654321 &&
                    a->GPSPointNegXLat() == 52.1 && a->GPSPointNegXLon() == 4.6 &&
                    a->GPSPointPosXLat() == 52.2 && a->GPSPointPosXLon() == 4.7;
         }},
        {"cameras",
         [&] {
             return a->EnabledCameraIndexes() == qel::CameraIndexSet({0, 255});
         }},
        {"ball tracking",
         [&] {
             // Of the tags 255, 0, 3, 300 and 4, only 3 and 255 are stored. 0 and 300 are not
             // kept, and 4 is unchecked.
             return a->EnabledBTSIDs() == qel::CameraIndexSet({3, 255});
         }},
        {"power",
         [&] {
             return a->GetPowerControlState(QStringLiteral("Hub")) == 1 &&
                    a->GetPowerControlState(QStringLiteral("Lights")) == 0 &&
                    a->GetPowerControlState(QStringLiteral("Spare")) == -1;
         }},
    };
    for (const auto& [what, check] : checks)
        EXPECT_TRUE(check()) << what;
    // Pitch B was never edited, yet it reads back as LPM.
    EXPECT_EQ(reread->GetFieldSettings(2)->SystemType(), mstLPM);

    // Shown again from the file.
    ServerConfigEdit shown(*reread);
    shown.Load();
    ASSERT_EQ(shown.ConfigureFieldID(), 1);
    EXPECT_EQ(shown.P.AbatecSettingsDirectory, "C:\\lpm\\");
    EXPECT_EQ(shown.P.MeasurementBoxXLeft.Value(), -320000);
    EXPECT_EQ(shown.P.GPSZeroPointLat, 52.123456);
    EXPECT_EQ(shown.P.LPMDataProtocol, dtpDebugDataFormat);
    EXPECT_EQ(shown.P.SystemType, mstLPMWireless);
    EXPECT_TRUE(shown.P.AMQPEnabled);
    EXPECT_FALSE(shown.FieldSettingsChanged());
}

}  // namespace
