/*
 * Splits a player's per-frame speed samples into efforts, keeps those that qualify as sprints, and
 * aggregates the recorded sprints into totals. ProcessTimeFrame opens an effort through
 * StartEffort when speed reaches the standing limit, extends it through ContinueEffort, and closes
 * it once speed stays low. Finalize closes whatever is still open after the last frame, and Record
 * completes a qualifying effort with indexes, heartbeat, lead-in and category. FSprints holds
 * FSprintCount recorded sprints followed by one working record, and a working start time of 0
 * means no effort is open. Init must precede the frames; Add, AddManualData and ReadFromStream
 * rebuild the list while keeping the trailing working record.
 */
#include "analysis/sprints/sprints.h"

#include <algorithm>
#include <cmath>

#include "analysis/framework/calculation.h"
#include "analysis/framework/calculation_context.h"
#include "foundation/geometry.h"
#include "foundation/model_interfaces.h"
#include "model/field/field_varuza.h"
#include "platform/binary_stream.h"
#include "platform/exception.h"
#include "platform/numbers.h"

QEL_REGISTER_CALCULATION(TqelSprints, Sprints, SprintAct)

TqelSprints* TqelCalculation::GetSprint(int32_t anIndex) const {
    return static_cast<TqelSprints*>(SprintObject(anIndex));
}

namespace {

// Below this speed a dip ends an effort at once, however short.
constexpr double kAlmostStandingSpeed = 1.0;
// The number of highest speed zones the manual totals are spread over.
constexpr int32_t kSprintManualZones = 4;

// Integer division, so an odd frame loses its remainder; e.g. 25 gives 12.
int32_t HalfFrame(int32_t aTimeFrame) {
    return aTimeFrame / 2;
}

// Adds in 64 bits, then narrows back to a stream time.
int32_t Shifted(int32_t aTimeInMS, int64_t anOffset) {
    return static_cast<int32_t>(aTimeInMS + anOffset);
}

}  // namespace

// FSprints starts with only the working record, so there is always one to open.
TqelSprints::TqelSprints(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation),
      FSpeedInfo(aCalculation),
      FETLInfo(aCalculation),
      FSprints(1) {}

bool TqelSprints::Init() {
    // Resets the totals and drops every recorded sprint, leaving one empty working record.
    FTotalDistance = 0;
    FSprintCount = 0;
    FSprints.assign(1, RSprintBin{});
    // The effort's zone analysis keeps no fatigue windows.
    FSpeedInfo.Init(0);
    FETLInfo.Init();
    return true;
}

void TqelSprints::ProcessTimeFrame(int32_t aTimeInMS, bool aOnField,
                                   const RqelCalculatedPosition& aPos, double aDistance,
                                   double aSpeed, double aFifaSpeed, double anAcceleration,
                                   double aHeartbeat, double anImpact, bool aTeamHasPossession,
                                   TqelPlayDirection aPlayDirection, bool aBallAlive,
                                   bool aClockIsRunning) {
    const TqelCalculation& calculation = *Calculation();
    FTotalDistance += aDistance;
    if (aSpeed >= calculation.SprintMaxStandingSpeed()) {
        // A zero start marks that no effort is open.
        const bool starting = Open().StartTimeInMS == 0;
        if (starting) {
            // The speed and ETL aggregators are reset at the start of each effort, so Record reads
            // values that cover only that effort.
            FSpeedInfo.Init(0);
            FETLInfo.Init();
        }
        // Both aggregators see the frame before StartEffort or ContinueEffort runs, so an effort's
        // first frame is included.
        FSpeedInfo.ProcessTimeFrame(aTimeInMS, aOnField, aPos, aDistance, aSpeed, aFifaSpeed,
                                    anAcceleration, aHeartbeat, anImpact, aTeamHasPossession,
                                    aPlayDirection, aBallAlive, aClockIsRunning);
        FETLInfo.ProcessTimeFrame(aTimeInMS, aOnField, aPos, aDistance, aSpeed, aFifaSpeed,
                                  anAcceleration, aHeartbeat, anImpact, aTeamHasPossession,
                                  aPlayDirection, aBallAlive, aClockIsRunning);
        if (starting) {
            StartEffort(aTimeInMS, aOnField, aPos, aDistance, aSpeed, aFifaSpeed, anAcceleration,
                        aTeamHasPossession, aPlayDirection, aClockIsRunning);
        } else {
            ContinueEffort(aOnField, aPos, aDistance, aSpeed, aFifaSpeed, anAcceleration,
                           aTeamHasPossession, aTimeInMS, aClockIsRunning);
        }
        return;
    }

    RSprintBin& effort = Open();
    // An effort that never reached sprint speed, or no effort at all, is dropped without
    // recording.
    if (effort.StartTimeInMS <= 0 || effort.SprintTimeInMS <= 0) {
        effort.StartTimeInMS = 0;
        return;
    }
    // A short dip that keeps moving does not end the effort.
    if (effort.EndTimeInMS >=
            static_cast<int64_t>(aTimeInMS) - calculation.SprintMinStandingTimeMS() &&
        aSpeed >= kAlmostStandingSpeed) {
        // The effort stays open but is not extended; e.g. with a minimum standing time of 1000 ms
        // and an end of 5040, a frame at speed 2 at 5800 keeps it (5040 >= 4800), while one at
        // 6100 closes it (5040 < 5100).
        return;
    }
    // Besides the limits in Qualifies, more than half the sprint time must be effective time; e.g.
    // 800 ms of sprint time needs over 400 ms on field with the clock running.
    if (Qualifies(effort) && effort.SprintTimeInMS / 2 < effort.EffectiveTime) {
        effort.EndFieldZone = calculation.Context().PositionToZone(
            effort.EndPosXinM, effort.EndPosYinM, aPlayDirection);
        // DirectionAngle takes (Y1, X1, Y2, X2): handing it X first measures from +X towards +Y.
        effort.DirectionRAD =
            DirectionAngle(aPlayDirection, effort.StartPosXinM, effort.StartPosYinM,
                           effort.EndPosXinM, effort.EndPosYinM);
        Record();
    }
    // After Record this clears the new working record; otherwise it drops the unrecorded effort in
    // place.
    Open().StartTimeInMS = 0;
}

void TqelSprints::StartEffort(int32_t aTimeInMS, bool aOnField, const RqelCalculatedPosition& aPos,
                              double aDistance, double aSpeed, double aFifaSpeed,
                              double anAcceleration, bool aTeamHasPossession,
                              TqelPlayDirection aPlayDirection, bool aClockIsRunning) {
    const TqelCalculation& calculation = *Calculation();
    const int32_t timeFrame = calculation.TimeFrame();
    const qel::SprintCategoryList* categories = calculation.SprintCategories();
    // Without configured categories the category info starts from an empty list.
    FSprintCatInfo.Init(categories ? *categories : qel::SprintCategoryList{});
    FSprintCatInfo.AddTime(aSpeed, timeFrame);

    RSprintBin& effort = Open();
    // Overwrites the whole working record, so nothing from a dropped effort carries over.
    effort = RSprintBin{};
    effort.StartPossession = aTeamHasPossession;
    effort.DurationPossessionInMS = aTeamHasPossession ? timeFrame : 0;
    effort.DurationOpponentInMS = aTeamHasPossession ? 0 : timeFrame;
    effort.InitClockRunning = aClockIsRunning;
    effort.OnFieldTime = aOnField ? timeFrame : 0;
    effort.EffectiveTime = aOnField && aClockIsRunning ? timeFrame : 0;
    // Times are centred on the frame; e.g. a frame at 10000 with a 40 ms frame spans 9980 to
    // 10020.
    effort.StartTimeInMS = Shifted(aTimeInMS, -HalfFrame(timeFrame));
    effort.EndTimeInMS = Shifted(aTimeInMS, HalfFrame(timeFrame));
    effort.MaxSpeedMS = aSpeed;
    effort.LastSpeed = aSpeed;
    effort.MaxFifaSpeed = aFifaSpeed;
    effort.MaxAccelerationMS2 = anAcceleration;
    effort.SprintDistanceInMM = aDistance;
    effort.StartPosXinM = aPos.XinM;
    effort.StartPosYinM = aPos.YinM;
    effort.EndPosXinM = aPos.XinM;
    effort.EndPosYinM = aPos.YinM;
    effort.StartFieldZone =
        calculation.Context().PositionToZone(aPos.XinM, aPos.YinM, aPlayDirection);
    effort.PlayDirection = aPlayDirection;
    effort.DirectionRAD = 0;
    // FTotalDistance already includes this frame; it is rounded and divided by 1000, so 12345.6
    // becomes 12.346.
    effort.CumDistanceStartInM = static_cast<double>(Round(FTotalDistance)) / 1000;
    // No category until Record asks the category info.
    effort.SprintCategory = -1;
    // A speed between the standing limit and the sprint limit opens an effort with no sprint time,
    // which is dropped when it ends unless later frames add some.
    if (aSpeed >= calculation.SprintMinSprintSpeed()) {
        effort.SprintTimeInMS = timeFrame;
    }
    if (aSpeed >= calculation.SprintMinHIDSpeed()) {
        effort.HIDSpeedTimeInMS = timeFrame;
        effort.HIDDistanceInMM = aDistance;
    }
}

void TqelSprints::ContinueEffort(bool aOnField, const RqelCalculatedPosition& aPos,
                                 double aDistance, double aSpeed, double aFifaSpeed,
                                 double anAcceleration, bool aTeamHasPossession, int32_t aTimeInMS,
                                 bool aClockIsRunning) {
    const TqelCalculation& calculation = *Calculation();
    const int32_t timeFrame = calculation.TimeFrame();
    RSprintBin& effort = Open();
    effort.MaxSpeedMS = std::max(effort.MaxSpeedMS, aSpeed);
    effort.MaxFifaSpeed = std::max(effort.MaxFifaSpeed, aFifaSpeed);
    effort.MaxAccelerationMS2 = std::max(effort.MaxAccelerationMS2, anAcceleration);
    effort.LastSpeed = aSpeed;
    // The end moves with every frame above the standing limit, and the dip test in
    // ProcessTimeFrame measures against it.
    effort.EndTimeInMS = Shifted(aTimeInMS, HalfFrame(timeFrame));
    effort.SprintDistanceInMM += aDistance;
    effort.EndPosXinM = aPos.XinM;
    effort.EndPosYinM = aPos.YinM;
    if (aSpeed >= calculation.SprintMinSprintSpeed()) {
        effort.SprintTimeInMS += timeFrame;
    }
    if (aSpeed >= calculation.SprintMinHIDSpeed()) {
        effort.HIDDistanceInMM += aDistance;
        effort.HIDSpeedTimeInMS += timeFrame;
    }
    // Each frame lands in exactly one possession bucket, so the two durations add up to the time
    // of all the effort's frames.
    if (aTeamHasPossession) {
        effort.DurationPossessionInMS += timeFrame;
    } else {
        effort.DurationOpponentInMS += timeFrame;
    }
    // Effective time only grows with on-field time, so it never exceeds it.
    if (aOnField) {
        effort.OnFieldTime += timeFrame;
        if (aClockIsRunning) {
            effort.EffectiveTime += timeFrame;
        }
    }
    FSprintCatInfo.AddTime(aSpeed, timeFrame);
}

bool TqelSprints::Qualifies(const RSprintBin& anEffort) const {
    const TqelCalculation& calculation = *Calculation();
    // Both limits are strict; efforts beyond them are kept only when SprintShowInvalid is set.
    const bool plausible = anEffort.MaxAccelerationMS2 < calculation.SprintMaxValidAccel() &&
                           anEffort.MaxSpeedMS < calculation.SprintMaxValidSpeed();
    // Sprint time must strictly exceed the minimum, so an effort exactly at it is dropped.
    return anEffort.SprintTimeInMS > calculation.SprintMinSprintTimeMS() &&
           (plausible || calculation.SprintShowInvalid());
}

void TqelSprints::FindLeadIn(RSprintBin& aSprint) const {
    const TqelCalculation& calculation = *Calculation();
    // Defaults to the sprint start, which stays when no lead-in can be computed.
    aSprint.AccelStartTimeInMS = aSprint.StartTimeInMS;
    // The time the athlete needed to reach the standing limit from the acceleration speed.
    const double accel = std::max(calculation.AccelMinAccel(), aSprint.MaxAccelerationMS2);
    // Also rejects NaN, since every comparison with it is false.
    if (!(accel > 0)) {
        return;
    }
    // Milliseconds needed to go from AccelMinSpeed to the standing limit; e.g. limits of 4 and 2
    // with an acceleration of 2.5 give 2 * 1000 / 2.5 = 800 ms before the start.
    const double leadIn =
        (calculation.SprintMaxStandingSpeed() - calculation.AccelMinSpeed()) * 1000 / accel;
    if (!std::isfinite(leadIn)) {
        return;
    }
    // Capped, so that no effort's end scans an unbounded number of milliseconds.
    const int64_t leadInMS = Round(
        std::clamp(leadIn, -static_cast<double>(kMaxLeadInMS), static_cast<double>(kMaxLeadInMS)));
    // A negative lead-in places the acceleration start after the sprint start, and the scan below
    // then runs no steps.
    aSprint.AccelStartTimeInMS = Shifted(aSprint.StartTimeInMS, -leadInMS);
    IqelTransponderData* transponder = calculation.Transponder();
    if (!transponder) {
        return;
    }
    // Samples the transponder at every millisecond of the lead-in and raises the stored maximum;
    // Qualifies has already judged the effort on its own frames.
    for (int32_t t = aSprint.AccelStartTimeInMS; t < aSprint.StartTimeInMS; ++t) {
        aSprint.MaxAccelerationMS2 =
            std::max(aSprint.MaxAccelerationMS2, transponder->calcAcceleration(t));
    }
}

void TqelSprints::Record() {
    // Everything is filled in before emplace_back, which can reallocate FSprints and invalidate
    // this reference.
    RSprintBin& sprint = Open();
    sprint.SpeedIndex = FSpeedInfo.Index();
    sprint.ETLIndex = static_cast<double>(FETLInfo.TotalValue());
    IqelTransponderData* transponder = Calculation()->Transponder();
    // Average heartbeat over the effort's start-to-end span, saturated to int32; 0 without a
    // transponder.
    sprint.AvgHeartbeat = transponder
                              ? qel::RoundToInt32Saturated(transponder->calcAverageHeartbeat(
                                    sprint.StartTimeInMS, sprint.EndTimeInMS))
                              : 0;
    FindLeadIn(sprint);
    sprint.SprintCategory = FSprintCatInfo.Category();
    // Counting and then appending turns the filled record into the last recorded sprint and adds a
    // new empty working record.
    ++FSprintCount;
    // Grows geometrically: recording allocates now and then, a step never.
    FSprints.emplace_back();
}

void TqelSprints::Finalize() {
    const RSprintBin& effort = Open();
    // No end zone or direction here, and the effective-time rule does not apply.
    if (effort.StartTimeInMS > 0 && effort.SprintTimeInMS > 0 && Qualifies(effort)) {
        Record();
    }
    Open().StartTimeInMS = 0;
}

const RSprintBin& TqelSprints::GetSprint(int32_t anIndex) const {
    // The bound is FSprintCount, so the working record is never returned.
    qel::CheckListIndex(anIndex, FSprintCount);
    return FSprints[static_cast<size_t>(anIndex)];
}

int32_t TqelSprints::SprintsInZone(double aMinSpeed, double aMaxSpeed) const {
    return static_cast<int32_t>(std::count_if(
        FSprints.begin(), FSprints.begin() + FSprintCount, [&](const RSprintBin& aSprint) {
            // Half-open range: a sprint exactly at aMaxSpeed belongs to the next zone up.
            return aMinSpeed <= aSprint.MaxSpeedMS && aSprint.MaxSpeedMS < aMaxSpeed;
        }));
}

double TqelSprints::SprintIndexSum() const {
    double sum = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        sum += FSprints[i].SpeedIndex;
    }
    return sum;
}

double TqelSprints::SprintIndexAvg() const {
    // Gives 0 when there are no sprints, rather than dividing by zero.
    return FSprintCount == 0 ? 0 : SprintIndexSum() / FSprintCount;
}

double TqelSprints::HIDistance() const {
    double sum = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        sum += FSprints[i].HIDDistanceInMM;
    }
    return sum;
}

double TqelSprints::HIDPossession() const {
    double sum = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        const RSprintBin& sprint = FSprints[i];
        // A stored record of no duration has no share to weigh by.
        if (sprint.DurationPossessionInMS > 0 && sprint.DurationInMS() > 0) {
            // Weights each sprint's HID distance by its possession share; e.g. 10000 with 600 ms
            // in possession over a 1000 ms duration adds 6000.
            sum += sprint.HIDDistanceInMM * sprint.DurationPossessionInMS / sprint.DurationInMS();
        }
    }
    return sum;
}

double TqelSprints::MaxSpeed() const {
    // Starts at 0, so no sprints gives 0.
    double result = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        result = std::max(result, FSprints[i].MaxSpeedMS);
    }
    return result;
}

double TqelSprints::MaxAccel() const {
    double result = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        result = std::max(result, FSprints[i].MaxAccelerationMS2);
    }
    return result;
}

double TqelSprints::AvgMaxSpeed() const {
    double sum = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        sum += FSprints[i].MaxSpeedMS;
    }
    return FSprintCount == 0 ? 0 : sum / FSprintCount;
}

double TqelSprints::AvgMaxAccel() const {
    double sum = 0;
    for (int32_t i = 0; i < FSprintCount; ++i) {
        sum += FSprints[i].MaxAccelerationMS2;
    }
    return FSprintCount == 0 ? 0 : sum / FSprintCount;
}

void TqelSprints::Add(const TqelSprints& aValue) {
    // The copies are taken before this object changes, so aValue may be this object itself.
    std::vector<RSprintBin> copies;
    copies.reserve(static_cast<size_t>(aValue.FSprintCount));
    for (int32_t i = 0; i < aValue.FSprintCount; ++i) {
        const RSprintBin& source = aValue.FSprints[i];
        RSprintBin& copy = copies.emplace_back();
        // Only these fields are carried over; all other fields of each copy keep the values of a
        // default-constructed RSprintBin.
        copy.MaxSpeedMS = source.MaxSpeedMS;
        copy.MaxFifaSpeed = source.MaxFifaSpeed;
        copy.MaxAccelerationMS2 = source.MaxAccelerationMS2;
        copy.StartTimeInMS = source.StartTimeInMS;
        copy.EndTimeInMS = source.EndTimeInMS;
        copy.HIDSpeedTimeInMS = source.HIDSpeedTimeInMS;
        copy.HIDDistanceInMM = source.HIDDistanceInMM;
        copy.AccelStartTimeInMS = source.AccelStartTimeInMS;
        copy.SprintCategory = source.SprintCategory;
    }
    const double distance = aValue.FTotalDistance;
    // The open record stays last.
    FSprints.insert(FSprints.begin() + FSprintCount, copies.begin(), copies.end());
    FSprintCount += static_cast<int32_t>(copies.size());
    // The total distance is summed, not recomputed from the added sprints.
    FTotalDistance += distance;
}

void TqelSprints::AddManualData(int32_t aTotalSprintCount, int32_t aTotalDistanceMM,
                                int32_t aHIDinMM, int32_t aNumberSprintsZone_3,
                                int32_t aNumberSprintsZone_2, int32_t aNumberSprintsZone_1,
                                int32_t aNumberSprintsZoneMax, int32_t aDistZone_3,
                                int32_t aDistZone_2, int32_t aDistZone_1, int32_t aDistZoneMax) {
    struct Group {
        int32_t Count;
        int32_t DistanceMM;
        int32_t BinFromTop;
    };
    // Each group maps to one of the four highest speed bins: zone 3 to the fourth bin from the top
    // and the max zone to the top bin.
    const Group groups[kSprintManualZones] = {{aNumberSprintsZone_3, aDistZone_3, 4},
                                              {aNumberSprintsZone_2, aDistZone_2, 3},
                                              {aNumberSprintsZone_1, aDistZone_1, 2},
                                              {aNumberSprintsZoneMax, aDistZoneMax, 1}};
    // A negative count would size the records wrongly.
    int64_t zoneSprints = 0;
    for (const Group& group : groups) {
        if (group.Count < 0) {
            throw Exception(QStringLiteral("Number of sprints can't be negative"));
        }
        zoneSprints += group.Count;
    }
    if (aTotalSprintCount < 0) {
        throw Exception(QStringLiteral("Number of sprints can't be negative"));
    }
    if (zoneSprints == 0) {
        throw Exception(QStringLiteral("Number of sprints can't be 0"));
    }
    if (aTotalSprintCount < zoneSprints) {
        throw Exception(
            QStringLiteral("Total number of sprints is less then sum of high zones sprints"));
    }
    // Computed in 64 bits, so subtracting four int32 distances cannot overflow.
    const int64_t rest = static_cast<int64_t>(aTotalDistanceMM) - aDistZone_3 - aDistZone_2 -
                         aDistZone_1 - aDistZoneMax;
    if (rest < 0) {
        throw Exception(
            QStringLiteral("The total distance is less then the sum of high zone distance"));
    }
    const TqelSpeedInfo* speedInfo = Calculation()->SpeedInfo();
    const int32_t binCount = speedInfo ? speedInfo->BinCount() : 0;
    if (binCount < kSprintManualZones) {
        throw Exception(QStringLiteral("The number of speedzones is less then 4"));
    }

    // Built aside, so that nothing changes when an allocation fails.
    std::vector<RSprintBin> records;
    // Room for every sprint plus the working record.
    records.reserve(static_cast<size_t>(aTotalSprintCount) + 1);
    auto append = [&records](double aSpeed, double aDistanceMM, double aHIDinMM) {
        RSprintBin& record = records.emplace_back();
        record.MaxSpeedMS = aSpeed;
        record.MaxFifaSpeed = aSpeed;
        record.SprintDistanceInMM = aDistanceMM;
        // A zone that starts at 0 gives no time rather than an endless one.
        record.EndTimeInMS = aSpeed == 0 ? 0 : qel::RoundToInt32Saturated(aDistanceMM / aSpeed);
        record.HIDDistanceInMM = aHIDinMM;
    };
    // HID distance is spread evenly over the zone sprints only; zoneSprints was checked to be
    // nonzero above.
    const double hidPerSprint = static_cast<double>(aHIDinMM) / zoneSprints;
    for (const Group& group : groups) {
        // Each group's sprints run at the midpoint of its bin and share the group's distance
        // equally; a group with a count of zero appends nothing and never divides.
        const RSpeedBin& bin = speedInfo->GetSpeedBin(binCount - group.BinFromTop);
        const double speed = (bin.MinSpeed + bin.MaxSpeed) / 2;
        for (int32_t i = 0; i < group.Count; ++i) {
            append(speed, static_cast<double>(group.DistanceMM) / group.Count, hidPerSprint);
        }
    }
    // Sprints outside the high zones get half the minimum speed of the lowest high bin, an equal
    // rounded share of the remaining distance and no HID distance; e.g. 10 in total, 4 in zones
    // and a rest of 12000 give six records of 2000.
    const int64_t others = aTotalSprintCount - zoneSprints;
    if (others > 0) {
        const double speed = speedInfo->GetSpeedBin(binCount - kSprintManualZones).MinSpeed / 2;
        const double distance = static_cast<double>(Round(static_cast<double>(rest) / others));
        for (int64_t i = 0; i < others; ++i) {
            append(speed, distance, 0);
        }
    }
    records.emplace_back();

    // Replaces all existing sprints rather than adding to them.
    FSprints = std::move(records);
    FSprintCount = aTotalSprintCount;
    FTotalDistance = aTotalDistanceMM;
}

void TqelSprints::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    const double totalDistance = aStream.readDouble();
    const int32_t count = aStream.readI32();
    // Checked before anything is allocated.
    aStream.checkCount(count, RSprintBin::StreamSize(aVersion));
    std::vector<RSprintBin> records;
    // Room for every stored record plus the working record.
    records.reserve(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        records.push_back(RSprintBin::Read(aStream, aVersion));
    }
    // The working record is appended last, as in Init.
    records.emplace_back();
    FSprints = std::move(records);
    FSprintCount = count;
    FTotalDistance = totalDistance;
}

void TqelSprints::writeToStream(qel::BinaryWriter& aStream) const {
    // Only recorded sprints are written, never the working record; they use the full current
    // record layout.
    aStream.writeDouble(FTotalDistance);
    aStream.writeI32(FSprintCount);
    for (int32_t i = 0; i < FSprintCount; ++i) {
        FSprints[i].Write(aStream);
    }
}
