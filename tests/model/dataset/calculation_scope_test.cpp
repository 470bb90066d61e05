/*
 * Tests for a calculation scope, which is tied to one dataset on one thread. While the scope
 * lives, cache counts are gathered aside, and when it ends they are folded into the dataset with
 * the same result as counting directly. While it lives the scope also holds the kernels taken at
 * its start, so a setting changed meanwhile only reaches later scopes and other threads. Nested
 * scopes on several threads must add up their smoothing counts with none lost.
 */
#include "model/dataset/calculation_scope.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/dataset/dataset.h"

namespace {

// The request and hit totals as one value, compared with the defaulted ==.
struct CacheCounts {
    int32_t Requests;
    int32_t Hits;
    bool operator==(const CacheCounts&) const = default;
};

// Every third request a hit, from the given start.
CacheCounts CountRequests(TqelDataset& aDataset, int aRequests) {
    // Hits fall on i = 0, 3, 6, and so on, so 5 requests give 2 hits.
    for (int i = 0; i < aRequests; ++i) {
        aDataset.addCacheRequest();
        if (i % 3 == 0) {
            aDataset.addCacheHit();
        }
    }
    return {aDataset.CacheRequests(), aDataset.CacheHits()};
}

TEST(CalculationScope, CacheCountsLeaveTheDatasetAsCountingOneByOneDoes) {
    // Below, at and well past the halving, and from a start far below it.
    for (const int requests : {5, 2001, 2002, 9000}) {
        for (const int32_t start : {0, 1500, INT32_MIN}) {
            TqelDataset direct;
            direct.setCacheRequests(start);
            const CacheCounts expected = CountRequests(direct, requests);

            TqelDataset scoped;
            scoped.setCacheRequests(start);
            {
                qel::CalculationScope scope(scoped);
                CountRequests(scoped, requests);
                // Counts made inside the scope do not reach the dataset until the scope is
                // destroyed.
                EXPECT_EQ(scoped.CacheRequests(), start) << "counted in the scope";
            }
            EXPECT_EQ(CacheCounts({scoped.CacheRequests(), scoped.CacheHits()}), expected)
                << requests << " from " << start;
        }
    }
}

TEST(CalculationScope, KernelsAreTakenOnceAndOnlyForItsDatasetAndThread) {
    TqelDataset dataset;
    TqelDataset other;
    dataset.setPositionAlgorithm(posWeightedAverage);
    const double weight = dataset.getPositionWeight(300);
    ASSERT_GT(weight, 0.0);
    qel::CalculationScope scope(dataset);
    // The scope takes the kernels when it is created, and the dataset hands back the same object
    // while the scope lives.
    EXPECT_NE(dataset.Kernels(), nullptr);
    EXPECT_EQ(dataset.Kernels(), scope.Kernels());
    EXPECT_EQ(qel::CalculationScope::Of(&other), nullptr);
    EXPECT_NE(other.Kernels(), scope.Kernels());

    // A setting changed meanwhile reaches the next scope, not this one nor its weights.
    dataset.setPositionAlgorithm(posLinearInterpolation);
    EXPECT_EQ(dataset.getPositionWeight(300), weight);
    // The new thread has no scope for this dataset. It sees the changed algorithm both without a
    // scope and inside a scope of its own.
    std::thread([&] {
        EXPECT_EQ(qel::CalculationScope::Of(&dataset), nullptr);
        EXPECT_NE(dataset.getPositionWeight(300), weight);
        qel::CalculationScope inner(dataset);
        EXPECT_NE(dataset.getPositionWeight(300), weight);
    }).join();
}

TEST(CalculationScope, SmoothingCountsOfParallelScopesAddUpWhole) {
    constexpr int kThreads = 4;
    constexpr int kCalculations = 5000;
    TqelDataset dataset;
    // One count made before the threads start checks that the folded counts are added to the
    // existing value and do not replace it.
    dataset.incGaussianCalculationCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&dataset] {
            qel::CalculationScope outer(dataset);
            for (int i = 0; i < kCalculations; ++i) {
                qel::CalculationScope nested(dataset);
                dataset.incGaussianCalculationCount();
                dataset.incGaussianUsedSamplesCount(3);
                dataset.addCacheRequest();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 1 + 4 × 5000 = 20001 calculations, and 3 samples each give 60000.
    EXPECT_EQ(dataset.GaussianCalculationCount(), 1 + kThreads * kCalculations);
    EXPECT_EQ(dataset.GaussianUsedSamplesCount(), 3 * kThreads * kCalculations);
    EXPECT_GT(dataset.CacheRequests(), 0);
    // Cache requests are only checked to lie within the stats window plus one, not against the
    // 20000 made.
    EXPECT_LE(dataset.CacheRequests(), TqelDataset::CacheStatsWindow + 1);
}

}  // namespace
