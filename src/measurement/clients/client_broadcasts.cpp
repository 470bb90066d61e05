/*
 * Every outgoing message is encoded by TqelProtocol into the single FBroadcast buffer. A recipient
 * filter then hands the same bytes to each chosen client of FServer: ToAll, ToLiveClients,
 * Forward, or an inline loop. The encode must come before the filter, because the filter reads the
 * buffer and the next encode overwrites it. Handlers for data that the recording also keeps pass
 * it to FServer.FRecorder first, but only while FServer.Recording() holds; the broadcast goes out
 * either way.
 */
#include "measurement/clients/client_broadcasts.h"

#include "foundation/protocol/client_protocol.h"
#include "measurement/clients/client_connection.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/clients/server_callbacks.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "shared/lpm_server_socket.h"

namespace qel {

// Recipients -----------------------------------------------------------------------------------

bool ClientBroadcasts::Listening() const {
    // This reads the server socket's state; only SendMeasurementState and SendMessage check it,
    // and the other sends go out regardless.
    return FServer.FServerSocket->State() == SocketState::Listening;
}

void ClientBroadcasts::ToAll() {
    // All recipients share one byte array; nothing in the loop encodes, so the bytes stay the same
    // until the loop ends.
    const QByteArray& bytes = FBroadcast.data();
    FServer.ForEachClient([&](TqelClientConnection* aClient) {
        if (aClient->Greeted()) {
            aClient->sendToClient(bytes);
        }
    });
}

void ClientBroadcasts::ToLiveClients() {
    const QByteArray& bytes = FBroadcast.data();
    FServer.ForEachClient([&](TqelClientConnection* aClient) {
        // Live clients are picked by LiveData alone, without the Greeted check that ToAll makes.
        if (aClient->LiveData()) {
            aClient->sendToClient(bytes);
        }
    });
}

void ClientBroadcasts::Forward(const QByteArray& aMessage, const TlpmClientConnection* aSender) {
    // A null sender reaches everyone through the !aSender test, so this 0 never excludes a client.
    // Example: with the sender on port 3 and greeted clients on ports 1, 3 and 5, only ports 1 and
    // 5 receive.
    const int32_t sender = aSender ? aSender->PortId() : 0;
    FServer.ForEachClient([&](TqelClientConnection* aClient) {
        if (aClient->Greeted() && (!aSender || aClient->PortId() != sender)) {
            aClient->sendToClient(aMessage);
        }
    });
}

// Measurement state ------------------------------------------------------------------------------

void ClientBroadcasts::SendActivateMeasurementState(TqelMeasurementStatus aMeasurementState) {
    TqelProtocol::encodeActivateMeasurementResponse(FBroadcast, aMeasurementState);
    const QByteArray& bytes = FBroadcast.data();
    FServer.ForEachClient([&](TqelClientConnection* aClient) {
        // Only clients with an activation pending receive this, greeted or not. The flag is
        // cleared right after the send, so a second response in a row reaches only clients that
        // asked again.
        if (aClient->ActivatingMeasurement()) {
            aClient->sendToClient(bytes);
            aClient->setActivatingMeasurement(false);
        }
    });
}

void ClientBroadcasts::SendCurrentField(int32_t aFieldID, int32_t aPrepareRecordingID,
                                        TqelMeasurementStatus aMeasurementState,
                                        int32_t aRecordingTimeRemaining,
                                        const QString& aLastLPMError) {
    TqelProtocol::encodeCurrenctStatus(FBroadcast, aFieldID, aPrepareRecordingID, aMeasurementState,
                                       aRecordingTimeRemaining, aLastLPMError);
    // Unlike SendMeasurementState, this is not gated on Listening.
    ToAll();
}

void ClientBroadcasts::SendMeasurementState(TqelMeasurementStatus aState,
                                            int32_t aRemainingRecordTimeInMS) {
    if (!Listening()) {
        return;
    }
    TqelProtocol::encodeMeasurementStateChanged(FBroadcast, aState, aRemainingRecordTimeInMS);
    ToAll();
}

void ClientBroadcasts::RecordingState(bool aRecordingOn) {
    TqelProtocol::encodeVideoRecording(FBroadcast, aRecordingOn);
    ToAll();
}

// Cameras
// ------------------------------------------------------------------------------------------

void ClientBroadcasts::SendCameraPosition(const RqelCamPosCommunication& aCamPos) {
    // The recorder sees the position only while recording; clients get it in any case.
    if (FServer.Recording()) {
        FServer.FRecorder->ProcessCameraPos(aCamPos);
    }
    TqelProtocol::encodeCamPositon(FBroadcast, aCamPos);
    ToAll();
}

void ClientBroadcasts::FollowingAntennaIDs(uint8_t aCameraIndex,
                                           const TqelArrayOfWord& anAntennaIDs,
                                           TqelTrackingMode aTrackMode) {
    TqelProtocol::encodeCameraFollowing(FBroadcast, aCameraIndex, anAntennaIDs, aTrackMode);
    ToLiveClients();
}

void ClientBroadcasts::CameraZoomChanged(uint8_t aCameraIndex, int32_t aZoom) {
    // Only the low byte goes out: a zoom of 300 is sent as 44.
    TqelProtocol::encodeCameraZoomed(FBroadcast, aCameraIndex, static_cast<uint8_t>(aZoom & 0xFF));
    ToLiveClients();
}

void ClientBroadcasts::SendCamRecording(uint8_t aCameraIndex, TqelCamConnection aCamState,
                                        const QString& aFilename, int32_t aLPMStartTime) {
    TqelProtocol::encodeCamRecording(FBroadcast, aCameraIndex, aCamState, aFilename, aLPMStartTime);
    ToAll();
}

void ClientBroadcasts::BallTrackingPostFilePostProcessed(const QString& aFilename) {
    TqelProtocol::encodeBalltrackingPostProcessFile(FBroadcast, aFilename);
    const QByteArray& bytes = FBroadcast.data();
    FServer.ForEachClient([&](TqelClientConnection* aClient) {
        if (!aClient->Greeted()) {
            return;
        }
        // The log line comes before the send, one line per greeted client.
        FServer.Log(QStringLiteral("TqelLPMServer.BallTrackingPostFilePostProcessed: Client: ") +
                    aClient->PeerAddr());
        aClient->sendToClient(bytes);
    });
}

// Received data ----------------------------------------------------------------------------------

void ClientBroadcasts::handleEventFromWeb(const RqelEventFromWeb& anEvent) {
    if (FServer.Recording()) {
        FServer.FRecorder->ProcessEventFromWeb(anEvent);
    }
    TqelProtocol::encodeEventToClient(FBroadcast, anEvent);
    ToAll();
}

void ClientBroadcasts::SendChangeAthletesVest(const QString& anOldID, const QString& aNewID) {
    TqelProtocol::encodeChangeAthletesVest(FBroadcast, anOldID, aNewID);
    ToLiveClients();
}

void ClientBroadcasts::handleGameFromClient(const TlpmClientConnection* aSender, TqelGame* aGame) {
    // A null game is neither recorded nor sent.
    if (!aGame) {
        return;
    }
    if (FServer.Recording()) {
        FServer.FRecorder->ProcessGameFromClient(aGame);
    }
    TqelProtocol::encodeGameInfoToClients(FBroadcast, aGame);
    Forward(FBroadcast.data(), aSender);
}

void ClientBroadcasts::handleTPFromClient(const TlpmClientConnection* aSender,
                                          TqelTransponderData* aTransponder) {
    if (!aTransponder) {
        return;
    }
    if (FServer.Recording()) {
        FServer.FRecorder->ProcessTPFromClient(aTransponder);
    }
    const uint16_t antenna = aTransponder->Antenna1ID();
    // The name is copied only when an antenna is registered under the transponder's first antenna
    // id. The callbacks hear of it only when they are set. A transponder with an unknown antenna
    // is still recorded and forwarded.
    if (TqelAntennaData* registered = FServer.FAntennaList->ItemByAntennaID(antenna)) {
        registered->setAthleteName(aTransponder->AthleteName());
        if (FServer.FCallbacks) {
            FServer.FCallbacks->SetAthleteName(antenna, aTransponder->AthleteName());
        }
    }
    // The transponder object is encoded into FBroadcast here, and Forward then sends those bytes.
    TqelProtocol::encodeTransponderToClients(FBroadcast, aTransponder);
    Forward(FBroadcast.data(), aSender);
}

void ClientBroadcasts::SendMessage(TqelEventMessageType anEventMessageType, const QString& aText) {
    // While the socket is not listening, the message is dropped rather than queued.
    if (!Listening()) {
        return;
    }
    TqelProtocol::encodeEventMessageText(FBroadcast, anEventMessageType, aText);
    ToAll();
}

}  // namespace qel
