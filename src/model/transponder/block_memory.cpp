#include "model/transponder/block_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "model/transponder/block_preparer.h"

namespace qel {
namespace {

// Freed blocks are kept, up to this many bytes in all, for the next block of their size: the
// pages they committed are written again without a fault each, which on a virtual machine costs
// far more than the write itself (a dataset read after another was closed, a recording after a
// read). Small, because what the pool holds adds to the process's peak memory.
constexpr size_t kBlockPoolLimitBytes = size_t{32} << 20;

// Threads: any thread frees and allocates blocks; Lock guards the rest.
struct BlockPool {
    std::mutex Lock;
    std::unordered_map<size_t, std::vector<void*>> FreeBlocks;
    size_t Bytes = 0;
};

// Never destroyed: blocks are also freed by the destructors of static objects.
BlockPool& SharedBlockPool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// Makes every byte of the block zero again: the pages in memory are cleared, and the others
// (never written, or swapped out) are given back so that they read as zero. Returns false when
// the system cannot say which pages are in memory or cannot give pages back.
bool ZeroBlockForReuse(void* aBlock, size_t aBytes) {
    const uintptr_t pageSize = BlockPageSize();
    const size_t pages = (aBytes + pageSize - 1) / pageSize;
    std::vector<unsigned char> resident;
    try {
        resident.resize(pages);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (mincore(aBlock, aBytes, resident.data()) != 0) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(aBlock);
    for (size_t page = 0; page < pages;) {
        const bool inMemory = (resident[page] & 1) != 0;
        size_t end = page + 1;
        while (end < pages && ((resident[end] & 1) != 0) == inMemory) {
            ++end;
        }
        const size_t from = page * pageSize;
        const size_t length = std::min(end * pageSize, aBytes) - from;
        if (inMemory) {
            std::memset(bytes + from, 0, length);
        } else if (madvise(bytes + from, length, MADV_DONTNEED) != 0) {
            return false;
        }
        page = end;
    }
    return true;
}

}  // namespace

uintptr_t BlockPageSize() {
    static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
}

void* AllocateZeroedBlock(size_t aBytes) {
    {
        BlockPool& pool = SharedBlockPool();
        std::lock_guard lock(pool.Lock);
        auto found = pool.FreeBlocks.find(aBytes);
        if (found != pool.FreeBlocks.end() && !found->second.empty()) {
            void* block = found->second.back();
            found->second.pop_back();
            pool.Bytes -= aBytes;
            return block;
        }
    }
    void* block = mmap(nullptr, aBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return block;
}

void FreeZeroedBlock(void* aBlock, size_t aBytes) {
    if (!aBlock) {
        return;
    }
    ForgetPreparedRanges();
    BlockPool& pool = SharedBlockPool();
    bool keep = false;
    {
        std::lock_guard lock(pool.Lock);
        keep = pool.Bytes + aBytes <= kBlockPoolLimitBytes;
        if (keep) {
            // Counted before the clearing so that two threads cannot both take the last room.
            pool.Bytes += aBytes;
        }
    }
    if (keep && ZeroBlockForReuse(aBlock, aBytes)) {
        std::lock_guard lock(pool.Lock);
        try {
            pool.FreeBlocks[aBytes].push_back(aBlock);
            return;
        } catch (const std::bad_alloc&) {
            pool.Bytes -= aBytes;
        }
    } else if (keep) {
        std::lock_guard lock(pool.Lock);
        pool.Bytes -= aBytes;
    }
    munmap(aBlock, aBytes);
}

void ClearZeroedBlock(void* aBlock, size_t aBytes) {
    if (aBlock && !ZeroBlockForReuse(aBlock, aBytes)) {
        std::memset(aBlock, 0, aBytes);
    }
}

void PrefaultZeroedRange(void* aFirst, size_t aBytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    if (aBytes == 0) {
        return;
    }
    // Widened to whole pages, which stay inside the block's mapping; pages already committed
    // keep their contents.
    const uintptr_t pageSize = BlockPageSize();
    const uintptr_t first = reinterpret_cast<uintptr_t>(aFirst);
    const uintptr_t begin = first & ~(pageSize - 1);
    const uintptr_t end = (first + aBytes + pageSize - 1) & ~(pageSize - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)aFirst;
    (void)aBytes;
#endif
}

}  // namespace qel
