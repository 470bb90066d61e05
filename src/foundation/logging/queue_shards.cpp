#include "foundation/logging/queue_shards.h"

#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// Added to the process's niceness for a writer thread.
constexpr int kWriterNiceness = 10;

}  // namespace

namespace qel {

size_t QueueShardNumberOfThisThread() {
    static std::atomic<size_t> nextNumber{0};
    thread_local const size_t number = nextNumber.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void QueueTextBlocks::Append(QStringView aText, QStringView anEnd) {
    const qsizetype size = aText.size() + anEnd.size();
    if (FUsedBlocks == 0 ||
        FBlocks[FUsedBlocks - 1].capacity() - FBlocks[FUsedBlocks - 1].size() < size) {
        if (FUsedBlocks == FBlocks.size()) {
            FBlocks.emplace_back();
        }
        // Kept room is reused as it is; a line longer than a block gets one of its own size.
        FBlocks[FUsedBlocks].reserve(std::max(kBlockChars, size));
        ++FUsedBlocks;
    }
    QString& block = FBlocks[FUsedBlocks - 1];
    block.append(aText.data(), aText.size());
    block.append(anEnd.data(), anEnd.size());
}

void QueueTextBlocks::Clear() {
    for (size_t block = 0; block < FUsedBlocks; ++block) {
        FBlocks[block].truncate(0);
    }
    FUsedBlocks = 0;
    if (FBlocks.size() > kSpareBlocks) {
        FBlocks.resize(kSpareBlocks);
    }
}

void QueueTextBlocks::swap(QueueTextBlocks& anOther) noexcept {
    FBlocks.swap(anOther.FBlocks);
    std::swap(FUsedBlocks, anOther.FUsedBlocks);
}

void QueueWriterWake::Wake() {
    if (FState.exchange(kWoken, std::memory_order_release) == kSleeping) {
        syscall(SYS_futex, &FState, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

void QueueWriterWake::WaitUntil(std::chrono::steady_clock::time_point aDeadline) {
    while (FState.exchange(kIdle, std::memory_order_acquire) != kWoken) {
        const auto left = aDeadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        // Says that it sleeps, unless a wake-up came meanwhile: the loop takes that one.
        uint32_t idle = kIdle;
        if (!FState.compare_exchange_strong(idle, kSleeping, std::memory_order_acq_rel)) {
            continue;
        }
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000),
                               static_cast<long>(nanoseconds % 1000000000)};
        // Sleeps only while no wake-up is set; returns at one, at the timeout or on a signal.
        syscall(SYS_futex, &FState, FUTEX_WAIT_PRIVATE, kSleeping, &timeout, nullptr, 0);
    }
}

void LowerQueueWriterPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNiceness);
}

}  // namespace qel
