/*
 * Turns the gathered values of the measurement system, recorder, camera frames and ball-tracking
 * client into states and reasons in the published state tree. FillActivatedState empties the tree
 * and rebuilds its entries when a pitch is activated. Each status pass then fills the parts: the
 * first measurement system, the recording, each camera merged into the camera list, and the
 * ball-tracking list. FillOverallState must run last, because it reads the states those parts have
 * just set. Wherever parts are combined, the greater TqelStateKind wins.
 */
#include "outbound/web/web_state_rules.h"

#include <QFileInfo>

#include "foundation/translation.h"
#include "platform/format_text.h"

namespace qel::web {

void FillActivatedState(TqelStateVaruza& aState, const RqelActivationValues& aValues) {
    // Clearing first means no entry from an earlier activation survives; the camera and
    // ball-tracking lists are rebuilt only from aValues.
    aState.Clear();
    aState.FPreparationID = aValues.PreparationID;
    aState.FLPMSystems.AddLPMSystem(aValues.PitchID, aValues.PreparationText);
    TqelLPMStateVaruza& system = aState.GetLPM();
    system.FPreparationID = aValues.PreparationID;
    system.FPreparation = aValues.PreparationText;
    system.FPitch = aValues.PitchText;
    aState.FTranspondersInfo.Clear();
    aState.FTranspondersInfo.SetPreparationID(aValues.PreparationID);
    for (const RqelActivatedCamera& camera : aValues.Cameras) {
        // Each camera is named from its ID; CameraID "3" becomes "Cam 3". MergeCameraState later
        // uses this name as the prefix of a reason.
        aState.FCameras.AddCamera(camera.Index, QStringLiteral("Cam ") + camera.CameraID,
                                  camera.IPCamera);
    }
    aState.FBallTrackings.Clear();
    // An entry is added only when exactly one server is enabled. With two servers the list stays
    // empty, and FillBallTrackingState then leaves it at stkOK because Count() is not 1.
    if (aValues.BallTrackingEnabled && aValues.BallTrackingServers.size() == 1) {
        const RqelActivatedBallTracking& server = aValues.BallTrackingServers.front();
        aState.FBallTrackings.AddBallTracking(server.ServerID, server.Description);
    }
}

void FillMeasurementSystemState(TqelLPMStateVaruza& anEntry,
                                const RqelMeasurementSystemValues& aValues) {
    anEntry.FPreparationID = aValues.PreparationID;
    anEntry.FPreparation = aValues.PreparationText;
    anEntry.FPitch = aValues.PitchText;
    anEntry.FReceivingErors = aValues.ReceivingErrors;
    anEntry.FInvalidPacketSize = aValues.InvalidPacketSize;
    anEntry.FLostPackages = aValues.LostPackages;
    // startFinished leaves FState and FReason as a previous pass set them. Any step not listed
    // here counts as still starting up.
    switch (aValues.StartupStep) {
        case startNone:
            anEntry.FState = stkOK;
            anEntry.FReason = QStringLiteral("Not measuring");
            break;
        case startRunning:
            if (aValues.FailedBaseStations > 0) {
                anEntry.FState = stkWarning;
                // With two failed stations the untranslated text reads "2 Basestation(s) failed".
                anEntry.FReason = qel::Format(qel::Translate("%d Basestation(s) failed"),
                                              {aValues.FailedBaseStations});
            } else {
                anEntry.FState = stkOK;
                anEntry.FReason = QStringLiteral("Activated");
            }
            break;
        case startFinished:
            break;
        default:
            anEntry.FState = stkWarning;
            anEntry.FReason = QStringLiteral("Initiating");
            break;
    }
}

void FillDataState(TqelDataStateVaruza& aData, bool aRecording, int32_t aDurationInMS,
                   int32_t aRemainingInMS) {
    aData.FRecording = aRecording;
    // When nothing records, both times are zeroed so that no stale duration stays published.
    if (aRecording) {
        aData.FState = stkRecording;
        aData.FReason = QStringLiteral("Server is recording");
        aData.FDurationInMS = aDurationInMS;
        aData.FRemainingInMS = aRemainingInMS;
    } else {
        aData.FState = stkOK;
        aData.FReason = QStringLiteral("Server is not recording");
        aData.FDurationInMS = 0;
        aData.FRemainingInMS = 0;
    }
}

void FillCommandDataState(TqelDataStateVaruza& aData, bool aRecording, int32_t aDurationInMS,
                          int32_t aRemainingInMS, const QString& aDatasetGUID) {
    // Unlike FillDataState, this leaves FState and FReason untouched and stores the times even
    // when aRecording is false.
    aData.FRecording = aRecording;
    aData.FDurationInMS = aDurationInMS;
    aData.FRemainingInMS = aRemainingInMS;
    aData.SetDatasetGUID(aDatasetGUID);
}

void ApplyCameraConnection(TqelCameraStateVaruza& aCamera, TqelCamConnection aConnection) {
    // Only comRecording yields stkRecording. A value outside the listed cases falls to
    // stkInformation.
    switch (aConnection) {
        case comNA:
            aCamera.FState = stkError;
            aCamera.FReason = QStringLiteral("Not available");
            break;
        case comConnected:
            aCamera.FState = stkOK;
            aCamera.FReason = QStringLiteral("Idle");
            break;
        case comNotconnected:
            aCamera.FState = stkError;
            aCamera.FReason = QStringLiteral("Not connected");
            break;
        case comUnknown:
            aCamera.FState = stkError;
            aCamera.FReason = QStringLiteral("Unknown");
            break;
        case comRecording:
            aCamera.FState = stkRecording;
            aCamera.FReason = QStringLiteral("Recording");
            break;
        case comNotRecording:
            aCamera.FState = stkError;
            aCamera.FReason = QStringLiteral("Not recording");
            break;
        default:
            aCamera.FState = stkInformation;
            aCamera.FReason = QStringLiteral("Unknown state");
            break;
    }
}

void FillCameraState(TqelCameraStateVaruza& aCamera, const RqelCameraFrameValues& aFrame) {
    ApplyCameraConnection(aCamera, aFrame.Connection);
    // Only the last path part is kept; "/rec/a.mp4" becomes "a.mp4".
    aCamera.FFilename = QFileInfo(aFrame.FileName).fileName();
    aCamera.FRTSPStream = aFrame.RTSPStream;
    aCamera.FFilesize = aFrame.FileSize;
    aCamera.FRecording = aFrame.Recording;
    // The preset names are stored as one string; {"Goal","Mid"} becomes "Goal;Mid".
    aCamera.SetPresets(aFrame.Presets.join(u';'));
}

void BeginCameraPass(TqelCamerasStateVaruza& aCameras) {
    // Only the state is reset, so the reason from the last pass stays until a camera raises the
    // state.
    aCameras.SetState(stkOK);
}

void MergeCameraState(TqelCamerasStateVaruza& aCameras, const TqelCameraStateVaruza& aCamera) {
    // An equal or lower state changes nothing, so among cameras of equal state the first one
    // merged gives the reason.
    if (aCamera.FState <= aCameras.FState) {
        return;
    }
    aCameras.SetState(aCamera.FState);
    // States above stkRecording name the camera, as in "Cam 1: Not connected". Recording and lower
    // states keep the bare reason.
    aCameras.SetReason(aCamera.FState > stkRecording
                           ? aCamera.FCamera + QStringLiteral(": ") + aCamera.FReason
                           : aCamera.FReason);
}

void FillBallTrackingState(TqelBallTrackingServersStateVaruza& aServers,
                           const RqelBallTrackingClientValues* aClient) {
    // The state is reset every pass, but the reason is not; with no client, or not exactly one
    // entry, the list stays at stkOK.
    aServers.SetState(stkOK);
    if (aClient == nullptr || aServers.Count() != 1) {
        return;
    }
    TqelBallTrackingStateVaruza& server = aServers.GetItems(0);
    // A socks-proxied connection counts as connected. Three of four cameras active gives a warning
    // even while the socket is connected.
    if (aClient->SocketState == wsConnected || aClient->SocketState == wsSocksConnected) {
        const bool allActive = aClient->ActiveCameras == aClient->ConfiguredCameras;
        if (allActive) {
            server.FState = aClient->BallRecording ? stkRecording : stkOK;
        } else {
            server.FState = stkWarning;
        }
        server.FReason = aClient->StatusText;
    } else {
        server.FState = stkWarning;
        server.FReason = QStringLiteral("Not connected");
    }
    server.FRecording = aClient->BallRecording;
    server.FConfiguredCameras = aClient->ConfiguredCameras;
    server.FActiveCameras = aClient->ActiveCameras;
    // The list takes the server's state only when it is greater than stkOK, and its reason is
    // prefixed "Baltracking: ".
    if (server.FState > aServers.FState) {
        aServers.SetState(server.FState);
        aServers.SetReason(QStringLiteral("Baltracking: ") + server.FReason);
    }
}

namespace {

void RaiseOverallState(TqelStateVaruza& aState, TqelStateKind aPart, const QString& aReason) {
    // The strict comparison keeps the reason of the earliest part among parts of equal state.
    if (aPart > aState.FState) {
        aState.FState = aPart;
        aState.FStateDescription = aReason;
    }
}

}  // namespace

void FillOverallState(TqelStateVaruza& aState) {
    // Starting from stkOK and "Ok" means a tree whose parts are all stkOK reports "Ok".
    aState.FState = stkOK;
    aState.FStateDescription = QStringLiteral("Ok");
    const TqelLPMStateVaruza& system = aState.GetLPM();
    RaiseOverallState(aState, system.FState, QStringLiteral("LPM: ") + system.FReason);
    RaiseOverallState(aState, aState.FDataState.FState,
                      QStringLiteral("Data: ") + aState.FDataState.FReason);
    RaiseOverallState(aState, aState.FCameras.FState, aState.FCameras.FReason);
    RaiseOverallState(aState, aState.FBallTrackings.FState, aState.FBallTrackings.FReason);
}

QString BaseStationName(int32_t aHubID, int32_t aPortID) {
    // The product is widened to 64 bits before multiplying. Hub 3 with port 7 gives "307".
    return QString::number(static_cast<int64_t>(aHubID) * 100 + aPortID);
}

}  // namespace qel::web
