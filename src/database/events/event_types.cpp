/*
 * Keeps the EVENTTYPE rows, keyed by type id and source, and resolves type ids to names and names
 * to ids. A list is loaded for one source or for all of them (-1). The load records the source and
 * the highest id, which GetEventTypeID uses to number new types. TypeByID adds a placeholder for
 * an unknown id and source, named after the id's built-in kind or, for kAlgorithmsSource, after
 * the number itself. The placeholder goes into the list through qel::InsertListed. GetEventTypeID
 * saves a new type at once and takes it back out of the list if that save throws.
 */
#include "database/events/event_types.h"

#include <algorithm>
#include <array>

#include "database/events/listed_rows.h"
#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "foundation/shared_enums.h"
#include "foundation/text_utils.h"
#include "platform/text_compare.h"

namespace {

// The key is the pair (EVTT_ID, EVTS_ID), so the same type id may appear once per source.
const qel::SchemaTable kEventTypeTable(
    "EVENTTYPE",
    {"create table EVENTTYPE (EVTT_ID integer not null, EVTS_ID integer not null, EVTT_NAME "
     "varchar(100) collate nocase, EVTT_DESCRIPTION varchar(255) collate nocase, primary key "
     "(EVTT_ID, EVTS_ID))"});

const QString kEVTT_NAME = QStringLiteral("EVTT_NAME");
const QString kEVTT_DESCRIPTION = QStringLiteral("EVTT_DESCRIPTION");

// Spelled as the client programs show them.
const std::array<const char*, evkOffside + 1> kBuiltInNames = {"Unknown",
                                                               "Pass",
                                                               "Reception",
                                                               "Interception",
                                                               "Running with ball",
                                                               "Throu in",
                                                               "Corner",
                                                               "Penalty",
                                                               "Freekick",
                                                               "Transition Home to away",
                                                               "Transition Away to home",
                                                               "Goal",
                                                               "Out",
                                                               "Organized attack",
                                                               "Ball possession home",
                                                               "Ball possession away",
                                                               "Sprint",
                                                               "Near ball",
                                                               "Acceleration",
                                                               "Deceleration",
                                                               "Shift",
                                                               "Clock running",
                                                               "Clock stopped",
                                                               "Pause",
                                                               "Yellow card",
                                                               "Red card",
                                                               "Foul",
                                                               "Substitude In",
                                                               "Substitude Out",
                                                               "Offside"};

}  // namespace

// ---- TqeldbEventType ------------------------------------------------------------------------

TqeldbEventType::TqeldbEventType(TqelDatabase* AOwner) : TqelDBComponent(AOwner) {}

void TqeldbEventType::setID(int32_t aValue) {
    qel::StoreChanged(FID, aValue, [this] { setModified(true); });
}

void TqeldbEventType::setSourceID(int32_t aValue) {
    qel::StoreChanged(FSourceID, aValue, [this] { setModified(true); });
}

void TqeldbEventType::setTypeName(const QString& aValue) {
    qel::StoreChanged(FTypeName, aValue, [this] { setModified(true); });
}

void TqeldbEventType::setDescription(const QString& aValue) {
    qel::StoreChanged(FDescription, aValue, [this] { setModified(true); });
}

void TqeldbEventType::PrepareSave(TqelQuery& aSQL) {
    PrepareOpen(aSQL);
    // Both key parts are bound, because one type id can exist under several sources.
    aSQL.SetParamAsInteger(kEVTT_ID, FID);
    aSQL.SetParamAsInteger(kEVTS_ID, FSourceID);
}

void TqeldbEventType::PrepareOpen(TqelQuery& aSQL) {
    aSQL.setText(
        QStringLiteral("select * from EVENTTYPE where EVTT_ID = :EVTT_ID and EVTS_ID = :EVTS_ID"));
    // Both parameters get a placeholder 0, so the statement has every parameter bound before a
    // caller sets the real keys.
    aSQL.SetParamAsInteger(kEVTT_ID, 0);
    aSQL.SetParamAsInteger(kEVTS_ID, 0);
}

void TqeldbEventType::PrepareParams(TqelQuery& aSQL) {
    // Only the type id is bound here; EVTS_ID keeps whatever value the query already holds.
    aSQL.SetParamAsInteger(kEVTT_ID, FID);
}

void TqeldbEventType::DataSetToVaruza(TqelQuery& aSQL) {
    setID(aSQL.GetFieldAsInteger(kEVTT_ID));
    setTypeName(aSQL.GetFieldAsString(kEVTT_NAME));
    setDescription(aSQL.GetFieldAsString(kEVTT_DESCRIPTION));
    setSourceID(aSQL.GetFieldAsInteger(kEVTS_ID));
}

void TqeldbEventType::VaruzaToDataSet(TqelQuery& aSQL) {
    aSQL.SetFieldAsIntegerReq(kEVTS_ID, FSourceID);
    aSQL.SetFieldAsIntegerReq(kEVTT_ID, FID);
    aSQL.SetFieldAsString(kEVTT_NAME, FTypeName);
    aSQL.SetFieldAsString(kEVTT_DESCRIPTION, FDescription);
}

// ---- TqeldbEventTypes -----------------------------------------------------------------------

QString TqeldbEventTypes::BuiltInName(int32_t anEventType) {
    // Only the low byte selects the kind. For example, 0x0105 gives kind 5, "Throu in". Kinds past
    // the table (30 entries, 0 to 29) give an empty string, and -1 becomes 255, which also gives
    // an empty string.
    const auto kind = static_cast<uint8_t>(anEventType & 0xFF);
    return kind < kBuiltInNames.size() ? QString::fromLatin1(kBuiltInNames[kind]) : QString();
}

void TqeldbEventTypes::GetListOfEventTypes(int8_t anEventSource) {
    // The highest id is reset before the load, so with anEventSource -1 it stays 0.
    FHighestID = 0;
    FEventSource = anEventSource;
    TqelQuery& query = SQL();
    query.setText(QStringLiteral("select * from EVENTTYPE"));
    // -1 loads every source without a filter.
    if (anEventSource != -1) {
        query.Where(kEVTS_ID, int32_t{anEventSource}, true, true);
    }
    OpenList();
    if (anEventSource != -1) {
        for (const auto& type : VaruzaList()) {
            FHighestID = std::max(FHighestID, type->ID());
        }
    }
}

QString TqeldbEventTypes::TypeByID(int32_t anEventType, int8_t anEventSource) {
    const auto found =
        std::find_if(VaruzaList().begin(), VaruzaList().end(), [&](const auto& aType) {
            // A match needs both the id and the source; the int8_t source is widened for the
            // comparison.
            return aType->ID() == anEventType && aType->SourceID() == anEventSource;
        });
    TqeldbEventType* type = found != VaruzaList().end() ? found->get() : nullptr;
    if (!type) {
        type = AddVaruza();
        type->setID(anEventType);
        type->setSourceID(anEventSource);
        if (anEventSource == kAlgorithmsSource) {
            // Types from kAlgorithmsSource are named by their number, so id 42 becomes "42".
            type->setTypeName(QString::number(anEventType));
            type->setDescription(QStringLiteral("Unknown Event Type"));
        } else {
            type->setTypeName(BuiltInName(anEventType));
            type->setDescription(type->TypeName());
        }
        qel::InsertListed(*this, type);
    }
    // The returned name is trimmed, although the list keeps it as set.
    return qel::Trim(type->TypeName());
}

int32_t TqeldbEventTypes::GetEventTypeID(const QString& anEventName) {
    // After a load for every source there is no single source to file a new type under, so 0 is
    // returned and nothing is added.
    if (FEventSource == -1) {
        return 0;
    }
    for (const auto& type : VaruzaList()) {
        // This returns the first type whose name matches under qel::SameText.
        if (qel::SameText(type->TypeName(), anEventName)) {
            return type->ID();
        }
    }
    TqeldbEventType* type = AddVaruza();
    // The new id is one past the highest loaded id: with 12 as the highest, the new type gets 13
    // and FHighestID becomes 13.
    type->setID(++FHighestID);
    type->setTypeName(anEventName);
    type->setSourceID(FEventSource);
    try {
        Save(type);
    } catch (...) {
        // The row leaves the list before the rethrow, so the list holds no type that the database
        // lacks.
        qel::DropListed(*this, type);
        throw;
    }
    return type->ID();
}
