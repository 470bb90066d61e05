#include "model/groups/dynamic_value_times.h"

#include <limits>

#include "model/dataset/dataset.h"
#include "platform/date_time.h"

namespace qel {

namespace {

// A 32-bit integer as the values are, wider only when the difference does not fit.
QVariant TimeIntegerValue(int64_t aValue) {
    if (aValue < std::numeric_limits<int32_t>::min() ||
        aValue > std::numeric_limits<int32_t>::max()) {
        return QVariant(static_cast<qint64>(aValue));
    }
    return QVariant(static_cast<int32_t>(aValue));
}

}  // namespace

QVariant TimeDynamicValue(const TqelDataset* aDataset, uint8_t aType, int32_t aTimestamp,
                          int32_t aRangeStart) {
    switch (aType) {
        case 1:
            return QVariant(aTimestamp);
        case 2:
            return TimeIntegerValue(int64_t{aTimestamp} - aRangeStart);
        case 3:
            if (aDataset) {
                return QVariant(DateTimeToQDateTime(aDataset->DatasetTimeToDateTime(aTimestamp)));
            }
            break;
        case 4:
            // The LPM clock is an unsigned 32-bit millisecond counter that wraps.
            if (aDataset) {
                return QVariant(static_cast<uint32_t>(aTimestamp) + aDataset->FirstSampleTick());
            }
            break;
        default:
            break;
    }
    return QVariant();
}

}  // namespace qel
