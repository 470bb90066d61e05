/*
 * Builds the five maintenance actions once, each stored in FActions at its command's value and
 * bound to run that command on the root for this popup. Each time the menu is about to open,
 * UpdateItems asks the root which items to show and sets their visibility.
 */
#include "app/ui/lpm_maintenance_menu.h"

#include "app/main_form.h"
#include "foundation/translation.h"

namespace qel {

LPMMaintenanceMenu::LPMMaintenanceMenu(TQelvaniServerMainForm& aRoot, LPMPopup aPopup,
                                       QWidget* aParent)
    : QMenu(aParent), FRoot(aRoot), FPopup(aPopup) {
    const std::pair<LPMCommand, const char*> items[] = {
        {LPMCommand::Reconnect, TranslateLater("Reconnect")},
        {LPMCommand::OpenPutty, TranslateLater("Open Putty")},
        {LPMCommand::OpenIniFileLocation, TranslateLater("Open ini-file location")},
        {LPMCommand::OpenLPMShare, TranslateLater("Open LPM share")},
        {LPMCommand::Reboot, TranslateLater("Reboot")}};
    for (const auto& [command, caption] : items) {
        QAction* action = addAction(Translate(caption));
        // The command's value is the array index, so every LPMCommand used here must be below 5,
        // the size of FActions.
        FActions[static_cast<size_t>(command)] = action;
        connect(action, &QAction::triggered, this,
                [this, command = command] { FRoot.RunLPMCommand(FPopup, command); });
    }
    connect(this, &QMenu::aboutToShow, this, &LPMMaintenanceMenu::UpdateItems);
}

void LPMMaintenanceMenu::UpdateItems() {
    // The current visibility of "Reconnect" and "Open Putty" goes to the root, which returns what
    // to show; the four server commands share the single LPMCommands flag.
    const LPMPopupItems shown{Action(LPMCommand::Reconnect)->isVisible(),
                              Action(LPMCommand::OpenPutty)->isVisible()};
    const LPMPopupItems items = FRoot.LPMPopupItemsToShow(FPopup, shown);
    Action(LPMCommand::Reconnect)->setVisible(items.Reconnect);
    for (LPMCommand command : {LPMCommand::OpenPutty, LPMCommand::OpenIniFileLocation,
                               LPMCommand::OpenLPMShare, LPMCommand::Reboot})
        Action(command)->setVisible(items.LPMCommands);
}

}  // namespace qel
