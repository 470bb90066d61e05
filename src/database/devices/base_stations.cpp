/*
 * Maps base stations and their daily status readings onto the BASESTATIONS and BS_VALUES tables.
 * Each TqelBaseStation owns a TqelBaseStationStatus (FState) that shares its BS_ID, so a station's
 * current reading becomes one BS_VALUES record keyed by station and day number. TqelDBBaseStation
 * loads the stations of one pitch (MPT_ID) and merges new or changed stations into its list with
 * AddBS. SaveAll then writes the whole list back through one query on that pitch, drawing keys for
 * new stations before their status rows are saved.
 */
#include "database/devices/base_stations.h"

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "platform/numbers.h"

namespace {

// BS_IP_ADDRESS compares without regard to case, and the MPT_ID index serves the per-pitch select
// in SelectPitch.
const qel::SchemaTable kBaseStationTable(
    "BASESTATIONS",
    {"create table BASESTATIONS (BS_ID integer not null primary key, MPT_ID integer, BS_HUB_ID "
     "integer, BS_PORT_ID integer, BS_IP_ADDRESS varchar(50) collate nocase, BS_X_IN_MM "
     "integer, BS_Y_IN_MM integer, BS_Z_IN_MM integer, BS_NORM_DATE datetime, BS_NORM_VALUE "
     "integer)",
     "create index BASESTATIONS_MPT on BASESTATIONS (MPT_ID)"});
// One row per base station and day.
const qel::SchemaTable kBaseStationValuesTable(
    "BS_VALUES",
    {"create table BS_VALUES (BS_ID integer not null, BSV_ID integer not null, BSV_DATE "
     "datetime, BSV_DBVALUE integer, BSV_FAILED bit, primary key (BS_ID, BSV_ID))"});

// BSV_ID holds the day number from TqelBaseStationStatus::DayNumber, not a drawn key, so a
// BS_VALUES key is a station's BS_ID plus that day.
const QString kBS_ID = QStringLiteral("BS_ID");
const QString kBSV_ID = QStringLiteral("BSV_ID");

// Only sets the statement and its parameter; GetBS opens the query through OpenList and SaveAll
// opens it directly.
void SelectPitch(TqelQuery& aSQL, int32_t aPitchID) {
    aSQL.setText(QStringLiteral("select * from BASESTATIONS where MPT_ID = :MPT_ID"));
    aSQL.SetParamAsInteger(kMPT_ID, aPitchID);
}

}  // namespace

// ---- TqelBaseStationStatus ------------------------------------------------------------------

TqelBaseStationStatus::TqelBaseStationStatus(TqelDatabase* AOwner) : TrackedRow(AOwner) {}

// Readings whose FDate values truncate to the same integer give the same BSV_ID, so they share one
// record of the station and a later save updates it.
int32_t TqelBaseStationStatus::DayNumber() const {
    return qel::TruncToInt32(FDate);
}

// The base preparation runs first, so this select by station and day is the statement text in
// force afterwards.
void TqelBaseStationStatus::PrepareSave(TqelQuery& aSQL) {
    TrackedRow::PrepareSave(aSQL);
    aSQL.setText(
        QStringLiteral("select * from BS_VALUES where BS_ID = :BS_ID and BSV_ID =:BSV_ID"));
}

// The parameters are computed the same way VaruzaToDataSet writes the key columns, so the next
// save finds the record this one posted and updates it instead of inserting.
void TqelBaseStationStatus::PrepareParams(TqelQuery& aSQL) {
    TrackedRow::PrepareParams(aSQL);
    aSQL.SetParamAsInteger(kBS_ID, FBSid);
    aSQL.SetParamAsInteger(kBSV_ID, DayNumber());
}

void TqelBaseStationStatus::DataSetToVaruza(TqelQuery& aSQL) {
    setBSid(aSQL.GetFieldAsInteger(kBS_ID));
    setDate(aSQL.GetFieldAsDateTime(QStringLiteral("BSV_DATE")));
    setDBValue(aSQL.GetFieldAsInteger(QStringLiteral("BSV_DBVALUE")));
    setFailed(aSQL.GetFieldAsBoolean(QStringLiteral("BSV_FAILED")));
}

void TqelBaseStationStatus::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kBS_ID, FBSid);
    aSQL.SetFieldAsInteger(kBSV_ID, DayNumber());
    aSQL.SetFieldAsDateTime(QStringLiteral("BSV_DATE"), FDate);
    aSQL.SetFieldAsInteger(QStringLiteral("BSV_DBVALUE"), FDBValue);
    aSQL.SetFieldAsBoolean(QStringLiteral("BSV_FAILED"), FFailed);
}

// ---- TqelBaseStation ------------------------------------------------------------------------

TqelBaseStation::TqelBaseStation(TqelDatabase* AOwner)
    : TrackedRow(AOwner), FState(std::make_unique<TqelBaseStationStatus>(AOwner)) {}

// Keeps the status row's BS_ID in step, so a key drawn in AfterInsert also reaches the BS_VALUES
// record saved afterwards.
void TqelBaseStation::setBSid(int32_t aValue) {
    Store(FBSid, aValue);
    FState->setBSid(aValue);
}

// The norm is taken once: only while no norm date is set and the new value beats the stored norm.
// For example, with FNormDate 0 and FNormValue 40, a reading of 55 sets the norm to 55 with that
// reading's date; once that date is non-zero, later readings leave the norm alone.
void TqelBaseStation::SetState(TDateTime aDate, int32_t aDBValue, bool aFailed) {
    FState->setDate(aDate);
    FState->setDBValue(aDBValue);
    FState->setFailed(aFailed);
    if (FNormDate == 0 && FNormValue < aDBValue) {
        setNormValue(aDBValue);
        setNormDate(aDate);
    }
}

void TqelBaseStation::DataSetToVaruza(TqelQuery& aSQL) {
    setBSid(aSQL.GetFieldAsInteger(kBS_ID));
    setPitchID(aSQL.GetFieldAsInteger(kMPT_ID));
    setHUBid(aSQL.GetFieldAsInteger(QStringLiteral("BS_HUB_ID")));
    setPortID(aSQL.GetFieldAsInteger(QStringLiteral("BS_PORT_ID")));
    setIPAddress(aSQL.GetFieldAsString(QStringLiteral("BS_IP_ADDRESS")));
    setXinMM(aSQL.GetFieldAsInteger(QStringLiteral("BS_X_IN_MM")));
    setYinMM(aSQL.GetFieldAsInteger(QStringLiteral("BS_Y_IN_MM")));
    setZinMM(aSQL.GetFieldAsInteger(QStringLiteral("BS_Z_IN_MM")));
    setNormDate(aSQL.GetFieldAsDateTime(QStringLiteral("BS_NORM_DATE")));
    setNormValue(aSQL.GetFieldAsInteger(QStringLiteral("BS_NORM_VALUE")));
}

void TqelBaseStation::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kBS_ID, FBSid);
    aSQL.SetFieldAsInteger(kMPT_ID, FPitchID);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_HUB_ID"), FHUBid);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_PORT_ID"), FPortID);
    aSQL.SetFieldAsString(QStringLiteral("BS_IP_ADDRESS"), FIPAddress);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_X_IN_MM"), FXinMM);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_Y_IN_MM"), FYinMM);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_Z_IN_MM"), FZinMM);
    aSQL.SetFieldAsDateTime(QStringLiteral("BS_NORM_DATE"), FNormDate);
    aSQL.SetFieldAsInteger(QStringLiteral("BS_NORM_VALUE"), FNormValue);
}

// The key comes from the BASESTATIONS sequence after the base step and is set through setBSid, so
// FState gets it too.
void TqelBaseStation::AfterInsert(TqelQuery& aSQL) {
    TrackedRow::AfterInsert(aSQL);
    setBSid(GetPrimaryKey(aSQL, kBS_ID, QStringLiteral("BASESTATIONS")));
}

// ---- TqelDBBaseStation ----------------------------------------------------------------------

void TqelDBBaseStation::GetBS(int32_t aPitchID) {
    SelectPitch(SQL(), aPitchID);
    qel::CloseAfter(SQL(), [this] { OpenList(); });
}

// Finds the listed station with the same pitch, hub and port, or adds a new one carrying that
// triple; either way its IP address and position are then overwritten. Nothing reaches the
// database here; SaveAll writes it.
TqelBaseStation* TqelDBBaseStation::AddBS(int32_t aPitchID, int32_t aHUBid, int32_t aPortID,
                                          const QString& aIPAddress, int32_t aXinMM, int32_t aYinMM,
                                          int32_t aZinMM) {
    TqelBaseStation* station = nullptr;
    for (const auto& listed : VaruzaList()) {
        if (listed->PitchID() == aPitchID && listed->HUBid() == aHUBid &&
            listed->PortID() == aPortID) {
            station = listed.get();
            break;
        }
    }
    if (!station) {
        station = AddVaruza();
        station->setPitchID(aPitchID);
        station->setHUBid(aHUBid);
        station->setPortID(aPortID);
    }
    station->setIPAddress(aIPAddress);
    station->setXinMM(aXinMM);
    station->setYinMM(aYinMM);
    station->setZinMM(aZinMM);
    return station;
}

// Opens the pitch's stations once. For each listed station it updates the record whose BS_ID
// matches, or inserts a new one with a freshly drawn key. A failure cancels the pending record and
// rethrows, so later stations stay unsaved and keep their Modified flags. A station's status row
// is saved only after the station is posted, so a new station's key is already in it.
void TqelDBBaseStation::SaveAll(int32_t aPitchID) {
    TqelQuery& query = SQL();
    SelectPitch(query, aPitchID);
    TqelDBBaseStationStatus states(Database());
    qel::CloseAfter(query, [&] {
        query.Open();
        for (const auto& station : VaruzaList()) {
            try {
                if (query.Locate(kBS_ID, station->BSid())) {
                    station->VaruzaToDataSet(query);
                } else {
                    query.Insert();
                    station->AfterInsert(query);
                    station->VaruzaToDataSet(query);
                }
                query.Post();
            } catch (...) {
                query.Cancel();
                throw;
            }
            station->setModified(false);
            // Saved through the status accessor, whose rows select themselves by BS_ID and day
            // (see PrepareSave and PrepareParams above).
            states.Save(station->State());
        }
    });
}
