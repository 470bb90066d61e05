/*
 * Holds the rows of AVAILABLE_TRANSPONDERS as TqelAvailableTransponder objects, in a list owned by
 * TqeldbAvailableTransponders. Each row copies itself from the current query record
 * (DataSetToVaruza) and writes its fields back for a save (VaruzaToDataSet). PrepareOpen, OrderBy,
 * PrepareSave and PrepareParams supply the select, its ordering and the key condition. The list
 * reloads every row with GetAll and finds rows by linear search over what it holds. Deleting a row
 * removes it from the database first and then from the list; the row's PREPARE_TRANSPONDER links
 * are deleted in the same transaction.
 */
#include "database/available_transponders.h"

#include <algorithm>

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "database/transaction_scope.h"

namespace {

// Text columns use collate nocase, so SQL comparisons on description, antenna visibility, NMEA
// address and MAC address ignore case; the second statement indexes ATP_ANTENNA1_ID.
const qel::SchemaTable kAvailableTransponderTable(
    "AVAILABLE_TRANSPONDERS",
    {"create table AVAILABLE_TRANSPONDERS (ATP_ID integer not null primary key, ATP_SET_ID "
     "integer, ATP_DESCRIPTION varchar(50) collate nocase, ATP_ANTENNA1_ID integer, "
     "ATP_ANTENNA2_ID integer, ATP_ANTENNA3_ID integer, ATP_ANTENNA4_ID integer, ATP_COMBINED "
     "bit, ATP_ANTENNAS_VISIBLE varchar(50) collate nocase, ATP_ROLE integer, ATP_FORCE_HOSAND "
     "bit, ATP_NMEA_PORT integer, ATP_NMEA_IP varchar(50) collate nocase, ATP_MAC_ADDRESS "
     "varchar(50) collate nocase)",
     "create index AVAILABLE_TRANSPONDERS_ANTENNA1 on AVAILABLE_TRANSPONDERS (ATP_ANTENNA1_ID)"});

}  // namespace

// ---- TqelAvailableTransponder ---------------------------------------------------------------

TqelAvailableTransponder::TqelAvailableTransponder(TqelDatabase* AOwner) : TrackedRow(AOwner) {}

// There is no where clause, so an open reads every vest in the table.
void TqelAvailableTransponder::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("select * from AVAILABLE_TRANSPONDERS"));
}

// The base class adds its part of the ordering first; the description line is appended after it.
void TqelAvailableTransponder::OrderBy(TqelQuery& aSQL) {
    TqelDBComponent::OrderBy(aSQL);
    aSQL.AddLine(QStringLiteral("Order by ATP_DESCRIPTION"));
}

// A save opens the same select as a load; the row it addresses comes only from the key condition
// that PrepareParams adds.
void TqelAvailableTransponder::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
}

// The condition binds this row's own id, so a row still holding a stale id addresses the wrong
// record.
void TqelAvailableTransponder::PrepareParams(TqelQuery& aSQL) {
    aSQL.Where(kATP_ID, FATPid, true, true);
}

// The base step runs first. The key is then fetched through GetPrimaryKey and stored in the row,
// so later saves and Delete use the inserted record's id.
void TqelAvailableTransponder::AfterInsert(TqelQuery& aSQL) {
    TqelDBComponent::AfterInsert(aSQL);
    setATPid(GetPrimaryKey(aSQL, kATP_ID, QStringLiteral("AVAILABLE_TRANSPONDER")));
}

void TqelAvailableTransponder::Delete(TqelQuery& aSQL) {
    TqelDatabase* database = aSQL.Database();
    // RunInTransaction needs the query's database, so a query with none stops here before anything
    // is deleted.
    qel::Assert(database != nullptr, QStringLiteral("A vest is deleted in a database."));
    // A vest gone from its preparations must be gone from the inventory too, and the reverse.
    qel::RunInTransaction(*database, [&] {
        // The preparation links are deleted before the vest itself, and both statements are bound
        // to the same id.
        for (const QString& statement :
             {QStringLiteral("delete from PREPARE_TRANSPONDER where ATP_ID = :ATP_ID"),
              QStringLiteral("delete from AVAILABLE_TRANSPONDERS where ATP_ID = :ATP_ID")}) {
            aSQL.setText(statement);
            // The id is bound again for each statement, after that statement's text has been set.
            aSQL.SetParamAsInteger(kATP_ID, FATPid);
            aSQL.ExecSQL();
        }
    });
}

// Copies all 14 columns, key included, through the setters.
void TqelAvailableTransponder::DataSetToVaruza(TqelQuery& aSQL) {
    setATPid(aSQL.GetFieldAsInteger(kATP_ID));
    setSetId(aSQL.GetFieldAsInteger(QStringLiteral("ATP_SET_ID")));
    setDescription(aSQL.GetFieldAsString(QStringLiteral("ATP_DESCRIPTION")));
    setAntenna1ID(aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA1_ID")));
    setAntenna2ID(aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA2_ID")));
    setAntenna3ID(aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA3_ID")));
    setAntenna4ID(aSQL.GetFieldAsInteger(QStringLiteral("ATP_ANTENNA4_ID")));
    setCombined(aSQL.GetFieldAsBoolean(QStringLiteral("ATP_COMBINED")));
    setAntennasVisible(aSQL.GetFieldAsString(QStringLiteral("ATP_ANTENNAS_VISIBLE")));
    setTPRole(aSQL.GetFieldAsInteger(QStringLiteral("ATP_ROLE")));
    setForceHosand(aSQL.GetFieldAsBoolean(QStringLiteral("ATP_FORCE_HOSAND")));
    setNMEAPort(aSQL.GetFieldAsInteger(QStringLiteral("ATP_NMEA_PORT")));
    setNMEAIP(aSQL.GetFieldAsString(QStringLiteral("ATP_NMEA_IP")));
    setMACAddress(aSQL.GetFieldAsString(QStringLiteral("ATP_MAC_ADDRESS")));
    // Whatever the setters did to Modified, a freshly read row ends up unmodified.
    setModified(false);
}

// Writes the same 14 columns that DataSetToVaruza reads, key included, so a load followed by a
// save round-trips every value.
void TqelAvailableTransponder::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kATP_ID, FATPid);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_SET_ID"), FSetId);
    aSQL.SetFieldAsString(QStringLiteral("ATP_DESCRIPTION"), FDescription);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_ANTENNA1_ID"), FAntenna1ID);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_ANTENNA2_ID"), FAntenna2ID);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_ANTENNA3_ID"), FAntenna3ID);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_ANTENNA4_ID"), FAntenna4ID);
    aSQL.SetFieldAsBoolean(QStringLiteral("ATP_COMBINED"), FCombined);
    aSQL.SetFieldAsString(QStringLiteral("ATP_ANTENNAS_VISIBLE"), FAntennasVisible);
    aSQL.SetFieldAsIntegerReq(QStringLiteral("ATP_ROLE"), FTPRole);
    aSQL.SetFieldAsBoolean(QStringLiteral("ATP_FORCE_HOSAND"), FForceHosand);
    aSQL.SetFieldAsInteger(QStringLiteral("ATP_NMEA_PORT"), FNMEAPort);
    aSQL.SetFieldAsString(QStringLiteral("ATP_NMEA_IP"), FNMEAIP);
    aSQL.SetFieldAsString(QStringLiteral("ATP_MAC_ADDRESS"), FMACAddress);
}

// ---- TqeldbAvailableTransponders ------------------------------------------------------------

TqeldbAvailableTransponders::TqeldbAvailableTransponders(TqelDatabase* aDatabase)
    : TqelDatabaseVaruza(aDatabase) {}

void TqeldbAvailableTransponders::GetAll() {
    // Clearing first makes GetAll replace the list instead of adding to it, and frees the rows
    // that were held before.
    FAvailableTPs.clear();
    // CloseAfter closes the query once the loop has run. Each record becomes a new row bound to
    // the list's database.
    qel::CloseAfter(SQL(), [this] {
        Open(TqelDBComponentClass::Of<TqelAvailableTransponder>());
        for (; !SQL().Eof(); SQL().Next()) {
            FAvailableTPs.push_back(std::make_unique<TqelAvailableTransponder>(Database()));
            FAvailableTPs.back()->DataSetToVaruza(SQL());
        }
    });
}

TqelAvailableTransponder* TqeldbAvailableTransponders::AddAvailableTP() {
    FAvailableTPs.push_back(std::make_unique<TqelAvailableTransponder>(Database()));
    TqelAvailableTransponder* row = FAvailableTPs.back().get();
    // A new row is marked Modified so it counts as changed before any field is set. The returned
    // pointer stays owned by the list and lives until the row is erased, cleared or reloaded.
    row->setModified(true);
    return row;
}

TqelAvailableTransponder* TqeldbAvailableTransponders::GetAvailableTP(int aIndex) const {
    return qel::RowAt(FAvailableTPs, aIndex);
}

// Returns the first listed row with that id, or null when no row has it; the database is not read.
TqelAvailableTransponder* TqeldbAvailableTransponders::GetATPByID(int32_t aATPID) const {
    for (const auto& row : FAvailableTPs) {
        if (row->ATPid() == aATPID) {
            return row.get();
        }
    }
    return nullptr;
}

TqelAvailableTransponder* TqeldbAvailableTransponders::GetATPByDescription(
    const QString& aDescription) const {
    for (const auto& row : FAvailableTPs) {
        // This is an exact, case-sensitive match, unlike the column's nocase collation in SQL.
        if (row->Description() == aDescription) {
            return row.get();
        }
    }
    return nullptr;
}

// Returns the first listed row whose first antenna matches; the other three antennas are not
// checked.
TqelAvailableTransponder* TqeldbAvailableTransponders::GetATPByAntenna1ID(
    int32_t aAntennaID) const {
    for (const auto& row : FAvailableTPs) {
        if (row->Antenna1ID() == aAntennaID) {
            return row.get();
        }
    }
    return nullptr;
}

int TqeldbAvailableTransponders::ATPindexByTP(int32_t aTP, int aFromIndex) const {
    // A start at or past the end, including any start on an empty list, returns -1 before the
    // index check. Only a negative start reaches CheckRowIndex.
    if (aFromIndex >= Count()) {
        return -1;
    }
    qel::CheckRowIndex(aFromIndex, Count());
    // The search compares AntennaTP. To find every match, call again from the found index plus
    // one. Example with TPs [5, 7, 5] and aTP 5: a start of 0 gives 0, a start of 1 gives 2, and a
    // start of 3 gives -1.
    for (int i = aFromIndex; i < Count(); ++i) {
        if (FAvailableTPs[static_cast<size_t>(i)]->AntennaTP() == aTP) {
            return i;
        }
    }
    return -1;
}

void TqeldbAvailableTransponders::DeleteATPByID(int32_t aATPID) {
    const auto found = std::find_if(FAvailableTPs.begin(), FAvailableTPs.end(),
                                    [aATPID](const auto& aRow) { return aRow->ATPid() == aATPID; });
    // An id that is not listed does nothing, even if the table holds such a row.
    if (found == FAvailableTPs.end()) {
        return;
    }
    (*found)->Delete(SQL());
    // The database delete runs first, so if it throws the row stays listed. Erasing frees the row,
    // and pointers to it from GetATPByID or AddAvailableTP become dangling.
    FAvailableTPs.erase(found);
}

// Writes only the MAC column of the record with that id; a listed row keeps its old MACAddress. An
// id with no record updates nothing.
void TqeldbAvailableTransponders::SaveATPMacAddress(int32_t aATPID, const QString& aMacAddress) {
    TqelQuery& query = SQL();
    query.setText(
        QStringLiteral("update AVAILABLE_TRANSPONDERS set ATP_MAC_ADDRESS = :ATP_MAC_ADDRESS "
                       "where ATP_ID = :ATP_ID"));
    query.SetParamAsString(QStringLiteral("ATP_MAC_ADDRESS"), aMacAddress);
    query.SetParamAsInteger(kATP_ID, aATPID);
    query.ExecSQL();
}
