#pragma once

#include <QBuffer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/position_records.h"
#include "foundation/protocol/client_protocol_types.h"
#include "foundation/shared_enums.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/recorder.h"
#include "platform/date_time.h"

class IqelMeasurementControl;
class IqelServerCallbacks;
class TlpmClientConnection;
class TlpmPort;
class TlpmServerSocket;
class TqelClientConnection;
class TqelDBBatteryStatusThread;
class TqelFieldSettings;
class TqelPrepareRecording;
namespace qel {
class ClientBroadcasts;
class ClientRequests;
class TransponderAdministration;
}  // namespace qel

// The server of the client programs: every position goes into a ring of 30,001 samples and the
// antenna list; a 20 ms timer lets the recorder catch up with the ring and sends each live
// client the new samples it may see. The server object is also the hidden window that
// receives the deferred client requests (window message 0x801). The request side, the
// broadcasts and the transponder administration are parts of this server kept in units of
// their own (client_requests, client_broadcasts, transponder_administration).
//
// Threads: everything runs on the main thread. FCriticalSectionPosition is held while a
// position is written into the ring and during the whole recorder catch-up; the ring is written
// only on the main thread, so the client-sending loop (main thread too) reads it without the
// lock. The recorder callbacks' Log may come from any thread (the recorder's pool tasks and
// feeds), so it reads FCallbacks from there: FCallbacks is set on the main thread before a
// recording starts and cleared only after the recorder has let go of this server (its log lock
// orders the two) and the battery-status thread has ended.
class TqelLPMServer : public QObject, public IqelAntennaListCallback, public IqelRecorderCallback {
public:
    static constexpr int32_t RingSize = 30001;
    static constexpr int32_t RingLast = RingSize - 1;
    static constexpr int UpdateIntervalMS = 20;
    // Window message of the deferred client requests.
    static constexpr int UM_CLIENT_MESSAGE_RECEIVED = 0x801;
    // What the peers of the client port can hold together: a connection beyond this many takes
    // the place of the oldest one that has sent no request yet (nor has one waiting to be read),
    // or is closed at once when there is none; each holds at most its receive bound. A
    // connection that only listens keeps its place until a newcomer needs it.
    static constexpr int32_t kDefaultMaxClients = 32;
    // A connection whose message is not complete this long after its first bytes is closed.
    static constexpr uint32_t kDefaultMessageTimeoutMs = 20000;
    // Connections closed to make room are counted; a line says how many, at once for the first
    // and then at most this often.
    static constexpr uint32_t kSilentClosesLogIntervalMs = 60000;

    TqelLPMServer();
    ~TqelLPMServer() override;

    // Listens on 0.0.0.0 at the server setting "TCP Server Port" and starts the update timer.
    // Raises ESocketException when the second try to listen fails too.
    void start();
    // Stops the timer and listening (clients stay connected) and a running recording.
    void stop();
    // Ring position, time stamps, antenna list and synchronisation values back to 0.
    void Clear();

    void PositionDataRecevied(IqelMeasurementControl* aMeasurementControl,
                              const RqelPositionRec& aPosition);
    // Starts at the next message-loop pass, unless a stop comes first.
    void StartRecording(int32_t aLengthInMin, bool aBallTrackingVideo);
    void StopRecording() {
        ++FStopsRequested;
        handleStopRecording();
    }
    // Stops asked for so far: a start that waited meanwhile was overtaken by a later stop.
    uint64_t StopsRequested() const { return FStopsRequested; }
    // Stops that ran so far: a start whose waits saw one goes no further.
    uint64_t RecordingsStopped() const { return FRecordingsStopped; }

    void SetField(TqelFieldSettings* aField);
    void SetStoreLiveData(bool aValue);
    void SetPreparation(IqelMeasurementControl* aMeasurementControl,
                        TqelPrepareRecording* aPreparation);
    void AddRoamingField(TqelFieldSettings* aField);
    void ClearRoamingFields();
    // Who may see a transponder: a user name, or "all clients".
    void VisibleToChanged(const QString& aName, uint16_t anAntennaID);

    // Broadcasts to the clients (see qel::ClientBroadcasts).
    void SendActivateMeasurementState(TqelMeasurementStatus aMeasurementState);
    void SendCurrentField(int32_t aFieldID, int32_t aPrepareRecordingID,
                          TqelMeasurementStatus aMeasurementState, int32_t aRecordingTimeRemaining,
                          const QString& aLastLPMError);
    void SendMeasurementState(TqelMeasurementStatus aState, int32_t aRemainingRecordTimeInMS);
    void SendCameraPosition(const RqelCamPosCommunication& aCamPos);
    void RecordingState(bool aRecordingOn);
    void FollowingAntennaIDs(uint8_t aCameraIndex, const TqelArrayOfWord& anAntennaIDs,
                             TqelTrackingMode aTrackMode);
    void CameraZoomChanged(uint8_t aCameraIndex, int32_t aZoom);
    void SendCamRecording(uint8_t aCameraIndex, TqelCamConnection aCamState,
                          const QString& aFilename, int32_t aLPMStartTime);
    void handleEventFromWeb(const RqelEventFromWeb& anEvent);
    void BallTrackingPostFilePostProcessed(const QString& aFilename);
    void SendMessage(TqelEventMessageType anEventMessageType, const QString& aText);

    // Transponder administration (see qel::TransponderAdministration).
    void TransponderEnable(uint16_t anAntennaID, int32_t aState);
    void TransponderEnableAll();
    void TransponderDisableAll();
    void TransponderDisableOffField();
    void ChangeAthletesVest(const QString& anOldVestID, const QString& aNewVestID);
    void SaveTranspondersMacAddress();

    TqelAntennaList* AntennaList() const { return FAntennaList.get(); }
    IqelServerCallbacks* Callback() const { return FCallbacks; }
    void setCallback(IqelServerCallbacks* aValue) { FCallbacks = aValue; }
    int32_t LastTimestampReceived() const { return FLastTimestampReceived; }
    bool StoreLiveData() const { return FStoreLiveData; }
    TqelFieldSettings* Field() const { return FField; }
    bool BallTrackingVideoRecording() const { return FBallTrackingVideoRecording; }
    void setBallTrackingVideoRecording(bool aValue) { FBallTrackingVideoRecording = aValue; }
    int32_t TimestampLastPositionMS() const { return FTimestampLastPosition; }
    uint32_t OffsetMessurmentRestartedInMS() const { return FOffsetMessurmentRestartedInMS; }
    int32_t FirstTimeStampDataMS() const { return FFirstTimeStampDataMS; }
    TDateTime FirstTimestampNTP() const { return FFirstTimestampNTP; }
    int ClientCount() const;
    QString ClientPeerAddresses() const;
    int NumberClientsLiveData() const;
    int32_t RemainingRecordingTimeInMS() const { return FRecorder->RemainingRecordingTimeInMS(); }
    TqelRecorder* Recorder() const { return FRecorder.get(); }
    bool Recording() const { return FRecorder->Recording(); }
    void setClientLimits(int32_t aMaxClients, uint32_t aMessageTimeoutMs);
    // The port listened on (for tests that listen on port 0).
    QString ListeningPort() const;
    int32_t SampleBufWritePos() const { return FSampleBufWritePos; }
    const RqelLPMSample& RingEntry(int32_t anIndex) const { return FPositionSamples[anIndex]; }
    // The accepted connection at anIndex, or null.
    TqelClientConnection* Client(int anIndex) const;
    const qel::ClientRequests& Requests() const { return *FRequests; }

    // IqelAntennaListCallback
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData) override;
    // IqelRecorderCallback
    void GetCameraSettings(TqelArrayOfCamSetting& aCameraSettings) override;
    void Log(const QString& aText) override;
    int32_t GetFirstTimestampDataMS() override { return FFirstTimeStampDataMS; }
    TDateTime GetFirstTimestampNTP() override { return FFirstTimestampNTP; }

    // Runs one pass of the update timer (the timer's own handler).
    void UpdateTimerTimer();

protected:
    bool event(QEvent* anEvent) override;

private:
    friend class qel::ClientBroadcasts;
    friend class qel::ClientRequests;
    friend class qel::TransponderAdministration;

    void onClientConnect(TlpmClientConnection* aClient);
    void onClientDisconnect(TlpmClientConnection* aClient);
    // Closes the connections whose message stopped arriving half-way.
    void CloseOverdueClients();
    // A full port makes room for aNewcomer by closing the oldest other connection that is not
    // identified once what waits on it was read: a request that arrived, read or not, keeps its
    // place; bytes that make none, however they keep coming, do not, nor one whose request is
    // still being handled. A handler may let events run: true as well when others left meanwhile,
    // aNewcomer perhaps. False when there is none.
    bool MakeRoomFor(const TqelClientConnection* aNewcomer);
    // One line for the connections closed to make room since the last one, unless that is
    // recent.
    void LogSilentCloses(uint32_t aNow);
    // A client that stopped reading is cut off; the server log says who and why.
    void LogClientCutOff(const TqelClientConnection& aClient, qint64 anUnsentBytes);
    void handleLiveData(TqelClientConnection* aClient, int32_t aState);
    // Post a client's start or stop (window message 0x801, 15 or 16).
    void PostStartRecording(int32_t aLengthInMin) {
        PostStartRecording(aLengthInMin, FStopsRequested);
    }
    void PostStartRecording(int32_t aLengthInMin, uint64_t aStopsRequested);
    void PostStopRecording();
    // A posted start whose payload counts fewer stops than asked for now: a later stop came
    // first.
    bool StartOvertaken(const std::any& aPayload) const;
    void handleStartRecording(int32_t aLengthInMin, bool aBallTrackingVideo);
    // Also drops a held start: requests keep their order.
    void handleStopRecording();
    void SetRecording(bool aOn);
    // Posts the start that came during a stop.
    void RunHeldStart();
    void ComputeAntennaAccess(TqelClientConnection* aClient);
    void SetTimestampLastPositionMS(int32_t aValue);
    void Synchronise(int32_t aValue, TDateTime aNow);
    void CatchUpRecorder();
    void SendLiveData(TqelClientConnection* aClient);
    bool AnyClientLiveData() const;
    template <typename F>
    void ForEachClient(F&& aCall) const {
        for (int i = 0; i < ClientCount(); ++i) {
            if (TqelClientConnection* client = Client(i)) {
                aCall(client);
            }
        }
    }

    std::recursive_mutex FCriticalSectionPosition;
    std::unique_ptr<TqelDBBatteryStatusThread> FDBTBS;
    std::unique_ptr<TqelRecorder> FRecorder;
    std::array<RqelLPMSample, RingSize> FPositionSamples{};
    int32_t FSampleBufWritePos = 0;
    uint32_t FOffsetMessurmentRestartedInMS = 0;
    int32_t FFirstTimeStampDataMS = 0;
    TDateTime FFirstTimestampNTP = 0;
    int32_t FTimestampLastPosition = 0;
    int32_t FLastTimestampReceived = 0;
    std::unique_ptr<TqelAntennaList> FAntennaList;
    std::unique_ptr<TlpmServerSocket> FServerSocket;
    QTimer FUpdateTimer;
    int32_t FMaxClients = kDefaultMaxClients;
    uint32_t FMessageTimeoutMs = kDefaultMessageTimeoutMs;
    QTimer FStallTimer;
    // Connections closed to make room for a newcomer since the last line about them, and when
    // that line went.
    int64_t FClosesForRoom = 0;
    QString FLastSilentPeer;
    std::optional<uint32_t> FSilentClosesLoggedAt;
    // A burst of refused connections is logged once.
    bool FRefusingClients = false;
    IqelServerCallbacks* FCallbacks = nullptr;
    bool FStoreLiveData = false;
    TqelFieldSettings* FField = nullptr;
    TDateTime FTimeDifference = 0;
    bool FBallTrackingVideoRecording = false;
    // A stop runs (SetRecording(false)) or its dataset is being written; a start meanwhile
    // waits in FHeldStart.
    bool FStoppingRecording = false;
    struct HeldStart {
        int32_t LengthInMin = 0;
        bool BallTrackingVideo = false;
        // Posted again with its own place among the stops.
        uint64_t StopsRequested = 0;
    };
    std::optional<HeldStart> FHeldStart;
    // Stops asked for so far, the clients' when posted, the operator's and the web's at once; a
    // posted start carries the count of its posting.
    uint64_t FStopsRequested = 0;
    // Counted as each stop begins (SetRecording(false)).
    uint64_t FRecordingsStopped = 0;
    TqelPrepareRecording* FPreparation = nullptr;
    std::vector<TqelFieldSettings*> FRoamingFields;
    std::unique_ptr<qel::ClientRequests> FRequests;
    std::unique_ptr<qel::ClientBroadcasts> FBroadcasts;
    std::unique_ptr<qel::TransponderAdministration> FTransponders;
};
