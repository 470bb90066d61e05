#pragma once

#include <QVariant>
#include <cstdint>

class TqelDataset;

namespace qel {

// A whole-number value as 32 bits, wider only when it does not fit.
QVariant DynaIntegerValue(int64_t aValue);

// The numbered values that transponders, groups and games answer alike, from the time alone:
// 1 the time, 2 the time since the range start (negative when the range starts later), 3 the
// date-time of the time, 4 the measurement system's tick of it (unsigned 32 bits, wrapping).
// Null for any other number, and for 3 and 4 without a dataset.
QVariant DynaTimeValue(const TqelDataset* aDataset, uint8_t aNumber, int32_t aTimestamp,
                       int32_t aRangeStart);

}  // namespace qel
