#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/owned_list.h"
#include "foundation/settings/zones.h"
#include "platform/date_time.h"

// The information objects the web interface answers with: the recording's exercises with their
// parts and per-player summary values, one transponder's speed and heart-rate series, the
// recording's events, the prepared exercises and the zone configuration. The recording dataset,
// the web server and the main window fill them; the web commands write them out.
//
// Threads: main thread only (the web commands, the recorder's readers and the main window all run
// there); no locks. Lists own their items. Fields without a rule are public; those whose setters
// flag a change are reached through the setters.

enum TqelEventTypes : uint8_t {
    evtNone,
    evtMarker,
    evtStartGame,
    evtStartExercise,
    evtEndGame,
    evtEndExercise
};

// An event's "Type" text.
inline constexpr std::array<const char*, 6> EventTypeNames{
    "", "Marker", "GameBegin", "ExerciseBegin", "GameEnd", "ExerciseEnd"};

// The per-player summary values of an exercise part.
enum TqelSummaryValuesEnum : uint8_t {
    soeNone,
    soeDistance,
    soeHID,
    soeNumberActions,
    soeNumberAccelerations,
    soeNumberDecelerations,
    soeSpeedIntensity,
    soeAccelIntensity,
    soeDecelIntensity,
    soeAverageMaxAccelSprint,
    soeHeartbeatRelative,
    soeHeartbeatAbsolute,
    soeHIHBTime,
    soeHMLD,
    soeHeartbeatIndex,
    soeNumberShifts,
    soeAvgTIOShift,
    soeMIPPeekOutput,
    soeMIPStamina
};

inline constexpr int32_t kSummaryValueCount = soeMIPStamina + 1;

// The JSON key of each summary value (soeNone has none).
inline constexpr std::array<const char*, kSummaryValueCount> SummaryValueKeys{"",
                                                                              "Distance",
                                                                              "HID",
                                                                              "NumberSprints",
                                                                              "NumberAccel",
                                                                              "NumberDecel",
                                                                              "SpeedIndex",
                                                                              "AccelIndex",
                                                                              "DecelIndex",
                                                                              "MaxAccelSprints",
                                                                              "HeartbeatRelative",
                                                                              "HeartbeatAbsolute",
                                                                              "HIHBTime",
                                                                              "HMLD",
                                                                              "HBIndex",
                                                                              "number_shifts",
                                                                              "avg_toi_shift",
                                                                              "mip_peak_output",
                                                                              "mip_stamina"};

using TqelSummaryValues = std::array<double, kSummaryValueCount>;

// One athlete in an exercise part.
class TqelExercisePlayerData {
public:
    QString FAthletename;
    int32_t FPlayerID = 0;
    int32_t FTpID = 0;
    int32_t FExercisePartID = 0;

    double GetValue(TqelSummaryValuesEnum aValue) const { return FValues[aValue]; }
    void SetValue(TqelSummaryValuesEnum aValue, double aNumber) { FValues[aValue] = aNumber; }

private:
    TqelSummaryValues FValues{};
};

// One part of an exercise.
class TqelExercisePartData {
public:
    TqelExercisePartData() : FPlayersData("Player") {}

    QString FPartName;
    // Not filled: always empty.
    QString FDimensions;
    int32_t FRestTimeInMS = 0;
    int32_t FExerciseID = 0;

    int32_t PartID() const { return FPartID; }
    // Flags the part modified, also when the id is unchanged.
    void SetPartID(int32_t aValue);
    int32_t BeginTimeInMS() const { return FBeginTimeInMS; }
    int32_t EndTimeInMS() const { return FEndTimeInMS; }
    int32_t DurationInMS() const { return FDurationInMS; }
    // Each flags the part modified when the value changes.
    void SetBeginTimeInMS(int32_t aValue);
    void SetEndTimeInMS(int32_t aValue);
    void SetDurationInMS(int32_t aValue);

    bool Modified() const { return FModified; }
    void SetModified(bool aValue) { FModified = aValue; }
    bool Exists() const { return FExists; }
    void SetExists(bool aValue) { FExists = aValue; }

    // Exercise id × 10000 + part id, wrapped to 32 bits.
    int32_t ExercisePartID() const;

    // Appends a player entry carrying this part's ExercisePartID.
    TqelExercisePlayerData& PlayerDataAdd();
    void PlayerDataClear() { FPlayersData.Clear(); }
    int32_t PlayerDataCount() const { return FPlayersData.Count(); }
    TqelExercisePlayerData& GetPlayerData(int32_t anIndex) { return FPlayersData.At(anIndex); }
    const TqelExercisePlayerData& GetPlayerData(int32_t anIndex) const {
        return FPlayersData.At(anIndex);
    }

    // Every value from soeDistance to soeMIPStamina: the mean over the players whose value is not
    // within 0.0001 of zero; 0 without such a player.
    void CalculateAverages();
    double GetAverage(TqelSummaryValuesEnum aValue) const { return FAverage[aValue]; }

private:
    int32_t FPartID = 0;
    qel::OwnedList<TqelExercisePlayerData> FPlayersData;
    int32_t FEndTimeInMS = 0;
    int32_t FBeginTimeInMS = 0;
    int32_t FDurationInMS = 0;
    bool FModified = false;
    TqelSummaryValues FAverage{};
    bool FExists = false;
};

// One exercise (one game of the dataset).
class TqelExerciseInfo {
public:
    TqelExerciseInfo() : FParts("Part") {}

    QString FGUID;
    QString FExerciseName;

    int32_t ID() const { return FID; }
    int32_t BeginTimeInMS() const { return FBeginTimeInMS; }
    int32_t EndTimeInMS() const { return FEndTimeInMS; }
    // Each flags the exercise modified when the value changes.
    void SetID(int32_t aValue);
    void SetBeginTimeInMS(int32_t aValue);
    void SetEndTimeInMS(int32_t aValue);

    bool Modified() const { return FModified; }
    void SetModified(bool aValue) { FModified = aValue; }
    bool Exists() const { return FExists; }
    void SetExists(bool aValue) { FExists = aValue; }

    // The first part with that id, or a new one (carrying this exercise's id) appended; either
    // way flagged existing.
    TqelExercisePartData& PartAdd(int32_t aPartID);
    int32_t PartCount() const { return FParts.Count(); }
    TqelExercisePartData& GetPart(int32_t anIndex) { return FParts.At(anIndex); }
    const TqelExercisePartData& GetPart(int32_t anIndex) const { return FParts.At(anIndex); }
    void PartDelete(int32_t anIndex) { FParts.RemoveAt(anIndex); }

private:
    qel::OwnedList<TqelExercisePartData> FParts;
    int32_t FEndTimeInMS = 0;
    int32_t FBeginTimeInMS = 0;
    int32_t FID = 0;
    bool FExists = false;
    bool FModified = false;
};

// The summary of the recording dataset.
class TqelDataSetInfo {
public:
    TqelDataSetInfo();

    // The dataset's duration.
    int32_t FDuarationInMS = 0;
    QString FSurface;
    int32_t FTemperature = 0;
    int32_t FHumidity = -1;

    // Empties the exercise list; humidity -1, recording date 0, empty surface.
    void Clear();

    const QString& DatasetGUID() const { return FDatasetGUID; }
    // Another GUID clears the info first.
    void SetDatasetGUID(const QString& aValue);
    TDateTime RecordingDate() const { return FRecordingDate; }
    // Another date clears the info first and flags the recording as changed.
    void SetRecordingDate(TDateTime aValue);
    bool RecordingChanged() const { return FRecordingChanged; }
    void SetRecordingChanged(bool aValue) { FRecordingChanged = aValue; }

    // The time of day of the recording date.
    TDateTime GetBeginTime() const;
    // The recording date plus the duration.
    TDateTime GetEndTime() const;

    // The first exercise with that GUID, or a new one appended; either way flagged existing.
    TqelExerciseInfo& ExerciseInfoAdd(const QString& aGUID);
    void ExerciseInfoClear() { FExercisesInfo.Clear(); }
    int32_t ExerciseInfoCount() const { return FExercisesInfo.Count(); }
    TqelExerciseInfo& GetExerciseInfo(int32_t anIndex) { return FExercisesInfo.At(anIndex); }
    const TqelExerciseInfo& GetExerciseInfo(int32_t anIndex) const {
        return FExercisesInfo.At(anIndex);
    }
    void ExerciseInfoDelete(int32_t anIndex) { FExercisesInfo.RemoveAt(anIndex); }

private:
    qel::OwnedList<TqelExerciseInfo> FExercisesInfo;
    TDateTime FRecordingDate = 0;
    QString FDatasetGUID;
    bool FRecordingChanged = false;
};

// One point of a speed and heart-rate series.
struct TqelSpeedAndHeartbeatData {
    double FHeartbeat = 0;
    int32_t FTimeStampInMS = 0;
    double FSpeed = 0;
};

// One transponder's speed and heart-rate series over a time span.
class TqelSpeedAndHeartbeatInfo {
public:
    int32_t TransponderID() const { return FTransponderID; }
    int32_t BeginTimeMS() const { return FBeginTimeMS; }
    int32_t EndTimeMS() const { return FEndTimeMS; }
    // Each flags the request modified when the value changes; nothing clears the flag.
    void SetTransponderID(int32_t aValue);
    void SetBeginTimeMS(int32_t aValue);
    void SetEndTimeMS(int32_t aValue);
    bool Modified() const { return FModified; }

    void DataAdd(int32_t aTimeStampMS, double aHeartbeat, double aSpeed) {
        FSpeedAndHeartbeat.push_back({aHeartbeat, aTimeStampMS, aSpeed});
    }
    // Keeps the capacity: a series is refilled with about the same number of points.
    void DataClear() { FSpeedAndHeartbeat.clear(); }
    int32_t DataCount() const { return static_cast<int32_t>(FSpeedAndHeartbeat.size()); }
    // Raises EArgumentOutOfRangeException outside the series.
    const TqelSpeedAndHeartbeatData& GetData(int32_t anIndex) const;

private:
    // Points are plain values: a series of a thousand points is refilled on every request.
    std::vector<TqelSpeedAndHeartbeatData> FSpeedAndHeartbeat;
    int32_t FTransponderID = 0;
    int32_t FEndTimeMS = 0;
    int32_t FBeginTimeMS = 0;
    bool FModified = false;
};

// One event of the recording.
struct TqelEventData {
    TqelEventTypes FEventType = evtNone;
    int32_t FEndTimeMS = 0;
    int32_t FID = 0;
    QString FDescription;
    int32_t FBeginTimeMS = 0;
    QString FGUID;
};

class TqelEventInfo {
public:
    TqelEventInfo() : FEvents("Event") {}

    // Appends an entry of type evtNone and returns it.
    TqelEventData& DataAdd() { return FEvents.Add(std::make_unique<TqelEventData>()); }
    void DataClear() { FEvents.Clear(); }
    int32_t DataCount() const { return FEvents.Count(); }
    TqelEventData& GetData(int32_t anIndex) { return FEvents.At(anIndex); }
    const TqelEventData& GetData(int32_t anIndex) const { return FEvents.At(anIndex); }

private:
    qel::OwnedList<TqelEventData> FEvents;
};

// One exercise of the active preparation.
struct TqelPreparedExercise {
    int32_t FOrder = 0;
    // The expected number of parts.
    int32_t FParts = 0;
    QString FDescription;
    int32_t FExnID = 0;
};

class TqelPreparedExerciseInfo {
public:
    TqelPreparedExerciseInfo() : FPreparedExercises("Prepared exercise") {}

    // The first entry with that exercise id, or a new one appended.
    TqelPreparedExercise& Add(int32_t aExnID);
    void Clear() { FPreparedExercises.Clear(); }
    int32_t Count() const { return FPreparedExercises.Count(); }
    const TqelPreparedExercise& GetItem(int32_t anIndex) const {
        return FPreparedExercises.At(anIndex);
    }

private:
    qel::OwnedList<TqelPreparedExercise> FPreparedExercises;
};

// The speed, acceleration and deceleration zones the web interface reports.
class TqelConfiguration {
public:
    TqelZones FAccelZones;
    TqelZones FDecelZones;
    TqelZones FSpeedZones;
};
