#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/transponder/block_memory.h"
#include "model/transponder/block_preparer.h"
#include "platform/exception.h"

namespace qel {

// A sample could not be stored: its time lies beyond what a raw sample holds, or the array it
// belongs to is full. The caller counts it like any refused sample.
QEL_DECLARE_EXCEPTION(ESampleRefused, Exception);

// An array that grows by whole blocks of BlockSize elements and never moves an element: a
// reader on another thread may keep reading while the owner appends. The blocks are found
// through a table of MaxBlocks entries inside the object, so a full table refuses further growth
// instead of letting one flooding source take unbounded memory.
//
// Threads: one thread grows (the owner's appending thread, or whoever holds the owner's lock for
// this array); any thread may read elements below Capacity(), which is raised with release after
// a new block is published and its elements are written. Element values themselves are guarded
// by the owner, and so is the mark of the pages asked for ahead of the writer (CommitAheadOf).
template <class T, int32_t BlockSize, int32_t MaxBlocks>
class BlockArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(BlockSize > 0 && MaxBlocks > 0);

public:
    static constexpr int32_t GrowthStep = BlockSize;

    BlockArray() = default;
    BlockArray(const BlockArray&) = delete;
    BlockArray& operator=(const BlockArray&) = delete;
    ~BlockArray() { Clear(); }

    // Elements that exist: every block published so far, or the exact length Resize set.
    int32_t Capacity() const { return FCapacity.load(std::memory_order_acquire); }
    int32_t BlockLimit() const { return FBlockLimit; }
    // The most elements the block table can hold.
    int64_t MaxCapacity() const { return int64_t{FBlockLimit} * BlockSize; }
    // Fewer blocks than the table holds; for tests of a full table. Only before the first block.
    void setBlockLimit(int32_t aValue) {
        FBlockLimit = aValue < 1 ? 1 : (aValue > MaxBlocks ? MaxBlocks : aValue);
    }

    // The elements from anIndex on as one run when the next aCount lie in one block; null
    // otherwise.
    const T* RunOf(int32_t anIndex, int32_t aCount) const {
        return aCount <= RunLeft(anIndex) ? &(*this)[anIndex] : nullptr;
    }
    T& operator[](int32_t anIndex) {
        return FBlocks[anIndex / BlockSize].load(std::memory_order_acquire)[anIndex % BlockSize];
    }
    const T& operator[](int32_t anIndex) const {
        return FBlocks[anIndex / BlockSize].load(std::memory_order_acquire)[anIndex % BlockSize];
    }

    // Adds one block whose elements stay zero bytes; their pages are not touched. After Resize
    // to a length inside a block, it first extends to the end of that block.
    void Grow() {
        if (Capacity() < Allocated()) {
            FCapacity.store(Allocated(), std::memory_order_release);
            return;
        }
        Publish(NewBlock());
    }
    // Adds one block with every element set to anInitial (or fills the rest of the last one).
    void Grow(const T& anInitial) {
        const int32_t spare = Capacity();
        if (spare < Allocated()) {
            for (int32_t i = spare; i < Allocated(); ++i) {
                (*this)[i] = anInitial;
            }
            FCapacity.store(Allocated(), std::memory_order_release);
            return;
        }
        T* block = NewBlock();
        for (int32_t i = 0; i < BlockSize; ++i) {
            block[i] = anInitial;
        }
        Publish(block);
    }

    // For a writer that appends: element anIndex is about to be written. The pages of the chunk
    // after it are asked for before the writer gets there, so that they are made ready off its
    // thread (block_preparer.h).
    void CommitAheadOf(int32_t anIndex) {
        if (anIndex + CommitChunk > FAskedEnd) {
            AskAhead(anIndex);
        }
    }

    // For a writer that appends: brings the cache lines of element anIndex in for writing when
    // the element exists, so that the store into it does not wait for memory later. Reads no
    // element; a line on a page not yet committed is simply not fetched.
    void PrefetchForWrite(int32_t anIndex) const {
        if (anIndex < Capacity()) {
            const auto* first = reinterpret_cast<const char*>(&(*this)[anIndex]);
            __builtin_prefetch(first, 1);
            __builtin_prefetch(first + sizeof(T) - 1, 1);
        }
    }

    // Makes exactly aLength elements exist: new elements are zero bytes, blocks beyond are freed.
    // Raises ESampleRefused, before allocating, when the table cannot hold aLength. Only when no
    // other thread reads.
    void Resize(int32_t aLength) {
        FAskedEnd = 0;
        const int32_t length = aLength < 0 ? 0 : aLength;
        if (length > MaxCapacity()) {
            throw ESampleRefused(QStringLiteral("The sample store holds at most %1 elements, "
                                                "%2 asked for")
                                     .arg(MaxCapacity())
                                     .arg(length));
        }
        const int32_t old = Capacity();
        Shrink(length);
        // What is cut inside the last block is cleared: Grow() hands out zero elements.
        const int32_t clearEnd = std::min(old, Allocated());
        for (int32_t i = length; i < clearEnd; ++i) {
            std::memset(static_cast<void*>(&(*this)[i]), 0, sizeof(T));
        }
        while (Allocated() < length) {
            FBlocks[FBlockCount].store(NewBlock(), std::memory_order_release);
            ++FBlockCount;
        }
        FCapacity.store(length, std::memory_order_release);
    }

    // Calls aVisit(T* aFirst, int32_t aCount) for the elements 0 .. aCount - 1, once per block, in
    // order: whole runs for block reads and writes. aCount must not exceed Capacity().
    template <class F>
    void ForEachRun(int32_t aCount, F&& aVisit) {
        ForEachRunIn(0, aCount, aVisit);
    }
    // The same for the elements aFrom .. aFrom + aCount - 1, also read-only.
    template <class F>
    void ForEachRunIn(int32_t aFrom, int32_t aCount, F&& aVisit) {
        for (int32_t done = 0; done < aCount;) {
            const int32_t run = std::min(aCount - done, RunLeft(aFrom + done));
            aVisit(&(*this)[aFrom + done], run);
            done += run;
        }
    }
    template <class F>
    void ForEachRunIn(int32_t aFrom, int32_t aCount, F&& aVisit) const {
        ForEachRunInWhile(aFrom, aCount, [&](const T* aFirst, int32_t aRun) {
            aVisit(aFirst, aRun);
            return true;
        });
    }
    // The same, read-only, until aVisit returns false: for a walk that ends at a condition.
    template <class F>
    void ForEachRunInWhile(int32_t aFrom, int32_t aCount, F&& aVisit) const {
        for (int32_t done = 0; done < aCount;) {
            const int32_t run = std::min(aCount - done, RunLeft(aFrom + done));
            if (!aVisit(&(*this)[aFrom + done], run)) {
                return;
            }
            done += run;
        }
    }
    // Copies aCount elements from aFrom of another array to aTo onwards here, a block run at a
    // time; the target range lies below Capacity().
    template <int32_t OtherBlockSize, int32_t OtherMaxBlocks>
    void CopyFrom(int32_t aTo, const BlockArray<T, OtherBlockSize, OtherMaxBlocks>& aSource,
                  int32_t aFrom, int32_t aCount) {
        aSource.ForEachRunIn(aFrom, aCount, [&](const T* aFirst, int32_t aRun) {
            Write(aTo, aFirst, aRun);
            aTo += aRun;
        });
    }

    // Moves aCount elements from aFrom to aTo, both ranges below Capacity(); they may overlap.
    // Copies whole runs within blocks. Only when no other thread reads.
    void Move(int32_t aTo, int32_t aFrom, int32_t aCount) {
        if (aCount <= 0 || aTo == aFrom) {
            return;
        }
        if (aTo < aFrom) {
            for (int32_t done = 0; done < aCount;) {
                const int32_t run =
                    std::min({aCount - done, RunLeft(aFrom + done), RunLeft(aTo + done)});
                std::memmove(static_cast<void*>(&(*this)[aTo + done]), &(*this)[aFrom + done],
                             sizeof(T) * static_cast<size_t>(run));
                done += run;
            }
            return;
        }
        // Backwards, so that a source element is read before the move overwrites it.
        for (int32_t left = aCount; left > 0;) {
            const int32_t run = std::min({left, RunBack(aFrom + left), RunBack(aTo + left)});
            left -= run;
            std::memmove(static_cast<void*>(&(*this)[aTo + left]), &(*this)[aFrom + left],
                         sizeof(T) * static_cast<size_t>(run));
        }
    }
    // Copies aCount elements from aSource to aTo onwards, below Capacity().
    void Write(int32_t aTo, const T* aSource, int32_t aCount) {
        for (int32_t done = 0; done < aCount;) {
            const int32_t run = std::min(aCount - done, RunLeft(aTo + done));
            std::memcpy(static_cast<void*>(&(*this)[aTo + done]), aSource + done,
                        sizeof(T) * static_cast<size_t>(run));
            done += run;
        }
    }

    // Frees every block. Only when no other thread reads.
    void Clear() { Shrink(0); }
    // Frees the blocks that hold no element below aLength. Only when no other thread reads.
    void Shrink(int32_t aLength) {
        const int32_t keep = aLength <= 0 ? 0 : (aLength - 1) / BlockSize + 1;
        if (keep >= FBlockCount) {
            return;
        }
        FAskedEnd = 0;
        FCapacity.store(keep * BlockSize, std::memory_order_release);
        for (int32_t i = keep; i < FBlockCount; ++i) {
            FreeZeroedBlock(FBlocks[i].exchange(nullptr), BlockBytes);
        }
        FBlockCount = keep;
    }

private:
    int32_t Allocated() const { return FBlockCount * BlockSize; }
    // Elements from anIndex to the end of its block, and from the start of the block of the
    // element before anEnd up to anEnd.
    static int32_t RunLeft(int32_t anIndex) { return BlockSize - anIndex % BlockSize; }
    static int32_t RunBack(int32_t anEnd) { return (anEnd - 1) % BlockSize + 1; }

    static constexpr size_t BlockBytes = sizeof(T) * static_cast<size_t>(BlockSize);
    // Asked for ahead of an appending writer at a time: at most two chunks are taken early.
    static constexpr int32_t CommitChunk =
        std::max<int32_t>(1, static_cast<int32_t>(32768 / sizeof(T)));

    T* NewBlock() {
        if (FBlockCount >= FBlockLimit) {
            throw ESampleRefused(QStringLiteral("The sample store is full (%1 elements)")
                                     .arg(static_cast<qint64>(FBlockCount) * BlockSize));
        }
        return static_cast<T*>(AllocateZeroedBlock(BlockBytes));
    }
    // Asks for the chunk from the writer's element or from the end of what was asked, within
    // its block: the next block is not there until the writer needs it.
    void AskAhead(int32_t anIndex) {
        const int32_t from = std::max(anIndex, FAskedEnd);
        const int32_t blockEnd = (from / BlockSize + 1) * BlockSize;
        const int32_t end = std::min({from + CommitChunk, blockEnd, Allocated()});
        if (from < end) {
            PrepareZeroedRangeAhead(&(*this)[from], sizeof(T) * static_cast<size_t>(end - from));
            FAskedEnd = end;
        }
    }

    void Publish(T* aBlock) {
        FBlocks[FBlockCount].store(aBlock, std::memory_order_release);
        ++FBlockCount;
        FCapacity.store(FBlockCount * BlockSize, std::memory_order_release);
    }

    std::array<std::atomic<T*>, MaxBlocks> FBlocks{};
    int32_t FBlockCount = 0;
    int32_t FBlockLimit = MaxBlocks;
    std::atomic<int32_t> FCapacity{0};
    // Elements below this lie on pages CommitAheadOf asked to be made ready.
    int32_t FAskedEnd = 0;
};

}  // namespace qel
