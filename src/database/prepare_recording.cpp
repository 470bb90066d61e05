/*
 * Holds a recording preparation with its transponders, exercises, agility tests, sections, cameras
 * and roaming pitches, and stores it across the PREPARE_* tables whose create statements are
 * listed below. TqelPrepareRecording keeps the children in memory. It is also the owner each
 * TqelPrepareTransponder must be built with, so new transponders take its PrcID and follow later
 * changes to it. TqeldbPrepareRecordings holds the loaded preparations: GetAll and OpenPrc read
 * only the preparation rows, and each Get and Save pair reads or replaces one kind of child per
 * call. The save methods delete a preparation's rows and insert the in-memory list inside one
 * transaction.
 */
#include "database/prepare_recording.h"

#include <algorithm>

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "database/transaction_scope.h"
#include "foundation/text_utils.h"
#include "platform/exception.h"

namespace {

// Each table is given by name together with the statements that create it and its indexes.
const qel::SchemaTable kPrepareRecordingTable(
    "PREPARE_RECORDING",
    {"create table PREPARE_RECORDING (PRC_ID integer not null primary key, PRC_DEFAULT bit, "
     "PRC_DATE datetime, PRC_DESCRIPTION varchar(255) collate nocase, DT_ID integer, PRC_ACTIVE "
     "bit, MPT_ID integer, PRC_FIELDNAME varchar(255) collate nocase, PRC_ROAMING_PITCH_IDS "
     "varchar(255) collate nocase, PRC_STORE_LIVE_POSITIONS bit, PRC_LIVE_VIDEO_COMPILATION "
     "bit)"});
// No unique key: a preparation being edited may hold several vests not yet assigned (ATP_ID 0).
const qel::SchemaTable kPrepareTransponderTable(
    "PREPARE_TRANSPONDER",
    {"create table PREPARE_TRANSPONDER (PRC_ID integer, ATP_ID integer not null, TP_ID integer, "
     "PLR_ID integer, PRC_ATHLETE_NAME varchar(100) collate nocase, TEAM_ID integer, "
     "PRC_VISIBLE_TO varchar(255) collate nocase, PRC_ENABLED bit, PRC_SHORTCUT_CHAR varchar(10) "
     "collate nocase)",
     "create index PREPARE_TRANSPONDER_PRC on PREPARE_TRANSPONDER (PRC_ID, ATP_ID)",
     "create index PREPARE_TRANSPONDER_ATP on PREPARE_TRANSPONDER (ATP_ID)"});
const qel::SchemaTable kPrepareTeamTable(
    "PREPARE_TEAM", {"create table PREPARE_TEAM (PRC_ID integer not null, TEAM_ID integer)",
                     "create index PREPARE_TEAM_PRC on PREPARE_TEAM (PRC_ID)"});
// The children of a preparation that its deletion removes with it.
const qel::SchemaTable kPrepareExercisesTable(
    "PREPARE_EXERCISES",
    {"create table PREPARE_EXERCISES (PRC_ID integer not null, EXN_ID integer not null, "
     "PRE_ORDER integer, PRE_EXPECTED_PARTS integer)",
     "create index PREPARE_EXERCISES_PRC on PREPARE_EXERCISES (PRC_ID, EXN_ID)"});
const qel::SchemaTable kPrepareAgilityTable(
    "PREPARE_AGILITY", {"create table PREPARE_AGILITY (PRC_ID integer, AGL_ID integer not null)",
                        "create index PREPARE_AGILITY_PRC on PREPARE_AGILITY (PRC_ID, AGL_ID)"});
const qel::SchemaTable kPrepareSectionTable(
    "PREPARE_SECTION",
    {"create table PREPARE_SECTION (PRC_ID integer, PRS_ID integer not null, PRS_DESCRIPTION "
     "varchar(100) collate nocase, PRS_TIME_PRIOR_MS integer)",
     "create index PREPARE_SECTION_PRC on PREPARE_SECTION (PRC_ID, PRS_ID)"});
const qel::SchemaTable kPrepareCameraTable(
    "PREPARE_CAMERA",
    {"create table PREPARE_CAMERA (PRC_ID integer, CAM_INDEX integer not null, PCM_ORDER "
     "integer, PRS_ID integer, PCM_LINE_START varchar(50) collate nocase, "
     "PCM_LINE_START_DIRECTION integer, PCM_LINE_FINISH varchar(50) collate nocase, "
     "PCM_LINE_FINISH_DIRECTION integer)",
     "create index PREPARE_CAMERA_PRC on PREPARE_CAMERA (PRC_ID, CAM_INDEX)"});

// Rolls a vest swap back when one of its saves answers a failure.
class SaveRefused : public std::exception {};

// dynamic_cast yields null both for a null owner and for an owner of another type. Either case
// throws here, before the transponder constructor reads the owner's PrcID.
TqelPrepareRecording* OwningPreparation(TqelDBComponent* AOwner) {
    auto* preparation = dynamic_cast<TqelPrepareRecording*>(AOwner);
    if (!preparation) {
        throw Exception(QStringLiteral("Owner is not of type \"TqelPrepareRecording\""));
    }
    return preparation;
}

}  // namespace

// ---- TqelPrepareTransponder -----------------------------------------------------------------

TqelPrepareTransponder::TqelPrepareTransponder(TqelDBComponent* AOwner)
    : TrackedRow(OwningPreparation(AOwner)->Owner()),
      FPrepareRecording(static_cast<TqelPrepareRecording*>(AOwner)),
      FPrcID(FPrepareRecording->PrcID()) {}

void TqelPrepareTransponder::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("select * from PREPARE_TRANSPONDER "));
}

void TqelPrepareTransponder::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
}

// PREPARE_TRANSPONDER has no unique key, so this PRC_ID and ATP_ID pair can match several rows.
void TqelPrepareTransponder::PrepareParams(TqelQuery& aSQL) {
    aSQL.Where(kPRC_ID, FPrcID, true, false);
    aSQL.Where(kATP_ID, FATPid, true, false);
}

// Removes every row with this pair. Deleting one vest at ATP_ID 0 therefore also removes the
// preparation's other rows at ATP_ID 0.
void TqelPrepareTransponder::Delete(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral(
        "delete from PREPARE_TRANSPONDER where PRC_ID=:PRC_ID and ATP_ID = :ATP_ID"));
    aSQL.SetParamAsInteger(kPRC_ID, FPrcID);
    aSQL.SetParamAsInteger(kATP_ID, FATPid);
    aSQL.ExecSQL();
}

void TqelPrepareTransponder::DataSetToVaruza(TqelQuery& aSQL) {
    setPrcID(aSQL.GetFieldAsInteger(kPRC_ID));
    setATPid(aSQL.GetFieldAsInteger(kATP_ID));
    setTPid(aSQL.GetFieldAsInteger(kTP_ID));
    setPlrId(aSQL.GetFieldAsInteger(QStringLiteral("PLR_ID")));
    setAthleteName(aSQL.GetFieldAsString(QStringLiteral("PRC_ATHLETE_NAME")));
    setTeamID(aSQL.GetFieldAsInteger(QStringLiteral("TEAM_ID")));
    setVisibleTo(aSQL.GetFieldAsString(QStringLiteral("PRC_VISIBLE_TO")));
    setEnabled(aSQL.GetFieldAsBoolean(QStringLiteral("PRC_ENABLED")));
    setShortcutChar(aSQL.GetFieldAsString(QStringLiteral("PRC_SHORTCUT_CHAR")));
    // The ATP_* values and PLR_MAX_HEARTBEAT are not PREPARE_TRANSPONDER columns. They are all
    // present only when the row comes from the AVAILABLE_TRANSPONDERS and PLAYER join in
    // GetTPAndAntennaIDs.
    FVestID = aSQL.GetFieldAsString(QStringLiteral("ATP_DESCRIPTION"));
    FTPRole = aSQL.GetFieldAsInteger(QStringLiteral("ATP_ROLE"));
    FAntenna1ID = aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA1_ID"));
    FAntenna2ID = aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA2_ID"));
    FAntenna3ID = aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA3_ID"));
    FAntenna4ID = aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA4_ID"));
    FCombined = aSQL.GetFieldAsBoolean(QStringLiteral("ATP_COMBINED"));
    FNMEAPort = aSQL.GetFieldAsInteger(QStringLiteral("ATP_NMEA_PORT"));
    FNMEAIP = aSQL.GetFieldAsString(QStringLiteral("ATP_NMEA_IP"));
    FMacAddress = aSQL.GetFieldAsString(QStringLiteral("ATP_MAC_ADDRESS"));
    FMaxHB = aSQL.GetFieldAsInteger(QStringLiteral("PLR_MAX_HEARTBEAT"));
}

// Writes only PREPARE_TRANSPONDER columns; the vest, antenna, network and heartbeat values read
// from the join are never stored from here.
void TqelPrepareTransponder::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kPRC_ID, FPrcID);
    aSQL.SetFieldAsIntegerReq(kATP_ID, FATPid);
    aSQL.SetFieldAsIntegerReq(kTP_ID, FTPid);
    aSQL.SetFieldAsInteger(QStringLiteral("PLR_ID"), FPlrId);
    aSQL.SetFieldAsString(QStringLiteral("PRC_ATHLETE_NAME"), FAthleteName);
    aSQL.SetFieldAsInteger(QStringLiteral("TEAM_ID"), FTeamID);
    aSQL.SetFieldAsString(QStringLiteral("PRC_VISIBLE_TO"), FVisibleTo);
    aSQL.SetFieldAsBoolean(QStringLiteral("PRC_ENABLED"), FEnabled);
    aSQL.SetFieldAsString(QStringLiteral("PRC_SHORTCUT_CHAR"), FShortcutChar);
}

// ---- TqelPrepareRecording -------------------------------------------------------------------

TqelPrepareRecording::TqelPrepareRecording(TqelDatabase* AOwner) : TrackedRow(AOwner) {}

// An unchanged id returns early, leaving the modified flag and the transponders alone. Only
// transponders follow the new id; exercises, agility tests, sections and cameras receive it when
// their save methods run.
void TqelPrepareRecording::setPrcID(int32_t aValue) {
    if (FPrcID == aValue) {
        return;
    }
    FPrcID = aValue;
    for (const auto& transponder : FTransponders) {
        transponder->setPrcID(aValue);
    }
    setModified(true);
}

void TqelPrepareRecording::setRoamingPitches(const QString& aValue) {
    if (aValue == RoamingPitches()) {
        return;
    }
    // QString::split on an empty string returns one empty entry, so the empty case is handled
    // apart to give a count of 0. A value of 1;5;9 gives three entries.
    FRoamingPitches = aValue.isEmpty() ? QStringList() : aValue.split(u';');
    setModified(true);
}

// Appends without checking for duplicates and without setting the modified flag; with two ids
// already held it returns 2.
int TqelPrepareRecording::RoamingPitchAdd(int32_t aMptID) {
    FRoamingPitches << QString::number(aMptID);
    return RoamingPitchCount() - 1;
}

// Compares text, so an entry stored as 05 does not match aMptID 5. Returns the first matching
// index, or -1 when none matches.
int TqelPrepareRecording::RoamingPitchIndexOf(int32_t aMptID) const {
    const QString id = QString::number(aMptID);
    for (int i = 0; i < RoamingPitchCount(); ++i) {
        if (FRoamingPitches[i].compare(id, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int32_t TqelPrepareRecording::GetRoamingPitch(int aIndex) const {
    qel::CheckRowIndex(aIndex, RoamingPitchCount());
    // An entry that does not convert to a number reads as 0.
    return VarToIntDef(FRoamingPitches[aIndex], 0);
}

// With aTP -1, or an id no transponder holds, a new transponder owned by this preparation is added
// and takes FNextTransponderID, not aTP; the readers then overwrite its TPid from the row. When
// aTP is found, the counter is raised past it (next 3 and a found id 7 give next 8), and the last
// transponder carrying that id is returned.
TqelPrepareTransponder* TqelPrepareRecording::AddTranponder(int32_t aTP) {
    TqelPrepareTransponder* found = nullptr;
    if (aTP != -1) {
        for (const auto& transponder : FTransponders) {
            if (transponder->TPid() == aTP) {
                found = transponder.get();
                if (aTP >= FNextTransponderID) {
                    FNextTransponderID = aTP + 1;
                }
            }
        }
    }
    if (found) {
        return found;
    }
    FTransponders.push_back(std::make_unique<TqelPrepareTransponder>(this));
    TqelPrepareTransponder* added = FTransponders.back().get();
    added->setTPid(FNextTransponderID++);
    return added;
}

TqelPrepareTransponder* TqelPrepareRecording::GetTransponder(int aIndex) const {
    return qel::RowAt(FTransponders, aIndex);
}

TqelPrepareTransponder* TqelPrepareRecording::TransponderByID(int32_t ATPid) const {
    for (const auto& transponder : FTransponders) {
        if (transponder->TPid() == ATPid) {
            return transponder.get();
        }
    }
    return nullptr;
}

// Each transponder's four antennas are checked in order and the first match wins. A stored id
// outside 0 to 65535 can never equal the uint16_t argument.
TqelPrepareTransponder* TqelPrepareRecording::TransponderByAntenna(uint16_t aAntennaID) const {
    for (const auto& transponder : FTransponders) {
        for (const int32_t antenna : {transponder->Antenna1ID(), transponder->Antenna2ID(),
                                      transponder->Antenna3ID(), transponder->Antenna4ID()}) {
            if (antenna == aAntennaID) {
                return transponder.get();
            }
        }
    }
    return nullptr;
}

// Exact, case-sensitive QString comparison; returns the first match, or null.
TqelPrepareTransponder* TqelPrepareRecording::TransponderByVest(const QString& aVestID) const {
    for (const auto& transponder : FTransponders) {
        if (transponder->VestID() == aVestID) {
            return transponder.get();
        }
    }
    return nullptr;
}

// Restarts ids at 1; GetTPAndAntennaIDs restores the previous counter after calling this.
void TqelPrepareRecording::ClearTransponders() {
    FTransponders.clear();
    FNextTransponderID = 1;
}

// Also moves FNextTransponderID to one above the highest id: ids 3, 8 and 5 return 8 and set it to
// 9. With no transponders it returns 0 and sets it to 1.
int32_t TqelPrepareRecording::MaxTransponderID() {
    int32_t highest = 0;
    for (const auto& transponder : FTransponders) {
        highest = std::max(highest, transponder->TPid());
    }
    FNextTransponderID = highest + 1;
    return highest;
}

// Counts transponders per TeamID in first-seen order, with TeamID 0 counted like any other. The
// first team stays picked unless a later team has more than two transponders above the current
// pick. Counts 3, 5, 6 pick the third team, since 5 is not above 3 + 2 but 6 is; counts 1, 3 keep
// the first. No transponders gives 0.
int32_t TqelPrepareRecording::TeamID() const {
    std::vector<TTeamRec> teams;
    for (const auto& transponder : FTransponders) {
        const auto counted = std::find_if(teams.begin(), teams.end(), [&](const TTeamRec& aTeam) {
            return aTeam.TeamID == transponder->TeamID();
        });
        if (counted != teams.end()) {
            ++counted->Count;
        } else {
            teams.push_back({transponder->TeamID(), 1});
        }
    }
    if (teams.empty()) {
        return 0;
    }
    size_t pick = 0;
    for (size_t i = 1; i < teams.size(); ++i) {
        if (teams[i].Count > teams[pick].Count + 2) {
            pick = i;
        }
    }
    return teams[pick].TeamID;
}

// ---- TqelPrepareRecording: exercises, agility tests, sections and cameras ------------------

TqelDBPrepareExercise* TqelPrepareRecording::AddExercise(int32_t aExnID, const QString& aExrName,
                                                         TqelExpectedParts aParts,
                                                         TqelExerciseOrder aOrder) {
    // A non-zero aOrder opens a slot: every exercise at or after it moves down one, so orders 1,
    // 2, 3 with aOrder 2 become 1, 3, 4 and a new exercise takes 2. Order 0 appends after the
    // highest order, so 1, 2, 4 gives 5. An exercise already holding aExnID keeps its own order,
    // shifted like the rest, and only its expected parts and PrcID change.
    const int32_t order = static_cast<int32_t>(aOrder);
    int32_t highest = 0;
    TqelDBPrepareExercise* found = nullptr;
    for (const auto& exercise : FExercises) {
        if (order != 0) {
            if (exercise->Order() >= order) {
                exercise->setOrder(exercise->Order() + 1);
            }
        } else {
            highest = std::max(highest, exercise->Order());
        }
        if (!found && exercise->ExnID() == aExnID) {
            found = exercise.get();
        }
    }
    if (!found) {
        FExercises.push_back(std::make_unique<TqelDBPrepareExercise>(Owner()));
        found = FExercises.back().get();
        found->setDescription(aExrName);
        found->setExnID(aExnID);
        found->setOrder(order != 0 ? order : highest + 1);
    }
    found->setExpectedParts(static_cast<int32_t>(aParts));
    found->setPrcID(FPrcID);
    return found;
}

TqelDBPrepareExercise* TqelPrepareRecording::IsExerciseSelected(int32_t aExrID) const {
    for (const auto& exercise : FExercises) {
        if (exercise->ExnID() == aExrID) {
            return exercise.get();
        }
    }
    return nullptr;
}

// Searches from the newest test backwards. An aAglId of -1 always appends a blank test with no
// AglID or PrcID set. A reader that meets one AGL_ID twice therefore refills the same object.
TqelConnectedAgilityTest* TqelPrepareRecording::AddConnectedAgilityTest(int32_t aAglId) {
    if (aAglId != -1) {
        for (auto it = FAgilityTests.rbegin(); it != FAgilityTests.rend(); ++it) {
            if ((*it)->AglID() == aAglId) {
                return it->get();
            }
        }
    }
    FAgilityTests.push_back(std::make_unique<TqelConnectedAgilityTest>(Owner()));
    TqelConnectedAgilityTest* added = FAgilityTests.back().get();
    if (aAglId != -1) {
        added->setAglID(aAglId);
        added->setPrcID(FPrcID);
    }
    return added;
}

bool TqelPrepareRecording::IsConnectedAgility(int32_t aAglId) const {
    return std::any_of(FAgilityTests.begin(), FAgilityTests.end(),
                       [aAglId](const auto& aTest) { return aTest->AglID() == aAglId; });
}

TqelConnectedAgilityTest* TqelPrepareRecording::GetAgilityTest(int aIndex) const {
    return qel::RowAt(FAgilityTests, aIndex);
}

TqelPrepareSection* TqelPrepareRecording::AddSection(int32_t aSectionID,
                                                     const QString& aDescription,
                                                     int32_t aTimeToAddMS) {
    // Reuses the section with this PrsID and updates only its description and time; a new section
    // takes the preparation's current PrcID.
    TqelPrepareSection* section = SectionById(aSectionID);
    if (!section) {
        FSections.push_back(std::make_unique<TqelPrepareSection>(Owner()));
        section = FSections.back().get();
        section->setPrsID(aSectionID);
        section->setPrcID(FPrcID);
    }
    section->setDescription(aDescription);
    section->setTimeToAddMS(aTimeToAddMS);
    return section;
}

TqelPrepareSection* TqelPrepareRecording::SectionById(int32_t aSectionID) const {
    for (const auto& section : FSections) {
        if (section->PrsID() == aSectionID) {
            return section.get();
        }
    }
    return nullptr;
}

TqelPrepareCamera* TqelPrepareRecording::AddCamera(int32_t aCamIndex, int32_t aSectionID,
                                                   int32_t aFollowOrder, const QString& aStartLine,
                                                   int32_t aStartLineDirection,
                                                   const QString& aFinishLine,
                                                   int32_t aFinishLineDirection) {
    // Keyed by camera index alone, so calling again with another section or order changes the
    // existing camera rather than adding one.
    TqelPrepareCamera* camera = CameraByIndex(aCamIndex);
    if (!camera) {
        FCameras.push_back(std::make_unique<TqelPrepareCamera>(Owner()));
        camera = FCameras.back().get();
        camera->setCamIndex(aCamIndex);
        camera->setPrcID(FPrcID);
    }
    camera->setPrsID(aSectionID);
    camera->setFollowOrder(aFollowOrder);
    camera->setLineStart(aStartLine);
    camera->setLineStartDirection(aStartLineDirection);
    camera->setLineFinish(aFinishLine);
    camera->setLineFinishDirection(aFinishLineDirection);
    return camera;
}

TqelPrepareCamera* TqelPrepareRecording::CameraByIndex(int32_t aCamIndex) const {
    for (const auto& camera : FCameras) {
        if (camera->CamIndex() == aCamIndex) {
            return camera.get();
        }
    }
    return nullptr;
}

// ---- TqelPrepareRecording: its own row ------------------------------------------------------

void TqelPrepareRecording::PrepareOpen(TqelQuery& aSQL) {
    // PRC_ID is bound to 0 until PrepareParams or the caller binds the real id, as OpenPrc does
    // right after this call.
    aSQL.setText(QStringLiteral("select * from PREPARE_RECORDING where PRC_ID = :PRC_ID"));
    aSQL.SetParamAsInteger(kPRC_ID, 0);
}

void TqelPrepareRecording::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
}

void TqelPrepareRecording::PrepareParams(TqelQuery& aSQL) {
    aSQL.SetParamAsInteger(kPRC_ID, FPrcID);
}

void TqelPrepareRecording::AfterInsert(TqelQuery& aSQL) {
    TqelDBComponent::AfterInsert(aSQL);
    // The key is read after the base class has run, then set through setPrcID so the transponders
    // also take the new id.
    setPrcID(GetPrimaryKey(aSQL, kPRC_ID, QStringLiteral("PREPARE_RECORDING")));
}

// Clears every table of the preparation, children before the PREPARE_RECORDING row, whatever the
// in-memory lists hold; the lists themselves are left unchanged.
void TqelPrepareRecording::Delete(TqelQuery& aSQL) {
    TqelDatabase* database = aSQL.Database();
    qel::Assert(database != nullptr, QStringLiteral("A preparation is deleted in a database."));
    // All or nothing: a preparation without its transponders but with its row is no use.
    qel::RunInTransaction(*database, [&] {
        for (const char* table :
             {"PREPARE_EXERCISES", "PREPARE_AGILITY", "PREPARE_TEAM", "PREPARE_TRANSPONDER",
              "PREPARE_CAMERA", "PREPARE_SECTION", "PREPARE_RECORDING"}) {
            aSQL.setText(QStringLiteral("delete from %1 where PRC_ID = :PRC_ID")
                             .arg(QString::fromLatin1(table)));
            aSQL.SetParamAsInteger(kPRC_ID, FPrcID);
            aSQL.ExecSQL();
        }
    });
}

void TqelPrepareRecording::DataSetToVaruza(TqelQuery& aSQL) {
    // Values go through the setters, so setPrcID passes the id on to any transponders. setPrcID
    // and setRoamingPitches also raise the modified flag when the value differs.
    setPrcID(aSQL.GetFieldAsInteger(kPRC_ID));
    setIsDefault(aSQL.GetFieldAsBoolean(QStringLiteral("PRC_DEFAULT")));
    setExpectDate(aSQL.GetFieldAsDateTime(QStringLiteral("PRC_DATE")));
    setDescription(aSQL.GetFieldAsString(QStringLiteral("PRC_DESCRIPTION")));
    setDatasetType(aSQL.GetFieldAsInteger(QStringLiteral("DT_ID")));
    setActive(aSQL.GetFieldAsBoolean(QStringLiteral("PRC_ACTIVE")));
    setFieldID(aSQL.GetFieldAsInteger(QStringLiteral("MPT_ID")));
    setFieldName(aSQL.GetFieldAsString(QStringLiteral("PRC_FIELDNAME")));
    setRoamingPitches(aSQL.GetFieldAsString(QStringLiteral("PRC_ROAMING_PITCH_IDS")));
    setStoreLivePositions(aSQL.GetFieldAsBoolean(QStringLiteral("PRC_STORE_LIVE_POSITIONS")));
    setLiveVideoCompilation(aSQL.GetFieldAsBoolean(QStringLiteral("PRC_LIVE_VIDEO_COMPILATION")));
}

void TqelPrepareRecording::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsIntegerReq(kPRC_ID, FPrcID);
    aSQL.SetFieldAsBoolean(QStringLiteral("PRC_DEFAULT"), FIsDefault);
    aSQL.SetFieldAsDateTime(QStringLiteral("PRC_DATE"), FExpectDate);
    aSQL.SetFieldAsString(QStringLiteral("PRC_DESCRIPTION"), FDescription);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("DT_ID"), FDatasetType);
    aSQL.SetFieldAsBoolean(QStringLiteral("PRC_ACTIVE"), FActive);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("MPT_ID"), FFieldID);
    aSQL.SetFieldAsString(QStringLiteral("PRC_FIELDNAME"), FFieldName);
    // Stored as the single string RoamingPitches gives; setRoamingPitches splits it on semicolons
    // when loading.
    aSQL.SetFieldAsString(QStringLiteral("PRC_ROAMING_PITCH_IDS"), RoamingPitches());
    aSQL.SetFieldAsBoolean(QStringLiteral("PRC_STORE_LIVE_POSITIONS"), FStoreLivePositions);
    aSQL.SetFieldAsBoolean(QStringLiteral("PRC_LIVE_VIDEO_COMPILATION"), FLiveVideoCompilation);
}

// ---- TqeldbPrepareRecordings ----------------------------------------------------------------

TqeldbPrepareRecordings::TqeldbPrepareRecordings(TqelDatabase* aDatabase)
    : TqelDatabaseVaruza(aDatabase),
      FAvailableTransponders(std::make_unique<TqeldbAvailableTransponders>(aDatabase)),
      FSections(std::make_unique<TqelPrepareSections>(aDatabase)),
      FCameras(std::make_unique<TqelPrepareCameras>(aDatabase)),
      FExercises(std::make_unique<TqelDBPrepareExercises>(aDatabase)) {
    // The available transponders are read once here, so GetAvailableByAntenna works from this list
    // until Clear empties it.
    FAvailableTransponders->GetAll();
}

void TqeldbPrepareRecordings::GetAll(bool aActiveOnly, bool aOnlyToday) {
    // Replaces the loaded list with preparation rows only; their transponders and other children
    // stay empty until the Get methods fill them. With aOnlyToday, rows with no PRC_DATE are kept
    // alongside those matching Date().
    FPrepareRecordings.clear();
    TqelQuery& query = SQL();
    query.setText(QStringLiteral("select * from PREPARE_RECORDING"));
    if (aOnlyToday) {
        query.AddLine(QStringLiteral("where ((PRC_DATE is null) or (PRC_DATE = :PRC_DATE))"));
        query.SetParamAsDatetime(QStringLiteral("PRC_DATE"), Date());
        if (aActiveOnly) {
            query.AddLine(QStringLiteral("and PRC_ACTIVE<>0"));
        }
    } else if (aActiveOnly) {
        query.AddLine(QStringLiteral("where PRC_ACTIVE<>0"));
    }
    query.AddLine(QStringLiteral("order by PRC_DESCRIPTION"));
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            FPrepareRecordings.push_back(std::make_unique<TqelPrepareRecording>(Database()));
            FPrepareRecordings.back()->DataSetToVaruza(query);
        }
    });
}

TqelPrepareRecording* TqeldbPrepareRecordings::OpenPrc(int32_t aPrcID) {
    // Clears the loaded list first, so pointers from earlier calls no longer point to live
    // preparations. When no row has aPrcID, the list stays empty and null is returned.
    FPrepareRecordings.clear();
    TqelQuery& query = SQL();
    TqelPrepareRecording::PrepareOpen(query);
    query.SetParamAsInteger(kPRC_ID, aPrcID);
    TqelPrepareRecording* preparation = nullptr;
    qel::CloseAfter(query, [&] {
        query.Open();
        if (!query.IsEmpty()) {
            // AddPrepareRecording marks the preparation active, but the row read next overwrites
            // that.
            preparation = AddPrepareRecording();
            preparation->DataSetToVaruza(query);
        }
    });
    return preparation;
}

TqelPrepareRecording* TqeldbPrepareRecordings::PrepareRecordingByID(int32_t aPrcID) const {
    for (const auto& preparation : FPrepareRecordings) {
        if (preparation->PrcID() == aPrcID) {
            return preparation.get();
        }
    }
    return nullptr;
}

TqelPrepareRecording* TqeldbPrepareRecordings::GetPrepareRecording(int aIndex) const {
    return qel::RowAt(FPrepareRecordings, aIndex);
}

TqelPrepareRecording* TqeldbPrepareRecordings::AddPrepareRecording() {
    FPrepareRecordings.push_back(std::make_unique<TqelPrepareRecording>(Database()));
    TqelPrepareRecording* preparation = FPrepareRecordings.back().get();
    // A new preparation starts active and is not in the database until it is saved.
    preparation->setActive(true);
    return preparation;
}

void TqeldbPrepareRecordings::Clear() {
    FPrepareRecordings.clear();
    FAvailableTransponders->Clear();
}

void TqeldbPrepareRecordings::DeleteByID(int32_t aPrcID) {
    // Only a loaded preparation is deleted; an id not in the list leaves the database untouched.
    // The erase follows Delete, so a Delete that throws keeps the preparation in the list.
    const auto found = std::find_if(
        FPrepareRecordings.begin(), FPrepareRecordings.end(),
        [aPrcID](const auto& aPreparation) { return aPreparation->PrcID() == aPrcID; });
    if (found == FPrepareRecordings.end()) {
        return;
    }
    (*found)->Delete(SQL());
    FPrepareRecordings.erase(found);
}

void TqeldbPrepareRecordings::GetPrepareRecordingAndAntennas(int32_t aPrcID,
                                                             TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    TqelQuery& query = SQL();
    query.setText(QStringLiteral("select * from PREPARE_RECORDING where PRC_ID = :PRC_ID"));
    query.SetParamAsInteger(kPRC_ID, aPrcID);
    qel::CloseAfter(query, [&] {
        query.Open();
        if (!query.IsEmpty()) {
            aPrepRec->DataSetToVaruza(query);
        }
    });
    // Transponders are read even when no preparation row was found, under whatever PrcID aPrepRec
    // already held.
    GetTPAndAntennaIDs(aPrepRec);
}

void TqeldbPrepareRecordings::ReadTransponders(TqelPrepareRecording& aPrepRec) {
    // The caller must already have set a statement with a :PRC_ID parameter. Each row goes through
    // AddTranponder, so rows sharing a TP_ID fill one transponder and transponders already held
    // are kept.
    TqelQuery& query = SQL();
    query.SetParamAsInteger(kPRC_ID, aPrepRec.PrcID());
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            aPrepRec.AddTranponder(query.GetFieldAsInteger(kTP_ID))->DataSetToVaruza(query);
        }
    });
}

void TqeldbPrepareRecordings::GetTPAndAntennaIDs(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    // ClearTransponders resets the counter to 1; restoring it keeps later new ids from starting
    // over.
    const int32_t next = aPrepRec->NextTransponderID();
    aPrepRec->ClearTransponders();
    aPrepRec->setNextTransponderID(next);
    TqelQuery& query = SQL();
    query.Clear();
    // The inner join leaves out transponders whose ATP_ID has no AVAILABLE_TRANSPONDERS row, while
    // the outer join keeps those without a player. Rows come in vest-label order.
    for (const char* line :
         {"select prt.*, atp.*, plr.PLR_MAX_HEARTBEAT ", "from ", "  (PREPARE_TRANSPONDER prt ",
          "inner join ", "  AVAILABLE_TRANSPONDERS atp ", "  on (prt.ATP_ID = atp.ATP_ID) )",
          "left outer join ", "  PLAYER plr", "  on (prt.PLR_ID = plr.PLR_ID)", "where ",
          "  PRC_ID = :PRC_ID", "order by ", "  ATP_DESCRIPTION"}) {
        query.AddLine(QString::fromLatin1(line));
    }
    ReadTransponders(*aPrepRec);
}

void TqeldbPrepareRecordings::GetTransponders(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    // Existing transponders are not cleared first, so rows merge into them by TP_ID; the ATP_* and
    // heartbeat fields are not in this result.
    SQL().setText(QStringLiteral("select * from PREPARE_TRANSPONDER where PRC_ID = :PRC_ID"));
    ReadTransponders(*aPrepRec);
}

void TqeldbPrepareRecordings::SaveTransponders(TqelPrepareRecording* aPrepRec) {
    // PrcID is not set here, since transponders already hold it through setPrcID. An empty list
    // leaves the preparation with no transponder rows.
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to save is needed."));
    TqelQuery& query = SQL();
    // The old rows go only when every new one is stored.
    qel::RunInTransaction(*Database(), [&] {
        qel::CloseAfter(query, [&] {
            query.setText(QStringLiteral("delete from PREPARE_TRANSPONDER where PRC_ID = :PRC_ID"));
            query.SetParamAsInteger(kPRC_ID, aPrepRec->PrcID());
            query.ExecSQL();
            if (aPrepRec->TPCount() == 0) {
                return;
            }
            // Nothing to read: the result only takes the new rows.
            query.setText(QStringLiteral("select * from PREPARE_TRANSPONDER where 0=1"));
            query.Open();
            for (const auto& transponder : aPrepRec->Transponders()) {
                qel::InsertRow(query, *transponder, false);
            }
        });
    });
}

int32_t TqeldbPrepareRecordings::SaveTransponder(TqelPrepareTransponder* aPrepTP) {
    // Returns 1 for null or for any std::exception from qel::SaveRow, and 0 on success; other
    // thrown types pass through.
    if (!aPrepTP) {
        return 1;
    }
    try {
        qel::SaveRow(SQL(), *aPrepTP, false);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

int32_t TqeldbPrepareRecordings::ChangeAthletesVest(int32_t aPrepID, const QString& aOldVestID,
                                                    const QString& aNewVestID) {
    // Returns 2 when either label has no transponder in the preparation, 1 when a save fails and
    // the swap is rolled back, and 0 on success. The rows go into a throwaway preparation, so the
    // preparations held here keep their old vests in memory.
    TqelPrepareRecording scratch(Database());
    TqelQuery& query = SQL();
    query.Clear();
    for (const char* line :
         {"select atp.ATP_DESCRIPTION, prc.* ", "from ", "  AVAILABLE_TRANSPONDERS atp ",
          "join PREPARE_TRANSPONDER prc ", "  on (atp.ATP_ID = prc.ATP_ID) ",
          "where prc.PRC_ID = :PRC_ID and ", "  ATP_DESCRIPTION in (:OLD_VEST_ID, :NEW_VEST_ID)"}) {
        query.AddLine(QString::fromLatin1(line));
    }
    // Labels are typed by the operator: bound, never part of the statement.
    query.SetParamAsInteger(kPRC_ID, aPrepID);
    query.SetParamAsString(QStringLiteral("OLD_VEST_ID"), aOldVestID);
    query.SetParamAsString(QStringLiteral("NEW_VEST_ID"), aNewVestID);
    int32_t oldId = -1;
    int32_t newId = -1;
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            TqelPrepareTransponder* transponder =
                scratch.AddTranponder(query.GetFieldAsInteger(kTP_ID));
            transponder->DataSetToVaruza(query);
            if (transponder->VestID() == aOldVestID) {
                oldId = transponder->ATPid();
            }
            if (transponder->VestID() == aNewVestID) {
                newId = transponder->ATPid();
            }
        }
    });
    if (oldId == -1 || newId == -1) {
        return 2;
    }

    // Each athlete's row is written into the other vest's row: half a swap would leave one
    // athlete on both vests, so both saves stand or fall together.
    try {
        qel::RunInTransaction(*Database(), [&] {
            // Example: with the old vest at ATP_ID 11 and the new one at 12, the row read at 11 is
            // saved with 12 and the row read at 12 with 11.
            for (const auto& transponder : scratch.Transponders()) {
                if (transponder->ATPid() == oldId) {
                    transponder->setATPid(newId);
                } else if (transponder->ATPid() == newId) {
                    transponder->setATPid(oldId);
                }
                if (SaveTransponder(transponder.get()) != 0) {
                    throw SaveRefused();
                }
            }
        });
    } catch (const SaveRefused&) {
        return 1;
    }
    return 0;
}

TqelAvailableTransponder* TqeldbPrepareRecordings::GetAvailableByAntenna(int32_t aAntennaID) const {
    TqelAvailableTransponder* found = nullptr;
    // Scans every available transponder without stopping, so when several share the antenna id the
    // last one wins, unlike TransponderByAntenna.
    for (const auto& row : FAvailableTransponders->AvailableTPs()) {
        if (row->Antenna1ID() == aAntennaID || row->Antenna2ID() == aAntennaID ||
            row->Antenna3ID() == aAntennaID || row->Antenna4ID() == aAntennaID) {
            found = row.get();
        }
    }
    return found;
}

// ---- TqeldbPrepareRecordings: the children of a preparation ---------------------------------

void TqeldbPrepareRecordings::GetExercises(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    FExercises->RetreiveByPreparation(aPrepRec->PrcID(), &aPrepRec->Exercises());
}

void TqeldbPrepareRecordings::SaveExercises(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to save is needed."));
    // SaveAll deletes and reinserts the rows, setting every exercise's PrcID to this
    // preparation's.
    FExercises->SaveAll(aPrepRec->PrcID(), aPrepRec->Exercises());
}

void TqeldbPrepareRecordings::GetConnectedAgilityTests(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    // Existing tests are not cleared; a row whose AGL_ID is already held refills that test.
    TqelQuery& query = SQL();
    query.setText(QStringLiteral("select * from PREPARE_AGILITY where PRC_ID = :PRC_ID"));
    query.SetParamAsInteger(kPRC_ID, aPrepRec->PrcID());
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            aPrepRec->AddConnectedAgilityTest(query.GetFieldAsInteger(QStringLiteral("AGL_ID")))
                ->DataSetToVaruza(query);
        }
    });
}

void TqeldbPrepareRecordings::SaveConnectedAgilityTests(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to save is needed."));
    TqelQuery& query = SQL();
    // An empty list leaves the preparation with no agility rows once the delete has run.
    qel::RunInTransaction(*Database(), [&] {
        qel::CloseAfter(query, [&] {
            query.setText(QStringLiteral("delete from PREPARE_AGILITY where PRC_ID = :PRC_ID"));
            query.SetParamAsInteger(kPRC_ID, aPrepRec->PrcID());
            query.ExecSQL();
            if (aPrepRec->AglCount() == 0) {
                return;
            }
            query.setText(QStringLiteral("select * from PREPARE_AGILITY where 0=1"));
            query.Open();
            for (const auto& test : aPrepRec->AgilityTests()) {
                // Rows under another id would outlive the next save of this preparation.
                test->setPrcID(aPrepRec->PrcID());
                qel::InsertRow(query, *test, false);
            }
        });
    });
}

void TqeldbPrepareRecordings::GetCameraSetup(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to fill is needed."));
    // Cameras go to the preparation's list and, as copies, to each section's list, so each camera
    // is held twice.
    FCameras->RetreiveByPreparation(aPrepRec->PrcID(), &aPrepRec->Cameras());
    FSections->RetreiveByPreparation(aPrepRec->PrcID(), &aPrepRec->Sections());
}

void TqeldbPrepareRecordings::SaveCameraSetup(TqelPrepareRecording* aPrepRec) {
    qel::Assert(aPrepRec != nullptr, QStringLiteral("A preparation to save is needed."));
    // Only the preparation's own camera list is stored; cameras held by sections are copies, and
    // edits to them are not written. The deletes run through the child accessors' own queries,
    // inside the same transaction as the inserts.
    const int32_t prcID = aPrepRec->PrcID();
    TqelQuery& query = SQL();
    qel::RunInTransaction(*Database(), [&] {
        FCameras->DeleteByPreparation(prcID);
        FSections->DeleteByPreparation(prcID);
        qel::CloseAfter(query, [&] {
            // Rows under another id would outlive the next save of this preparation.
            query.setText(QStringLiteral("select * from PREPARE_SECTION where 0=1"));
            query.Open();
            for (const auto& section : aPrepRec->Sections()) {
                section->setPrcID(prcID);
                qel::InsertRow(query, *section, true);
            }
            query.setText(QStringLiteral("select * from PREPARE_CAMERA where 0=1"));
            query.Open();
            for (const auto& camera : aPrepRec->Cameras()) {
                camera->setPrcID(prcID);
                qel::InsertRow(query, *camera, true);
            }
        });
    });
}
