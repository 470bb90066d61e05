#include "model/transponder/block_preparer.h"

#include <pthread.h>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/transponder/block_memory.h"

namespace qel {
namespace {

struct PageRequest {
    uintptr_t Begin = 0;
    uintptr_t End = 0;
    // ForgetPreparedRanges calls before the request was made.
    uint64_t Generation = 0;
};

// A bounded queue of many producers and consumers (after Dmitry Vyukov's): each side claims a
// cell by its position and hands it over with the cell's sequence number, so neither waits.
class PageRequestQueue {
public:
    PageRequestQueue() {
        for (size_t i = 0; i < kCells; ++i) {
            FCells[i].Sequence.store(i, std::memory_order_relaxed);
        }
    }

    // False when the queue is full.
    bool Push(const PageRequest& aRequest) noexcept {
        size_t position = FPushPosition.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = FCells[position % kCells];
            const size_t sequence = cell.Sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t>(sequence - position);
            if (lag == 0) {
                if (FPushPosition.compare_exchange_weak(position, position + 1,
                                                        std::memory_order_relaxed)) {
                    cell.Request = aRequest;
                    cell.Sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;
            } else {
                position = FPushPosition.load(std::memory_order_relaxed);
            }
        }
    }

    // Any preparing thread pops. False when no published request is next.
    bool Pop(PageRequest& aRequest) noexcept {
        size_t position = FPopPosition.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = FCells[position % kCells];
            const size_t sequence = cell.Sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t>(sequence - (position + 1));
            if (lag == 0) {
                if (FPopPosition.compare_exchange_weak(position, position + 1,
                                                       std::memory_order_relaxed)) {
                    aRequest = cell.Request;
                    cell.Sequence.store(position + kCells, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;
            } else {
                position = FPopPosition.load(std::memory_order_relaxed);
            }
        }
    }

private:
    // Far more than the arrays that cross a chunk border at one time.
    static constexpr size_t kCells = 512;
    struct Cell {
        std::atomic<size_t> Sequence;
        PageRequest Request;
    };
    std::array<Cell, kCells> FCells;
    std::atomic<size_t> FPushPosition{0};
    std::atomic<size_t> FPopPosition{0};
};

// One load from the address whose value nobody uses: it makes the page known to the process's
// page tables. The writer may be storing into the same bytes meanwhile, which a load cannot
// disturb; hidden from the compiler, it is not taken for a read of the writer's data.
void ReadOnce(uintptr_t anAddress) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    unsigned char value;
    asm volatile("movb (%1), %0" : "=q"(value) : "r"(anAddress) : "memory");
#elif defined(__aarch64__)
    uint32_t value;
    asm volatile("ldrb %w0, [%1]" : "=r"(value) : "r"(anAddress) : "memory");
#else
    (void)anAddress;
#endif
}

// Threads: producers push and wake; the preparing threads pop. Each preparer holds its own lock
// while it serves a range, and Forget waits for each lock after moving the generation, so that a
// block is never freed under a preparer.
class BlockPreparer {
    // A writer that appends as fast as it can outruns one preparer: the system commits a fresh
    // page in about the time the writer fills it, so each preparer adds what it commits. A few,
    // and never more than half the cores, so that the live threads keep theirs.
    static constexpr size_t kMostPreparers = 3;
    struct Preparer {
        // Held while this preparer serves a range.
        std::mutex Lock;
    };

public:
    // Made at the first request. Never destroyed: blocks are also freed by the destructors of
    // static objects.
    static BlockPreparer& Shared() {
        static BlockPreparer* preparer = [] {
            auto* made = new BlockPreparer;
            FShared.store(made, std::memory_order_release);
            return made;
        }();
        return *preparer;
    }
    // Null before the first request: then there is nothing to forget.
    static BlockPreparer* IfMade() { return FShared.load(std::memory_order_acquire); }

    void Ask(uintptr_t aBegin, uintptr_t anEnd) noexcept {
        if (FQueue.Push({aBegin, anEnd, FGeneration.load(std::memory_order_acquire)})) {
            FWake.fetch_add(1, std::memory_order_release);
            FWake.notify_one();
        }
    }

    void Forget() noexcept {
        FGeneration.fetch_add(1, std::memory_order_acq_rel);
        // A preparer that took its lock before the new generation finishes its range; one that
        // takes it after sees the new generation.
        for (Preparer& preparer : FPreparers) {
            std::lock_guard wait(preparer.Lock);
        }
    }

private:
    BlockPreparer() {
        // Without the threads the requests are not served: the writers fault their pages.
        const int threads =
            std::clamp(QThread::idealThreadCount() / 2, 1, static_cast<int>(kMostPreparers));
        for (int i = 0; i < threads; ++i) {
            try {
                std::thread(&BlockPreparer::Run, this, std::ref(FPreparers[i])).detach();
            } catch (const std::system_error&) {
            }
        }
    }

    void Run(Preparer& aPreparer) noexcept {
        pthread_setname_np(pthread_self(), "BlockPreparer");
        for (;;) {
            const uint32_t seen = FWake.load(std::memory_order_acquire);
            PageRequest request;
            while (FQueue.Pop(request)) {
                Serve(request, aPreparer);
            }
            FWake.wait(seen, std::memory_order_acquire);
        }
    }

    void Serve(const PageRequest& aRequest, Preparer& aPreparer) noexcept {
        std::lock_guard lock(aPreparer.Lock);
        // A block was freed since the request: its range may be gone or belong to another.
        if (aRequest.Generation != FGeneration.load(std::memory_order_acquire)) {
            return;
        }
        PrefaultZeroedRange(reinterpret_cast<void*>(aRequest.Begin), aRequest.End - aRequest.Begin);
        const uintptr_t pageSize = BlockPageSize();
        for (uintptr_t page = aRequest.Begin & ~(pageSize - 1); page < aRequest.End;
             page += pageSize) {
            ReadOnce(page);
        }
    }

    static inline std::atomic<BlockPreparer*> FShared{nullptr};
    PageRequestQueue FQueue;
    std::atomic<uint32_t> FWake{0};
    std::array<Preparer, kMostPreparers> FPreparers;
    std::atomic<uint64_t> FGeneration{0};
};

}  // namespace

void PrepareZeroedRangeAhead(void* aFirst, size_t aBytes) noexcept {
    if (aBytes > 0) {
        const auto begin = reinterpret_cast<uintptr_t>(aFirst);
        try {
            BlockPreparer::Shared().Ask(begin, begin + aBytes);
        } catch (const std::bad_alloc&) {
            // Asked again at the next chunk; the writer faults these pages itself.
        }
    }
}

void ForgetPreparedRanges() noexcept {
    // A request is made after its preparer: whoever frees the block it asked for sees it.
    if (BlockPreparer* preparer = BlockPreparer::IfMade()) {
        preparer->Forget();
    }
}

}  // namespace qel
