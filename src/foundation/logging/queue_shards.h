#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringView>

namespace qel {

// A number for the calling thread, given to threads in turn as they first ask.
size_t QueueShardNumberOfThisThread();

// Called by a queue's writer thread: woken by an adder, the writer is put on the adder's
// processor and would take it from the adder for a whole time slice; a lower priority leaves the
// adders theirs.
void LowerQueueWriterPriority();

// A logger's queue split into shards, each thread adding to the one it was given: callers on
// several threads do not wait for each other, nor for one that the system stopped while it held
// a lock. Each shard sits on a cache line of its own.
//
// Threads: a shard's Lock guards its Lines; take it only to append or to swap them all out.
template <typename TLines, size_t kShards>
class QueueShards {
public:
    struct alignas(64) Shard {
        std::mutex Lock;
        TLines Lines;
    };

    Shard& OfThisThread() { return FShards[QueueShardNumberOfThisThread() % kShards]; }
    Shard& operator[](size_t anIndex) { return FShards[anIndex]; }
    static constexpr size_t size() { return kShards; }

private:
    std::array<Shard, kShards> FShards;
};

// The text of a queue shard's lines, in blocks of fixed room that each hold whole lines in their
// order: appending never moves what is held, so a caller never copies a backlog into fresh memory
// while the writer falls behind, and emptied blocks are kept for the next lines, so that a caller
// seldom asks the system for memory. A line never spans two blocks.
class QueueTextBlocks {
public:
    static constexpr qsizetype kBlockChars = 32768;
    // Emptied blocks kept for the next lines; the rest are freed.
    static constexpr size_t kSpareBlocks = 16;

    // Appends aText followed by anEnd to the last block in use, or to the next one when it lacks
    // room for both.
    void Append(QStringView aText, QStringView anEnd = {});
    // Empties the blocks, keeping the room of up to kSpareBlocks of them.
    void Clear();
    // Exchanges the blocks without allocating, so that it may run under an adders' lock.
    void swap(QueueTextBlocks& anOther) noexcept;

    // Blocks [0, UsedBlocks) hold the text.
    size_t UsedBlocks() const { return FUsedBlocks; }
    const QString& Block(size_t anIndex) const { return FBlocks[anIndex]; }

private:
    std::vector<QString> FBlocks;
    size_t FUsedBlocks = 0;
};

// Wakes a queue's writer without a lock: an adder never waits for a writer that the system
// stopped while it held one. A wake-up stays set until the writer takes it. Only a writer that
// sleeps is woken with a system call; one that is busy finds the wake-up when it next waits.
//
// Threads: Wake from any thread; WaitUntil from the writer alone.
class QueueWriterWake {
public:
    void Wake();
    // Returns once woken (taking the wake-up) or at aDeadline.
    void WaitUntil(std::chrono::steady_clock::time_point aDeadline);

private:
    enum : uint32_t { kIdle, kWoken, kSleeping };
    std::atomic<uint32_t> FState{kIdle};
};

}  // namespace qel
