/*
 * Turns a timestamp into the QVariant for one of the numbered time values, with the date-time and
 * tick cases reading the dataset. DynaIntegerValue picks a 32-bit variant when the value fits and
 * a 64-bit one otherwise.
 */
#include "model/dataset/dynamic_time_values.h"

#include <QDateTime>
#include <limits>

#include "model/dataset/dataset.h"
#include "platform/date_time.h"

namespace qel {

QVariant DynaIntegerValue(int64_t aValue) {
    // Example: 3000000000 lies above the 32-bit maximum and becomes a qint64 variant, while 5
    // stays an int32 variant.
    if (aValue < std::numeric_limits<int32_t>::min() ||
        aValue > std::numeric_limits<int32_t>::max()) {
        return QVariant(static_cast<qint64>(aValue));
    }
    return QVariant(static_cast<int32_t>(aValue));
}

QVariant DynaTimeValue(const TqelDataset* aDataset, uint8_t aNumber, int32_t aTimestamp,
                       int32_t aRangeStart) {
    switch (aNumber) {
        case 1:
            return QVariant(aTimestamp);
        case 2:
            // Subtracted in 64 bits: a timestamp of 2147483647 minus a start of -1 gives
            // 2147483648, which DynaIntegerValue then stores as qint64.
            return DynaIntegerValue(int64_t{aTimestamp} - aRangeStart);
        case 3:
            if (aDataset) {
                return QVariant(DateTimeToQDateTime(aDataset->DatasetTimeToDateTime(aTimestamp)));
            }
            return QVariant();
        case 4:
            // The LPM clock is an unsigned 32-bit millisecond counter that wraps.
            if (aDataset) {
                return QVariant(static_cast<uint32_t>(aTimestamp) + aDataset->FirstSampleTick());
            }
            return QVariant();
        default:
            return QVariant();
    }
}

}  // namespace qel
