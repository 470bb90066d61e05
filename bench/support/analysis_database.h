#pragma once

#include <QTemporaryDir>
#include <stdexcept>

#include "database/database.h"
#include "database/database_test_support.h"
#include "database/match_analysis_definition.h"

namespace qel::bench {

// A SQLite file with the program's schema and the analysis definition, in a folder removed with
// it: a dataset opened on it runs its transponders' analyses. Needs the tests' folder on the
// include path.
class AnalysisDatabase {
public:
    AnalysisDatabase() {
        using namespace qel::test;
        if (!FFolder.isValid() ||
            !FDatabase.Initialize(ConnectionStringFor(
                DatabaseRoad::SQLite, FFolder.filePath(QStringLiteral("qel.db")))) ||
            AddMatchAnalysisDefinition(FDatabase) != 1) {
            throw std::runtime_error("cannot create the analysis database");
        }
    }
    TqelDatabase* get() { return &FDatabase; }

private:
    QTemporaryDir FFolder;
    TqelDatabase FDatabase;
};

}  // namespace qel::bench
