#pragma once

#include <QVariant>
#include <cstdint>

class TqelDataset;

namespace qel {

// The time values that every numbered-value dispatcher serves alike: 1 the time, 2 the time
// since the range start, 3 the wall-clock time, 4 the measurement system's clock. Null for any
// other number, and for 3 and 4 without a dataset.
QVariant TimeDynamicValue(const TqelDataset* aDataset, uint8_t aType, int32_t aTimestamp,
                          int32_t aRangeStart);

}  // namespace qel
