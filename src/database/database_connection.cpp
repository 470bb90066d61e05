#include "database/database_connection.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <cstring>

#include "database/connection_string.h"
#include "database/sqlite_text_rules.h"
#include "platform/ini_file.h"

namespace qel {

size_t NameIndex::HashOf(const QString& aName) {
    // Folded as QString::compare without case folds; characters that fold to none of ASCII
    // hash alike, and their names are told apart by the full comparison.
    size_t hash = 14695981039346656037ULL;
    for (const QChar c : aName) {
        char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit + (u'a' - u'A'));
        } else if (unit >= 0x80) {
            const char16_t folded = c.toCaseFolded().unicode();
            unit = folded < 0x80 ? folded : 0x80;
        }
        hash = (hash ^ unit) * 1099511628211ULL;
    }
    return hash;
}

void NameIndex::Add(const QString& aName, int anIndex) {
    // A name equal to one already present, ignoring case, is ignored. Add("ID", 0) then Add("id",
    // 1) leaves "id" finding 0.
    if (Find(aName) < 0) {
        FEntries.push_back({HashOf(aName), anIndex, aName});
    }
}

int NameIndex::Find(const QString& aName) const {
    int hint = -1;
    return Find(aName, hint);
}

// Three steps, cheapest first: the entry at aHint compared exactly, then every entry exactly, then
// hash plus SameName. aHint receives the entry's position, not its Index, for the next call; a
// negative or out-of-range hint is skipped.
int NameIndex::Find(const QString& aName, int& aHint) const {
    // Names are nearly always asked for as they were added; no two entries are the same
    // without regard to case, so an exact match is the one.
    const auto exact = [&aName](const Entry& anEntry) {
        // Empty names match by size alone.
        return anEntry.Name.size() == aName.size() &&
               (aName.isEmpty() ||
                std::memcmp(anEntry.Name.constData(), aName.constData(),
                            static_cast<size_t>(aName.size()) * sizeof(QChar)) == 0);
    };
    const auto hinted = static_cast<size_t>(aHint);
    if (aHint >= 0 && hinted < FEntries.size() && exact(FEntries[hinted])) {
        return FEntries[hinted].Index;
    }
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (exact(FEntries[i])) {
            aHint = static_cast<int>(i);
            return FEntries[i].Index;
        }
    }
    const size_t hash = HashOf(aName);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Hash == hash && SameName(FEntries[i].Name, aName)) {
            aHint = static_cast<int>(i);
            return FEntries[i].Index;
        }
    }
    return -1;
}

// Maps each name to its position in Columns. It must run again after Columns change, or Find
// answers from the old positions.
void TableInfo::Index() {
    Names.Clear();
    for (size_t i = 0; i < Columns.size(); ++i) {
        Names.Add(Columns[i].Name, static_cast<int>(i));
    }
}

const TableColumn* TableInfo::Find(const QString& aName) const {
    // With the index built, or with no columns at all, the index answers. A list filled without
    // Index() is scanned with SameName instead.
    if (Names.Size() > 0 || Columns.empty()) {
        const int index = Names.Find(aName);
        return index < 0 ? nullptr : &Columns[static_cast<size_t>(index)];
    }
    for (const TableColumn& column : Columns) {
        if (SameName(column.Name, aName)) {
            return &column;
        }
    }
    return nullptr;
}

// True when aValue may stay bound in place of aBound: same type, same null flag and, for the
// listed types, the same held value. Any other type counts as different and is always bound again.
bool SameBinding(const QVariant& aBound, const QVariant& aValue) {
    // Read inline: each value of each statement comes here. The types below hold no pointer,
    // so the null flag is all isNull() would look at.
    const QVariant::Private& boundData = aBound.data_ptr();
    const QVariant::Private& valueData = aValue.data_ptr();
    if (boundData.type() != valueData.type() || boundData.is_null != valueData.is_null) {
        return false;
    }
    // The types are the same: the values are compared as they are held.
    switch (boundData.typeId()) {
        case QMetaType::LongLong:
            return *static_cast<const qlonglong*>(aBound.constData()) ==
                   *static_cast<const qlonglong*>(aValue.constData());
        case QMetaType::Int:
            return *static_cast<const int*>(aBound.constData()) ==
                   *static_cast<const int*>(aValue.constData());
        case QMetaType::Bool:
            return *static_cast<const bool*>(aBound.constData()) ==
                   *static_cast<const bool*>(aValue.constData());
        case QMetaType::Double:
            // Bit for bit: 0 and -0 are equal numbers but not the same value to store.
            return std::memcmp(aBound.constData(), aValue.constData(), sizeof(double)) == 0;
        case QMetaType::QString: {
            // A null text binds NULL, an empty one ''.
            const auto* bound = static_cast<const QString*>(aBound.constData());
            const auto* value = static_cast<const QString*>(aValue.constData());
            return bound->isNull() == value->isNull() && *bound == *value;
        }
        case QMetaType::QByteArray: {
            const auto* bound = static_cast<const QByteArray*>(aBound.constData());
            const auto* value = static_cast<const QByteArray*>(aValue.constData());
            return bound->isNull() == value->isNull() && *bound == *value;
        }
        default:
            return false;
    }
}

namespace {

const QString kAccessProvider = QStringLiteral("Microsoft.ACE.OLEDB.12.0");
const QString kSQLiteProvider = QStringLiteral("SQLite");

// The atomic counter keeps names unique across threads; the first object gets "qel-db-1".
QString NewQtConnectionName() {
    static std::atomic<uint64_t> counter{0};
    return QStringLiteral("qel-db-%1").arg(++counter);
}

// Qt keeps its connections in a static registry of its own, which goes at program exit. A guard
// made right after the registry's first use goes just before it: a connection that is freed
// later (by a static object of its own) leaves the registry alone.
std::atomic<bool> gQtRegistryGone{false};

struct QtRegistryGuard {
    ~QtRegistryGuard() { gQtRegistryGone = true; }
};

// Called after each addDatabase; only the first call constructs the guard, which sets the flag the
// connection destructor checks.
void NoteQtRegistryInUse() {
    static QtRegistryGuard guard;
}

// The driver's own text wins; a blank one gives aFallback.
QString ProviderMessage(const QSqlError& anError, const QString& aFallback) {
    const QString text = anError.text().trimmed();
    return text.isEmpty() ? aFallback : text;
}

// Limit for each per-text memory and for the layout cache.
constexpr qsizetype kMemoryLimit = 256;

// Keeps what a function of a statement's text gave for it. The texts of a program are few; the
// memory is dropped whole when they are not.
template <class T, class F>
T Remembered(QHash<QString, T>& aMemory, const QString& aSql, F&& aWork) {
    auto found = aMemory.constFind(aSql);
    if (found != aMemory.constEnd()) {
        return found.value();
    }
    // A full memory is cleared whole, not trimmed: the 257th distinct text empties it and starts
    // over with one entry.
    if (aMemory.size() >= kMemoryLimit) {
        aMemory.clear();
    }
    return aMemory.insert(aSql, aWork(aSql)).value();
}

}  // namespace

// Chooses by substring in the order below, so the first match wins. Only char types keep a size,
// taken from the first number in parentheses. Examples: "nvarchar(40)" is String 40,
// "varchar(max)" String 0, "decimal(10,2)" Float 0, "bigint" Integer, and an empty type (a SQLite
// column without a type) Blob.
FieldKind KindOfDeclaredType(const QString& aType, int& aSize) {
    const QString type = aType.toLower();
    aSize = 0;
    const qsizetype open = type.indexOf(u'(');
    if (open >= 0) {
        bool ok = false;
        const int size = type.mid(open + 1, type.indexOf(u')', open) - open - 1)
                             .section(u',', 0, 0)
                             .trimmed()
                             .toInt(&ok);
        if (ok && size > 0) {
            aSize = size;
        }
    }
    if (type.contains(QStringLiteral("char"))) {
        return FieldKind::String;
    }
    aSize = 0;
    if (type.contains(QStringLiteral("bit")) || type.contains(QStringLiteral("bool"))) {
        return FieldKind::Boolean;
    }
    if (type.contains(QStringLiteral("money"))) {
        return FieldKind::Currency;
    }
    if (type.contains(QStringLiteral("date")) || type.contains(QStringLiteral("time"))) {
        return FieldKind::DateTime;
    }
    if (type.contains(QStringLiteral("int"))) {
        return FieldKind::Integer;
    }
    if (type.contains(QStringLiteral("text")) || type.contains(QStringLiteral("clob")) ||
        type.contains(QStringLiteral("uniqueidentifier")) || type.contains(QStringLiteral("xml"))) {
        return FieldKind::String;
    }
    if (type.isEmpty() || type.contains(QStringLiteral("blob")) ||
        type.contains(QStringLiteral("binary")) || type.contains(QStringLiteral("image"))) {
        return FieldKind::Blob;
    }
    if (type.contains(QStringLiteral("real")) || type.contains(QStringLiteral("floa")) ||
        type.contains(QStringLiteral("doub")) || type.contains(QStringLiteral("numeric")) ||
        type.contains(QStringLiteral("decimal"))) {
        return FieldKind::Float;
    }
    return FieldKind::Other;
}

FieldKind KindOfMetaType(QMetaType aType) {
    // Maps a type reported by the driver; any type not listed gives Other.
    switch (aType.id()) {
        case QMetaType::QString:
        case QMetaType::QChar:
            return FieldKind::String;
        case QMetaType::Bool:
            return FieldKind::Boolean;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return FieldKind::Integer;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldKind::Float;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
        case QMetaType::QTime:
            return FieldKind::DateTime;
        case QMetaType::QByteArray:
            return FieldKind::Blob;
        default:
            return FieldKind::Other;
    }
}

}  // namespace qel

// The Qt connection is registered only when SetUpQtConnection first runs, not here.
TqelDatabaseConnection::TqelDatabaseConnection(TqelDatabase* aDatabase)
    : FDatabase(aDatabase), FQtName(qel::NewQtConnectionName()) {}

TqelDatabaseConnection::~TqelDatabaseConnection() {
    // Once Qt's registry is gone only the cached queries are dropped, and the registry is not
    // touched.
    if (qel::gQtRegistryGone) {
        // Qt has closed its drivers and finalised their statements already.
        FStatements.clear();
        return;
    }
    try {
        RemoveQtConnection();
    } catch (...) {
        // Nothing may leave a destructor; the Qt connection is gone either way.
    }
}

QSqlDatabase TqelDatabaseConnection::Connection() const {
    // From any other thread than the one that set it up this gives an invalid handle, so Active()
    // is false there. The false argument keeps the lookup from opening the connection.
    if (FQtDriver.isEmpty() || FQtThread != QThread::currentThread()) {
        return QSqlDatabase();
    }
    return QSqlDatabase::database(FQtName, false);
}

bool TqelDatabaseConnection::Active() const {
    return Connection().isOpen();
}

void TqelDatabaseConnection::setActive(bool aValue) {
    if (aValue) {
        const QString connectionString = ConnectionString();
        // An open connection made with a string other than the current one is closed and opened
        // again. The state turns connected only after OpenQtConnection returns, since it raises on
        // failure.
        if (Active() && FOpenedConnectionString != connectionString) {
            setActive(false);
        }
        if (!Active()) {
            OpenQtConnection(connectionString);
            setConnectionState(idbcsConnected);
        }
    } else if (Active()) {
        // The held change is dropped unsent, and the prepared queries go before the close. The
        // table and layout caches are cleared because the next open may reach another database.
        ForgetHeldChange();
        DropStatements();
        Connection().close();
        // The server rolled the transaction back; its owner still has to end it.
        FTransactionLost = FInTransaction;
        FTables.clear();
        FLayouts.clear();
        setConnectionState(idbcsDisconnected);
    }
}

void TqelDatabaseConnection::SetUpQtConnection(const QString& aDriver) {
    // The same driver on the same thread keeps the registered connection; a new driver or thread
    // replaces it. The guard is noted after addDatabase, so it is built after Qt's registry.
    if (FQtDriver == aDriver && FQtThread == QThread::currentThread()) {
        return;
    }
    RemoveQtConnection();
    QSqlDatabase::addDatabase(aDriver, FQtName);
    qel::NoteQtRegistryInUse();
    FQtDriver = aDriver;
    FQtThread = QThread::currentThread();
}

void TqelDatabaseConnection::RemoveQtConnection() {
    // Cached queries are dropped before the name is removed, because they still use the
    // connection.
    DropStatements();
    if (FQtDriver.isEmpty()) {
        return;
    }
    // Only the thread that set the connection up may touch it; elsewhere the driver closes
    // itself when it goes.
    if (FQtThread == QThread::currentThread()) {
        QSqlDatabase db = QSqlDatabase::database(FQtName, false);
        if (db.isOpen()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(FQtName);
    FQtDriver.clear();
    FQtThread = nullptr;
}

void TqelDatabaseConnection::OpenQtConnection(const QString& aConnectionString) {
    // Raises before any Qt call when the target carries an error, and again when opening fails. On
    // success every cache is reset and the dialect is read from the driver.
    const qel::QtConnectionTarget target =
        qel::ResolveConnectionString(aConnectionString, FConnectionTimeout);
    if (!target.Error.isEmpty()) {
        throw EProviderError(target.Error);
    }
    SetUpQtConnection(target.Driver);
    QSqlDatabase db = Connection();
    db.setDatabaseName(target.DatabaseName);
    db.setConnectOptions(target.Options);
    if (!db.open()) {
        throw EProviderError(
            qel::ProviderMessage(db.lastError(), QStringLiteral("Could not open the database")));
    }
    FOpenedConnectionString = aConnectionString;
    FTables.clear();
    FLayouts.clear();
    DropStatements();
    if (db.driver()->dbmsType() == QSqlDriver::SQLite) {
        FDialect = qel::SqlDialect::SQLite;
    } else if (db.driver()->dbmsType() == QSqlDriver::MSSqlServer ||
               db.driver()->dbmsType() == QSqlDriver::Sybase) {
        FDialect = qel::SqlDialect::SqlServer;
    } else {
        // An ODBC driver that does not say what it serves: SQLite answers this, others do not.
        QSqlQuery probe(db);
        // Any failure of the probe counts as SQL Server.
        FDialect = probe.exec(QStringLiteral("select sqlite_version()"))
                       ? qel::SqlDialect::SQLite
                       : qel::SqlDialect::SqlServer;
    }
    if (FDialect == qel::SqlDialect::SQLite) {
        SetUpSQLite(db);
    }
}

void TqelDatabaseConnection::SetUpSQLite(QSqlDatabase& aDb) {
    // Write-ahead logging syncs once per commit instead of several times and lets readers go on
    // while one connection writes; FULL keeps every commit durable. The mode stays in the file,
    // so a file made before is converted on its first open here, rows and all. A file that
    // cannot take it (read-only, in memory) keeps its own mode.
    QSqlQuery pragma(aDb);
    pragma.exec(QStringLiteral("pragma busy_timeout = %1").arg(int64_t{FConnectionTimeout} * 1000));
    pragma.exec(QStringLiteral("pragma journal_mode = wal"));
    pragma.exec(QStringLiteral("pragma synchronous = full"));
    pragma.finish();
    // Before the schema is read or written: its text columns and indexes follow these rules.
    try {
        qel::InstallCaseFoldingRules(aDb);
    } catch (...) {
        // The connection is closed when the rules cannot be installed, so it is never left open
        // without them.
        aDb.close();
        throw;
    }
}

bool TqelDatabaseConnection::NativeSQLite() const {
    const QSqlDatabase db = Connection();
    // True only for Qt's own SQLite driver. SQLite reached through ODBC has the SQLite dialect but
    // not this.
    return db.isOpen() && db.driver()->dbmsType() == QSqlDriver::SQLite;
}

void TqelDatabaseConnection::StartTransaction() {
    QSqlDatabase db = Connection();
    // The count rises before the begin can fail, so every attempt gets a new number and a sequence
    // held in an earlier transaction never matches. Any held change is forgotten too.
    ++FTransactionCount;
    ForgetHeldChange();
    if (NativeSQLite()) {
        // The writer's lock from the start: a transaction that reads first and writes later
        // would fail at once when another connection wrote in between. (ODBC keeps its own
        // transactions, so only Qt's own SQLite driver is told so.)
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("begin immediate"))) {
            throw EProviderError(qel::ProviderMessage(
                begin.lastError(), QStringLiteral("Could not start a transaction")));
        }
        FInTransaction = true;
        return;
    }
    if (!db.transaction()) {
        throw EProviderError(
            qel::ProviderMessage(db.lastError(), QStringLiteral("Could not start a transaction")));
    }
    FInTransaction = true;
}

void TqelDatabaseConnection::Commit() {
    // A lost transaction cannot commit. Both flags are cleared so the owner can start over, and
    // the commit raises.
    if (FTransactionLost) {
        FTransactionLost = false;
        FInTransaction = false;
        throw EProviderError(QStringLiteral(
            "Could not commit: the connection closed inside the transaction, which is lost"));
    }
    // A failure here fails the commit: the transaction stays open for its owner to roll back.
    SendHeldChange();
    QSqlDatabase db = Connection();
    if (!db.commit()) {
        throw EProviderError(
            qel::ProviderMessage(db.lastError(), QStringLiteral("Could not commit")));
    }
    FInTransaction = false;
}

void TqelDatabaseConnection::Rollback() {
    // The flag is cleared and the held change dropped before anything can fail. After a lost
    // transaction the server has already rolled back, so only the mark is reset.
    FInTransaction = false;
    ForgetHeldChange();
    if (FTransactionLost) {
        FTransactionLost = false;
        return;
    }
    QSqlDatabase db = Connection();
    if (!db.rollback()) {
        throw EProviderError(
            qel::ProviderMessage(db.lastError(), QStringLiteral("Could not roll back")));
    }
}

TADOServerType TqelDatabaseConnection::StrToServerType(const QString& aValue) {
    // Names match without regard to case; anything else, an empty value included, gives adostNone.
    for (TADOServerType type : {adostNone, adostSQLServer, adostMSAccess, adostOLEDB}) {
        if (ServerTypeToStr(type).compare(aValue, Qt::CaseInsensitive) == 0) {
            return type;
        }
    }
    // Not a server type: nothing chosen.
    return adostNone;
}

QString TqelDatabaseConnection::ServerTypeToStr(TADOServerType aValue) {
    switch (aValue) {
        case adostNone:
            return QStringLiteral("None");
        case adostSQLServer:
            return QStringLiteral("SQLServer");
        case adostMSAccess:
            return QStringLiteral("MSAccess");
        case adostOLEDB:
            return QStringLiteral("OLEDB");
    }
    return {};
}

void TqelDatabaseConnection::setConnectionState(TqelDBConnectionState aValue) {
    FConnectionState = aValue;
    if (OnConnectionStateChanged) {
        OnConnectionStateChanged(aValue);
    }
}

void TqelDatabaseConnection::Invalidate() {
    // Emptying the cached string also closes the connection, through setConnectionString.
    setConnectionString(QString());
}

QString TqelDatabaseConnection::ConnectionString() {
    // The string is built on first use and kept until Invalidate. Parts are assembled when a
    // provider is set or no server name exists. A server name with no provider is a whole string,
    // as TqelDatabase::Initialize passes it: it becomes the string, and its parts are parsed back
    // into the fields. Those fields are set directly, because the setters would call Invalidate
    // and empty the string just taken.
    if (FFConnectionString.isEmpty()) {
        if (!FProvider.isEmpty() || FServerName.isEmpty()) {
            FFConnectionString = BuildConnectionString(FProvider, FServerName, FDatabaseName,
                                                       FUserName, FPassword, FTrusted);
        } else {
            // The server name holds a whole connection string: take it and read the parts back.
            FFConnectionString = FServerName;
            FDatabaseName.clear();
            FUserName.clear();
            FPassword.clear();
            FServerName.clear();
            FProvider.clear();
            ParseConnectionString(FFConnectionString, FProvider, FServerName, FDatabaseName,
                                  FUserName, FPassword, FTrusted);
        }
    }
    return FFConnectionString;
}

void TqelDatabaseConnection::setConnectionString(const QString& aValue) {
    setActive(false);
    FFConnectionString = aValue;
}

QString TqelDatabaseConnection::Catalogus() const {
    // Reads the cached string as it stands, so this is empty until ConnectionString() has run
    // since the last Invalidate. "Data Source=srv;Initial Catalog=db" gives "srv:db"; a string
    // without a catalog gives just "srv". Quoted values keep their quotes.
    const QString source =
        GetConnectionStringValue(QStringLiteral("Data Source"), FFConnectionString);
    const QString catalog =
        GetConnectionStringValue(QStringLiteral("Initial Catalog"), FFConnectionString);
    return catalog.isEmpty() ? source : source + u':' + catalog;
}

TADOServerType TqelDatabaseConnection::ServerType() {
    // An OLEDB type is resolved on the first call and stored, without Invalidate. The Access
    // provider (exact match) and SQLite (any case) count as the file database; every other
    // provider, an empty one included, counts as SQL Server.
    if (FServerType == adostOLEDB) {
        const bool file = FProvider == qel::kAccessProvider ||
                          FProvider.compare(qel::kSQLiteProvider, Qt::CaseInsensitive) == 0;
        FServerType = file ? adostMSAccess : adostSQLServer;
    }
    return FServerType;
}

void TqelDatabaseConnection::setServerType(TADOServerType aValue) {
    if (aValue == FServerType) {
        return;
    }
    FServerType = aValue;
    // SQL Server and the file database also pick their provider, while OLEDB and None keep the
    // current one; any change of type invalidates.
    if (aValue == adostSQLServer) {
        setProvider(QStringLiteral("SQLOLEDB"));
    } else if (aValue == adostMSAccess) {
        // The file database of this platform.
        setProvider(qel::kSQLiteProvider);
    }
    Invalidate();
}

void TqelDatabaseConnection::setProvider(const QString& aValue) {
    if (aValue != FProvider) {
        FProvider = aValue;
        Invalidate();
    }
}

void TqelDatabaseConnection::setServerName(const QString& aValue) {
    if (aValue == FServerName) {
        return;
    }
    FServerName = aValue;
    const bool wholeString = FServerType == adostOLEDB && FProvider.isEmpty();
    // A file database names a file, not a host.
    const bool fileDatabase = FServerType == adostMSAccess;
    bool dotted = true;
    for (QChar c : aValue) {
        dotted = dotted && (c == u'.' || (c >= u'0' && c <= u'9'));
    }
    if (!wholeString && !fileDatabase && !dotted) {
        const QHostInfo host = QHostInfo::fromName(aValue);
        for (const QHostAddress& address : host.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                FServerName = address.toString();
                break;
            }
        }
    }
    Invalidate();
}

void TqelDatabaseConnection::setDatabaseName(const QString& aValue) {
    // Each setter invalidates, and so closes the connection, only when the value actually changes.
    if (aValue != FDatabaseName) {
        FDatabaseName = aValue;
        Invalidate();
    }
}

void TqelDatabaseConnection::setUserName(const QString& aValue) {
    if (aValue != FUserName) {
        FUserName = aValue;
        Invalidate();
    }
}

void TqelDatabaseConnection::setPassword(const QString& aValue) {
    if (aValue != FPassword) {
        FPassword = aValue;
        Invalidate();
    }
}

void TqelDatabaseConnection::setTrusted(bool aValue) {
    if (aValue != FTrusted) {
        FTrusted = aValue;
        Invalidate();
    }
}

void TqelDatabaseConnection::ReadDatabaseSettings(const QString& anIniFileName,
                                                  const QString& aSection) {
    // The type is read first, with the current type as default, because setServerType may pick a
    // provider that the PROVIDER key then overrides. The section name is kept for the messages of
    // CheckSettings. Only SQL Server reads the login keys; the file database reads just its file
    // name.
    const qel::IniFile ini(anIniFileName);
    FSectionName = aSection;
    setServerType(StrToServerType(
        ini.ReadString(aSection, QStringLiteral("SERVERTYPE"), ServerTypeToStr(FServerType))));
    setProvider(ini.ReadString(aSection, QStringLiteral("PROVIDER"), FProvider));
    switch (FServerType) {
        case adostSQLServer:
            setServerName(ini.ReadString(aSection, QStringLiteral("SERVERNAME"), FServerName));
            setDatabaseName(
                ini.ReadString(aSection, QStringLiteral("DATABASENAME"), FDatabaseName));
            setUserName(ini.ReadString(aSection, QStringLiteral("USERNAME"), FUserName));
            setPassword(ini.ReadString(aSection, QStringLiteral("PASSWORD"), FPassword));
            break;
        case adostMSAccess:
            setServerName(ini.ReadString(aSection, QStringLiteral("SERVERNAME"), FServerName));
            break;
        default:
            break;
    }
}

int TqelDatabaseConnection::CheckSettings(QString& sError) {
    // Codes: 0 connected, 1 no server name, 2 SQL Server without a database name, 4 connecting
    // raised an Exception, 3 not open without any error. Server "srv" and database "db" give
    // "Could not connect to database [\\srv\db], reason unknown".
    sError.clear();
    if (FServerName.isEmpty()) {
        sError = QStringLiteral("Servername is not specified. Check section '") + FSectionName +
                 QStringLiteral("' key 'SERVERNAME'");
        return 1;
    }
    if (FServerType == adostSQLServer && FDatabaseName.isEmpty()) {
        sError = QStringLiteral("Databasename is not specified. Check section '") + FSectionName +
                 QStringLiteral("' key 'DATABASENAME'");
        return 2;
    }
    const QString target =
        QStringLiteral("Could not connect to database [\\\\") + FServerName + u'\\' + FDatabaseName;
    try {
        Connect();
    } catch (const Exception& e) {
        sError = target + QStringLiteral("], ") + e.Message();
        return 4;
    }
    if (!Active()) {
        sError = target + QStringLiteral("], reason unknown");
        return 3;
    }
    return 0;
}

QSqlQuery TqelDatabaseConnection::Execute(const QString& aSql,
                                          const std::vector<qel::BoundValue>& aValues) {
    // A lost transaction refuses every statement until it is ended.
    CheckTransactionNotLost();
    if (!Active()) {
        Connect();
    }
    const qel::PreparedStatement statement = Translated(aSql);
    // The held change goes out before this statement's values are gathered: sending runs Execute
    // itself, which refills FStatementValues. It also lands before this statement reads or writes
    // the table.
    if (FHeldSend && NamesHeldTable(statement.Text)) {
        SendHeldChange();
    }
    ++FStatementCount;
    FStatementValues.clear();
    // Values follow the statement's parameter order: the same position first, then a scan by name.
    // An unmatched name binds a null QVariant, and unused values are ignored; for ":A ... :B" with
    // values {B, A}, both are found by the scan.
    for (qsizetype i = 0; i < statement.ParamNames.size(); ++i) {
        const QString& name = statement.ParamNames[i];
        // Callers pass the values in the statement's order: look there first.
        const auto place = static_cast<size_t>(i);
        if (place < aValues.size() && qel::SameName(aValues[place].Name, name)) {
            FStatementValues << aValues[place].Value;
            continue;
        }
        QVariant value;
        for (const qel::BoundValue& bound : aValues) {
            if (qel::SameName(bound.Name, name)) {
                value = bound.Value;
                break;
            }
        }
        FStatementValues << value;
    }
    if (OnStatement) {
        OnStatement(statement.Text);
        // The hook may close the connection, so the loss check runs again.
        CheckTransactionNotLost();
    }
    CachedStatement& prepared = PreparedQuery(statement.Text);
    // This copy shares the cached query's result, so binding it binds the cached query.
    QSqlQuery query = prepared.Query;
    // Only values that differ from what the prepared query holds are bound again. A freshly
    // prepared query holds none, so all of its values are bound.
    for (qsizetype i = 0; i < FStatementValues.size(); ++i) {
        if (i >= prepared.Bound.size() ||
            !qel::SameBinding(prepared.Bound[i], FStatementValues[i])) {
            query.bindValue(static_cast<int>(i), FStatementValues[i]);
        }
    }
    // The list the statement had goes back for the next statement's values, room and all.
    prepared.Bound.swap(FStatementValues);
    // A failure raises with the driver's message; the values stay recorded as bound.
    if (!query.exec()) {
        throw EProviderError(
            qel::ProviderMessage(query.lastError(), QStringLiteral("The statement failed")));
    }
    return query;
}

void TqelDatabaseConnection::HoldChange(const QString& aTable, std::function<void()> aSend) {
    // Another table empties the remembered name tests, which answered for the old table. The new
    // send replaces any earlier one, which is never run.
    if (aTable.compare(FHeldTable, Qt::CaseInsensitive) != 0) {
        FHeldTable = aTable;
        FNamesHeldTable.clear();
    }
    FHeldSend = std::move(aSend);
}

void TqelDatabaseConnection::SendHeldChange() {
    // The send is taken out before it runs, so its own statement, which names the held table, does
    // not trigger it again.
    if (const std::function<void()> send = std::exchange(FHeldSend, nullptr)) {
        send();
    }
}

void TqelDatabaseConnection::ForgetHeldChange() {
    FHeldSend = nullptr;
}

bool TqelDatabaseConnection::NamesHeldTable(const QString& aSql) {
    // Any text that contains the table name, in any case, counts; the answer is remembered per
    // text.
    return qel::Remembered(FNamesHeldTable, aSql, [this](const QString& aText) {
        return aText.contains(FHeldTable, Qt::CaseInsensitive);
    });
}

void TqelDatabaseConnection::CheckTransactionNotLost() const {
    if (FTransactionLost) {
        throw EProviderError(
            QStringLiteral("The connection closed inside a transaction, which is lost"));
    }
}

qel::PreparedStatement TqelDatabaseConnection::Translated(const QString& aSql) {
    // The very text of the last statement again (a query's insert, row after row) is not
    // hashed again: sharing its data, it cannot have changed.
    if (aSql.isSharedWith(FLastSql) && aSql.constData() == FLastSql.constData() &&
        aSql.size() == FLastSql.size()) {
        return FLastTranslation;
    }
    // Translations depend on the dialect and are dropped together with the prepared queries, so
    // opening with another dialect translates anew.
    FLastTranslation = qel::Remembered(FTranslations, aSql, [this](const QString& aText) {
        return qel::PrepareStatement(aText, FDialect);
    });
    FLastSql = aSql;
    return FLastTranslation;
}

QStringList TqelDatabaseConnection::ParamNamesOf(const QString& aSql) {
    return qel::Remembered(FParamNames, aSql, qel::ParseParamNames);
}

qel::SelectTable TqelDatabaseConnection::SelectTableOf(const QString& aSql) {
    return qel::Remembered(FSelectTables, aSql, qel::FindSelectTable);
}

TqelDatabaseConnection::CachedStatement& TqelDatabaseConnection::PreparedQuery(
    const QString& aText) {
    // A cached query is reused unless it is a select that is still being read. In that case a new
    // query is prepared under the same text, replacing the entry while the reader keeps its own
    // copy. When a new text meets a full cache, the least recently used entry goes, found by a
    // linear scan of LastUse.
    auto found = FStatements.find(aText);
    // A select still being read by someone is left to that reader.
    if (found != FStatements.end() && !(found->Query.isActive() && found->Query.isSelect())) {
        found->LastUse = ++FStatementUse;
        return found.value();
    }
    QSqlQuery query(Connection());
    query.setForwardOnly(true);
    if (!query.prepare(aText)) {
        throw EProviderError(
            qel::ProviderMessage(query.lastError(), QStringLiteral("The statement was refused")));
    }
    ++FPrepareCount;
    if (found == FStatements.end() && FStatements.size() >= kStatementCacheSize) {
        auto oldest = FStatements.begin();
        for (auto it = FStatements.begin(); it != FStatements.end(); ++it) {
            if (it->LastUse < oldest->LastUse) {
                oldest = it;
            }
        }
        FStatements.erase(oldest);
    }
    return FStatements.insert(aText, {query, ++FStatementUse, {}}).value();
}

void TqelDatabaseConnection::DropStatements() {
    // Translations go with the prepared queries, because they belong to the dialect of the open
    // connection.
    FStatements.clear();
    FTranslations.clear();
    FLastSql.clear();
    FLastTranslation = {};
}

const qel::TableInfo& TqelDatabaseConnection::TableInfoOf(const QString& aSchema,
                                                          const QString& aTable) {
    // Each lowercased "schema.table" is read once and indexed; the cache lasts until the
    // connection opens or closes.
    const QString key = (aSchema + u'.' + aTable).toLower();
    auto found = FTables.find(key);
    if (found == FTables.end()) {
        found = FTables.insert(key, ReadTableInfo(aSchema, aTable));
        found->Index();
    }
    return found.value();
}

std::shared_ptr<const qel::ResultLayout> TqelDatabaseConnection::LayoutOf(
    const QString& aSql) const {
    // Gives a null pointer for a text that was never remembered.
    return FLayouts.value(aSql);
}

void TqelDatabaseConnection::RememberLayout(const QString& aSql,
                                            std::shared_ptr<const qel::ResultLayout> aLayout) {
    // Cleared whole at the same 256-entry limit as the per-text memories.
    if (FLayouts.size() >= qel::kMemoryLimit) {
        FLayouts.clear();
    }
    FLayouts.insert(aSql, std::move(aLayout));
}

qel::TableInfo TqelDatabaseConnection::ReadTableInfo(const QString& aSchema,
                                                     const QString& aTable) {
    qel::TableInfo info;
    QSqlDatabase db = Connection();
    // A closed connection gives no columns.
    if (!db.isOpen()) {
        return info;
    }
    if (FDialect == qel::SqlDialect::SQLite) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.prepare(QStringLiteral("select name, type, pk from pragma_table_info(?)"))) {
            query.addBindValue(aTable);
            if (query.exec()) {
                while (query.next()) {
                    qel::TableColumn column;
                    column.Name = query.value(0).toString();
                    column.Kind = qel::KindOfDeclaredType(query.value(1).toString(), column.Size);
                    column.Key = query.value(2).toInt() > 0;
                    info.Columns.push_back(column);
                }
            }
        }
        return info;
    }
    // Other dialects read the driver's record and primary index of "schema.table", or of the table
    // alone when there is no schema.
    const QString table = aSchema.isEmpty() ? aTable : aSchema + u'.' + aTable;
    const QSqlRecord record = db.record(table);
    const QSqlIndex key = db.primaryIndex(table);
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        qel::TableColumn column;
        column.Name = field.name();
        column.Kind = qel::KindOfMetaType(field.metaType());
        // Text without a limit (max, text) reports no size or a huge one.
        if (column.Kind == qel::FieldKind::String && field.length() > 0 && field.length() <= 8000) {
            column.Size = field.length();
        }
        column.Key = key.contains(field.name());
        info.Columns.push_back(column);
    }
    return info;
}
