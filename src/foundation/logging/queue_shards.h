#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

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
