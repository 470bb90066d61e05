/*
 * Maps measurement pitches, measurement servers and the table that links them, and keeps in-memory
 * lists of pitches and servers. A new pitch gets a local id from FNextLocalID and is marked
 * insert-pending until AfterInsert swaps in the key that the database assigned. Loading a pitch
 * clears that flag and replaces the id with the stored one. GetAll then moves FNextLocalID past
 * the highest loaded id. The lists own their rows through unique_ptr, so the pointers they return
 * stay valid until the row is erased or the list is cleared. DeleteByIndex deletes in the database
 * before it erases from the list.
 */
#include "database/measurement_pitches.h"

#include <algorithm>

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"

namespace {

const qel::SchemaTable kPitchTable(
    "MEASUREMENT_PITCH",
    {"create table MEASUREMENT_PITCH (MPT_ID integer not null primary key, MPT_DESCRIPTION "
     "varchar(100) collate nocase, MPT_ACTIVE bit)"});
const qel::SchemaTable kServerTable(
    "MEASUREMENT_SERVER",
    {"create table MEASUREMENT_SERVER (MSR_ID integer not null primary key, MSR_DESCRIPTION "
     "varchar(100) collate nocase, MSR_IPADDRESS varchar(50) collate nocase, MSR_PORTNUMBER "
     "integer, MSR_DEFAULT_PITCH_ID integer)"});
// The key is (MSR_ID, MPT_ID), so each pitch is linked at most once to a server.
const qel::SchemaTable kServerPitchTable(
    "MEASUREMENT_SRV_PITCH",
    {"create table MEASUREMENT_SRV_PITCH (MSR_ID integer not null, MPT_ID integer not null, "
     "primary key (MSR_ID, MPT_ID))"});

const QString kMSR_ID = QStringLiteral("MSR_ID");

}  // namespace

// ---- TqelMeasurementPitch -------------------------------------------------------------------

TqelMeasurementPitch::TqelMeasurementPitch(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

void TqelMeasurementPitch::setDescription(const QString& aValue) {
    qel::StoreChanged(FDescription, aValue, [this] { setModified(true); });
}

void TqelMeasurementPitch::setActive(bool aValue) {
    qel::StoreChanged(FActive, aValue, [this] { setModified(true); });
}

void TqelMeasurementPitch::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
    // The save query is the full select narrowed to this pitch's id.
    aSQL.Where(kMPT_ID, FMPTid, true, true);
}

void TqelMeasurementPitch::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("select * from MEASUREMENT_PITCH"));
}

void TqelMeasurementPitch::Delete(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("delete from MEASUREMENT_PITCH where MPT_ID = :MPT_ID"));
    aSQL.SetParamAsInteger(kMPT_ID, FMPTid);
    // The delete runs immediately and does not wait for a save.
    aSQL.ExecSQL();
}

void TqelMeasurementPitch::AfterInsert(TqelQuery& aSQL) {
    TqelDBComponent::AfterInsert(aSQL);
    // Local ids from AddMeasurementPitch start at 1, so a pitch made there is nonzero and takes
    // the key from GetPrimaryKey.
    if (FMPTid != 0) {
        FMPTid = GetPrimaryKey(aSQL, kMPT_ID, QStringLiteral("MEASUREMENT_PITCH"));
    }
}

bool TqelMeasurementPitch::InsertPending() const {
    // A pitch whose id is 0 never counts as pending, whatever the base class says.
    return TqelDBComponent::InsertPending() && FMPTid != 0;
}

void TqelMeasurementPitch::PrepareParams(TqelQuery& aSQL) {
    aSQL.Where(kMPT_ID, FMPTid, true, true);
}

void TqelMeasurementPitch::DataSetToVaruza(TqelQuery& aSQL) {
    // AddMeasurementPitch marked the row pending, but a row read from the table already exists, so
    // the flag is cleared first.
    setInsertPending(false);
    setMPTid(aSQL.GetFieldAsInteger(kMPT_ID));
    setDescription(aSQL.GetFieldAsString(QStringLiteral("MPT_DESCRIPTION")));
    setActive(aSQL.GetFieldAsBoolean(QStringLiteral("MPT_ACTIVE")));
}

void TqelMeasurementPitch::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsIntegerReq(kMPT_ID, FMPTid);
    aSQL.SetFieldAsString(QStringLiteral("MPT_DESCRIPTION"), FDescription);
    aSQL.SetFieldAsBoolean(QStringLiteral("MPT_ACTIVE"), FActive);
}

// ---- TqelMeasurementServer ------------------------------------------------------------------

TqelMeasurementServer::TqelMeasurementServer(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

void TqelMeasurementServer::setMSRid(int32_t aValue) {
    qel::StoreChanged(FMSRid, aValue, [this] { setModified(true); });
}

void TqelMeasurementServer::setDescription(const QString& aValue) {
    qel::StoreChanged(FDescription, aValue, [this] { setModified(true); });
}

void TqelMeasurementServer::setIPAddress(const QString& aValue) {
    qel::StoreChanged(FIPAddress, aValue, [this] { setModified(true); });
}

void TqelMeasurementServer::setPortNumber(int32_t aValue) {
    qel::StoreChanged(FPortNumber, aValue, [this] { setModified(true); });
}

void TqelMeasurementServer::setDefaultPitchID(int32_t aValue) {
    qel::StoreChanged(FDefaultPitchID, aValue, [this] { setModified(true); });
}

void TqelMeasurementServer::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
    aSQL.Where(kMSR_ID, FMSRid, true, true);
}

void TqelMeasurementServer::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("select * from MEASUREMENT_SERVER"));
}

void TqelMeasurementServer::Delete(TqelQuery& aSQL) {
    // The link rows are deleted before the server row, so at no point does a link outlive its
    // server.
    for (const QString& statement :
         {QStringLiteral("delete from MEASUREMENT_SRV_PITCH where MSR_ID = :MSR_ID"),
          QStringLiteral("delete from MEASUREMENT_SERVER where MSR_ID = :MSR_ID")}) {
        aSQL.setText(statement);
        aSQL.SetParamAsInteger(kMSR_ID, FMSRid);
        aSQL.ExecSQL();
    }
}

void TqelMeasurementServer::AfterInsert(TqelQuery& aSQL) {
    TqelDBComponent::AfterInsert(aSQL);
    // Servers always take the key that the database assigned after an insert.
    setMSRid(GetPrimaryKey(aSQL, kMSR_ID, QStringLiteral("MEASUREMENT_SERVER")));
}

void TqelMeasurementServer::PrepareParams(TqelQuery& aSQL) {
    aSQL.Where(kMSR_ID, FMSRid, true, true);
}

void TqelMeasurementServer::DataSetToVaruza(TqelQuery& aSQL) {
    setMSRid(aSQL.GetFieldAsInteger(kMSR_ID));
    setDescription(aSQL.GetFieldAsString(QStringLiteral("MSR_DESCRIPTION")));
    setIPAddress(aSQL.GetFieldAsString(QStringLiteral("MSR_IPADDRESS")));
    setPortNumber(aSQL.GetFieldAsInteger(QStringLiteral("MSR_PORTNUMBER")));
    setDefaultPitchID(aSQL.GetFieldAsInteger(QStringLiteral("MSR_DEFAULT_PITCH_ID")));
}

void TqelMeasurementServer::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsIntegerReq(kMSR_ID, FMSRid);
    aSQL.SetFieldAsString(QStringLiteral("MSR_DESCRIPTION"), FDescription);
    aSQL.SetFieldAsString(QStringLiteral("MSR_IPADDRESS"), FIPAddress);
    aSQL.SetFieldAsInteger(QStringLiteral("MSR_PORTNUMBER"), FPortNumber);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("MSR_DEFAULT_PITCH_ID"), FDefaultPitchID);
}

// ---- TqelDBMeasurementPitches ---------------------------------------------------------------

TqelDBMeasurementPitches::TqelDBMeasurementPitches(TqelDatabase* aDatabase)
    : TqelDatabaseVaruza(aDatabase) {}

// This expects SQL() to be prepared. Each row first gets a local id and the pending flag from
// AddMeasurementPitch, and DataSetToVaruza then overwrites both.
void TqelDBMeasurementPitches::ReadPitches() {
    SQL().Open();
    for (; !SQL().Eof(); SQL().Next()) {
        AddMeasurementPitch()->DataSetToVaruza(SQL());
    }
}

void TqelDBMeasurementPitches::GetAll(bool aActiveOnly) {
    // Clear resets FNextLocalID to 1; ReadPitches then consumes one local id per row read.
    Clear();
    TqelQuery& query = SQL();
    TqelMeasurementPitch::PrepareOpen(query);
    if (aActiveOnly) {
        query.Where(QStringLiteral("MPT_ACTIVE"), true, true);
    }
    query.AddLine(QStringLiteral("order by MPT_DESCRIPTION"));
    // The read runs through qel::CloseAfter and is not repeated here.
    qel::CloseAfter(query, [this] { ReadPitches(); });
    int32_t highest = 0;
    for (const auto& pitch : FPitches) {
        highest = std::max(highest, pitch->MPTid());
    }
    // For example, stored ids 3, 8 and 5 make the next local id 9, and an empty table leaves it at
    // 1.
    FNextLocalID = highest + 1;
}

void TqelDBMeasurementPitches::GetByServer(int32_t aMSRID) {
    // Only the list is cleared here; FNextLocalID keeps its value, so later local ids go on from
    // it.
    FPitches.clear();
    TqelQuery& query = SQL();
    query.setText(
        QStringLiteral("Select * from MEASUREMENT_PITCH where MPT_ID in (select MPT_ID from "
                       "MEASUREMENT_SRV_PITCH where MSR_ID = :MSR_ID)"));
    query.AddLine(QStringLiteral("order by MPT_DESCRIPTION"));
    query.SetParamAsInteger(kMSR_ID, aMSRID);
    qel::CloseAfter(query, [this] { ReadPitches(); });
}

TqelMeasurementPitch* TqelDBMeasurementPitches::AddMeasurementPitch() {
    // Each pitch is held in a unique_ptr, so its address stays the same when the vector grows.
    FPitches.push_back(std::make_unique<TqelMeasurementPitch>(Database()));
    TqelMeasurementPitch* pitch = FPitches.back().get();
    // Each call takes the next local id, so two pitches added in a row get different ids.
    pitch->setMPTid(FNextLocalID++);
    pitch->setInsertPending(true);
    return pitch;
}

void TqelDBMeasurementPitches::Clear() {
    FPitches.clear();
    FNextLocalID = 1;
}

TqelMeasurementPitch* TqelDBMeasurementPitches::GetMPT(int aIndex) const {
    return qel::RowAt(FPitches, aIndex);
}

void TqelDBMeasurementPitches::DeleteByIndex(int aIndex) {
    GetMPT(aIndex)->Delete(SQL());
    // The erase runs only after Delete returns, so if Delete throws the row stays listed.
    FPitches.erase(FPitches.begin() + aIndex);
}

TqelMeasurementPitch* TqelDBMeasurementPitches::PitchByID(int32_t aMPTid) const {
    for (const auto& pitch : FPitches) {
        if (pitch->MPTid() == aMPTid) {
            return pitch.get();
        }
    }
    return nullptr;
}

TqelMeasurementPitch* TqelDBMeasurementPitches::PitchByDescription(
    const QString& aDescription) const {
    for (const auto& pitch : FPitches) {
        // This returns the first pitch whose description matches, ignoring case.
        if (pitch->Description().compare(aDescription, Qt::CaseInsensitive) == 0) {
            return pitch.get();
        }
    }
    return nullptr;
}

// ---- TqelDBMeasurementServers ---------------------------------------------------------------

TqelDBMeasurementServers::TqelDBMeasurementServers(TqelDatabase* aDatabase)
    : TqelDatabaseVaruza(aDatabase) {}

void TqelDBMeasurementServers::GetAll() {
    FServers.clear();
    TqelQuery& query = SQL();
    TqelMeasurementServer::PrepareOpen(query);
    // The lambda captures the query by reference and does the opening and reading itself, with
    // qel::CloseAfter running it.
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            AddMeasurementServer()->DataSetToVaruza(query);
        }
    });
}

void TqelDBMeasurementServers::GetByUser(int32_t aUserID) {
    // Loads the same list as GetAll.
    GetAll();
}

TqelMeasurementServer* TqelDBMeasurementServers::AddMeasurementServer() {
    // The new server gets no id here; DataSetToVaruza or AfterInsert sets it.
    FServers.push_back(std::make_unique<TqelMeasurementServer>(Database()));
    return FServers.back().get();
}

TqelMeasurementServer* TqelDBMeasurementServers::GetMSR(int aIndex) const {
    return qel::RowAt(FServers, aIndex);
}

void TqelDBMeasurementServers::DeleteByIndex(int aIndex) {
    GetMSR(aIndex)->Delete(SQL());
    // As with pitches, the database delete comes first and the list erase second.
    FServers.erase(FServers.begin() + aIndex);
}

TqelMeasurementServer* TqelDBMeasurementServers::ServerByID(int32_t aMSRid) const {
    for (const auto& server : FServers) {
        if (server->MSRid() == aMSRid) {
            return server.get();
        }
    }
    return nullptr;
}

TqelMeasurementServer* TqelDBMeasurementServers::ServerByIP(const QString& aIP) const {
    for (const auto& server : FServers) {
        // This is an exact, case-sensitive match that returns the first server found.
        if (server->IPAddress() == aIP) {
            return server.get();
        }
    }
    return nullptr;
}
