/*
 * Tests ServerConfigEdit, the editor model behind the server settings dialog. Load copies a
 * TqelServerConfig into editable values (V, P and row lists), and Store writes them back,
 * returning false and leaving the file untouched when nothing changed. When something did change,
 * it rewrites only the edited keys and leaves one server_ini_*.bak backup. The fixture writes a
 * full settings file through TqelServerConfig's own setters, so every value comes back unchanged,
 * and keeps the file's bytes for comparison. FakeDialogs records message boxes, and the FFmpeg
 * finder returns the ffmpeg member so a test can make the lookup fail by clearing it.
 */
#include "app/server_config_edit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/relative_paths.h"
#include "platform/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

using qel::ServerConfigEdit;

// Returns empty bytes when the file cannot be opened.
QByteArray ConfigEditFileBytes(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The comparisons expect CRLF line endings; with other endings the whole file would come back as
// one line.
QStringList ConfigEditLines(const QString& aFile) {
    return QString::fromUtf8(ConfigEditFileBytes(aFile)).split(QStringLiteral("\r\n"));
}

// A settings file whose values all come back unchanged through the dialog: made by the settings
// themselves, with folders written as the folder setters keep them.
class ServerConfigEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written through the settings' setters so each value is already in the form the settings
        // keep, and loading and storing it again changes nothing.
        TqelServerConfig written;
        written.setIniFileName(File());
        written.setVideoDir(folder.file(QStringLiteral("video/")));
        written.setRecordingServerRecordingDir(QStringLiteral("/srv/rec/"));
        written.setRecordingServerTempDir(QStringLiteral("/srv/tmp/"));
        written.setRecordingServerExportDir(QStringLiteral("/srv/export/"));
        written.setGameOnDir(QStringLiteral("/srv/gameon/"));
        written.setGameonHost(QStringLiteral("http://gameon"));
        written.setEnableRemoteControl(true);
        written.setFieldSelectionRequired(true);
        written.setMeasurementPitchCanChange(true);
        written.setDefaultMeasurementPitch(QStringLiteral("A"));
        written.setTransponderHeightinMM(1234);
        written.setStartSignalComPort(QStringLiteral("ttyS3"));
        written.setStartSignalBaudRate(br19200);
        written.setStartSignalDataBits(dbSeven);
        written.setStartSignalStopBits(sbTwoStopBits);
        written.setStartSignalParity(prEven);
        written.setStartSignalEnabled(true);
        written.setRestrictAccess(true);
        written.setHosandModulesInSystem(false);
        written.setMinMovementInMM(55);
        // Each pitch gets the count after its own addition as its field ID, so A, B and C get IDs
        // 1, 2 and 3.
        for (const char* name : {"A", "B", "C"}) {
            const auto pitch = written.AddFieldSetting();
            pitch->setFieldName(QString::fromLatin1(name));
            pitch->setFieldID(written.FieldSettingsCount());
        }
        const auto power = written.AddPowerControl();
        power->setDeviceName(QStringLiteral("Hub"));
        power->setIPAddress(QStringLiteral("10.0.0.9"));
        power->setPortNumber(2);
        // Three ball tracking servers; later tests treat them as IDs 1, 2 and 3 in this order.
        for (const char* name : {"One", "Two", "Three"})
            written.BallTrackingServerAdd()->setDescription(QString::fromLatin1(name));
        // Pitch A enables servers 1 and 3, leaving 2 unused by any pitch.
        written.FieldSettings(0)->EnableBTS(1);
        written.FieldSettings(0)->EnableBTS(3);
        written.Save();
        // The untouched file bytes, against which the tests check that nothing was written.
        original = ConfigEditFileBytes(File());
        settings.load(File());
        // Set before Load; it returns the member by reference capture of this, so a later change
        // to ffmpeg takes effect on the next lookup.
        edit.setFFmpegFinder([this] { return ffmpeg; });
        edit.Load();
    }

    QString File() const { return folder.file(QStringLiteral("server.ini")); }
    QStringList FolderFiles() const {
        return QDir(folder.path()).entryList(QDir::Files, QDir::Name);
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    // Declared after dialogs, so the fake exists before it is installed and outlives the scope
    // that routes dialogs to it.
    qel::ScopedDialogs scopedDialogs{dialogs};
    QByteArray original;
    TqelServerConfig settings;
    // Holds a reference to settings, which is why settings is declared before it.
    ServerConfigEdit edit{settings};
    QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
};

TEST_F(ServerConfigEditTest, OkWithoutEditsSavesNothingAndCancelKeepsTheFile) {
    // False from Store means nothing was saved.
    EXPECT_FALSE(edit.Store());
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(ConfigEditFileBytes(File()), original);
    // No backup file is created when nothing is saved.
    EXPECT_EQ(FolderFiles(), QStringList({"server.ini"}));

    // Edits on every page, then Cancel: the dialog is dropped without Store.
    {
        // Cancel is modelled by destroying the editor without Store; none of its edits, including
        // the row removals and additions, may reach settings.
        ServerConfigEdit cancelled(settings);
        cancelled.Load();
        cancelled.V.LogCommunication = !cancelled.V.LogCommunication;
        cancelled.V.PositionSensitivity.setValue(12);
        cancelled.V.MeasurementPitchCanChange = false;
        cancelled.RemoveFieldCopy(2);
        cancelled.AddPowerRow();
        cancelled.V.RecordingServerUNCPath = QStringLiteral("//nas/video");
        cancelled.ChooseRecordingBy(recRecordingServer);
        cancelled.DeleteBallTrackingRow(0);
        cancelled.V.NTPTimeServer = QStringLiteral("ntp.example");
        cancelled.V.CameraCount.setValue(3);
    }
    EXPECT_FALSE(settings.Modified());
    EXPECT_EQ(settings.FieldSettingsCount(), 3);
    EXPECT_EQ(settings.ExpertPowerControlCount(), 1);
    EXPECT_EQ(settings.BallTrackingserverCount(), 3);
    EXPECT_EQ(ConfigEditFileBytes(File()), original);
    EXPECT_EQ(FolderFiles(), QStringList({"server.ini"}));
}

TEST_F(ServerConfigEditTest, UntouchedRelativeFoldersStayRelative) {
    // Windows-style relative folders, stored as typed.
    settings.setVideoDir(QStringLiteral("..\\video\\"));
    settings.setQelFileLocation(QStringLiteral("..\\qel\\"));
    settings.setLPMSavePath(QStringLiteral("..\\lpm\\"));
    settings.Save();
    const QByteArray relative = ConfigEditFileBytes(File());
    ServerConfigEdit untouched(settings);
    untouched.Load();
    // The editor shows the folder resolved, ending in "/video/".
    EXPECT_TRUE(untouched.V.VideoDir.endsWith(QStringLiteral("/video/")));
    // Unchanged, the relative form stays in the file byte for byte.
    EXPECT_FALSE(untouched.Store());
    EXPECT_EQ(ConfigEditFileBytes(File()), relative);

    ServerConfigEdit edited(settings);
    edited.Load();
    edited.V.VideoDir = QStringLiteral("/data/video/");
    EXPECT_TRUE(edited.Store());
    EXPECT_EQ(settings.VideoDir(), "/data/video/");
    // Only the edited video folder is replaced; the untouched QEL location reads back resolved
    // through ProgramRelativePath, and the file still holds the relative LPM path.
    EXPECT_EQ(settings.QelFileLocation(), qel::ProgramRelativePath(QStringLiteral("..\\qel\\")));
    EXPECT_TRUE(ConfigEditFileBytes(File()).contains("..\\lpm\\"));
}

TEST_F(ServerConfigEditTest, OneEditPerPageChangesExactlyItsKeyAndBacksTheFileUp) {
    // page labels the trace, change edits one value, and added is the only line expected to be new
    // in the saved file.
    struct Case {
        const char* page;
        std::function<void(ServerConfigEdit&)> change;
        QString added;
    };
    const std::vector<Case> cases = {
        {"General", [](ServerConfigEdit& e) { e.V.LogCommunication = true; },
         "Log communication=1"},
        {"Cameras", [](ServerConfigEdit& e) { e.V.PositionSensitivity.setValue(12); },
         "Position Sensitivity=12"},
        {"Measurement pitch", [](ServerConfigEdit& e) { e.V.MeasurementPitchCanChange = false; },
         "Measurement Pitch Can Change=0"},
        {"Powercontrol",
         [](ServerConfigEdit& e) {
             // row is a copy, so the edit reaches the editor only through setPowerRow.
             qel::PowerControlRow row = e.PowerRows()[0];
             row.IPAddress = QStringLiteral("10.0.0.10");
             e.setPowerRow(0, row);
         },
         "IPAddress=10.0.0.10"},
        {"RecordingServer",
         [](ServerConfigEdit& e) { e.V.RecordingServerUNCPath = QStringLiteral("//nas/video"); },
         "Recording Server UNC Path=//nas/video"},
        {"Balltracking servers",
         [](ServerConfigEdit& e) {
             // Row 1 is the second server ("Two").
             qel::BallTrackingRow row = e.BallTrackingRows()[1];
             row.PortNr = 4200;
             e.setBallTrackingRow(1, row);
         },
         "PortNr=4200"},
        {"Other", [](ServerConfigEdit& e) { e.V.NTPTimeServer = QStringLiteral("ntp.example"); },
         "NTP Timeserver=ntp.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Each case works on its own copy of the fixture file in a fresh folder, so backups and
        // saves of one case cannot affect another or the compared original.
        qel::test::TempFolder caseFolder;
        const QString file = caseFolder.file(QStringLiteral("server.ini"));
        ASSERT_TRUE(QFile::copy(File(), file));
        TqelServerConfig caseSettings;
        caseSettings.load(file);
        ServerConfigEdit caseEdit(caseSettings);
        caseEdit.Load();
        c.change(caseEdit);

        EXPECT_TRUE(caseEdit.Store());
        const QStringList before = ConfigEditLines(File());
        const QStringList after = ConfigEditLines(file);
        // Collects lines of the new file absent from the original; exactly one new line with an
        // equal line count means one key's value was replaced in place.
        QStringList added;
        for (const QString& line : after) {
            if (!before.contains(line))
                added << line;
        }
        EXPECT_EQ(added, QStringList({c.added}));
        EXPECT_EQ(after.size(), before.size());
        // The folder holds the settings file and exactly one backup.
        EXPECT_EQ(QDir(caseFolder.path()).entryList(QDir::Files).size(), 2);
        EXPECT_EQ(QDir(caseFolder.path()).entryList({"server_ini_*.bak"}, QDir::Files).size(), 1);
    }
}

// None of these values are edited through V, yet an Ok that saves another change must write each
// of them back unchanged.
TEST_F(ServerConfigEditTest, TheHiddenGroupsSurviveAnOk) {
    edit.V.LogCommunication = true;
    ASSERT_TRUE(edit.Store());

    TqelServerConfig reread;
    reread.load(File());
    EXPECT_EQ(reread.StartSignalComPort(), "ttyS3");
    EXPECT_EQ(reread.StartSignalBaudRate(), br19200);
    EXPECT_EQ(reread.StartSignalDataBits(), dbSeven);
    EXPECT_EQ(reread.StartSignalStopBits(), sbTwoStopBits);
    EXPECT_EQ(reread.StartSignalParity(), prEven);
    EXPECT_TRUE(reread.StartSignalEnabled());
    EXPECT_TRUE(reread.RestrictAccess());
    EXPECT_FALSE(reread.HosandModulesInSystem());
    EXPECT_EQ(reread.MinMovementInMM(), 55);
}

TEST_F(ServerConfigEditTest, VisibilityRules) {
    // when labels the trace, set changes the loaded values, rule is the visibility method under
    // test, and expected is its result.
    struct Case {
        const char* when;
        std::function<void(ServerConfigEdit::Values&)> set;
        std::function<bool(const ServerConfigEdit&)> rule;
        bool expected;
    };
    using V = ServerConfigEdit::Values;
    using E = ServerConfigEdit;
    // Builders returning setters, so each case can name the state it needs in one call.
    const auto remote = [](bool on) { return [on](V& v) { v.EnableRemoteControl = on; }; };
    const auto selection = [](bool required, bool canChange) {
        return [=](V& v) {
            v.FieldSelectionRequired = required;
            v.MeasurementPitchCanChange = canChange;
        };
    };
    const auto recording = [](TqelRecordingBy by) { return [by](V& v) { v.RecordingBy = by; }; };
    const std::vector<Case> cases = {
        {"remote on: its group", remote(true), &E::RemoteControlGroupVisible, true},
        {"remote off: its group", remote(false), &E::RemoteControlGroupVisible, false},
        {"remote on: pitch page", remote(true), &E::PitchPageVisible, true},
        {"remote off: pitch page", remote(false), &E::PitchPageVisible, false},
        {"remote on: selection box", remote(true), &E::FieldSelectionRequiredEnabled, true},
        {"remote off: selection box", remote(false), &E::FieldSelectionRequiredEnabled, false},
        {"remote on, no selection: auto activate",
         [](V& v) {
             v.EnableRemoteControl = true;
             v.FieldSelectionRequired = false;
         },
         &E::AutoActivateDefaultPreparationEnabled, true},
        {"remote off: auto activate", remote(false), &E::AutoActivateDefaultPreparationEnabled,
         false},
        {"dome control on", [](V& v) { v.DomeControlEnabled = true; }, &E::DomeControlGroupVisible,
         true},
        {"dome control off", [](V& v) { v.DomeControlEnabled = false; },
         &E::DomeControlGroupVisible, false},
        {"recording server", recording(recRecordingServer), &E::RecordingServerPageVisible, true},
        {"qelServer", recording(recQelServer), &E::RecordingServerPageVisible, false},
        {"GameOn", recording(recGameOn), &E::RecordingServerPageVisible, false},
        {"required and can change", selection(true, true), &E::PowerControlPageVisible, true},
        {"required only", selection(true, false), &E::PowerControlPageVisible, false},
        {"can change only", selection(false, true), &E::PowerControlPageVisible, false},
        {"no cameras", [](V& v) { v.CameraCount.setValue(0); }, &E::CamerasPageVisible, false},
        {"one camera", [](V& v) { v.CameraCount.setValue(1); }, &E::CamerasPageVisible, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // A fresh editor per case keeps one case's values from leaking into the next.
        ServerConfigEdit caseEdit(settings);
        caseEdit.Load();
        c.set(caseEdit.V);
        EXPECT_EQ(c.rule(caseEdit), c.expected);
    }

    // "Auto activate default preparation" shows ticked only without a required selection.
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required);
        settings.setAutoActivateDefaultPreparation(true);
        settings.setFieldSelectionRequired(required);
        ServerConfigEdit caseEdit(settings);
        caseEdit.Load();
        EXPECT_EQ(caseEdit.V.AutoActivateDefaultPreparation, !required);
    }
}

TEST_F(ServerConfigEditTest, ValuesAreHeldAndStoredAsTheSettingsNormaliseThem) {
    // Ranges hold what is typed.
    edit.V.LPMPauseTimeInMS.setValue(20000);
    EXPECT_EQ(edit.V.LPMPauseTimeInMS.Value(), 10000);
    edit.V.PositionIntervalIP.setValue(0);
    EXPECT_EQ(edit.V.PositionIntervalIP.Value(), 1);

    // A stored 1234 mm shows exactly and comes back unchanged.
    EXPECT_DOUBLE_EQ(edit.V.TransponderHeightInM, 1.234);
    edit.Store();
    EXPECT_EQ(settings.TransponderHeightinMM(), 1234);
    EXPECT_EQ(settings.LPMPauseTimeInMS(), 10000);
    struct Height {
        double shown;
        int32_t stored;
    };
    // Metres are stored as rounded millimetres with halves going to the even value: 0.0625 is 62.5
    // and gives 62, 0.1875 is 187.5 and gives 188, and 1.2 still gives 1200 despite its binary
    // inexactness.
    for (const Height& h : {Height{1.5, 1500}, Height{0.0, 0}, Height{0.0625, 62},
                            Height{0.1875, 188}, Height{1.2, 1200}}) {
        SCOPED_TRACE(h.shown);
        edit.V.TransponderHeightInM = h.shown;
        edit.Store();
        EXPECT_EQ(settings.TransponderHeightinMM(), h.stored);
    }

    // A port that is not a number.
    {
        // Writes a non-numeric port straight into the file, bypassing the settings' setters.
        qel::IniFile ini(File());
        ini.WriteString(QStringLiteral("General"), QStringLiteral("TCP Server Port"),
                        QStringLiteral("abc"));
        ini.UpdateFile();
    }
    settings.load(File());
    ServerConfigEdit portEdit(settings);
    portEdit.Load();
    // A port that is not a number loads as 2378, and typing "abc" leaves the stored port at 2378.
    EXPECT_EQ(portEdit.V.ServerPort, "2378");
    portEdit.V.ServerPort = QStringLiteral("abc");
    portEdit.Store();
    EXPECT_EQ(settings.ServerPort(), "2378");
}

TEST_F(ServerConfigEditTest, VideoRecordingByDecidesDomeControl) {
    // "DomeControl", then "Enable DomeControl Server" unticked: still enabled, as the choice is
    // stored after it.
    edit.ChooseRecordingBy(recDomeControl);
    EXPECT_TRUE(edit.V.DomeControlEnabled);
    edit.V.DomeControlEnabled = false;
    edit.Store();
    // The stored recording choice, DomeControl, wins over the unticked box.
    EXPECT_TRUE(settings.DomeControlEnabled());
    EXPECT_EQ(settings.RecordingBy(), recDomeControl);

    edit.ChooseRecordingBy(recNone);
    EXPECT_FALSE(edit.V.DomeControlEnabled);

    // With FFmpeg found, the qelServer choice is accepted without any dialog.
    edit.ChooseRecordingBy(recQelServer);
    EXPECT_EQ(edit.V.RecordingBy, recQelServer);
    EXPECT_TRUE(dialogs.asked.empty());

    // An empty finder result makes the next qelServer choice fail.
    ffmpeg.clear();
    edit.ChooseRecordingBy(recNone);
    edit.ChooseRecordingBy(recQelServer);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Error);
    EXPECT_EQ(dialogs.asked[0].text, "Could not find FFmpeg.exe in the program directory.");
    // The rejected choice falls back to DomeControl, not to the previous recNone, and enables dome
    // control with it.
    EXPECT_EQ(edit.V.RecordingBy, recDomeControl);
    EXPECT_TRUE(edit.V.DomeControlEnabled);
    EXPECT_FALSE(edit.RecordingServerPageVisible());
    edit.ChooseRecordingBy(recRecordingServer);
    EXPECT_TRUE(edit.RecordingServerPageVisible());
}

TEST_F(ServerConfigEditTest, PowerRowsAreStoredInRecordOrder) {
    EXPECT_FALSE(edit.EPCChanged());
    // AddPowerRow returns the new row's index; the row starts with port 1 and no IP address and
    // marks the power controls as changed.
    const int added = edit.AddPowerRow();
    EXPECT_TRUE(edit.EPCChanged());
    EXPECT_EQ(edit.PowerRows()[added].PortNumber, 1);
    EXPECT_TRUE(edit.PowerRows()[added].IPAddress.isEmpty());
    // Fields in order: name, IP address, port, admin password, user password and the OVhtml flag,
    // as the reread checks show.
    edit.setPowerRow(added, {QStringLiteral("Attic"), QStringLiteral("10.0.0.20"), 4,
                             QStringLiteral("admin!"), QStringLiteral("user!"), true});
    edit.AddPowerRow();
    // Index 2 is the second added row.
    edit.setPowerRow(2,
                     {QStringLiteral("Basement"), QStringLiteral("10.0.0.30"), 3, {}, {}, false});
    // Shown sorted by name, stored in record order.
    EXPECT_EQ(edit.PowerRowDisplayOrder(), std::vector<int>({1, 2, 0}));
    edit.Store();
    TqelServerConfig reread;
    reread.load(File());
    ASSERT_EQ(reread.ExpertPowerControlCount(), 3);
    const auto attic = reread.GetExpertPowerControl(1);
    EXPECT_EQ(reread.GetExpertPowerControl(0)->DeviceName(), "Hub");
    EXPECT_EQ(attic->DeviceName(), "Attic");
    EXPECT_EQ(attic->IPAddress(), "10.0.0.20");
    EXPECT_EQ(attic->PortNumber(), 4);
    EXPECT_EQ(attic->AdminPassword(), "admin!");
    EXPECT_EQ(attic->UserPassword(), "user!");
    EXPECT_TRUE(attic->UseOVhtml());
    EXPECT_EQ(reread.GetExpertPowerControl(2)->DeviceName(), "Basement");

    // Store updates reread in place, so its count is checked without loading the file again.
    ServerConfigEdit removal(reread);
    removal.Load();
    removal.DeletePowerRow(0);
    removal.Store();
    ASSERT_EQ(reread.ExpertPowerControlCount(), 2);
    EXPECT_EQ(reread.GetExpertPowerControl(0)->DeviceName(), "Attic");
    EXPECT_EQ(reread.GetExpertPowerControl(1)->DeviceName(), "Basement");
}

TEST_F(ServerConfigEditTest, BallTrackingServersKeepTheirIDsWhenAMiddleRowGoes) {
    EXPECT_TRUE(edit.PitchBallTrackingGroupVisible());
    // Removes server 2, leaving IDs 1 and 3.
    edit.DeleteBallTrackingRow(1);
    EXPECT_TRUE(edit.BTSChanged());
    const int added = edit.AddBallTrackingRow();
    const qel::BallTrackingRow row = edit.BallTrackingRows()[added];
    // The new ID is one past the highest remaining ID, 3, so the removed ID 2 is not reused; the
    // port defaults to 4101.
    EXPECT_EQ(row.ID, 4);
    EXPECT_EQ(row.PortNr, 4101);
    EXPECT_FALSE(row.RecordBallData);
    // The ID 99 passed here is ignored and the row keeps 4.
    edit.setBallTrackingRow(added, {99, QStringLiteral("Four"), QStringLiteral("10.0.0.4"), 4102,
                                    true, QStringLiteral("/lpp/")});
    EXPECT_EQ(edit.BallTrackingRows()[added].ID, 4);
    EXPECT_TRUE(edit.Store());

    std::vector<int32_t> ids;
    for (int i = 0; i < settings.BallTrackingserverCount(); ++i)
        ids.push_back(settings.GetBallTrackingServer(i)->ID());
    EXPECT_EQ(ids, std::vector<int32_t>({1, 3, 4}));
    // Pitch A, field ID 1, still names servers 1 and 3 after server 2 went.
    const auto pitch = settings.GetFieldSettings(1);
    ASSERT_EQ(pitch->EnabledBTSIDCount(), 2);
    EXPECT_EQ(settings.BallTrackingServerByID(pitch->EnabledBTSID(0))->Description(), "One");
    EXPECT_EQ(settings.BallTrackingServerByID(pitch->EnabledBTSID(1))->Description(), "Three");
    const auto four = settings.BallTrackingServerByID(4);
    EXPECT_EQ(four->Description(), "Four");
    EXPECT_EQ(four->PortNr(), 4102);
    EXPECT_TRUE(four->RecordBallData());
    EXPECT_EQ(four->LPPLocation(), "/lpp/");

    // Without servers the pitch page's group starts hidden.
    while (settings.BallTrackingserverCount() > 0)
        settings.BallTrackingServerDelete(0);
    ServerConfigEdit empty(settings);
    empty.Load();
    EXPECT_FALSE(empty.PitchBallTrackingGroupVisible());
}

// Server 3 goes and a server is added, in either order: no pitch may swap one for the other.
TEST_F(ServerConfigEditTest, ANewBallTrackingServerNeverTakesARemovedOnesPlace) {
    // Pitch C, never shown in the dialog, names server 3 as well.
    settings.GetFieldSettings(3)->EnableBTS(3);
    // Saves pitch C's extra reference so every run of the loop starts from the same file.
    settings.Save();
    const QByteArray before = ConfigEditFileBytes(File());
    for (const bool addFirst : {true, false}) {
        SCOPED_TRACE(addFirst ? "added, then 3 deleted" : "3 deleted, then added");
        {
            // Restores the saved bytes before each run, as the previous run's Store rewrote the
            // file.
            QFile file(File());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        TqelServerConfig start;
        start.load(File());
        ServerConfigEdit e(start);
        e.Load();
        // The pitch page edits pitch A, field ID 1.
        ASSERT_EQ(e.ConfigureFieldID(), 1);
        if (!addFirst)
            e.DeleteBallTrackingRow(2);
        // The new row gets ID 4 in both orders, so deleting server 3 first does not free its ID.
        const int added = e.AddBallTrackingRow();
        qel::BallTrackingRow row = e.BallTrackingRows()[static_cast<size_t>(added)];
        EXPECT_EQ(row.ID, 4);
        row.Description = QStringLiteral("Four");
        e.setBallTrackingRow(added, row);
        // PitchPageShown fills P.BallTracking for the configured pitch; the ticks only reach the
        // pitch copy through PitchValueChanged, so this order is needed.
        e.PitchPageShown();
        for (qel::PitchBallTrackingItem& item : e.P.BallTracking)
            item.Checked = item.Checked || item.Tag == 4;
        e.PitchValueChanged();
        if (addFirst) {
            // The new row was appended, so row 2 still holds server 3.
            ASSERT_EQ(e.BallTrackingRows()[2].ID, 3);
            e.DeleteBallTrackingRow(2);
        }
        ASSERT_TRUE(e.Store());

        TqelServerConfig reread;
        reread.load(File());
        std::vector<int32_t> ids;
        for (int i = 0; i < reread.BallTrackingserverCount(); ++i)
            ids.push_back(reread.GetBallTrackingServer(i)->ID());
        // Server 3 is gone and 4 is added, with 1 and 2 kept.
        EXPECT_EQ(ids, std::vector<int32_t>({1, 2, 4}));
        const auto four = reread.BallTrackingServerByID(4);
        EXPECT_TRUE(four && four->Description() == "Four");
        const auto named = [&reread](int32_t aFieldID) {
            std::vector<int> servers;
            const auto pitch = reread.GetFieldSettings(aFieldID);
            for (int i = 0; i < pitch->EnabledBTSIDCount(); ++i)
                servers.push_back(pitch->EnabledBTSID(i));
            return servers;
        };
        // Pitch A's reference to 3 becomes 4 only because 4 was ticked, and pitch C's reference to
        // 3 is dropped although C was never shown.
        EXPECT_EQ(named(1), std::vector<int>({1, 4}));
        EXPECT_EQ(named(2), std::vector<int>());
        EXPECT_EQ(named(3), std::vector<int>()) << "the removed server is no pitch's any more";
    }
}

TEST_F(ServerConfigEditTest, PitchesAreMatchedToTheirCopiesByFieldID) {
    const auto a = settings.GetFieldSettings(1);
    const auto c = settings.GetFieldSettings(3);
    // FieldConfig indexes the copies, so [2] is pitch C, while RemoveFieldCopy takes a field ID: 2
    // removes pitch B.
    edit.FieldConfig()[2]->setIPAbatecServer(QStringLiteral("10.1.1.3"));
    ASSERT_TRUE(edit.RemoveFieldCopy(2));
    auto added = std::make_unique<TqelFieldSettings>();
    added->setFieldID(4);
    added->setFieldName(QStringLiteral("D"));
    edit.FieldConfig().push_back(std::move(added));
    EXPECT_TRUE(edit.Store());

    ASSERT_EQ(settings.FieldSettingsCount(), 3);
    // The original pitch objects are kept and updated in place rather than replaced.
    EXPECT_EQ(settings.FieldSettings(0).get(), a.get());
    EXPECT_EQ(settings.FieldSettings(1).get(), c.get());
    EXPECT_EQ(c->FieldName(), "C");
    EXPECT_EQ(c->IPAbatecServer(), "10.1.1.3");
    EXPECT_EQ(settings.FieldSettings(2)->FieldName(), "D");
    // No pitch with field ID 2 remains after B's removal.
    EXPECT_EQ(settings.GetFieldSettings(2), nullptr);
}

}  // namespace
