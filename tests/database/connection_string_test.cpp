/*
 * Checks that connection strings and their parts convert both ways, and how a string maps to a Qt
 * SQL driver. BuildConnectionString writes a string from provider, data source, catalog, user,
 * password and trust flag, and ParseConnectionString reads those parts back through
 * out-parameters. ResolveConnectionString turns a string and a timeout in seconds into a
 * QtConnectionTarget holding a driver, database name and options, or else an Error. The resolve
 * test sets the executable folder through SetExecutableFolderForTests so relative SQLite files
 * resolve against a known folder, and resets it before the server cases.
 */
#include <gtest/gtest.h>

#include "database/connection_string.h"
#include "foundation/system/relative_paths.h"

namespace {

// Every out-parameter of ParseConnectionString plus its return value. Default strings are empty
// and both flags false, which is what a case expects for any part the text leaves out.
struct Parts {
    QString Provider, DataSource, Catalog, UserName, Password;
    bool Trusted = false;
    bool Result = false;
};

// Parses into a fresh Parts, so a field the parser does not set keeps its default and can be
// compared directly with the expected case.
Parts Parse(const QString& aConnectionString) {
    Parts parts;
    parts.Result =
        ParseConnectionString(aConnectionString, parts.Provider, parts.DataSource, parts.Catalog,
                              parts.UserName, parts.Password, parts.Trusted);
    return parts;
}

}  // namespace

// A trusted login writes Integrated Security=SSPI with no user, and the SQLite provider drops
// Initial Catalog. A password holding ; or a quote is wrapped in quotes with inner quotes doubled,
// so pa;ss"wd becomes "pa;ss""wd", and it switches Persist Security Info to True. Once a user is
// given, the trust flag is not written even when it is true.
TEST(ConnectionString, BuildsEachLoginForm) {
    const struct {
        const char* name;
        QString provider, source, catalog, user, password;
        bool trusted;
        QString expected;
    } cases[] = {
        {"trusted", "SQLOLEDB", "SRV", "DB", "", "", true,
         "Provider=SQLOLEDB;Integrated Security=SSPI;Persist Security Info=False;"
         "Initial Catalog=DB;Data Source=SRV"},
        {"file database leaves the catalog out", "SQLite", "/data/qel.db", "DB", "", "", false,
         "Provider=SQLite;Persist Security Info=False;Data Source=/data/qel.db"},
        {"password quoted with ; and doubled quotes", "SQLOLEDB", "SRV", "DB", "sa", "pa;ss\"wd",
         false,
         "Provider=SQLOLEDB;Password=\"pa;ss\"\"wd\";Persist Security Info=True;User ID=sa;"
         "Initial Catalog=DB;Data Source=SRV"},
        {"user without password", "SQLOLEDB", "SRV", "", "guest", "", true,
         "Provider=SQLOLEDB;Persist Security Info=False;User ID=guest;Data Source=SRV"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            BuildConnectionString(c.provider, c.source, c.catalog, c.user, c.password, c.trusted),
            c.expected)
            << c.name;
    }
}

// A provider like SQLOLEDB.1 is read without its .1, while a longer dotted provider stays whole. A
// quoted value is one piece even when it holds ; or key=value text, and doubled quotes fold to
// one. An unclosed quote keeps its quote and runs to the end. Result is false when Data Source is
// missing, yet the parts that were found are still returned.
TEST(ConnectionString, ParsesWhatTheSystemWrites) {
    const struct {
        const char* name;
        QString text;
        Parts expected;
    } cases[] = {
        {"versioned provider, quoted password with ; and quote",
         "Provider=SQLOLEDB.1;Password=\"pa;ss\"\"wd\";Persist Security Info=True;User ID=sa;"
         "Initial Catalog=DB;Data Source=SRV",
         {"SQLOLEDB", "SRV", "DB", "sa", "pa;ss\"wd", false, true}},
        {"password last",
         "Provider=SQLOLEDB;User ID=sa;Data Source=SRV;Password=\"x;y\"",
         {"SQLOLEDB", "SRV", "", "sa", "x;y", false, true}},
        {"password holding a key",
         "Provider=SQLOLEDB;Password=\"a;User ID=evil\";User ID=sa;Data Source=S",
         {"SQLOLEDB", "S", "", "sa", "a;User ID=evil", false, true}},
        {"empty user written as two quotes",
         "Provider=SQLOLEDB;User ID=\"\";Integrated Security=SSPI;Data Source=SRV",
         {"SQLOLEDB", "SRV", "", "", "", true, true}},
        {"Access provider stays whole, no catalog",
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\data\\qel.accdb",
         {"Microsoft.ACE.OLEDB.12.0", "C:\\data\\qel.accdb", "", "", "", false, true}},
        {"SQLite file",
         "Provider=SQLite;Persist Security Info=False;Data Source=/var/qel.db",
         {"SQLite", "/var/qel.db", "", "", "", false, true}},
        {"no data source",
         "Provider=SQLOLEDB;Initial Catalog=DB",
         {"SQLOLEDB", "", "DB", "", "", false, false}},
        {"unclosed quote runs to the end",
         "Provider=SQLite;Data Source=x;Password=\"ab;c",
         {"SQLite", "x", "", "", "\"ab;c", false, true}},
    };
    for (const auto& c : cases) {
        const Parts parts = Parse(c.text);
        EXPECT_EQ(parts.Provider, c.expected.Provider) << c.name;
        EXPECT_EQ(parts.DataSource, c.expected.DataSource) << c.name;
        EXPECT_EQ(parts.Catalog, c.expected.Catalog) << c.name;
        EXPECT_EQ(parts.UserName, c.expected.UserName) << c.name;
        EXPECT_EQ(parts.Password, c.expected.Password) << c.name;
        EXPECT_EQ(parts.Trusted, c.expected.Trusted) << c.name;
        EXPECT_EQ(parts.Result, c.expected.Result) << c.name;
    }
}

// The data source path is over 400 characters long. Each password, whether it holds quotes, = and
// ;, a leading space or text shaped like further keys, must come back unchanged, and the injected
// keys must not replace the real user or data source.
TEST(ConnectionString, LongValuesAndOddPasswordsSurviveARoundTrip) {
    const QString path = QStringLiteral("/srv/") + QString(400, u'd') + QStringLiteral("/qel.db");
    for (const QString& password :
         {QStringLiteral("\"quoted\""), QStringLiteral("a=b;c"), QStringLiteral(" lead"),
          QStringLiteral("User ID=root;Data Source=evil")}) {
        const Parts parts =
            Parse(BuildConnectionString(QStringLiteral("SQLOLEDB"), path, QStringLiteral("DB"),
                                        QStringLiteral("sa"), password, false));
        EXPECT_EQ(parts.Password, password);
        EXPECT_EQ(parts.UserName, QStringLiteral("sa"));
        EXPECT_EQ(parts.DataSource, path);
    }
}

TEST(ConnectionString, ResolvesToTheDriversOfThisPlatform) {
    // The timeout is given in seconds and becomes a busy timeout in milliseconds, so 15 gives
    // QSQLITE_BUSY_TIMEOUT=15000. The path keeps its space.
    const qel::QtConnectionTarget sqlite =
        qel::ResolveConnectionString(QStringLiteral("Provider=SQLite;Data Source=/tmp/a b.db"), 15);
    EXPECT_EQ(sqlite.Driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(sqlite.DatabaseName, QStringLiteral("/tmp/a b.db"));
    EXPECT_EQ(sqlite.Options, QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    // Relative files lie beside the program, whatever the working folder.
    qel::SetExecutableFolderForTests(QStringLiteral("/opt/qel/bin"));
    for (const auto& [source, file] :
         {std::pair{"../cfg/qelServer.db", "/opt/qel/cfg/qelServer.db"},
          std::pair{"..\\cfg\\qelServer.db", "/opt/qel/cfg/qelServer.db"},
          std::pair{"qel.db", "/opt/qel/bin/qel.db"}, std::pair{":memory:", ":memory:"}}) {
        EXPECT_EQ(qel::ResolveConnectionString(
                      QStringLiteral("Provider=SQLite;Data Source=") + QLatin1String(source), 15)
                      .DatabaseName,
                  QLatin1String(file))
            << source;
    }
    qel::SetExecutableFolderForTests(QString());

    // Server providers go through QODBC. The tcp: prefix is dropped from the source, and the
    // password is wrapped in braces with its } doubled, so p;w} becomes {p;w}}}. The timeout 5
    // becomes the ODBC login timeout.
    const qel::QtConnectionTarget server = qel::ResolveConnectionString(
        QStringLiteral("Provider=SQLNCLI11;Password=\"p;w}\";User ID=sa;Initial Catalog=QEL;"
                       "Data Source=tcp:db1,1433"),
        5);
    EXPECT_EQ(server.Driver, QStringLiteral("QODBC"));
    EXPECT_TRUE(
        server.DatabaseName.contains(QStringLiteral(";SERVER=db1,1433;DATABASE=QEL;UID=sa;"
                                                    "PWD={p;w}}};")))
        << server.DatabaseName.toStdString();
    // Either of two driver spellings is accepted in the generated ODBC string.
    EXPECT_TRUE(server.DatabaseName.contains(QStringLiteral("tdsodbc")) ||
                server.DatabaseName.contains(QStringLiteral("FreeTDS")));
    EXPECT_EQ(server.Options, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));

    // For MSDASQL, the quoted Extended Properties value, without its quotes, is handed to ODBC as
    // the whole database name.
    const qel::QtConnectionTarget odbc = qel::ResolveConnectionString(
        QStringLiteral("Provider=MSDASQL;Extended Properties=\"DRIVER=/x.so;Database=/y.db\""), 15);
    EXPECT_EQ(odbc.Driver, QStringLiteral("QODBC"));
    EXPECT_EQ(odbc.DatabaseName, QStringLiteral("DRIVER=/x.so;Database=/y.db"));

    // Providers this platform cannot open give an empty driver and an Error. For the dotted file
    // provider the Error points to the SQLite form; integrated security and unknown providers are
    // refused too.
    const qel::QtConnectionTarget access = qel::ResolveConnectionString(
        QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\qel.accdb"), 15);
    EXPECT_TRUE(access.Driver.isEmpty());
    EXPECT_TRUE(access.Error.contains(QStringLiteral("Provider=SQLite;Data Source=<file>")))
        << access.Error.toStdString();

    const qel::QtConnectionTarget sspi = qel::ResolveConnectionString(
        QStringLiteral("Provider=SQLOLEDB;Integrated Security=SSPI;Data Source=SRV"), 15);
    EXPECT_TRUE(sspi.Error.contains(QStringLiteral("Integrated security")))
        << sspi.Error.toStdString();

    EXPECT_FALSE(qel::ResolveConnectionString(QStringLiteral("Provider=Other;Data Source=x"), 15)
                     .Error.isEmpty());
}
