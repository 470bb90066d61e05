/*
 * Watches the LPM start-up for a hang. ArmWatchDog resets FWatchDogTag and restarts the timer with
 * a new interval. Each timeout restarts a lost or stuck connection, or queues a synthetic server
 * message for a hang in a later start-up step. FWatchDogTag keeps a timeout pass from running
 * again while one is under way.
 */
#include "measurement/drivers/lpm_system.h"

#include <QTimer>

#include "foundation/settings/server_config.h"
#include "measurement/drivers/lpm_message_codes.h"
#include "platform/queued_call.h"
#include "shared/lpm_client_connection.h"

void TqelLPMSystem::tmrWatchDogTimer() {
    // A re-entered pass returns at once. The tag is set for the whole pass and cleared again at
    // its end.
    if (FWatchDogTag == 1) {
        return;
    }
    FWatchDogTag = 1;
    // Acts only when remote control is on and, where a field selection is required, a settings
    // directory has been chosen.
    if (FConfig.EnableRemoteControl() &&
        (!FConfig.FieldSelectionRequired() || !FLPMSettingsDirectory.isEmpty())) {
        const TqelStartupSequence state = FStartUpSequenceInternal;
        // With no control connection, start over from startNone. A hang while sending connect
        // stops first, then starts again.
        if (ControlConnectionCount() == 0) {
            SetStartUpSequenceInternal(startNone);
            Startup(FSendTransponderStateAfterStart);
        } else if (state == startSendConnect) {
            Stop();
            Startup(FSendTransponderStateAfterStart);
        } else if (state == startSendParameterIni || state == startSendTransponderIni ||
                   state == startSendSystemINI || state == startSendInitialize ||
                   state == startSendStart) {
            // Reported through the message handling as if the server had sent it; a hang
            // while initialising or starting only re-arms the watchdog (code 0 is silent).
            TReceivedAbatec received;
            // States at or before startSendSystemINI in the enum get the receive-file error; the
            // later listed states get 0.
            received.msgID = state <= startSendSystemINI ? RSP_TCP_ERR_RECEIVE_FILE : 0;
            received.Client = FirstControlConnection();
            FQueueAbatecCP.push_back(received);
            // Posted, so the queued entry is handled later through the message loop rather than
            // inside this timer pass.
            qel::PostMessage(this, UMLPMMessage, 0, 0);
        }
    }
    // Cleared only if still 1, since ArmWatchDog may have set it to 0 during the pass.
    if (FWatchDogTag == 1) {
        FWatchDogTag = 0;
    }
}

void TqelLPMSystem::ArmWatchDog(int anInterval) {
    FtmrWatchDog->stop();
    FtmrWatchDog->setInterval(anInterval);
    FWatchDogTag = 0;
    // With remote control off, the timer stays stopped after the reset.
    if (FConfig.EnableRemoteControl()) {
        FtmrWatchDog->start();
    }
}
