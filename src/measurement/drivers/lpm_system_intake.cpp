#include "measurement/drivers/lpm_system.h"

#include <QElapsedTimer>
#include <algorithm>

#include "foundation/net/datagram_socket.h"
#include "foundation/net/udp_datagram.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/drivers/lpm_file_logger.h"
#include "platform/exception.h"
#include "platform/held_clock_reading.h"
#include "platform/queued_call.h"

// --- Data socket ---

void TqelLPMSystem::OpenDataSocket() {
    if (FLPMDataSocket->IsOpen() || !Field()) {
        return;
    }
    const int32_t port = Field()->UDPListenPort();
    if (port >= 0 && port <= 0xFFFF && FLPMDataSocket->Bind(static_cast<uint16_t>(port))) {
        FDataSocketError.clear();
        PrepareDataSocket();
        return;
    }
    const QString why = port >= 0 && port <= 0xFFFF ? FLPMDataSocket->ErrorText()
                                                    : QStringLiteral("no valid port number");
    const QString text =
        QStringLiteral("LPM data port %1 (UDP) could not be opened: %2").arg(port).arg(why);
    if (text != FDataSocketError) {
        FDataSocketError = text;
        ErrorMessage(0, text);
    }
}

void TqelLPMSystem::PrepareDataSocket() {
    // The system's default buffer holds a fraction of a second of a busy pitch: a busy main
    // thread would lose positions.
    const int64_t granted = qel::RequestReceiveBuffer(*FLPMDataSocket, kLPMReceiveBufferBytes);
    if (granted != FReceiveBufferLogged) {
        FReceiveBufferLogged = granted;
        QString text = QStringLiteral(
                           "LPM data port %1 (UDP): receive buffer of %2 bytes asked "
                           "for, %3 granted")
                           .arg(FLPMDataSocket->LocalPort())
                           .arg(kLPMReceiveBufferBytes)
                           .arg(granted);
        if (granted < kLPMReceiveBufferBytes) {
            text += QStringLiteral(" (less: the system caps it at net.core.rmem_max)");
        }
        LogMessage(text);
    }
    FSystemDropsSeen = 0;
    if (!qel::EnableDropCount(*FLPMDataSocket)) {
        LogMessage(QStringLiteral("LPM data port: the system does not count dropped datagrams"));
    }
}

void TqelLPMSystem::NoteSystemDrops(uint32_t aDropCount) {
    // A running total that wraps at 2^32; a smaller value is an older datagram's.
    const uint32_t fresh = aDropCount - FSystemDropsSeen;
    if (fresh == 0 || fresh > static_cast<uint32_t>(INT32_MAX)) {
        return;
    }
    FSystemDropsSeen = aDropCount;
    FDroppedDatagrams += static_cast<int32_t>(fresh);
    FDropsToLog += fresh;
}

uint16_t TqelLPMSystem::DataPort() const {
    return FLPMDataSocket->LocalPort();
}

// --- Position data ---

void TqelLPMSystem::LPMDataAvailable() {
    // A callback that lets messages run must not reach here again while a record of the
    // buffer is in use; the outer pass reads what arrived meanwhile.
    qel::ReentryGuard guard(FInDataAvailable);
    if (!guard.Entered()) {
        // The socket would report at every turn while the outer pass waits.
        FLPMDataSocket->PauseReports();
        return;
    }
    // The owner may let go of the driver inside a callback: it is freed after the pass, which
    // then reads nothing more.
    const WaitScope pass(*this);
    try {
        int64_t read = 0;
        uint32_t sender = 0;
        uint32_t systemDrops = 0;
        // The socket reports at every turn while datagrams wait: a pass takes some and leaves
        // the rest to the next turn, whatever took datagrams before it. Each is read straight
        // behind a remainder; the records of one datagram arrived together and take one
        // reading of the clock.
        QElapsedTimer passTime;
        passTime.start();
        int32_t datagrams = 0;
        const auto mayRead = [&] {
            return !Released() && datagrams < FDatagramsPerPass && !passTime.hasExpired(kLPMPassMs);
        };
        while (mayRead() && FLPMReceiver->Receive(FLPMBuffer.WritePosition(), FLPMBuffer.Room(),
                                                  read, sender, &systemDrops)) {
            ++datagrams;
            const qel::HeldClockReading clockOfTheDatagram;
            NoteSystemDrops(systemDrops);
            if (FLPMDataSize <= 0) {
                continue;
            }
            const int64_t step = qel::LPMRecordStep(read, FLPMDataSize);
            if (read % FLPMDataSize != 0) {
                ++FPacketLengthDifferent;
            }
            // A remainder waits only for the rest of its record from its own sender.
            if (FLPMBuffer.Received(read, sender, FLPMReceiver->Overflow(), step)) {
                ++FNotWholePackedReaded;
            }
            const bool fromServer = sender == FLPMAddr;
            while (const uint8_t* record = FLPMBuffer.Next(step)) {
                const bool ok = processLPMRecord(record, static_cast<int32_t>(step));
                if (ok && fromServer) {
                    WriteRawRecord(record, step);
                    if (FLPMDataSize == qel::kLPMLongRecord && step >= qel::kLPMLongRecord) {
                        ProcessBaseStationBlock(record);
                    }
                }
                if (!ok && read == FLPMDataSize) {
                    FLPMBuffer.ConsumeAll();
                } else {
                    FLPMBuffer.Consume(step);
                }
            }
            if (FLPMBuffer.Finish()) {
                ++FNotWholePackedReaded;
            }
        }
        if (Released()) {
            return;
        }
        LogSystemDrops();
    } catch (...) {
        // Nothing leaves the socket event; a record's own failure is logged where it happens.
    }
    // Reports paused by a call refused during this pass.
    FLPMDataSocket->ResumeReports();
}

void TqelLPMSystem::LogSystemDrops() {
    if (FDropsToLog == 0) {
        return;
    }
    LogMessage(QStringLiteral("LPM data: the system dropped %1 datagrams, its receive buffer was "
                              "full (%2 since the start)")
                   .arg(FDropsToLog)
                   .arg(FDroppedDatagrams));
    FDropsToLog = 0;
}

void TqelLPMSystem::WriteRawRecord(const uint8_t* aRecord, int64_t aLength) {
    if (aLength >= FLPMDataSize) {
        FLPMDataLogger->WriteLPMData(aRecord, FLPMDataSize);
        return;
    }
    // A shorter record in a file of longer ones is filled up with zeros, so that the records
    // after it stay where a reader looks for them.
    static constexpr uint8_t kZeros[qel::kLPMDebugRecord] = {};
    FLPMDataLogger->WriteLPMData(aRecord, aLength);
    FLPMDataLogger->WriteLPMData(kZeros,
                                 std::min<int64_t>(FLPMDataSize - aLength, qel::kLPMDebugRecord));
}

bool TqelLPMSystem::processLPMRecord(const uint8_t* aRecord, int32_t aSize) {
    try {
        const uint32_t t = qel::LPMRecordTimeMS(aRecord);
        FLPMTime.Note(t, FFirstMeasurementTimestampMS);
        qel::LPMDecodeContext context;
        context.TimeStampInMS = FLPMTime.ToDateTimestamp(t, FFirstMeasurementTimestampMS);
        context.AccelTimeMS = FLPMTime.LastTimeStampInMS();
        context.Transponder3D = FConfig.LPMTransponder3D();
        context.TransponderHeightinMM = FConfig.TransponderHeightinMM();
        RqelPositionRec position;
        qel::DecodeLPMRecord(aRecord, aSize, context, position);
        if (CallBack()) {
            CallBack()->positionReceived(this, position);
        }
        return true;
    } catch (const std::exception& e) {
        ++FReceivingError;
        LogMessage(
            QStringLiteral("Problem in processLPMRecord: (%1)").arg(qel::DescribeException(e)));
    } catch (...) {
        ++FReceivingError;
        LogMessage(QStringLiteral("Problem in processLPMRecord: (unknown exception)"));
    }
    return false;
}

void TqelLPMSystem::ProcessBaseStationBlock(const uint8_t* aRecord) {
    // Signal levels come with the records that are no valid position.
    if (qel::LPMRecordState(aRecord) == 0) {
        return;
    }
    for (int32_t i = 0; i < qel::kLPMBaseStationEntries; ++i) {
        const uint8_t* entry =
            aRecord + qel::kLPMBaseStationBlock + i * qel::kLPMBaseStationEntrySize;
        BaseStationDBValue(entry[0], entry[3]);
    }
}
