/*
 * Decides, from a snapshot of activation conditions, whether activation can go ahead, which
 * statuses to report when it times out and what progress messages to show while waiting. It also
 * maps a video server socket state to an icon index. Each function reads only the values it is
 * given and returns its answer.
 */
#include "app/activation_supervision.h"

#include "foundation/translation.h"

namespace qel {

bool ActivationReady(const ActivationConditions& aConditions) {
    // The video server is satisfied when it is disabled, when FFmpeg records, or when it is
    // connected.
    bool ready = !aConditions.VideoServerEnabled || aConditions.FFmpegRecording ||
                 aConditions.VideoServerConnected;
    // Under remote control the LPM server must also be in startRunning; startFinished does not
    // count.
    if (aConditions.RemoteControl)
        ready = ready && aConditions.LPMState == startRunning;
    // A recording server connection is required only for FFmpeg recording that uses one.
    if (aConditions.FFmpegRecording && aConditions.RecordingServerUsed)
        ready = ready && aConditions.RecordingServerConnected;
    return ready;
}

std::vector<TqelMeasurementStatus> ActivationExpiryAnswers(
    const ActivationConditions& aConditions) {
    std::vector<TqelMeasurementStatus> answers;
    // One status for each failing part, in LPM, video, recording order.
    if (aConditions.LPMFailed())
        answers.push_back(imsLPMServerFailed);
    if (aConditions.VideoServerMissing())
        answers.push_back(imsVideoServerFailed);
    if (aConditions.RecordingServerMissing())
        answers.push_back(imsRecordingServerFailed);
    // With nothing failing the answer is imsIdle, so the list is never empty.
    if (answers.empty())
        answers.push_back(imsIdle);
    return answers;
}

std::vector<ActivationProgressMessage> ActivationProgress(const ActivationConditions& aConditions,
                                                          int32_t aRemaining) {
    std::vector<ActivationProgressMessage> messages;
    const auto counted = [aRemaining](const char* aText) {
        // Translates first and then replaces every %d with the remaining count; e.g. 5 turns (%d)
        // into (5).
        return Translate(aText).replace(QStringLiteral("%d"), QString::number(aRemaining));
    };
    if (aConditions.RemoteControl) {
        switch (aConditions.LPMState) {
            case startNone:
            case startSendControlPCIP:
            case startSendUPDReceiverIP:
                messages.push_back(
                    {emtError, counted(TranslateLater("LPM server not running (%d)"))});
                break;
            case startSendConnect:
            case startSendParameterIni:
            case startSendTransponderIni:
            case startSendSystemINI:
            case startSendInitialize:
            case startSendStart:
                messages.push_back({emtInformation, Translate("LPM server Initializing...")});
                break;
            case startStopping:
                messages.push_back({emtWarning, Translate("LPM server Stopping")});
                break;
            case startDisconnected:
                messages.push_back({emtError, Translate("LPM server Disconnected")});
                break;
            // The running and finished LPM states add no message.
            case startRunning:
            case startFinished:
                break;
        }
    }
    if (aConditions.VideoServerMissing())
        messages.push_back(
            {emtWarning, counted(TranslateLater("Not connected to video server (%d)"))});
    if (aConditions.RecordingServerMissing())
        messages.push_back(
            {emtWarning, counted(TranslateLater("Not connected to recording server (%d)"))});
    return messages;
}

int32_t VideoServerImageIndex(TSocketState aState, int32_t aCurrent) {
    switch (aState) {
        case wsInvalidState:
            return 4;
        case wsConnecting:
            return 3;
        case wsConnected:
        case wsOpened:
        case wsBound:
        case wsSocksConnected:
        case wsAccepting:
        case wsListening:
            return 1;
        case wsClosed:
            return 2;
        // A DNS lookup keeps the current index, so the icon stays as it was.
        case wsDnsLookup:
            break;
    }
    // Reached for a DNS lookup and for any value the switch does not name.
    return aCurrent;
}

}  // namespace qel
