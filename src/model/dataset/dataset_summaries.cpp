// The summaries the web interface publishes about the recording or the replayed dataset.

#include <algorithm>
#include <mutex>

#include "database/athletes.h"
#include "database/datasets/transponder_rows.h"
#include "foundation/translation.h"
#include "foundation/web_info.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/groups/game.h"
#include "model/groups/marker.h"
#include "model/transponder/transponder_data.h"
#include "platform/guid_text.h"
#include "platform/numbers.h"

namespace {

// The summaries' "now": the duration while recording, else the play position.
int32_t SummaryTime(const TqelDataset& aDataset) {
    return aDataset.Recording() ? aDataset.DurationInMS() : aDataset.PlayposInMS();
}

// Whether a part counts as ended at aTime.
bool SummaryPartEnded(const TqelDataset& aDataset, const TqelGamePart& aPart, int32_t aTime) {
    // During playback, a part that ends exactly at aTime still counts as running.
    return aDataset.Recording() ? aPart.PartIsEnded() : aPart.EndTimeInMS() < aTime;
}

// Game id x 65536 + part id, as the page reads the part code "GGGGPPPP" in hexadecimal: formed
// in 32 unsigned bits, so a game id of 0x8000 or more gives a negative id.
int32_t SummaryEventID(int32_t aGameID, int32_t aPartID) {
    // Game 2, part 3 gives 0x00020003, which is 131075.
    return static_cast<int32_t>(static_cast<uint32_t>(aGameID) * 65536u +
                                static_cast<uint32_t>(aPartID));
}

// Rounded down to a multiple of 100 ms, also below 0.
int64_t SummaryFloor100(int64_t aTimeInMS) {
    // Negative values round away from zero: 250 gives 200, while -250 gives -(349 / 100 * 100) =
    // -300.
    return aTimeInMS >= 0 ? aTimeInMS / 100 * 100 : -((-aTimeInMS + 99) / 100 * 100);
}

// The short name of the assigned player is preferred; an empty short name falls back to the
// transponder's athlete name.
QString SummaryAthleteName(TqelTransponderData& aTransponder) {
    TqeldbTransponder& row = aTransponder.DBTransponder();
    if (row.PlayerAssigned() && !row.Player().ShortName().isEmpty()) {
        return row.Player().ShortName();
    }
    return aTransponder.AthleteName();
}

// All values are taken over the window aBegin to anEnd, except the MIP values, which get the whole
// part. Distances, heartbeats and intensities are rounded to whole numbers, while counts and times
// are set as computed.
void FillPlayerValues(TqelExercisePlayerData& aPlayer, TqelTransponderData& aTransponder,
                      const TqelGamePart& aPart, int32_t aBegin, int32_t anEnd) {
    auto set = [&aPlayer](TqelSummaryValuesEnum aValue, double aNumber) {
        aPlayer.SetValue(aValue, aNumber);
    };
    auto rounded = [](double aNumber) { return static_cast<double>(Round(aNumber)); };
    set(soeDistance, rounded(aTransponder.calcDistance(aBegin, anEnd)));
    set(soeHID, rounded(aTransponder.calcHIDinM(aBegin, anEnd)));
    set(soeNumberActions, aTransponder.calcNumberActions(aBegin, anEnd, 0));
    set(soeAverageMaxAccelSprint, aTransponder.calcAvgMaxAccAction(aBegin, anEnd));
    set(soeNumberAccelerations, aTransponder.calcNumberAccelerations(aBegin, anEnd, 0));
    set(soeNumberDecelerations, aTransponder.calcNumberDecelerations(aBegin, anEnd, 0));
    // Computed once and used for both values. The relative value is a percentage of the athlete's
    // maximum: 150 of 190 gives 78.9, which rounds to 79.
    const double heartbeat = aTransponder.calcAverageHeartbeat(aBegin, anEnd);
    set(soeHeartbeatAbsolute, rounded(heartbeat));
    set(soeHeartbeatRelative, rounded(heartbeat * 100 / aTransponder.AthleteMaxHeartbeat()));
    set(soeHIHBTime, aTransponder.calcHIHBTime(aBegin, anEnd));
    set(soeSpeedIntensity, rounded(aTransponder.calcSpeedIndex(aBegin, anEnd)));
    set(soeAccelIntensity, rounded(aTransponder.calcAccelIndex(aBegin, anEnd)));
    set(soeDecelIntensity, rounded(aTransponder.calcDecelIndex(aBegin, anEnd)));
    set(soeHMLD, rounded(aTransponder.calcHMLDistanceInM(aBegin, anEnd)));
    set(soeNumberShifts, aTransponder.calcNumberIcehockeyShifts(aBegin, anEnd));
    set(soeAvgTIOShift, aTransponder.calcAvgTOIPerShift(aBegin, anEnd));
    set(soeMIPPeekOutput, aTransponder.calcMIPPeakOutput(&aPart));
    set(soeMIPStamina, aTransponder.calcMIPStamina(&aPart));
}

// Empties a modified part's players and, with player data, fills them anew from the members of
// the game's teams; only then the part counts as computed.
void FillPartPlayers(const TqelDataset& aDataset, const TqelGame& aGame, const TqelGamePart& aPart,
                     TqelExercisePartData& anEntry, int32_t aWindowEnd, bool aPlayerData) {
    // Unmodified entries keep the player values from an earlier call, so they are not recomputed.
    if (!anEntry.Modified()) {
        return;
    }
    anEntry.PlayerDataClear();
    if (!aPlayerData) {
        return;
    }
    const qel::TransponderList& transponders = aDataset.Transponders();
    for (int32_t i = 0; i < transponders.Count(); ++i) {
        TqelTransponderData* transponder = transponders.At(i);
        // Null entries and transponders that belong to none of the game's teams are left out.
        if (!transponder || !aGame.GetTeamByMember(transponder->TPid())) {
            continue;
        }
        TqelExercisePlayerData& player = anEntry.PlayerDataAdd();
        player.FTpID = transponder->TPid();
        player.FPlayerID = transponder->PlayerID();
        player.FAthletename = SummaryAthleteName(*transponder);
        FillPlayerValues(player, *transponder, aPart, aPart.BeginTimeInMS(), aWindowEnd);
    }
    anEntry.CalculateAverages();
    anEntry.SetModified(false);
}

// Mark and sweep: every entry is first flagged as absent, and the loop at the end deletes those
// whose flag was not set again. Parts that no longer qualify therefore drop out.
void FillExerciseParts(const TqelDataset& aDataset, const TqelGame& aGame,
                       TqelExerciseInfo& anExercise, int32_t aTime, bool aPlayerData) {
    for (int32_t i = 0; i < anExercise.PartCount(); ++i) {
        anExercise.GetPart(i).SetExists(false);
    }
    // With several parts, part 0 stands for the whole game and is left out; a game with a single
    // part lists that part.
    const bool skipWhole = aGame.PartCount() > 1;
    for (int32_t i = 0; i < aGame.PartCount(); ++i) {
        const TqelGamePart* part = aGame.GetPart(i);
        if ((skipWhole && part->ID() == 0) || part->BeginTimeInMS() > aTime) {
            continue;
        }
        TqelExercisePartData& entry = anExercise.PartAdd(part->ID());
        entry.FPartName = part->PartName();
        entry.SetBeginTimeInMS(part->BeginTimeInMS());
        // A running part's window reaches up to now; an ended part's window stops at its end.
        int32_t windowEnd = aTime;
        if (SummaryPartEnded(aDataset, *part, aTime)) {
            windowEnd = part->EndTimeInMS();
            entry.SetEndTimeInMS(windowEnd);
            entry.SetDurationInMS(windowEnd - part->BeginTimeInMS());
            // The last part rests until now.
            entry.FRestTimeInMS = part == aDataset.LastPart() ? aDataset.DurationInMS() - windowEnd
                                                              : part->RestTimeInMS();
        } else {
            // A running part has no end and no rest yet, and both are reported as 0.
            entry.SetDurationInMS(aTime - part->BeginTimeInMS());
            entry.SetEndTimeInMS(0);
            entry.FRestTimeInMS = 0;
        }
        FillPartPlayers(aDataset, aGame, *part, entry, windowEnd, aPlayerData);
    }
    anExercise.SetModified(false);
    // Deleting backwards keeps the indexes of entries not yet visited valid.
    for (int32_t i = anExercise.PartCount() - 1; i >= 0; --i) {
        if (!anExercise.GetPart(i).Exists()) {
            anExercise.PartDelete(i);
        }
    }
}

// One boundary of a part: begin and end of the entry are its time.
void AddPartBoundary(TqelEventInfo& anInfo, TqelEventTypes aType, int32_t anID,
                     const QString& aDescription, int32_t aTimeInMS, const QUuid& aGUID) {
    TqelEventData& entry = anInfo.DataAdd();
    entry.FEventType = aType;
    entry.FID = anID;
    entry.FDescription = aDescription;
    entry.FBeginTimeMS = aTimeInMS;
    entry.FEndTimeMS = aTimeInMS;
    entry.FGUID = qel::GuidToString(aGUID);
}

// Matches produce game events and other game types produce exercise events. The description is
// game name, part name and the translated word, each separated by a slash. The end event is added
// only once the part has ended.
void AddPartEvents(const TqelDataset& aDataset, const TqelGame& aGame, const TqelGamePart& aPart,
                   TqelEventInfo& anInfo, int32_t aTime) {
    const bool match = aGame.GameType() == gameMatch;
    const int32_t id = SummaryEventID(aGame.ID(), aPart.ID());
    const QString name = aGame.Name() + u'/' + aPart.PartName() + u'/';
    AddPartBoundary(anInfo, match ? evtStartGame : evtStartExercise, id,
                    name + qel::Translate("Begin"), aPart.BeginTimeInMS(), aPart.BeginGUID());
    if (SummaryPartEnded(aDataset, aPart, aTime)) {
        AddPartBoundary(anInfo, match ? evtEndGame : evtEndExercise, id,
                        name + qel::Translate("End"), aPart.EndTimeInMS(), aPart.EndGUID());
    }
}

// Under the transponder's index lock.
void AddSpeedAndHeartbeatPoint(const TqelTransponderData& aTransponder,
                               TqelSpeedAndHeartbeatInfo& aData, int64_t aTimeInMS) {
    // The window may reach past the index, which grows meanwhile while recording.
    const int64_t slot = aTimeInMS / 100;
    // Each slot covers 100 ms, so 12345 ms reads slot 123.
    if (slot < 0 || slot >= aTransponder.Sample10HzCount()) {
        return;
    }
    const RqelSampleIdx10Hz& entry = aTransponder.Locked10HzSlot(static_cast<int32_t>(slot));
    // The point is reported at the floored time, so 12345 ms is sent as 12300.
    aData.DataAdd(static_cast<int32_t>(SummaryFloor100(aTimeInMS)), entry.Heartbeat(),
                  entry.Speed());
}

}  // namespace

// The header fields are set outside the model lock, and the exercises are built under it. The
// stored duration keeps the last "now", so that the next call can notice a rewind.
void TqelDataset::GetExerciseInfo(TqelDataSetInfo& aDatasetInfo, bool aPlayerData) {
    const bool recording = Recording();
    const int32_t duration = DurationInMS();
    const int32_t now = SummaryTime(*this);
    aDatasetInfo.SetDatasetGUID(qel::GuidToString(FDatasetGUID));
    aDatasetInfo.SetRecordingDate(Timestamp());
    // While recording, the list is never cleared here; it is only updated.
    if (!recording && now < aDatasetInfo.FDuarationInMS) {
        // Playback went backwards: the exercises are built again.
        aDatasetInfo.ExerciseInfoClear();
    }
    aDatasetInfo.FDuarationInMS = now;
    aDatasetInfo.FTemperature = qel::RoundSaturated<int32_t>(FTemperature);
    aDatasetInfo.FHumidity = FHumidity;
    aDatasetInfo.FSurface = FField->Surface();

    std::lock_guard lock(FModelLock);
    for (int32_t i = 0; i < aDatasetInfo.ExerciseInfoCount(); ++i) {
        aDatasetInfo.GetExerciseInfo(i).SetExists(false);
    }
    for (const auto& game : FGames) {
        // Games that begin after now are not re-added, so the sweep below removes them.
        if (game->BeginTimeInMS() > now) {
            continue;
        }
        TqelExerciseInfo& exercise = aDatasetInfo.ExerciseInfoAdd(qel::GuidToString(game->GUID()));
        exercise.SetID(game->ID());
        exercise.SetBeginTimeInMS(game->BeginTimeInMS());
        if (recording) {
            // While recording, a running game's exercise reaches up to the current duration.
            exercise.SetEndTimeInMS(game->GameIsEnded() ? game->EndTimeInMS() : duration);
        } else {
            // At or after the game's end the exercise ends with the game, as an ended game's
            // entry does while recording.
            exercise.SetEndTimeInMS(std::min(now, game->EndTimeInMS()));
        }
        exercise.FExerciseName = game->Name();
        FillExerciseParts(*this, *game, exercise, now, aPlayerData);
    }
    for (int32_t i = aDatasetInfo.ExerciseInfoCount() - 1; i >= 0; --i) {
        if (!aDatasetInfo.GetExerciseInfo(i).Exists()) {
            aDatasetInfo.ExerciseInfoDelete(i);
        }
    }
}

// Unlike the exercise info, the event list is rebuilt from scratch on every call: markers at or
// before now come first, then the part boundaries of every game.
void TqelDataset::GetEventInfo(TqelEventInfo* aEventInfo) {
    if (!aEventInfo) {
        return;
    }
    const int32_t now = SummaryTime(*this);
    aEventInfo->DataClear();
    std::lock_guard lock(FModelLock);
    for (const auto& marker : FMarkers) {
        if (marker->TimeposInMS() > now) {
            continue;
        }
        TqelEventData& entry = aEventInfo->DataAdd();
        entry.FEventType = evtMarker;
        entry.FID = marker->ID();
        entry.FGUID = qel::GuidToString(marker->GUID());
        entry.FDescription = marker->Description();
        entry.FBeginTimeMS = marker->TimeposInMS();
        entry.FEndTimeMS = marker->TimeposInMS();
    }
    for (const auto& game : FGames) {
        // The whole game is listed only when it has no periods.
        for (int32_t i = game->PartCount() == 1 ? 0 : 1; i < game->PartCount(); ++i) {
            const TqelGamePart* part = game->GetPart(i);
            if (part->BeginTimeInMS() <= now) {
                AddPartEvents(*this, *game, *part, *aEventInfo, now);
            }
        }
    }
}

void TqelDataset::GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& aData) {
    // An unknown transponder empties the series instead of leaving stale points.
    const TqelTransponderData* transponder = GetTransponderByTP(aData.TransponderID());
    if (!transponder) {
        aData.DataClear();
        return;
    }
    // While recording, "now" is the transponder's last live update rather than the dataset's
    // duration.
    const int32_t now = Recording() ? transponder->LiveUpdateTimestamp() : PlayposInMS();
    // A request with a fixed end that has not been modified keeps its points. An end of 0 means
    // "up to now", so such a request is rebuilt on every call.
    if (!aData.Modified() && aData.EndTimeMS() != 0) {
        return;
    }
    aData.DataClear();
    const int32_t requestedEnd = aData.EndTimeMS();
    // 64 bits: a span near the top of the int32 range must not overflow while stepping.
    const int64_t end =
        SummaryFloor100(requestedEnd != 0 && now >= requestedEnd ? requestedEnd : now);
    // The page sends what it has: a negative begin counts as the start.
    int64_t t = SummaryFloor100(std::max(aData.BeginTimeMS(), 0));
    if (end < t) {
        return;
    }
    // Aims at about 1000 points at most, never closer than 100 ms: 0 to 600000 gives a step of
    // 600, while 0 to 50000 gives 50, raised to 100.
    const int64_t step = std::max<int64_t>((end - t) / 1000, 100);
    // Held once for the whole series: the cadence thread extends the index meanwhile.
    std::lock_guard indexLock(transponder->IndexLock());
    for (; t < end; t += step) {
        AddSpeedAndHeartbeatPoint(*transponder, aData, t);
    }
    // The loop stops before end, so the point at end is added on its own.
    AddSpeedAndHeartbeatPoint(*transponder, aData, end);
}

void TqelDataset::SendSummaryData() {
    for (int32_t i = 0; i < FTransponders.Count(); ++i) {
        // Null entries in the list are skipped.
        if (TqelTransponderData* transponder = FTransponders.At(i)) {
            transponder->SendLiveSummary();
        }
    }
}
