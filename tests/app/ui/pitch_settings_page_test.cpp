/*
 * Tests check the pitch page of the server configuration dialog against settings saved to a
 * temporary ini. The settings hold three pitches, "b", "A" and "c", with default "b", remote
 * control on, pitch selection required and pitch changes allowed. Controls are looked up by object
 * name, and the fake dialogs record each question and return the queued answers.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "app/ui/pitch_settings_page.h"
#include "app/ui/server_config_dialog.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"

namespace {

// Indices into dialog.Pages(), matching the page order asserted in ServerConfigDialogTest: 2 is
// "Measurement pitch", 3 is "Powercontrol".
constexpr int kPitchPageIndex = 2;
constexpr int kPowerPageIndex = 3;

class PitchSettingsPageTest : public ::testing::Test {
protected:
    // The pitches are added unsorted and get IDs 1, 2 and 3 in insertion order, so the tab bar has
    // to sort them itself. Save writes the ini the dialog is built over.
    void SetUp() override {
        settings.setIniFileName(folder.file(QStringLiteral("server.ini")));
        settings.setEnableRemoteControl(true);
        settings.setFieldSelectionRequired(true);
        settings.setMeasurementPitchCanChange(true);
        settings.setDefaultMeasurementPitch(QStringLiteral("b"));
        int id = 1;
        for (const char* name : {"b", "A", "c"}) {
            const auto pitch = settings.AddFieldSetting();
            pitch->setFieldName(QString::fromLatin1(name));
            pitch->setFieldID(id++);
        }
        settings.Save();
    }

    // A missing control fails through EXPECT_NE, which lets the test go on, and the function then
    // returns nullptr.
    template <class T>
    static T* Control(QWidget& aParent, const char* aName) {
        T* control = aParent.findChild<T*>(QString::fromLatin1(aName));
        EXPECT_NE(control, nullptr) << aName;
        return control;
    }

    static QStringList TabTexts(const QTabBar& aTabs) {
        QStringList texts;
        for (int i = 0; i < aTabs.count(); ++i)
            texts << aTabs.tabText(i);
        return texts;
    }

    qel::test::TempFolder folder;
    qel::test::FakeDialogs dialogs;
    qel::ScopedDialogs scopedDialogs{dialogs};
    TqelServerConfig settings;
};

// Sorted tabs put "b" at index 1, and it is current as the default. Answering No on "c"'s close
// button keeps every tab. Answering Yes on "A" removes it, and "b" stays current.
TEST_F(PitchSettingsPageTest, TabsAreSortedAndTheirCloseButtonAsks) {
    TqelServerConfigDialog dialog(settings);
    QTabBar* tabs = dialog.PitchPage()->Tabs();
    EXPECT_EQ(TabTexts(*tabs), QStringList({"A", "b", "c"}));
    // The default pitch shows.
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(Control<QComboBox>(dialog, "defaultPitch")->currentText(), "b");

    // Index 2 is "c" after sorting, and its close button sits on the right side of the tab.
    auto* close = tabs->tabButton(2, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    dialogs.answers = {qel::mbNo};
    static_cast<QAbstractButton*>(close)->click();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text,
              "Are you sure you want to remove pitch \"c\" from all systems?");
    EXPECT_EQ(TabTexts(*tabs), QStringList({"A", "b", "c"}));

    dialogs.answers = {qel::mbYes};
    static_cast<QAbstractButton*>(tabs->tabButton(0, QTabBar::RightSide))->click();
    EXPECT_EQ(TabTexts(*tabs), QStringList({"b", "c"}));
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "b");

    // Without "Can select other pitch" only the shown pitch is there, and no power switches.
    Control<QAbstractButton>(dialog, "canSelectOtherPitch")->click();
    EXPECT_TRUE(tabs->isHidden());
    EXPECT_FALSE(dialog.Pages()->isTabVisible(kPowerPageIndex));
}

// After deleting every pitch, one entry with field ID 0 remains, and the page still treats the
// system as having no pitch.
TEST_F(PitchSettingsPageTest, WithoutPitchesThePageAsksForOne) {
    while (settings.FieldSettingsCount() > 0)
        settings.DeleteFieldSetting(0);
    settings.AddFieldSetting()->setFieldID(0);
    TqelServerConfigDialog dialog(settings);
    auto* noPitch = Control<QLabel>(dialog, "noPitch");
    EXPECT_EQ(noPitch->text(), "Please add a \"Measurement pitch\" to the system");
    EXPECT_FALSE(noPitch->isHidden());
    EXPECT_TRUE(Control<QWidget>(dialog, "pitchControls")->isHidden());
}

// The power controls stay hidden until the pitch page is shown. Showing it lists the added "Hub"
// row in the states table and in the hub choice after "None". Choosing the ZXY system then swaps
// the settings groups and marks the field settings as changed.
TEST_F(PitchSettingsPageTest, ShowingThePageBringsTheGridEditsAndTheSystemChoosesTheSheet) {
    TqelServerConfigDialog dialog(settings);
    EXPECT_TRUE(Control<QGroupBox>(dialog, "powerControls")->isHidden());
    qel::PowerControlRow hub;
    hub.DeviceName = QStringLiteral("Hub");
    dialog.Edit().setPowerRow(dialog.Edit().AddPowerRow(), hub);
    dialog.Pages()->setCurrentIndex(kPitchPageIndex);
    auto* states = Control<QTableWidget>(dialog, "powerStates");
    ASSERT_EQ(states->rowCount(), 1);
    EXPECT_EQ(states->item(0, 0)->text(), "Hub");
    EXPECT_FALSE(Control<QGroupBox>(dialog, "powerControls")->isHidden());
    auto* hubs = Control<QComboBox>(dialog, "hub");
    ASSERT_EQ(hubs->count(), 2);
    EXPECT_EQ(hubs->itemText(0), "None");
    EXPECT_EQ(hubs->itemText(1), "Hub");

    auto* system = Control<QComboBox>(dialog, "system");
    // The item is found by its data, mstZXY as int, so the test does not depend on where ZXY sits
    // in the list.
    system->setCurrentIndex(system->findData(static_cast<int>(mstZXY)));
    EXPECT_TRUE(Control<QGroupBox>(dialog, "zxySettings")->isVisibleTo(dialog.PitchPage()));
    EXPECT_FALSE(Control<QGroupBox>(dialog, "lpmSettings")->isVisibleTo(dialog.PitchPage()));
    EXPECT_TRUE(Control<QGroupBox>(dialog, "measurementBorder")->isHidden());
    EXPECT_TRUE(Control<QGroupBox>(dialog, "powerControls")->isHidden());
    EXPECT_TRUE(dialog.Edit().FieldSettingsChanged());
}

// The empty first entry, "LPM" and "SwissTiming STSP" stay the same in every language; only the
// wireless entry is translated. "en" comes last so the language is back to English afterwards.
TEST_F(PitchSettingsPageTest, SystemTypeNamesFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* wireless;
    };
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    for (const Case& c : {Case{"de", "LPM über (W)LAN"}, Case{"nl", "LPM via (W)LAN"},
                          Case{"ru", "LPM через (W)LAN"}, Case{"en", "LPM over (W)LAN"}}) {
        SCOPED_TRACE(c.language);
        qel::UseLanguage(QString::fromLatin1(c.language));
        TqelServerConfigDialog dialog(settings);
        auto* system = Control<QComboBox>(dialog, "system");
        ASSERT_EQ(system->count(), 5);
        EXPECT_EQ(system->itemText(0), "");
        EXPECT_EQ(system->itemText(1), "LPM");
        EXPECT_EQ(system->itemText(2), QString::fromUtf8(c.wireless));
        EXPECT_EQ(system->itemText(4), "SwissTiming STSP");
    }
}

}  // namespace
