/*
 * Maps the TRANSPONDERS table to TqeldbTransponder and offers lookups over it in
 * TqeldbTransponders. Each row is one transponder of a recorded dataset, keyed by DTS_ID and
 * TP_ID. A TqeldbTransponder can carry a TqeldbPlayer object created on first use, and it copies
 * its columns to and from a query. The list runs selects by dataset or by athlete, locates a
 * loaded row by TP_ID, reassigns athlete ids in bulk and saves single rows through qel::SaveRow.
 * Each method sets its own statement on the shared query before running it.
 */
#include "database/datasets/transponder_rows.h"

#include "database/key_columns.h"
#include "database/schema.h"

namespace {

// The transponders of a recorded dataset with the athletes that carried them.
const qel::SchemaTable kTranspondersTable(
    "TRANSPONDERS",
    {"create table TRANSPONDERS (DTS_ID integer not null, TP_ID integer not null, PLR_ID "
     "integer, TP_ATHLETE_NAME varchar(100) collate nocase, TP_EXTERNAL_ID varchar(100) collate "
     "nocase, PLR_SYSTEM_ID varchar(50) collate nocase, TP_VEST_ID varchar(50) collate nocase, "
     "TP_COLOR integer, TP_MAX_HB integer, TP_MAX_ACCEL float, TP_MAX_DECEL float, TP_MAX_SPEED "
     "float, TP_REMARK varchar(255) collate nocase, TP_SHIRTNUMBER integer, primary key "
     "(DTS_ID, TP_ID))",
     "create index TRANSPONDERS_PLAYER on TRANSPONDERS (PLR_ID)"});

const QString kTP_ATHLETE_NAME = QStringLiteral("TP_ATHLETE_NAME");
const QString kTP_EXTERNAL_ID = QStringLiteral("TP_EXTERNAL_ID");
const QString kPLR_SYSTEM_ID = QStringLiteral("PLR_SYSTEM_ID");
const QString kTP_VEST_ID = QStringLiteral("TP_VEST_ID");
const QString kTP_COLOR = QStringLiteral("TP_COLOR");
const QString kTP_MAX_HB = QStringLiteral("TP_MAX_HB");
const QString kTP_MAX_ACCEL = QStringLiteral("TP_MAX_ACCEL");
const QString kTP_MAX_DECEL = QStringLiteral("TP_MAX_DECEL");
const QString kTP_MAX_SPEED = QStringLiteral("TP_MAX_SPEED");

}  // namespace

// ---- TqeldbTransponder ----------------------------------------------------------------------

TqeldbTransponder::TqeldbTransponder(TqelDatabase* AOwner) : qel::TrackedRow(AOwner) {}

// Setting id 0 also drops the cached player object, so the next Player() call starts from an empty
// one. A nonzero id keeps whatever player is cached.
void TqeldbTransponder::setPlrID(int32_t aValue) {
    Store(FPlrID, aValue);
    if (aValue == 0) {
        FPlayer.reset();
    }
}

// The player is created empty on first use and is not loaded from the database here; it holds only
// what AssignPlayer or callers put into it.
TqeldbPlayer& TqeldbTransponder::Player() {
    if (!FPlayer) {
        FPlayer = std::make_unique<TqeldbPlayer>();
    }
    return *FPlayer;
}

// The player is copied before PlrID is set. This order matters: a player whose id is 0 makes
// setPlrID reset FPlayer, which discards the copy just made.
void TqeldbTransponder::AssignPlayer(const TqeldbPlayer& aPlayer) {
    Player().Assign(aPlayer);
    setPlrID(aPlayer.ID());
}

// Copies through the setters rather than straight into the fields. The cached player object is not
// copied, and a source PlrID of 0 clears it here through setPlrID.
void TqeldbTransponder::Assign(const TqeldbTransponder& aValue) {
    setPlrID(aValue.PlrID());
    setTpID(aValue.TpID());
    setAthleteName(aValue.AthleteName());
    setColor(aValue.Color());
    setVestID(aValue.VestID());
    setDtsID(aValue.DtsID());
    setMaxHB(aValue.MaxHB());
    setMaxAccel(aValue.MaxAccel());
    setMaxDecel(aValue.MaxDecel());
    setMaxSpeed(aValue.MaxSpeed());
    setExternalID(aValue.ExternalID());
}

// Deletes by the composite key DTS_ID, TP_ID taken from the row's own fields.
void TqeldbTransponder::Delete(TqelQuery& aSQL) {
    aSQL.setText(
        QStringLiteral("delete from TRANSPONDERS where DTS_ID = :DTS_ID and TP_ID = :TP_ID"));
    aSQL.SetParamAsInteger(kDTS_ID, FDtsID);
    aSQL.SetParamAsInteger(kTP_ID, FTpID);
    aSQL.ExecSQL();
}

// The fields are assigned directly instead of through setPlrID, so the cached player object
// survives even when PLR_ID is 0. The row is then marked unmodified.
void TqeldbTransponder::DataSetToVaruza(TqelQuery& aSQL) {
    FDtsID = aSQL.GetFieldAsInteger(kDTS_ID);
    FTpID = aSQL.GetFieldAsInteger(kTP_ID);
    FPlrID = aSQL.GetFieldAsInteger(kPLR_ID);
    FAthleteName = aSQL.GetFieldAsString(kTP_ATHLETE_NAME);
    FExternalID = aSQL.GetFieldAsString(kTP_EXTERNAL_ID);
    FSystemID = aSQL.GetFieldAsString(kPLR_SYSTEM_ID);
    FVestID = aSQL.GetFieldAsString(kTP_VEST_ID);
    FColor = aSQL.GetFieldAsInteger(kTP_COLOR);
    FMaxHB = aSQL.GetFieldAsInteger(kTP_MAX_HB);
    FMaxAccel = aSQL.GetFieldAsFloat(kTP_MAX_ACCEL);
    FMaxDecel = aSQL.GetFieldAsFloat(kTP_MAX_DECEL);
    FMaxSpeed = aSQL.GetFieldAsFloat(kTP_MAX_SPEED);
    setModified(false);
}

void TqeldbTransponder::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kDTS_ID, FDtsID);
    aSQL.SetFieldAsInteger(kTP_ID, FTpID);
    aSQL.SetFieldAsInteger(kPLR_ID, FPlrID);
    aSQL.SetFieldAsString(kTP_ATHLETE_NAME, FAthleteName);
    aSQL.SetFieldAsString(kTP_EXTERNAL_ID, FExternalID);
    aSQL.SetFieldAsString(kPLR_SYSTEM_ID, FSystemID);
    aSQL.SetFieldAsString(kTP_VEST_ID, FVestID);
    aSQL.SetFieldAsInteger(kTP_COLOR, FColor);
    aSQL.SetFieldAsInteger(kTP_MAX_HB, FMaxHB);
    aSQL.SetFieldAsFloat(kTP_MAX_ACCEL, FMaxAccel);
    aSQL.SetFieldAsFloat(kTP_MAX_DECEL, FMaxDecel);
    aSQL.SetFieldAsFloat(kTP_MAX_SPEED, FMaxSpeed);
}

// ---- TqeldbTransponders ---------------------------------------------------------------------

void TqeldbTransponders::Find(int32_t aDtsID, TVaruzaList* aVaruzaList) {
    (aVaruzaList ? *aVaruzaList : VaruzaList()).clear();
    // The target list, which is the given one or the own list when aVaruzaList is null, was
    // emptied just above.
    SQL().setText(QStringLiteral("select * from TRANSPONDERS where DTS_ID = :DTS_ID"));
    SQL().SetParamAsInteger(kDTS_ID, aDtsID);
    OpenList(aVaruzaList);
}

// Selects every transponder row of one athlete across all datasets.
void TqeldbTransponders::FindPlrID(int32_t aPlrID) {
    SQL().setText(QStringLiteral("select * from TRANSPONDERS where PLR_ID = :PLR_ID"));
    SQL().SetParamAsInteger(kPLR_ID, aPlrID);
    OpenList();
}

// Clear comes first because AddLine appends to the current text. The select returns only PLR_ID,
// one row for each distinct athlete id whose transponders carried that name, limited to nonzero
// ids that exist in PLAYER. Each loaded row therefore stands for one athlete rather than for one
// transponder.
void TqeldbTransponders::FindPlrID(const QString& aAthleteName) {
    TqelQuery& query = SQL();
    query.Clear();
    query.AddLine(QStringLiteral("select distinct tp.PLR_ID "));
    query.AddLine(QStringLiteral("from TRANSPONDERS tp "));
    query.AddLine(QStringLiteral("inner join PLAYER plr "));
    query.AddLine(QStringLiteral("  on (tp.PLR_ID = plr.PLR_ID) "));
    query.AddLine(QStringLiteral("where tp.TP_ATHLETE_NAME = :TP_ATHLETE_NAME and "));
    query.AddLine(QStringLiteral("  tp.PLR_ID<>0"));
    query.SetParamAsString(kTP_ATHLETE_NAME, aAthleteName);
    OpenList();
}

// Searches only the loaded list and returns the first match by TP_ID. A TP_ID can repeat when rows
// from several datasets are loaded, as after FindPlrID(int32_t).
TqeldbTransponder* TqeldbTransponders::Locate(int32_t aTPID) const {
    for (const auto& row : VaruzaList()) {
        if (row->TpID() == aTPID) {
            return row.get();
        }
    }
    return nullptr;
}

// Moves every transponder row of OldPlrID to NewPlrID. For NewPlrID 0 the column is set to null
// instead of 0, so those rows then match neither PLR_ID = 0 nor the tp.PLR_ID<>0 filter of
// FindPlrID by name. Rows already loaded in the list are not updated.
void TqeldbTransponders::ReplacePlrID(int32_t OldPlrID, int32_t NewPlrID) {
    TqelQuery& query = SQL();
    if (NewPlrID == 0) {
        query.setText(
            QStringLiteral("update TRANSPONDERS set PLR_ID = null where PLR_ID = :OLD_PLR_ID"));
    } else {
        query.setText(QStringLiteral(
            "update TRANSPONDERS set PLR_ID = :NEW_PLR_ID where PLR_ID = :OLD_PLR_ID"));
        query.SetParamAsInteger(QStringLiteral("NEW_PLR_ID"), NewPlrID);
    }
    query.SetParamAsInteger(QStringLiteral("OLD_PLR_ID"), OldPlrID);
    query.ExecSQL();
}

// A null transponder is ignored. Otherwise the row is located by its composite key and written
// through qel::SaveRow.
void TqeldbTransponders::Save(TqeldbTransponder* aTransponder) {
    if (!aTransponder) {
        return;
    }
    TqelQuery& query = SQL();
    query.setText(
        QStringLiteral("select * from TRANSPONDERS where DTS_ID = :DTS_ID and TP_ID = :TP_ID"));
    query.SetParamAsInteger(kDTS_ID, aTransponder->DtsID());
    query.SetParamAsInteger(kTP_ID, aTransponder->TpID());
    qel::SaveRow(query, *aTransponder, false);
}
