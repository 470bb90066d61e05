/*
 * Keeps an owned, ordered list of agility course definitions and fills it from the AGILITY_TEST
 * table or from a binary stream. Selections set the text of one shared query, and AppendSelected
 * runs it and appends the rows. Loading and reading build a separate list first, so a failure
 * restores or keeps the previous contents. SyncWithDatabase matches another list against the
 * stored courses by description, and inserts under new keys the courses the database lacks.
 */
#include "database/agility/agility_definitions.h"

#include <QStringList>
#include <algorithm>

#include "database/agility/agility_sql.h"
#include "database/key_columns.h"
#include "database/query.h"
#include "database/row_helpers.h"
#include "platform/exception.h"
#include "platform/text_compare.h"

namespace {

const QString kAGL_DESCRIPTION = QStringLiteral("AGL_DESCRIPTION");

// Bytes of the smallest definition record of a stream version: an empty description, the
// fixed fields and a line count of 0.
qint64 MinDefinitionRecordSize(uint8_t aVersion) {
    // Example: version 1 gives 4+12+1+4+1+4 = 26 bytes, and version 2 adds the minimum duration
    // and the deceleration flag for 31. This matches the layout in
    // TqeldbAgilityDef::WriteToStream.
    return 4 + 3 * 4 + 1 + 4 + 1 + (aVersion >= 2 ? 4 + 1 : 0) + 4;
}

}  // namespace

TqeldbAgilityDefinitions::TqeldbAgilityDefinitions(TqelDatabaseConnection* aDatabaseConnection)
    : FSQL(qel::AgilityQuery(aDatabaseConnection)), FDatabaseConnection(aDatabaseConnection) {}

TqeldbAgilityDefinitions::~TqeldbAgilityDefinitions() = default;

// The query is created only when none exists yet. Definitions added after this call are given
// aValue.
void TqeldbAgilityDefinitions::setDatabaseConnection(TqelDatabaseConnection* aValue) {
    FDatabaseConnection = aValue;
    if (!FSQL) {
        FSQL = qel::AgilityQuery(aValue);
    }
}

// Returns nullptr for any index outside 0 to Count()-1.
TqeldbAgilityDef* TqeldbAgilityDefinitions::GetDefinition(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) {
        return nullptr;
    }
    return FDefinitions[static_cast<size_t>(aIndex)].get();
}

TqeldbAgilityDef* TqeldbAgilityDefinitions::AddDefinition() {
    FDefinitions.push_back(std::make_unique<TqeldbAgilityDef>(FDatabaseConnection));
    return FDefinitions.back().get();
}

// Runs whatever text and parameters the caller has set on FSQL. The definitions are collected
// apart and appended only after the query has been fully read, and each one fetches its lines
// through its own query. If Open throws, FDefinitions is left untouched.
void TqeldbAgilityDefinitions::AppendSelected(bool aRetreiveLines) {
    TqelQuery& query = *FSQL;
    TDefinitionList selected;
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            selected.push_back(std::make_unique<TqeldbAgilityDef>(FDatabaseConnection));
            selected.back()->DataSetToVaruza(&query);
        }
    });
    for (auto& definition : selected) {
        if (aRetreiveLines) {
            definition->RetreiveLines();
        }
        FDefinitions.push_back(std::move(definition));
    }
}

// Replaces the whole list with the stored courses ordered by description, optionally only the
// active ones. If loading throws, the previous list is swapped back before the exception
// propagates.
void TqeldbAgilityDefinitions::Retreive(bool aRetreiveLines, bool aActiveOnly,
                                        const QString& aDescription) {
    if (!FSQL) {
        return;
    }
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral("select * from AGILITY_TEST "));
    if (aActiveOnly) {
        query.Where(QStringLiteral("AGL_ACTIVE"), true, true);
    }
    query.Where(kAGL_DESCRIPTION, aDescription, true, false);
    query.OrderBy(kAGL_DESCRIPTION, true);
    TDefinitionList kept;
    kept.swap(FDefinitions);
    try {
        AppendSelected(aRetreiveLines);
    } catch (...) {
        FDefinitions.swap(kept);
        throw;
    }
}

// Loads only the active courses linked to the exercise name, without their lines. On failure the
// previous list is restored.
void TqeldbAgilityDefinitions::RetreiveByExrName(const QString& aExerciseName) {
    if (!FSQL) {
        return;
    }
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral(
        "select * from AGILITY_TEST where AGL_ID in ( select AGL_ID from EXERCISE_NAMES where "
        "EXN_NAME = :EXN_NAME ) and AGL_ACTIVE <> 0"));
    query.SetParamAsString(QStringLiteral("EXN_NAME"), aExerciseName);
    TDefinitionList kept;
    kept.swap(FDefinitions);
    try {
        AppendSelected(false);
    } catch (...) {
        FDefinitions.swap(kept);
        throw;
    }
}

// A course already in the list is returned as is, with its lines loaded if it has none. Otherwise
// it is fetched with its lines and appended. Returns nullptr when the database holds no such
// course.
TqeldbAgilityDef* TqeldbAgilityDefinitions::Open(int32_t aAglId) {
    if (!FSQL) {
        return nullptr;
    }
    if (TqeldbAgilityDef* listed = GetDefinitionByID(aAglId)) {
        if (listed->Lines().empty()) {
            listed->RetreiveLines();
        }
        return listed;
    }
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral("select * from AGILITY_TEST where AGL_ID = :AGL_ID"));
    query.SetParamAsInteger(kAGL_ID, aAglId);
    const int before = Count();
    AppendSelected(true);
    // The key selects one row at most.
    return Count() > before ? FDefinitions[static_cast<size_t>(before)].get() : nullptr;
}

void TqeldbAgilityDefinitions::ReloadFromDatabase(const TqeldbAgilityDefinitions& Source) {
    // Source may be this very list: take the descriptions before emptying it.
    QStringList descriptions;
    for (const auto& definition : Source.FDefinitions) {
        descriptions << definition->Description();
    }
    if (!FSQL) {
        return;
    }
    // Clearing happens only after the query check passes, so without a database the list keeps its
    // contents. A description may match several rows or none.
    FDefinitions.clear();
    TqelQuery& query = *FSQL;
    for (const QString& description : descriptions) {
        query.setText(
            QStringLiteral("select * from AGILITY_TEST where AGL_DESCRIPTION = :AGL_DESCRIPTION"));
        query.SetParamAsString(kAGL_DESCRIPTION, description);
        AppendSelected(true);
    }
}

// Returns early for an empty source, a missing query, or the list itself. This list is reloaded
// with every stored course and its lines.
void TqeldbAgilityDefinitions::SyncWithDatabase(TqeldbAgilityDefinitions& Source) {
    if (Source.FDefinitions.empty() || !FSQL || &Source == this) {
        return;
    }
    Retreive(true, false, QString());
    for (const auto& source : Source.FDefinitions) {
        // Descriptions are matched with qel::SameText. A stored course overwrites the source
        // entry, which then takes the stored id and lines.
        if (TqeldbAgilityDef* stored = GetDefinitionByDescription(source->Description())) {
            source->Assign(*stored);
            continue;
        }
        TqeldbAgilityDef* added = AddDefinition();
        added->Assign(*source);
        // The id came from another database or file: saved under it, the course could
        // overwrite a stored course of another description.
        added->setAgilityID(0);
        // The id 0 makes Save insert and draw a new key, and the source then takes that key back
        // through Assign.
        added->Save();
        source->Assign(*added);
    }
}

// Makes a deep copy in which each new definition is bound to this list's connection. The self
// check keeps clear() from destroying the source first.
void TqeldbAgilityDefinitions::Assign(const TqeldbAgilityDefinitions& Source) {
    if (&Source == this) {
        return;
    }
    FDefinitions.clear();
    for (const auto& definition : Source.FDefinitions) {
        AddDefinition()->Assign(*definition);
    }
}

TqeldbAgilityDef* TqeldbAgilityDefinitions::GetDefinitionByID(int32_t aAgilityID) const {
    for (const auto& definition : FDefinitions) {
        if (definition->AgilityID() == aAgilityID) {
            return definition.get();
        }
    }
    return nullptr;
}

TqeldbAgilityDef* TqeldbAgilityDefinitions::GetDefinitionByDescription(
    const QString& aDescription) const {
    for (const auto& definition : FDefinitions) {
        if (qel::SameText(definition->Description(), aDescription)) {
            return definition.get();
        }
    }
    return nullptr;
}

// Returns 0 when no definition has that description.
int32_t TqeldbAgilityDefinitions::GetDefinitionIDByDescription(const QString& aDescription) const {
    const TqeldbAgilityDef* definition = GetDefinitionByDescription(aDescription);
    return definition ? definition->AgilityID() : 0;
}

// Compares pointers only. A match is erased and destroyed, so aAglity must not be used afterwards;
// returns false when this list does not own it.
bool TqeldbAgilityDefinitions::RemoveDefinition(const TqeldbAgilityDef* aAglity) {
    const auto found =
        std::find_if(FDefinitions.begin(), FDefinitions.end(),
                     [aAglity](const auto& aDefinition) { return aDefinition.get() == aAglity; });
    if (found == FDefinitions.end()) {
        return false;
    }
    FDefinitions.erase(found);
    return true;
}

bool TqeldbAgilityDefinitions::RemoveDefinitionByID(int32_t aAgilityID) {
    TqeldbAgilityDef* definition = GetDefinitionByID(aAgilityID);
    return definition && RemoveDefinition(definition);
}

// Refuses with an exception while any TP_AGILITY row uses the course; then the database and the
// list are left unchanged.
void TqeldbAgilityDefinitions::DeleteDefinitionByID(int32_t aAgilityID) {
    if (!FSQL) {
        return;
    }
    TqelQuery& query = *FSQL;
    query.setText(
        QStringLiteral("select count(*) as 'TESTS' from TP_AGILITY where AGL_ID = :AGL_ID"));
    query.SetParamAsInteger(kAGL_ID, aAgilityID);
    int32_t runs = 0;
    qel::CloseAfter(query, [&] {
        query.Open();
        runs = query.GetFieldAsInteger(QStringLiteral("TESTS"));
    });
    if (runs > 0) {
        throw Exception(
            QStringLiteral("Can't remove the agility definition. It is already used in some "
                           "analyzes. You have to uncheck the \"Active\" checkbox"));
    }
    // A course without its lines, or lines without their course, is no use.
    qel::RunAgilityTransaction(query, [&] {
        // The dependent rows are deleted before the course row itself, and the course is removed
        // from the list only after the transaction succeeds.
        for (const char* table : {"AGILITY_LINES", "PREPARE_AGILITY", "AGILITY_TEST"}) {
            query.setText(QStringLiteral("delete from %1 where AGL_ID = :AGL_ID")
                              .arg(QString::fromLatin1(table)));
            query.SetParamAsInteger(kAGL_ID, aAgilityID);
            query.ExecSQL();
        }
    });
    RemoveDefinitionByID(aAgilityID);
}

// Loads the lines of definitions that have none, so a course with no stored lines is queried on
// every call. Example: line counts 3, 7 and 0 give 7.
int TqeldbAgilityDefinitions::MaxNumberOfLines() {
    size_t most = 0;
    for (const auto& definition : FDefinitions) {
        if (definition->Lines().empty()) {
            definition->RetreiveLines();
        }
        most = std::max(most, definition->Lines().size());
    }
    return static_cast<int>(most);
}

// Gives every definition in the list one new tests object, all with the same identifiers.
void TqeldbAgilityDefinitions::NewExercisePart(int32_t aDtsId, int32_t aExrId, int32_t aPrtId,
                                               int32_t aGrpId, bool aRemoveExisting,
                                               bool aGetBestTimes) {
    for (const auto& definition : FDefinitions) {
        definition->NewExercisePart(aDtsId, aExrId, aPrtId, aGrpId, aRemoveExisting, aGetBestTimes);
    }
}

// The stream is a version byte, a count, and then one record per definition. This version byte is
// what ReadFromStream checks.
void TqeldbAgilityDefinitions::WriteToStream(qel::BinaryWriter& aStream) const {
    aStream.writeU8(TqeldbAgilityDef::kStreamVersion);
    aStream.writeI32(Count());
    for (const auto& definition : FDefinitions) {
        definition->WriteToStream(aStream);
    }
}

void TqeldbAgilityDefinitions::ReadFromStream(qel::BinaryReader& aStream) {
    const uint8_t version = aStream.readU8();
    // Version 0 carries nothing more, so the list is left unchanged.
    if (version == 0) {
        return;
    }
    if (version > TqeldbAgilityDef::kStreamVersion) {
        throw EReadError(
            QStringLiteral("Agility definitions of version %1 cannot be read").arg(version));
    }
    const int32_t count = aStream.readI32();
    // The count is checked against the smallest record of this version before anything is
    // allocated.
    aStream.checkCount(count, MinDefinitionRecordSize(version));
    TDefinitionList read;
    for (int32_t i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TqeldbAgilityDef>(FDatabaseConnection));
        read.back()->ReadFromStream(aStream, version);
    }
    // The list is replaced only after every record has been read, so a failed read leaves the old
    // definitions in place.
    FDefinitions.swap(read);
}
