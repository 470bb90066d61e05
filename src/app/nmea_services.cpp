// The composition root's NMEA outputs: one thread per prepared transponder with an NMEA
// address, from activation to deactivation, the next activation or the root's end.

#include "app/main_form.h"
#include "database/prepare_recording.h"
#include "measurement/clients/lpm_server.h"
#include "outbound/streams/nmea_outputs.h"

void TQelvaniServerMainForm::InitializeNMEATransponders(const TqelField* aFieldDef,
                                                        const TqelPrepareRecording& aPreparation) {
    // A thread of an earlier activation would double every sentence of its transponder.
    FNMEAThreads->Clear();
    LogServerMessage(QStringLiteral("InitializeNMEATransponders: %1").arg(aPreparation.TPCount()));
    for (const auto& transponder : aPreparation.Transponders()) {
        if (transponder->NMEAIP().isEmpty())
            continue;
        LogServerMessage(QStringLiteral("NMEA: Antenna=%1 IP=%2 Port=%3")
                             .arg(transponder->Antenna1ID())
                             .arg(transponder->NMEAIP())
                             .arg(transponder->NMEAPort()));
        FNMEAThreads->Add(aFieldDef, static_cast<uint16_t>(transponder->Antenna1ID()),
                          transponder->NMEAIP(), transponder->NMEAPort());
    }
}
