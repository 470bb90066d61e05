#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/shape/group_calculation.h"

// A team value averaged over the steps with the ball and over those with the opponent in
// possession: whole units per step, summed, with the step counts. Area, width and length share
// the layout and the 24-byte block.
class TqelTeamAverage : public TqelGroupCalcVaruza {
public:
    using TqelGroupCalcVaruza::TqelGroupCalcVaruza;

    // Total / count, 0 without steps.
    double AvgPoss() const;
    double AvgOpp() const;
    int64_t TotalPossession() const { return FTotalPossession; }
    int32_t DeviderPossession() const { return FDeviderPossession; }
    int64_t TotalOpponent() const { return FTotalOpponent; }
    int32_t DeviderOpponent() const { return FDeviderOpponent; }

    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

private:
    int64_t FTotalPossession = 0;
    int32_t FDeviderPossession = 0;
    int64_t FTotalOpponent = 0;
    int32_t FDeviderOpponent = 0;
};

// Area of the team in m².
class TqelTeamAvgArea : public TqelTeamAverage {
public:
    using TqelTeamAverage::TqelTeamAverage;
    double AvgAreaPoss() const { return AvgPoss(); }
    double AvgAreaOpp() const { return AvgOpp(); }
};

// Width of the team (across the pitch) in m.
class TqelTeamAvgWidth : public TqelTeamAverage {
public:
    using TqelTeamAverage::TqelTeamAverage;
    double AvgWidthPoss() const { return AvgPoss(); }
    double AvgWidthOpp() const { return AvgOpp(); }
};

// Length of the team (along the pitch) in m.
class TqelTeamAvgLength : public TqelTeamAverage {
public:
    using TqelTeamAverage::TqelTeamAverage;
    double AvgLengthPoss() const { return AvgPoss(); }
    double AvgLengthOpp() const { return AvgOpp(); }
};

// One period in which the team was stretched beyond the maximum length. 36 bytes in its block.
class TqelTeamVerticalCompItem {
public:
    static constexpr int32_t StreamSize = 36;

    int32_t BeginTimeMS() const { return FBeginTimeMS; }
    void setBeginTimeMS(int32_t aValue) { FBeginTimeMS = aValue; }
    int32_t EndTimeMS() const { return FEndTimeMS; }
    void setEndTimeMS(int32_t aValue) { FEndTimeMS = aValue; }
    int32_t DurationMS() const { return FEndTimeMS - FBeginTimeMS; }
    double MaxLengthM() const { return FMaxLengthM; }
    void setMaxLengthM(double aValue) { FMaxLengthM = aValue; }
    int32_t MaxLengthTime() const { return FMaxLengthTime; }
    void setMaxLengthTime(int32_t aValue) { FMaxLengthTime = aValue; }
    // TP id of the player behind the largest gap.
    int32_t PlayerMax() const { return FPlayerMax; }
    void setPlayerMax(int32_t aValue) { FPlayerMax = aValue; }
    double MaxDistPlayerM() const { return FMaxDistPlayerM; }
    void setMaxDistPlayerM(double aValue) { FMaxDistPlayerM = aValue; }
    int32_t MaxDistPlayerTimeMS() const { return FMaxDistPlayerTime; }
    void setMaxDistPlayerTimeMS(int32_t aValue) { FMaxDistPlayerTime = aValue; }

    // Nothing is read below version 150.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion);
    void writeToStream(qel::BinaryWriter& aStream) const;

private:
    int32_t FPlayerMax = 0;
    double FMaxLengthM = 0;
    int32_t FEndTimeMS = 0;
    int32_t FBeginTimeMS = 0;
    double FMaxDistPlayerM = 0;
    int32_t FMaxDistPlayerTime = 0;
    int32_t FMaxLengthTime = 0;
};

// The periods in which the team's length exceeded FMaxLengthM for longer than FMinDuration.
class TqelTeamVerticalCompactness : public TqelGroupCalcVaruza {
public:
    using TqelGroupCalcVaruza::TqelGroupCalcVaruza;

    double MaxLengthM() const { return FMaxLengthM; }
    int32_t MinDuration() const { return FMinDuration; }
    // The period still open; none when the team is compact.
    TqelTeamVerticalCompItem* CurrentItem() const { return FCurrentItem.get(); }
    const std::vector<std::unique_ptr<TqelTeamVerticalCompItem>>& Items() const { return FItems; }

    // Nothing is read below version 150.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

private:
    double FMaxLengthM = 0;
    int32_t FMinDuration = 0;
    std::unique_ptr<TqelTeamVerticalCompItem> FCurrentItem;
    std::vector<std::unique_ptr<TqelTeamVerticalCompItem>> FItems;
};
