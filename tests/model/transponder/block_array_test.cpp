#include "model/transponder/block_array.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Blocks of four, so that every move crosses block borders.
using SmallArray = qel::BlockArray<int32_t, 4, 8>;

void FillAscending(SmallArray& anArray, int32_t aLength) {
    anArray.Resize(aLength);
    for (int32_t i = 0; i < aLength; ++i) {
        anArray[i] = i;
    }
}

std::vector<int32_t> ElementsOf(SmallArray& anArray) {
    std::vector<int32_t> result;
    for (int32_t i = 0; i < anArray.Capacity(); ++i) {
        result.push_back(anArray[i]);
    }
    return result;
}

}  // namespace

TEST(BlockArray, MoveCopiesOverlappingRangesAcrossBlocks) {
    const struct {
        int32_t to, from, count;
    } cases[] = {{1, 6, 17}, {6, 1, 17}, {0, 5, 3}, {9, 2, 13}, {3, 3, 10}, {0, 20, 0}};
    for (const auto& c : cases) {
        SmallArray array;
        FillAscending(array, 24);
        std::vector<int32_t> expected(24);
        std::iota(expected.begin(), expected.end(), 0);
        const std::vector<int32_t> source(expected.begin() + c.from,
                                          expected.begin() + c.from + c.count);
        std::copy(source.begin(), source.end(), expected.begin() + c.to);

        array.Move(c.to, c.from, c.count);
        EXPECT_EQ(ElementsOf(array), expected) << c.to << " from " << c.from << " x " << c.count;
    }
}

TEST(BlockArray, WriteFillsRunsOfSeveralBlocks) {
    SmallArray array;
    FillAscending(array, 16);
    const int32_t values[] = {-1, -2, -3, -4, -5, -6, -7};
    array.Write(3, values, 7);
    EXPECT_EQ(ElementsOf(array),
              (std::vector<int32_t>{0, 1, 2, -1, -2, -3, -4, -5, -6, -7, 10, 11, 12, 13, 14, 15}));
}

// A block size no other test uses, so that the blocks freed here are the ones handed out next.
using PooledArray = qel::BlockArray<int64_t, 5000, 4>;

TEST(BlockArray, AFreedBlockIsHandedOutAgainAsZeros) {
    {
        PooledArray used;
        // The first block written whole, the second only in part: its later pages stay untouched.
        used.Resize(5000 + 700);
        for (int32_t i = 0; i < used.Capacity(); ++i) {
            used[i] = -1 - i;
        }
        // Committing pages ahead of a bulk write keeps what they hold.
        qel::PrefaultZeroedRange(&used[100], 1000 * sizeof(int64_t));
        EXPECT_EQ(used[100], -101);
        EXPECT_EQ(used[1099], -1100);
    }
    PooledArray reused;
    reused.Resize(2 * 5000);
    for (int32_t i = 0; i < reused.Capacity(); ++i) {
        ASSERT_EQ(reused[i], 0) << i;
    }
}

TEST(BlockArray, AnAppendingWriterCommittingAheadKeepsEveryElement) {
    // Blocks that end inside a commit chunk, so that a chunk is cut at the block's end.
    qel::BlockArray<int64_t, 9000, 4> array;
    auto append = [&](int32_t aFrom, int32_t aTo, int64_t anOffset) {
        for (int32_t i = aFrom; i < aTo; ++i) {
            if (i >= array.Capacity()) {
                array.Grow();
            }
            array.CommitAheadOf(i);
            array[i] = anOffset + i;
        }
    };
    append(0, 25000, 1);
    // Freed blocks come back as zeros and are committed again as the writer reaches them.
    array.Shrink(5000);
    append(9000, 30000, -100000);
    for (int32_t i = 0; i < 30000; ++i) {
        ASSERT_EQ(array[i], i < 9000 ? i + 1 : i - 100000) << i;
    }
}
