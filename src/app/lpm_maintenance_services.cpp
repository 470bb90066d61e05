/*
 * Connects the form's LPM popups to its state and carries out their commands. LPMPopupItemsToShow
 * gathers the activated, chosen and current-tab system types into an LPMPopupState and lets
 * LPMPopupItemsOnOpening decide. RunLPMCommand picks the pitch settings by popup and checks the
 * server address before any PuTTY tool starts. It then opens PuTTY, the settings folder or the
 * share, or writes the reboot command file and runs plink with it.
 */
#include <QDir>

#include "app/main_form.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/processes.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/drivers/measurement_system.h"
#include "platform/save_file.h"

namespace {

// A null field means no such pitch or system, which the popup state records as an empty type.
std::optional<TqelSystemType> LpmMaintTypeOf(const TqelFieldSettings* aField) {
    if (!aField)
        return std::nullopt;
    return aField->SystemType();
}

QString LpmMaintTool(const char* aName) {
    return QDir(qel::ExecutableFolder()).filePath(QString::fromLatin1(aName));
}

}  // namespace

qel::LPMPopupItems TQelvaniServerMainForm::LPMPopupItemsToShow(qel::LPMPopup aPopup,
                                                               qel::LPMPopupItems aShown) const {
    qel::LPMPopupState state;
    // Activated follows FField, the activated pitch; the chosen type comes from the pitch box's
    // selection, which may be a different pitch.
    state.Activated = FField != nullptr;
    state.ActivatedType = LpmMaintTypeOf(FField);
    state.ChosenType = LpmMaintTypeOf(ServerConfig()->GetFieldSettings(SelectedFieldID()).get());
    if (TqelMeasurementSystem* system = CurrentSystem())
        state.CurrentTabType = LpmMaintTypeOf(system->Field());
    return qel::LPMPopupItemsOnOpening(aPopup, state, aShown);
}

void TQelvaniServerMainForm::RunLPMCommand(qel::LPMPopup aPopup, qel::LPMCommand aCommand) {
    // Reconnect returns here, before any pitch lookup, so it works even when no pitch is chosen or
    // the tab has no field.
    if (aCommand == qel::LPMCommand::Reconnect) {
        if (aPopup == qel::LPMPopup::StatisticsPanel)
            Reconnect();
        else
            ReconnectSystem(FCurrentSystemTab);
        return;
    }
    // The pitch's settings; the statistics panel's stay alive through the handle while a
    // dialog below lets events in.
    std::shared_ptr<TqelFieldSettings> chosen;
    const TqelFieldSettings* field = nullptr;
    const bool fromStatistics = aPopup == qel::LPMPopup::StatisticsPanel;
    if (fromStatistics) {
        chosen = ServerConfig()->GetFieldSettings(SelectedFieldID());
        field = chosen.get();
        if (!field) {
            qel::Dialogs().Message(qel::MessageKind::Information, qel::Translate("qelServer"),
                                   qel::Translate("There is no pitch selected."), qel::mbOK,
                                   qel::mbOK);
            return;
        }
    } else {
        // The system-state page does nothing when the current tab has no system or field, unlike
        // the panel, which tells the operator.
        TqelMeasurementSystem* system = CurrentSystem();
        field = system ? system->Field() : nullptr;
        if (!field)
            return;
    }
    // Only the statistics panel's PuTTY and reboot commands consult this, and only the
    // startRunning stage counts.
    const bool running =
        FMeasurementControl && FMeasurementControl->GetStartUpSequence() == startRunning;
    // Read before a dialog: the system may go while it is open.
    const QString address = field->IPAbatecServer();
    const QString settingsFolder = ResolveRelativePath(field->AbatecSettingsDirectory());
    // Only OpenPutty and Reboot pass the address to a PuTTY tool; the share URL and the settings
    // folder are opened without this check.
    const bool startsPuTTY =
        aCommand == qel::LPMCommand::OpenPutty || aCommand == qel::LPMCommand::Reboot;
    // The address is the tools' last argument; one read as an option would run something else.
    if (startsPuTTY && !qel::LPMServerAddressUsable(address)) {
        qel::Dialogs().Message(qel::MessageKind::Error, qel::Translate("qelServer"),
                               qel::LPMAddressRefusal(address), qel::mbOK, qel::mbOK);
        return;
    }
    switch (aCommand) {
        case qel::LPMCommand::Reconnect:
            break;
        case qel::LPMCommand::OpenPutty:
            if (fromStatistics && running)
                qel::Dialogs().Message(qel::MessageKind::Warning, qel::Translate("qelServer"),
                                       qel::Translate("Measurement is started. Be carefull what "
                                                      "you do."),
                                       qel::mbOK, qel::mbOK);
            // The warning only informs: PuTTY starts after it whatever the operator does.
            ShellOpen(LpmMaintTool("putty"), qel::LPMSessionArguments(address), SW_SHOWNORMAL);
            break;
        case qel::LPMCommand::OpenIniFileLocation:
            ShellOpen(settingsFolder, QString(), SW_SHOWNORMAL);
            break;
        case qel::LPMCommand::OpenLPMShare:
            ShellOpen(qel::LPMShareUrl(address), QString(), SW_SHOWNORMAL);
            break;
        case qel::LPMCommand::Reboot: {
            // During a running measurement the operator must answer Yes; any other answer,
            // including the default No, cancels the reboot before the command file is written.
            if (fromStatistics && running &&
                qel::Dialogs().Message(qel::MessageKind::Confirmation, qel::Translate("qelServer"),
                                       qel::Translate("Measurement is started. Do you really "
                                                      "want to reboot?"),
                                       qel::mbYes | qel::mbNo, qel::mbNo) != qel::mbYes)
                return;
            const QString commands =
                QDir(qel::ExecutableFolder())
                    .absoluteFilePath(QString::fromLatin1(qel::kLPMRebootCommandFile));
            // Without its command file plink would only open a session nobody sees.
            QString error;
            // The file is written from LPMRebootCommands on each reboot; if writing fails, the
            // path and reason go to the server log and plink is not started.
            if (!qel::ReplaceFileContent(commands, qel::LPMRebootCommands(), &error)) {
                LogServerMessage(QStringLiteral("Reboot: %1: %2").arg(commands, error));
                return;
            }
            // plink gets the session arguments followed by "-m" and the absolute command file
            // path, and runs with no window.
            ShellOpen(LpmMaintTool("plink"),
                      qel::LPMSessionArguments(address) << QStringLiteral("-m") << commands,
                      SW_HIDE);
            break;
        }
    }
}
