/*
 * Keeps a list of training types loaded from TRAINING_TYPES and writes changes back one row at a
 * time. TqeldbTrainingTypes owns one query on the database connection and owns the
 * TqeldbTrainingType objects it creates. Open refills the list, Save inserts or edits one type
 * keyed by TT_ID, and Delete removes a type from the table and destroys its object. Pointers
 * returned by AddTrainingType, GetTrainingType and TrainingTypeByID stay valid until Open, until
 * Delete of that type, or until the list is destroyed.
 */
#include "database/datasets/training_types.h"

#include "database/key_columns.h"
#include "database/row_helpers.h"
#include "database/schema.h"
#include "platform/exception.h"

namespace {

const qel::SchemaTable kTrainingTypesTable(
    "TRAINING_TYPES",
    {"create table TRAINING_TYPES (TT_ID integer not null primary key, TT_DESCRIPTION "
     "varchar(100) collate nocase, TT_ACTIVE integer, EXN_ID integer)"});

const QString kTT_ID = QStringLiteral("TT_ID");

}  // namespace

// The database is kept so that Save can call GetPrimaryKey; the query runs on the database's
// connection.
TqeldbTrainingTypes::TqeldbTrainingTypes(TqelDatabase* aDatabase) : FDatabase(aDatabase) {
    qel::Assert(aDatabase != nullptr, QStringLiteral("An accessor needs a database."));
    FSQL = std::make_unique<TqelQuery>(aDatabase->Connection());
}

TqeldbTrainingTypes::~TqeldbTrainingTypes() = default;

TqeldbTrainingType* TqeldbTrainingTypes::AddTrainingType() {
    FTrainingTypes.push_back(std::make_unique<TqeldbTrainingType>());
    return FTrainingTypes.back().get();
}

TqeldbTrainingType* TqeldbTrainingTypes::GetTrainingType(int aIndex) const {
    return qel::RowAt(FTrainingTypes, aIndex);
}

// Builds the filter from the two options. aOnlyActive keeps any nonzero TT_ACTIVE, and aExnID 0
// means every exercise; with both set, the text ends in where TT_ACTIVE<>0 and EXN_ID = :EXN_ID.
// Because the loaded flag is true only for 1, a row with TT_ACTIVE 2 passes this filter yet loads
// as inactive.
void TqeldbTrainingTypes::Open(bool aOnlyActive, int32_t aExnID) {
    TqelQuery& query = *FSQL;
    QString text = QStringLiteral("select * from TRAINING_TYPES");
    if (aOnlyActive) {
        text += QStringLiteral(" where TT_ACTIVE<>0");
    }
    if (aExnID != 0) {
        text += aOnlyActive ? QStringLiteral(" and EXN_ID = :EXN_ID")
                            : QStringLiteral(" where EXN_ID = :EXN_ID");
    }
    query.setText(text);
    query.SetParamAsInteger(kEXN_ID, aExnID);
    qel::CloseAfter(query, [&] {
        query.Open();
        // The list is cleared only after the query has opened, so an Open that throws leaves the
        // previous list in place.
        FTrainingTypes.clear();
        for (; !query.Eof(); query.Next()) {
            TqeldbTrainingType* type = AddTrainingType();
            type->setID(query.GetFieldAsInteger(kTT_ID));
            type->setDescription(query.GetFieldAsString(QStringLiteral("TT_DESCRIPTION")));
            // Only 1 is active: other values are left from older programs.
            type->setActive(query.GetFieldAsInteger(QStringLiteral("TT_ACTIVE")) == 1);
            type->setExnId(query.GetFieldAsInteger(kEXN_ID));
            // Cleared last so that SaveAll does not write freshly loaded types back.
            type->setModified(false);
        }
    });
}

// Does nothing for a null or unmodified type. If no row has the type's id, which includes id 0, a
// row is inserted and GetPrimaryKey draws its key into TT_ID. The type's own id is replaced only
// after Post succeeds.
void TqeldbTrainingTypes::Save(TqeldbTrainingType* aTrainingType) {
    if (!aTrainingType || !aTrainingType->Modified()) {
        return;
    }
    TqelQuery& query = *FSQL;
    query.setText(QStringLiteral("select * from TRAINING_TYPES where TT_ID = :TT_ID"));
    query.SetParamAsInteger(kTT_ID, aTrainingType->ID());
    qel::CloseAfter(query, [&] {
        query.Open();
        const bool inserting = query.IsEmpty();
        if (inserting) {
            query.Insert();
        } else {
            query.Edit();
        }
        try {
            if (inserting) {
                FDatabase->GetPrimaryKey(query.FieldByName(kTT_ID),
                                         QStringLiteral("TRAINING_TYPES"));
            }
            query.SetFieldAsString(QStringLiteral("TT_DESCRIPTION"), aTrainingType->Description());
            query.SetFieldAsIntegerReq(QStringLiteral("TT_ACTIVE"),
                                       aTrainingType->Active() ? 1 : 0);
            query.SetFieldAsInteger(kEXN_ID, aTrainingType->ExnId());
            query.Post();
        } catch (...) {
            query.Cancel();
            throw;
        }
        // A type that keeps an id without a row would insert again on every save.
        if (inserting) {
            aTrainingType->setID(query.GetFieldAsInteger(kTT_ID));
        }
        // Reached only after a successful Post, so a failed save leaves the type flagged modified
        // for the next SaveAll.
        aTrainingType->setModified(false);
    });
}

void TqeldbTrainingTypes::SaveAll() {
    for (const auto& type : FTrainingTypes) {
        if (type->Modified()) {
            Save(type.get());
        }
    }
}

// Runs the delete by id and then destroys the object the list owns, so aTraingType must not be
// used afterwards. A pointer the list does not own triggers only the delete statement.
void TqeldbTrainingTypes::Delete(TqeldbTrainingType* aTraingType) {
    if (!aTraingType) {
        return;
    }
    FSQL->setText(QStringLiteral("delete from TRAINING_TYPES where TT_ID = :TT_ID"));
    FSQL->SetParamAsInteger(kTT_ID, aTraingType->ID());
    FSQL->ExecSQL();
    std::erase_if(FTrainingTypes,
                  [aTraingType](const auto& aType) { return aType.get() == aTraingType; });
}

TqeldbTrainingType* TqeldbTrainingTypes::TrainingTypeByID(int32_t aID) const {
    for (const auto& type : FTrainingTypes) {
        if (type->ID() == aID) {
            return type.get();
        }
    }
    return nullptr;
}
