#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Zero-filled memory from the system, or a freed block of the same size cleared for reuse: the
// system's pages are neither touched nor committed until written, so a large block that is only
// partly used costs what is used (a reused block keeps the pages it had). Raises std::bad_alloc
// when the system refuses.
void* AllocateZeroedBlock(size_t aBytes);
void FreeZeroedBlock(void* aBlock, size_t aBytes);
// Makes every byte of such a block zero again; pages never written stay uncommitted.
void ClearZeroedBlock(void* aBlock, size_t aBytes);
// Commits the pages of aBytes from aFirst, inside a block from AllocateZeroedBlock, in one call
// instead of one fault per page: for a range about to be written whole, as a bulk read does.
// Only a hint: where the system cannot, the pages are committed when written, as before.
void PrefaultZeroedRange(void* aFirst, size_t aBytes) noexcept;
// The system's page size, which blocks are aligned to.
uintptr_t BlockPageSize();

}  // namespace qel
