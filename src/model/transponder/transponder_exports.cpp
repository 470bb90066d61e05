#include <algorithm>
#include <charconv>
#include <limits>

#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// The span's length for the index lookups, kept inside 32 bits for any pair of times.
int32_t TransponderExportRange(int32_t aBeginTimeInMS, int32_t aEndTimeInMS) {
    const int64_t range = int64_t{aEndTimeInMS} - int64_t{aBeginTimeInMS};
    return static_cast<int32_t>(std::clamp<int64_t>(range, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The decimal digits appended without a temporary string: the raw export makes millions of lines.
void AppendExportNumber(QString& aLine, int64_t aValue) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, aValue).ptr;
    aLine.append(QLatin1String(digits, static_cast<qsizetype>(end - digits)));
}

}  // namespace

void TqelTransponderData::exportRawPosition(QStringList& aList, int32_t aBeginTimeInMS,
                                            int32_t aEndTimeInMS) const {
    const int32_t count = SampleCount();
    int32_t index = getFirstSampleIndexAfter(aBeginTimeInMS,
                                             TransponderExportRange(aBeginTimeInMS, aEndTimeInMS));
    // -1: no sample within the span.
    if (index < 0) {
        return;
    }
    const int32_t antenna = Antenna1ID();
    const QChar tab = QLatin1Char('\t');
    // The last sample is never exported.
    for (; index < count - 1; ++index) {
        const RqelRawSample& sample = FSamples[index];
        const int32_t time = sample.TimeStampInMS();
        if (time >= aEndTimeInMS) {
            break;
        }
        QString line;
        line.reserve(48);
        AppendExportNumber(line, antenna);
        line += tab;
        AppendExportNumber(line, sample.GetAntenna());
        line += tab;
        AppendExportNumber(line, time);
        line += tab;
        AppendExportNumber(line, sample.XinMM());
        line += tab;
        AppendExportNumber(line, sample.YinMM());
        line += tab;
        AppendExportNumber(line, sample.ZinMM());
        aList.append(std::move(line));
    }
}

void TqelTransponderData::exportRawTelemetry(QStringList& aList, int32_t aBeginTimeInMS,
                                             int32_t aEndTimeInMS) const {
    const int32_t count = HeartbeatCount();
    if (count == 0) {
        return;
    }
    // The last sample at or before the begin, by absolute time (an invalidated sample's time is
    // negative); 0 when the begin lies before the first.
    int32_t low = 0;
    int32_t high = count - 1;
    int32_t index = 0;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (FHeartbeat[middle].GetTimestampInMS() <= aBeginTimeInMS) {
            index = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const TqelDataset* dataset = Dataset();
    const bool useTelemetryIDs = dataset != nullptr && dataset->UseTelemetryIDs();
    const bool showSpikes = dataset != nullptr && dataset->ShowHBSpikes();
    for (; index < count; ++index) {
        const RqelHeartbeatSample& sample = FHeartbeat[index];
        if (sample.GetTimestampInMS() >= aEndTimeInMS) {
            break;
        }
        const double rate = sample.GetHeartbeat(useTelemetryIDs, showSpikes);
        aList.append(QString::number(qel::RoundToInt32Saturated(rate)) + QStringLiteral(";;"));
    }
}
