/*
 * Stores events in EVENTDATA. TqeldbEventData maps one record in both directions and draws its
 * EVT_ID from the EVENTDATA sequence when none is set. It also owns an accessor for its
 * qualifiers, which follows its key. TqeldbEventsData builds rows from IqeldbEvent objects and
 * deletes the events of a data set together with their qualifiers. It stores its list record by
 * record through the dataset on an Access database; elsewhere it uses multi-row inserts whose
 * values come from InsertValues in kColumns order.
 */
#include "database/events/event_data.h"

#include <algorithm>

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "foundation/text_utils.h"
#include "platform/crash_reporter.h"
#include "platform/numbers.h"

namespace {

// Column names shared by the row's reads and writes and by kColumns, so both store paths name the
// same columns.
const QString kEVT_DESCRIPTION = QStringLiteral("EVT_DESCRIPTION");
const QString kEVT_RESULT = QStringLiteral("EVT_RESULT");
const QString kEVT_CATEGORY = QStringLiteral("EVT_CATEGORY");
const QString kEVT_ATHLETE_TPID = QStringLiteral("EVT_ATHLETE_TPID");
const QString kEVT_TARGET_TPID = QStringLiteral("EVT_TARGET_TPID");
const QString kEVT_START_TIME_MS = QStringLiteral("EVT_START_TIME_MS");
const QString kEVT_START_POS_X_IN_M = QStringLiteral("EVT_START_POS_X_IN_M");
const QString kEVT_START_POS_Y_IN_M = QStringLiteral("EVT_START_POS_Y_IN_M");
const QString kEVT_START_ZONE = QStringLiteral("EVT_START_ZONE");
const QString kEVT_END_TIME_MS = QStringLiteral("EVT_END_TIME_MS");
const QString kEVT_END_POS_X_IN_M = QStringLiteral("EVT_END_POS_X_IN_M");
const QString kEVT_END_POS_Y_IN_M = QStringLiteral("EVT_END_POS_Y_IN_M");
const QString kEVT_END_ZONE = QStringLiteral("EVT_END_ZONE");
const QString kEVT_DIRECTION_DEG = QStringLiteral("EVT_DIRECTION_DEG");
const QString kEVT_DIRECTION_TXT = QStringLiteral("EVT_DIRECTION_TXT");
const QString kEVT_PRT_TIME_MS = QStringLiteral("EVT_PRT_TIME_MS");

// The sequence EVT_ID values are drawn from, both by AfterInsert and by AddEvent.
const QString kSequence = QStringLiteral("EVENTDATA");

// The columns in the order of the multi-row insert.
const QString* const kColumns[] = {&kEVT_ID,
                                   &kDTS_ID,
                                   &kEVTT_ID,
                                   &kEVTS_ID,
                                   &kEVT_DESCRIPTION,
                                   &kEVT_RESULT,
                                   &kEVT_CATEGORY,
                                   &kEVT_ATHLETE_TPID,
                                   &kEVT_TARGET_TPID,
                                   &kEVT_START_TIME_MS,
                                   &kEVT_START_POS_X_IN_M,
                                   &kEVT_START_POS_Y_IN_M,
                                   &kEVT_START_ZONE,
                                   &kEVT_END_TIME_MS,
                                   &kEVT_END_POS_X_IN_M,
                                   &kEVT_END_POS_Y_IN_M,
                                   &kEVT_END_ZONE,
                                   &kEVT_DIRECTION_DEG,
                                   &kEVT_DIRECTION_TXT,
                                   &kGRP_ID,
                                   &kEXR_ID,
                                   &kPRT_ID,
                                   &kEVT_PRT_TIME_MS};

// The description as the client programs read it: every label followed by a line break.
QString LabelsText(const QStringList& aLabels) {
    // For example, labels "a" and "b" give "a\r\nb\r\n"; no labels give an empty, null QString,
    // which InsertValues binds as empty text.
    QString text;
    for (const QString& label : aLabels) {
        text += label + QStringLiteral("\r\n");
    }
    return text;
}

}  // namespace

// ---- TqeldbEventData ------------------------------------------------------------------------

TqeldbEventData::TqeldbEventData(TqelDatabase* AOwner)
    : TqelDBComponent(AOwner), FQualifiers(std::make_unique<TqeldbEventQualifiers>(AOwner)) {}

TqeldbEventData::~TqeldbEventData() = default;

// Stores through qel::StoreChanged, with setModified(true) as its callback.
template <class T>
void TqeldbEventData::Set(T& aField, const T& aValue) {
    qel::StoreChanged(aField, aValue, [this] { setModified(true); });
}

// Passes the key on to every qualifier already listed, so qualifiers added before a key draw still
// point at their event.
void TqeldbEventData::setEvtID(int32_t aValue) {
    Set(FEvtID, aValue);
    for (const auto& qualifier : FQualifiers->VaruzaList()) {
        qualifier->setEvtID(aValue);
    }
}

// Reuses PrepareOpen's select, then binds this row's own key in place of its 0.
void TqeldbEventData::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
    aSQL.SetParamAsInteger(kEVT_ID, FEvtID);
}

// Binds key 0, so opening the table through this class finds only a record whose EVT_ID is 0.
void TqeldbEventData::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(QStringLiteral("select * from EVENTDATA where EVT_ID = :EVT_ID"));
    aSQL.SetParamAsInteger(kEVT_ID, 0);
}

// Draws a key only when none is set. Rows built by AddEvent already hold one, so saving them
// inserts under that key.
void TqeldbEventData::AfterInsert(TqelQuery& aSQL) {
    if (FEvtID == 0) {
        setEvtID(GetPrimaryKey(aSQL, kEVT_ID, kSequence));
    }
}

void TqeldbEventData::PrepareParams(TqelQuery& aSQL) {
    aSQL.SetParamAsInteger(kEVT_ID, FEvtID);
}

// Loads through the row's own setters, so setEvtID also passes the loaded key to the qualifiers.
void TqeldbEventData::DataSetToVaruza(TqelQuery& aSQL) {
    setEvtID(aSQL.GetFieldAsInteger(kEVT_ID));
    setDtsID(aSQL.GetFieldAsInteger(kDTS_ID));
    setEvttID(aSQL.GetFieldAsInteger(kEVTT_ID));
    setEvtsID(aSQL.GetFieldAsInteger(kEVTS_ID));
    setDescription(aSQL.GetFieldAsString(kEVT_DESCRIPTION));
    setOutcome(aSQL.GetFieldAsInteger(kEVT_RESULT));
    setCategory(aSQL.GetFieldAsString(kEVT_CATEGORY));
    setAthleteID(aSQL.GetFieldAsInteger(kEVT_ATHLETE_TPID));
    setTargetID(aSQL.GetFieldAsInteger(kEVT_TARGET_TPID));
    setStartTimeMS(aSQL.GetFieldAsInteger(kEVT_START_TIME_MS));
    setStartPosXinM(aSQL.GetFieldAsInteger(kEVT_START_POS_X_IN_M));
    setStartPosYinM(aSQL.GetFieldAsInteger(kEVT_START_POS_Y_IN_M));
    setStartZone(aSQL.GetFieldAsInteger(kEVT_START_ZONE));
    setEndTimeMS(aSQL.GetFieldAsInteger(kEVT_END_TIME_MS));
    setEndPosXinM(aSQL.GetFieldAsInteger(kEVT_END_POS_X_IN_M));
    setEndPosYinM(aSQL.GetFieldAsInteger(kEVT_END_POS_Y_IN_M));
    setEndZone(aSQL.GetFieldAsInteger(kEVT_END_ZONE));
    setDirectionDeg(aSQL.GetFieldAsInteger(kEVT_DIRECTION_DEG));
    setDirectionText(aSQL.GetFieldAsString(kEVT_DIRECTION_TXT));
    setGroupID(aSQL.GetFieldAsInteger(kGRP_ID));
    setExerciseID(aSQL.GetFieldAsInteger(kEXR_ID));
    setPartID(aSQL.GetFieldAsInteger(kPRT_ID));
    setPartTimeMS(aSQL.GetFieldAsInteger(kEVT_PRT_TIME_MS));
}

// EVT_DESCRIPTION is written as stored here, while InsertValues passes it through qel::Trim, so
// the two store paths can differ in that column.
void TqeldbEventData::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsInteger(kEVT_ID, FEvtID);
    aSQL.SetFieldAsInteger(kDTS_ID, FDtsID);
    aSQL.SetFieldAsInteger(kEVTT_ID, FEvttID);
    aSQL.SetFieldAsInteger(kEVTS_ID, FEvtsID);
    aSQL.SetFieldAsString(kEVT_DESCRIPTION, FDescription);
    aSQL.SetFieldAsIntegerReq(kEVT_RESULT, FOutcome);
    aSQL.SetFieldAsString(kEVT_CATEGORY, FCategory);
    aSQL.SetFieldAsInteger(kEVT_ATHLETE_TPID, FAthleteID);
    aSQL.SetFieldAsInteger(kEVT_TARGET_TPID, FTargetID);
    aSQL.SetFieldAsIntegerReq(kEVT_START_TIME_MS, FStartTimeMS);
    aSQL.SetFieldAsIntegerReq(kEVT_START_POS_X_IN_M, FStartPosXinM);
    aSQL.SetFieldAsIntegerReq(kEVT_START_POS_Y_IN_M, FStartPosYinM);
    aSQL.SetFieldAsInteger(kEVT_START_ZONE, FStartZone);
    aSQL.SetFieldAsIntegerReq(kEVT_END_TIME_MS, FEndTimeMS);
    aSQL.SetFieldAsFloatReq(kEVT_END_POS_X_IN_M, FEndPosXinM);
    aSQL.SetFieldAsFloatReq(kEVT_END_POS_Y_IN_M, FEndPosYinM);
    aSQL.SetFieldAsInteger(kEVT_END_ZONE, FEndZone);
    aSQL.SetFieldAsFloatReq(kEVT_DIRECTION_DEG, FDirectionDeg);
    aSQL.SetFieldAsString(kEVT_DIRECTION_TXT, FDirectionText);
    aSQL.SetFieldAsInteger(kGRP_ID, FGroupID);
    aSQL.SetFieldAsInteger(kEXR_ID, FExerciseID);
    aSQL.SetFieldAsInteger(kPRT_ID, FPartID);
    aSQL.SetFieldAsInteger(kEVT_PRT_TIME_MS, FPartTimeMS);
}

// Must list the 23 columns of kColumns in the same order, because an insert's VALUES match its
// column list by position. Integers are bound as qlonglong.
qel::BoundRow TqeldbEventData::InsertValues() const {
    const auto integer = [](int32_t aValue) { return QVariant(qlonglong{aValue}); };
    // Texts bound as empty text, never NULL: the literal statement wrote ''.
    const auto text = [](const QString& aValue) {
        return QVariant(aValue.isNull() ? QStringLiteral("") : aValue);
    };
    return {integer(FEvtID),
            integer(FDtsID),
            integer(FEvttID),
            integer(FEvtsID),
            text(qel::Trim(FDescription)),
            integer(FOutcome),
            text(FCategory),
            integer(FAthleteID),
            integer(FTargetID),
            integer(FStartTimeMS),
            integer(FStartPosXinM),
            integer(FStartPosYinM),
            integer(FStartZone),
            integer(FEndTimeMS),
            integer(FEndPosXinM),
            integer(FEndPosYinM),
            integer(FEndZone),
            integer(FDirectionDeg),
            text(FDirectionText),
            integer(FGroupID),
            integer(FExerciseID),
            integer(FPartID),
            integer(FPartTimeMS)};
}

// Renders the same values as literal text, for example "( 5, 12, ... )". Strings go through
// qel::SqlTextLiteral and everything else through QVariant::toString. The text lambda above gives
// every text column the QString type, so no text column is rendered as a bare value.
QString TqeldbEventData::InsertValuesText() const {
    QStringList values;
    for (const QVariant& value : InsertValues()) {
        values << (value.typeId() == QMetaType::QString ? qel::SqlTextLiteral(value.toString())
                                                        : value.toString());
    }
    return QStringLiteral("( ") + values.join(QStringLiteral(", ")) + u')';
}

// ---- TqeldbEventsData -----------------------------------------------------------------------

TqeldbEventData* TqeldbEventsData::AddEvent(IqeldbEvent& aEvent, bool aAddQualifiers) {
    // When the event has no ID, one is drawn from the sequence and written back into the event.
    // The caller's event and the new row then share it, and AfterInsert draws no second key.
    // Positions are rounded with qel::RoundToInt32 before they are stored. The row is only listed
    // here; Store writes it.
    TqeldbEventData* row = AddVaruza();
    if (aEvent.GetID() == 0) {
        aEvent.SetID(Database()->GetNextValue(kSequence));
    }
    row->setEvtID(aEvent.GetID());
    row->setDtsID(aEvent.GetDBDtsID());
    row->setEvttID(aEvent.GetEventType());
    row->setEvtsID(aEvent.GetEventSource());
    row->setDescription(LabelsText(aEvent.GetLabels()));
    row->setAthleteID(aEvent.GetAthleteID());
    row->setTargetID(aEvent.GetTargetID());
    row->setStartTimeMS(aEvent.GetTimeStart());
    row->setStartPosXinM(qel::RoundToInt32(aEvent.GetXinM()));
    row->setStartPosYinM(qel::RoundToInt32(aEvent.GetYinM()));
    row->setEndTimeMS(aEvent.GetTimeEnd());
    row->setEndPosXinM(qel::RoundToInt32(aEvent.GetEndXinM()));
    row->setEndPosYinM(qel::RoundToInt32(aEvent.GetEndYinM()));
    row->setOutcome(aEvent.GetOutcome());
    row->setGroupID(aEvent.GetTeamID());
    row->setExerciseID(aEvent.GetExerciseID());
    row->setPartID(aEvent.GetPartID());
    row->setPartTimeMS(aEvent.GetPartTimeMS());
    // Each qualifier is listed under the row's event key, type and source, read from the row after
    // they were set above.
    if (aAddQualifiers) {
        const uint32_t count = aEvent.GetQualifierCount();
        for (uint32_t i = 0; i < count; ++i) {
            const TqeldbEventQualifierValue qualifier = aEvent.GetQualifier(i);
            row->Qualifiers()->Add(row->EvtID(), qualifier.ID, row->EvttID(), row->EvtsID(),
                                   qualifier.Value);
        }
    }
    return row;
}

// Deletes the qualifiers first, because their subquery on EVENTDATA finds them only while their
// events still exist. An anEventSource of -1 means every source: the first statement then only
// closes its parenthesis, and the second adds no EVTS_ID condition. Returns the count from the
// EVENTDATA delete and empties the in-memory list.
int TqeldbEventsData::RemoveEvents(int32_t aDtsID, int8_t anEventSource) {
    TqelQuery& query = SQL();
    query.setText(QStringLiteral(
        "delete from EVENT_QUALIFIERS where EVT_ID in (select EVT_ID from EVENTDATA where "
        "DTS_ID = :DTS_ID "));
    query.AddLine(anEventSource == -1 ? QStringLiteral(")")
                                      : QStringLiteral("and EVTS_ID = :EVTS_ID )"));
    query.SetParamAsInteger(kDTS_ID, aDtsID);
    query.SetParamAsInteger(kEVTS_ID, anEventSource);
    query.ExecSQL();

    query.setText(QStringLiteral("delete from EVENTDATA"));
    query.Where(kDTS_ID, aDtsID, true, true);
    if (anEventSource != -1) {
        query.Where(kEVTS_ID, int32_t{anEventSource}, true, true);
    }
    const int removed = query.ExecSQL();
    query.Clear();
    ClearList();
    return removed;
}

// Built once, on first use, as a function-local static. It yields the insert line, one indented
// line per column with a trailing comma except after the last, then ")" and "VALUES".
const QStringList& TqeldbEventsData::InsertHead() {
    static const QStringList head = [] {
        QStringList lines{QStringLiteral("insert into EVENTDATA (")};
        const auto last = std::size(kColumns) - 1;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            lines << QStringLiteral("  ") + *kColumns[i] +
                         (i == last ? QStringLiteral(" ") : QStringLiteral(", "));
        }
        lines << QStringLiteral(")") << QStringLiteral("VALUES");
        return lines;
    }();
    return head;
}

// FAccessDBForTests, when set, decides in place of the database.
bool TqeldbEventsData::IsAccessDB() const {
    return FAccessDBForTests ? *FAccessDBForTests : Database()->IsAccessDB();
}

void TqeldbEventsData::Store() {
    if (IsAccessDB()) {
        StoreRowByRow();
    } else {
        StoreBatches();
    }
}

// The select with 0=1 opens an empty result that still carries the table's columns, and the rows
// are inserted into it one by one. AfterInsert is not called, so each row is inserted with
// whatever EVT_ID it holds. A failure cancels the pending record and rethrows. Records posted
// before it stay, and the list is left as it was.
void TqeldbEventsData::StoreRowByRow() {
    TqelQuery& query = SQL();
    query.setText(QStringLiteral("select * from EVENTDATA where 0=1"));
    qel::CloseAfter(query, [&] {
        query.Open();
        for (const auto& row : VaruzaList()) {
            try {
                query.Insert();
                row->VaruzaToDataSet(query);
                query.Post();
            } catch (...) {
                query.Cancel();
                throw;
            }
        }
    });
}

// Each pass runs one multi-row insert over the values FrontBoundRows returns for the front rows,
// and removes as many rows. The loop ends only if that count is above zero for a non-empty list.
// For example, if FrontBoundRows took at most 100 rows, 250 rows would go out as 100, 100 and 50.
// ResetFreezeWatchdog runs once per statement.
void TqeldbEventsData::StoreBatches() {
    TVaruzaList& rows = VaruzaList();
    while (!rows.empty()) {
        const std::vector<qel::BoundRow> values = qel::FrontBoundRows(rows, kRowsPerStatement);
        const auto count = values.size();
        // The statement's rows leave the list as it is built, also when it then fails.
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count));
        // A throw here ends the loop, and the rows of later statements stay in the list.
        qel::ExecBoundRows(SQL(), InsertHead(), values);
        SQL().Clear();
        qel::CrashReporter::ResetFreezeWatchdog();
    }
}
