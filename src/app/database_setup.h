#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "database/database.h"

namespace qel {

// What the operator sets up a database connection from: the parts of a connection string.
struct DatabaseConnectionParts {
    QString Provider;
    QString DataSource;
    QString Catalog;
    QString UserName;
    QString Password;
    bool Trusted = false;
};

// The providers the configuration offers, sorted: the SQL Server ones when their drivers are
// installed, and always SQLite, the file database that stands in for Access here.
QStringList DatabaseProviderChoices(bool aSqlServerDrivers);

// Whether a provider's data source is a file (Access, SQLite) rather than a server.
bool IsFileDatabaseProvider(const QString& aProvider);

// The known connection strings: the keys 1 to 10 of the section "DatabaseConnectionStrings" of
// the client settings file aClientIni, in key order, with aCurrent first when it is not empty and
// not among them. A missing file gives aCurrent alone.
QStringList KnownConnectionStrings(const QString& aClientIni, const QString& aCurrent);

// Why the file database of a connection string cannot be opened, because the file is not there;
// empty when it is there or the string names no file database. Opening a SQLite file that is
// not there would create it, and a mistyped path would pass for a working database.
QString MissingDatabaseFile(const QString& aConnectionString);

// Opens a throw-away connection with the string and closes it at once. Empty on success, else
// why it failed.
QString TryDatabaseConnection(const QString& aConnectionString);

// How initialising a database object with a connection string went.
struct DatabaseTestResult {
    TSetOfqelDBInitResult ConnectResult;
    QString ErrorText;
};

// Initialises a database object with a connection string; tests replace it.
using DatabaseInitializer = std::function<DatabaseTestResult(const QString& aConnectionString)>;

// A throw-away TqelDatabase; a file database that is not there is not created.
DatabaseTestResult InitializeThrowAwayDatabase(const QString& aConnectionString);

}  // namespace qel
