#pragma once

#include <QString>

#include "database/database.h"
#include "database/query.h"

namespace qel::test {

// The active analysis definition "Match" with the most intense periods calculated: a dataset
// opened on aDatabase takes it, so its transponders are rebuilt by running their analyses.
// Returns the rows inserted (1).
inline int AddMatchAnalysisDefinition(TqelDatabase& aDatabase) {
    TqelQuery query(aDatabase.Connection());
    query.setText(
        QStringLiteral("insert into ANALYZE_DEF (ANL_ID, ANL_DESCRIPTION, ANL_ACTIVE, "
                       "ANL_MIP_DO_CALC) values (1, 'Match', 1, 1)"));
    return query.ExecSQL();
}

}  // namespace qel::test
