#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/position_records.h"
#include "foundation/system/pass_loop.h"
#include "outbound/streams/posistagenet_packets.h"

class QUdpSocket;
class TqelAntennaList;

// What the PosiStageNet thread needs of its owner. Held as a non-owning reference.
class IqelPosiStageNetCallback {
public:
    // The list that holds the transponders' live data; called in AddTracker, on the main thread.
    virtual TqelAntennaList* GetAntennaList() = 0;
    // A line of the server log; always called on the main thread.
    virtual void LogMessage(const QString& aText) = 0;

protected:
    ~IqelPosiStageNetCallback() = default;
};

// One published transponder: its antenna id (the antenna list is read by id at every pass, so a
// transponder freed by the main thread is simply not found) and its places in the info and data
// tracker lists.
struct TqelTracker {
    uint16_t AntennaID = 0;
    QString Name;
    int32_t InfoIdx = 0;
    int32_t DataIdx = 0;
};

namespace qel {

// Sends datagrams unconnected to one destination; made on the thread that sends.
class PSNSender {
public:
    // A host name is looked up here; the sends of a destination that cannot be found raise.
    PSNSender(QUdpSocket& aSocket, const QString& anAddress, uint16_t aPort);
    // Raises ESocketException when the datagram is not sent whole.
    void Send(QByteArrayView aDatagram);

private:
    QUdpSocket& FSocket;
    QHostAddress FAddress;
    QString FAddressText;
    uint16_t FPort;
};

}  // namespace qel

// Publishes the live positions of the tracked transponders as PosiStageNet: an info packet
// (system and tracker names) about once a second and a data packet (every tracker's position,
// extrapolated by the server settings' prediction time) every 10 ms, each as one UDP datagram.
//
// Threads: made, given its trackers and started on the main thread; the trackers, the packet
// contents and their buffers belong to the worker from the start on (AddTracker refuses once it
// runs). The worker reads the antenna list only through its copy-out readers. Log lines of the
// worker are queued to the main thread with this object as context and given to the callback
// there; FCallBack is read on the main thread only. The stop flag is an atomic; the pause is
// FLoop's.
class TqelPosiStageNetThread : public QThread {
    Q_OBJECT

public:
    static constexpr int32_t kUpdateIntervalMS = 10;
    static constexpr uint32_t kInfoIntervalMS = 1000;

    // Not running until start(); logs the destination through the callback.
    TqelPosiStageNetThread(IqelPosiStageNetCallback* aCallback, const QString& aIPAddress,
                           int32_t aPortNr);
    // Stops the worker and waits for it; the lines it still logged are delivered first.
    ~TqelPosiStageNetThread() override;

    // A tracker for the transponder of anAntennaID, or the index of the tracker that already
    // publishes that transponder, which takes the new name. -1 when the data packet is full.
    // Main thread, before start().
    int32_t AddTracker(const QString& aName, uint16_t anAntennaID);

    // Ends the loop; a pause in progress ends at once. Does not wait.
    void Terminate() { TerminatedSet(); }

    // The steps of a pass, for the tests and the benchmarks of an unstarted thread: the info
    // packet with the time of day now and the next frame id, and the data packet after the
    // trackers were updated. The views hold until the next call.
    QByteArrayView PrepareInfoPacket();
    QByteArrayView PrepareDataPacket();

    // The trackers do not change once the thread runs; the packet contents belong to the worker
    // then, so PSNInfo and PSNData are for an unstarted thread.
    int32_t TrackerCount() const { return static_cast<int32_t>(FTrackers.size()); }
    const TqelTracker& Tracker(int32_t anIndex) const;
    const TqelPSNInfo& PSNInfo() const { return FPSNInfo; }
    const TqelPSNData& PSNData() const { return FPSNData; }
    const QString& IPAddress() const { return FIPAddress; }
    int32_t PortNr() const { return FPortNr; }

protected:
    void run() override;
    virtual void Execute();
    virtual void TerminatedSet();

private:
    // Positions of every tracker from the antenna list's last-known positions.
    void UpdateTrackers();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    // Any thread; from the worker the line is queued to the main thread.
    void LogMessage(const QString& aText);
    void ResizeBuffers();

    qel::PassLoop FLoop{qel::PassLoop::Order::PassFirst, qel::PassLoop::WakeKept::UntilPaused};
    std::atomic<bool> FTerminated{false};
    int32_t FUpdateInterval = kUpdateIntervalMS;
    IqelPosiStageNetCallback* FCallBack;
    // Taken from the callback in AddTracker; the owner keeps it alive while the thread runs.
    const TqelAntennaList* FAntennaList = nullptr;
    QString FIPAddress;
    int32_t FPortNr;
    std::vector<TqelTracker> FTrackers;
    // The trackers' antenna ids in their order and the positions a pass copies for them, sized
    // by AddTracker so that a pass allocates nothing.
    std::vector<uint16_t> FTrackerAntennaIDs;
    std::vector<RqelPositionRec> FNewPositions;
    TqelPSNInfo FPSNInfo;
    TqelPSNData FPSNData;
    QByteArray FInfoBuffer;
    QByteArray FDataBuffer;
    // The tick count of the last info packet: the monotonic clock, so that the packets go on
    // when the time of day passes midnight.
    uint32_t FInfoTick = 0;
};
