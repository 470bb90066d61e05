#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/framework/calculation_varuza.h"
#include "foundation/position_records.h"

// What one listed item of the horse's impact signal is.
enum TqelImpactType : uint8_t {
    imtNone,
    imtGallop,
    imtFlight,
    imtImpact,
    imtTakeOff,
    imtLanding,
    imtImpactDuringFlight,
    imtIgnoredToShort,
    imtIgnored,
    imtIgnoredGallopToShort,
    imtIgnoredImpactFlight,
    imtIgnoredGallopFlight,
    imtIgnoredGallopToShort2
};
constexpr int32_t ImpactTypeCount = imtIgnoredGallopToShort2 + 1;

namespace qel {
// The value's name as written in the code ("imtGallop"); empty outside the type.
QString ImpactTypeName(TqelImpactType aType);
}  // namespace qel

// One hoof impact, one stride between two impacts (a gallop) or one jump (a flight).
class TqelEquestrianData {
public:
    TqelEquestrianData() = default;

    // Every field 0, the type imtNone.
    void Clear() { *this = TqelEquestrianData(); }
    // Start, end, maximum, peak time, peak position and type; not the flight's fields.
    void Assign(const TqelEquestrianData& aSource);

    // 0 means empty.
    int32_t StartTimeInMS() const { return FStartTimeInMS; }
    void setStartTimeInMS(int32_t aValue) { FStartTimeInMS = aValue; }
    int32_t EndTimeInMS() const { return FEndTimeInMS; }
    void setEndTimeInMS(int32_t aValue) { FEndTimeInMS = aValue; }
    // End - start, in 64 bits: the times of a damaged file may lie anywhere.
    int64_t DurationInMS() const { return int64_t{FEndTimeInMS} - FStartTimeInMS; }
    // g.
    double MaxImpact() const { return FMaxImpact; }
    void setMaxImpact(double aValue) { FMaxImpact = aValue; }
    int32_t PeekTimeInMS() const { return FPeekTimeInMS; }
    void setPeekTimeInMS(int32_t aValue) { FPeekTimeInMS = aValue; }
    // Only X and Y are set; off the field at the no-position value.
    const RqelCalculatedPosition& PeekPos() const { return FPeekPos; }
    void SetPeekPos(double aXinM, double aYinM);
    TqelImpactType DataType() const { return FDataType; }
    void setDataType(TqelImpactType aValue) { FDataType = aValue; }
    // A flight: from the take-off impact to the crossed line, mm.
    int32_t DistanceToJumpMM() const { return FDistanceToJump; }
    void setDistanceToJumpMM(int32_t aValue) { FDistanceToJump = aValue; }
    // A flight: the crossed line's index in its course.
    int32_t CrossingNr() const { return FCrossingNr; }
    void setCrossingNr(int32_t aValue) { FCrossingNr = aValue; }
    // For the partner feed, which sets it under the calculation's ResultLock().
    int32_t IsSended() const { return FIsSended; }
    void setIsSended(int32_t aValue) { FIsSended = aValue; }

    // The stream record of a file of aVersion; raises EReadError on a short read.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion);
    // Always every field of the record; raises EInvalidOp when the maximum does not fit.
    void writeToStream(qel::BinaryWriter& aStream) const;
    // Bytes of one record in a file of aVersion.
    static int32_t StreamSize(uint8_t aVersion);

private:
    int32_t FStartTimeInMS = 0;
    int32_t FEndTimeInMS = 0;
    double FMaxImpact = 0;
    int32_t FPeekTimeInMS = 0;
    RqelCalculatedPosition FPeekPos;
    TqelImpactType FDataType = imtNone;
    int32_t FDistanceToJump = 0;
    int32_t FCrossingNr = 0;
    int32_t FIsSended = 0;
};

// Turns a horse's impact signal into a list of impacts, the gallops between them and, where a
// stride crosses an obstacle line of a course, flights with their take-off and landing. Items
// keep their place in the list once listed; decisions made later change only their type.
//
// Threads: as every analysis object (TqelCalculationVaruza): the calculation's ResultLock()
// guards every field and the listed items; readers on other threads (the gallop counts, the
// partner feed) take it.
class TqelEquestrianInfo : public TqelCalculationVaruza {
public:
    explicit TqelEquestrianInfo(TqelCalculation& aCalculation);
    ~TqelEquestrianInfo() override;

    // Rise of the exit level per second of an impact, g/s.
    static constexpr double kImpactCoeficient = 4.2;
    // Peaks this close belong to one flight.
    static constexpr int32_t kFlightPeakMS = 210;
    // A shorter stride is no gallop, unless it starts at a landing.
    static constexpr int32_t kMinGallopMS = 350;
    // A stride over an obstacle line shorter than this started one impact earlier.
    static constexpr int32_t kMinFlightMS = 900;
    // Peaks further apart are no stride.
    static constexpr int32_t kMaxGallopMS = 2000;

    void ProcessTimeFrame(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                          double aDistance, double aSpeed, double aFifaSpeed, double anAcceleration,
                          double aHeartbeat, double anImpact, bool aTeamHasPossession,
                          TqelPlayDirection aPlayDirection, bool aBallAlive,
                          bool aClockIsRunning) override;
    // Takes the thresholds from the calculation and starts an empty list.
    bool Init() override;
    // Raises EReadError on a count beyond the data.
    void ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) override;
    void writeToStream(qel::BinaryWriter& aStream) const override;

    // Closes the current impact when it is over at aTimeInMS and lists what it decides; True
    // when the current impact was closed and accepted.
    bool CheckImpacts(int32_t aTimeInMS);

    int32_t Count() const { return static_cast<int32_t>(FEquestrianData.size()); }
    // Raises EArgumentOutOfRangeException outside 0 .. Count - 1.
    TqelEquestrianData* GetData(int32_t anIndex) const;
    const std::vector<std::unique_ptr<TqelEquestrianData>>& List() const { return FEquestrianData; }
    // The impact being measured; never null.
    const TqelEquestrianData& CurrentImpact() const { return *FCurrentImpact; }
    // The level the signal must fall to before a new impact can begin, g.
    double ExitImpact() const { return FExitImpact; }

    // Gallops ending within [aStartTimeInMS, anEndTimeInMS], both inclusive.
    int32_t CountGallopsEnding(int64_t aStartTimeInMS, int64_t anEndTimeInMS) const;
    // The first gallop that holds aTimeInMS (both ends inclusive); null when none.
    const TqelEquestrianData* GallopAt(int32_t aTimeInMS) const;

private:
    // Lists the current impact as aType and starts a new empty one of type imtImpact.
    TqelEquestrianData* ListCurrent(TqelImpactType aType);
    TqelEquestrianData* Append(std::unique_ptr<TqelEquestrianData> anItem);
    // A stride from L's peak to C's peak, listed as a gallop or, over an obstacle, a flight.
    void ListStride();
    // L, P and G forget the items; the level state starts over.
    void ForgetListed();

    std::vector<std::unique_ptr<TqelEquestrianData>> FEquestrianData;
    std::unique_ptr<TqelEquestrianData> FCurrentImpact;
    // Listed items (not owned here); null when none.
    TqelEquestrianData* FLastImpact = nullptr;
    TqelEquestrianData* FPrevLastImpact = nullptr;
    TqelEquestrianData* FLastGallop = nullptr;
    double FLastImpactValue = 0;
    double FExitImpact = 0;
    double cMinImpact = 0;
    int32_t cMinDurationInMS = 0;
    int32_t cMinThresholdMS = 0;
    // m.
    double cMinDistObstacle = 0;
};
