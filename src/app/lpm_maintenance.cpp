/*
 * Decides which maintenance items the two LPM popups show, and builds the address check, PuTTY
 * arguments, reboot script and share URL that the form's LPM commands use.
 */
#include "app/lpm_maintenance.h"

#include "foundation/translation.h"
#include "platform/format_text.h"

namespace {

bool LpmMaintIsLPMType(std::optional<TqelSystemType> aType) {
    return aType && (*aType == mstLPM || *aType == mstLPMWireless);
}

}  // namespace

namespace qel {

LPMPopupItems LPMPopupItemsOnOpening(LPMPopup aPopup, const LPMPopupState& aState,
                                     LPMPopupItems aShown) {
    // The statistics panel's items are set anew: Reconnect only while activated, and the
    // maintenance commands for the activated pitch's type, else the chosen pitch's; e.g. not
    // activated with an LPM pitch chosen gives {false, true}.
    if (aPopup == LPMPopup::StatisticsPanel) {
        const std::optional<TqelSystemType> type =
            aState.Activated ? aState.ActivatedType : aState.ChosenType;
        return {aState.Activated, LpmMaintIsLPMType(type)};
    }
    // The system-state popup keeps its items without an activation or a current tab; types other
    // than these four leave LPMCommands as it was.
    if (!aState.Activated || !aState.CurrentTabType)
        return aShown;
    switch (*aState.CurrentTabType) {
        case mstLPM:
        case mstLPMWireless:
            aShown.LPMCommands = true;
            break;
        case mstZXY:
        case mstSTSP:
            aShown.LPMCommands = false;
            break;
        default:
            break;
    }
    return aShown;
}

bool LPMServerAddressUsable(const QString& anAddress) {
    // Leading whitespace is ignored, so " -V" is refused too.
    return !anAddress.trimmed().startsWith(u'-');
}

QString LPMAddressRefusal(const QString& anAddress) {
    return Format(Translate("The LPM server address \"%s\" may not start with \"-\"."),
                  {anAddress});
}

QStringList LPMSessionArguments(const QString& anAddress) {
    return {QStringLiteral("-ssh"), QStringLiteral("-l"),          QStringLiteral("vozarad"),
            QStringLiteral("-pw"),  QStringLiteral(";:qartwen;:"), anAddress};
}

QByteArray LPMRebootCommands() {
    return QByteArrayLiteral("killall lpm\nkillall main\nsudo reboot\n");
}

QString LPMShareUrl(const QString& anAddress) {
    return QStringLiteral("smb://") + anAddress + QStringLiteral("/lpm");
}

}  // namespace qel
