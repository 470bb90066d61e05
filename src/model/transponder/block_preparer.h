#pragma once

#include <cstddef>

namespace qel {

// Gets pages of zeroed blocks (block_memory.h) ready ahead of a writer that appends, on threads
// of its own (up to three, side by side): each page is committed and read once there, so that
// the writer's first stores into it cost what stores into used memory cost. On a virtual
// machine the first access to a page from the process costs far more than the kernel's commit
// of it; paid on the live intake's thread, it was most of the time a sample took.
//
// Threads: any thread asks and forgets. Asking never waits and, after the first request has
// started the threads, never allocates: the request goes into a fixed queue, or is dropped when
// the queue is full, and the writer then simply faults the pages itself. The preparing threads
// take no lock of the blocks' owners.

// Asks for the pages of aBytes from aFirst, inside a block from AllocateZeroedBlock, to be made
// ready. Whatever they hold is kept.
void PrepareZeroedRangeAhead(void* aFirst, size_t aBytes) noexcept;
// Called before a block is freed or handed out again: no request asked before, for whatever
// block, is served after this returns (their writers fault those pages themselves). Waits while
// a preparing thread reads a range.
void ForgetPreparedRanges() noexcept;

}  // namespace qel
