// The composition root's PosiStageNet output: started for an activated pitch that enables it,
// with one tracker per row of the transponder grid.

#include "app/main_form.h"
#include "app/transponder_rows.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"

// Serves the NMEA threads too.
TqelAntennaList* TQelvaniServerMainForm::GetAntennaList() {
    return FServer ? FServer->AntennaList() : nullptr;
}

void TQelvaniServerMainForm::StartPosiStageNet() {
    FPSN.reset();
    if (!FField || !FField->PosiStageNetEnabled())
        return;
    auto thread = std::make_unique<TqelPosiStageNetThread>(
        this, ServerConfig()->PosiStageNetUDPDestination(), FPosiStageNetPort);
    for (const qel::TransponderRow& row : TransponderGridRows())
        thread->AddTracker(row.Name.isEmpty() ? row.Vest : row.Name, row.AntennaID);
    thread->start();
    FPSN = std::move(thread);
}
