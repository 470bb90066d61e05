/*
 * Implements the per-step team analyses driven by a TqelGroupCalculation. The three averages share
 * TqelTeamAverage: each live-ball step adds the rounded team value to the possession or opponent
 * total and counts the step. The subclasses only choose which group measure is taken.
 * TqelTeamVerticalCompactness sorts the members' positions on x each step and tracks the open
 * over-long period in FCurrentItem. When that period ends, it moves it into FItems if it lasted
 * long enough. Each object reads and writes its state in the same field order both ways.
 */
#include "analysis/shape/team_analyses.h"

#include "foundation/model_interfaces.h"
#include "model/groups/block_reading.h"
#include "model/groups/position_sorts.h"
#include "platform/numbers.h"

namespace {

double Average(int64_t aTotal, int32_t aCount) {
    // No steps gives 0 rather than a division by zero; a total of 4200 over 3 steps gives 1400.0.
    return aCount == 0 ? 0.0 : static_cast<double>(aTotal) / aCount;
}

}  // namespace

double TqelTeamAverage::AvgPoss() const {
    return Average(FTotalPossession, FDeviderPossession);
}

double TqelTeamAverage::AvgOpp() const {
    return Average(FTotalOpponent, FDeviderOpponent);
}

bool TqelTeamAverage::Init() {
    FTotalPossession = 0;
    FDeviderPossession = 0;
    FTotalOpponent = 0;
    FDeviderOpponent = 0;
    return true;
}

void TqelTeamAverage::ProcessTimeFrame(int32_t aTimeInMS, TqelPlayDirection,
                                       bool aTeamHasPossession, bool aBallAlive) {
    IqelGroupData* team = Team();
    if (!aBallAlive || !team) {
        return;
    }
    // Rounded before summing: two steps of 10.4 add 20, giving an average of 10.0, not 10.4.
    const int64_t value = Round(TeamValue(*team, aTimeInMS));
    if (aTeamHasPossession) {
        ++FDeviderPossession;
        FTotalPossession += value;
    } else {
        ++FDeviderOpponent;
        FTotalOpponent += value;
    }
}

double TqelTeamAvgArea::TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const {
    return aTeam.calcGroupArea(aTimeInMS);
}

double TqelTeamAvgWidth::TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const {
    return aTeam.calcGroupWidth(aTimeInMS);
}

double TqelTeamAvgLength::TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const {
    return aTeam.calcGroupLength(aTimeInMS);
}

void TqelTeamAverage::ReadFromStream(qel::BinaryReader& aStream, uint8_t) {
    FTotalPossession = aStream.readI64();
    // 8 + 4 + 8 + 4 bytes; the version is not used.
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
    // 4 + 8 + 4 + 4 + 8 + 4 + 4 = 36 bytes, the StreamSize, in the same order as writeToStream.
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

bool TqelTeamVerticalCompactness::Init() {
    const bool result = TqelGroupCalcVaruza::Init();
    // Millimetres to metres: 45000 becomes 45.0 m. The open period and all kept periods are
    // discarded.
    FMaxLengthM = GroupCalc()->TeamVertCompMaxLengthMM() / 1000.0;
    FMinDuration = GroupCalc()->TeamVertCompMinTimeMS();
    FCurrentItem.reset();
    FItems.clear();
    return result;
}

void TqelTeamVerticalCompactness::ProcessTimeFrame(int32_t aTimeInMS, TqelPlayDirection, bool,
                                                   bool) {
    IqelGroupData* team = Team();
    // At least four positions, so the second and the second-to-last below are not the end players
    // themselves.
    if (!team || team->IndexMemberPositions(aTimeInMS, FPositions, true) <= 3 ||
        FPositions.size() <= 3) {
        return;
    }
    SortPositionsOnX(FPositions, false);
    const RqelCalculatedPosition& rearmost = FPositions.front();
    const RqelCalculatedPosition& foremost = FPositions.back();
    const double length = foremost.XinM - rearmost.XinM;
    if (length <= FMaxLengthM) {
        // Kept only when end minus begin is strictly above the minimum. A period from 1000 to 4000
        // ms lasts 3000 and is dropped with a minimum of 3000. A one-step period lasts 0.
        if (FCurrentItem && FCurrentItem->DurationMS() > FMinDuration) {
            FItems.push_back(std::move(FCurrentItem));
        }
        FCurrentItem.reset();
        return;
    }
    if (!FCurrentItem) {
        FCurrentItem = std::make_unique<TqelTeamVerticalCompItem>();
        FCurrentItem->setBeginTimeMS(aTimeInMS);
    }
    TqelTeamVerticalCompItem& period = *FCurrentItem;
    // Gaps between the two lowest and the two highest x. With x at 0, 12, 30 and 50 the rear gap
    // is 12 and the front gap 20, so the player at 50 is recorded if 20 beats the period's
    // maximum. On a tie the rear player checked first is kept.
    const double rearGap = FPositions[1].XinM - rearmost.XinM;
    const double frontGap = foremost.XinM - FPositions[FPositions.size() - 2].XinM;
    if (rearGap > period.MaxDistPlayerM()) {
        period.setMaxDistPlayerM(rearGap);
        period.setPlayerMax(rearmost.TransponderID);
        period.setMaxDistPlayerTimeMS(aTimeInMS);
    }
    if (frontGap > period.MaxDistPlayerM()) {
        period.setMaxDistPlayerM(frontGap);
        period.setPlayerMax(foremost.TransponderID);
        period.setMaxDistPlayerTimeMS(aTimeInMS);
    }
    if (length > period.MaxLengthM()) {
        period.setMaxLengthM(length);
        period.setMaxLengthTime(aTimeInMS);
    }
    // The end follows the last stretched step, not the compact step that closes the period.
    period.setEndTimeMS(aTimeInMS);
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
    // Built in a local list and swapped in, so an exception while reading leaves FItems as it was.
    FItems.swap(items);
    FCurrentItem.reset();
}

void TqelTeamVerticalCompactness::writeToStream(qel::BinaryWriter& aStream) const {
    aStream.writeDouble(FMaxLengthM);
    aStream.writeI32(FMinDuration);
    // Only the kept periods are written; an open period is not stored.
    aStream.writeI32(static_cast<int32_t>(FItems.size()));
    for (const auto& item : FItems) {
        item->writeToStream(aStream);
    }
}
