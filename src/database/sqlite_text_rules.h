#pragma once

#include <QSqlDatabase>

namespace qel {

// Text on a SQLite connection compares as on SQL Server's usual collation: without case for the
// letters of every alphabet, not only A to Z. Replaces the connection's NOCASE collation (which
// the schema's text columns name, so that "=", ordering and indexes on them follow it) and its
// like(), the name filters' prefix matches. Both fold each character by Unicode's simple case
// folding.
//
// Installs on aDb when it is open through Qt's own SQLite driver and answers true; answers false
// for any other connection (ODBC keeps the server's rules). Raises EProviderError when SQLite
// refuses. Runs on the thread of the connection.
bool InstallCaseFoldingRules(const QSqlDatabase& aDb);

}  // namespace qel
