/*
 * Finds a player's acceleration and deceleration efforts in the step stream and keeps them as two
 * record lists. A step whose speed is above AccelMinSpeed and whose acceleration magnitude reaches
 * AccelMinAccel opens an effort or continues the open one, and the first step that fails ends it.
 * EndEffort then records the effort in the list chosen by the sign of its first step, if it passes
 * the duration, validity, on-field and clock tests. During an effort its steps also go to
 * FSpeedInfo and FAccelCatInfo, which give the record's speed index and category. The stream holds
 * the open-effort fields, the speed info and both lists, whose record layout grows with the
 * version; the manual-data methods replace a list with fixed-interval records.
 */
#include "analysis/sprints/accel_activity.h"

#include <algorithm>
#include <cmath>

#include "analysis/framework/accel_info.h"
#include "analysis/framework/calculation.h"
#include "analysis/framework/speed_info.h"
#include "platform/binary_stream.h"
#include "platform/exception.h"

QEL_REGISTER_CALCULATION(TqelAccelActivity, AccelAct, AccelAct)

namespace {

// Record layout by version: groups appear at these versions.
constexpr uint8_t kMinSpeedVersion = 100;
constexpr uint8_t kCumDistVersion = 116;
constexpr uint8_t kAccelTimesVersion = 143;
// Manual records span this fixed interval.
constexpr int32_t kManualStartInMS = 1;
constexpr int32_t kManualEndInMS = 200;

// Bytes of one stored record at aVersion, used by checkCount: 44 in the base layout, 52 from
// kMinSpeedVersion, 60 from kCumDistVersion and 69 from kAccelTimesVersion, with the flag taken as
// one byte.
qint64 RecordBytes(uint8_t aVersion) {
    qint64 result = 4 + 4 + 8 + 8 + 8 + 8 + 4;
    if (aVersion >= kMinSpeedVersion) {
        result += 8;
    }
    if (aVersion >= kCumDistVersion) {
        result += 8;
    }
    if (aVersion >= kAccelTimesVersion) {
        result += 1 + 4 + 4;
    }
    return result;
}

// Groups a version lacks are not read and keep the record's defaults. The order must match
// RecordBytes and WriteRecord, with MinSpeed between MaxSpeed and DistanceInMM.
RqelAcceleration ReadRecord(qel::BinaryReader& aStream, uint8_t aVersion) {
    RqelAcceleration record;
    record.StartTimeInMS = aStream.readI32();
    record.EndTimeInMS = aStream.readI32();
    record.MaxAcceleration = aStream.readDouble();
    record.MaxSpeed = aStream.readDouble();
    if (aVersion >= kMinSpeedVersion) {
        record.MinSpeed = aStream.readDouble();
    }
    record.DistanceInMM = aStream.readDouble();
    record.SpeedIndex = aStream.readDouble();
    record.Category = aStream.readI32();
    if (aVersion >= kCumDistVersion) {
        record.CumDistAtStart = aStream.readDouble();
    }
    if (aVersion >= kAccelTimesVersion) {
        record.InitClockRunning = aStream.readBool();
        record.OnFieldTime = aStream.readI32();
        record.EffectiveTime = aStream.readI32();
    }
    return record;
}

// Always writes every group, which is the layout of versions from kAccelTimesVersion on, whatever
// version the records were read with.
void WriteRecord(qel::BinaryWriter& aStream, const RqelAcceleration& aRecord) {
    aStream.writeI32(aRecord.StartTimeInMS);
    aStream.writeI32(aRecord.EndTimeInMS);
    aStream.writeDouble(aRecord.MaxAcceleration);
    aStream.writeDouble(aRecord.MaxSpeed);
    aStream.writeDouble(aRecord.MinSpeed);
    aStream.writeDouble(aRecord.DistanceInMM);
    aStream.writeDouble(aRecord.SpeedIndex);
    aStream.writeI32(aRecord.Category);
    aStream.writeDouble(aRecord.CumDistAtStart);
    aStream.writeBool(aRecord.InitClockRunning);
    aStream.writeI32(aRecord.OnFieldTime);
    aStream.writeI32(aRecord.EffectiveTime);
}

// Checked against the bytes left before the list is sized.
std::vector<RqelAcceleration> ReadRecords(qel::BinaryReader& aStream, uint8_t aVersion) {
    const int32_t count = aStream.readI32();
    // Refused before the cast in reserve, where a negative count would become a huge size.
    if (count < 0) {
        throw EReadError(QStringLiteral("Stream Error: negative effort count %1").arg(count));
    }
    aStream.checkCount(count, RecordBytes(aVersion));
    std::vector<RqelAcceleration> result;
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        result.push_back(ReadRecord(aStream, aVersion));
    }
    return result;
}

void WriteRecords(qel::BinaryWriter& aStream, const std::vector<RqelAcceleration>& aRecords) {
    aStream.writeI32(static_cast<int32_t>(aRecords.size()));
    for (const RqelAcceleration& record : aRecords) {
        WriteRecord(aStream, record);
    }
}

// Throws instead of returning null because callers get a reference; for an empty list the message
// reads outside 0 to -1.
RqelAcceleration& RecordAt(std::vector<RqelAcceleration>& aRecords, int32_t anIndex) {
    if (anIndex < 0 || static_cast<size_t>(anIndex) >= aRecords.size()) {
        throw EArgumentOutOfRangeException(QStringLiteral("Effort index %1 is outside 0 to %2")
                                               .arg(anIndex)
                                               .arg(static_cast<qsizetype>(aRecords.size()) - 1));
    }
    return aRecords[static_cast<size_t>(anIndex)];
}

double Largest(const std::vector<RqelAcceleration>& aRecords) {
    // Starting at 0 means an empty list gives 0 and the result is never negative.
    double result = 0;
    for (const RqelAcceleration& record : aRecords) {
        result = std::max(result, record.MaxAcceleration);
    }
    return result;
}

double Mean(const std::vector<RqelAcceleration>& aRecords) {
    // An empty list gives 0 instead of dividing by zero.
    if (aRecords.empty()) {
        return 0;
    }
    double sum = 0;
    for (const RqelAcceleration& record : aRecords) {
        sum += record.MaxAcceleration;
    }
    return sum / static_cast<double>(aRecords.size());
}

void RefuseNegative(int32_t aCount) {
    if (aCount < 0) {
        throw Exception(QStringLiteral("Number of efforts must not be negative (%1)").arg(aCount));
    }
}

// aCount equal records spanning the fixed interval, with every other field at its default; callers
// refuse negative counts before the size cast.
std::vector<RqelAcceleration> ManualRecords(int32_t aCount) {
    RqelAcceleration record;
    record.StartTimeInMS = kManualStartInMS;
    record.EndTimeInMS = kManualEndInMS;
    return std::vector<RqelAcceleration>(static_cast<size_t>(aCount), record);
}

}  // namespace

// FSpeedInfo is owned by this object; it is reset at each effort's opening step and stored in the
// stream.
TqelAccelActivity::TqelAccelActivity(TqelCalculation& aCalculation)
    : TqelCalculationVaruza(aCalculation),
      FSpeedInfo(std::make_unique<TqelSpeedInfo>(aCalculation)) {}

TqelAccelActivity::~TqelAccelActivity() = default;

bool TqelAccelActivity::Init() {
    // The speed info and the open effort are reset along with both lists, so a re-run starts with
    // no effort in progress.
    FSpeedInfo->Init(0);
    // Cleared, not freed: a re-run records into the same storage.
    FAccelerations.clear();
    FDecelerations.clear();
    ClearOpenEffort();
    FAccel = 0;
    FMinSpeed = 0;
    FTotalDistance = 0;
    return true;
}

void TqelAccelActivity::ClearOpenEffort() {
    // FFirstAccelTime at -1 marks that no effort is open; FAccel and FMinSpeed are left for
    // OpenEffort to set.
    FFirstAccelTime = -1;
    FLastAccelTime = -1;
    FMaxAccel = 0;
    FMaxSpeed = 0;
    FCurrentDistance = 0;
    FOnFieldTime = 0;
    FEffectiveTime = 0;
}

void TqelAccelActivity::ProcessTimeFrame(int32_t aTimeInMS, bool aOnField,
                                         const RqelCalculatedPosition& aPos, double aDistance,
                                         double aSpeed, double aFifaSpeed, double anAcceleration,
                                         double aHeartbeat, double anImpact,
                                         bool aTeamHasPossession, TqelPlayDirection aPlayDirection,
                                         bool aBallAlive, bool aClockIsRunning) {
    TqelCalculation& calculation = *Calculation();
    // The total counts every step, inside an effort or not; EndEffort subtracts the effort's own
    // distance for CumDistAtStart.
    FTotalDistance += aDistance;
    const double magnitude = std::fabs(anAcceleration);
    // Written as a negation so a NaN speed or acceleration also ends the effort; a speed of
    // exactly AccelMinSpeed does not qualify, a magnitude of exactly AccelMinAccel does.
    if (!(aSpeed > calculation.AccelMinSpeed() && magnitude >= calculation.AccelMinAccel())) {
        EndEffort();
        return;
    }
    const int32_t timeFrame = calculation.TimeFrame();
    if (FFirstAccelTime == -1) {
        OpenEffort(aTimeInMS, aDistance, aSpeed, magnitude, anAcceleration, aClockIsRunning);
    } else {
        // The kind stays that of the first step, whatever the sign now.
        FMaxAccel = std::max(FMaxAccel, magnitude);
        FMaxSpeed = std::max(FMaxSpeed, aSpeed);
        FMinSpeed = std::min(FMinSpeed, aSpeed);
        FCurrentDistance += aDistance;
        // Only continuing steps on the field add a time frame, and effective time also needs the
        // clock.
        if (aOnField) {
            FOnFieldTime += timeFrame;
            if (aClockIsRunning) {
                FEffectiveTime += timeFrame;
            }
        }
    }
    FLastAccelTime = aTimeInMS;
    // FSpeedInfo and FAccelCatInfo see every effort step, the opening one included, after
    // OpenEffort has reset them.
    FSpeedInfo->ProcessTimeFrame(aTimeInMS, aOnField, aPos, aDistance, aSpeed, aFifaSpeed,
                                 anAcceleration, aHeartbeat, anImpact, aTeamHasPossession,
                                 aPlayDirection, aBallAlive, aClockIsRunning);
    FAccelCatInfo.AddTime(aSpeed, magnitude, timeFrame);
}

void TqelAccelActivity::OpenEffort(int32_t aTimeInMS, double aDistance, double aSpeed,
                                   double aMagnitude, double anAcceleration, bool aClockIsRunning) {
    const TqelCalculation& calculation = *Calculation();
    // The first step adds no time: an effort's time runs between its steps.
    FEffectiveTime = 0;
    FOnFieldTime = 0;
    FInitClockRunning = aClockIsRunning;
    FSpeedInfo->Init(0);
    FFirstAccelTime = aTimeInMS;
    FMaxAccel = aMagnitude;
    FMaxSpeed = aSpeed;
    FMinSpeed = aSpeed;
    FCurrentDistance = aDistance;
    // A zero acceleration, possible only when AccelMinAccel is at most 0, opens a deceleration.
    const bool accelerating = anAcceleration > 0;
    FAccel = accelerating ? 1 : -1;
    const qel::AccelCategoryList* categories =
        accelerating ? calculation.AccelerationCategories() : calculation.DecelerationCategories();
    // A missing category list is replaced by an empty one.
    FAccelCatInfo.Init(accelerating, categories ? *categories : qel::AccelCategoryList());
}

void TqelAccelActivity::EndEffort() {
    if (FFirstAccelTime == -1) {
        return;
    }
    const TqelCalculation& calculation = *Calculation();
    // Duration runs from the first to the last qualifying step, in 64 bits so that times read from
    // a file cannot wrap.
    const int64_t duration = int64_t{FLastAccelTime} - FFirstAccelTime;
    // Example: AccelMinTimeMS 500, 100 ms steps from 1000 to 1700, all on the field with the clock
    // running. Duration 700 > 500, FOnFieldTime 700 > 0 and 700 / 2 = 350 < FEffectiveTime 700, so
    // the effort is recorded if its peak stays under AccelMaxValidAccel.
    const bool recorded = duration > calculation.AccelMinTimeMS() &&
                          FMaxAccel < calculation.AccelMaxValidAccel() && FOnFieldTime > 0 &&
                          duration / 2 < FEffectiveTime;
    // FAccel is 1 or -1 after OpenEffort, but a stream read can leave any value; then no list is
    // chosen and the effort is dropped.
    std::vector<RqelAcceleration>* list = FAccel == 1    ? &FAccelerations
                                          : FAccel == -1 ? &FDecelerations
                                                         : nullptr;
    if (recorded && list) {
        RqelAcceleration record;
        record.StartTimeInMS = FFirstAccelTime;
        record.EndTimeInMS = FLastAccelTime;
        record.MaxAcceleration = FMaxAccel;
        record.MaxSpeed = FMaxSpeed;
        record.MinSpeed = FMinSpeed;
        record.DistanceInMM = FCurrentDistance;
        record.SpeedIndex = FSpeedInfo->Index();
        record.Category = FAccelCatInfo.Category();
        // Distance before the first step, from the mm of the step distances to m; a total of
        // 125000 with 4000 in the effort gives 121.
        record.CumDistAtStart = (FTotalDistance - FCurrentDistance) / 1000;
        record.InitClockRunning = FInitClockRunning;
        record.OnFieldTime = FOnFieldTime;
        record.EffectiveTime = FEffectiveTime;
        list->push_back(record);
    }
    // Runs whether or not the effort was recorded, so the next qualifying step opens a new one.
    ClearOpenEffort();
}

void TqelAccelActivity::Finalize() {
    // An effort still open at the end is judged by the same rules as one ended by a failing step.
    EndEffort();
}

RqelAcceleration& TqelAccelActivity::GetAcceleration(int32_t anIndex) {
    return RecordAt(FAccelerations, anIndex);
}

RqelAcceleration& TqelAccelActivity::GetDeceleration(int32_t anIndex) {
    return RecordAt(FDecelerations, anIndex);
}

double TqelAccelActivity::MaxAcceleration() const {
    return Largest(FAccelerations);
}

double TqelAccelActivity::MaxDeceleration() const {
    return Largest(FDecelerations);
}

double TqelAccelActivity::AvgMaxAccel() const {
    return Mean(FAccelerations);
}

double TqelAccelActivity::AvgMaxDecel() const {
    return Mean(FDecelerations);
}

int32_t TqelAccelActivity::AccelerationsInZone(double aMinAccel, double aMaxAccel) const {
    return static_cast<int32_t>(
        std::count_if(FAccelerations.begin(), FAccelerations.end(), [&](const RqelAcceleration& r) {
            // The zone is half-open and covers accelerations only; an effort at exactly aMaxAccel
            // falls outside it.
            return aMinAccel <= r.MaxAcceleration && r.MaxAcceleration < aMaxAccel;
        }));
}

void TqelAccelActivity::AddManualDataAccel(int32_t aTotalNumberAccel, int32_t aNumberCat_2,
                                           int32_t aNumberCat_1, int32_t aNumberCat_0) {
    // Negative counts would pass the sum check below and write past the records.
    for (int32_t count : {aTotalNumberAccel, aNumberCat_2, aNumberCat_1, aNumberCat_0}) {
        RefuseNegative(count);
    }
    // Computed in 64 bits so the sum of three counts cannot overflow; rest is the number of
    // efforts in none of the three categories.
    const int64_t rest =
        int64_t{aTotalNumberAccel} - aNumberCat_0 - aNumberCat_1 - int64_t{aNumberCat_2};
    if (rest < 0) {
        throw Exception(QStringLiteral(
            "Number of total accelerations is less then the sum of accelerations per bin"));
    }
    TqelAccelInfo* accelInfo = Calculation()->AccelInfo();
    const int32_t n = accelInfo ? accelInfo->AccelBinCount() : 0;
    if (n < 3) {
        throw Exception(QStringLiteral("Number of acceleration Zones is less then 3"));
    }
    // The three highest bins by index: category 2 maps to the third from last and category 0 to
    // the last.
    const RAccelBin& bin1 = accelInfo->GetAccelBin(n - 3);
    const RAccelBin& bin2 = accelInfo->GetAccelBin(n - 2);
    const RAccelBin& bin3 = accelInfo->GetAccelBin(n - 1);
    std::vector<RqelAcceleration> records = ManualRecords(aTotalNumberAccel);
    auto record = records.begin();
    auto fill = [&record](int64_t aCount, double aValue) {
        for (int64_t i = 0; i < aCount; ++i, ++record) {
            record->MaxAcceleration = aValue;
        }
    };
    // Filled in the order rest, category 2, 1, 0, whose counts add up to the total. Example: total
    // 10 with 3, 2 and 1 gives rest 4; records 0-3 get half of bin1's minimum, 4-6 bin1's
    // midpoint, 7-8 bin2's and 9 bin3's.
    fill(rest, bin1.MinForce / 2);
    fill(aNumberCat_2, (bin1.MinForce + bin1.MaxForce) / 2);
    fill(aNumberCat_1, (bin2.MinForce + bin2.MaxForce) / 2);
    fill(aNumberCat_0, (bin3.MinForce + bin3.MaxForce) / 2);
    // Replaces the list, dropping earlier detected or manual accelerations; every check runs
    // before this, so a refused call leaves the list unchanged.
    FAccelerations = std::move(records);
}

void TqelAccelActivity::AddManualDataDecel(int32_t aTotalNumberDecel) {
    RefuseNegative(aTotalNumberDecel);
    std::vector<RqelAcceleration> records = ManualRecords(aTotalNumberDecel);
    for (RqelAcceleration& record : records) {
        // Every manual deceleration gets the same peak, so right after the call MaxDeceleration
        // and AvgMaxDecel both give 1.0 unless the count was 0.
        record.MaxAcceleration = 1.0;
    }
    FDecelerations = std::move(records);
}

void TqelAccelActivity::ReadFromStream(qel::BinaryReader& aStream, uint8_t aVersion) {
    // The open-effort fields come first, so an effort open when written goes on after the read;
    // the order must match writeToStream.
    FFirstAccelTime = aStream.readI32();
    FLastAccelTime = aStream.readI32();
    FAccel = aStream.readI32();
    FMaxAccel = aStream.readDouble();
    FMaxSpeed = aStream.readDouble();
    FCurrentDistance = aStream.readDouble();
    // The speed info reads with the same version as the records.
    FSpeedInfo->ReadFromStream(aStream, aVersion);
    std::vector<RqelAcceleration> accelerations = ReadRecords(aStream, aVersion);
    std::vector<RqelAcceleration> decelerations = ReadRecords(aStream, aVersion);
    // Both lists are replaced only after both were read, so a read error keeps the old lists,
    // though the open-effort fields above are already overwritten.
    FAccelerations = std::move(accelerations);
    FDecelerations = std::move(decelerations);
    // Not stored: an effort read while open goes on from these.
    FMinSpeed = 0;
    FTotalDistance = 0;
    FOnFieldTime = 0;
    FEffectiveTime = 0;
}

void TqelAccelActivity::writeToStream(qel::BinaryWriter& aStream) const {
    // Records always go out in the newest layout; FMinSpeed, FTotalDistance, FOnFieldTime,
    // FEffectiveTime and FInitClockRunning are not written.
    aStream.writeI32(FFirstAccelTime);
    aStream.writeI32(FLastAccelTime);
    aStream.writeI32(FAccel);
    aStream.writeDouble(FMaxAccel);
    aStream.writeDouble(FMaxSpeed);
    aStream.writeDouble(FCurrentDistance);
    FSpeedInfo->writeToStream(aStream);
    WriteRecords(aStream, FAccelerations);
    WriteRecords(aStream, FDecelerations);
}
