// Editing operations that apply to every transponder of the dataset.

#include <numbers>

#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"

namespace {

// The invalidate and restore methods use this check. Rotation raises its own exception type
// instead.
void RefusePositionChangeWhileRecording(const TqelDataset& aDataset) {
    if (aDataset.Recording()) {
        throw qel::EPositionStatusRefused(
            QStringLiteral("Positions cannot be marked while the dataset records"));
    }
}

}  // namespace

// The check comes before the loop, so a refusal leaves every transponder unchanged.
void TqelDataset::InvalidatePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS) {
    RefusePositionChangeWhileRecording(*this);
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->InvalidatePositions(aStartTimeInMS, aEndTimeInMS);
    }
}

void TqelDataset::RestorePositions(int32_t aStartTimeInMS, int32_t aEndTimeInMS) {
    RefusePositionChangeWhileRecording(*this);
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->RestorePositions(aStartTimeInMS, aEndTimeInMS);
    }
}

void TqelDataset::RotatePositions(double aAngleDegrees) {
    if (Recording()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("Positions cannot be rotated while the dataset records"));
    }
    // Degrees become radians in long double: 90 gives pi/2.
    const long double angle = aAngleDegrees * std::numbers::pi_v<long double> / 180;
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->RotatePositions(angle);
    }
    resetCacheStats();
    // The 10 Hz index still holds the old positions.
    setIndexesNeedsToRebuild(true);
}
