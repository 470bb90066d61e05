// Exercises, parts and markers marked live from web pages and client programs, moved time
// stamps, vest changes and the edits that apply to the whole dataset.

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "database/prepare_recording.h"
#include "foundation/position_records.h"
#include "model/dataset/dataset.h"
#include "model/dataset/lpm_clock.h"
#include "model/groups/game.h"
#include "model/groups/group.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/guid_text.h"

namespace {

enum GamePartEventType : uint8_t {
    gpeMarker = 0,
    gpeExerciseStart = 1,
    gpeExerciseStop = 2,
    gpeMoveTimeStamp = 255,
};

// The dataset time of a wall-clock time, worked out in 64 bits: a late one is clamped to the
// duration, a negative one stays; empty for one that leaves 32 bits below (or is no number).
std::optional<int32_t> DatasetTimeOfWallClock(TDateTime aTime, TDateTime aTimestamp,
                                              int32_t aDurationInMS) {
    const double ms = std::nearbyint((aTime - aTimestamp) * static_cast<double>(qel::kMSecsPerDay));
    if (ms > aDurationInMS) {
        return aDurationInMS;
    }
    if (!(ms >= std::numeric_limits<int32_t>::min())) {
        return std::nullopt;
    }
    return static_cast<int32_t>(ms);
}

// Every game but aExcept ends, and every open part of every game ends at aTimeInMS; answers
// those parts, to be announced once the model lock is let go.
std::vector<TqelGamePart*> EndOpenGamesAndParts(TqelDataset& aDataset, const TqelGame* aExcept,
                                                int32_t aTimeInMS) {
    std::vector<TqelGamePart*> ended;
    for (int32_t g = 0; g < aDataset.GameCount(); ++g) {
        TqelGame* game = aDataset.getGame(g);
        if (game != aExcept && !game->GameIsEnded()) {
            game->setGameIsEnded(true);
        }
        for (int32_t p = 0; p < game->PartCount(); ++p) {
            TqelGamePart* part = game->GetPart(p);
            if (!part->PartIsEnded()) {
                part->setEndTimeInMS(aTimeInMS);
                part->setPartIsEnded(true);
                ended.push_back(part);
            }
        }
    }
    return ended;
}

// A new exercise of one team holding every transponder that is not a ball.
TqelGame* AddExerciseOfAll(TqelDataset& aDataset, int32_t aBeginInMS, int32_t aTeamCount,
                           const RqelEventFromWeb& aWebEvent) {
    TqelGame* game = aDataset.addGame(aBeginInMS, gameExercise, aTeamCount, aWebEvent.EventText);
    game->setGUID(aWebEvent.EventGUID);
    if (TqelGroup* team = game->GetTeam(0)) {
        team->AddAllTransponders();
    }
    return game;
}

}  // namespace

void TqelDataset::HandleGamePartEvent(const RqelEventFromWeb& aWebEvent) {
    if (aWebEvent.EventType == gpeMoveTimeStamp) {
        ChangeEventTimeStamp(qel::GuidToString(aWebEvent.EventGUID), aWebEvent.EventTime);
        return;
    }
    if (aWebEvent.EventType != gpeMarker && aWebEvent.EventType != gpeExerciseStart &&
        aWebEvent.EventType != gpeExerciseStop) {
        return;
    }

    // An event before the first sample has no clock to lie on: it lies at the recording's
    // current time, like an event without a time of its own.
    int32_t t = DurationInMS();
    if (aWebEvent.EventLPMTime != 0 && FirstSampleSet()) {
        // Across a wrap of the measurement clock as the samples are; a time a little before the
        // first tick keeps its negative difference.
        const uint32_t lpmMS = aWebEvent.EventLPMTime / 10;
        const std::optional<int64_t> since = qel::LPMTimeSince(FirstSampleTick(), lpmMS);
        t = static_cast<int32_t>(since ? *since : int64_t{lpmMS} - FirstSampleTick());
    } else if (aWebEvent.EventTime != 0) {
        const std::optional<int32_t> time =
            DatasetTimeOfWallClock(aWebEvent.EventTime, Timestamp(), DurationInMS());
        if (!time) {
            LogMessage(QStringLiteral("TqelDataset.HandleGamePartEvent: event time %1 lies too "
                                      "far before the recording, event %2 ignored")
                           .arg(aWebEvent.EventTime, 0, 'f', 8)
                           .arg(aWebEvent.EventType));
            return;
        }
        t = *time;
    }

    if (aWebEvent.EventType == gpeMarker) {
        if (TqelMarker* marker = findMarkerByGUID(aWebEvent.EventGUID)) {
            marker->setDescription(aWebEvent.EventText);
            marker->setTimeposInMS(t);
        } else {
            addMarker(t, aWebEvent.EventText, TqelMarker::PlainMarker, 0,
                      qel::GuidToString(aWebEvent.EventGUID));
        }
        return;
    }

    std::vector<TqelGamePart*> changed;
    {
        // The cadence thread and the feeds read games, parts and teams under this lock.
        std::lock_guard lock(FModelLock);
        TqelGame* game = nullptr;
        if (aWebEvent.EventType == gpeExerciseStart) {
            if (!FGames.empty()) {
                game = GameByGUID(aWebEvent.EventGUID);
                if (!game) {
                    game = GameByName(aWebEvent.EventText);
                }
                changed = EndOpenGamesAndParts(*this, game, t);
            }
            if (!game) {
                game = AddExerciseOfAll(*this, t, -1, aWebEvent);
            }
            game->AddPart(QString(), -1, t, t, false);
            game->setGameIsEnded(false);
            game->setChanged(true);
        } else {
            if (!FGames.empty()) {
                // The last game still open takes the stop whatever its GUID.
                game = FGames.back().get();
                if (game->GameIsEnded()) {
                    game = GameByGUID(aWebEvent.EventGUID);
                    if (!game) {
                        game = GameByName(aWebEvent.EventText);
                    }
                }
            }
            TqelGamePart* part = nullptr;
            if (game && game->PartCount() < 2) {
                // The first period runs from the game's begin.
                part = game->AddPart(QString(), -1, game->BeginTimeInMS(), t, true);
            } else if (game) {
                part = game->GetPart(game->PartCount() - 1);
                if (!part->PartIsEnded()) {
                    part->setEndTimeInMS(t);
                    part->setPartIsEnded(true);
                } else {
                    // A new period from the end of the previous one.
                    const int32_t begin = part->EndTimeInMS();
                    part = game->AddPart(QString(), -1, 0, 0, false);
                    part->setBeginTimeInMS(begin);
                    part->setEndTimeInMS(t);
                    part->setPartIsEnded(true);
                }
                game->setEndTimeInMS(t);
            } else {
                changed = EndOpenGamesAndParts(*this, nullptr, t);
                const int32_t begin = FLastPart ? FLastPart->EndTimeInMS() : 0;
                game = AddExerciseOfAll(*this, begin, 1, aWebEvent);
                part = game->AddPart(QString(), -1, begin, t, true);
            }
            changed.push_back(part);
        }
    }
    for (TqelGamePart* part : changed) {
        notifyGamePartChanged(part);
    }
}

bool TqelDataset::ChangeEventTimeStamp(const QString& aGUID, TDateTime aTimestamp) {
    const std::optional<int32_t> time =
        DatasetTimeOfWallClock(aTimestamp, Timestamp(), DurationInMS());
    if (!time) {
        LogMessage(QStringLiteral("TqelDataset.ChangeEventTimeStamp: time %1 of %2 lies too far "
                                  "before the recording, nothing moved")
                       .arg(aTimestamp, 0, 'f', 8)
                       .arg(aGUID));
        return false;
    }
    TqelMarker* marker = nullptr;
    {
        std::lock_guard lock(FModelLock);
        for (const auto& listed : FMarkers) {
            if (qel::GuidToString(listed->GUID()) == aGUID) {
                marker = listed.get();
                break;
            }
        }
        if (!marker) {
            // The part setters bring the game's times, the rest times and the notices along.
            for (const auto& game : FGames) {
                for (int32_t p = 0; p < game->PartCount(); ++p) {
                    TqelGamePart* part = game->GetPart(p);
                    if (qel::GuidToString(part->BeginGUID()) == aGUID) {
                        part->setBeginTimeInMS(*time);
                        return true;
                    }
                    if (qel::GuidToString(part->EndGUID()) == aGUID) {
                        part->setEndTimeInMS(*time);
                        return true;
                    }
                }
            }
            return false;
        }
    }
    marker->setTimeposInMS(*time);
    return true;
}

void TqelDataset::ChangeTimeStamp(int32_t aTimeShiftInMS) {
    if (aTimeShiftInMS == 0) {
        return;
    }
    // The transponders' samples must not move under the cadence thread.
    if (Recording()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("Times cannot be shifted while the dataset records"));
    }
    // A dataset file with a negative duration is refused on reading.
    const int64_t duration = int64_t{DurationInMS()} + aTimeShiftInMS;
    if (duration < 0 || duration > std::numeric_limits<int32_t>::max()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("Shifting the times by %1 ms would make the duration %2 ms")
                .arg(aTimeShiftInMS)
                .arg(duration));
    }
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->CheckTimeShift(aTimeShiftInMS);
    }
    // Each shift rebuilds indexes sized from the duration: it must already reach the new end.
    setDurationInMS(static_cast<int32_t>(duration));
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->ChangeTimeStamp(aTimeShiftInMS);
    }
}

// Both vests on transponders: the new one takes the athlete of the old one. No transponder
// with the new vest: the preparation's entries are changed instead. Without the old vest there
// is nothing to take over.
void TqelDataset::ChangeAthletesVest(const QString& aOldVestId, const QString& aNewVestId) {
    TqelTransponderData* oldVest = nullptr;
    TqelTransponderData* newVest = nullptr;
    for (int32_t i = 0; i < TransponderCount() && !(oldVest && newVest); ++i) {
        TqelTransponderData* transponder = getTransponder(i);
        const QString vest = transponder->VestID();
        if (!oldVest && vest == aOldVestId) {
            oldVest = transponder;
        }
        if (!newVest && vest == aNewVestId) {
            newVest = transponder;
        }
    }
    if (oldVest && newVest) {
        newVest->setAthleteName(oldVest->AthleteName());
        newVest->setAthleteCategory(oldVest->AthleteCategory());
        newVest->setAthleteMaxHeartbeat(oldVest->AthleteMaxHeartbeat());
        newVest->setAthleteMaxSpeed(oldVest->AthleteMaxSpeed());
        newVest->setAthleteMaxAcceleration(oldVest->AthleteMaxAcceleration());
        newVest->setAthleteMaxDeceleration(oldVest->AthleteMaxDeceleration());
        newVest->setAthleteMaxPowerWkg(oldVest->AthleteMaxPowerWkg());
        newVest->setAthleteHeight(oldVest->AthleteHeight());
        newVest->setAthleteWeight(oldVest->AthleteWeight());
        newVest->setAthleteFTP(oldVest->AthleteFTP());
        newVest->setAthleteFTPtime(oldVest->AthleteFTPtime());
        newVest->setAthleteColor(oldVest->AthleteColor());
        newVest->setAthletePreferredArm(oldVest->AthletePreferredArm());
        newVest->setDBPlayerID(oldVest->PlayerID());
        return;
    }
    if (newVest || !FPrepareRec) {
        return;
    }
    const TqelPrepareTransponder* oldEntry = FPrepareRec->TransponderByVest(aOldVestId);
    TqelPrepareTransponder* newEntry = FPrepareRec->TransponderByVest(aNewVestId);
    if (oldEntry && newEntry) {
        newEntry->setAthleteName(oldEntry->AthleteName());
        newEntry->setPlrId(oldEntry->PlrId());
        newEntry->setMaxHB(oldEntry->MaxHB());
        newEntry->setTeamID(oldEntry->TeamID());
        newEntry->setShortcutChar(oldEntry->ShortcutChar());
    }
}

int32_t TqelDataset::LengthenBallData(int32_t aEndTime) {
    const int32_t end = std::min(aEndTime, TqelTransponderData::MaxSampleTimeInMS);
    if (end >= 0) {
        const size_t slotCount = static_cast<size_t>(end / FBallPossesionTimeFrame) + 1;
        if (FPlayerWithBallData.size() < slotCount) {
            FPlayerWithBallData.resize(slotCount);
        }
    }
    return end;
}

void TqelDataset::SetTransition(int32_t aBeginTime, int32_t aEndTime, int32_t aTransition) {
    std::unique_lock lock(FBallDataLock);
    const int32_t frame = FBallPossesionTimeFrame;
    if (frame <= 0) {
        throw EZeroDivide(QStringLiteral("SetTransition: the ball-data frame is %1 ms").arg(frame));
    }
    const int32_t end = LengthenBallData(aEndTime);
    const int32_t begin = std::max(aBeginTime, 0) / frame * frame;
    for (int32_t b = begin; b <= end; b += frame) {
        FPlayerWithBallData[static_cast<size_t>(b / frame)].Transition =
            static_cast<uint8_t>(aTransition);
    }
}

void TqelDataset::ForceTelemetryToSwissTiming() {
    // The heartbeat samples must not change under the cadence thread.
    if (Recording()) {
        throw qel::ESampleEditRefused(
            QStringLiteral("Telemetry cannot be recoded while the dataset records"));
    }
    setUseTelemetryIDs(true);
    for (int32_t i = 0; i < TransponderCount(); ++i) {
        getTransponder(i)->ForceTelemetryToSwissTiming();
    }
}
