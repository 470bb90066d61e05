#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/position_records.h"
#include "foundation/shared_enums.h"
#include "foundation/system/pass_loop.h"
#include "outbound/feeds/scg_lines.h"

class TqelCalculation;
class TqelDataset;
class TqelDatasetSignals;
class TqelFileLogger;
class TqelTransponderData;
class TqeldbAgilityTest;

namespace qel {
class PSNSender;
}  // namespace qel

// The run the SCG feed follows: its agility test (compared only, never read through this
// pointer) and how far the 100 ms grid of its position lines went, in ms of the dataset.
struct TqelRunningDataRecord {
    const TqeldbAgilityTest* AgilityTest = nullptr;
    int32_t EntryInMS = 0;
    int32_t LastSendTimestamp = 0;
};

// Sends the live course of an agility run (a horse's round) to the SCG receiver as text lines
// over UDP, one line per datagram with CR LF: every 10 ms a pass sends the position lines of the
// run with the most crossings on a 100 ms grid up to the transponder's live-update time, each
// finished run ten times, one pass apart, and an obstacle line per jump of the followed run.
// Every sent line also goes, without CR LF, to "SCGData.log" in the executable's folder.
//
// Threads: made, started and freed on the main thread, which also receives the dataset's
// notices. The passes run on the feed's own thread, which owns the socket, the followed run and
// the line buffers. FPassLock guards FDataset: a pass reads the dataset only while it holds it,
// and the deleting notice takes it before it clears FDataset. The analyses are read and their
// IsSended counters written under each calculation's ResultLock(); lines are built there but sent
// and logged after it is let go, and running tests are dropped under it with their notices going
// out after it. FContinueWriting is atomic; the pause is FLoop's (any thread wakes it). The log
// event is set at construction and may be called on any thread; the dataset's own log handler is
// never touched here.
class TqelSCGConnectionThread : public QThread {
public:
    // What a pass reads of a transponder beyond its analyses: the transponder's own readers
    // unless a test or benchmark sets others before the start.
    struct TransponderReaders {
        std::function<int32_t(TqelTransponderData&)> LiveUpdateTime;
        std::function<RqelCalculatedPosition(TqelTransponderData&, int32_t aTimeMS)> Position;
        std::function<double(TqelTransponderData&, int32_t aTimeMS)> Speed;
        std::function<double(TqelTransponderData&, int32_t aFromMS, int32_t aToMS)> Distance;
    };

    static constexpr int32_t kUpdateIntervalMS = 10;
    static constexpr int32_t kGridMS = 100;
    // How often a finished run is sent.
    static constexpr int32_t kFinishedSends = 10;

    TqelSCGConnectionThread(TqelDataset* aDataset, TqelLogMessageEvent aLog,
                            const QString& aDestinationAddress, const QString& aLocalAddress,
                            int32_t aPort);
    // Requests interruption, wakes the pause and waits for the thread.
    ~TqelSCGConnectionThread() override;
    TqelSCGConnectionThread(const TqelSCGConnectionThread&) = delete;
    TqelSCGConnectionThread& operator=(const TqelSCGConnectionThread&) = delete;

    TqelDataset* DataSet() const;
    bool ContinueWriting() const { return FContinueWriting.load(); }
    const TqelRunningDataRecord& ActiveRun() const { return FActiveRun; }
    void setTransponderReaders(TransponderReaders aReaders) { FReaders = std::move(aReaders); }

    // The dataset's notices, main thread.
    void DatasetDeleting();
    void DatasetStopRecording();

    // One pass on the calling thread, with a socket of the caller (the thread's own one while
    // it runs): for tests and benchmarks, never while the thread runs.
    void RunPass(qel::PSNSender& aSender);

protected:
    void run() override;

private:
    // A copy of the followed run's crossings: crossing time and section distance.
    using CrossingCopy = std::pair<int32_t, double>;

    void Execute();
    // True when the pause was cut short.
    void Wake() { FLoop.Wake(); }
    bool Stopping() const { return !FContinueWriting.load() || isInterruptionRequested(); }
    // The pass under FPassLock; false when there is no recording dataset any more.
    bool SendRunPositions();
    // Step 1 for one transponder: chooses among its running runs and queues its finished ones.
    void ChooseAndSendFinished(TqelTransponderData& aTransponder, TqelCalculation& aCalculation);
    void DropRunningTests(TqelCalculation& aCalculation);
    void SendGrid(TqelTransponderData& aTransponder);
    void SendObstacleLines(TqelTransponderData& aTransponder, TqelCalculation& aCalculation);
    void QueuePositionLine(const qel::ScgPositionValues& aValues);
    void QueueObstacleLine(const qel::ScgObstacleValues& aValues);
    void QueueLine(qsizetype aLength);
    // Sends and logs the queued lines, emptying the queue.
    void SendQueued(qel::PSNSender& aSender);
    void LogMessage(const QString& aText) const;
    // Logs a failure once per change of its text: true when it was new.
    bool LogFailure(const QString& aText);

    const TqelLogMessageEvent FOnLogMessage;
    const QString FDestination;
    const QString FLocal;
    const int32_t FPort;
    std::unique_ptr<TqelDatasetSignals> FDatasetSignals;
    std::unique_ptr<TqelFileLogger> FDataLogger;
    TransponderReaders FReaders;
    std::atomic<bool> FContinueWriting{false};

    mutable std::mutex FPassLock;
    TqelDataset* FDataset = nullptr;

    // A stop's wake lasts, so that the loop ends without another pause.
    qel::PassLoop FLoop{qel::PassLoop::Order::PauseFirst, qel::PassLoop::WakeKept::Always};

    // Pass state of the feed thread.
    TqelRunningDataRecord FActiveRun;
    QString FLastException;
    // The running test chosen in this pass, with its transponder, calculation and copied values.
    const TqeldbAgilityTest* FChosen = nullptr;
    TqelTransponderData* FChosenTransponder = nullptr;
    TqelCalculation* FChosenCalculation = nullptr;
    int32_t FChosenEntryMS = 0;
    std::vector<CrossingCopy> FChosenCrossings;
    // Flights whose crossing number names no crossing of the run, logged after the lock.
    std::vector<int32_t> FBadFlights;
    // Lines of the pass, each followed by CR LF, sent after the locks are let go.
    std::string FQueued;
    std::vector<std::pair<size_t, size_t>> FQueuedLines;
    char FLine[qel::kScgLineCapacity];
};
