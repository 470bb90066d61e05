#pragma once

#include <cstdint>
#include <memory>

#include "model/dataset/smoothing_kernels.h"

class TqelDataset;

namespace qel {

// One index-rebuild task's hold on its dataset, on the thread that runs it: the smoothing
// kernels taken once (a copy of the thread's own, so no reference count is shared with the
// other tasks), and the position-cache and smoothing statistics counted in plain counters that
// reach the dataset when the scope ends. Without it each weighted average takes the dataset's
// kernel lock and each position writes the dataset's shared counters, which the threads of a
// parallel rebuild would all contend for.
//
// The cache counters start from the dataset's and follow its halving rule, so a task alone
// leaves them as counting request by request would; of tasks that overlap, the last one to end
// leaves its counts, as a lost update does. The smoothing counts are added whole.
//
// Threads: lives on the stack of one thread and is only seen by that thread. Scopes nest: one
// within a scope of the same dataset shares its kernels and hands its counts back to it.
class CalculationScope {
public:
    explicit CalculationScope(TqelDataset& aDataset);
    ~CalculationScope();
    CalculationScope(const CalculationScope&) = delete;
    CalculationScope& operator=(const CalculationScope&) = delete;

    // The innermost scope of this thread for that dataset, null when none.
    static CalculationScope* Of(const TqelDataset* aDataset);

    const std::shared_ptr<const SmoothingKernels>& Kernels() const { return FKernels; }
    void AddCacheRequest();
    void AddCacheHit() { ++FCacheHits; }
    void AddGaussianCalculations(int32_t aNumber) { FGaussianCalculations += aNumber; }
    void AddGaussianUsedSamples(int32_t aNumber) { FGaussianUsedSamples += aNumber; }

private:
    TqelDataset& FDataset;
    // The next scope out, of any dataset; the next one out of the same dataset.
    CalculationScope* FOuter;
    CalculationScope* FEnclosing;
    std::shared_ptr<const SmoothingKernels> FKernels;
    int32_t FCacheRequests = 0;
    int32_t FCacheHits = 0;
    int64_t FGaussianCalculations = 0;
    int64_t FGaussianUsedSamples = 0;
};

}  // namespace qel
