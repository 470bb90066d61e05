#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "foundation/logging/queue_shards.h"
#include "platform/binary_stream.h"

// Appends queued text lines to one file from a writer thread of its own, so that callers on any
// thread never wait for the disk. Lines are written in UTF-8 (people read them, in any language)
// with CRLF; each pass takes the whole queue, writes it and flushes it to the file once. The writer
// wakes at the latest every FUpdateInterval ms, at once after Flush.
//
// The file is written at its end and held under an exclusive lock while it is open, so a second
// logger on the same file is refused instead of overwriting this one's lines.
//
// The queue is split into shards, each thread adding to the one it was given: callers on several
// threads do not wait for each other, nor for one that the system stopped while it held a lock.
// A thread's lines keep their order; lines of different threads are written shard by shard. At
// most kMaxQueuedLines lines wait: past that (a disk that does not keep up at all) further lines
// are dropped and counted, and the file gets one line saying how many once the writer catches up.
//
// Threads: Add, Flush, Filename and Name may be called from any thread. Each shard's lock guards
// its lines and is held only to append one or to swap them all out. A caller copies its line's
// text into its shard's blocks, so that the writer frees nothing that a caller allocated. FLock
// guards the name and FFilename; an adder takes it only to name them in the backlog warning. The
// writer is woken and stopped without a lock. FStreamLock guards the file stream and the pass's
// lines; the writer holds it for a whole pass and setFilename while it swaps the file, so a change
// of file name never races with a write. FFilename is changed under both locks, FHasFile with it.
// Order: FStreamLock before FLock before a shard's lock.
class TqelFileLogger {
public:
    static constexpr size_t kQueueShards = 8;
    static constexpr size_t kMaxQueuedLines = 1000000;

    TqelFileLogger();
    // Stops the writer after one more pass, so lines added before are still written.
    ~TqelFileLogger();
    TqelFileLogger(const TqelFileLogger&) = delete;
    TqelFileLogger& operator=(const TqelFileLogger&) = delete;

    QString Filename() const;
    // Opens the file for appending (created when missing) and locks it. When that fails (a
    // file that another logger holds included) the file name becomes empty and EFOpenError /
    // EFCreateError is raised; lines are dropped until a file name is set again. Setting the
    // current name again does nothing. Waits for a running pass; the lines queued for the old
    // file are written to it first.
    void setFilename(const QString& aValue);

    QString Name() const;
    void setName(const QString& aValue);

    // Queues aText unless it is blank (only blanks and control characters) or no file is set.
    // The text is written as given, not trimmed.
    void Add(const QString& aText);
    // Wakes the writer so that the queue is written now.
    void Flush();

private:
    void Execute();
    void WritePass();
    // The queued lines to the open file; called with FStreamLock held.
    void WritePending();
    void WriteLines(uint64_t aDropped);
    bool WriteText(QStringView aText);
    void ClearWriting();
    void NameThread();

    // A shard's lines, each with its CRLF.
    struct ShardLines {
        qel::QueueTextBlocks Text;
        size_t Count = 0;
    };
    qel::QueueShards<ShardLines, kQueueShards> FShards;
    // Lines in the shards; lines dropped because kMaxQueuedLines were waiting.
    std::atomic<size_t> FQueued{0};
    std::atomic<uint64_t> FDropped{0};
    // Set by the adder that wakes the writer for a pass, cleared as the pass begins.
    std::atomic<bool> FWakeRequested{false};
    // The queue has grown past its warning size; cleared when it drains.
    std::atomic<bool> FQueueWarned{false};
    // FFilename is set: lines are taken.
    std::atomic<bool> FHasFile{false};

    mutable std::mutex FLock;
    QString FFilename;
    QString FName;

    std::mutex FStreamLock;
    std::FILE* FFileStream = nullptr;
    // A pass's lines, shard by shard; emptied, they keep their room for the shards.
    std::array<qel::QueueTextBlocks, kQueueShards> FWriting;
    // The name of the open stream, for error texts.
    QString FStreamName;

    qel::QueueWriterWake FWake;
    std::atomic<bool> FTerminated{false};

    const int FUpdateInterval = 5000;

    // Last: it starts running in the constructor, after everything above exists.
    std::thread FThread;
};
