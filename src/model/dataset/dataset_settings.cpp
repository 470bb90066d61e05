// The setters of the dataset's settings and what each of them sets off.
#include "database/athletes.h"
#include "database/datasets/dataset_rows.h"
#include "database/datasets/transponder_rows.h"
#include "database/teams.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "platform/numbers.h"

namespace {

// Slots of five minutes in one day, since TDateTime counts days: 24 hours x 12 slots gives 288.
constexpr double FiveMinutesPerDay = 24.0 * 12.0;
// Converts a span in days into milliseconds, as used for the rounding difference in
// setBeginTraining.
constexpr double MsPerDayF = 86400000.0;
constexpr int32_t BallPositionSensitivity = 10;

// Rounds to the nearest five-minute slot: 10:03 is 603/1440 = 0.41875 days, which times 288 gives
// 120.6, rounds to 121 and divides back to 605 minutes, so 10:05.
TDateTime RoundToFiveMinutes(TDateTime aValue) {
    return static_cast<double>(Round(aValue * FiveMinutesPerDay)) / FiveMinutesPerDay;
}

}  // namespace

namespace qel {

// Ski jumping has no place among the sports the settings know, so it takes the general value.
int32_t MaxSpeedOfSport(TqelSports aSport) {
    // Soccer gets 15 and every other sport gets 20.
    return aSport == sportSoccer ? 15 : 20;
}

}  // namespace qel

// The sport is always stored, but the dataset only counts as changed when the derived max speed
// differs. Switching between two sports other than soccer therefore leaves the changed flag alone.
void TqelDataset::setSportType(TqelSports aValue) {
    FSportType = aValue;
    const int32_t maxSpeed = qel::MaxSpeedOfSport(aValue);
    if (FMaxSpeed.exchange(maxSpeed) != maxSpeed) {
        setChanged(true);
    }
}

TqelPositionAlgorithm TqelDataset::PositionAlgorithm() const {
    return static_cast<TqelPositionAlgorithm>(FPositionAlgorithm.load());
}

// Order matters here: the weights are rebuilt for the new algorithm, then each transponder is
// switched, and only then are the caches dropped, so no position cached under the old algorithm
// survives.
void TqelDataset::setPositionAlgorithm(TqelPositionAlgorithm aValue) {
    if (PositionAlgorithm() == aValue) {
        return;
    }
    FPositionAlgorithm = static_cast<uint8_t>(aValue);
    FIndexesNeedsToRebuild = true;
    BuildPositionWeights();
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        // A ball keeps the weighted average whatever the athletes use.
        if (transponder->Role() == roleBall) {
            transponder->SetPositionFunction(posWeightedAverage);
            // The ball's sensitivity is forced back to 10 on every algorithm change, whatever the
            // dataset's sensitivity is.
            transponder->setPositionSensitivity(BallPositionSensitivity);
        } else {
            transponder->SetPositionFunction(aValue);
        }
    }
    ResetPositionCalculation();
    NotifyItemChanged(this, itemFilter, 0);
}

// Balls are skipped, so they keep the fixed sensitivity set in setPositionAlgorithm.
void TqelDataset::setPositionSensitivity(int32_t aValue) {
    if (FPositionSensitivity.load() == aValue) {
        return;
    }
    FPositionSensitivity = aValue;
    FIndexesNeedsToRebuild = true;
    BuildPositionWeights();
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        TqelTransponderData* transponder = FTransponders.At(i);
        if (transponder->Role() != roleBall) {
            transponder->setPositionSensitivity(aValue);
        }
    }
    ResetPositionCalculation();
    NotifyItemChanged(this, itemFilter, 0);
}

// Besides each transponder's cache, the request and hit counters restart at zero, so any hit ratio
// built from them covers only the new settings.
void TqelDataset::ResetPositionCalculation() {
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        FTransponders.At(i)->invalidatePositionCache();
    }
    FCacheRequest = 0;
    FCacheHits = 0;
    resetGaussianStats();
}

// This only flags the indexes for a rebuild and notifies; unlike the heartbeat setters, it does
// not mark the dataset changed.
void TqelDataset::setDistanceInterval(int32_t aValue) {
    if (FDistanceInterval.exchange(aValue) != aValue) {
        FIndexesNeedsToRebuild = true;
        NotifyItemChanged(this, itemFilter, 0);
    }
}

void TqelDataset::setSpeedFrameInterval(int32_t aValue) {
    if (FSpeedFrameInterval.exchange(aValue) != aValue) {
        NotifyItemChanged(this, itemFilter, 0);
    }
}

void TqelDataset::setUseLastKnownRawIn3DViewer(bool aValue) {
    if (FUseLastKnownRawIn3DViewer.exchange(aValue) != aValue) {
        NotifyItemChanged(this, itemFilter, 0);
    }
}

// The heartbeat weights depend on both interval and sensitivity, so each of the two setters
// rebuilds them.
void TqelDataset::setHeartbeatInterval(int32_t aValue) {
    if (FHeartbeatInterval.exchange(aValue) != aValue) {
        BuildHeartbeatWeights();
        setChanged(true);
    }
}

void TqelDataset::setHeartbeatSensitivity(int32_t aValue) {
    if (FHeartbeatSensitivity.exchange(aValue) != aValue) {
        BuildHeartbeatWeights();
        setChanged(true);
    }
}

void TqelDataset::setMaxPower(double aValue) {
    if (FMaxPower.exchange(aValue) != aValue) {
        setChanged(true);
    }
}

// The rounding difference is stored even when the rounded begin is unchanged. For example, 10:03
// rounds to 10:05, giving a difference of +120000 ms.
void TqelDataset::setBeginTraining(TDateTime aValue) {
    const TDateTime rounded = RoundToFiveMinutes(aValue);
    if (rounded != FBeginTraining) {
        FBeginTraining = rounded;
        setChanged(true);
    }
    FBeginTrainingRoundingDif = static_cast<int32_t>(Round((rounded - aValue) * MsPerDayF));
}

void TqelDataset::setEndTraining(TDateTime aValue) {
    // The end is shifted by the begin's rounding difference before it is rounded, so
    // setBeginTraining must run first. With a difference of +120000 ms, an end of 11:02 becomes
    // 11:04 and rounds to 11:05.
    const TDateTime rounded = RoundToFiveMinutes(IncMilliSecond(aValue, FBeginTrainingRoundingDif));
    if (rounded != FEndTraining) {
        FEndTraining = rounded;
        setChanged(true);
    }
}

// The team name and system id are refreshed only when the team lookup finds a row; otherwise the
// previous values stay. The players lookup is then filtered to the new team.
void TqelDataset::setTeamID(int32_t aValue) {
    if (FTeamID == aValue) {
        return;
    }
    FTeamID = aValue;
    if (FDBTeams) {
        FDBTeams->Find(aValue, QString(), 0, false, QString(), 0, QString());
        if (FDBTeams->Count() > 0) {
            const TqeldbTeam* team = FDBTeams->GetVaruzas(0);
            FTeamName = team->TeamName();
            FTeamSystemID = team->SystemID();
        }
    }
    FDBDataset->setTeamID(aValue);
    if (FDBPlayers) {
        FDBPlayers->Find(aValue, QString(), QString(), QString(), false, QString());
    }
    NotifyItemChanged(this, itemDataSet, 0);
}

void TqelDataset::setTeamSystemID(const QString& aValue) {
    if (FTeamSystemID != aValue) {
        FTeamSystemID = aValue;
        NotifyItemChanged(this, itemDataSet, 0);
    }
}

// The flag is stored on every call. A call with true rewrites the dataset row as live and
// recording and saves it again, even if the flag was already set.
void TqelDataset::setStoreLivePositions(bool aValue) {
    FStoreLivePositions = aValue;
    if (!aValue) {
        return;
    }
    FDBDataset->setDtsID(GetDBDtsID());
    FDBDataset->setGUID(FDatasetGUID);
    FDBDataset->setRecordDate(FRecordingStartedAt);
    FDBDataset->setLiveData(true);
    FDBDataset->setRecording(true);
    if (FDBDts) {
        FDBDts->Save(FDBDataset.get());
    }
}

// The new interval reaches the database row only while recording with live positions stored;
// otherwise it stays in memory.
void TqelDataset::setStorePositionInterval(int32_t aValue) {
    if (FStorePositionInterval.exchange(aValue) == aValue) {
        return;
    }
    if (Recording() && StoreLivePositions()) {
        FDBDataset->setStorePositionInterval(aValue);
        if (FDBDts) {
            FDBDts->Save(FDBDataset.get());
        }
    }
}
