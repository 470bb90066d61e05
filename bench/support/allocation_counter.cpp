#include "allocation_counter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// Without a sanitizer the C allocation functions are replaced too, so that what Qt and the C
// library take with malloc counts as well; operator new then counts through malloc. A sanitizer
// brings its own malloc, which must stay: there only operator new counts.
#if defined(__has_feature)
// Clang's way of saying that a sanitizer is built in.
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_CLANG_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QEL_CLANG_SANITIZER)
#define QEL_COUNT_MALLOC 0
#else
#define QEL_COUNT_MALLOC 1
#endif

namespace {

std::atomic<int64_t> allocationCount{0};
thread_local bool failAllocations = false;

void CountAllocation() {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if QEL_COUNT_MALLOC
// glibc's own entry points, which its malloc and friends call.
extern "C" {
void* __libc_malloc(size_t aSize);
void* __libc_calloc(size_t aCount, size_t aSize);
void* __libc_realloc(void* aMemory, size_t aSize);
void* __libc_memalign(size_t anAlignment, size_t aSize);

void* malloc(size_t aSize) {
    CountAllocation();
    return __libc_malloc(aSize);
}

void* calloc(size_t aCount, size_t aSize) {
    CountAllocation();
    return __libc_calloc(aCount, aSize);
}

void* realloc(void* aMemory, size_t aSize) {
    CountAllocation();
    return __libc_realloc(aMemory, aSize);
}

void* memalign(size_t anAlignment, size_t aSize) {
    CountAllocation();
    return __libc_memalign(anAlignment, aSize);
}

void* aligned_alloc(size_t anAlignment, size_t aSize) {
    CountAllocation();
    return __libc_memalign(anAlignment, aSize);
}

int posix_memalign(void** aMemory, size_t anAlignment, size_t aSize) {
    if (anAlignment % sizeof(void*) != 0 || (anAlignment & (anAlignment - 1)) != 0) {
        return EINVAL;
    }
    CountAllocation();
    void* memory = __libc_memalign(anAlignment, aSize);
    if (memory == nullptr && aSize != 0) {
        return ENOMEM;
    }
    *aMemory = memory;
    return 0;
}
}
#endif

namespace qel::bench {

int64_t AllocationCount() {
    return allocationCount.load(std::memory_order_relaxed);
}

ScopedFailingAllocations::ScopedFailingAllocations() {
    failAllocations = true;
}

ScopedFailingAllocations::~ScopedFailingAllocations() {
    failAllocations = false;
}

}  // namespace qel::bench

void* operator new(std::size_t aSize) {
    if (!QEL_COUNT_MALLOC) {
        CountAllocation();
    }
    if (failAllocations) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(aSize == 0 ? 1 : aSize)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t aSize) {
    return operator new(aSize);
}

// The nothrow forms too: left to the sanitizer's runtime, their memory would come from its own
// operator new and be freed here with free, which it reports as a mismatch.
void* operator new(std::size_t aSize, const std::nothrow_t&) noexcept {
    try {
        return operator new(aSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t aSize, const std::nothrow_t&) noexcept {
    return operator new(aSize, std::nothrow);
}

void operator delete(void* aMemory, const std::nothrow_t&) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory, const std::nothrow_t&) noexcept {
    std::free(aMemory);
}

void operator delete(void* aMemory) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory) noexcept {
    std::free(aMemory);
}

void operator delete(void* aMemory, std::size_t) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory, std::size_t) noexcept {
    std::free(aMemory);
}

// The over-aligned forms (types aligned to a cache line) count and fail like the others: left to
// the runtime, they would not count.
void* operator new(std::size_t aSize, std::align_val_t anAlignment) {
    if (!QEL_COUNT_MALLOC) {
        CountAllocation();
    }
    if (failAllocations) {
        throw std::bad_alloc();
    }
    const std::size_t alignment = std::max(static_cast<std::size_t>(anAlignment), sizeof(void*));
    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, aSize == 0 ? 1 : aSize) == 0) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t aSize, std::align_val_t anAlignment) {
    return operator new(aSize, anAlignment);
}

void* operator new(std::size_t aSize, std::align_val_t anAlignment,
                   const std::nothrow_t&) noexcept {
    try {
        return operator new(aSize, anAlignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t aSize, std::align_val_t anAlignment,
                     const std::nothrow_t&) noexcept {
    return operator new(aSize, anAlignment, std::nothrow);
}

void operator delete(void* aMemory, std::align_val_t) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory, std::align_val_t) noexcept {
    std::free(aMemory);
}

void operator delete(void* aMemory, std::size_t, std::align_val_t) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory, std::size_t, std::align_val_t) noexcept {
    std::free(aMemory);
}

void operator delete(void* aMemory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(aMemory);
}

void operator delete[](void* aMemory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(aMemory);
}
