// The composition root's operator actions: the record button, the transponder page's buttons,
// "Tags To Database", "Set Norm Values", the camera selector, the client addresses, the logs
// behind the connection images and the ribbon's configuration and about actions. The window's
// widgets call them; headless they stay reachable here.

#include <algorithm>

#include "app/camera_selector.h"
#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/processes.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/drivers/zxy_system.h"
#include "platform/exception.h"

void TQelvaniServerMainForm::btnRecordClick() {
    if (FRecordingTimeVisible) {
        StopRecording();
        return;
    }
    // The operator sees the outcome in the status display, not as a message.
    StartRecording(FPreparationBox.Value(-1), 0);
}

void TQelvaniServerMainForm::btnSelectAllClick() {
    if (FServer)
        FServer->TransponderEnableAll();
}

void TQelvaniServerMainForm::btnSelectNoneClick() {
    if (FServer)
        FServer->TransponderDisableAll();
}

void TQelvaniServerMainForm::btnDeselectOffFieldClick() {
    if (FServer)
        FServer->TransponderDisableOffField();
}

bool TQelvaniServerMainForm::ZXYTagsToDatabaseVisible() const {
    return FField && FField->SystemType() == mstZXY;
}

void TQelvaniServerMainForm::btnZXYTagsToDatabaseClick() {
    // The reply's event stores the MAC addresses.
    if (auto* zxy = dynamic_cast<TqelZXYSystem*>(CurrentSystem()))
        zxy->GetTagData();
}

void TQelvaniServerMainForm::SetNormValues() {
    if (FMeasurementControl)
        FMeasurementControl->BaseStationsSetNormValues(0);
}

bool TQelvaniServerMainForm::CameraSelectorInput(const QString& aText) {
    return qel::ApplyCameraSelector(FTransponderGrid, aText);
}

void TQelvaniServerMainForm::ShowClientAddresses() {
    QString addresses = FServer ? FServer->ClientPeerAddresses() : QString();
    if (addresses.endsWith(u'\r'))
        addresses.chop(1);
    addresses.replace(u'\r', u'\n');
    qel::Dialogs().Message(qel::MessageKind::Information, qel::Translate("qelServer"), addresses,
                           qel::mbOK, qel::mbOK);
}

void TQelvaniServerMainForm::ShowServerLog() {
    if (FLPMServerLog)
        FLPMServerLog->Show();
}

void TQelvaniServerMainForm::ShowMeasurementSystemLog() {
    if (FMeasurementSystemLog && ServerConfig()->LogCommunication())
        FMeasurementSystemLog->Show();
}

void TQelvaniServerMainForm::ShowCurrentSystemLog() {
    if (TqelMeasurementSystem* system = CurrentSystem())
        system->ShowLog();
}

TqelMeasurementSystem* TQelvaniServerMainForm::CurrentSystem() const {
    return FMeasurementControl ? FMeasurementControl->GetMeasurementSystem(FCurrentSystemTab)
                               : nullptr;
}

void TQelvaniServerMainForm::SaveModifiedCameraSettings() {
    const bool modified = std::any_of(FCameras.begin(), FCameras.end(), [](const auto& aFrame) {
        return aFrame->SettingsModified();
    });
    if (!modified)
        return;
    try {
        ServerConfig()->Save();
    } catch (const std::exception& e) {
        ReportFailure(QStringLiteral("Save settings"), e);
    }
}

void TQelvaniServerMainForm::OpenProductWebSite() {
    // The desktop's opener hands the address to the browser.
    ShellOpen(QString::fromLatin1(kProductWebSite), QString(), SW_SHOWNORMAL);
}
