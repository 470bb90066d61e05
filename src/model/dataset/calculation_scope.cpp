#include "model/dataset/calculation_scope.h"

#include "model/dataset/dataset.h"

namespace qel {

namespace {

// Read for every position: the core is linked at start, never loaded later, so its
// thread-locals may sit in the static block, read without a call also in the shared build.
[[gnu::tls_model("initial-exec")]] thread_local CalculationScope* InnermostScope = nullptr;

}  // namespace

CalculationScope::CalculationScope(TqelDataset& aDataset)
    : FDataset(aDataset), FOuter(InnermostScope), FEnclosing(Of(&aDataset)) {
    if (FEnclosing) {
        FKernels = FEnclosing->FKernels;
        FCacheRequests = FEnclosing->FCacheRequests;
        FCacheHits = FEnclosing->FCacheHits;
    } else {
        FKernels = std::make_shared<const SmoothingKernels>(*aDataset.Kernels());
        FCacheRequests = aDataset.CacheRequests();
        FCacheHits = aDataset.CacheHits();
    }
    InnermostScope = this;
}

CalculationScope::~CalculationScope() {
    InnermostScope = FOuter;
    if (FEnclosing) {
        FEnclosing->FCacheRequests = FCacheRequests;
        FEnclosing->FCacheHits = FCacheHits;
        FEnclosing->FGaussianCalculations += FGaussianCalculations;
        FEnclosing->FGaussianUsedSamples += FGaussianUsedSamples;
        return;
    }
    FDataset.setCacheRequests(FCacheRequests);
    FDataset.setCacheHits(FCacheHits);
    FDataset.addGaussianCounts(FGaussianCalculations, FGaussianUsedSamples);
}

CalculationScope* CalculationScope::Of(const TqelDataset* aDataset) {
    CalculationScope* scope = InnermostScope;
    while (scope && &scope->FDataset != aDataset) {
        scope = scope->FOuter;
    }
    return scope;
}

void CalculationScope::AddCacheRequest() {
    // The dataset's own rule, on plain counters.
    if (FCacheRequests > TqelDataset::CacheStatsWindow) {
        FCacheRequests /= 2;
        FCacheHits /= 2;
    }
    ++FCacheRequests;
}

}  // namespace qel
