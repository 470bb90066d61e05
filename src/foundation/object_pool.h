#pragma once

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace qel {

// Storage for many objects of one class that come and go one by one (a file brings tens of
// thousands): they are made in chunks instead of one allocation each, and the place of a freed
// object goes to the next one made. The chunks are given back once the last object is freed;
// every object must be freed before the pool goes.
//
// A pointer may also adopt an object made with new, without a pool: it deletes it.
//
// Threads: making and freeing take the lock given, the lock of the lists that own the objects;
// a caller that holds it already re-enters it without an atomic operation. Under the address
// sanitizer a free place is poisoned, so that a use after free is still caught.
template <class T>
class ObjectPool {
public:
    // Frees into the pool that made the object; without a pool, deletes it.
    class Deleter {
    public:
        Deleter() = default;
        explicit Deleter(ObjectPool* aPool) : FPool(aPool) {}
        void operator()(T* anObject) const {
            if (FPool) {
                FPool->Free(anObject);
            } else {
                delete anObject;
            }
        }

    private:
        ObjectPool* FPool = nullptr;
    };
    using Pointer = std::unique_ptr<T, Deleter>;

    explicit ObjectPool(std::recursive_mutex& aLock) : FLock(aLock) {}
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;
    ~ObjectPool() { DropChunks(); }

    // An object made with new, to be deleted and not freed into any pool.
    static Pointer Adopt(std::unique_ptr<T> anObject) { return Pointer(anObject.release()); }

    template <class... Args>
    Pointer Make(Args&&... anArgs) {
        std::lock_guard lock(FLock);
        return MakeLocked(std::forward<Args>(anArgs)...);
    }

    // Make for a caller that holds the lock already (a block reader making one object after
    // another): the lock is not entered again for each.
    template <class... Args>
    Pointer MakeLocked(Args&&... anArgs) {
        std::byte* place = Take();
        try {
            return Pointer(new (place) T(std::forward<Args>(anArgs)...), Deleter(this));
        } catch (...) {
            Give(place);
            throw;
        }
    }

private:
    // Functions, not constants, so that the pool can be declared while T is incomplete.
    static constexpr size_t SlotAlign() { return std::max(alignof(T), alignof(std::byte*)); }
    static constexpr size_t SlotBytes() {
        const size_t bytes = std::max(sizeof(T), sizeof(std::byte*));
        return (bytes + SlotAlign() - 1) / SlotAlign() * SlotAlign();
    }
    // About 32 KB a chunk: few allocations, each below the size that the C library maps afresh.
    static constexpr size_t SlotsPerChunk() { return std::max<size_t>(1, 32768 / SlotBytes()); }
    static constexpr size_t ChunkBytes() { return SlotsPerChunk() * SlotBytes(); }
    // A free place links to the next one in its last bytes, which stay readable; the rest (the
    // object's first bytes, which a call through a stale pointer reads first) is poisoned.
    static constexpr size_t LinkAt() { return SlotBytes() - sizeof(std::byte*); }

    void Free(T* anObject) {
        anObject->~T();
        std::lock_guard lock(FLock);
        Give(reinterpret_cast<std::byte*>(anObject));
    }

    std::byte* Take() {
        ++FLive;
        if (std::byte* slot = FFree) {
            std::memcpy(&FFree, slot + LinkAt(), sizeof FFree);
            ASAN_UNPOISON_MEMORY_REGION(slot, SlotBytes());
            return slot;
        }
        if (FChunks.empty() || FUsedOfLast == SlotsPerChunk()) {
            try {
                static_assert(SlotAlign() <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
                FChunks.push_back(std::make_unique_for_overwrite<std::byte[]>(ChunkBytes()));
            } catch (...) {
                --FLive;
                throw;
            }
            FUsedOfLast = 0;
            ASAN_POISON_MEMORY_REGION(FChunks.back().get(), ChunkBytes());
        }
        std::byte* slot = FChunks.back().get() + FUsedOfLast++ * SlotBytes();
        ASAN_UNPOISON_MEMORY_REGION(slot, SlotBytes());
        return slot;
    }

    void Give(std::byte* aSlot) {
        std::memcpy(aSlot + LinkAt(), &FFree, sizeof FFree);
        FFree = aSlot;
        ASAN_POISON_MEMORY_REGION(aSlot, LinkAt());
        if (--FLive == 0) {
            DropChunks();
        }
    }

    void DropChunks() {
        for (const auto& chunk : FChunks) {
            ASAN_UNPOISON_MEMORY_REGION(chunk.get(), ChunkBytes());
        }
        FChunks.clear();
        FFree = nullptr;
        FUsedOfLast = 0;
    }

    std::recursive_mutex& FLock;
    // Under FLock.
    std::vector<std::unique_ptr<std::byte[]>> FChunks;
    size_t FUsedOfLast = 0;
    std::byte* FFree = nullptr;
    size_t FLive = 0;
};

}  // namespace qel
