/*
 * Turns each complete client message into either an immediate action or a posted request, and
 * later runs the posted ones. HandleClientDatagram calls Dispatch, which decodes by message type.
 * Requests that need the main window's state or a recording are posted as
 * UM_CLIENT_MESSAGE_RECEIVED, carrying the sender's PortId. UMClientMessageReceived looks the
 * sender up again when the post is handled. Web events and transponders are decoded on arrival and
 * parked in deques until their posts run, while a client's game waits in a single slot. FAnswer is
 * reused for every reply to a single client, so each reply is encoded and sent before the next one
 * is built.
 */
#include "measurement/clients/client_requests.h"

#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/client_broadcasts.h"
#include "measurement/clients/client_connection.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/clients/server_callbacks.h"
#include "model/groups/game.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/queued_call.h"
#include "shared/lpm_server_socket.h"

namespace qel {

namespace {

QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

ClientRequests::ClientRequests(TqelLPMServer& aServer) : FServer(aServer) {}

ClientRequests::~ClientRequests() = default;

// The PortId travels as lParam so that the posted handler can find the connection again, or find
// none once it has gone.
void ClientRequests::Post(int32_t aRequest, int64_t aLParam) {
    PostMessage(&FServer, TqelLPMServer::UM_CLIENT_MESSAGE_RECEIVED, aRequest, aLParam);
}

// Null when no connection has that PortId any more, or when the connection is not a
// TqelClientConnection; the id is narrowed to 32 bits as the socket keeps it.
TqelClientConnection* ClientRequests::ClientByPortId(int64_t aPortId) const {
    return dynamic_cast<TqelClientConnection*>(
        FServer.FServerSocket->ClientByPortId(static_cast<int32_t>(aPortId)));
}

// Dispatch -------------------------------------------------------------------------------------

void ClientRequests::HandleClientDatagram(TlpmPort* aSender, QBuffer& aDatagram) {
    // A connection of another class gets no handling at all: no dispatch, no identification, no
    // malformed count.
    auto* client = dynamic_cast<TqelClientConnection*>(aSender);
    if (!client) {
        return;
    }
    // What a peer sends wrong is its fault, not ours: no crash report, and no log line each.
    try {
        // Any request that decoded identifies the client, a login or not: a login carries no
        // secret that another request lacks.
        if (Dispatch(client, aDatagram)) {
            client->setIdentified();
        }
    } catch (const EqelProtocolError& e) {
        NoteMalformed(client, aDatagram, e);
    } catch (const EConvertError& e) {
        NoteMalformed(client, aDatagram, e);
    }
}

void ClientRequests::NoteMalformed(TqelClientConnection* aClient, const QBuffer& aDatagram,
                                   const std::exception& anError) {
    // CountMalformedMessage returns true only for a client's first bad message, so each client
    // yields one log line here; onClientDisconnect logs the total when there was more than one.
    if (aClient->CountMalformedMessage()) {
        FServer.Log(QStringLiteral("TqelLPMServer.HandleClientDatagram: malformed message %1 from "
                                   "%2 ignored (%3); further ones of this client are counted")
                        .arg(static_cast<int>(TqelProtocol::DatagramType(aDatagram)))
                        .arg(aClient->MalformedPeer(), qel::DescribeException(anError)));
    }
}

bool ClientRequests::Dispatch(TqelClientConnection* aClient, QBuffer& aDatagram) {
    IqelServerCallbacks* callbacks = FServer.FCallbacks;
    // An unknown type reaches the default branch and returns false, which leaves the client
    // unidentified.
    switch (TqelProtocol::DatagramType(aDatagram)) {
        case msg::ActivateMeasurement: {
            int32_t fieldID = 0;
            int32_t prepID = 0;
            TqelProtocol::decodeActivateMeasurement(aDatagram, fieldID, prepID);
            // The flag is set before the callback runs, and the recorder gets the preparation id
            // even when no callbacks are attached.
            aClient->setActivatingMeasurement(true);
            if (callbacks) {
                callbacks->RequestFieldActivation(fieldID, prepID);
            }
            FServer.FRecorder->SetPreparationID(prepID);
            break;
        }
        case msg::Logout:
            handleLogout(aClient);
            break;
        case msg::AuthenticatedUser: {
            QString userName;
            int32_t protocolVersion = 0;
            TqelProtocol::decodeAuthenticatedUser(aDatagram, userName, protocolVersion);
            aClient->setProtocolVersion(protocolVersion);
            aClient->setUserName(userName);
            // Name and version are stored now; the status answer waits for the posted request,
            // because SendCurrentStatus reads the main window's state.
            Post(msg::AuthenticatedUser, aClient->PortId());
            break;
        }
        case msg::Reconnected: {
            uint32_t lastTimestamp = 0;
            TqelProtocol::decodeReconnected(aDatagram, lastTimestamp);
            aClient->setLastLPMTimestamp(lastTimestamp);
            Post(msg::Reconnected, aClient->PortId());
            break;
        }
        // Answered at once from the connection's own state: the stamp of the last sample
        // SendLiveData sent it, or the stamp a Reconnected message set.
        case msg::GetLastSendLPMTimestamp:
            TqelProtocol::encodeLastSendLPMTimestamp(FAnswer, aClient->LastLPMTimestamp());
            aClient->sendToClient(FAnswer);
            break;
        case msg::LiveData: {
            int32_t state = 0;
            TqelProtocol::decodeLiveData(aDatagram, state);
            FServer.handleLiveData(aClient, state);
            break;
        }
        case msg::StartRecording: {
            int32_t minutes = 0;
            // The flag starts from the server's current setting, and whatever the decode leaves in
            // it becomes the server's setting. The posted start reads the server field when it is
            // handled, so a later start message can change it first.
            bool ballTrackingVideo = FServer.FBallTrackingVideoRecording;
            TqelProtocol::decodeStartRecording(aDatagram, minutes, ballTrackingVideo);
            FServer.FBallTrackingVideoRecording = ballTrackingVideo;
            FServer.PostStartRecording(minutes);
            break;
        }
        case msg::StopRecording:
            FServer.PostStopRecording();
            break;
        case msg::CameraGetCount:
        case msg::CameraGetPositions:
        case msg::MainClientRequest:
            // Nothing is decoded for these; the request is posted under its own type, and the
            // posted handler answers from the main window's state.
            Post(TqelProtocol::DatagramType(aDatagram), aClient->PortId());
            break;
        case msg::CameraFollow: {
            uint8_t camera = 0;
            TqelArrayOfWord antennas;
            TqelProtocol::decodeCameraFollow(aDatagram, camera, antennas);
            if (callbacks) {
                callbacks->SetFollowAntennaIDs(camera, antennas);
            }
            break;
        }
        case msg::CameraZoom: {
            uint8_t camera = 0;
            uint8_t relativeZoom = 0;
            TqelProtocol::decodeCameraZoom(aDatagram, camera, relativeZoom);
            if (callbacks) {
                callbacks->ZoomChanged(camera, relativeZoom);
            }
            break;
        }
        case msg::CameraGotoPosition: {
            uint8_t camera = 0;
            QString position;
            TqelProtocol::decodeCameraGotoPosition(aDatagram, camera, position);
            if (callbacks) {
                callbacks->GotoPreset(camera, position);
            }
            break;
        }
        case msg::CameraPTZSpeed: {
            uint8_t camera = 0;
            int32_t pan = 0;
            int32_t tilt = 0;
            int32_t zoom = 0;
            TqelProtocol::decodeCameraPTZSpeed(aDatagram, camera, pan, tilt, zoom);
            if (callbacks) {
                callbacks->SetPTZSpeed(camera, pan, tilt, zoom);
            }
            break;
        }
        case msg::EventFromWeb:
            ReceiveEventFromWeb(aClient, aDatagram);
            break;
        case msg::GameInfoToClients:
            // These two give their own result: false when decoding failed and was already noted as
            // malformed.
            return ReceiveGame(aClient, aDatagram);
        case msg::TransponderToClients:
            return ReceiveTransponder(aClient, aDatagram);
        default:
            return false;
    }
    // Every known type that gets here counts as decoded, even when no callbacks are attached or an
    // event was dropped at the cap.
    return true;
}

// Each event is handled by the request its arrival posted, so two in one read are both kept.
void ClientRequests::ReceiveEventFromWeb(TqelClientConnection* aClient, QBuffer& aDatagram) {
    RqelEventFromWeb event;
    // Decoding comes before the cap check, so a bad event raises to HandleClientDatagram even
    // while the queue is full.
    TqelProtocol::decodeEventFromWeb(aDatagram, event);
    if (FEventsFromWeb.size() >= MaxWaiting) {
        FServer.Log(QStringLiteral("TqelLPMServer.HandleClientDatagram: %1 events waiting, "
                                   "event of %2 dropped")
                        .arg(FEventsFromWeb.size())
                        .arg(aClient->PeerAddr()));
        return;
    }
    FEventsFromWeb.push_back(std::move(event));
    // lParam 0: the handler needs no sender. One post is made per queued event, and each post pops
    // one from the front.
    Post(msg::EventFromWeb, 0);
}

bool ClientRequests::ReceiveGame(TqelClientConnection* aClient, QBuffer& aDatagram) {
    // While a game waits for its posted handling, a further game message is neither decoded nor
    // posted, yet it still returns true and so identifies its client.
    if (FGameFromClient) {
        return true;
    }
    // Without dataset: decoding touches no recording; the game owns its complete teams.
    FGameFromClient = std::make_unique<TqelGame>(nullptr, 0, gameNone);
    try {
        TqelProtocol::decodeGameInfoToClients(aDatagram, FGameFromClient.get());
    } catch (const std::exception& e) {
        // The slot is emptied so that the next game message can be tried.
        FGameFromClient.reset();
        NoteMalformed(aClient, aDatagram, e);
        return false;
    }
    Post(msg::GameInfoToClients, aClient->PortId());
    return true;
}

bool ClientRequests::ReceiveTransponder(TqelClientConnection* aClient, QBuffer& aDatagram) {
    // Without dataset the transponder takes properties only; it allocates no sample arrays.
    auto transponder = std::make_unique<TqelTransponderData>(nullptr, false);
    try {
        TqelProtocol::decodeTransponderToClients(aDatagram, transponder.get());
    } catch (const std::exception& e) {
        NoteMalformed(aClient, aDatagram, e);
        return false;
    }
    // A transponder dropped at the cap still returns true, so its sender counts as identified.
    if (FReceivedTransponders.size() >= MaxWaiting) {
        FServer.Log(QStringLiteral("TqelLPMServer.HandleClientDatagram: %1 transponders waiting, "
                                   "transponder of %2 dropped")
                        .arg(FReceivedTransponders.size())
                        .arg(aClient->PeerAddr()));
        return true;
    }
    // The post is made before the push, but it runs only at a later message-loop pass, when the
    // entry is already queued. HandleTransponders drains the whole deque, so later posts of the
    // same batch find it empty.
    Post(msg::TransponderToClients, aClient->PortId());
    FReceivedTransponders.push_back({std::move(transponder), aClient->PortId()});
    return true;
}

// Posted requests ------------------------------------------------------------------------------

void ClientRequests::UMClientMessageReceived(int64_t aWParam, int64_t aLParam,
                                             const std::any& aPayload) {
    switch (aWParam) {
        case msg::AuthenticatedUser:
            if (TqelClientConnection* client = ClientByPortId(aLParam)) {
                SendCurrentStatus(client);
            }
            break;
        case msg::Reconnected:
            if (TqelClientConnection* client = ClientByPortId(aLParam)) {
                HandleReconnected(client);
            }
            break;
        case msg::StartRecording:
            FServer.Log(QStringLiteral("UMClientMessageReceived: msg_StartRecording"));
            if (FServer.StartOvertaken(aPayload)) {
                FServer.Log(
                    QStringLiteral("UMClientMessageReceived: start dropped, a later stop came "
                                   "first"));
                break;
            }
            // lParam is the length in minutes. The video flag is the server's value at handling
            // time, not at arrival.
            FServer.handleStartRecording(static_cast<int32_t>(aLParam),
                                         FServer.FBallTrackingVideoRecording);
            break;
        case msg::StopRecording:
            FServer.Log(QStringLiteral("UMClientMessageReceived: msg_StopRecording"));
            FServer.handleStopRecording();
            break;
        case msg::CameraGetCount:
            if (TqelClientConnection* client = ClientByPortId(aLParam)) {
                SendCameraSettings(client);
            }
            break;
        case msg::EventFromWeb:
            HandleEventFromWeb();
            break;
        case msg::MainClientRequest:
            if (TqelClientConnection* client = ClientByPortId(aLParam)) {
                handleMainClientRequest(client);
            }
            break;
        case msg::GameInfoToClients:
            HandleGame(aLParam);
            break;
        case msg::TransponderToClients:
            HandleTransponders();
            break;
        default:  // the camera positions query among them: never answered
            break;
    }
}

void ClientRequests::SendCurrentStatus(TqelClientConnection* aClient) {
    IqelServerCallbacks* callbacks = FServer.FCallbacks;
    // Without callbacks nothing is sent and the access table is not recomputed.
    if (!callbacks) {
        return;
    }
    // The table is recomputed from the configuration on every login, replacing grants made earlier
    // by VisibleToChanged.
    FServer.ComputeAntennaAccess(aClient);
    TqelProtocol::encodeCurrenctStatus(
        FAnswer, callbacks->GetSelectedFieldID(), callbacks->GetPrepareRecordingID(),
        callbacks->GetMeasurementStatus(), callbacks->GetRemainingRecordingTimeInMS(),
        callbacks->GetLastLPMError());
    aClient->sendToClient(FAnswer);
}

void ClientRequests::SendCameraSettings(TqelClientConnection* aClient) {
    TqelArrayOfCamSetting cameras;
    FServer.GetCameraSettings(cameras);
    // The encoding depends on the version from the client's login; a client that never logged in
    // still has 0.
    TqelProtocol::encodeCameraSettings(FAnswer, cameras, aClient->ProtocolVersion());
    aClient->sendToClient(FAnswer);
}

void ClientRequests::HandleReconnected(TqelClientConnection* aClient) {
    // The resume index is found from the stamp the client reported. State 2 keeps that index,
    // whereas state 1 would reset it to the write position.
    aClient->setLastSampleSent(ReconnectionIndex(
        FServer.FPositionSamples, FServer.FSampleBufWritePos, aClient->LastLPMTimestamp()));
    FServer.handleLiveData(aClient, 2);
}

void ClientRequests::HandleEventFromWeb() {
    if (FEventsFromWeb.empty()) {
        return;
    }
    // Each post takes exactly one event, so an event is never handled twice.
    const RqelEventFromWeb event = std::move(FEventsFromWeb.front());
    FEventsFromWeb.pop_front();
    FServer.FBroadcasts->handleEventFromWeb(event);
}

void ClientRequests::HandleGame(int64_t aSenderPortId) {
    // The game is moved out, so the slot is free for the next game during this handling; it is
    // destroyed when the function returns. The sender may be null by now.
    const std::unique_ptr<TqelGame> game = std::move(FGameFromClient);
    FServer.FBroadcasts->handleGameFromClient(ClientByPortId(aSenderPortId), game.get());
}

void ClientRequests::HandleTransponders() {
    while (!FReceivedTransponders.empty()) {
        const RqelReceivedTransponder received = std::move(FReceivedTransponders.front());
        FReceivedTransponders.pop_front();
        // The sender is looked up per entry and may be null if it has left.
        FServer.FBroadcasts->handleTPFromClient(ClientByPortId(received.SenderPortId),
                                                received.Transponder.get());
    }
}

// Handlers -------------------------------------------------------------------------------------

void ClientRequests::handleLogout(TqelClientConnection* aClient) {
    FServer.Log(QStringLiteral("TqelLPMServer.handleLogout: Begin"));
    aClient->setLiveData(false);
    // This client's flag was cleared just above, so it does not count. Measurement ends only when
    // no recording runs and no other client takes live data.
    if (!FServer.Recording() && !FServer.AnyClientLiveData()) {
        FServer.Log(QStringLiteral("TqelLPMServer.handleLogout: DeActivateMeasurement"));
        if (FServer.FCallbacks) {
            FServer.FCallbacks->DeactivateMeasurement();
        }
    }
    FServer.Log(QStringLiteral("TqelLPMServer.handleLogout: End"));
}

void ClientRequests::handleMainClientRequest(TqelClientConnection* aClient) {
    FServer.Log(QStringLiteral("TqelLPMServer.handleMainClientRequest: Begin"));
    // When the configuration allows every client to be main, the grant is made without looking at
    // the others.
    bool granted = ServerConfig()->AllClientsCanBeMain();
    if (!granted) {
        granted = true;
        FServer.ForEachClient([&](TqelClientConnection* anOther) {
            // Granted only if no other client holds main; a client that already holds it and asks
            // again is granted.
            granted = granted && (anOther == aClient || !anOther->MainClient());
        });
    }
    FServer.Log(QStringLiteral("TqelLPMServer.handleMainClientRequest: Send Reply %1 : %2")
                    .arg(aClient->PeerAddr(), BoolText(granted)));
    // A refusal also clears this client's own main flag.
    aClient->setMainClient(granted);
    TqelProtocol::encodeMainClientReply(FAnswer, granted);
    aClient->sendToClient(FAnswer);
    FServer.Log(QStringLiteral("TqelLPMServer.handleMainClientRequest: End"));
}

// Reconnection ---------------------------------------------------------------------------------

int32_t ClientRequests::ReconnectionIndex(std::span<const RqelLPMSample> aRing, int32_t aWritePos,
                                          uint32_t aTimestamp) {
    // An empty ring gives -1.
    const auto ringLast = static_cast<int32_t>(aRing.size()) - 1;
    if (ringLast < 0) {
        return 0;
    }
    auto timestamp = [&](int32_t anIndex) {
        return aRing[static_cast<size_t>(anIndex)].Timestamp();
    };
    auto next = [ringLast](int32_t anIndex) { return anIndex >= ringLast ? 0 : anIndex + 1; };

    // The write position is the next slot to fill, so the newest entry is the one before it.
    int32_t last = aWritePos - 1;
    if (last < 0) {
        // A write position of 0 means either nothing was written or the ring has just wrapped; the
        // last slot tells which.
        if (timestamp(ringLast) == 0) {
            return 0;  // nothing written yet
        }
        last = ringLast;
    }
    if (timestamp(last) < aTimestamp) {
        return last;  // the client has everything but the newest sample
    }
    // Example: ring stamps [50,60,30,40], write position 2. The newest entry is index 1 (60); for
    // 45 the scan reads 2 (30), 3 (40) and 0 (50), and returns 0. With [10,20,0,0] and 15, index 2
    // is empty past the newest, so the scan jumps to 0 (10), then reaches 1 and returns it.
    int32_t index = next(last);  // the oldest entry
    // At most ringLast+1 steps, one per entry.
    for (int32_t steps = 0; steps <= ringLast; ++steps) {
        if (index == last || timestamp(index) >= aTimestamp) {
            return index;
        }
        // Past the newest entry an empty one means the ring has not wrapped: the oldest entry
        // is 0. Once there, the scan stays below the newest entry, so this happens once.
        index = index > last && timestamp(index) == 0 ? 0 : next(index);
    }
    return last;
}

}  // namespace qel
