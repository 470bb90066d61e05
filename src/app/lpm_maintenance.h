#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "foundation/settings/field_settings.h"

namespace qel {

// The two popups that offer the LPM server's maintenance: the statistics panel's, acting on the
// pitch chosen in the pitch box, and the system-state page's, acting on the system of its
// current tab.
enum class LPMPopup { StatisticsPanel, SystemState };

// Reconnect restarts the measurement control (statistics panel) or the tab's system.
enum class LPMCommand { Reconnect, OpenPutty, OpenIniFileLocation, OpenLPMShare, Reboot };

// Which items a popup shows. LPMCommands stands for the four maintenance commands together.
struct LPMPopupItems {
    bool Reconnect = true;
    bool LPMCommands = true;
    bool operator==(const LPMPopupItems&) const = default;
};

// What the visibility of the popups depends on when one opens. A type is empty when there is
// no such pitch or system.
struct LPMPopupState {
    bool Activated = false;
    std::optional<TqelSystemType> ActivatedType;
    std::optional<TqelSystemType> ChosenType;
    std::optional<TqelSystemType> CurrentTabType;
};

// The items a popup shows once opened, from what it showed before (aShown).
LPMPopupItems LPMPopupItemsOnOpening(LPMPopup aPopup, const LPMPopupState& aState,
                                     LPMPopupItems aShown);

// False for an address the PuTTY tools would read as an option ("-V", "-pw ..."), which they
// must never be given; the operator is told with LPMAddressRefusal.
bool LPMServerAddressUsable(const QString& anAddress);
QString LPMAddressRefusal(const QString& anAddress);

// The ssh session on the LPM server computer: the account the LPM server requires, then the
// server's address. Each element is one argument of the PuTTY tools.
QStringList LPMSessionArguments(const QString& anAddress);

// What a reboot runs on the LPM server computer, one command a line. LF line ends: the file is
// read by a Linux shell, where a CR would become part of each command.
QByteArray LPMRebootCommands();
constexpr const char* kLPMRebootCommandFile = "putty_commands.txt";

// The LPM share of a pitch, as the desktop opens it.
QString LPMShareUrl(const QString& anAddress);

}  // namespace qel
