/*
 * Implements the setters and lookup-or-append methods of the web information objects. Most setters
 * store through StoreIfChanged, so a modified flag rises only on a real change and stays raised
 * until SetModified(false) clears it. Each Add method scans its owned list for an entry with the
 * same key and returns it, or appends a new one. A new entry copies its owner's id as it is at
 * that moment. A dataset info empties its exercise list whenever its GUID or recording date
 * changes.
 */
#include "foundation/web_info.h"

#include <cmath>

namespace {

// Stores aValue and answers whether it differed.
bool StoreIfChanged(int32_t& aField, int32_t aValue) {
    if (aField == aValue) {
        return false;
    }
    aField = aValue;
    return true;
}

constexpr double kAverageZeroTolerance = 0.0001;
constexpr double kMSPerDay = 86400000.0;

}  // namespace

void TqelExercisePartData::SetPartID(int32_t aValue) {
    FPartID = aValue;
    FModified = true;
}

void TqelExercisePartData::SetBeginTimeInMS(int32_t aValue) {
    // The store comes first so it always runs; with FModified on the left, the || would skip the
    // store once the part was already modified.
    FModified = StoreIfChanged(FBeginTimeInMS, aValue) || FModified;
}

void TqelExercisePartData::SetEndTimeInMS(int32_t aValue) {
    FModified = StoreIfChanged(FEndTimeInMS, aValue) || FModified;
}

void TqelExercisePartData::SetDurationInMS(int32_t aValue) {
    FModified = StoreIfChanged(FDurationInMS, aValue) || FModified;
}

int32_t TqelExercisePartData::ExercisePartID() const {
    // Formed in 64 bits and wrapped as a 32-bit product would: a huge game id gives a wrapped
    // id, never undefined behaviour.
    const int64_t id = static_cast<int64_t>(FExerciseID) * 10000 + FPartID;
    // Example: exercise 300000 and part 5 give 3000000005, which is above the 32-bit maximum, so
    // the result is -1294967291.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(id)));
}

TqelExercisePlayerData& TqelExercisePartData::PlayerDataAdd() {
    auto player = std::make_unique<TqelExercisePlayerData>();
    // The id is copied once, so a later SetPartID leaves players already added with the old id.
    player->FExercisePartID = ExercisePartID();
    return FPlayersData.Add(std::move(player));
}

void TqelExercisePartData::CalculateAverages() {
    // The loop starts at soeDistance, so FAverage[soeNone] is never written and stays 0.
    for (int32_t value = soeDistance; value <= soeMIPStamina; ++value) {
        const auto kind = static_cast<TqelSummaryValuesEnum>(value);
        double sum = 0;
        int32_t count = 0;
        for (const auto& player : FPlayersData) {
            const double number = player->GetValue(kind);
            // A value near zero counts as missing, not as a sample: the values 4, 0 and 8 give a
            // sum of 12 over a count of 2, so the average is 6.
            if (std::fabs(number) > kAverageZeroTolerance) {
                sum += number;
                ++count;
            }
        }
        FAverage[value] = count == 0 ? 0.0 : sum / count;
    }
}

void TqelExerciseInfo::SetID(int32_t aValue) {
    FModified = StoreIfChanged(FID, aValue) || FModified;
}

void TqelExerciseInfo::SetBeginTimeInMS(int32_t aValue) {
    FModified = StoreIfChanged(FBeginTimeInMS, aValue) || FModified;
}

void TqelExerciseInfo::SetEndTimeInMS(int32_t aValue) {
    FModified = StoreIfChanged(FEndTimeInMS, aValue) || FModified;
}

TqelExercisePartData& TqelExerciseInfo::PartAdd(int32_t aPartID) {
    for (const auto& part : FParts) {
        // A match is returned without being flagged modified; the linear scan stops at the first
        // part with that id.
        if (part->PartID() == aPartID) {
            part->SetExists(true);
            return *part;
        }
    }
    auto part = std::make_unique<TqelExercisePartData>();
    part->FExerciseID = FID;
    // SetPartID flags modified even when the id is unchanged, so every new part starts out
    // modified.
    part->SetPartID(aPartID);
    part->SetExists(true);
    return FParts.Add(std::move(part));
}

TqelDataSetInfo::TqelDataSetInfo() : FExercisesInfo("Exercise") {
    Clear();
}

void TqelDataSetInfo::Clear() {
    FExercisesInfo.Clear();
    FHumidity = -1;
    FRecordingDate = 0;
    FSurface.clear();
}

void TqelDataSetInfo::SetDatasetGUID(const QString& aValue) {
    if (aValue != FDatasetGUID) {
        // Clear leaves the GUID alone but resets the recording date to 0, so the next non-zero
        // SetRecordingDate counts as a change and empties the exercises again.
        Clear();
        FDatasetGUID = aValue;
    }
}

void TqelDataSetInfo::SetRecordingDate(TDateTime aValue) {
    if (aValue != FRecordingDate) {
        Clear();
        FRecordingDate = aValue;
        FRecordingChanged = true;
    }
}

TDateTime TqelDataSetInfo::GetBeginTime() const {
    return TimeOf(FRecordingDate);
}

TDateTime TqelDataSetInfo::GetEndTime() const {
    // TDateTime counts in days: a duration of 5400000 ms (90 minutes) adds 0.0625.
    return FRecordingDate + FDuarationInMS / kMSPerDay;
}

TqelExerciseInfo& TqelDataSetInfo::ExerciseInfoAdd(const QString& aGUID) {
    for (const auto& exercise : FExercisesInfo) {
        if (exercise->FGUID == aGUID) {
            exercise->SetExists(true);
            return *exercise;
        }
    }
    auto exercise = std::make_unique<TqelExerciseInfo>();
    exercise->FGUID = aGUID;
    exercise->SetExists(true);
    return FExercisesInfo.Add(std::move(exercise));
}

void TqelSpeedAndHeartbeatInfo::SetTransponderID(int32_t aValue) {
    FModified = StoreIfChanged(FTransponderID, aValue) || FModified;
}

void TqelSpeedAndHeartbeatInfo::SetBeginTimeMS(int32_t aValue) {
    FModified = StoreIfChanged(FBeginTimeMS, aValue) || FModified;
}

void TqelSpeedAndHeartbeatInfo::SetEndTimeMS(int32_t aValue) {
    FModified = StoreIfChanged(FEndTimeMS, aValue) || FModified;
}

const TqelSpeedAndHeartbeatData& TqelSpeedAndHeartbeatInfo::GetData(int32_t anIndex) const {
    // The index is checked as int32 before the size_t cast, so a negative index is refused rather
    // than wrapped; for an empty series the message reads 0 to -1.
    if (anIndex < 0 || anIndex >= DataCount()) {
        throw EArgumentOutOfRangeException(
            QStringLiteral("Speed and heart rate index %1 is outside 0 to %2")
                .arg(anIndex)
                .arg(DataCount() - 1));
    }
    return FSpeedAndHeartbeat[static_cast<size_t>(anIndex)];
}

TqelPreparedExercise& TqelPreparedExerciseInfo::Add(int32_t aExnID) {
    for (const auto& exercise : FPreparedExercises) {
        if (exercise->FExnID == aExnID) {
            // This list has no exists or modified flag, so a match is returned unchanged.
            return *exercise;
        }
    }
    auto exercise = std::make_unique<TqelPreparedExercise>();
    exercise->FExnID = aExnID;
    return FPreparedExercises.Add(std::move(exercise));
}
