/*
 * Maps rows of the EXERCISE_NAMES table to TqeldbExerciseName objects and keeps a list of them in
 * TqeldbExerciseNames. Each row object has its own query and uses it to read, insert, update or
 * delete the row with its EXN_ID. The list creates its row objects itself, fills them through
 * DataSetToVaruza, and writes back only those flagged modified. MergeExercises reconciles the
 * table with a configured name list in both directions. GetAgilityTest follows an exercise name to
 * the description of its active agility test.
 */
#include "database/datasets/exercise_names.h"

#include "database/database.h"
#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "platform/exception.h"
#include "platform/text_compare.h"

namespace {

// EXN_NAME is declared collate nocase, so SQL comparisons against it, such as the name lookup in
// GetAgilityTest, ignore case.
const qel::SchemaTable kExerciseNamesTable(
    "EXERCISE_NAMES",
    {"create table EXERCISE_NAMES (EXN_ID integer not null primary key, EXN_NAME varchar(100) "
     "collate nocase, AGL_ID integer, EXN_ACTIVE integer)"});
// The agility test definitions; read here, written by the agility units.
const qel::SchemaTable kAgilityTestTable(
    "AGILITY_TEST",
    {"create table AGILITY_TEST (AGL_ID integer not null primary key, AGL_DESCRIPTION "
     "varchar(100) collate nocase, AGL_USED_FIELD varchar(100) collate nocase, "
     "AGL_FIRST_LINE_START_X_MM integer, AGL_FIRST_LINE_START_Y_MM integer, "
     "AGL_MAX_DURATION_MS integer, AGL_MIN_DURATION_MS integer, AGL_CAN_CROSS_START bit, "
     "AGL_CAN_RUN_MULTIPLE bit, AGL_DECEL_AFTER_FINISH bit, AGL_ACTIVE integer)"});

const QString kEXN_NAME = QStringLiteral("EXN_NAME");
const QString kEXN_ACTIVE = QStringLiteral("EXN_ACTIVE");
// Retreive and Save share this statement; both locate a row by the EXN_ID parameter.
const QString kSelectExerciseName =
    QStringLiteral("select * from EXERCISE_NAMES where EXN_ID = :EXN_ID");

}  // namespace

// ---- TqeldbExerciseName ---------------------------------------------------------------------

TqeldbExerciseName::TqeldbExerciseName(TqelDatabaseConnection* aDatabaseconnection)
    : FSQL(std::make_unique<TqelQuery>(aDatabaseconnection)) {}

TqeldbExerciseName::~TqeldbExerciseName() = default;

// Copies the current row of aSQL into the fields, and any nonzero EXN_ACTIVE counts as active. The
// modified flag is cleared last so that SaveChanges does not write a freshly loaded row back.
void TqeldbExerciseName::DataSetToVaruza(const TqelQuery& aSQL) {
    FID = aSQL.FieldByName(kEXN_ID)->AsInteger();
    FDescription = aSQL.FieldByName(kEXN_NAME)->AsString();
    FAglID = aSQL.FieldByName(kAGL_ID)->AsInteger();
    FActive = aSQL.FieldByName(kEXN_ACTIVE)->AsInteger() != 0;
    setModified(false);
}

// Loads the row with EXN_ID aExnID. When no row matches, every field keeps its previous value.
void TqeldbExerciseName::Retreive(int32_t aExnID) {
    TqelQuery& query = *FSQL;
    query.setText(kSelectExerciseName);
    query.SetParamAsInteger(kEXN_ID, aExnID);
    qel::CloseAfter(query, [&] {
        query.Open();
        if (!query.Eof()) {
            DataSetToVaruza(query);
        }
    });
}

void TqeldbExerciseName::Save() {
    // An object with no id, no name and no agility test is treated as blank and is not stored at
    // all.
    if (FID == 0 && FDescription.isEmpty() && FAglID == 0) {
        return;
    }
    TqelQuery& query = *FSQL;
    query.setText(kSelectExerciseName);
    query.SetParamAsInteger(kEXN_ID, FID);
    qel::CloseAfter(query, [&] {
        query.Open();
        // If no row has FID, which includes FID 0 for a new object, the row is inserted; otherwise
        // the existing row is edited in place.
        if (query.IsEmpty()) {
            query.Insert();
        } else {
            query.Edit();
        }
        try {
            // Only a new row draws a key. GetPrimaryKey fills EXN_ID in the pending insert and
            // that value becomes FID, so later saves of this object edit the same row.
            if (query.State() == qel::DataSetState::Insert) {
                TqelDatabase* database = query.Database();
                qel::Assert(database != nullptr,
                            QStringLiteral("Exercise-name keys are drawn through a TqelDatabase."));
                FID = database->GetPrimaryKey(query.FieldByName(kEXN_ID),
                                              QStringLiteral("EXERCISE_NAMES"));
            }
            query.SetFieldAsString(kEXN_NAME, FDescription);
            query.SetFieldAsInteger(kAGL_ID, FAglID);
            query.SetFieldAsIntegerReq(kEXN_ACTIVE, FActive ? 1 : 0);
            setModified(false);
            query.Post();
        } catch (...) {
            // Cancel discards the half-filled insert or edit before the exception continues, so
            // the query is not left in an editing state.
            query.Cancel();
            throw;
        }
    });
}

// Returns true without touching the database for an object that was never stored (FID 0).
// Otherwise it returns true only when at least one row was deleted.
bool TqeldbExerciseName::Delete() {
    if (FID == 0) {
        return true;
    }
    FSQL->setText(QStringLiteral("delete from EXERCISE_NAMES where EXN_ID = :EXN_ID"));
    FSQL->SetParamAsInteger(kEXN_ID, FID);
    return FSQL->ExecSQL() > 0;
}

// ---- TqeldbExerciseNames --------------------------------------------------------------------

TqeldbExerciseNames::TqeldbExerciseNames(TqelDatabaseConnection* aDatabaseconnection)
    : FDatabaseConnection(aDatabaseconnection),
      FSQL(std::make_unique<TqelQuery>(aDatabaseconnection)) {}

TqeldbExerciseNames::~TqeldbExerciseNames() = default;

// A new entry starts active, with no agility test and id 0, and is written only when Save or
// SaveChanges runs.
TqeldbExerciseName* TqeldbExerciseNames::AddExerciseName() {
    FExerciseNames.push_back(std::make_unique<TqeldbExerciseName>(FDatabaseConnection));
    TqeldbExerciseName* name = FExerciseNames.back().get();
    name->setActive(true);
    name->setAglID(0);
    return name;
}

// Replaces the list with rows from the table. With aActiveOnly, only rows whose EXN_ACTIVE is
// exactly 1 are kept, so other nonzero values, which DataSetToVaruza reads as active, are left
// out. Rows are ordered by EXN_NAME when aOrderByDescription is set.
void TqeldbExerciseNames::Retreive(bool aActiveOnly, bool aOrderByDescription) {
    TqelQuery& query = *FSQL;
    FExerciseNames.clear();
    query.setText(QStringLiteral("select * from EXERCISE_NAMES"));
    if (aActiveOnly) {
        query.AddLine(QStringLiteral(" where EXN_ACTIVE = 1"));
    }
    if (aOrderByDescription) {
        query.OrderBy(kEXN_NAME, true);
    }
    qel::CloseAfter(query, [&] {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            FExerciseNames.push_back(std::make_unique<TqeldbExerciseName>(FDatabaseConnection));
            FExerciseNames.back()->DataSetToVaruza(query);
        }
    });
}

// Returns the position of the first entry whose description matches by qel::SameText, or -1 when
// none does.
int TqeldbExerciseNames::IndexOfExerciseName(const QString& aExerciseName) const {
    for (size_t i = 0; i < FExerciseNames.size(); ++i) {
        if (qel::SameText(FExerciseNames[i]->Description(), aExerciseName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TqeldbExerciseName* TqeldbExerciseNames::ExerciseNameByID(int32_t aID) const {
    for (const auto& name : FExerciseNames) {
        if (name->ID() == aID) {
            return name.get();
        }
    }
    return nullptr;
}

// Every entry with that id is deleted from the table and dropped from the list. Because erase
// returns the next iterator, the loop advances by itself only when nothing was erased. Delete's
// result is not checked, so the entry leaves the list even if no row was removed.
void TqeldbExerciseNames::DeleteExerciseNameByID(int32_t aID) {
    for (auto it = FExerciseNames.begin(); it != FExerciseNames.end();) {
        if ((*it)->ID() == aID) {
            (*it)->Delete();
            it = FExerciseNames.erase(it);
        } else {
            ++it;
        }
    }
}

// Entries just loaded or saved carry no modified flag and are skipped.
void TqeldbExerciseNames::SaveChanges() {
    for (const auto& name : FExerciseNames) {
        if (name->Modified()) {
            name->Save();
        }
    }
}

// Runs in two passes. First, each configured name missing from the list is added and stored at
// once; a name repeated in the configuration is added only once, because the second lookup finds
// the entry the first one added. Then each listed name the configuration lacks, compared without
// case, is appended to aConfigExercises. Example: configuration {A} and table {B} end as table {A,
// B} and configuration {A, B}.
void TqeldbExerciseNames::MergeExercises(QStringList& aConfigExercises) {
    for (const QString& configured : QStringList(aConfigExercises)) {
        if (IndexOfExerciseName(configured) < 0) {
            TqeldbExerciseName* name = AddExerciseName();
            name->setDescription(configured);
            name->Save();
        }
    }
    for (const auto& name : FExerciseNames) {
        if (!aConfigExercises.contains(name->Description(), Qt::CaseInsensitive)) {
            aConfigExercises << name->Description();
        }
    }
}

// Returns the description of the active agility test linked to the named exercise. It returns an
// empty string when the name is unknown, when the exercise has no test, or when the test's
// AGL_ACTIVE is 0. If several rows match, the first one the query returns is used.
QString TqeldbExerciseNames::GetAgilityTest(const QString& aExerciseName) {
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral(
        "select AGL_DESCRIPTION from AGILITY_TEST where AGL_ID in ( select AGL_ID from "
        "EXERCISE_NAMES where EXN_NAME = :EXN_NAME ) and AGL_ACTIVE <> 0"));
    query.SetParamAsString(kEXN_NAME, aExerciseName);
    QString result;
    qel::CloseAfter(query, [&] {
        query.Open();
        if (!query.Eof()) {
            result = query.GetFieldAsString(QStringLiteral("AGL_DESCRIPTION"));
        }
    });
    return result;
}
