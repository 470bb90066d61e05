#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/logging/queue_shards.h"

enum TlpmLogLevel : uint8_t { llOff, llMinimal, llNormal, llDetails, llVerbose };

enum TlpmLogCategory : uint8_t { lcSys, lcLog, lcErr, lcBug, lcFat };

using TlpmLogEvent =
    std::function<void(TlpmLogLevel aLevel, TlpmLogCategory aCategory, const QString& aMessage)>;

// The framework log of the socket layer: stamps each line with the time and a category tag and
// keeps it; once started with a file name, a writer thread of its own appends the kept lines to
// an hourly file ("lpm.log" -> "lpm_2020-08-14_1400-1459.log") every FlushInterval ms, and at
// once when more than kMaxKeptLines are kept. So a caller only formats its line and appends it.
//
// Messages are logged as given: callers format them first, so a "%" in a text is never taken
// for a format. Without a file name (or while it cannot be written) only the newest
// kMaxKeptLines lines are kept.
//
// Threads: log and its shorthands, Flush, Level and KeptLines may be called from any thread; OnLog
// runs on the caller's thread and is set before logging starts. start, stop, setFlushInterval
// and the destructor belong to one controlling thread.
// A caller appends its line to the queue shard of its thread under that shard's lock alone, so
// callers never wait for each other nor for the writer; each line carries a number from one
// counter, by which the shards' lines are merged back into the order they were logged whenever
// the kept lines are read, trimmed or written. FLock guards FFileName, FLogText and FLineSizes
// (the lines merged from the shards, oldest first) and the merge buffers; it is taken before a
// shard's lock. FWakeLock guards FFlushInterval, FIntervalChanged and FStopping. FWriteLock lets
// one pass (take, write, keep back on failure) run at a time, so the file gets the lines in their
// order, and guards the spare room a pass hands on; it is taken before FLock.
class TlpmLogger {
public:
    static constexpr int kMaxKeptLines = 10000;
    // While a file is set, lines beyond this many waiting for the writer are dropped, oldest
    // first, so a stalled disk cannot take all memory.
    static constexpr int kMaxWaitingLines = 100 * kMaxKeptLines;

    TlpmLogger();
    // Stops the writer and writes what is still kept.
    ~TlpmLogger();
    TlpmLogger(const TlpmLogger&) = delete;
    TlpmLogger& operator=(const TlpmLogger&) = delete;

    // Keeps a line when aLevel is not above Level. Never raises: a line that cannot be made is
    // lost.
    void log(TlpmLogCategory aCategory, TlpmLogLevel aLevel, const QString& aMessage);
    // At llMinimal with category lcBug / lcErr / lcFat.
    void bug(const QString& aMessage);
    void error(const QString& aMessage);
    // Also writes the kept lines and asks the application to quit.
    void fatal(const QString& aMessage);
    // At lcSys, llNormal.
    void LogMessage(const QString& aMessage);

    // Sets the base file name and starts the writer.
    void start(const QString& aFileName);
    // Writes the kept lines, stops the writer and clears the file name.
    void stop();
    // Writes the kept lines now, on the calling thread; returns once they are in the file (or
    // kept back because it cannot be written).
    void Flush();

    TlpmLogLevel Level() const { return FLevel; }
    void setLevel(TlpmLogLevel aValue) { FLevel = aValue; }
    int FlushInterval() const;
    void setFlushInterval(int aValue);

    // The kept lines, each ending in CRLF, as the next flush would write them.
    QString KeptLines() const;
    // The file the lines kept now would go to: the base name with "_yyyy-mm-dd_hh00-hh59"
    // before its extension, for the current hour. Empty without a file name.
    QString HourlyFileName() const;

    TlpmLogEvent OnLog;
    // How fatal asks the application to quit; a queued QCoreApplication::exit(1) unless replaced.
    std::function<void()> OnTerminate;

private:
    static constexpr size_t kQueueShards = 8;

    void WriteKeptLines();
    void Execute();
    void StopWriter();
    void WakeWriter();
    // The lines kept, counted up to the line numbered aNumber.
    size_t KeptUpTo(uint64_t aNumber) const;
    // Called with FLock held.
    void MergeShards() const;
    void DropOldestLines(size_t aCount);
    size_t LinesNotKept() const;
    // Trims the kept lines as the file name asks, after merging the shards.
    void TrimKeptLines();

    std::atomic<TlpmLogLevel> FLevel{llNormal};

    // A logged line in its shard's text: its length with the CRLF and its number.
    struct QueuedLine {
        qsizetype Size;
        uint64_t Number;
    };
    // A shard's lines: their text in blocks that never move and their sizes and numbers in a
    // deque, so that appending never moves what the shard holds.
    struct ShardLines {
        // Empties the shard, keeping the text's room.
        void Clear();

        qel::QueueTextBlocks Text;
        std::deque<QueuedLine> Lines;
    };
    // Where the lines wait is no part of what the logger holds: readers merge them.
    mutable qel::QueueShards<ShardLines, kQueueShards> FShards;
    // The next line's number, and how many lines were written or dropped: the difference is
    // what is kept. Each on a cache line of its own, as every caller counts on the first.
    alignas(64) std::atomic<uint64_t> FNextNumber{0};
    alignas(64) mutable std::atomic<uint64_t> FLinesGone{0};
    // FFileName is set.
    std::atomic<bool> FHasFile{false};

    mutable std::mutex FLock;
    QString FFileName;
    // The kept lines merged from the shards, each with its CRLF, in one text, so that the writer
    // takes them whole and frees one block rather than a string per line that the callers
    // allocated.
    mutable QString FLogText;
    mutable std::vector<qsizetype> FLineSizes;
    // The shards' lines swapped out for merging; they keep their room and go back to the shards.
    mutable std::array<ShardLines, kQueueShards> FMerging;

    mutable std::mutex FWakeLock;
    qel::QueueWriterWake FWakeSignal;
    int FFlushInterval = 5000;
    // The kept lines passed kMaxKeptLines: the writer writes at once.
    std::atomic<bool> FOverflow{false};
    bool FIntervalChanged = false;
    bool FStopping = false;

    std::mutex FWriteLock;
    // Emptied text and sizes of the last pass written, with their room; guarded by FWriteLock.
    static constexpr size_t kKeptRoomLines = 4 * kMaxKeptLines;
    QString FSpareText;
    std::vector<qsizetype> FSpareSizes;
    // Made by start, so a logger that is never started owns no thread.
    std::thread FWriter;
};
// The process-wide framework log.
TlpmLogger& Logger();
