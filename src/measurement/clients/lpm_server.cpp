/*
 * Connects the listening socket, a ring of position samples, the recorder, the antenna list and
 * three helpers that handle requests, broadcasts and transponder administration.
 * PositionDataRecevied writes positions into the ring under FCriticalSectionPosition. The update
 * timer then feeds the recorder from its last recorded index and sends each live client the
 * samples after its own index. Recording starts and stops travel as posted messages, so they run
 * in order; a stop counter lets a stop cancel starts posted before it, and a start held during a
 * stop runs once the stop's dataset is saved. Connections are capped: a newcomer beyond
 * FMaxClients takes the place of the oldest unidentified client or is refused, and a stall timer
 * closes clients whose message stays incomplete.
 */
#include "measurement/clients/lpm_server.h"

#include <QPointer>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "database/devices/battery_status_thread.h"
#include "database/prepare_recording.h"
#include "foundation/protocol/client_protocol.h"
#include "foundation/settings/server_config.h"
#include "foundation/translation.h"
#include "measurement/clients/client_broadcasts.h"
#include "measurement/clients/client_connection.h"
#include "measurement/clients/client_requests.h"
#include "measurement/clients/server_callbacks.h"
#include "measurement/clients/transponder_administration.h"
#include "platform/exception.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"
#include "platform/tick_count.h"
#include "shared/lpm_server_socket.h"
#include "shared/socket_errors.h"

namespace {

// The text that makes a transponder visible to every client, as the operator's window offers
// it: in the language in use at the time of the call.
QString AllClientsText() {
    return qel::Translate("all clients");
}

int32_t NowMsOfDay() {
    return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
}

// Pause before the second try to listen: a port just released may need a moment.
constexpr unsigned long kListenRetryWaitMS = 500;

}  // namespace

TqelLPMServer::TqelLPMServer()
    : FRequests(std::make_unique<qel::ClientRequests>(*this)),
      FBroadcasts(std::make_unique<qel::ClientBroadcasts>(*this)),
      FTransponders(std::make_unique<qel::TransponderAdministration>(*this)) {
    const TqelServerConfig* config = ServerConfig();
    FDBTBS = std::make_unique<TqelDBBatteryStatusThread>(config ? config->DatabaseConnectionString()
                                                                : QString());
    // Log lines from the battery-status thread go through Log, and so reach the callbacks only
    // while they are set.
    FDBTBS->setOnLogMessage([this](const QString& aText) { Log(aText); });
    FRecorder = std::make_unique<TqelRecorder>(this);
    // Freeing the dataset ends the condition that holds a start, so a start held until then can
    // now be posted.
    FRecorder->setOnDatasetFreed([this] { RunHeldStart(); });
    FAntennaList = std::make_unique<TqelAntennaList>(this);
    // Each message that BoundaryCheck frames as complete goes to FRequests. Accepted connections
    // are created as TqelClientConnection, which the dynamic casts elsewhere rely on.
    FServerSocket = std::make_unique<TlpmServerSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) {
            FRequests->HandleClientDatagram(aSender, aDatagram);
        },
        &TqelProtocol::BoundaryCheck, qel::ClientConnectionClass<TqelClientConnection>());
    FServerSocket->OnClientConnected = [this](TlpmClientConnection* aClient) {
        onClientConnect(aClient);
    };
    FServerSocket->OnClientDisconnected = [this](TlpmClientConnection* aClient) {
        onClientDisconnect(aClient);
    };
    FUpdateTimer.setInterval(UpdateIntervalMS);
    FUpdateTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FUpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });
    // Runs while clients may be connected, listening or not.
    QObject::connect(&FStallTimer, &QTimer::timeout, this, [this] { CloseOverdueClients(); });
    // Sets the stall timer's interval before the timer is started just below.
    setClientLimits(kDefaultMaxClients, kDefaultMessageTimeoutMs);
    FStallTimer.start();
    FDBTBS->Start();
}

void TqelLPMServer::setClientLimits(int32_t aMaxClients, uint32_t aMessageTimeoutMs) {
    FMaxClients = aMaxClients;
    FMessageTimeoutMs = aMessageTimeoutMs;
    // The stall check runs four times per timeout, within 50..1000 ms. For example, 2000 gives
    // 500; 100 gives 25, raised to 50; 10000 gives 2500, lowered to 1000.
    FStallTimer.setInterval(
        static_cast<int>(std::clamp<uint32_t>(aMessageTimeoutMs / 4, 50, 1000)));
}

TqelLPMServer::~TqelLPMServer() {
    FUpdateTimer.stop();
    FStallTimer.stop();
    // The recorder is stopped directly, without SetRecording's callback and broadcast.
    if (FRecorder->Recording()) {
        FRecorder->StopRecording();
    }
    // The last recording's file is written while the line that says where it went still
    // reaches the owner.
    FRecorder->WaitForDatasetSaved();
    // The recorder's pool tasks and the battery-status thread log through this server from
    // their own threads: they let go of it or end before the callbacks go.
    FRecorder->DetachCallback();
    FDBTBS.reset();
    // Connections go without disconnect events: nothing may reach the callbacks any more.
    FCallbacks = nullptr;
    // The socket goes last, after the callbacks are cleared.
    FServerSocket.reset();
}

// Lifecycle ----------------------------------------------------------------------------------

void TqelLPMServer::start() {
    // The update timer is started first; RunHeldStart posts a held start only while this timer is
    // active.
    FUpdateTimer.start();
    const QString port = ServerConfig()->ServerPort();
    try {
        // Listens on every IPv4 interface.
        FServerSocket->start(QStringLiteral("0.0.0.0"), port);
    } catch (const ESocketException& e) {
        // Our sockets are closed on exec, so no child of ours holds the port: wait and retry.
        Log(QStringLiteral("TqelLPMServer.start: %1 - retrying").arg(e.Message()));
        QThread::msleep(kListenRetryWaitMS);
        // A second failure is not caught here and leaves start.
        FServerSocket->start(QStringLiteral("0.0.0.0"), port);
    }
    // Position stamps are reset only once listening succeeded.
    FTimestampLastPosition = 0;
    FLastTimestampReceived = 0;
}

void TqelLPMServer::stop() {
    FUpdateTimer.stop();
    FServerSocket->stop();
    if (FRecorder->Recording()) {
        // Stopped through SetRecording, so the callbacks and clients learn of it.
        SetRecording(false);
    }
}

void TqelLPMServer::Clear() {
    // Takes the same lock as the position writer. A stamp of 0 marks an entry empty, which
    // ReconnectionIndex relies on.
    std::lock_guard lock(FCriticalSectionPosition);
    FSampleBufWritePos = 0;
    for (RqelLPMSample& entry : FPositionSamples) {
        entry.setTimestamp(0);
    }
    FAntennaList->Clear();
    FLastTimestampReceived = 0;
    FFirstTimeStampDataMS = 0;
    FFirstTimestampNTP = 0;
    // With both references zeroed, the next position synchronises again without computing a
    // restart offset.
    FOffsetMessurmentRestartedInMS = 0;
}

// Positions ----------------------------------------------------------------------------------

void TqelLPMServer::PositionDataRecevied(IqelMeasurementControl* aMeasurementControl,
                                         const RqelPositionRec& aPosition) {
    {
        std::lock_guard lock(FCriticalSectionPosition);
        // The lock covers only the ring write and the index advance; the antenna list and stamps
        // are updated outside it.
        FPositionSamples[FSampleBufWritePos].AssignPosition(aPosition);
        FSampleBufWritePos = FSampleBufWritePos >= RingLast ? 0 : FSampleBufWritePos + 1;
    }
    RqelPositionRec position = aPosition;
    // The ring keeps the sample as received; the antenna list gets a copy stamped with the
    // millisecond of the day at arrival.
    position.TimeStampInMS = NowMsOfDay();
    FAntennaList->AddData(aMeasurementControl, position);
    SetTimestampLastPositionMS(position.TimeStampInMS);
}

void TqelLPMServer::SetTimestampLastPositionMS(int32_t aValue) {
    if (FFirstTimeStampDataMS == 0) {
        // The first position after construction or Clear synchronises.
        Synchronise(aValue, Now());
    }
    // Times of day: a position just after midnight is newer than one just before it. 0 means
    // no position yet, which any time of day follows.
    if (FTimestampLastPosition == 0 || qel::MsOfDayDiff(aValue, FTimestampLastPosition) > 0) {
        FTimestampLastPosition = aValue;
        FLastTimestampReceived = NowMsOfDay();
    }
}

void TqelLPMServer::Synchronise(int32_t aValue, TDateTime aNow) {
    if (FFirstTimestampNTP != 0) {
        // The restart offset is the time between now and the previous reference, converted from
        // days to milliseconds and rounded; half a day apart gives half of kMSecsPerDay.
        FOffsetMessurmentRestartedInMS = static_cast<uint32_t>(
            Round((aNow - FFirstTimestampNTP) * static_cast<double>(qel::kMSecsPerDay)));
    }
    FFirstTimeStampDataMS = aValue;
    // The reference is corrected by the NTP difference that handleStartRecording read at the start
    // of the recording.
    FFirstTimestampNTP = aNow - FTimeDifference;
}

// Update timer -------------------------------------------------------------------------------

void TqelLPMServer::UpdateTimerTimer() {
    if (FRecorder->Recording()) {
        CatchUpRecorder();
    }
    ForEachClient([this](TqelClientConnection* aClient) {
        if (aClient->LiveData()) {
            SendLiveData(aClient);
        }
    });
}

void TqelLPMServer::CatchUpRecorder() {
    std::lock_guard lock(FCriticalSectionPosition);
    // An index outside the ring starts at the write position, so nothing is recorded this tick.
    int32_t next = FRecorder->LastSampleRecorded();
    if (next < 0 || next > RingLast) {
        next = FSampleBufWritePos;
    }
    // Example with a ring of 10: recorded index 8, write position 3. The first loop processes 8
    // and 9 and wraps to 0; the second processes 0, 1 and 2 and stops at 3. Equal indices process
    // nothing.
    while (FSampleBufWritePos < next) {
        FRecorder->ProcessPositionSample(FPositionSamples[next]);
        next = next >= RingLast ? 0 : next + 1;
    }
    while (next < FSampleBufWritePos) {
        FRecorder->ProcessPositionSample(FPositionSamples[next]);
        ++next;
    }
    // The recorder's index always ends at the write position.
    FRecorder->SetLastSampleRecorded(next);
    // When the recorder reports that it should not continue, the recording stops through
    // SetRecording, which tells callbacks and clients.
    if (!FRecorder->CheckContinueRecording()) {
        SetRecording(false);
    }
}

void TqelLPMServer::SendLiveData(TqelClientConnection* aClient) {
    // An index outside the ring starts at the write position: nothing is sent this tick.
    if (aClient->LastSampleSent() < 0 || aClient->LastSampleSent() > RingLast) {
        aClient->setLastSampleSent(FSampleBufWritePos);
    }
    const int32_t from = aClient->LastSampleSent();
    const int32_t to = FSampleBufWritePos;
    if (from == to) {
        return;
    }
    // Before the wrap point: from..RingLast; after it: 0..to-1.
    const std::span<const RqelLPMSample> first =
        from > to ? std::span<const RqelLPMSample>(&FPositionSamples[from], RingSize - from)
                  : std::span<const RqelLPMSample>(&FPositionSamples[from], to - from);
    // Example with a ring of 10: from 8 to 3 gives first = 8..9 and second = 0..2; from 2 to 5
    // gives first = 2..4 and second empty.
    const std::span<const RqelLPMSample> second =
        from > to ? std::span<const RqelLPMSample>(FPositionSamples.data(), to)
                  : std::span<const RqelLPMSample>();
    // The index advances before encoding, so samples that all turn out invisible still count as
    // sent.
    aClient->setLastSampleSent(to);

    QBuffer& datagram = aClient->UpdateDatagram();
    int32_t count = 0;
    uint32_t lastTimestamp = aClient->LastLPMTimestamp();
    auto visible = [aClient](const RqelLPMSample& aSample) {
        return aClient->GetCanAccessAntenna(aSample.AntennaID());
    };
    // The unfiltered path needs a full table and every id inside it; an id of AntennaCount or more
    // goes the filtered way, where GetCanAccessAntenna drops it.
    bool allVisible = aClient->CanAccessAllAntennas();
    if (allVisible) {
        for (const auto& part : {first, second}) {
            for (const RqelLPMSample& sample : part) {
                allVisible = allVisible && sample.AntennaID() < TqelClientConnection::AntennaCount;
            }
        }
    }
    if (allVisible) {
        qel::EncodeUpdateSamples(datagram, first, second);
        count = static_cast<int32_t>(first.size() + second.size());
        // first is never empty here, since from differs from to.
        lastTimestamp = (second.empty() ? first.back() : second.back()).Timestamp();
    } else {
        // The samples are their wire bytes: copy the visible ones behind the count.
        constexpr qsizetype kSampleSize = sizeof(RqelLPMSample);
        // Layout: header, a 4-byte count, then the samples back to back.
        constexpr qsizetype kFirstSample = TqelProtocol::kHeaderSize + 4;
        TqelProtocol::InitDatagram(datagram);
        QByteArray& bytes = datagram.buffer();
        // Sized for every sample, then trimmed to the visible ones.
        bytes.resize(kFirstSample +
                     static_cast<qsizetype>(first.size() + second.size()) * kSampleSize);
        char* out = bytes.data() + kFirstSample;
        for (const auto& part : {first, second}) {
            for (const RqelLPMSample& sample : part) {
                if (visible(sample)) {
                    std::memcpy(out, sample.bytes, kSampleSize);
                    out += kSampleSize;
                    ++count;
                    lastTimestamp = sample.Timestamp();
                }
            }
        }
        if (count == 0) {
            // Nothing is sent, and LastLPMTimestamp stays as it was.
            return;
        }
        const qsizetype end = kFirstSample + count * kSampleSize;
        bytes.resize(end);
        // The count goes little-endian into the slot reserved after the header.
        qToLittleEndian<int32_t>(count, bytes.data() + TqelProtocol::kHeaderSize);
        datagram.seek(end);
        TqelProtocol::formatDatagram(datagram, qel::msg::Update);
    }
    aClient->setLastLPMTimestamp(lastTimestamp);
    aClient->sendToClient(datagram);
}

// Requests -----------------------------------------------------------------------------------

bool TqelLPMServer::event(QEvent* anEvent) {
    const qel::PostMessageEvent* message = qel::PostMessageEvent::From(anEvent);
    if (message && message->Msg() == UM_CLIENT_MESSAGE_RECEIVED) {
        // No exception leaves an event handler: the request is logged as failed.
        try {
            // For a start, the payload carries the stop count taken at its post.
            FRequests->UMClientMessageReceived(message->WParam(), message->LParam(),
                                               message->Payload());
        } catch (const std::exception& e) {
            Log(QStringLiteral("TqelLPMServer.UMClientMessageReceived: %1 (%2)")
                    .arg(message->WParam())
                    .arg(qel::DescribeException(e)));
        }
        // The event counts as handled even when the request failed.
        return true;
    }
    return QObject::event(anEvent);
}

void TqelLPMServer::handleLiveData(TqelClientConnection* aClient, int32_t aState) {
    Log(QStringLiteral("TqelLPMServer.handleLiveData: Begin: State=%1").arg(aState));
    // State 1 sends from now on. Any other nonzero state, such as 2 from a reconnection, keeps the
    // index already set.
    if (aState != 0) {
        ComputeAntennaAccess(aClient);
        if (aState == 1) {
            aClient->setLastSampleSent(FSampleBufWritePos);
        }
        aClient->setLiveData(true);
    } else {
        aClient->setLiveData(false);
        // The client was cleared above, so measurement ends only if no recording runs and no other
        // client takes live data.
        if (!Recording() && !AnyClientLiveData()) {
            Log(QStringLiteral("TqelLPMServer.handleLiveData: DeactivateMeasurement"));
            if (FCallbacks) {
                FCallbacks->DeactivateMeasurement();
            }
        }
    }
    Log(QStringLiteral("TqelLPMServer.handleLiveData: End"));
}

void TqelLPMServer::ComputeAntennaAccess(TqelClientConnection* aClient) {
    // With access restricted the table is emptied, and entries come back only through
    // VisibleToChanged.
    aClient->SetCanAccessAllAntennas(!ServerConfig()->RestrictAccess());
}

void TqelLPMServer::VisibleToChanged(const QString& aName, uint16_t anAntennaID) {
    if (anAntennaID >= TqelClientConnection::AntennaCount) {
        return;
    }
    ForEachClient([&](TqelClientConnection* aClient) {
        // Only live clients are updated; a client that starts live data later gets its table anew
        // from ComputeAntennaAccess.
        if (aClient->LiveData()) {
            aClient->SetCanAccessAntenna(anAntennaID,
                                         aClient->UserName() == aName || aName == AllClientsText());
        }
    });
}

// Recording ----------------------------------------------------------------------------------

void TqelLPMServer::StartRecording(int32_t aLengthInMin, bool aBallTrackingVideo) {
    FBallTrackingVideoRecording = aBallTrackingVideo;
    // The flag is set on the server now; the posted handler reads it when it runs.
    PostStartRecording(aLengthInMin);
}

void TqelLPMServer::PostStartRecording(int32_t aLengthInMin, uint64_t aStopsRequested) {
    qel::PostMessage(this, UM_CLIENT_MESSAGE_RECEIVED, qel::msg::StartRecording, aLengthInMin,
                     aStopsRequested);
}

void TqelLPMServer::PostStopRecording() {
    // Counted before the post, so a start posted earlier finds a different count when it is
    // handled.
    ++FStopsRequested;
    qel::PostMessage(this, UM_CLIENT_MESSAGE_RECEIVED, qel::msg::StopRecording, 0);
}

bool TqelLPMServer::StartOvertaken(const std::any& aPayload) const {
    const auto* stopsWhenPosted = std::any_cast<uint64_t>(&aPayload);
    // Example: a start posted at count 3, followed by a stop that makes it 4, is dropped. A
    // payload that holds no uint64 is never overtaken.
    return stopsWhenPosted && *stopsWhenPosted != FStopsRequested;
}

void TqelLPMServer::handleStartRecording(int32_t aLengthInMin, bool aBallTrackingVideo) {
    // A start during a recording does nothing.
    if (Recording()) {
        return;
    }
    // A stop lets events in (its callbacks' waits), and the stopped recording's dataset is
    // written after it: a start runs once the stop is over and the file written.
    if (FStoppingRecording || FRecorder->SavingDataset()) {
        Log(QStringLiteral("handleStartRecording: held until the stop has saved"));
        // Only one start is held; a later one replaces it. It keeps the stop count of this moment.
        FHeldStart = HeldStart{aLengthInMin, aBallTrackingVideo, FStopsRequested};
        return;
    }
    // The NTP difference is read once per recording, for Synchronise.
    FTimeDifference = FCallbacks ? FCallbacks->GetNTPTimeDifference() : 0;
    FLastTimestampReceived = 0;
    FTimestampLastPosition = 0;
    FBallTrackingVideoRecording = aBallTrackingVideo;
    FRecorder->SetMaxRecordingTimeInMin(aLengthInMin);
    SetRecording(true);
}

void TqelLPMServer::handleStopRecording() {
    Log(QStringLiteral("handleStopRecording: Begin"));
    // A stop cancels a start held for an earlier stop.
    if (FHeldStart) {
        FHeldStart.reset();
        Log(QStringLiteral("handleStopRecording: the held start is dropped"));
    }
    if (Recording()) {
        SetRecording(false);
    }
    // The clients are told even when no recording ran, with 0 ms remaining.
    SendMeasurementState(FCallbacks ? FCallbacks->GetMeasurementStatus() : imsNone, 0);
    Log(QStringLiteral("handleStopRecording: End"));
}

void TqelLPMServer::SetRecording(bool aOn) {
    Log(QStringLiteral("TqelLPMServer.SetRecording: Recording: %1").arg(aOn ? -1 : 0));
    // The whole stop lets events in (the save's progress display, the callbacks' waits).
    std::optional<qel::ReentryGuard> stopping;
    if (!aOn) {
        // The guard on FStoppingRecording lasts for the whole stop; handleStartRecording and
        // RunHeldStart check that flag.
        stopping.emplace(FStoppingRecording);
        ++FRecordingsStopped;
    }
    // A stop increments the counter before it is read, so only a start can see a change. Example:
    // a start reads 5, a stop run inside ServerRecordingStarted makes it 6, and the start returns
    // before announcing itself.
    const uint64_t stoppedBefore = FRecordingsStopped;
    if (aOn) {
        // The recorder starts at the current write position, so CatchUpRecorder records only
        // samples from now on.
        FRecorder->StartRecording(FSampleBufWritePos);
    } else {
        FRecorder->StopRecording();
    }
    Log(QStringLiteral("TqelLPMServer.SetRecording: FCallbacks.ServerRecordingStarted"));
    if (FCallbacks) {
        FCallbacks->ServerRecordingStarted(aOn);
    }
    // The start's callbacks let events in (a dialog's wait): a stop that ran there holds and
    // has told the clients.
    if (aOn && FRecordingsStopped != stoppedBefore) {
        Log(QStringLiteral(
            "TqelLPMServer.SetRecording: stopped during the start, which ends here"));
        return;
    }
    Log(QStringLiteral("TqelLPMServer.SetRecording: RecordingState"));
    RecordingState(aOn);
    if (!aOn) {
        FRecorder->MoveVideoFiles();
    }
    Log(QStringLiteral("TqelLPMServer.SetRecording: Recording: End"));
    // The guard is released before checking for a held start.
    stopping.reset();
    // A flag still set means this stop ran inside another stop, whose own end runs the held start.
    if (!aOn && !FStoppingRecording) {
        RunHeldStart();
    }
}

void TqelLPMServer::RunHeldStart() {
    if (!FHeldStart || FStoppingRecording || FRecorder->SavingDataset()) {
        return;
    }
    // The held start is taken out before posting, so it is posted once at most.
    const HeldStart held = *std::exchange(FHeldStart, std::nullopt);
    // Not after the server stopped.
    if (FUpdateTimer.isActive()) {
        FBallTrackingVideoRecording = held.BallTrackingVideo;
        // Posted with the stop count from when it was held, so a stop requested since then drops
        // it at handling.
        PostStartRecording(held.LengthInMin, held.StopsRequested);
    }
}

// Broadcasts and transponder administration -----------------------------------------------------

void TqelLPMServer::SendActivateMeasurementState(TqelMeasurementStatus aMeasurementState) {
    FBroadcasts->SendActivateMeasurementState(aMeasurementState);
}

void TqelLPMServer::SendCurrentField(int32_t aFieldID, int32_t aPrepareRecordingID,
                                     TqelMeasurementStatus aMeasurementState,
                                     int32_t aRecordingTimeRemaining,
                                     const QString& aLastLPMError) {
    FBroadcasts->SendCurrentField(aFieldID, aPrepareRecordingID, aMeasurementState,
                                  aRecordingTimeRemaining, aLastLPMError);
}

void TqelLPMServer::SendMeasurementState(TqelMeasurementStatus aState,
                                         int32_t aRemainingRecordTimeInMS) {
    FBroadcasts->SendMeasurementState(aState, aRemainingRecordTimeInMS);
}

void TqelLPMServer::SendCameraPosition(const RqelCamPosCommunication& aCamPos) {
    FBroadcasts->SendCameraPosition(aCamPos);
}

void TqelLPMServer::RecordingState(bool aRecordingOn) {
    FBroadcasts->RecordingState(aRecordingOn);
}

void TqelLPMServer::FollowingAntennaIDs(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                                        TqelTrackingMode aTrackMode) {
    FBroadcasts->FollowingAntennaIDs(aCameraIndex, anAntennaIDs, aTrackMode);
}

void TqelLPMServer::CameraZoomChanged(uint8_t aCameraIndex, int32_t aZoom) {
    FBroadcasts->CameraZoomChanged(aCameraIndex, aZoom);
}

void TqelLPMServer::SendCamRecording(uint8_t aCameraIndex, TqelCamConnection aCamState,
                                     const QString& aFilename, int32_t aLPMStartTime) {
    FBroadcasts->SendCamRecording(aCameraIndex, aCamState, aFilename, aLPMStartTime);
}

void TqelLPMServer::handleEventFromWeb(const RqelEventFromWeb& anEvent) {
    FBroadcasts->handleEventFromWeb(anEvent);
}

void TqelLPMServer::BallTrackingPostFilePostProcessed(const QString& aFilename) {
    FBroadcasts->BallTrackingPostFilePostProcessed(aFilename);
}

void TqelLPMServer::SendMessage(TqelEventMessageType anEventMessageType, const QString& aText) {
    FBroadcasts->SendMessage(anEventMessageType, aText);
}

void TqelLPMServer::TransponderEnable(uint16_t anAntennaID, int32_t aState) {
    FTransponders->TransponderEnable(anAntennaID, aState);
}

void TqelLPMServer::TransponderEnableAll() {
    FTransponders->TransponderEnableAll();
}

void TqelLPMServer::TransponderDisableAll() {
    FTransponders->TransponderDisableAll();
}

void TqelLPMServer::TransponderDisableOffField() {
    FTransponders->TransponderDisableOffField();
}

void TqelLPMServer::ChangeAthletesVest(const QString& anOldVestID, const QString& aNewVestID) {
    FTransponders->ChangeAthletesVest(anOldVestID, aNewVestID);
}

void TqelLPMServer::SaveTranspondersMacAddress() {
    FTransponders->SaveTranspondersMacAddress();
}

// Connections --------------------------------------------------------------------------------

void TqelLPMServer::onClientConnect(TlpmClientConnection* aClient) {
    auto* client = dynamic_cast<TqelClientConnection*>(aClient);
    // ClientCount already includes the newcomer, so being greater than FMaxClients means one too
    // many.
    if (client && ClientCount() > FMaxClients) {
        // Making room handles requests that waited, and a handler may let events run: the
        // newcomer may have left meanwhile, its end handled already.
        const QPointer<TqelClientConnection> newcomer = client;
        const bool room = MakeRoomFor(client);
        // The port id must still map to this very connection; otherwise its end has already been
        // handled.
        if (!newcomer || FServerSocket->ClientByPortId(newcomer->PortId()) != newcomer.data()) {
            return;
        }
        if (!room) {
            // Only the first refusal of a run is logged; the flag resets when a client is
            // accepted.
            if (!std::exchange(FRefusingClients, true)) {
                Log(QStringLiteral("TqelLPMServer: more than %1 client connections, new ones "
                                   "are closed")
                        .arg(FMaxClients));
            }
            // Refused before any greeting, so it never hears the protocol version.
            client->Refuse();
            return;
        }
    }
    FRefusingClients = false;
    Log(QStringLiteral("TqelLPMServer.onClientConnect: Begin - %1").arg(aClient->PeerAddr()));
    if (client) {
        client->setLiveData(false);
        // The callback is attached to the connection it captures.
        client->OnOutputOverflow = [this, client](qint64 aUnsentBytes) {
            LogClientCutOff(*client, aUnsentBytes);
        };
    }
    QBuffer datagram;
    TqelProtocol::encodeProtocolVersion(datagram);
    aClient->sendToClient(datagram);
    if (client) {
        // Marked greeted only after the version was sent.
        client->setGreeted();
    }
    Log(QStringLiteral("TqelLPMServer.onClientConnect: End"));
}

bool TqelLPMServer::MakeRoomFor(const TqelClientConnection* aNewcomer) {
    // One inside a handler of its socket is handling what it sent: a request, maybe.
    const auto mayGo = [aNewcomer](const TqelClientConnection* aClient) {
        // A client can be closed only if it is not the newcomer, has sent no decoded request, is
        // not closing already, and is not inside a handler of its own socket.
        return aClient && aClient != aNewcomer && !aClient->Identified() && !aClient->Closing() &&
               !aClient->InSocketSignal();
    };
    // In accept order: the first found is the oldest.
    for (int i = 0; i < ClientCount(); ++i) {
        // The QPointer becomes null if ReadWaitingInput leads to the connection's deletion.
        QPointer<TqelClientConnection> client = Client(i);
        if (!mayGo(client)) {
            continue;
        }
        // A login that arrived but was not read yet identifies its client now. Its handler may
        // let events run, in which others may leave.
        client->ReadWaitingInput();
        // If others left meanwhile, no close is needed.
        if (ClientCount() <= FMaxClients) {
            return true;
        }
        // Checked again: the client may now be identified, closing or gone, in which case the loop
        // moves on to the next.
        if (mayGo(client)) {
            ++FClosesForRoom;
            FLastSilentPeer = client->PeerAddr();
            client->CloseSilent();
            // Counted rather than logged each time; the line is limited to once per interval.
            LogSilentCloses(qel::TickCount());
            return true;
        }
    }
    // No client could give way, so the newcomer is refused.
    return false;
}

void TqelLPMServer::LogClientCutOff(const TqelClientConnection& aClient, qint64 anUnsentBytes) {
    Log(QStringLiteral("TqelLPMServer: closing client %1 (user \"%2\"): it does not read, %3 "
                       "bytes wait to be sent at the bound of %4")
            .arg(aClient.PeerAddr(), aClient.UserName())
            .arg(anUnsentBytes)
            .arg(aClient.MaxUnsentBytes()));
}

void TqelLPMServer::onClientDisconnect(TlpmClientConnection* aClient) {
    auto* client = dynamic_cast<TqelClientConnection*>(aClient);
    // Counted where they were closed, not one line each; live data asked for without a login
    // still ends as it would.
    if (client && (client->Refused() || client->ClosedSilent())) {
        // Live data ends for these too, so measurement may be deactivated.
        if (client->LiveData()) {
            handleLiveData(client, 0);
        }
        return;
    }
    Log(QStringLiteral("TqelLPMServer.onClientDisconnect: Begin"));
    if (client && client->LiveData()) {
        handleLiveData(client, 0);
        client->setLiveData(false);
    }
    // Above 1 only, because NoteMalformed already logged the first.
    if (client && client->MalformedMessages() > 1) {
        Log(QStringLiteral("TqelLPMServer.onClientDisconnect: %1 malformed messages from %2 "
                           "ignored in all")
                .arg(client->MalformedMessages())
                .arg(client->MalformedPeer()));
    }
    Log(QStringLiteral("TqelLPMServer.onClientDisconnect: End"));
}

void TqelLPMServer::CloseOverdueClients() {
    const uint32_t now = qel::TickCount();
    const auto overdue = [now](std::optional<uint32_t> aSince, uint32_t aTimeoutMs) {
        // The unsigned difference works across a tick wrap: since 0xFFFFFF00 and now 0x100 give
        // 512 ms.
        return aSince && now - *aSince >= aTimeoutMs;
    };
    ForEachClient([&](TqelClientConnection* aClient) {
        if (overdue(aClient->PartialMessageSince(), FMessageTimeoutMs)) {
            Log(QStringLiteral("TqelLPMServer: message from %1 not complete after %2 ms (%3 "
                               "bytes received), connection closed")
                    .arg(aClient->PeerAddr())
                    .arg(FMessageTimeoutMs)
                    .arg(aClient->PendingBytes()));
            // Once closed, PartialMessageSince is empty, so the client is not closed twice.
            aClient->CloseStalled();
        }
    });
    // The closes counted since the last line, once its interval has passed.
    LogSilentCloses(now);
}

void TqelLPMServer::LogSilentCloses(uint32_t aNow) {
    if (FClosesForRoom == 0 ||
        (FSilentClosesLoggedAt && aNow - *FSilentClosesLoggedAt < kSilentClosesLogIntervalMs)) {
        return;
    }
    Log(QStringLiteral("TqelLPMServer: %1 client %2 closed that sent no request, to make room "
                       "for a new one, the last from %3")
            .arg(FClosesForRoom)
            .arg(FClosesForRoom == 1 ? QStringLiteral("connection") : QStringLiteral("connections"))
            .arg(FLastSilentPeer));
    FClosesForRoom = 0;
    FSilentClosesLoggedAt = aNow;
}

TqelClientConnection* TqelLPMServer::Client(int anIndex) const {
    // Null for a connection of another class.
    return dynamic_cast<TqelClientConnection*>(FServerSocket->getClient(anIndex));
}

bool TqelLPMServer::AnyClientLiveData() const {
    return NumberClientsLiveData() > 0;
}

int TqelLPMServer::ClientCount() const {
    return FServerSocket->ClientCount();
}

QString TqelLPMServer::ClientPeerAddresses() const {
    QString result;
    // Each address is followed by a carriage return, the last one included.
    ForEachClient([&](TqelClientConnection* aClient) { result += aClient->PeerAddr() + u'\r'; });
    return result;
}

int TqelLPMServer::NumberClientsLiveData() const {
    int count = 0;
    ForEachClient([&](TqelClientConnection* aClient) { count += aClient->LiveData() ? 1 : 0; });
    return count;
}

QString TqelLPMServer::ListeningPort() const {
    return FServerSocket->Port();
}

// Settings of the active pitch -----------------------------------------------------------------

void TqelLPMServer::SetField(TqelFieldSettings* aField) {
    FField = aField;
    FRecorder->SetField(aField);
    if (aField) {
        // Setting a field turns off the battery thread's data storing; clearing the field does not
        // turn it back on.
        FDBTBS->setStoreData(false);
    }
}

void TqelLPMServer::SetStoreLiveData(bool aValue) {
    FStoreLiveData = aValue;
    FRecorder->SetStoreLiveData(aValue);
}

void TqelLPMServer::SetPreparation(IqelMeasurementControl* aMeasurementControl,
                                   TqelPrepareRecording* aPreparation) {
    FPreparation = aPreparation;
    if (!aPreparation) {
        return;
    }
    for (const auto& prepared : aPreparation->Transponders()) {
        const int32_t antenna = prepared->Antenna1ID();
        // Antenna ids outside the client access table are not added.
        TqelAntennaData* data =
            antenna >= 0 && antenna < TqelClientConnection::AntennaCount
                ? FAntennaList->AddAntenna(aMeasurementControl, static_cast<uint16_t>(antenna),
                                           prepared->Enabled() ? 1 : 0, prepared->TPid())
                : nullptr;
        // AddAntenna may also return null; both cases are logged and the transponder is skipped.
        if (!data) {
            Log(QStringLiteral("TqelLPMServer.SetPreparation: antenna %1 of transponder %2 "
                               "refused")
                    .arg(antenna)
                    .arg(prepared->TPid()));
            continue;
        }
        data->setVestID(prepared->VestID());
        data->setAthleteName(prepared->AthleteName());
        data->setTPRole(prepared->TPRole());
        data->setShortcutChar(prepared->ShortcutChar());
        data->setMacAddress(prepared->MacAddress());
    }
    // The preparation id reaches the recorder even when some transponders were refused.
    FRecorder->SetPreparationID(aPreparation->PrcID());
}

void TqelLPMServer::AddRoamingField(TqelFieldSettings* aField) {
    // The list keeps each field once, but the recorder is told on every call.
    if (std::find(FRoamingFields.begin(), FRoamingFields.end(), aField) == FRoamingFields.end()) {
        FRoamingFields.push_back(aField);
    }
    FRecorder->AddRoamingField(aField);
}

void TqelLPMServer::ClearRoamingFields() {
    FRoamingFields.clear();
    FRecorder->ClearRoamingFields();
}

// Callbacks ----------------------------------------------------------------------------------

void TqelLPMServer::CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) {
    if (FCallbacks) {
        FCallbacks->CameraStartedFollowing(aCameraIndex, anAntennaData);
    }
}

void TqelLPMServer::CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) {
    if (FCallbacks) {
        FCallbacks->CameraStoppedFollowing(aCameraIndex, anAntennaData);
    }
}

void TqelLPMServer::GetCameraSettings(TqelArrayOfCamSetting& aCameraSettings) {
    // Cleared first, so without callbacks the camera list sent to clients is empty.
    aCameraSettings.clear();
    if (FCallbacks) {
        FCallbacks->GetCameraInfo(aCameraSettings);
    }
}

void TqelLPMServer::Log(const QString& aText) {
    // Without callbacks, log lines are dropped, including those that arrive after the destructor
    // has cleared them.
    if (FCallbacks) {
        FCallbacks->LogMessage(aText);
    }
}
