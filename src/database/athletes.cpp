/*
 * Reads and writes athletes in PLAYER, their pictures in PLAYER_IMAGE, their external ids and
 * their team memberships in TEAM_PLR. TqeldbPlayers owns one query, FSQL, which nearly all of its
 * methods share. Most of them set new text and parameters before use, and each closes the query
 * afterwards. It also owns a list of TqeldbPlayer objects, which OpenPlayers fills row by row
 * through DataSetToPlayer. An athlete's current team is derived in SQL as the open membership that
 * started last, and LastTeamID carries it both ways. Save writes the row through PlayerToDataSet
 * inside one transaction and then calls ChangeTeam when that team differs from the stored one.
 */
#include "database/athletes.h"

#include <QStringList>
#include <algorithm>

#include "database/key_columns.h"
#include "database/schema.h"
#include "database/transaction_scope.h"

namespace {

// Name and text columns compare without case, PLR_ACTIVE defaults to 1, and PLR_DEFAULT_TP_ID is
// indexed.
const qel::SchemaTable kPlayerTable(
    "PLAYER",
    {"create table PLAYER (PLR_ID integer not null primary key, PLR_FIRSTNAME varchar(50) "
     "collate nocase, PLR_LASTNAME varchar(50) collate nocase, PLR_MIDDLENAME varchar(50) "
     "collate nocase, PLR_SHORTNAME varchar(50) collate nocase, PLR_LAST_WEIGHT float, "
     "PLR_LAST_HEIGHT float, PLR_RECON float, PLR_DATE_OF_BIRTH datetime, PLR_DEFAULT_TP_ID "
     "integer, PLR_DEFAULT_COLOR integer, PLR_SHIRTNUMBER integer, PLR_MAX_SPEED float, "
     "PLR_MAX_ACCELERATION float, PLR_MAX_DECEL float, PLR_MAX_HEARTBEAT integer, "
     "PLR_DTS_MAX_HB integer, PLR_ROLE integer, PLR_ACTIVE integer not null default 1, "
     "PLR_REGISTRATION_ID varchar(50) collate nocase, PLR_PREFERRED_ARM integer, "
     "PLR_SHORTCUT_CHAR varchar(10) collate nocase, PLR_SYSTEM_ID varchar(50) collate nocase, "
     "PLR_IMAGE_URL varchar(500) collate nocase)",
     "create index PLAYER_DEFAULT_TP on PLAYER (PLR_DEFAULT_TP_ID)"});
// Pictures live in their own table keyed by PLR_ID. The PLAYER selects in this file never read it;
// only GetPicture and SavePicture do.
const qel::SchemaTable kPlayerImageTable(
    "PLAYER_IMAGE",
    {"create table PLAYER_IMAGE (PLR_ID integer not null primary key, PLR_IMAGE blob)"});
// Memberships over time; TP_END_DATE is NULL while one is open.
const qel::SchemaTable kTeamPlayerTable(
    "TEAM_PLR", {"create table TEAM_PLR (PLR_ID integer not null, TEAM_ID integer not null, "
                 "TP_START_DATE datetime, TP_END_DATE datetime)",
                 "create index TEAM_PLR_PLAYER on TEAM_PLR (PLR_ID, TP_END_DATE)",
                 "create index TEAM_PLR_TEAM on TEAM_PLR (TEAM_ID)"});
// The primary key allows one external id per athlete and data source. The (DSC_ID,
// PLR_EXTERNAL_ID) index matches the join and filter that FindByExternalID uses.
const qel::SchemaTable kPlayerExternalIdTable(
    "PLAYER_EXTERNAL_IDS",
    {"create table PLAYER_EXTERNAL_IDS (PLR_ID integer not null, DSC_ID integer not null, "
     "PLR_EXTERNAL_ID varchar(100) collate nocase, primary key (PLR_ID, DSC_ID))",
     "create index PLAYER_EXTERNAL_IDS_ID on PLAYER_EXTERNAL_IDS (DSC_ID, PLR_EXTERNAL_ID)"});

// The team of the athlete's open membership that started last.
const QString kCurrentTeam = QStringLiteral(
    "  (select top 1 TEAM_ID from TEAM_PLR where PLR_ID = PLAYER.PLR_ID and TP_END_DATE is null "
    "order by TP_START_DATE desc) as TEAM_ID");

}  // namespace

// ---- TqeldbTeamMember -----------------------------------------------------------------------

void TqeldbTeamMember::setTeamID(int32_t aValue) {
    // Each setter of a membership passes the callback that sets FModified to StoreChanged, which
    // decides when it runs.
    qel::StoreChanged(FTeamID, aValue, [this] { FModified = true; });
}

void TqeldbTeamMember::setPlayerID(int32_t aValue) {
    qel::StoreChanged(FPlayerID, aValue, [this] { FModified = true; });
}

void TqeldbTeamMember::setStartDate(TDateTime aValue) {
    qel::StoreChanged(FStartDate, aValue, [this] { FModified = true; });
}

void TqeldbTeamMember::setEndDate(TDateTime aValue) {
    qel::StoreChanged(FEndDate, aValue, [this] { FModified = true; });
}

// Copies the ids and the three dates, FInitialStart included; FModified is not copied.
void TqeldbTeamMember::Assign(const TqeldbTeamMember& aValue) {
    FTeamID = aValue.FTeamID;
    FPlayerID = aValue.FPlayerID;
    FStartDate = aValue.FStartDate;
    FInitialStart = aValue.FInitialStart;
    FEndDate = aValue.FEndDate;
}

// ---- TqeldbPlayer ---------------------------------------------------------------------------

TqeldbPlayer::TqeldbPlayer() {
    // The picture buffer is open for reading and writing from construction on. GetPicture closes
    // and reopens it only to replace its contents.
    FPicture.open(QIODevice::ReadWrite);
}

// Joins the non-empty first, middle and last names with single spaces. For example, "Ann", "" and
// "Lee" give "Ann Lee"; three empty names give an empty string.
QString TqeldbPlayer::TotalName() const {
    QStringList parts;
    for (const QString* part : {&FFirstName, &FMiddleName, &FLastName}) {
        if (!part->isEmpty()) {
            parts << *part;
        }
    }
    return parts.join(u' ');
}

// Rewinds on every access, so a caller that reads from the stream gets the whole image, whatever
// an earlier reader left.
QBuffer& TqeldbPlayer::Picture() {
    FPicture.seek(0);
    return FPicture;
}

// Copies the listed fields one by one; the picture buffer and the modified flag are not copied.
void TqeldbPlayer::Assign(const TqeldbPlayer& Value) {
    FID = Value.FID;
    FFirstName = Value.FFirstName;
    FLastName = Value.FLastName;
    FMiddleName = Value.FMiddleName;
    FShortName = Value.FShortName;
    FLastWeight = Value.FLastWeight;
    FLastHeight = Value.FLastHeight;
    FDefaultTransponderID = Value.FDefaultTransponderID;
    FDefaultColor = Value.FDefaultColor;
    FShirtNumber = Value.FShirtNumber;
    FCategory = Value.FCategory;
    FRole = Value.FRole;
    FMaxHeartbeat = Value.FMaxHeartbeat;
    FMaxHBDtsID = Value.FMaxHBDtsID;
    FMaxSpeed = Value.FMaxSpeed;
    FMaxAcceleration = Value.FMaxAcceleration;
    FMaxDeceleration = Value.FMaxDeceleration;
    FDateOfBirth = Value.FDateOfBirth;
    FActive = Value.FActive;
    FRegistrationID = Value.FRegistrationID;
    FRecon = Value.FRecon;
    FPreferredArm = Value.FPreferredArm;
    FShortcutChar = Value.FShortcutChar;
    FLastTeamID = Value.FLastTeamID;
    FExternalID = Value.FExternalID;
    FSystemID = Value.FSystemID;
    FDataSource = Value.FDataSource;
}

// A team id of 0 never overwrites LastTeamID, so AddToTeam(0) leaves the athlete's team as it was.
void TqeldbPlayer::AddToTeam(int32_t aTeamID) {
    if (aTeamID != 0) {
        FLastTeamID = aTeamID;
    }
}

QString TqeldbPlayer::AthleteName(TqelNameRepresenting aNameRepresenting) const {
    return FormatAthleteName(FFirstName, FMiddleName, FLastName, FShortName, aNameRepresenting);
}

// ---- TqeldbPlayers --------------------------------------------------------------------------

TqeldbPlayers::TqeldbPlayers(TqelDatabase* aDatabase) : FDatabase(aDatabase) {
    qel::Assert(aDatabase != nullptr, QStringLiteral("An accessor needs a database."));
    // The query is bound to the database's connection once and reused by every later call on this
    // accessor.
    FSQL = std::make_unique<TqelQuery>(aDatabase->Connection());
}

TqeldbPlayer* TqeldbPlayers::AddPlayer() {
    FPlayers.push_back(std::make_unique<TqeldbPlayer>());
    return FPlayers.back().get();
}

TqeldbPlayer* TqeldbPlayers::GetPlayer(int aIndex) const {
    return qel::RowAt(FPlayers, aIndex);
}

// TEAM_ID comes from the current-team subselect, or from prc.TEAM_ID in LoadPrepareRec.
// PLR_EXTERNAL_ID and DSC_ID are selected only by FindByExternalID.
void TqeldbPlayers::DataSetToPlayer(const TqelQuery& aSQL, TqeldbPlayer& aPlayer) {
    aPlayer.setID(aSQL.GetFieldAsInteger(kPLR_ID));
    aPlayer.setFirstName(aSQL.GetFieldAsString(QStringLiteral("PLR_FIRSTNAME")));
    aPlayer.setLastName(aSQL.GetFieldAsString(QStringLiteral("PLR_LASTNAME")));
    aPlayer.setMiddleName(aSQL.GetFieldAsString(QStringLiteral("PLR_MIDDLENAME")));
    aPlayer.setShortName(aSQL.GetFieldAsString(QStringLiteral("PLR_SHORTNAME")));
    aPlayer.setRecon(aSQL.GetFieldAsFloat(QStringLiteral("PLR_RECON")));
    aPlayer.setLastWeight(aSQL.GetFieldAsFloat(QStringLiteral("PLR_LAST_WEIGHT")));
    aPlayer.setLastHeight(aSQL.GetFieldAsFloat(QStringLiteral("PLR_LAST_HEIGHT")));
    aPlayer.setDateOfBirth(aSQL.GetFieldAsDateTime(QStringLiteral("PLR_DATE_OF_BIRTH")));
    aPlayer.setDefaultTransponderID(aSQL.GetFieldAsInteger(QStringLiteral("PLR_DEFAULT_TP_ID")));
    aPlayer.setDefaultColor(aSQL.GetFieldAsInteger(QStringLiteral("PLR_DEFAULT_COLOR")));
    aPlayer.setShirtNumber(aSQL.GetFieldAsInteger(QStringLiteral("PLR_SHIRTNUMBER")));
    aPlayer.setMaxSpeed(aSQL.GetFieldAsFloat(QStringLiteral("PLR_MAX_SPEED")));
    aPlayer.setMaxAcceleration(aSQL.GetFieldAsFloat(QStringLiteral("PLR_MAX_ACCELERATION")));
    aPlayer.setMaxDeceleration(aSQL.GetFieldAsFloat(QStringLiteral("PLR_MAX_DECEL")));
    aPlayer.setMaxHeartbeat(aSQL.GetFieldAsInteger(QStringLiteral("PLR_MAX_HEARTBEAT")));
    aPlayer.setMaxHBDtsID(aSQL.GetFieldAsInteger(QStringLiteral("PLR_DTS_MAX_HB")));
    aPlayer.setRole(aSQL.GetFieldAsInteger(QStringLiteral("PLR_ROLE")));
    aPlayer.setActive(aSQL.GetFieldAsInteger(QStringLiteral("PLR_ACTIVE")) != 0);
    aPlayer.setRegistrationID(aSQL.GetFieldAsString(QStringLiteral("PLR_REGISTRATION_ID")));
    aPlayer.setPreferredArm(aSQL.GetFieldAsInteger(QStringLiteral("PLR_PREFERRED_ARM")));
    aPlayer.setShortcutChar(aSQL.GetFieldAsString(QStringLiteral("PLR_SHORTCUT_CHAR")));
    aPlayer.setImageURL(aSQL.GetFieldAsString(QStringLiteral("PLR_IMAGE_URL")));
    aPlayer.setLastTeamID(aSQL.GetFieldAsInteger(kTEAM_ID));
    aPlayer.setSystemID(aSQL.GetFieldAsString(QStringLiteral("PLR_SYSTEM_ID")));
    aPlayer.setExternalID(aSQL.GetFieldAsString(QStringLiteral("PLR_EXTERNAL_ID")));
    // The data source id is narrowed to int8_t.
    aPlayer.setDataSource(static_cast<int8_t>(aSQL.GetFieldAsInteger(QStringLiteral("DSC_ID"))));
    // Cleared last, after every setter above, so a freshly read athlete counts as unchanged.
    aPlayer.setModified(false);
}

// Fills the query's current row, which must already be in insert or edit state. PLR_ID is left to
// Save, which draws it as a key. TEAM_ID is not a PLAYER column, so membership goes through
// ChangeTeam instead.
void TqeldbPlayers::PlayerToDataSet(const TqeldbPlayer& aPlayer) {
    TqelQuery& q = *FSQL;
    q.SetFieldAsString(QStringLiteral("PLR_FIRSTNAME"), aPlayer.FirstName());
    q.SetFieldAsString(QStringLiteral("PLR_LASTNAME"), aPlayer.LastName());
    q.SetFieldAsString(QStringLiteral("PLR_MIDDLENAME"), aPlayer.MiddleName());
    q.SetFieldAsString(QStringLiteral("PLR_SHORTNAME"), aPlayer.ShortName());
    q.SetFieldAsFloat(QStringLiteral("PLR_LAST_WEIGHT"), aPlayer.LastWeight());
    q.SetFieldAsFloat(QStringLiteral("PLR_LAST_HEIGHT"), aPlayer.LastHeight());
    q.SetFieldAsFloat(QStringLiteral("PLR_RECON"), aPlayer.Recon());
    q.SetFieldAsDateTime(QStringLiteral("PLR_DATE_OF_BIRTH"), aPlayer.DateOfBirth());
    q.SetFieldAsInteger(QStringLiteral("PLR_DEFAULT_TP_ID"), aPlayer.DefaultTransponderID());
    q.SetFieldAsInteger(QStringLiteral("PLR_DEFAULT_COLOR"), aPlayer.DefaultColor());
    q.SetFieldAsInteger(QStringLiteral("PLR_SHIRTNUMBER"), aPlayer.ShirtNumber());
    q.SetFieldAsFloat(QStringLiteral("PLR_MAX_SPEED"), aPlayer.MaxSpeed());
    q.SetFieldAsFloat(QStringLiteral("PLR_MAX_ACCELERATION"), aPlayer.MaxAcceleration());
    q.SetFieldAsFloat(QStringLiteral("PLR_MAX_DECEL"), aPlayer.MaxDeceleration());
    q.SetFieldAsInteger(QStringLiteral("PLR_MAX_HEARTBEAT"), aPlayer.MaxHeartbeat());
    q.SetFieldAsInteger(QStringLiteral("PLR_DTS_MAX_HB"), aPlayer.MaxHBDtsID());
    q.SetFieldAsInteger(QStringLiteral("PLR_ROLE"), aPlayer.Role());
    // Active is stored as 1 or 0.
    q.SetFieldAsIntegerReq(QStringLiteral("PLR_ACTIVE"), aPlayer.Active() ? 1 : 0);
    q.SetFieldAsString(QStringLiteral("PLR_REGISTRATION_ID"), aPlayer.RegistrationID());
    q.SetFieldAsIntegerReq(QStringLiteral("PLR_PREFERRED_ARM"), aPlayer.PreferredArm());
    q.SetFieldAsString(QStringLiteral("PLR_SHORTCUT_CHAR"), aPlayer.ShortcutChar());
    q.SetFieldAsString(QStringLiteral("PLR_SYSTEM_ID"), aPlayer.SystemID());
    q.SetFieldAsString(QStringLiteral("PLR_IMAGE_URL"), aPlayer.ImageURL());
}

// Prepares, without opening, the select of one athlete plus its current team.
void TqeldbPlayers::SelectWithCurrentTeam(int32_t aPlrID) {
    static const QString from = QStringLiteral("from PLAYER where PLR_ID = :PLR_ID");
    // The comparison matches only while this text equals what setText and the two AddLine calls
    // below produce. If either changes, the query is simply rebuilt every time.
    static const QString text = QStringLiteral("select *, \r\n") + kCurrentTeam +
                                QStringLiteral("\r\n") + from + QStringLiteral("\r\n");
    // Saves in a row keep the text and its parameter, which are not built again.
    if (FSQL->Text() == text) {
        FSQL->Close();
    } else {
        FSQL->setText(QStringLiteral("select *, "));
        FSQL->AddLine(kCurrentTeam);
        FSQL->AddLine(from);
    }
    FSQL->SetParamAsInteger(kPLR_ID, aPlrID);
}

// A mark is taken only inside a native SQLite transaction. It pairs the transaction count with the
// statement count, so two equal marks mean no statement ran in between. Otherwise the default mark
// is returned.
TqeldbPlayers::ConnectionMark TqeldbPlayers::CurrentMark() const {
    const TqelDatabaseConnection& connection = *FDatabase->Connection();
    if (!connection.InTransaction() || !connection.NativeSQLite()) {
        return {};
    }
    return {connection.TransactionCount(), connection.StatementCount()};
}

// Id 0 means an athlete not yet saved. If no PLAYER row has id 0, OpenEmpty may give an empty
// dataset without running the select. The probe for a row with id 0 is skipped when the current
// mark still equals FIdZeroFree, the mark Save recorded after its last insert found id 0 free.
// When OpenEmpty returns false, or id 0 is in use, the ordinary Open runs.
void TqeldbPlayers::OpenForSave(int32_t aPlrID) {
    SelectWithCurrentTeam(aPlrID);
    if (aPlrID == 0) {
        bool inUse = false;
        const ConnectionMark mark = CurrentMark();
        if (mark.Transaction < 0 || mark != FIdZeroFree) {
            QSqlQuery probe = FDatabase->Connection()->Execute(
                QStringLiteral("select 1 from PLAYER where PLR_ID = :PLR_ID"),
                {{kPLR_ID, qlonglong{0}}});
            inUse = probe.next();
            // Finishes the probe's statement before FSQL opens on the same connection.
            probe.finish();
        }
        if (!inUse && FSQL->OpenEmpty()) {
            return;
        }
    }
    FSQL->Open();
}

// With aAppend false the list is emptied first. A null aAccept keeps every row; otherwise only the
// rows it accepts become players. The query is closed through CloseAfter once the rows are read.
void TqeldbPlayers::OpenPlayers(bool aAppend,
                                const std::function<bool(const TqelQuery&)>& aAccept) {
    if (!aAppend) {
        FPlayers.clear();
    }
    qel::CloseAfter(*FSQL, [&] {
        FSQL->Open();
        for (; !FSQL->Eof(); FSQL->Next()) {
            if (!aAccept || aAccept(*FSQL)) {
                DataSetToPlayer(*FSQL, *AddPlayer());
            }
        }
    });
}

// PLR_ID is the primary key, so the list ends with at most one athlete.
void TqeldbPlayers::Open(int32_t aPlrID) {
    FPlayers.clear();
    SelectWithCurrentTeam(aPlrID);
    OpenPlayers(false);
}

// Reads the plain PLAYER row, without the team subselect. On a null pointer or a missing row it
// returns false and leaves aPlayer as it was.
bool TqeldbPlayers::GetPlayerData(int32_t aPlrID, TqeldbPlayer* aPlayer) {
    if (!aPlayer) {
        return false;
    }
    FSQL->setText(QStringLiteral("select * from PLAYER where PLR_ID = :PLR_ID"));
    FSQL->SetParamAsInteger(kPLR_ID, aPlrID);
    bool found = false;
    qel::CloseAfter(*FSQL, [&] {
        FSQL->Open();
        found = !FSQL->IsEmpty();
        if (found) {
            DataSetToPlayer(*FSQL, *aPlayer);
        }
    });
    return found;
}

// Id 0 is never looked up. The loaded list is searched first; otherwise the row is read and the
// new player is appended. The list owns the returned pointer, which stays valid until the list is
// cleared or that player is deleted through Delete(TqeldbPlayer*).
TqeldbPlayer* TqeldbPlayers::Locate(int32_t aPlayerID) {
    if (aPlayerID == 0) {
        return nullptr;
    }
    for (const auto& player : FPlayers) {
        if (player->ID() == aPlayerID) {
            return player.get();
        }
    }
    auto player = std::make_unique<TqeldbPlayer>();
    if (!GetPlayerData(aPlayerID, player.get())) {
        return nullptr;
    }
    FPlayers.push_back(std::move(player));
    return FPlayers.back().get();
}

// Searches only the athletes already loaded and returns the first whose default transponder
// matches; it never queries the database.
TqeldbPlayer* TqeldbPlayers::LocateDefault(int32_t aTransponderID) const {
    for (const auto& player : FPlayers) {
        if (player->DefaultTransponderID() == aTransponderID) {
            return player.get();
        }
    }
    return nullptr;
}

// The team here is the one recorded in PREPARE_TRANSPONDER for the prepared recording, not the
// membership in TEAM_PLR.
void TqeldbPlayers::LoadPrepareRec(int32_t aPrepareRecordingID) {
    FPlayers.clear();
    FSQL->setText(
        QStringLiteral("select plr.*, prc.TEAM_ID from PLAYER plr inner join PREPARE_TRANSPONDER "
                       "prc on (prc.PLR_ID = plr.PLR_ID) where prc.PRC_ID = :PRC_ID"));
    FSQL->SetParamAsInteger(QStringLiteral("PRC_ID"), aPrepareRecordingID);
    OpenPlayers(false);
}

void TqeldbPlayers::Find(int32_t aTeamID, const QString& aLastName, const QString& aFirstName,
                         const QString& aShortName, bool aActiveOnly, const QString& aSystemID) {
    FPlayers.clear();
    // trimmed drops the leading spaces of kCurrentTeam so it fits after "select *, " on one line.
    FSQL->setText(QStringLiteral("select *, ") + kCurrentTeam.trimmed() +
                  QStringLiteral(" from PLAYER"));
    FSQL->Where(QStringLiteral("PLR_LASTNAME"), aLastName, true, false);
    FSQL->Where(QStringLiteral("PLR_FIRSTNAME"), aFirstName, true, false);
    FSQL->Where(QStringLiteral("PLR_SHORTNAME"), aShortName, true, false);
    FSQL->Where(QStringLiteral("PLR_ACTIVE"), aActiveOnly, true);
    FSQL->Where(QStringLiteral("PLR_SYSTEM_ID"), aSystemID, true, false);
    // TEAM_ID is a subselect alias, so the team is filtered row by row in the client. A team id of
    // 0 accepts every athlete.
    OpenPlayers(false, [aTeamID](const TqelQuery& aSQL) {
        return aTeamID == 0 || aSQL.GetFieldAsInteger(kTEAM_ID) == aTeamID;
    });
}

// An empty external id or a data source of 0 or below leaves the list empty and runs no query.
void TqeldbPlayers::FindByExternalID(int8_t aDataSource, const QString& anExternalID) {
    FPlayers.clear();
    if (anExternalID.isEmpty() || aDataSource <= 0) {
        return;
    }
    FSQL->setText(QStringLiteral("select plr.*, "));
    for (const char* line :
         {" pei.PLR_EXTERNAL_ID,", " pei.DSC_ID,",
          "(select top 1 tmp.TEAM_ID from TEAM_PLR tmp where tmp.PLR_ID = plr.PLR_ID and "
          "TP_END_DATE is null order by TP_START_DATE desc) as TEAM_ID ",
          "from PLAYER plr ",
          " join PLAYER_EXTERNAL_IDS pei on plr.PLR_ID = pei.PLR_ID and pei.DSC_ID = :DSC_ID",
          "where pei.PLR_EXTERNAL_ID = :PLR_EXTERNAL_ID"}) {
        FSQL->AddLine(QString::fromUtf8(line));
    }
    FSQL->SetParamAsInteger(QStringLiteral("DSC_ID"), aDataSource);
    FSQL->SetParamAsString(QStringLiteral("PLR_EXTERNAL_ID"), anExternalID);
    OpenPlayers(false);
}

// Inserts or updates the athlete and moves its membership when its team changed. Example: the
// stored current team is 4 and LastTeamID is 7, so ChangeTeam closes 4 and opens 7 from today's
// date.
void TqeldbPlayers::Save(TqeldbPlayer* aPlayer) {
    if (!aPlayer) {
        return;
    }
    const int32_t savedID = aPlayer->ID();
    bool inserting = false;
    try {
        // Key draw, row and team membership stand or fall together.
        qel::RunInTransaction(*FDatabase, [&] {
            bool teamChanged = false;
            qel::CloseAfter(*FSQL, [&] {
                OpenForSave(aPlayer->ID());
                if (FSQL->IsEmpty()) {
                    FSQL->Insert();
                    inserting = true;
                    // The drawn key is written into the new row's PLR_ID field and also set on the
                    // player, since PlayerToDataSet does not write PLR_ID.
                    aPlayer->setID(FDatabase->GetPrimaryKey(FSQL->FieldByName(kPLR_ID),
                                                            QStringLiteral("PLAYER")));
                    // A new athlete gets a membership only when it was given a team.
                    teamChanged = aPlayer->LastTeamID() != 0;
                } else {
                    // For a stored athlete whose LastTeamID is 0, ChangeTeam closes its open
                    // memberships and opens none.
                    teamChanged = FSQL->GetFieldAsInteger(kTEAM_ID) != aPlayer->LastTeamID();
                }
                try {
                    PlayerToDataSet(*aPlayer);
                    FSQL->Post();
                } catch (...) {
                    // The failed row is cancelled before the error reaches RunInTransaction.
                    FSQL->Cancel();
                    throw;
                }
                // Reread from the posted row, so the player carries the id that was stored.
                aPlayer->setID(FSQL->GetFieldAsInteger(kPLR_ID));
            });
            if (teamChanged && aPlayer->ID() != 0) {
                ChangeTeam(aPlayer->ID(), aPlayer->LastTeamID(), Date());
            }
            // Id 0 was found free before this insert, which took another.
            if (inserting && savedID == 0 && aPlayer->ID() != 0) {
                FIdZeroFree = CurrentMark();
            }
        });
    } catch (...) {
        // The key drawn for a new athlete went with the transaction: another may get it next.
        if (inserting) {
            aPlayer->setID(savedID);
        }
        throw;
    }
    // Cleared only after the transaction finished without error; a thrown save leaves the athlete
    // marked as modified.
    aPlayer->setModified(false);
}

// Updates only PLR_MAX_SPEED; an id with no row changes nothing.
void TqeldbPlayers::SaveMaxSpeed(TqeldbPlayer* aPlayer) {
    if (!aPlayer) {
        return;
    }
    FSQL->setText(
        QStringLiteral("update PLAYER set PLR_MAX_SPEED = :PLR_MAX_SPEED where PLR_ID = :PLR_ID"));
    FSQL->SetParamAsFloat(QStringLiteral("PLR_MAX_SPEED"), aPlayer->MaxSpeed());
    FSQL->SetParamAsInteger(kPLR_ID, aPlayer->ID());
    FSQL->ExecSQL();
}

// First closes, with aStartDate as the end date, every open membership of the athlete in any other
// team. A team of 0 stops there. Otherwise an open membership of aTeamID is reused, or a new one
// starting at aStartDate is inserted.
void TqeldbPlayers::ChangeTeam(int32_t aPlrID, int32_t aTeamID, TDateTime aStartDate) {
    FSQL->setText(
        QStringLiteral("update TEAM_PLR set TP_END_DATE = :END_DATE where PLR_ID = :PLR_ID and "
                       "TP_END_DATE is null and TEAM_ID <> :TEAM_ID"));
    FSQL->SetParamAsDatetime(QStringLiteral("END_DATE"), aStartDate);
    FSQL->SetParamAsInteger(kPLR_ID, aPlrID);
    FSQL->SetParamAsInteger(kTEAM_ID, aTeamID);
    FSQL->ExecSQL();
    if (aTeamID == 0) {
        return;
    }
    FSQL->setText(
        QStringLiteral("select * from TEAM_PLR where TEAM_ID = :TEAM_ID and PLR_ID = :PLR_ID and "
                       "TP_END_DATE is null"));
    FSQL->SetParamAsInteger(kTEAM_ID, aTeamID);
    FSQL->SetParamAsInteger(kPLR_ID, aPlrID);
    qel::CloseAfter(*FSQL, [&] {
        FSQL->Open();
        try {
            if (FSQL->IsEmpty()) {
                FSQL->Insert();
                FSQL->SetFieldAsIntegerReq(kPLR_ID, aPlrID);
                FSQL->SetFieldAsIntegerReq(kTEAM_ID, aTeamID);
                FSQL->SetFieldAsDateTime(QStringLiteral("TP_START_DATE"), aStartDate);
            }
            // Runs on both paths, the inserted row and the found open one.
            FSQL->SetFieldAsDateTime(QStringLiteral("TP_END_DATE"), 0);
            FSQL->Post();
        } catch (...) {
            FSQL->Cancel();
            throw;
        }
    });
}

// This statement deletes only from PLAYER; memberships, the picture and the external ids are not
// touched here.
void TqeldbPlayers::Delete(int32_t aPlrID) {
    FSQL->setText(QStringLiteral("delete from PLAYER where PLR_ID = :PLR_ID"));
    FSQL->SetParamAsInteger(kPLR_ID, aPlrID);
    FSQL->ExecSQL();
}

// Erasing the list entry destroys the object, so aPlayer dangles afterwards if it was listed. An
// unlisted player stays owned by the caller.
void TqeldbPlayers::Delete(TqeldbPlayer* aPlayer) {
    if (!aPlayer) {
        return;
    }
    Delete(aPlayer->ID());
    const auto listed =
        std::find_if(FPlayers.begin(), FPlayers.end(),
                     [aPlayer](const auto& aListed) { return aListed.get() == aPlayer; });
    if (listed != FPlayers.end()) {
        FPlayers.erase(listed);
    }
}

// Id 0 never has a picture. If the row exists but has no PLR_IMAGE field, it still returns true
// and the buffer keeps its old contents.
bool TqeldbPlayers::GetPicture(TqeldbPlayer* aPlayer) {
    if (!aPlayer || aPlayer->ID() == 0) {
        return false;
    }
    FSQL->setText(QStringLiteral("select * from PLAYER_IMAGE where PLR_ID = :PLR_ID"));
    FSQL->SetParamAsInteger(kPLR_ID, aPlayer->ID());
    bool found = false;
    qel::CloseAfter(*FSQL, [&] {
        FSQL->Open();
        found = !FSQL->IsEmpty();
        if (const qel::QueryField* image = FSQL->FindField(QStringLiteral("PLR_IMAGE"));
            found && image) {
            QBuffer& picture = aPlayer->Picture();
            // QBuffer's setData does nothing while the buffer is open, so it is closed first and
            // reopened afterwards.
            picture.close();
            picture.setData(image->AsBytes());
            picture.open(QIODevice::ReadWrite);
        }
    });
    return found;
}

// Inserts the image row or edits the existing one. The whole buffer is stored through data(),
// whatever its read position is.
void TqeldbPlayers::SavePicture(TqeldbPlayer* aPlayer) {
    if (!aPlayer || aPlayer->ID() == 0) {
        return;
    }
    FSQL->setText(QStringLiteral("select * from PLAYER_IMAGE where PLR_ID = :PLR_ID"));
    FSQL->SetParamAsInteger(kPLR_ID, aPlayer->ID());
    qel::CloseAfter(*FSQL, [&] {
        FSQL->Open();
        try {
            if (FSQL->IsEmpty()) {
                FSQL->Insert();
                FSQL->SetFieldAsIntegerReq(kPLR_ID, aPlayer->ID());
            } else {
                FSQL->Edit();
            }
            FSQL->FieldByName(QStringLiteral("PLR_IMAGE"))->setValue(aPlayer->Picture().data());
            FSQL->Post();
        } catch (...) {
            FSQL->Cancel();
            throw;
        }
    });
}
