#include "model/transponder/block_preparer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "model/transponder/block_memory.h"

namespace {

bool PagesResident(void* aFirst, size_t aBytes) {
    std::vector<unsigned char> resident((aBytes + qel::BlockPageSize() - 1) / qel::BlockPageSize());
    if (mincore(aFirst, aBytes, resident.data()) != 0) {
        return false;
    }
    for (const unsigned char page : resident) {
        if ((page & 1) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(BlockPreparer, AskedPagesBecomeResidentAndKeepWhatTheyHold) {
    // A size no other test uses, so that the block is fresh from the system.
    const size_t blockBytes = (size_t{3} << 20) + 7 * qel::BlockPageSize();
    auto* block = static_cast<unsigned char*>(qel::AllocateZeroedBlock(blockBytes));
    const size_t askedBytes = 64 * qel::BlockPageSize();
    // The writer has already stored into the first page of the range.
    block[100] = 42;
    qel::PrepareZeroedRangeAhead(block + 100, askedBytes - 100);

    // A block freed elsewhere meanwhile drops the request: the writer asks again, as here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int wait = 1;
         !PagesResident(block, askedBytes) && std::chrono::steady_clock::now() < deadline; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (wait % 100 == 0) {
            qel::PrepareZeroedRangeAhead(block + 100, askedBytes - 100);
        }
    }
    EXPECT_TRUE(PagesResident(block, askedBytes));
    for (size_t i = 0; i < askedBytes; ++i) {
        ASSERT_EQ(block[i], i == 100 ? 42 : 0) << i;
    }
    qel::FreeZeroedBlock(block, blockBytes);
}

TEST(BlockPreparer, ARequestForAFreedBlockIsNeverServed) {
    // Larger than the pool keeps: each block goes back to the system at once, and a read of it
    // by a late request would crash the test.
    const size_t blockBytes = size_t{40} << 20;
    const size_t chunkBytes = 16 * qel::BlockPageSize();
    for (int round = 0; round < 40; ++round) {
        auto* block = static_cast<unsigned char*>(qel::AllocateZeroedBlock(blockBytes));
        for (size_t offset = 0; offset + chunkBytes <= blockBytes; offset += blockBytes / 64) {
            qel::PrepareZeroedRangeAhead(block + offset, chunkBytes);
        }
        qel::FreeZeroedBlock(block, blockBytes);
    }
}
