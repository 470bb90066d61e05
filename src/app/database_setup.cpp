/*
 * Helpers for setting up the database connection: provider names, connection strings remembered in
 * a client ini file, and two ways to test a connection string. TryDatabaseConnection opens a
 * short-lived Qt SQL connection under a unique name and removes it again, returning the error text
 * or an empty string. InitializeThrowAwayDatabase runs a full TqelDatabase initialisation and
 * returns its connect result and error text. Both first ask MissingDatabaseFile whether a SQLite
 * file named by the string is absent, since opening a missing SQLite file would create it.
 */
#include "app/database_setup.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <algorithm>
#include <atomic>
#include <exception>

#include "database/connection_string.h"
#include "platform/exception.h"
#include "platform/ini_file.h"

namespace qel {

namespace {

// As long as a throw-away connection may take to log in.
constexpr int kDatabaseSetupTimeoutSeconds = 15;
// Keys "1" to "10" of the ini section are read.
constexpr int kKnownConnectionStringKeys = 10;

QString DatabaseSetupConnectionName() {
    // The atomic counter gives every test connection its own name, "qel-config-test-1", then "-2",
    // because QSqlDatabase connection names must be unique.
    static std::atomic<uint64_t> counter{0};
    return QStringLiteral("qel-config-test-%1").arg(++counter);
}

}  // namespace

QStringList DatabaseProviderChoices(bool aSqlServerDrivers) {
    // SQLite is always offered; the SQL Server providers only when their drivers are present.
    QStringList providers{QStringLiteral("SQLite")};
    if (aSqlServerDrivers) {
        providers << QStringLiteral("SQLNCLI11") << QStringLiteral("SQLNCLI10")
                  << QStringLiteral("MSOLEDBSQL") << QStringLiteral("SQLOLEDB");
    }
    // The case-insensitive sort puts SQLite among the others: MSOLEDBSQL, SQLite, SQLNCLI10,
    // SQLNCLI11, SQLOLEDB.
    std::sort(providers.begin(), providers.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return providers;
}

bool IsFileDatabaseProvider(const QString& aProvider) {
    // Providers beginning with "Microsoft", in any case, also count as file providers.
    return aProvider.left(9).compare(QStringLiteral("Microsoft"), Qt::CaseInsensitive) == 0 ||
           aProvider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

QStringList KnownConnectionStrings(const QString& aClientIni, const QString& aCurrent) {
    QStringList strings;
    // An empty or missing ini path gives no remembered strings.
    if (!aClientIni.isEmpty() && QFileInfo(aClientIni).isFile()) {
        const IniFile ini(aClientIni);
        const QString section = QStringLiteral("DatabaseConnectionStrings");
        for (int key = 1; key <= kKnownConnectionStringKeys; ++key) {
            // Gaps between keys are allowed: only keys that exist are read, in key order.
            if (ini.ValueExists(section, QString::number(key)))
                strings << ini.ReadString(section, QString::number(key), QString());
        }
    }
    // The current string goes first unless it is already listed; an empty one is not added.
    if (!aCurrent.isEmpty() && !strings.contains(aCurrent))
        strings.prepend(aCurrent);
    return strings;
}

QString MissingDatabaseFile(const QString& aConnectionString) {
    const QtConnectionTarget target =
        ResolveConnectionString(aConnectionString, kDatabaseSetupTimeoutSeconds);
    // Only SQLite targets are checked; every other driver passes with an empty result.
    if (target.Driver != QStringLiteral("QSQLITE"))
        return QString();
    const QString& file = target.DatabaseName;
    // SQLite's own names (":memory:", "file:" URIs) are no plain files.
    if (file.startsWith(u':') || file.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return QString();
    // Only an existing regular file passes, so a directory of that name counts as missing.
    if (QFileInfo(file).isFile())
        return QString();
    return QStringLiteral("The database file %1 does not exist").arg(file);
}

QString TryDatabaseConnection(const QString& aConnectionString) {
    // An empty result means the file check passed; the same empty result means success for this
    // whole function.
    const QString missing = MissingDatabaseFile(aConnectionString);
    if (!missing.isEmpty())
        return missing;
    const QtConnectionTarget target =
        ResolveConnectionString(aConnectionString, kDatabaseSetupTimeoutSeconds);
    if (!target.Error.isEmpty())
        return target.Error;
    const QString name = DatabaseSetupConnectionName();
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(target.Driver, name);
        db.setDatabaseName(target.DatabaseName);
        db.setConnectOptions(target.Options);
        if (db.open()) {
            db.close();
        } else {
            error = db.lastError().text().trimmed();
            // A fallback message when the driver gives no error text.
            if (error.isEmpty())
                error = QStringLiteral("Could not open the database");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

DatabaseTestResult InitializeThrowAwayDatabase(const QString& aConnectionString) {
    DatabaseTestResult result;
    const QString missing = MissingDatabaseFile(aConnectionString);
    if (!missing.isEmpty()) {
        // A missing file is reported as dbinitError without building a database.
        result.ConnectResult.include(dbinitError);
        result.ErrorText = missing;
        return result;
    }
    try {
        TqelDatabase database;
        database.Initialize(aConnectionString);
        result.ConnectResult = database.ConnectResult();
        result.ErrorText = database.ConnectionError();
    } catch (const std::exception& e) {
        result.ConnectResult.include(dbinitError);
        // The program's own Exception supplies Message(); any other std::exception's what() is
        // decoded as local 8-bit text.
        const auto* own = dynamic_cast<const Exception*>(&e);
        result.ErrorText = own ? own->Message() : QString::fromLocal8Bit(e.what());
    }
    return result;
}

}  // namespace qel
