/*
 * Sends the live course of one agility run over UDP as CRLF-ended text lines, along with finished
 * runs and obstacle flights, and copies each line to a file logger. Execute runs a loop of passes
 * on the thread. Under FPassLock, each pass picks the running test with the most crossings over
 * all transponders, and queues lines for grid times not yet sent, for finished tests and for new
 * flights; the queue is sent after the lock is released. The dataset's deleting and stop notices
 * clear FContinueWriting and wake the loop, and deleting also waits on FPassLock before it clears
 * FDataset. FActiveRun carries the followed run and its last sent grid time from pass to pass.
 */
#include "outbound/feeds/scg_connection_thread.h"

#include <pthread.h>
#include <QHostAddress>
#include <QUdpSocket>
#include <algorithm>
#include <chrono>
#include <limits>

#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "analysis/sport/equestrian_info.h"
#include "database/agility/agility_runs.h"
#include "foundation/logging/file_logger.h"
#include "foundation/system/relative_paths.h"
#include "model/dataset/dataset.h"
#include "model/dataset/dataset_signals_adapter.h"
#include "model/field/field.h"
#include "model/transponder/field_records.h"
#include "model/transponder/transponder_data.h"
#include "outbound/streams/posistagenet_thread.h"
#include "platform/crash_reporter.h"
#include "platform/exception.h"
#include "platform/thread_name.h"
#include "shared/socket_errors.h"

namespace {

// Prefix of every log line and the name given to crash reports.
const QString kScgExecute = QStringLiteral("TqelSCGConnectionThread.Execute");

// The program's own Exception type gives its text through Message(); for any other exception,
// what() is read as UTF-8.
QString ScgFailureText(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromUtf8(anException.what());
}

// The grid time at or before aTimeMS.
int32_t ScgGridFloor(int32_t aTimeMS) {
    const int32_t grid = TqelSCGConnectionThread::kGridMS;
    // Integer division truncates toward zero, so negative times are floored by hand: with a grid
    // of 100, 150 gives 100, and -150 gives (150+99)/100*100 = 200, negated to -200.
    return aTimeMS >= 0 ? aTimeMS / grid * grid : -((-aTimeMS + grid - 1) / grid * grid);
}

// The GPS point of a pitch position; 0, 0 without a field.
RqelGPSPosition ScgGPSPoint(const TqelField* aField, const RqelCalculatedPosition& aPos) {
    return aField ? aField->calcGPSPosition(aPos) : RqelGPSPosition();
}

// The default readers, each calling the transponder's own method; SendGrid reads positions,
// speeds, distances and the live update time only through FReaders.
TqelSCGConnectionThread::TransponderReaders ScgOwnReaders() {
    TqelSCGConnectionThread::TransponderReaders readers;
    readers.LiveUpdateTime = [](TqelTransponderData& aTp) { return aTp.LiveUpdateTimestamp(); };
    readers.Position = [](TqelTransponderData& aTp, int32_t aTimeMS) {
        return aTp.IndexPosition(aTimeMS);
    };
    readers.Speed = [](TqelTransponderData& aTp, int32_t aTimeMS) {
        return aTp.indexSpeed(aTimeMS);
    };
    readers.Distance = [](TqelTransponderData& aTp, int32_t aFromMS, int32_t aToMS) {
        return aTp.calcDistance(aFromMS, aToMS);
    };
    return readers;
}

}  // namespace

TqelSCGConnectionThread::TqelSCGConnectionThread(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                                                 const QString& aDestinationAddress,
                                                 const QString& aLocalAddress, int32_t aPort)
    : FOnLogMessage(std::move(aLog)),
      FDestination(aDestinationAddress),
      FLocal(aLocalAddress),
      FPort(aPort),
      FReaders(ScgOwnReaders()),
      FDataset(aDataset) {
    // Both notices are routed to the handlers below, which end the loop.
    FDatasetSignals = std::make_unique<TqelDatasetSignals>(aDataset);
    FDatasetSignals->setOnDeleting([this](TNotifyVaruza*) { DatasetDeleting(); });
    FDatasetSignals->setOnStopRecording([this](TNotifyVaruza*) { DatasetStopRecording(); });
    FDataLogger = std::make_unique<TqelFileLogger>();
    FDataLogger->setName(QStringLiteral("SCGThread"));
    try {
        FDataLogger->setFilename(qel::ExecutableFolder() + QStringLiteral("/SCGData.log"));
    } catch (const std::exception& e) {
        // The lines still go out, only unlogged.
        LogMessage(QStringLiteral("TqelSCGConnectionThread.Create: ") + ScgFailureText(e));
    }
    FChosenCrossings.reserve(64);
    FBadFlights.reserve(8);
    FQueued.reserve(4096);
    FQueuedLines.reserve(64);
}

// The flag and the interruption request end the loop, and the wake cuts a pause short. wait()
// returns only once Execute has left, so the signals and the logger it uses are released after
// that.
TqelSCGConnectionThread::~TqelSCGConnectionThread() {
    FContinueWriting = false;
    requestInterruption();
    Wake();
    wait();
    FDatasetSignals.reset();
    FDataLogger.reset();
}

// Read under FPassLock, so a deleting notice cannot clear the pointer halfway; it is null after
// that notice.
TqelDataset* TqelSCGConnectionThread::DataSet() const {
    std::lock_guard lock(FPassLock);
    return FDataset;
}

// The flag and the wake come before the lock, so a pausing loop ends as soon as the pass in
// progress lets go.
void TqelSCGConnectionThread::DatasetDeleting() {
    FContinueWriting = false;
    Wake();
    // Waits for a pass in progress; no pass reads the dataset after this.
    std::lock_guard lock(FPassLock);
    FDataset = nullptr;
}

void TqelSCGConnectionThread::DatasetStopRecording() {
    FContinueWriting = false;
    Wake();
}

void TqelSCGConnectionThread::run() {
    // The debugger's name; a name the system refuses is of no consequence.
    pthread_setname_np(pthread_self(), qel::ThreadName(QStringLiteral("SCGThread")).constData());
    Execute();
}

void TqelSCGConnectionThread::Execute() {
    {
        std::lock_guard lock(FPassLock);
        // The starting state only; every pass checks again in SendRunPositions.
        FContinueWriting = FDataset && FDataset->Recording();
    }
    LogMessage(kScgExecute + QStringLiteral(": started"));
    // Made here so that it belongs to this thread; unconnected, so that a receiver that is not
    // listening causes no error.
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(FLocal), 0)) {
        // The system then chooses the local address for the first datagram.
        LogFailure(QStringLiteral("Cannot bind to \"%1\": %2").arg(FLocal, socket.errorString()));
    }
    qel::PSNSender sender(socket, FDestination, static_cast<uint16_t>(FPort));
    // A failure ends only its pass, and the loop goes on. LogFailure is true only when the text
    // differs from the last one, so a crash report goes out only when the failure text changes,
    // not on every pass.
    FLoop.Run([] { return std::chrono::milliseconds(kUpdateIntervalMS); },
              [this] { return Stopping(); },
              [&] {
                  try {
                      RunPass(sender);
                  } catch (const std::exception& e) {
                      if (LogFailure(ScgFailureText(e))) {
                          qel::CrashReporter::Report(e, kScgExecute);
                      }
                  } catch (...) {
                      if (LogFailure(QStringLiteral("Unknown exception"))) {
                          qel::CrashReporter::ReportUnknown(kScgExecute);
                      }
                  }
              });
    LogMessage(kScgExecute + QStringLiteral(": Finished"));
}

// The buffers are emptied here because a failed send leaves them filled.
void TqelSCGConnectionThread::RunPass(qel::PSNSender& aSender) {
    FQueued.clear();
    FQueuedLines.clear();
    FBadFlights.clear();
    bool recording = false;
    try {
        recording = SendRunPositions();
    } catch (...) {
        // What was built before the failure still goes out.
        SendQueued(aSender);
        throw;
    }
    SendQueued(aSender);
    for (const int32_t crossing : FBadFlights) {
        LogMessage(kScgExecute +
                   QStringLiteral(": flight of crossing %1 skipped, the run has no such crossing")
                       .arg(crossing));
    }
    // No dataset or no recording ends the loop through FContinueWriting.
    if (!recording) {
        FContinueWriting = false;
    }
}

// Holds FPassLock over the whole read of the dataset, so a deleting notice waits for the pass. The
// choice is rebuilt every pass. Transponders are visited in list order, the first running test met
// is kept, and it is replaced only by one with strictly more crossings: with runs of 2, 2 and 3
// crossings the third wins, and with 2, 2 and 2 the first stays.
bool TqelSCGConnectionThread::SendRunPositions() {
    std::lock_guard lock(FPassLock);
    if (!FDataset || !FDataset->Recording()) {
        return false;
    }
    FChosen = nullptr;
    FChosenTransponder = nullptr;
    FChosenCalculation = nullptr;
    const qel::TransponderList& transponders = FDataset->Transponders();
    const int32_t count = transponders.Count();
    for (int32_t i = 0; i < count; ++i) {
        TqelTransponderData* transponder = transponders.At(i);
        TqelCalculation* calculation = transponder ? transponder->Calculation() : nullptr;
        if (calculation && calculation->AgilityInfo()) {
            ChooseAndSendFinished(*transponder, *calculation);
        }
    }
    if (!FChosen) {
        return true;
    }
    // A new run, or the same run entered again, restarts the grid at the floor of its entry: an
    // entry at 1250 with a grid of 100 gives 1200, so the first line is for 1300.
    if (FChosen != FActiveRun.AgilityTest || FChosenEntryMS != FActiveRun.EntryInMS) {
        FActiveRun.AgilityTest = FChosen;
        FActiveRun.EntryInMS = FChosenEntryMS;
        FActiveRun.LastSendTimestamp = ScgGridFloor(FChosenEntryMS);
    }
    SendGrid(*FChosenTransponder);
    SendObstacleLines(*FChosenTransponder, *FChosenCalculation);
    return true;
}

// The crossings of the chosen run are copied out, because SendGrid reads them after the
// calculation's lock is released.
void TqelSCGConnectionThread::ChooseAndSendFinished(TqelTransponderData& aTransponder,
                                                    TqelCalculation& aCalculation) {
    bool finishedSent = false;
    {
        std::lock_guard lock(aCalculation.ResultLock());
        const TqelAgilityInfo& info = *aCalculation.AgilityInfo();
        for (int32_t c = 0; c < info.Count(); ++c) {
            const TqelAgilityCalc& agility = *info.GetItem(c);
            for (const auto& running : agility.RunningTests()) {
                const int32_t crossings = static_cast<int32_t>(running->Crossings().size());
                if (FChosen && crossings <= static_cast<int32_t>(FChosenCrossings.size())) {
                    continue;
                }
                FChosen = running.get();
                FChosenTransponder = &aTransponder;
                FChosenCalculation = &aCalculation;
                FChosenEntryMS = running->EntryInMS();
                FChosenCrossings.clear();
                for (const auto& crossing : running->Crossings()) {
                    FChosenCrossings.emplace_back(crossing->CrossingInMS(), crossing->DistanceM());
                }
            }
            for (const auto& finished : agility.AgilityTests()) {
                // IsSended counts the lines already sent for this finished run; each pass sends
                // one more until it reaches kFinishedSends.
                if (finished->IsSended() >= kFinishedSends) {
                    continue;
                }
                // A finished run is reported at the course's last position and speed, and its
                // whole elapsed time also stands as the crossing time.
                const RqelCalculatedPosition& last = agility.LastPos();
                const RqelGPSPosition gps = ScgGPSPoint(FDataset->Field(), last);
                qel::ScgPositionValues line;
                line.AntennaID = aTransponder.Antenna1ID();
                line.XinM = last.XinM;
                line.YinM = last.YinM;
                line.Latitude = gps.Latitude();
                line.Longitude = gps.Longitude();
                line.DistanceM = finished->DistanceM();
                line.SpeedMS = agility.LastSpeedMS();
                line.Gallops =
                    aTransponder.calcNumberGallops(finished->EntryInMS(), finished->ExitInMS());
                line.ElapsedMS = finished->ExitInMS() - finished->EntryInMS();
                line.CrossingMS = line.ElapsedMS;
                line.Crossings = static_cast<int32_t>(finished->Crossings().size());
                line.CrossingDistanceM = finished->DistanceM();
                QueuePositionLine(line);
                finished->setIsSended(finished->IsSended() + 1);
                finishedSent = true;
            }
        }
    }
    if (!finishedSent) {
        return;
    }
    // A finished run ends the following of any run, and its athlete's other runs.
    FChosen = nullptr;
    FChosenTransponder = nullptr;
    FChosenCalculation = nullptr;
    FChosenCrossings.clear();
    // Only this calculation's running tests are dropped. With FChosen cleared, a later transponder
    // in this pass can still be chosen, whatever its crossing count.
    DropRunningTests(aCalculation);
}

void TqelSCGConnectionThread::DropRunningTests(TqelCalculation& aCalculation) {
    {
        std::lock_guard lock(aCalculation.ResultLock());
        const TqelAgilityInfo& info = *aCalculation.AgilityInfo();
        // The last first, over all of the rider's courses.
        for (int32_t c = info.Count(); c-- > 0;) {
            TqelAgilityCalc& agility = *info.GetItem(c);
            // Counting down keeps the lower indices valid should marking take a test out of the
            // list.
            for (size_t r = agility.RunningTests().size(); r-- > 0;) {
                agility.MarkTestAsInvalid(agility.RunningTests()[r].get());
            }
        }
    }
    // The deleting notices go out without the calculation's lock, in the same order.
    for (int32_t c = std::numeric_limits<int32_t>::max();;) {
        TqelAgilityCalc* agility = nullptr;
        {
            std::lock_guard lock(aCalculation.ResultLock());
            const TqelAgilityInfo& info = *aCalculation.AgilityInfo();
            c = std::min(c, info.Count()) - 1;
            if (c < 0) {
                return;
            }
            agility = info.GetItem(c);
        }
        agility->RunPendingCalls();
    }
}

// One position line goes out for each grid time after the last one sent and before the live update
// time, so a time is sent only once its data is there. The crossing time is the last copied
// crossing minus the entry, and the distance is the sum of all the copied crossings' distances.
void TqelSCGConnectionThread::SendGrid(TqelTransponderData& aTransponder) {
    const int32_t liveUpdate = FReaders.LiveUpdateTime(aTransponder);
    const int32_t crossings = static_cast<int32_t>(FChosenCrossings.size());
    const int32_t crossingMS = crossings ? FChosenCrossings.back().first - FChosenEntryMS : 0;
    double crossingDistance = 0;
    for (const CrossingCopy& crossing : FChosenCrossings) {
        crossingDistance += crossing.second;
    }
    const TqelField* field = FDataset->Field();
    // A 64-bit counter, so that stepping past the last time cannot overflow 32 bits.
    for (int64_t q = int64_t{FActiveRun.LastSendTimestamp} / kGridMS * kGridMS + kGridMS;
         q < liveUpdate; q += kGridMS) {
        const auto time = static_cast<int32_t>(q);
        const RqelCalculatedPosition pos = FReaders.Position(aTransponder, time);
        // A time off the field sends nothing but still advances LastSendTimestamp, so it is not
        // tried again.
        if (pos.OnField) {
            const RqelGPSPosition gps = ScgGPSPoint(field, pos);
            qel::ScgPositionValues line;
            line.AntennaID = aTransponder.Antenna1ID();
            line.XinM = pos.XinM;
            line.YinM = pos.YinM;
            line.Latitude = gps.Latitude();
            line.Longitude = gps.Longitude();
            line.DistanceM = FReaders.Distance(aTransponder, FChosenEntryMS, time);
            line.SpeedMS = FReaders.Speed(aTransponder, time);
            line.Gallops = aTransponder.calcNumberGallops(FChosenEntryMS, time);
            line.ElapsedMS = time - FChosenEntryMS;
            line.CrossingMS = crossingMS;
            line.Crossings = crossings;
            line.CrossingDistanceM = crossingDistance;
            QueuePositionLine(line);
        }
        FActiveRun.LastSendTimestamp = time;
    }
}

// Flights and gallops are counted in list order from the entry, so each flight line carries its
// ordinal and the gallops listed before it.
void TqelSCGConnectionThread::SendObstacleLines(TqelTransponderData& aTransponder,
                                                TqelCalculation& aCalculation) {
    std::lock_guard lock(aCalculation.ResultLock());
    const TqelEquestrianInfo* equestrian = aCalculation.EquestrianInfo();
    if (!equestrian) {
        return;
    }
    // The crossings as they are now: a step since the choice may have added the flight's.
    const TqeldbAgilityTest* run = nullptr;
    const TqelAgilityInfo& info = *aCalculation.AgilityInfo();
    // The chosen run may now sit among the running or the finished tests; the search stops after
    // the course where it is found.
    for (int32_t c = 0; c < info.Count() && !run; ++c) {
        const TqelAgilityCalc& agility = *info.GetItem(c);
        for (const auto& candidate : agility.RunningTests()) {
            run = candidate.get() == FChosen ? candidate.get() : run;
        }
        for (const auto& candidate : agility.AgilityTests()) {
            run = candidate.get() == FChosen ? candidate.get() : run;
        }
    }
    if (!run) {
        return;
    }
    const auto& crossings = run->Crossings();
    const int32_t entry = run->EntryInMS();
    int32_t gallops = 0;
    int32_t flights = 0;
    for (const auto& item : equestrian->List()) {
        if (item->EndTimeInMS() <= entry) {
            continue;
        }
        if (item->DataType() == imtGallop) {
            ++gallops;
            continue;
        }
        if (item->DataType() != imtFlight) {
            continue;
        }
        ++flights;
        if (item->IsSended() != 0) {
            continue;
        }
        const int32_t n = item->CrossingNr();
        // Marked as sent before its number is checked, so a flight naming a missing crossing is
        // reported once and then ignored.
        item->setIsSended(1);
        if (n < 1 || n > static_cast<int32_t>(crossings.size())) {
            FBadFlights.push_back(n);
            continue;
        }
        qel::ScgObstacleValues line;
        line.AntennaID = aTransponder.Antenna1ID();
        line.Flight = flights;
        // CrossingNr counts from 1. For n = 2, the time is the second crossing's minus the entry,
        // and the distances of the first two crossings, say 10.0 and 12.5, add 22.5 m.
        line.CrossingMS = crossings[n - 1]->CrossingInMS() - entry;
        for (int32_t k = 0; k < n; ++k) {
            line.DistanceM += crossings[k]->DistanceM();
        }
        line.Gallops = gallops;
        line.DistanceToJump = item->DistanceToJumpMM();
        QueueObstacleLine(line);
    }
}

void TqelSCGConnectionThread::QueuePositionLine(const qel::ScgPositionValues& aValues) {
    QueueLine(qel::WriteScgPositionLine(FLine, aValues));
}

void TqelSCGConnectionThread::QueueObstacleLine(const qel::ScgObstacleValues& aValues) {
    QueueLine(qel::WriteScgObstacleLine(FLine, aValues));
}

// The writers fill FLine and return its length, so each line is copied out before the next one
// reuses FLine. Offsets rather than pointers are kept, because they stay valid when FQueued grows.
void TqelSCGConnectionThread::QueueLine(qsizetype aLength) {
    const size_t start = FQueued.size();
    FQueued.append(FLine, static_cast<size_t>(aLength));
    FQueued.append("\r\n", 2);
    FQueuedLines.emplace_back(start, static_cast<size_t>(aLength));
}

// Each line goes out as its own datagram with its CRLF and is logged without it.
void TqelSCGConnectionThread::SendQueued(qel::PSNSender& aSender) {
    // The lines are ASCII, so their Windows-1252 bytes are the characters as they stand.
    for (const auto& [start, length] : FQueuedLines) {
        const char* line = FQueued.data() + start;
        // Checked before each send, because the sender was given the port cast to 16 bits. A bad
        // port fails the pass at its first line, and the queue is left for the next pass to clear;
        // an empty queue checks nothing.
        if (FPort < 1 || FPort > 65535) {
            throw ESocketException(QStringLiteral("No UDP port: %1").arg(FPort));
        }
        aSender.Send(QByteArrayView(line, static_cast<qsizetype>(length + 2)));
        if (FDataLogger) {
            FDataLogger->Add(QString::fromLatin1(line, static_cast<qsizetype>(length)));
        }
    }
    FQueued.clear();
    FQueuedLines.clear();
}

// Text is dropped when no log event was given.
void TqelSCGConnectionThread::LogMessage(const QString& aText) const {
    if (FOnLogMessage) {
        FOnLogMessage(aText);
    }
}

// Only the last text is remembered, so A, A, B, A logs A, B, A.
bool TqelSCGConnectionThread::LogFailure(const QString& aText) {
    if (aText == FLastException) {
        return false;
    }
    FLastException = aText;
    LogMessage(kScgExecute + QStringLiteral(": ") + aText);
    return true;
}
