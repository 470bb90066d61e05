/*
 * Tests what the LPM maintenance popup shows and what each of its commands starts. The first two
 * tests call free functions only. One runs LPMPopupItemsOnOpening over a table of popup, state and
 * prior visibility. The other checks that Translate has each maintenance text in three languages.
 * The fixture activates pitch North through PitchActivationTest and puts shell scripts in place of
 * putty and plink; each script writes its arguments and its standard input to files beside it.
 * Tests call RunLPMCommand, then read those files and the dialogs recorded by FakeDialogs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/lpm_maintenance.h"
#include "foundation/translation.h"
#include "lpm_root_fixture.h"
#include "platform/queued_call.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::LPMCommand;
using qel::LPMPopup;
using qel::LPMPopupItems;
using qel::LPMPopupState;
using qel::test::kPatienceMs;

// Each state reads as {activated, activated pitch's type, chosen pitch's type, current tab's
// type}. On the statistics panel, Reconnect follows the activated flag, and LPMCommands is on only
// for mstLPM or mstLPMWireless. For example, {true, mstSTSP, mstLPM} gives {true, false}, because
// the activated type wins over the chosen one. On the system page, an inactive state or a tab of
// none or mstNone keeps `before` unchanged. An LPM tab gives {false, true}, and a ZXY or STSP tab
// gives {true, false}.
TEST(LpmPopupVisibilityTest, FollowsTheActivatedChosenOrTabPitchesSystem) {
    // An empty optional means no type is known for that slot.
    const std::optional<TqelSystemType> none;
    // Starting both ways shows whether a row overrides the prior visibility or keeps it.
    const LPMPopupItems shown{true, true};
    const LPMPopupItems hidden{false, false};
    struct Case {
        LPMPopup popup;
        LPMPopupState state;
        LPMPopupItems before;
        LPMPopupItems after;
    };
    const Case cases[] = {
        // The statistics panel: the activated pitch's type, else the chosen one's.
        {LPMPopup::StatisticsPanel, {false, none, none, none}, shown, {false, false}},
        {LPMPopup::StatisticsPanel, {false, none, mstLPM, none}, hidden, {false, true}},
        {LPMPopup::StatisticsPanel, {false, none, mstLPMWireless, none}, hidden, {false, true}},
        {LPMPopup::StatisticsPanel, {false, none, mstZXY, none}, shown, {false, false}},
        {LPMPopup::StatisticsPanel, {true, mstLPM, mstZXY, none}, hidden, {true, true}},
        {LPMPopup::StatisticsPanel, {true, mstSTSP, mstLPM, none}, shown, {true, false}},
        {LPMPopup::StatisticsPanel, {true, mstNone, mstLPM, none}, shown, {true, false}},
        // The system-state page: only while activated, by the current tab's system.
        {LPMPopup::SystemState, {false, none, mstLPM, mstZXY}, shown, shown},
        {LPMPopup::SystemState, {false, none, mstLPM, mstLPM}, hidden, hidden},
        {LPMPopup::SystemState, {true, mstLPM, none, mstLPM}, hidden, {false, true}},
        {LPMPopup::SystemState, {true, mstLPM, none, mstLPMWireless}, hidden, {false, true}},
        {LPMPopup::SystemState, {true, mstLPM, none, mstZXY}, shown, {true, false}},
        {LPMPopup::SystemState, {true, mstLPM, none, mstSTSP}, shown, {true, false}},
        {LPMPopup::SystemState, {true, mstLPM, none, mstNone}, shown, shown},
        {LPMPopup::SystemState, {true, mstLPM, none, mstNone}, hidden, hidden},
        {LPMPopup::SystemState, {true, mstLPM, none, none}, hidden, hidden},
    };
    // The row index labels each failure, because the cases have no names.
    int row = 0;
    for (const Case& c : cases) {
        const LPMPopupItems items = qel::LPMPopupItemsOnOpening(c.popup, c.state, c.before);
        EXPECT_EQ(items.Reconnect, c.after.Reconnect) << "row " << row;
        EXPECT_EQ(items.LPMCommands, c.after.LPMCommands) << "row " << row;
        ++row;
    }
}

// An untranslated text would come back equal to its English key and fail the inequality check.
TEST(LpmPopupVisibilityTest, EveryCatalogueTranslatesTheMaintenanceTexts) {
    // The keys are looked up as written, so they must match the source strings character for
    // character.
    const char* const texts[] = {"There is no pitch selected.",
                                 "Measurement is started. Be carefull what you do.",
                                 "Measurement is started. Do you really want to reboot?",
                                 "Reconnect",
                                 "Open Putty",
                                 "Open ini-file location",
                                 "Open LPM share",
                                 "Reboot"};
    // QEL_LOCALE_DIR is a macro set at build time, pointing at the catalogue folder.
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    for (const char* language : {"de", "nl", "ru"}) {
        qel::UseLanguage(QString::fromLatin1(language));
        for (const char* text : texts)
            EXPECT_NE(qel::Translate(text), QString::fromUtf8(text)) << language;
    }
    // Switching back to English keeps later tests in the same process working, because they
    // compare dialog texts with English literals.
    qel::UseLanguage(QStringLiteral("en"));
}

// The activated pitch "North" (its LPM server the fake on 127.0.0.1) with stub PuTTY tools in
// the executable folder that record their arguments and their input.
class LpmMaintenanceCommandTest : public qel::test::PitchActivationTest {
protected:
    // The base SetUp runs first, because it makes exeFolder the executable folder and creates the
    // form; only then are the stubs written there.
    void SetUp() override {
        PitchActivationTest::SetUp();
        for (const char* tool : {"putty", "plink"})
            WriteMaintStub(QString::fromLatin1(tool));
    }

    // Start-up linked the installed tools here: a stub replaces the link, not the tool.
    void WriteMaintStub(const QString& aName) {
        // Stubs are named exactly like the tools, so the command code finds them in the executable
        // folder.
        const QString path = exeFolder.file(aName);
        // Opening a symlink for writing would write through to its target, so the link is removed
        // first and a plain file takes its place.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script saves stdin to <name>.input and prints one argument per line to <name>.tmp.
        // It then renames that file to <name>.args, so a reader polling for .args never sees a
        // half-written list.
        file.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\ncat > \"$d/" + aName.toLatin1() +
                   ".input\"\nprintf '%s\\n' \"$@\" > \"$d/" + aName.toLatin1() +
                   ".tmp\"\nmv \"$d/" + aName.toLatin1() + ".tmp\" \"$d/" + aName.toLatin1() +
                   ".args\"\n");
        file.close();
        // Without the owner execute bit the process could not start the script.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }

    // The arguments of the stub's call, once it has run; empty when it did not run.
    QStringList MaintStubArguments(const QString& aName) {
        // Polls for up to kPatienceMs, processing events meanwhile, so the started process gets
        // time to run.
        const QString path = exeFolder.file(aName + QStringLiteral(".args"));
        if (!qel::ProcessMessagesFor(kPatienceMs, [&] { return QFile::exists(path); }))
            return {};
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // printf ends every argument with a newline. For example, "-ssh\n-l\n" splits into
        // ["-ssh", "-l", ""], and removeLast drops the trailing empty entry.
        QStringList arguments = QString::fromUtf8(file.readAll()).split(u'\n');
        arguments.removeLast();
        // Deleting the file makes the next call wait for a new run instead of rereading this one.
        QFile::remove(path);
        return arguments;
    }
    // Reading a file that does not exist gives "(missing)". This lets a test tell a tool that
    // never ran apart from one that got empty input.
    QByteArray MaintFile(const QString& aName) {
        QFile file(exeFolder.file(aName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    // Preparation 4 is the one the fixture inserts. The wait until startRunning means the
    // measurement is running when the test goes on.
    void ActivateNorth() {
        ASSERT_EQ(Activate(North().FieldID(), 4), "");
        ASSERT_TRUE(WaitFor(
            [&] { return form->MeasurementControl()->GetStartUpSequence() == startRunning; }));
        // Statistics-panel commands act on the pitch in the pitch box, so North is selected there.
        form->PitchBox().setValue(North().FieldID());
    }

    // These are the arguments both tools get: SSH mode, login name, password option and the
    // pitch's LPM server address, which the base SetUp sets to 127.0.0.1.
    QStringList Session() const {
        return {"-ssh", "-l", "vozarad", "-pw", ";:qartwen;:", "127.0.0.1"};
    }
};

// The measurement runs here, yet the system page asks nothing before a reboot.
TEST_F(LpmMaintenanceCommandTest, RebootFromTheSystemPageNeverAsksAndRunsTheCommandFile) {
    ActivateNorth();
    form->setCurrentSystemTab(0);
    form->RunLPMCommand(LPMPopup::SystemState, LPMCommand::Reboot);

    EXPECT_TRUE(dialogs.asked.empty());
    const QString commands = exeFolder.file(QStringLiteral("putty_commands.txt"));
    // plink gets the session arguments plus -m with the full path of the command file it should
    // execute.
    EXPECT_EQ(MaintStubArguments(QStringLiteral("plink")), Session() << "-m" << commands);
    EXPECT_EQ(MaintFile(QStringLiteral("putty_commands.txt")),
              "killall lpm\nkillall main\nsudo reboot\n");
    // An empty result (not "(missing)") shows that plink ran and got no standard input.
    EXPECT_EQ(MaintFile(QStringLiteral("plink.input")), "");
}

// The queued answers are used in order: No for the first question, Yes for the second.
TEST_F(LpmMaintenanceCommandTest, TheStatisticsPanelAsksBeforeARebootWhileTheMeasurementRuns) {
    ActivateNorth();
    dialogs.answers = {qel::mbNo, qel::mbYes};
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::Reboot);
    // Only one question is asked, with Yes and No buttons, while the measurement is started.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, "Measurement is started. Do you really want to reboot?");
    EXPECT_EQ(dialogs.asked[0].buttons, qel::mbYes | qel::mbNo);
    // No: nothing written, nothing started.
    EXPECT_FALSE(QFile::exists(exeFolder.file(QStringLiteral("putty_commands.txt"))));

    // The second run asks again and is answered Yes, so plink is started this time.
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::Reboot);
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(MaintStubArguments(QStringLiteral("plink")),
              Session() << "-m" << exeFolder.file(QStringLiteral("putty_commands.txt")));
}

// The warning offers only OK, and putty still starts right after it.
TEST_F(LpmMaintenanceCommandTest, PuttyFromTheStatisticsPanelWarnsOnlyWhileTheMeasurementRuns) {
    ActivateNorth();
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenPutty);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, "Measurement is started. Be carefull what you do.");
    EXPECT_EQ(dialogs.asked[0].buttons, qel::mbOK);
    EXPECT_EQ(MaintStubArguments(QStringLiteral("putty")), Session());

    // Once the measurement is stopped, the statistics panel no longer warns.
    form->MeasurementControl()->Stop();
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenPutty);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    // The .args file was deleted after the previous read, so this checks a new run.
    EXPECT_EQ(MaintStubArguments(QStringLiteral("putty")), Session());
    // The system page's never warns.
    form->RunLPMCommand(LPMPopup::SystemState, LPMCommand::OpenPutty);
    EXPECT_EQ(MaintStubArguments(QStringLiteral("putty")), Session());
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

// No ActivateNorth here. Pitch id 99 is in the box but in no settings, so the first command only
// informs.
TEST_F(LpmMaintenanceCommandTest, WithoutTheirPitchTheCommandsStartNothing) {
    // The statistics panel names a pitch the settings do not have.
    form->PitchBox().Add(QStringLiteral("Gone"), 99);
    form->PitchBox().setValue(99);
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenPutty);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Information);
    // The expected text goes through Translate, so the check holds whatever language is in use.
    EXPECT_EQ(dialogs.asked[0].text, qel::Translate("There is no pitch selected."));

    // The system page before any activation, and with a tab that has no system.
    form->RunLPMCommand(LPMPopup::SystemState, LPMCommand::Reboot);
    ActivateNorth();
    // Tab 3 has no system, so both commands that follow are ignored without a dialog.
    form->setCurrentSystemTab(3);
    form->RunLPMCommand(LPMPopup::SystemState, LPMCommand::Reboot);
    form->RunLPMCommand(LPMPopup::SystemState, LPMCommand::OpenPutty);
    // Only the information dialog from the start of the test was shown.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_FALSE(QFile::exists(exeFolder.file(QStringLiteral("putty_commands.txt"))));
    // The stub writes putty.input before anything else, so its absence shows that putty never
    // started.
    EXPECT_FALSE(QFile::exists(exeFolder.file(QStringLiteral("putty.input"))));
}

// No activation, so no measurement-running question comes before the errors. Each command shows
// exactly one error.
TEST_F(LpmMaintenanceCommandTest, AnAddressReadAsAnOptionStartsNoTool) {
    // As a hand-edited settings file may hold it: plink would print its version, or worse.
    North().setIPAbatecServer(QStringLiteral("-V"));
    form->PitchBox().setValue(North().FieldID());
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenPutty);
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::Reboot);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    for (const auto& asked : dialogs.asked) {
        EXPECT_EQ(asked.kind, qel::MessageKind::Error);
        EXPECT_EQ(asked.text, "The LPM server address \"-V\" may not start with \"-\".");
    }
    // The refused reboot did not write the command file either.
    EXPECT_FALSE(QFile::exists(exeFolder.file(QStringLiteral("putty_commands.txt"))));

    // The next runs are the first the stubs see.
    North().setIPAbatecServer(QStringLiteral("127.0.0.1"));
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenPutty);
    // No .args file existed before, so these reads prove that the refused runs started nothing.
    EXPECT_EQ(MaintStubArguments(QStringLiteral("putty")), Session());
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::Reboot);
    EXPECT_EQ(MaintStubArguments(QStringLiteral("plink")),
              Session() << "-m" << exeFolder.file(QStringLiteral("putty_commands.txt")));
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

// A temporary xdg-open placed first on PATH appends its first argument to the calls file, one line
// per call.
TEST_F(LpmMaintenanceCommandTest, TheFolderAndTheShareGoToTheDesktopsOpener) {
    qel::test::TempFolder bin;
    const QString calls = bin.file(QStringLiteral("xdg-open.calls"));
    {
        QFile opener(bin.file(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + calls.toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(opener.permissions() | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // Prepending the folder makes this script win over any installed xdg-open.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenIniFileLocation);
    // The test waits for the first call before issuing the second, so the two lines arrive in a
    // fixed order.
    const bool opened = qel::ProcessMessagesFor(kPatienceMs, [&] { return QFile::exists(calls); });
    form->RunLPMCommand(LPMPopup::StatisticsPanel, LPMCommand::OpenLPMShare);
    QStringList lines;
    // The calls file may be missing or partly written while polling; the loop simply tries again
    // until it has two lines.
    qel::ProcessMessagesFor(kPatienceMs, [&] {
        QFile file(calls);
        file.open(QIODevice::ReadOnly);
        lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return lines.size() >= 2;
    });
    // PATH is restored before the checks, so it is reset even when the calls never came.
    qputenv("PATH", path);
    EXPECT_TRUE(opened);
    // The ini-file location is the pitch's settings folder (lpmSettings) with a trailing slash.
    // The share is an smb URL built from the server address and "lpm".
    EXPECT_EQ(lines, QStringList({lpmSettings.path() + u'/', "smb://127.0.0.1/lpm"}));
}

}  // namespace
