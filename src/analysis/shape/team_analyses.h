#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/shape/group_calculation.h"
#include "foundation/position_records.h"

// A team value averaged over the steps with the ball and over those with the opponent in
// possession: whole units per step, summed, with the step counts. Area, width and length share
// the layout and the 24-byte block.
class TqelTeamAverage : public TqelGroupCalcVaruza {
public:
    using TqelGroupCalcVaruza::TqelGroupCalcVaruza;

    // Totals and counts back to 0.
    bool Init() override;
    // While the ball is alive, the team value rounded (halves to even) counts for the side in
    // possession.
    void ProcessTimeFrame(int32_t aTimeInMS, TqelPlayDirection aPlayDirection,
                          bool aTeamHasPossession, bool aBallAlive) override;

    // Total / count, 0 without steps.
    double AvgPoss() const;
    double AvgOpp() const;
    int64_t TotalPossession() const { return FTotalPossession; }
    int32_t DeviderPossession() const { return FDeviderPossession; }
    int64_t TotalOpponent() const { return FTotalOpponent; }
    int32_t DeviderOpponent() const { return FDeviderOpponent; }

    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

protected:
    virtual double TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const = 0;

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

protected:
    double TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const override;
};

// Width of the team (across the pitch) in m.
class TqelTeamAvgWidth : public TqelTeamAverage {
public:
    using TqelTeamAverage::TqelTeamAverage;
    double AvgWidthPoss() const { return AvgPoss(); }
    double AvgWidthOpp() const { return AvgOpp(); }

protected:
    double TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const override;
};

// Length of the team (along the pitch) in m.
class TqelTeamAvgLength : public TqelTeamAverage {
public:
    using TqelTeamAverage::TqelTeamAverage;
    double AvgLengthPoss() const { return AvgPoss(); }
    double AvgLengthOpp() const { return AvgOpp(); }

protected:
    double TeamValue(IqelGroupData& aTeam, int32_t aTimeInMS) const override;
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
// A period opens on the first stretched step, grows with every further one and closes on the
// first compact step; steps with three outfield players or fewer on the field change nothing.
// A period still open when the run ends is not kept.
class TqelTeamVerticalCompactness : public TqelGroupCalcVaruza {
public:
    using TqelGroupCalcVaruza::TqelGroupCalcVaruza;

    // The parameters from the calculation; no periods.
    bool Init() override;
    // Only the members' positions count: direction and ball state are not used.
    void ProcessTimeFrame(int32_t aTimeInMS, TqelPlayDirection aPlayDirection,
                          bool aTeamHasPossession, bool aBallAlive) override;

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
    // The members' positions of the step, kept so that a step allocates nothing.
    TqelCalculatedPositionArray FPositions;
};
