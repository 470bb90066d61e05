/*
 * Writes one in-memory dataset into the recorded-dataset tables as a single transaction of eight
 * steps, run in a fixed order by SaveSteps. Step 1 picks the DTS_ID the dataset is stored under
 * and leaves it in FDtsID, and every later step uses FDtsID as the DTS_ID of its rows. All steps
 * share the FSQL query: each step sets its own text, opens it, and locates or inserts records by
 * key. Before the transaction starts, DatasetStateBefore snapshots the key, GUID, events flag and
 * event IDs, and it puts them back if any step raises.
 */
#include "database/datasets/dataset_properties.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <limits>
#include <vector>

#include "database/datasets/dataset_analyzing.h"
#include "database/datasets/exercise_names.h"
#include "database/datasets/training_types.h"
#include "database/datasets/transponder_rows.h"
#include "database/events/event_data.h"
#include "database/events/event_qualifiers.h"
#include "database/events/event_types.h"
#include "database/events/qualifiers.h"
#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/teams.h"
#include "database/transaction_scope.h"
#include "foundation/translation.h"
#include "platform/crash_reporter.h"
#include "platform/guid_text.h"
#include "platform/numbers.h"
#include "platform/text_compare.h"

namespace {

const QString kSelectDataset = QStringLiteral("select * from DATASETS where DTS_ID = :DTS_ID");
const QString kSelectExercises = QStringLiteral("select * from EXERCISES where DTS_ID = :DTS_ID");
const QString kSelectParts =
    QStringLiteral("select * from PARTS where DTS_ID = :DTS_ID and EXR_ID=:EXR_ID");
const QString kSelectGroups = QStringLiteral("SELECT * from GROUPS where DTS_ID = :DTS_ID");
const QString kSelectTransponders =
    QStringLiteral("select * from TRANSPONDERS where DTS_ID = :DTS_ID");

const QString kDTS_FILE_LOCATION = QStringLiteral("DTS_FILE_LOCATION");
const QString kDTS_GUID = QStringLiteral("DTS_GUID");
const QString kPRT_BEGINTIME_MS = QStringLiteral("PRT_BEGINTIME_MS");
const QString kPRT_ENDTIME_MS = QStringLiteral("PRT_ENDTIME_MS");
const QString kPRT_DURATION_MS = QStringLiteral("PRT_DURATION_MS");
const QString kPRT_NAME = QStringLiteral("PRT_NAME");
const QString kEXR_NAME = QStringLiteral("EXR_NAME");
const QString kEXR_DURATION_MS = QStringLiteral("EXR_DURATION_MS");
const QString kEXR_BEGINTIME_MS = QStringLiteral("EXR_BEGINTIME_MS");
const QString kEXR_ENDTIME_MS = QStringLiteral("EXR_ENDTIME_MS");
const QString kExerciseTT_ID = QStringLiteral("TT_ID");
const QString kGRP_NAME = QStringLiteral("GRP_NAME");
const QString kGRP_PLAY_DIRECTION = QStringLiteral("GRP_PLAY_DIRECTION");
const QString kGRP_SCORE = QStringLiteral("GRP_SCORE");

// Recording types whose whole dataset is an exercise of the second kind.
bool IsSecondExerciseType(int32_t aRecordingType) {
    return aRecordingType == 1 || aRecordingType == 3;
}

// Writes what aWrite writes into the current (or a new) record and posts it; a failure cancels
// the pending edit and propagates.
void PostOrCancel(TqelQuery& aSQL, const std::function<void()>& aWrite) {
    try {
        aWrite();
        aSQL.Post();
    } catch (...) {
        aSQL.Cancel();
        throw;
    }
}

// Positions aSQL on the record whose aKeyColumn holds aKey, or starts a new record there.
// Returns whether the record is new.
bool LocateOrInsert(TqelQuery& aSQL, const QString& aKeyColumn, int32_t aKey) {
    if (aSQL.Locate(aKeyColumn, aKey)) {
        return false;
    }
    aSQL.Insert();
    return true;
}

// A location with no backslash, slash or colon is a bare name. SaveDatasetRow treats a stored row
// with such a name as a live recording rather than a dataset file.
bool HasFolderPart(const QString& aLocation) {
    return aLocation.contains(u'\\') || aLocation.contains(u'/') || aLocation.contains(u':');
}

// Whether a stored dataset file is there. Client programs on Windows store drive-letter, UNC
// and other backslash paths that cannot be looked at here: those count as present, since only
// a file known to be gone lets the store remove another dataset's rows.
bool StoredFileMayExist(const QString& aLocation) {
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    if (aLocation.contains(u'\\') || driveLetter.match(aLocation).hasMatch()) {
        return true;
    }
    return QFileInfo::exists(aLocation);
}

// Raises instead of wrapping. For example, 2147483647 raises, while 41 gives 42.
int32_t NextKey(int32_t aKey) {
    if (aKey == std::numeric_limits<int32_t>::max()) {
        throw EDatabaseError(QStringLiteral("No dataset key is free after %1").arg(aKey));
    }
    return aKey + 1;
}

// The scores of the first two teams as "2-1"; empty (NULL) for fewer teams.
QString GameResult(IqeldbStoredGame& aGame) {
    if (aGame.GetTeamCount() < 2) {
        return {};
    }
    return QStringLiteral("%1-%2").arg(aGame.GetTeamScore(0)).arg(aGame.GetTeamScore(1));
}

// What a failed store gives back to the dataset.
class DatasetStateBefore {
public:
    // Taken before the transaction. SaveDatasetRow may change the key and GUID, and SaveEvents
    // gives every event a new key, so these values are all that a rollback needs on the in-memory
    // side.
    explicit DatasetStateBefore(IqeldbStoredDataset& aDataSet)
        : FDtsID(aDataSet.GetDBDtsID()),
          FGUID(aDataSet.GetDatasetGUID()),
          FEventsModified(aDataSet.GetEventsModified()) {
        const int32_t count = aDataSet.GetStoredEventCount();
        FEventIDs.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            FEventIDs.push_back(aDataSet.GetStoredEvent(i)->GetID());
        }
    }

    void Restore(IqeldbStoredDataset& aDataSet) const {
        // Through the key's setter, so that the transponders' rows and calculations follow.
        aDataSet.SetDBDtsID(FDtsID);
        aDataSet.SetDatasetGUID(FGUID);
        aDataSet.SetEventsModified(FEventsModified);
        // Only the prefix both lists share is restored, so a changed event count cannot index past
        // either end.
        const auto count =
            std::min(FEventIDs.size(), static_cast<size_t>(aDataSet.GetStoredEventCount()));
        for (size_t i = 0; i < count; ++i) {
            aDataSet.GetStoredEvent(static_cast<int32_t>(i))->SetID(FEventIDs[i]);
        }
    }

private:
    // The key, the GUID and the events-modified flag as they were, plus the event IDs by dataset
    // index.
    int32_t FDtsID;
    QUuid FGUID;
    bool FEventsModified;
    std::vector<int32_t> FEventIDs;
};

}  // namespace

// FSQL is the one query shared by every step; each step sets its text again before opening it.
TqeldbDatasetProperties::TqeldbDatasetProperties(TqelDatabase* aDatabase) : FDatabase(aDatabase) {
    qel::Assert(aDatabase != nullptr, QStringLiteral("TqeldbDatasetProperties needs a database."));
    FSQL = std::make_unique<TqelQuery>(aDatabase->Connection());
}

TqeldbDatasetProperties::~TqeldbDatasetProperties() = default;

// The snapshot is taken outside the transaction so that Restore still has the old values after a
// rollback.
void TqeldbDatasetProperties::Save(IqeldbStoredDataset& aDataSet) {
    const DatasetStateBefore before(aDataSet);
    try {
        qel::RunInTransaction(*FDatabase, [&] { SaveSteps(aDataSet); });
    } catch (...) {
        // A step that raises can leave FSQL open with a pending edit, so it is closed before the
        // dataset state is restored and the error rethrown.
        FSQL->Close();
        before.Restore(aDataSet);
        throw;
    }
}

// The order matters. SaveDatasetRow sets FDtsID, which every later step writes as DTS_ID. It can
// also set the events-modified flag after removing a foreign dataset, and the flag is read only
// after step 1, so those events are then written as well.
void TqeldbDatasetProperties::SaveSteps(IqeldbStoredDataset& aDataSet) {
    SaveDatasetRow(aDataSet);
    SaveExercises(aDataSet);
    SaveGroups(aDataSet);
    SaveTransponders(aDataSet);
    if (aDataSet.GetEventsModified()) {
        SaveEvents(aDataSet);
    }
}

// ---- Step 1: the DATASETS row ---------------------------------------------------------------

void TqeldbDatasetProperties::SaveDatasetRow(IqeldbStoredDataset& aDataSet) {
    TqelQuery& query = *FSQL;
    // key starts at the dataset's own key and only moves up. The loop ends when the row at key is
    // empty (insert), holds this file's name, or may be taken over.
    int32_t key = aDataSet.GetDBDtsID();
    const QString ownName = qel::LowerNameWithoutFolder(aDataSet.GetFileName());
    qel::CloseAfter(query, [&] {
        query.setText(kSelectDataset);
        // Example: the dataset has key 100 and file match.qds. Row 100 holds /data/other.qds and
        // that file exists, so key becomes 101 and the dataset gets a new GUID. Row 101 is empty,
        // so a record is inserted with DTS_ID 101 and the new GUID.
        for (;;) {
            query.SetParamAsInteger(kDTS_ID, key);
            query.Open();
            if (query.IsEmpty()) {
                query.Insert();
                query.SetFieldAsIntegerReq(kDTS_ID, key);
                // DTS_GUID is written only on insert. A row that is found and updated keeps the
                // GUID it already has.
                query.SetFieldAsString(kDTS_GUID, qel::GuidToString(aDataSet.GetDatasetGUID()));
                break;
            }
            const QString stored = query.GetFieldAsString(kDTS_FILE_LOCATION);
            // The same file name, compared without folder and in lower case, means this dataset's
            // own row, even if it was moved to another folder.
            if (qel::LowerNameWithoutFolder(stored) == ownName) {
                break;
            }
            const bool sameGUID = qel::SameText(query.GetFieldAsString(kDTS_GUID),
                                                qel::GuidToString(aDataSet.GetDatasetGUID()));
            if (HasFolderPart(stored)) {
                if (StoredFileMayExist(stored)) {
                    // Another dataset file holds the key.
                    key = NextKey(key);
                    aDataSet.SetDatasetGUID(QUuid::createUuid());
                } else if (!sameGUID) {
                    // The file of the stored dataset is gone: its rows make room.
                    query.Close();
                    // After the removal the loop reopens the same key, finds it empty and inserts
                    // there. The events flag is set so that step 8 writes this dataset's events
                    // under the key.
                    TqeldbDatasetAnalyzing::RemoveCompleteDataset(FDatabase, key);
                    aDataSet.SetEventsModified(true);
                } else {
                    break;
                }
            } else if (!sameGUID) {
                // A live recording of another dataset.
                key = NextKey(key);
            } else {
                break;
            }
            query.Close();
        }
        // Set through the key's setter only when the key moved, so that the rows tied to the key
        // follow it.
        if (aDataSet.GetDBDtsID() != key) {
            aDataSet.SetDBDtsID(key);
        }
        FDtsID = key;
        // Writes into whichever record the loop left current: the new insert or the located row.
        PostOrCancel(query, [&] { WriteDatasetColumns(aDataSet); });
    });
}

void TqeldbDatasetProperties::WriteDatasetColumns(IqeldbStoredDataset& aDataSet) {
    TqelQuery& query = *FSQL;
    query.SetFieldAsDateTime(QStringLiteral("DTS_RECORD_DATE"), aDataSet.GetTimestamp());
    query.SetFieldAsString(kDTS_FILE_LOCATION, aDataSet.GetFileName());
    query.SetFieldAsFloat(QStringLiteral("DTS_POWERFACTOR"), aDataSet.GetFieldPowerFactor());
    query.SetFieldAsInteger(QStringLiteral("DTS_POSITION_FILTER"), aDataSet.GetPositionAlgorithm());
    query.SetFieldAsInteger(QStringLiteral("DTS_POSITION_SENSETIVITY"),
                            aDataSet.GetPositionSensitivity());
    query.SetFieldAsInteger(QStringLiteral("DTS_SPEED_FRAME_INTERVAL_MS"),
                            aDataSet.GetSpeedFrameInterval());
    query.SetFieldAsFloatReq(QStringLiteral("DTS_MAX_POWER_WKG"), aDataSet.GetMaxPower());
    query.SetFieldAsInteger(QStringLiteral("DTS_ACCEL_FRAME_INTERVAL_MS"),
                            aDataSet.GetAccelFrameInterval());
    query.SetFieldAsInteger(QStringLiteral("DTS_HB_FRAME_INTERVAL_MS"),
                            aDataSet.GetHeartbeatInterval());
    query.SetFieldAsInteger(QStringLiteral("DTS_HB_SENSETIVITY"),
                            aDataSet.GetHeartbeatSensitivity());
    // DTS_LIVEDATA is written only when live positions are stored; otherwise the column keeps its
    // stored or default value.
    if (aDataSet.GetStoreLivePositions()) {
        query.SetFieldAsBoolean(QStringLiteral("DTS_LIVEDATA"), aDataSet.GetRecording());
    }
    query.SetFieldAsInteger(kTEAM_ID, aDataSet.GetTeamID());
    query.SetFieldAsString(QStringLiteral("TEAM_SYSTEM_ID"), aDataSet.GetTeamSystemID());
    query.SetFieldAsString(QStringLiteral("TEAM_EXTERNAL_ID"), aDataSet.GetTeamExternalID());
    query.SetFieldAsIntegerReq(QStringLiteral("DT_ID"), aDataSet.GetRecordingType());
    query.SetFieldAsDateTime(QStringLiteral("DTS_ANALYSED_DT"), Now());
    query.SetFieldAsString(QStringLiteral("DTS_WEATHER"), aDataSet.GetWeather());
    // Rounded and saturated to fit the integer column.
    query.SetFieldAsInteger(QStringLiteral("DTS_TEMPERATURE"),
                            qel::RoundSaturated<int32_t>(aDataSet.GetTemperature()));
    query.SetFieldAsInteger(QStringLiteral("DTS_HUMIDITY"), aDataSet.GetHumidity());
    query.SetFieldAsString(QStringLiteral("DTS_SURFACE"), aDataSet.GetFieldSurface());
    query.SetFieldAsFloat(QStringLiteral("DTS_WIND_SPEED"), aDataSet.GetWindSpeed());
    query.SetFieldAsInteger(QStringLiteral("DTS_WIND_DIRECTION"), aDataSet.GetWindDirection());
    query.SetFieldAsInteger(QStringLiteral("DSC_ID"), aDataSet.GetDataSource());
    query.SetFieldAsInteger(QStringLiteral("DTS_CLOUDS"), aDataSet.GetClouds());
    query.SetFieldAsDateTime(QStringLiteral("DTS_BEGIN_TRAINING"), aDataSet.GetBeginTraining());
    query.SetFieldAsDateTime(QStringLiteral("DTS_END_TRAINING"), aDataSet.GetEndTraining());
    query.SetFieldAsString(QStringLiteral("DTS_EXTERNAL_ID"), aDataSet.GetExternalID());
    const TqeldbStoredMatchInfo match = aDataSet.GetMatchInfo();
    query.SetFieldAsString(QStringLiteral("DTS_MATCH_TYPE"), match.MatchType);
    query.SetFieldAsString(QStringLiteral("DTS_COMPETITION_ID"), match.CompetitionID);
    query.SetFieldAsString(QStringLiteral("DTS_COMPETITION_NAME"), match.CompetitionName);
    query.SetFieldAsString(QStringLiteral("DTS_COMPETITION_SYM"), match.SymID);
    query.SetFieldAsIntegerReq(QStringLiteral("DTS_MATCH_DAY"), match.MatchDay);
    query.SetFieldAsString(QStringLiteral("DTS_COUNTRY"), match.Country);
    query.SetFieldAsString(QStringLiteral("DTS_SEASON_ID"), match.SeasonID);
    query.SetFieldAsString(QStringLiteral("DTS_SEASON_NAME"), match.SeasonName);
}

// ---- Steps 2 to 5: exercises and parts ------------------------------------------------------

void TqeldbDatasetProperties::SaveExercises(IqeldbStoredDataset& aDataSet) {
    // The exercise names and training types are loaded once and shared by every game. The parts
    // query gets its DTS_ID here, and its EXR_ID is set per exercise before each open.
    TqeldbExerciseNames names(FDatabase->Connection());
    names.Retreive(false, false);
    TqeldbTrainingTypes trainingTypes(FDatabase);
    trainingTypes.Open(false, 0);
    TqelQuery parts(FDatabase->Connection());
    parts.setText(kSelectParts);
    parts.SetParamAsInteger(kDTS_ID, FDtsID);

    TqelQuery& query = *FSQL;
    qel::CloseAfter(query, [&] {
        query.setText(kSelectExercises);
        query.SetParamAsInteger(kDTS_ID, FDtsID);
        // The exercises query stays open across all games, so Locate by EXR_ID finds any exercise
        // of this dataset.
        query.Open();
        SaveWholeDatasetExercise(aDataSet);
        SaveWholeExercisePart(aDataSet, parts);
        const int32_t count = aDataSet.GetStoredGameCount();
        for (int32_t i = 0; i < count; ++i) {
            IqeldbStoredGame& game = *aDataSet.GetStoredGame(i);
            SaveGame(game, names, trainingTypes);
            SaveParts(game, parts);
        }
    });
}

void TqeldbDatasetProperties::SaveWholeDatasetExercise(IqeldbStoredDataset& aDataSet) {
    TqelQuery& query = *FSQL;
    // Exercise 0 is created only once. An existing one is left as it is, and its duration is not
    // refreshed.
    if (query.Locate(kEXR_ID, 0)) {
        return;
    }
    PostOrCancel(query, [&] {
        const int32_t duration = aDataSet.GetDurationInMS();
        query.Insert();
        query.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
        query.SetFieldAsIntegerReq(kEXR_ID, 0);
        query.SetFieldAsString(kEXR_NAME, qel::Translate("Whole dataset"));
        query.SetFieldAsIntegerReq(kEXR_DURATION_MS, duration);
        query.SetFieldAsIntegerReq(kEXR_BEGINTIME_MS, 0);
        query.SetFieldAsIntegerReq(kEXR_ENDTIME_MS, duration);
        // EXN_TYPE is 2 when the recording type is 1 or 3, and 1 for any other type.
        query.SetFieldAsInteger(QStringLiteral("EXN_TYPE"),
                                IsSecondExerciseType(aDataSet.GetRecordingType()) ? 2 : 1);
        query.SetFieldAsIntegerReq(kExerciseTT_ID, 0);
    });
}

void TqeldbDatasetProperties::SaveWholeExercisePart(IqeldbStoredDataset& aDataSet,
                                                    TqelQuery& aParts) {
    qel::CloseAfter(aParts, [&] {
        aParts.SetParamAsInteger(kEXR_ID, 0);
        aParts.Open();
        // As with exercise 0, an existing part 0 is kept unchanged.
        if (aParts.Locate(kPRT_ID, 0)) {
            return;
        }
        PostOrCancel(aParts, [&] {
            aParts.Insert();
            aParts.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
            aParts.SetFieldAsIntegerReq(kEXR_ID, 0);
            aParts.SetFieldAsIntegerReq(kPRT_ID, 0);
            aParts.SetFieldAsString(kPRT_NAME, qel::Translate("Whole exercise"));
            aParts.SetFieldAsIntegerReq(kPRT_BEGINTIME_MS, aDataSet.GetMarkerLowestTime());
            aParts.SetFieldAsIntegerReq(kPRT_ENDTIME_MS, aDataSet.GetMarkerHighestTime());
            // As stored: the two times read back.
            aParts.SetFieldAsIntegerReq(kPRT_DURATION_MS,
                                        aParts.GetFieldAsInteger(kPRT_ENDTIME_MS) -
                                            aParts.GetFieldAsInteger(kPRT_BEGINTIME_MS));
        });
    });
}

void TqeldbDatasetProperties::SaveGame(IqeldbStoredGame& aGame, const TqeldbExerciseNames& aNames,
                                       const TqeldbTrainingTypes& aTrainingTypes) {
    TqelQuery& query = *FSQL;
    const int32_t gameID = aGame.GetGameID();
    PostOrCancel(query, [&] {
        // The key columns are written only for a new record; a located one already has them.
        if (LocateOrInsert(query, kEXR_ID, gameID)) {
            query.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
            query.SetFieldAsIntegerReq(kEXR_ID, gameID);
        }
        const QString name = aGame.GetGameName();
        query.SetFieldAsString(kEXR_NAME, name);
        int32_t nameID = 0;
        // The name ID comes from the first source that applies: the game's own name ID if the
        // names list knows it, then the ID of a list entry with the game's name, and otherwise 0.
        // For example, an unknown ID 7 with the name "Rondo" takes the ID of the "Rondo" entry if
        // there is one.
        if (aNames.ExerciseNameByID(aGame.GetGameNameID())) {
            nameID = aGame.GetGameNameID();
        } else if (const int index = aNames.IndexOfExerciseName(name); index >= 0) {
            nameID = aNames.ExerciseNames()[static_cast<size_t>(index)]->ID();
        }
        query.SetFieldAsInteger(kEXN_ID, nameID);
        query.SetFieldAsIntegerReq(kEXR_DURATION_MS, aGame.GetGameDurationInMS());
        query.SetFieldAsIntegerReq(kEXR_BEGINTIME_MS, aGame.GetGameBeginTimeInMS());
        query.SetFieldAsIntegerReq(kEXR_ENDTIME_MS, aGame.GetGameEndTimeInMS());
        query.SetFieldAsIntegerReq(QStringLiteral("EXR_TYPE"), aGame.GetGameType());
        query.SetFieldAsString(QStringLiteral("EXR_REMARK"), aGame.GetRemark());
        const int32_t trainingType = aGame.GetTrainingType();
        // A training type missing from the list is stored as 0.
        query.SetFieldAsIntegerReq(
            kExerciseTT_ID, aTrainingTypes.TrainingTypeByID(trainingType) ? trainingType : 0);
        query.SetFieldAsString(QStringLiteral("EXR_RESULT"), GameResult(aGame));
        query.SetFieldAsInteger(kAGL_ID, aGame.GetFirstAgilityID());
    });
}

void TqeldbDatasetProperties::SaveParts(IqeldbStoredGame& aGame, TqelQuery& aParts) {
    const int32_t gameID = aGame.GetGameID();
    // The parts query is reopened for each game with that game's EXR_ID, so Locate by PRT_ID
    // searches only this exercise's parts.
    qel::CloseAfter(aParts, [&] {
        aParts.SetParamAsInteger(kEXR_ID, gameID);
        aParts.Open();
        const int32_t count = aGame.GetStoredPartCount();
        for (int32_t i = 0; i < count; ++i) {
            IqeldbStoredPart& part = *aGame.GetStoredPart(i);
            PostOrCancel(aParts, [&] {
                const int32_t partID = part.GetPartID();
                if (LocateOrInsert(aParts, kPRT_ID, partID)) {
                    aParts.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
                    aParts.SetFieldAsIntegerReq(kEXR_ID, gameID);
                    aParts.SetFieldAsIntegerReq(kPRT_ID, partID);
                }
                aParts.SetFieldAsString(kPRT_NAME, part.GetPartName());
                aParts.SetFieldAsIntegerReq(kPRT_BEGINTIME_MS, part.GetPartBeginTimeInMS());
                aParts.SetFieldAsIntegerReq(kPRT_ENDTIME_MS, part.GetPartEndTimeInMS());
                // Unlike part 0, the duration is taken from the part itself, not from the two
                // stored times.
                aParts.SetFieldAsIntegerReq(kPRT_DURATION_MS, part.GetPartDurationInMS());
            });
        }
    });
}

// ---- Step 6: groups -------------------------------------------------------------------------

void TqeldbDatasetProperties::SaveGroups(IqeldbStoredDataset& aDataSet) {
    // TeamOfGroup looks up teams by system ID and by name in this object and adds any new team
    // through it.
    TqeldbTeams teams(FDatabase);
    teams.Find(0, QString(), 0, false, QString(), 0, QString());
    teams.Close();
    TqelQuery& query = *FSQL;
    qel::CloseAfter(query, [&] {
        query.setText(kSelectGroups);
        query.SetParamAsInteger(kDTS_ID, FDtsID);
        query.Open();
        // Group 0, the group of all transponders, is inserted once with neutral values and never
        // updated here.
        if (!query.Locate(kGRP_ID, 0)) {
            PostOrCancel(query, [&] {
                query.Insert();
                query.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
                query.SetFieldAsIntegerReq(kGRP_ID, 0);
                query.SetFieldAsString(kGRP_NAME, qel::Translate("All transponders"));
                query.SetFieldAsIntegerReq(kGRP_PLAY_DIRECTION, 0);
                query.SetFieldAsIntegerReq(kGRP_SCORE, 0);
            });
        }
        const int32_t dataSource = aDataSet.GetDataSource();
        const int32_t count = aDataSet.GetStoredGroupCount();
        for (int32_t i = 0; i < count; ++i) {
            IqeldbStoredGroup& group = *aDataSet.GetStoredGroup(i);
            // Part groups are not stored as GROUPS rows.
            if (group.GetGroupType() == IqeldbStoredGroup::kPartGroupType) {
                continue;
            }
            const int32_t groupID = group.GetGroupID();
            // The team first: a new one is saved through its own query.
            const int32_t teamID = TeamOfGroup(group, teams, dataSource);
            PostOrCancel(query, [&] {
                if (LocateOrInsert(query, kGRP_ID, groupID)) {
                    query.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
                    query.SetFieldAsIntegerReq(kGRP_ID, groupID);
                }
                query.SetFieldAsString(kGRP_NAME, group.GetGroupName());
                query.SetFieldAsIntegerReq(kGRP_PLAY_DIRECTION, group.GetPlayDirection());
                query.SetFieldAsIntegerReq(kGRP_SCORE, group.GetScore());
                query.SetFieldAsInteger(kTEAM_ID, teamID);
                query.SetFieldAsString(QStringLiteral("GRP_EXTERNAL_ID"), group.GetExternalID());
                query.SetFieldAsString(QStringLiteral("TEAM_SYSTEM_ID"), group.GetSystemID());
            });
        }
    });
}

// A non-empty system ID is looked up first, then the group name. A group that matches neither gets
// a team only if it has an external ID. For example, "Reds" with no system ID, no team of that
// name and external ID X1 creates a team "Reds". Without an external ID it returns 0.
int32_t TqeldbDatasetProperties::TeamOfGroup(IqeldbStoredGroup& aGroup, TqeldbTeams& aTeams,
                                             int32_t aDataSource) {
    const QString systemID = aGroup.GetSystemID();
    const QString name = aGroup.GetGroupName();
    TqeldbTeam* team = systemID.isEmpty() ? nullptr : aTeams.TeamBySystemID(systemID);
    if (!team) {
        team = aTeams.TeamByName(name);
    }
    if (team) {
        return team->ID();
    }
    const QString externalID = aGroup.GetExternalID();
    if (externalID.isEmpty()) {
        return 0;
    }
    TqeldbTeam* added = aTeams.AddVaruza();
    added->setTeamName(name);
    // The data source is narrowed to 8 bits for the team record.
    added->setDataSource(static_cast<int8_t>(aDataSource));
    added->setExternalID(externalID);
    added->setSystemID(systemID);
    aTeams.Save(added);
    return added->ID();
}

// ---- Step 7: transponders -------------------------------------------------------------------

void TqeldbDatasetProperties::SaveTransponders(IqeldbStoredDataset& aDataSet) {
    TqelQuery& query = *FSQL;
    qel::CloseAfter(query, [&] {
        query.setText(kSelectTransponders);
        query.SetParamAsInteger(kDTS_ID, FDtsID);
        // One open covers all of this dataset's transponders; Locate by TP_ID then finds each
        // existing row.
        query.Open();
        const int32_t count = aDataSet.GetStoredTransponderCount();
        for (int32_t i = 0; i < count; ++i) {
            IqeldbStoredTransponder& transponder = *aDataSet.GetStoredTransponder(i);
            PostOrCancel(query, [&] {
                const int32_t tpID = transponder.GetTPid();
                if (LocateOrInsert(query, kTP_ID, tpID)) {
                    query.SetFieldAsIntegerReq(kDTS_ID, FDtsID);
                    query.SetFieldAsIntegerReq(kTP_ID, tpID);
                }
                query.SetFieldAsInteger(kPLR_ID, transponder.GetPlayerID());
                query.SetFieldAsString(QStringLiteral("TP_ATHLETE_NAME"),
                                       transponder.GetAthleteName());
                query.SetFieldAsString(QStringLiteral("TP_REMARK"), transponder.GetRemark());
                query.SetFieldAsIntegerReq(QStringLiteral("TP_SHIRTNUMBER"),
                                           transponder.GetShirtNumber());
                query.SetFieldAsIntegerReq(QStringLiteral("TP_COLOR"),
                                           static_cast<int32_t>(transponder.GetAthleteColor()));
                query.SetFieldAsFloat(QStringLiteral("TP_MAX_HB"),
                                      transponder.GetAthleteMaxHeartbeat());
                query.SetFieldAsString(QStringLiteral("TP_VEST_ID"), transponder.GetVestID());
                query.SetFieldAsFloat(QStringLiteral("TP_MAX_ACCEL"),
                                      transponder.GetAthleteMaxAcceleration());
                query.SetFieldAsFloat(QStringLiteral("TP_MAX_DECEL"),
                                      transponder.GetAthleteMaxDeceleration());
                query.SetFieldAsFloat(QStringLiteral("TP_MAX_SPEED"),
                                      transponder.GetAthleteMaxSpeed());
                query.SetFieldAsString(QStringLiteral("TP_EXTERNAL_ID"),
                                       transponder.GetExternalID());
                query.SetFieldAsString(QStringLiteral("PLR_SYSTEM_ID"), transponder.GetSystemID());
            });
            // Called after each transponder's row is posted, with the same query.
            transponder.GetDBTransponder().DataSetToVaruza(query);
        }
    });
}

// ---- Step 8: events -------------------------------------------------------------------------

void TqeldbDatasetProperties::SaveEvents(IqeldbStoredDataset& aDataSet) {
    TqeldbEventsData events(FDatabase);
    TqeldbEventQualifiers qualifiers(FDatabase);
    TqeldbEventTypes eventTypes(FDatabase);
    TqeldbQualifiers qualifierTypes(FDatabase);

    // The dataset's stored events are removed first, so the loop below writes the complete set
    // again.
    events.RemoveEvents(FDtsID, -1);
    eventTypes.GetListOfEventTypes(-1);
    qualifierTypes.GetListOfQualifiers(-1);
    const int32_t count = aDataSet.GetStoredEventCount();
    if (count > 0) {
        // One key range for every event, in dataset order.
        const int32_t firstKey = FDatabase->GetNextRange(QStringLiteral("EVENTDATA"), count);
        for (int32_t i = 0; i < count; ++i) {
            IqeldbEvent& event = *aDataSet.GetStoredEvent(i);
            const int32_t type = event.GetEventType();
            const int8_t source = event.GetEventSource();
            eventTypes.TypeByID(type, source);
            event.SetID(firstKey + i);
            events.AddEvent(event, false);
            const uint32_t qualifierCount = event.GetQualifierCount();
            for (uint32_t q = 0; q < qualifierCount; ++q) {
                const TqeldbEventQualifierValue qualifier = event.GetQualifier(q);
                qualifierTypes.QualifierByID(qualifier.ID, source);
                qualifiers.Add(firstKey + i, qualifier.ID, type, source, qualifier.Value);
            }
            // Called once per event, so a long event list keeps resetting the freeze watchdog.
            qel::CrashReporter::ResetFreezeWatchdog();
        }
        // Both stores run only after every event and qualifier has been added.
        events.Store();
        qualifiers.Store();
    }
    // Cleared even when there were no events, since the removal above already made the stored set
    // match.
    aDataSet.SetEventsModified(false);
}
