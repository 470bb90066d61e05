#pragma once

#include <QMenu>
#include <array>

#include "app/lpm_maintenance.h"

class QAction;
class TQelvaniServerMainForm;

namespace qel {

// The LPM maintenance popup of the statistics panel or of the system-state page: "Reconnect"
// and the four commands on the LPM server computer. Which items show is asked of the root each
// time the popup opens; a chosen item runs on the root. The root must outlive the menu. Main
// thread only.
class LPMMaintenanceMenu : public QMenu {
public:
    LPMMaintenanceMenu(TQelvaniServerMainForm& aRoot, LPMPopup aPopup, QWidget* aParent);

    QAction* Action(LPMCommand aCommand) const { return FActions[static_cast<size_t>(aCommand)]; }
    // What opening does first: the items shown follow the root's state.
    void UpdateItems();

private:
    TQelvaniServerMainForm& FRoot;
    LPMPopup FPopup;
    std::array<QAction*, 5> FActions{};
};

}  // namespace qel
