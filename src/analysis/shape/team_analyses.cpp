#include "analysis/shape/team_analyses.h"

#include "model/groups/block_reading.h"

namespace {

double Average(int64_t aTotal, int32_t aCount) {
    return aCount == 0 ? 0.0 : static_cast<double>(aTotal) / aCount;
}

}  // namespace

double TqelTeamAverage::AvgPoss() const {
    return Average(FTotalPossession, FDeviderPossession);
}

double TqelTeamAverage::AvgOpp() const {
    return Average(FTotalOpponent, FDeviderOpponent);
}

void TqelTeamAverage::ReadFromStream(qel::BinaryReader& aStream, uint8_t) {
    FTotalPossession = aStream.readI64();
    FDeviderPossession = aStream.readI32();
    FTotalOpponent = aStream.readI64();
    FDeviderOpponent = aStream.readI32();
}

void TqelTeamAverage::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI64(FTotalPossession);
    aStream.writeI32(FDeviderPossession);
    aStream.writeI64(FTotalOpponent);
    aStream.writeI32(FDeviderOpponent);
}

void TqelTeamVerticalCompItem::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    if (aVersion < kTeamCompactnessFromVersion) {
        return;
    }
    FPlayerMax = aStream.readI32();
    FMaxLengthM = aStream.readDouble();
    FEndTimeMS = aStream.readI32();
    FBeginTimeMS = aStream.readI32();
    FMaxDistPlayerM = aStream.readDouble();
    FMaxDistPlayerTime = aStream.readI32();
    FMaxLengthTime = aStream.readI32();
}

void TqelTeamVerticalCompItem::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeI32(FPlayerMax);
    aStream.writeDouble(FMaxLengthM);
    aStream.writeI32(FEndTimeMS);
    aStream.writeI32(FBeginTimeMS);
    aStream.writeDouble(FMaxDistPlayerM);
    aStream.writeI32(FMaxDistPlayerTime);
    aStream.writeI32(FMaxLengthTime);
}

void TqelTeamVerticalCompactness::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    if (aVersion < kTeamCompactnessFromVersion) {
        return;
    }
    FMaxLengthM = aStream.readDouble();
    FMinDuration = aStream.readI32();
    const int32_t count = qel::ReadBlockCount(aStream, TqelTeamVerticalCompItem::StreamSize);
    std::vector<std::unique_ptr<TqelTeamVerticalCompItem>> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        items.push_back(std::make_unique<TqelTeamVerticalCompItem>());
        items.back()->ReadFromStream(aStream, aVersion);
    }
    FItems.swap(items);
    FCurrentItem.reset();
}

void TqelTeamVerticalCompactness::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeDouble(FMaxLengthM);
    aStream.writeI32(FMinDuration);
    aStream.writeI32(static_cast<int32_t>(FItems.size()));
    for (const auto& item : FItems) {
        item->writeToStream(aStream);
    }
}
