#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QTabWidget>

#include "app/lpm_root_fixture.h"
#include "app/ui/lpm_maintenance_menu.h"
#include "app/ui/main_window.h"

namespace {

using qel::LPMCommand;
using qel::LPMMaintenanceMenu;

// Asks for the widget's context menu as the operator's right click does, and answers the
// captions of the items the popup then shows.
QStringList LpmMenuShown(QWidget* aWidget, LPMMaintenanceMenu* aPopup) {
    emit aWidget->customContextMenuRequested(QPoint(1, 1));
    EXPECT_TRUE(aPopup->isVisible());
    QStringList shown;
    for (const QAction* action : aPopup->actions()) {
        if (action->isVisible())
            shown << action->text();
    }
    aPopup->hide();
    return shown;
}

using LpmMaintenanceMenuTest = qel::test::PitchActivationTest;

TEST_F(LpmMaintenanceMenuTest, EachPopupOfTheWindowShowsTheCommandsOfItsPitchesSystem) {
    qel::MainWindow window(*form);
    window.show();
    QWidget* statisticsPanel = window.StatisticsGroup();
    QWidget* systemPage = window.ServerPages()->widget(1);
    const auto statistics = [&] { return LpmMenuShown(statisticsPanel, window.StatisticsPopup()); };
    const auto system = [&] { return LpmMenuShown(systemPage, window.SystemStatePopup()); };
    const QStringList lpmCommands = {"Open Putty", "Open ini-file location", "Open LPM share",
                                     "Reboot"};
    // Both popups end with the connection log, whatever the pitch.
    const QStringList log = {"Show connection log"};

    // Nothing activated: the chosen LPM pitch's commands, no reconnect; the system page's
    // popup keeps what it has.
    form->PitchBox().setValue(North().FieldID());
    EXPECT_EQ(statistics(), lpmCommands + log);
    EXPECT_EQ(system(), QStringList("Reconnect") + lpmCommands + log);

    ASSERT_EQ(Activate(North().FieldID(), 4), "");
    form->setCurrentSystemTab(0);
    EXPECT_EQ(statistics(), QStringList("Reconnect") + lpmCommands + log);
    EXPECT_EQ(system(), QStringList("Reconnect") + lpmCommands + log);

    // A ZXY system on the pitch: the LPM commands go from both.
    North().setSystemType(mstZXY);
    EXPECT_EQ(statistics(), QStringList("Reconnect") + log);
    EXPECT_EQ(system(), QStringList("Reconnect") + log);
    North().setSystemType(mstLPM);
    EXPECT_EQ(system(), QStringList("Reconnect") + lpmCommands + log);
}

TEST_F(LpmMaintenanceMenuTest, AChosenItemRunsOnTheRoot) {
    qel::MainWindow window(*form);
    form->PitchBox().Add(QStringLiteral("Gone"), 99);
    form->PitchBox().setValue(99);
    window.StatisticsPopup()->Action(LPMCommand::Reboot)->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, "There is no pitch selected.");
}

}  // namespace
