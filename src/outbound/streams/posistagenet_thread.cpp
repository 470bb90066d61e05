/*
 * Sends PosiStageNet packets for a set of trackers over UDP from a worker thread. Trackers are
 * added on the owning thread before start, which fills the info and data packet structures and
 * resizes both send buffers to their exact packet size. Execute makes the socket and a PSNSender,
 * which resolves the address once, then runs FLoop: each pass sends an info packet when
 * kInfoIntervalMS has elapsed and then a data packet. UpdateTrackers copies every tracker's newest
 * position in one call and extrapolates it by the configured predict time. Log lines from the
 * worker are queued to the owning thread, and the destructor delivers what is still queued.
 */
#include "outbound/streams/posistagenet_thread.h"

#include <pthread.h>
#include <QCoreApplication>
#include <QHostInfo>
#include <QUdpSocket>
#include <chrono>

#include "foundation/settings/server_config.h"
#include "measurement/control/antenna_list.h"
#include "platform/date_time.h"
#include "platform/queued_call.h"
#include "platform/thread_name.h"
#include "platform/tick_count.h"
#include "shared/socket_errors.h"

namespace {

const QString kPSNThreadName = QStringLiteral("TqelPosiStageNetThread");

// An empty record (no position younger than 10 s, or an unknown antenna) has time and
// coordinates 0.
bool PSNHasPosition(const RqelPositionRec& aPosition) {
    // False only when time and all three coordinates are zero.
    return aPosition.TimeStampInMS != 0 || aPosition.XinMM != 0 || aPosition.YinMM != 0 ||
           aPosition.ZinMM != 0;
}

QString PSNMessageOf(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromUtf8(anException.what());
}

uint64_t PSNTimeOfDayMS() {
    // Milliseconds since midnight, so packet timestamps start again from zero at each day start.
    return static_cast<uint64_t>(MilliSecondOfTheDay(Now()));
}

}  // namespace

namespace qel {

PSNSender::PSNSender(QUdpSocket& aSocket, const QString& anAddress, uint16_t aPort)
    : FSocket(aSocket), FAddress(anAddress), FAddressText(anAddress), FPort(aPort) {
    // A literal parsed by the constructor is kept; a name is looked up once here, preferring its
    // first IPv4 address, else its first address of any kind, and left null when nothing resolves.
    if (!FAddress.isNull()) {
        return;
    }
    const QHostInfo host = QHostInfo::fromName(anAddress);
    for (const QHostAddress& address : host.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            FAddress = address;
            return;
        }
    }
    if (!host.addresses().isEmpty()) {
        FAddress = host.addresses().first();
    }
}

void PSNSender::Send(QByteArrayView aDatagram) {
    if (FAddress.isNull()) {
        throw ESocketException(QStringLiteral("Host \"%1\" not found").arg(FAddressText));
    }
    const qint64 sent = FSocket.writeDatagram(aDatagram.data(), aDatagram.size(), FAddress, FPort);
    // A write of -1 and a partial write both raise, with the socket's error text.
    if (sent != aDatagram.size()) {
        throw ESocketException(QStringLiteral("Datagram to %1:%2 not sent (%3)")
                                   .arg(FAddressText)
                                   .arg(FPort)
                                   .arg(FSocket.errorString()));
    }
}

}  // namespace qel

TqelPosiStageNetThread::TqelPosiStageNetThread(IqelPosiStageNetCallback* aCallback,
                                               const QString& aIPAddress, int32_t aPortNr)
    : FCallBack(aCallback), FIPAddress(aIPAddress), FPortNr(aPortNr) {
    setObjectName(kPSNThreadName);
    LogMessage(QStringLiteral("TqelPosiStageNetThread.Create: UDP Destination: %1:%2")
                   .arg(aIPAddress)
                   .arg(aPortNr));
    // Each header is timestamp, version high, version low, frame id and packet count.
    FPSNInfo.Header = {PSNTimeOfDayMS(), 2, 0, 0, 1};
    FPSNInfo.SystemName.setName(QStringLiteral("Qelvani"));
    FPSNData.Header = {PSNTimeOfDayMS(), 2, 2, 0, 1};
    // Starting the tick here means the first info packet goes out only once kInfoIntervalMS has
    // passed since construction, not on the first pass.
    FInfoTick = qel::TickCount();
    // Sized for the system name and no trackers; each AddTracker resizes again.
    ResizeBuffers();
}

TqelPosiStageNetThread::~TqelPosiStageNetThread() {
    TerminatedSet();
    wait();
    // The lines the worker queued last ("Finished") still reach the owner, which frees this
    // object on the main thread.
    if (QThread::currentThread() == thread()) {
        // Delivers the worker's queued log lines, such as "Finished", while FCallBack is still
        // set; this is only done when the destructor runs on the object's own thread.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    FCallBack = nullptr;
}

const TqelTracker& TqelPosiStageNetThread::Tracker(int32_t anIndex) const {
    // at raises std::out_of_range for a bad index.
    return FTrackers.at(static_cast<size_t>(anIndex));
}

int32_t TqelPosiStageNetThread::AddTracker(const QString& aName, uint16_t anAntennaID) {
    // The worker reads the trackers and buffers without a lock, so they may only change before it
    // starts.
    qel::Assert(!isRunning(), QStringLiteral("Trackers are added before the thread starts."));
    TqelAntennaList* list = FCallBack ? FCallBack->GetAntennaList() : nullptr;
    // Without a callback the list is null and UpdateTrackers leaves every position unchanged.
    FAntennaList = list;
    // The same transponder by the object the list holds for both ids; an unknown antenna only
    // by its own id, so that two unknown antennas stay two trackers.
    TqelAntennaData* data = list ? list->ItemByAntennaID(anAntennaID) : nullptr;
    for (size_t i = 0; i < FTrackers.size(); ++i) {
        TqelTracker& tracker = FTrackers[i];
        // A repeated antenna renames the existing tracker and returns its index; the buffers are
        // resized because the new name's length changes the info packet size.
        const bool same = tracker.AntennaID == anAntennaID ||
                          (data && list->ItemByAntennaID(tracker.AntennaID) == data);
        if (same) {
            tracker.Name = aName;
            FPSNInfo.TrackerNameList.Trackers[static_cast<size_t>(tracker.InfoIdx)]
                .TrackerName.setName(aName);
            ResizeBuffers();
            return static_cast<int32_t>(i);
        }
    }
    // With 355 trackers the outer length is 20 + 92 x 355 = 32680, within 0x7FFF; one more would
    // reach 32772, so nothing is added and -1 is returned.
    if (TrackerCount() >= qel::kPSNMaxTrackers) {
        LogMessage(QStringLiteral("TqelPosiStageNetThread.AddTracker: No more than %1 trackers fit "
                                  "a data packet, \"%2\" (antenna %3) is not sent")
                       .arg(qel::kPSNMaxTrackers)
                       .arg(aName)
                       .arg(anAntennaID));
        return -1;
    }

    TqelPSNInfoTrackerList& infoList = FPSNInfo.TrackerNameList;
    TqelPSNInfoTracker infoTracker;
    // PosiStageNet tracker ids are list positions, 0, 1, 2 and so on.
    infoTracker.TrackerID = static_cast<uint16_t>(infoList.Trackers.size());
    infoTracker.TrackerName.setName(aName);
    infoList.Trackers.push_back(std::move(infoTracker));
    infoList.TrackerCount = static_cast<uint16_t>(infoList.Trackers.size());

    TqelPSNDataTrackerList& dataList = FPSNData.TrackerDataList;
    TqelPSNDataTracker dataTracker;
    dataTracker.TrackerID = static_cast<uint16_t>(dataList.Trackers.size());
    // Trackers named A or B are raised 1.0 m and D 1.5 m; the offset is added in metres after
    // conversion in UpdateTrackers.
    if (aName == QStringLiteral("A") || aName == QStringLiteral("B")) {
        dataTracker.Pos.FZOffset = 1.0;
    } else if (aName == QStringLiteral("D")) {
        dataTracker.Pos.FZOffset = 1.5;
    }
    dataList.Trackers.push_back(dataTracker);
    dataList.TrackerCount = static_cast<uint16_t>(dataList.Trackers.size());

    // FTrackers, FTrackerAntennaIDs and FNewPositions share one order, so CopyLastKnownPositions
    // fills entry i for tracker i.
    FTrackers.push_back({anAntennaID, aName, infoList.TrackerCount - 1, dataList.TrackerCount - 1});
    FTrackerAntennaIDs.push_back(anAntennaID);
    FNewPositions.resize(FTrackers.size());
    ResizeBuffers();
    return TrackerCount() - 1;
}

void TqelPosiStageNetThread::ResizeBuffers() {
    // Exact sizes for the current names and tracker count, so the packet writers never find the
    // buffer too small.
    FInfoBuffer.resize(qel::PSNInfoPacketSize(FPSNInfo));
    FDataBuffer.resize(qel::PSNDataPacketSize(FPSNData.TrackerDataList.TrackerCount));
}

QByteArrayView TqelPosiStageNetThread::PrepareInfoPacket() {
    FPSNInfo.Header.Timestamp = PSNTimeOfDayMS();
    // FrameId is one byte and wraps from 255 to 0.
    ++FPSNInfo.Header.FrameId;
    return qel::WritePSNInfoPacket(FPSNInfo, FInfoBuffer);
}

QByteArrayView TqelPosiStageNetThread::PrepareDataPacket() {
    UpdateTrackers();
    FPSNData.Header.Timestamp = PSNTimeOfDayMS();
    ++FPSNData.Header.FrameId;
    return qel::WritePSNDataPacket(FPSNData, FDataBuffer);
}

void TqelPosiStageNetThread::UpdateTrackers() {
    if (!FAntennaList) {
        return;
    }
    const TqelServerConfig* settings = ServerConfig();
    // Without server settings the predict time is 0 and positions are sent as measured.
    const double predictMS = settings ? settings->PosiStageNetPredictTimeMS() : 0;
    FAntennaList->CopyLastKnownPositions(FTrackerAntennaIDs, FNewPositions);
    for (size_t i = 0; i < FTrackers.size(); ++i) {
        const TqelTracker& tracker = FTrackers[i];
        const RqelPositionRec& newPos = FNewPositions[i];
        TqelPSNDataTrackerPos& pos =
            FPSNData.TrackerDataList.Trackers[static_cast<size_t>(tracker.DataIdx)].Pos;
        const RqelPositionRec& last = pos.FLastPos;
        // Extrapolated only from one real position to the next: an empty record is no place
        // to move from or to.
        double factor = 0;
        if (PSNHasPosition(newPos) && PSNHasPosition(last)) {
            const int64_t dt = qel::MsOfDayDiff(newPos.TimeStampInMS, last.TimeStampInMS);
            // A same or older record gives a dt of zero or less and leaves factor at 0.
            if (dt > 0) {
                factor = predictMS / static_cast<double>(dt);
            }
        }
        const auto ahead = [factor](int32_t aNew, int32_t aLast) {
            const double value = static_cast<double>(aNew);
            // For X of 2000 mm now and 1000 mm before, dt 100 ms and a predict time of 50 ms,
            // factor is 0.5 and the result is (2000 + 1000 x 0.5) / 1000 = 2.5 m.
            return (value + (value - static_cast<double>(aLast)) * factor) / 1000.0;
        };
        pos.PosX = static_cast<float>(ahead(newPos.XinMM, last.XinMM));
        pos.PosY = static_cast<float>(ahead(newPos.YinMM, last.YinMM));
        pos.PosZ = static_cast<float>(ahead(newPos.ZinMM, last.ZinMM) + pos.FZOffset);
        // Stored even when empty, so the pass after a gap sends the new position without
        // extrapolation.
        pos.FLastPos = newPos;
    }
}

void TqelPosiStageNetThread::run() {
    pthread_setname_np(pthread_self(), qel::ThreadName(kPSNThreadName).constData());
    Execute();
}

void TqelPosiStageNetThread::Execute() {
    QUdpSocket socket;
    qel::PSNSender sender(socket, FIPAddress, static_cast<uint16_t>(FPortNr));
    bool trackersLogged = false;
    // The pause is read from FUpdateInterval on every pass.
    FLoop.Run(
        [this] { return std::chrono::milliseconds(FUpdateInterval); },
        [this] { return Terminated(); },
        [&] {
            try {
                // The info packet goes out ahead of the data packet in the same pass, and the
                // tracker count is logged once after the first info packet is sent.
                if (qel::TickCount() - FInfoTick > kInfoIntervalMS) {
                    FInfoTick = qel::TickCount();
                    sender.Send(PrepareInfoPacket());
                    if (!trackersLogged) {
                        trackersLogged = true;
                        LogMessage(QStringLiteral("TqelPosiStageNetThread.Execute: %1 Trackers")
                                       .arg(TrackerCount()));
                    }
                }
                sender.Send(PrepareDataPacket());
            } catch (const std::exception& e) {
                LogMessage(QStringLiteral("TqelPosiStageNetThread.Execute: Error: ") +
                           PSNMessageOf(e));
            }
        });
    // Logged from the worker, so it is queued and reaches the owner through the destructor's
    // delivery.
    LogMessage(QStringLiteral("TqelPosiStageNetThread.Execute: Finished"));
}

void TqelPosiStageNetThread::TerminatedSet() {
    // The release store pairs with Terminated's read; requestInterruption sets Qt's own flag and
    // Wake cuts a pause in progress short.
    FTerminated.store(true, std::memory_order_release);
    requestInterruption();
    FLoop.Wake();
}

void TqelPosiStageNetThread::LogMessage(const QString& aText) {
    // On the owning thread the callback is called directly, and FCallBack is tested each time
    // because the destructor clears it.
    if (QThread::currentThread() == thread()) {
        if (FCallBack) {
            FCallBack->LogMessage(aText);
        }
        return;
    }
    // Dropped when this object is freed first; the destructor delivers what is queued.
    qel::QueueCall(this, [this, aText] {
        if (FCallBack) {
            FCallBack->LogMessage(aText);
        }
    });
}
