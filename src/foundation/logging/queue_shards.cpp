#include "foundation/logging/queue_shards.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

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

void LowerQueueWriterPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWriterNiceness);
}

}  // namespace qel
