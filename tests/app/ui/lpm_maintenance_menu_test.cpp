#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include "app/lpm_root_fixture.h"
#include "app/ui/lpm_maintenance_menu.h"

namespace {

using qel::LPMCommand;
using qel::LPMMaintenanceMenu;
using qel::LPMPopup;

// The captions of the items a popup shows once opened.
QStringList LpmMenuShown(LPMMaintenanceMenu& aMenu) {
    aMenu.popup(QPoint(0, 0));
    QStringList shown;
    for (const QAction* action : aMenu.actions()) {
        if (action->isVisible())
            shown << action->text();
    }
    aMenu.hide();
    return shown;
}

using LpmMaintenanceMenuTest = qel::test::PitchActivationTest;

TEST_F(LpmMaintenanceMenuTest, EachPopupShowsTheCommandsOfItsPitchesSystem) {
    QWidget panel;
    LPMMaintenanceMenu statistics(*form, LPMPopup::StatisticsPanel, &panel);
    LPMMaintenanceMenu systemState(*form, LPMPopup::SystemState, &panel);
    const QStringList lpmCommands = {"Open Putty", "Open ini-file location", "Open LPM share",
                                     "Reboot"};

    // Nothing activated: the chosen LPM pitch's commands, no reconnect; the system page's
    // popup keeps what it has.
    form->PitchBox().setValue(North().FieldID());
    EXPECT_EQ(LpmMenuShown(statistics), lpmCommands);
    EXPECT_EQ(LpmMenuShown(systemState), QStringList("Reconnect") + lpmCommands);

    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    form->setCurrentSystemTab(0);
    EXPECT_EQ(LpmMenuShown(statistics), QStringList("Reconnect") + lpmCommands);
    EXPECT_EQ(LpmMenuShown(systemState), QStringList("Reconnect") + lpmCommands);

    // A ZXY system on the pitch: the LPM commands go from both.
    North().setSystemType(mstZXY);
    EXPECT_EQ(LpmMenuShown(statistics), QStringList("Reconnect"));
    EXPECT_EQ(LpmMenuShown(systemState), QStringList("Reconnect"));
    North().setSystemType(mstLPM);
}

TEST_F(LpmMaintenanceMenuTest, AChosenItemRunsOnTheRoot) {
    QWidget panel;
    LPMMaintenanceMenu statistics(*form, LPMPopup::StatisticsPanel, &panel);
    form->PitchBox().Add(QStringLiteral("Gone"), 99);
    form->PitchBox().setValue(99);
    statistics.Action(LPMCommand::Reboot)->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, "There is no pitch selected.");
}

}  // namespace
