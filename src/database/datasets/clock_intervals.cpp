/*
 * Maps the CLOCK table, which holds one row per clock interval of a dataset keyed by DTS_ID and
 * CLK_ID, onto TqeldbClockData records. TqeldbClock deletes, creates and saves these records.
 * TqeldbClockData copies a row's columns into its fields and writes them back. TqeldbClock numbers
 * new intervals from its own FLastClkID counter. DeleteClockData resets that counter and the list,
 * so numbering starts again at 1 afterwards.
 */
#include "database/datasets/clock_intervals.h"

#include "database/key_columns.h"
#include "database/schema.h"

namespace {

// The composite key (DTS_ID, CLK_ID) allows only one row per interval number within a dataset, so
// SaveClockData selects by exactly these two columns.
const qel::SchemaTable kClockTable(
    "CLOCK", {"create table CLOCK (DTS_ID integer not null, CLK_ID integer not null, CLK_PERIOD "
              "integer, CLK_DTSTIME_START_MS integer, CLK_DTSTIME_END_MS integer, "
              "CLK_GAMETIME_START_SEC integer, CLK_GAMETIME_END_SEC integer, CLK_RUNNING bit, "
              "CLK_HOME_SCORE integer, CLK_GUEST_SCORE integer, primary key (DTS_ID, CLK_ID))"});

const QString kCLK_ID = QStringLiteral("CLK_ID");
const QString kCLK_PERIOD = QStringLiteral("CLK_PERIOD");
const QString kCLK_DTSTIME_START_MS = QStringLiteral("CLK_DTSTIME_START_MS");
const QString kCLK_DTSTIME_END_MS = QStringLiteral("CLK_DTSTIME_END_MS");
const QString kCLK_GAMETIME_START_SEC = QStringLiteral("CLK_GAMETIME_START_SEC");
const QString kCLK_GAMETIME_END_SEC = QStringLiteral("CLK_GAMETIME_END_SEC");
const QString kCLK_RUNNING = QStringLiteral("CLK_RUNNING");
const QString kCLK_HOME_SCORE = QStringLiteral("CLK_HOME_SCORE");
const QString kCLK_GUEST_SCORE = QStringLiteral("CLK_GUEST_SCORE");

}  // namespace

// ---- TqeldbClockData ------------------------------------------------------------------------

TqeldbClockData::TqeldbClockData(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

// Reads the current row of an open query into the fields. Each column is read by name, so the
// column set of the query's select decides what is available.
void TqeldbClockData::DataSetToVaruza(TqelQuery& aSQL) {
    setDtsID(aSQL.GetFieldAsInteger(kDTS_ID));
    setClkID(aSQL.GetFieldAsInteger(kCLK_ID));
    setPeriod(aSQL.GetFieldAsInteger(kCLK_PERIOD));
    setDtsTimeStartMS(aSQL.GetFieldAsInteger(kCLK_DTSTIME_START_MS));
    setDtsTimeEndMS(aSQL.GetFieldAsInteger(kCLK_DTSTIME_END_MS));
    setGameTimeStartSec(aSQL.GetFieldAsInteger(kCLK_GAMETIME_START_SEC));
    setGameTimeEndSec(aSQL.GetFieldAsInteger(kCLK_GAMETIME_END_SEC));
    setRunning(aSQL.GetFieldAsBoolean(kCLK_RUNNING));
    setHomeScore(aSQL.GetFieldAsInteger(kCLK_HOME_SCORE));
    setGuestScore(aSQL.GetFieldAsInteger(kCLK_GUEST_SCORE));
}

// Writes the fields into the query's current record, which must already be in insert or edit
// state. The two key columns use plain setters; the other integers go through the Req setters.
void TqeldbClockData::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kDTS_ID, FDtsID);
    aSQL.SetFieldAsInteger(kCLK_ID, FClkID);
    aSQL.SetFieldAsIntegerReq(kCLK_PERIOD, FPeriod);
    aSQL.SetFieldAsIntegerReq(kCLK_DTSTIME_START_MS, FDtsTimeStartMS);
    aSQL.SetFieldAsIntegerReq(kCLK_DTSTIME_END_MS, FDtsTimeEndMS);
    aSQL.SetFieldAsIntegerReq(kCLK_GAMETIME_START_SEC, FGameTimeStartSec);
    aSQL.SetFieldAsIntegerReq(kCLK_GAMETIME_END_SEC, FGameTimeEndSec);
    aSQL.SetFieldAsBoolean(kCLK_RUNNING, FRunning);
    aSQL.SetFieldAsIntegerReq(kCLK_HOME_SCORE, FHomeScore);
    aSQL.SetFieldAsIntegerReq(kCLK_GUEST_SCORE, FGuestScore);
}

// ---- TqeldbClock ----------------------------------------------------------------------------

TqeldbClock::TqeldbClock(TqelDatabase* AOwner, int32_t aDtsID)
    : TqelGenericDatabaseVaruza<TqeldbClockData>(AOwner), FDtsID(aDtsID) {}

// An argument of 0 keeps the dataset key already held. Any other value switches the clock to that
// dataset before its rows are deleted.
void TqeldbClock::DeleteClockData(int32_t aDtsID) {
    if (aDtsID != 0) {
        FDtsID = aDtsID;
    }
    SQL().setText(QStringLiteral("delete from CLOCK where DTS_ID = :DTS_ID"));
    SQL().SetParamAsInteger(kDTS_ID, FDtsID);
    SQL().ExecSQL();
    // Resetting the counter makes the next NewClockData hand out CLK_ID 1 again, matching the now
    // empty table and list.
    FLastClkID = 0;
    ClearList();
}

// Numbers the new interval one past the last number given out. For example, after three calls
// since DeleteClockData the next interval gets CLK_ID 4. Any exception from AddVaruza yields
// nullptr, so callers must check the result.
TqeldbClockData* TqeldbClock::NewClockData() {
    try {
        TqeldbClockData* interval = AddVaruza();
        interval->setClkID(++FLastClkID);
        interval->setDtsID(FDtsID);
        return interval;
    } catch (...) {
        return nullptr;
    }
}

void TqeldbClock::SaveClockData(TqeldbClockData* aValue) {
    // Rows without a dataset key or without a period are skipped silently. A period of 0 therefore
    // never reaches the table.
    if (!aValue || aValue->DtsID() == 0 || aValue->Period() == 0) {
        return;
    }
    // The select finds the row with this interval's key, if there is one, for qel::SaveRow to
    // write the record into.
    SQL().setText(
        QStringLiteral("select * from CLOCK where DTS_ID = :DTS_ID and CLK_ID = :CLK_ID"));
    SQL().SetParamAsInteger(kDTS_ID, aValue->DtsID());
    SQL().SetParamAsInteger(kCLK_ID, aValue->ClkID());
    qel::SaveRow(SQL(), *aValue, true);
}
