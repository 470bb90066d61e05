/*
 * Turns connection strings of the form Key=Value;Key=Value into what Qt's SQL module needs: a
 * driver name, a database name and options, or an error text. SplitConnectionString splits the
 * string into pairs and honours double-quoted values. GetConnectionStringValue looks keys up
 * regardless of case, and ParseConnectionString pulls out provider, server, catalog, login and the
 * trusted flag; BuildConnectionString goes the other way. ResolveConnectionString maps SQLite to
 * QSQLITE with a busy timeout and SQL Server providers to a FreeTDS ODBC string. It passes
 * MSDASQL's ODBC string through and refuses Access and unknown providers with a message.
 */
#include "database/connection_string.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <algorithm>

#include "foundation/system/relative_paths.h"

namespace qel {

// Example: Provider=SQLite; Data Source = "a;b" x;Flag gives (Provider, SQLite) and (Data Source,
// "a;b"). The value keeps its quotes, the trailing x is dropped, and Flag is dropped because it
// has no "=". An unquoted value ends at the next ";" but may itself hold "=".
std::vector<std::pair<QString, QString>> SplitConnectionString(const QString& aConnectionString) {
    std::vector<std::pair<QString, QString>> entries;
    const qsizetype length = aConnectionString.size();
    qsizetype pos = 0;
    while (pos < length) {
        // The key runs to "=" (or to the entry's end, then the entry is dropped).
        const qsizetype keyStart = pos;
        while (pos < length && aConnectionString[pos] != u'=' && aConnectionString[pos] != u';') {
            ++pos;
        }
        const QString key = aConnectionString.mid(keyStart, pos - keyStart).trimmed();
        if (pos >= length || aConnectionString[pos] == u';') {
            ++pos;
            continue;
        }
        ++pos;  // "="
        while (pos < length && aConnectionString[pos] == u' ') {
            ++pos;
        }
        const qsizetype valueStart = pos;
        qsizetype valueEnd = -1;
        if (pos < length && aConnectionString[pos] == u'"') {
            // Quoted: a doubled quote stays inside; the value ends after its closing quote.
            ++pos;
            // An unterminated quote leaves valueEnd at -1, so the value runs to the end of the
            // string.
            while (pos < length) {
                if (aConnectionString[pos] == u'"') {
                    if (pos + 1 < length && aConnectionString[pos + 1] == u'"') {
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    valueEnd = pos;
                    break;
                }
                ++pos;
            }
        }
        while (pos < length && aConnectionString[pos] != u';') {
            ++pos;
        }
        // Whatever follows a closing quote up to the ";" is not part of the value.
        if (valueEnd < 0) {
            valueEnd = pos;
        }
        const QString value = aConnectionString.mid(valueStart, valueEnd - valueStart).trimmed();
        ++pos;  // ";"
        // An entry with an empty key, such as =x, is dropped.
        if (!key.isEmpty()) {
            entries.emplace_back(key, value);
        }
    }
    return entries;
}

// Example: ab"c becomes "ab""c". DequoteConnectionValue reverses this.
QString QuoteConnectionValue(const QString& aText) {
    QString doubled = aText;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// Text that is not fully enclosed comes back unchanged. For example, "ab""c" gives ab"c, "a"b" is
// returned as it stands, and "" gives an empty string.
QString DequoteConnectionValue(const QString& aText) {
    if (aText.size() < 2 || !aText.startsWith(u'"') || !aText.endsWith(u'"')) {
        return aText;
    }
    QString inner;
    inner.reserve(aText.size() - 2);
    for (qsizetype i = 1; i < aText.size() - 1; ++i) {
        if (aText[i] == u'"') {
            // Inside, quotes come in pairs; a lone one means the text is not enclosed.
            if (i + 1 >= aText.size() - 1 || aText[i + 1] != u'"') {
                return aText;
            }
            ++i;
        }
        inner += aText[i];
    }
    return inner;
}

}  // namespace qel

namespace {

void AddEntry(QStringList& anEntries, const QString& aKey, const QString& aValue) {
    // Empty values are left out, so the built string names only the parts that were given.
    if (!aValue.isEmpty()) {
        anEntries << aKey + u'=' + aValue;
    }
}

}  // namespace

// Provider always comes first and Data Source last. Without a user name, the catalog is written
// only for trusted security; with one, aTrusted is ignored. Only the password is quoted. Example:
// ("SQLOLEDB.1", "srv", "db", "u", "p", false) gives Provider=SQLOLEDB.1;Password="p";Persist
// Security Info=True;User ID=u;Initial Catalog=db;Data Source=srv.
QString BuildConnectionString(const QString& aProvider, const QString& aDataSource,
                              const QString& aCatalog, const QString& aUserName,
                              const QString& aPassword, bool aTrusted) {
    QStringList entries;
    AddEntry(entries, QStringLiteral("Provider"), aProvider);
    if (aUserName.isEmpty()) {
        if (aTrusted) {
            AddEntry(entries, QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
            AddEntry(entries, QStringLiteral("Persist Security Info"), QStringLiteral("False"));
            AddEntry(entries, QStringLiteral("Initial Catalog"), aCatalog);
        } else {
            AddEntry(entries, QStringLiteral("Persist Security Info"), QStringLiteral("False"));
        }
    } else if (!aPassword.isEmpty()) {
        AddEntry(entries, QStringLiteral("Password"), qel::QuoteConnectionValue(aPassword));
        AddEntry(entries, QStringLiteral("Persist Security Info"), QStringLiteral("True"));
        AddEntry(entries, QStringLiteral("User ID"), aUserName);
        AddEntry(entries, QStringLiteral("Initial Catalog"), aCatalog);
    } else {
        AddEntry(entries, QStringLiteral("Persist Security Info"), QStringLiteral("False"));
        AddEntry(entries, QStringLiteral("User ID"), aUserName);
        AddEntry(entries, QStringLiteral("Initial Catalog"), aCatalog);
    }
    AddEntry(entries, QStringLiteral("Data Source"), aDataSource);
    return entries.join(u';');
}

// Returns the first match, with its quotes as split. An absent key and an empty value both give an
// empty string.
QString GetConnectionStringValue(const QString& aKey, const QString& aConnectionString) {
    for (const auto& [key, value] : qel::SplitConnectionString(aConnectionString)) {
        if (key.compare(aKey, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool ParseConnectionString(const QString& aConnectionString, QString& aProvider,
                           QString& aDataSource, QString& aCatalog, QString& aUserName,
                           QString& aPassword, bool& aTrusted) {
    aProvider = GetConnectionStringValue(QStringLiteral("Provider"), aConnectionString);
    // Only a single dot is cut: SQLOLEDB.1 becomes SQLOLEDB, while Microsoft.ACE.OLEDB.12.0 stays
    // whole, which lets ResolveConnectionString match the Access prefix.
    if (aProvider.count(u'.') == 1) {
        aProvider.truncate(aProvider.indexOf(u'.'));
    }
    aDataSource = GetConnectionStringValue(QStringLiteral("Data Source"), aConnectionString);
    aCatalog = GetConnectionStringValue(QStringLiteral("Initial Catalog"), aConnectionString);
    aUserName = GetConnectionStringValue(QStringLiteral("User ID"), aConnectionString);
    // A User ID that is literally two quote characters counts as no user.
    if (aUserName == QStringLiteral("\"\"")) {
        aUserName.clear();
    }
    // Only the password is dequoted; every other value keeps any quotes it had.
    aPassword = qel::DequoteConnectionValue(
        GetConnectionStringValue(QStringLiteral("Password"), aConnectionString));
    // Trusted is set only by the exact, case-sensitive value SSPI.
    aTrusted = GetConnectionStringValue(QStringLiteral("Integrated Security"), aConnectionString) ==
               QStringLiteral("SSPI");
    // All outputs are set even when the result is false; the result needs only a provider and a
    // data source.
    return !aProvider.isEmpty() && !aDataSource.isEmpty();
}

namespace qel {

namespace {

// The form shown to the user in the SQLite and Access error messages.
const QString kSQLiteForm = QStringLiteral("Provider=SQLite;Data Source=<file>");

// An ODBC value in braces when it holds anything that would end or split it.
QString OdbcValue(const QString& aValue) {
    static const QString special = QStringLiteral(";{}=");
    // Outer whitespace, or any of ; { } =, needs braces; inside them only } is doubled, so a}b
    // becomes {a}}b}.
    bool needsBraces = aValue != aValue.trimmed();
    for (QChar c : aValue) {
        needsBraces = needsBraces || special.contains(c);
    }
    if (!needsBraces) {
        return aValue;
    }
    QString doubled = aValue;
    doubled.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + doubled + u'}';
}

// When this FreeTDS ODBC library file is missing, FreeTdsDriver passes the driver name FreeTDS
// instead, for the ODBC driver manager to resolve.
const QString kFreeTdsLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

QString FreeTdsDriver() {
    return QFileInfo::exists(kFreeTdsLibrary) ? kFreeTdsLibrary : QStringLiteral("FreeTDS");
}

bool IsSqlServerProvider(const QString& aProvider) {
    // The match is by prefix and ignores case, so versioned names such as SQLNCLI11 are accepted.
    for (const char* known : {"SQLOLEDB", "SQLNCLI", "MSOLEDBSQL"}) {
        if (aProvider.startsWith(QLatin1String(known), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QtConnectionTarget ResolveConnectionString(const QString& aConnectionString, int aTimeoutSeconds) {
    QtConnectionTarget target;
    QString provider, dataSource, catalog, userName, password;
    bool trusted = false;
    // The parse result is ignored; each provider branch checks the parts it needs.
    ParseConnectionString(aConnectionString, provider, dataSource, catalog, userName, password,
                          trusted);
    // A negative timeout is clamped to 0.
    const int timeout = std::max(0, aTimeoutSeconds);
    if (provider.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) {
        if (dataSource.isEmpty()) {
            target.Error = QStringLiteral("No database file given: use ") + kSQLiteForm;
            return target;
        }
        target.Driver = QStringLiteral("QSQLITE");
        // A relative file is the settings' and lies beside the program, whatever the working
        // folder; SQLite's own names (":memory:", "file:" URIs) stay as they are.
        const bool sqliteName = dataSource.startsWith(u':') ||
                                dataSource.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
        target.DatabaseName = sqliteName ? dataSource : ProgramRelativePath(dataSource);
        // The busy timeout is in milliseconds, so 30 seconds gives 30000. The multiplication is
        // done in 64 bits, so large second counts cannot overflow int.
        target.Options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(int64_t{timeout} * 1000);
        return target;
    }
    if (provider.startsWith(QStringLiteral("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive) ||
        provider.startsWith(QStringLiteral("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive)) {
        target.Error = QStringLiteral(
                           "Access databases (Provider=%1) cannot be opened on this platform. "
                           "Use the SQLite file database instead: ")
                           .arg(provider) +
                       kSQLiteForm;
        return target;
    }
    // The ODBC login timeout stays in seconds.
    const QString odbcOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout);
    if (IsSqlServerProvider(provider)) {
        // Trusted security is refused only without a user name; with a user name, the SQL Server
        // login is used and the trusted flag is ignored.
        if (userName.isEmpty() && trusted) {
            target.Error = QStringLiteral(
                "Integrated security (SSPI) is not available on this platform: give a SQL Server "
                "login with User ID and Password");
            return target;
        }
        if (dataSource.isEmpty()) {
            target.Error = QStringLiteral("No server given (Data Source)");
            return target;
        }
        // Example: tcp:. loses its prefix to become ".", which is then mapped to localhost.
        QString server = dataSource;
        if (server.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive)) {
            server.remove(0, 4);
        }
        if (server == u'.' || server.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0) {
            server = QStringLiteral("localhost");
        }
        // Example: server srv, catalog db, user u and password p;q give
        // DRIVER=<driver>;SERVER=srv;DATABASE=db;UID=u;PWD={p;q};ClientCharset=UTF-8. PWD is
        // written, possibly empty, whenever a user is given.
        QStringList entries;
        entries << QStringLiteral("DRIVER=") + OdbcValue(FreeTdsDriver())
                << QStringLiteral("SERVER=") + OdbcValue(server);
        if (!catalog.isEmpty()) {
            entries << QStringLiteral("DATABASE=") + OdbcValue(catalog);
        }
        if (!userName.isEmpty()) {
            entries << QStringLiteral("UID=") + OdbcValue(userName)
                    << QStringLiteral("PWD=") + OdbcValue(password);
        }
        entries << QStringLiteral("ClientCharset=UTF-8");
        target.Driver = QStringLiteral("QODBC");
        target.DatabaseName = entries.join(u';');
        target.Options = odbcOptions;
        return target;
    }
    if (provider.compare(QStringLiteral("MSDASQL"), Qt::CaseInsensitive) == 0) {
        // Extended Properties must be quoted in the outer string, since it holds ";" and "=", so
        // it is dequoted here.
        QString odbc = DequoteConnectionValue(
            GetConnectionStringValue(QStringLiteral("Extended Properties"), aConnectionString));
        if (odbc.isEmpty()) {
            QStringList entries;
            // Otherwise every entry except Provider and Persist Security Info is passed on as
            // split, with any quotes kept.
            for (const auto& [key, value] : SplitConnectionString(aConnectionString)) {
                if (key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) != 0 &&
                    key.compare(QStringLiteral("Persist Security Info"), Qt::CaseInsensitive) !=
                        0) {
                    entries << key + u'=' + value;
                }
            }
            odbc = entries.join(u';');
        }
        if (odbc.isEmpty()) {
            target.Error = QStringLiteral("The ODBC connection string is empty");
            return target;
        }
        target.Driver = QStringLiteral("QODBC");
        target.DatabaseName = odbc;
        target.Options = odbcOptions;
        return target;
    }
    // Reached for an empty provider and for any provider that no branch above recognises.
    target.Error =
        provider.isEmpty()
            ? QStringLiteral("The connection string names no provider")
            : QStringLiteral("The database provider '%1' is not supported").arg(provider);
    return target;
}

// This requires the library file itself; the FreeTDS name fallback used by FreeTdsDriver does not
// count here.
bool SqlServerDriversInstalled() {
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")) &&
           QFileInfo::exists(kFreeTdsLibrary);
}

}  // namespace qel
