/*
 * Tests TqelDatabase on SQLite files: what Initialize reports, how the manager callback is
 * replayed and cleared, and how keys are drawn. GetNextValue and GetNextRange count on from
 * SQ_VALUE in SEQUENCES and must never hand the same key to two connections or threads. Inside a
 * transaction, the row is updated once and the last key is written back before the commit or
 * before any statement naming the table. DatabaseKeys runs each key test directly on SQLite and
 * through the SQLite ODBC driver. FakeProcedure replaces the key procedures through
 * setProcedureFactory, and an attached catalogue file records the exact statements a server would
 * receive.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <future>
#include <mutex>
#include <thread>

#include "database/database.h"
#include "database_test_support.h"
#include "support/temp_folder.h"
#include "test_database_manager.h"

using qel::test::DatabaseRoad;
using qel::test::TestDatabaseManager;

namespace {

QString SqliteString(const QString& aFile) {
    return qel::test::ConnectionStringFor(DatabaseRoad::SQLite, aFile);
}

// SQ_VALUE of aSequence as stored; invalid when the sequence has no row.
QVariant StoredSequence(TqelDatabase& aDatabase, const QString& aSequence) {
    // Reads on the database's own connection, so inside a transaction it sees what that
    // transaction has written.
    TqelQuery query(aDatabase.Connection());
    query.setText(QStringLiteral("select SQ_VALUE from SEQUENCES where SQ_TABLE = :SQ_TABLE"));
    query.SetParamAsString(QStringLiteral("SQ_TABLE"), aSequence);
    query.Open();
    return query.IsEmpty() ? QVariant() : query.GetFieldAsVariant(QStringLiteral("SQ_VALUE"));
}

// Runs a statement on the database's connection with no result read.
void Exec(TqelDatabase& aDatabase, const QString& aSql) {
    TqelQuery query(aDatabase.Connection());
    query.setText(aSql);
    query.ExecSQL();
}

}  // namespace

TEST(Database, InitializeReportsEachOutcome) {
    qel::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("qel.db"));

    {
        // An empty string returns true but sets only dbinitError and leaves the error
        // out-parameter untouched. It reports no state and leaves the connection not initialised,
        // so a key draw throws EDatabaseError.
        SCOPED_TRACE("empty string: nothing is attempted");
        TestDatabaseManager manager;
        manager.Publish();
        TqelDatabase& database = *manager.Database;
        QString error = QStringLiteral("untouched");
        EXPECT_TRUE(database.Initialize(QString(), false, false, error, nullptr, true));
        EXPECT_EQ(database.ConnectResult(), TSetOfqelDBInitResult{dbinitError});
        EXPECT_EQ(database.ConnectionError(), QStringLiteral("No database connection string"));
        EXPECT_EQ(error, QStringLiteral("untouched"));
        EXPECT_TRUE(manager.States.empty());
        EXPECT_EQ(database.Connection()->ConnectionState(), idbcsNotInitialized);
        EXPECT_FALSE(database.Connected());
        EXPECT_THROW(database.GetNextValue(QStringLiteral("TEAMS")), EDatabaseError);
    }
    {
        // A missing folder fails with dbinitChangedDB and dbinitError, puts the same message in
        // the out-parameter and in ConnectionError, and creates no file.
        SCOPED_TRACE("a file that cannot be opened");
        const QString missing = folder.file(QStringLiteral("no/such/folder/qel.db"));
        TqelDatabase database;
        QString error;
        EXPECT_FALSE(
            database.Initialize(SqliteString(missing), false, false, error, nullptr, true));
        EXPECT_EQ(database.ConnectResult(), (TSetOfqelDBInitResult{dbinitChangedDB, dbinitError}));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(database.ConnectionError(), error);
        EXPECT_FALSE(database.Connected());
        EXPECT_FALSE(QFile::exists(missing));
    }
    {
        // Initializing again with the same string closes and reopens, so the manager hears
        // Disconnected and then Connected again, and the result is again dbinitChangedDB with
        // dbinitConneted.
        SCOPED_TRACE("twice with the same string: closed and opened again");
        TestDatabaseManager manager;
        manager.Publish();
        TqelDatabase& database = *manager.Database;
        const TSetOfqelDBInitResult connected{dbinitChangedDB, dbinitConneted};
        EXPECT_TRUE(database.Initialize(SqliteString(file)));
        EXPECT_EQ(database.ConnectResult(), connected);
        EXPECT_EQ(manager.States, std::vector<TqelDBConnectionState>{idbcsConnected});
        EXPECT_TRUE(database.Initialize(SqliteString(file)));
        EXPECT_EQ(database.ConnectResult(), connected);
        EXPECT_EQ(manager.States, (std::vector<TqelDBConnectionState>{
                                      idbcsConnected, idbcsDisconnected, idbcsConnected}));
        EXPECT_TRUE(database.Connected());
        EXPECT_EQ(database.ConnectionString(), SqliteString(file));
        EXPECT_EQ(database.Catalogus(), file);
        EXPECT_FALSE(database.IsAccessDB());
    }
    {
        // setCallback on an open database replays idbcsConnected at once and then forwards later
        // changes. The callback is reset to nullptr before the manager is destroyed.
        SCOPED_TRACE("a manager set after connecting hears the state at once");
        TqelDatabase database;
        ASSERT_TRUE(database.Initialize(SqliteString(file)));
        TestDatabaseManager manager;
        database.setCallback(&manager);
        EXPECT_EQ(manager.States, std::vector<TqelDBConnectionState>{idbcsConnected});
        database.Connection()->Disconnect();
        EXPECT_EQ(manager.States,
                  (std::vector<TqelDBConnectionState>{idbcsConnected, idbcsDisconnected}));
        database.setCallback(nullptr);
    }
}

// Publish makes the global DatabaseManager return the manager's Database. A database built with
// the manager forwards LogMessage to it, and destroying the manager clears both the global and the
// worker's Callback.
TEST(Database, ReferencesToTheManagerEmptyWhenItGoes) {
    qel::test::TempFolder folder;
    auto manager = std::make_unique<TestDatabaseManager>();
    ::DatabaseManager = manager.get();
    EXPECT_EQ(::DatabaseManager->GetDatabase(), nullptr) << "no database before it is made";
    manager->Publish();
    EXPECT_EQ(::DatabaseManager->GetDatabase(), manager->Database.get());

    TqelDatabase worker(manager.get());
    ASSERT_TRUE(worker.Initialize(SqliteString(folder.file(QStringLiteral("qel.db")))));
    worker.LogMessage(1, 2, QStringLiteral("entry"));
    EXPECT_EQ(manager->Messages, QStringList{QStringLiteral("entry")});

    manager.reset();
    EXPECT_FALSE(::DatabaseManager);
    EXPECT_EQ(worker.Callback(), nullptr);
    // Later state changes go nowhere instead of to a freed object.
    worker.Connection()->Disconnect();
}

class DatabaseKeys : public ::testing::TestWithParam<DatabaseRoad> {
protected:
    // SetUp asserts that the driver file exists on the ODBC road, then initialises one database on
    // a fresh qel.db. ConnectionString lets tests open more databases on the same file.
    void SetUp() override {
        if (GetParam() == DatabaseRoad::Odbc) {
            ASSERT_TRUE(QFile::exists(qel::test::SqliteOdbcDriver()))
                << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        }
        ASSERT_TRUE(database.Initialize(ConnectionString()))
            << database.ConnectionError().toStdString();
    }
    QString ConnectionString() const {
        return qel::test::ConnectionStringFor(GetParam(), folder.file(QStringLiteral("qel.db")));
    }

    qel::test::TempFolder folder;
    TqelDatabase database;
};

INSTANTIATE_TEST_SUITE_P(Roads, DatabaseKeys,
                         ::testing::Values(DatabaseRoad::SQLite, DatabaseRoad::Odbc),
                         [](const auto& anInfo) {
                             return anInfo.param == DatabaseRoad::SQLite ? "SQLite" : "Odbc";
                         });

// Without procedures, keys come from SEQUENCES. A sequence without a row starts at 1 and gets a
// row, and each name counts separately. GetNextRange(n) returns the first of n keys and stores the
// last, so 5 keys from a new row give 1 and store 5.
TEST_P(DatabaseKeys, SequencesStartAtOneAndRangesReserveTheirKeys) {
    EXPECT_FALSE(database.HasNextValueProcedure()) << "SQLite has no stored procedures";
    EXPECT_FALSE(database.HasNextRangeProcedure());
    EXPECT_FALSE(StoredSequence(database, QStringLiteral("TEAMS")).isValid());
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("TEAMS")).toInt(), 1);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 2);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 1) << "sequences are separate";
    EXPECT_EQ(database.GetNextRange(QStringLiteral("TP_ANALAYZED"), 5), 1);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("TP_ANALAYZED")).toInt(), 5);

    const struct {
        int count;
        int first;
        int left;
    } cases[] = {{10, 101, 110}, {1, 101, 101}, {0, 101, 101}, {-3, 101, 101}};
    // Each case resets EVENTDATA to 100. Ten keys give 101 and store 110, while counts of 1, 0 and
    // -3 each take exactly one key, 101.
    for (const auto& c : cases) {
        // Updating and then inserting where the row is missing sets it to 100 whether or not it
        // already exists.
        Exec(database, QStringLiteral("update SEQUENCES set SQ_VALUE = 100 where SQ_TABLE = "
                                      "'EVENTDATA'"));
        Exec(database, QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) select "
                                      "'EVENTDATA', 100 where not exists (select 1 from "
                                      "SEQUENCES where SQ_TABLE = 'EVENTDATA')"));
        EXPECT_EQ(database.GetNextRange(QStringLiteral("EVENTDATA"), c.count), c.first) << c.count;
        EXPECT_EQ(StoredSequence(database, QStringLiteral("EVENTDATA")).toInt(), c.left) << c.count;
    }

    // A row whose value was never set counts from 0; one at the end of the key range raises
    // and stays as it was.
    Exec(database,
         QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values ('MARKERS', null)"));
    // A null SQ_VALUE counts as 0, so the first key is 1.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("MARKERS")), 1);
    // At 2147483647, the largest 32-bit int, the next key cannot be formed. The draw throws
    // EConvertError, the row keeps its value, and no transaction is left open.
    Exec(database, QStringLiteral("update SEQUENCES set SQ_VALUE = 2147483647 where SQ_TABLE = "
                                  "'MARKERS'"));
    EXPECT_THROW(database.GetNextValue(QStringLiteral("MARKERS")), EConvertError);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("MARKERS")).toLongLong(), 2147483647);
    EXPECT_FALSE(database.Connection()->InTransaction());
}

// GetPrimaryKey draws a new key only while the query is inserting. In Edit mode it returns the
// field's current value, 1, and the sequence stays at 1.
TEST_P(DatabaseKeys, PrimaryKeysAreDrawnOnlyWhileInserting) {
    Exec(database,
         QStringLiteral("create table KEYED (K_ID integer not null primary key, K_NAME text)"));
    TqelQuery query(database.Connection());
    query.setText(QStringLiteral("select * from KEYED where K_ID = :K_ID"));
    query.SetParamAsInteger(QStringLiteral("K_ID"), 1);
    query.Open();
    query.Insert();
    EXPECT_EQ(
        database.GetPrimaryKey(query.FieldByName(QStringLiteral("K_ID")), QStringLiteral("KEYED")),
        1);
    query.SetFieldAsString(QStringLiteral("K_NAME"), QStringLiteral("first"));
    query.Post();
    query.Close();

    query.Open();
    query.Edit();
    EXPECT_EQ(
        database.GetPrimaryKey(query.FieldByName(QStringLiteral("K_ID")), QStringLiteral("KEYED")),
        1);
    query.Cancel();
    EXPECT_EQ(StoredSequence(database, QStringLiteral("KEYED")).toInt(), 1) << "nothing drawn";
}

// Keys drawn in a rolled-back transaction vanish with it, and so does the new row. Within one
// transaction a range goes on from the single key, so four keys after 1 start at 2. After a
// commit, the next draw continues from the committed value.
TEST_P(DatabaseKeys, KeysDrawnInsideATransactionBelongToIt) {
    database.StartTransaction();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    EXPECT_EQ(database.GetNextRange(QStringLiteral("TEAMS"), 4), 2);
    EXPECT_TRUE(database.Connection()->InTransaction());
    database.Rollback();
    EXPECT_FALSE(StoredSequence(database, QStringLiteral("TEAMS")).isValid());

    database.StartTransaction();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    database.Commit();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 2);
}

// On SQLite only: the SQLite ODBC driver refuses to close inside a transaction, so its lock
// would stay.
TEST(Database, ATransactionLostWithItsConnectionSendsNothingMoreAndCannotCommit) {
    qel::test::TempFolder folder;
    TqelDatabase database;
    ASSERT_TRUE(database.Initialize(SqliteString(folder.file(QStringLiteral("qel.db")))));
    Exec(database, QStringLiteral("create table LOST_ROWS (R_ID integer)"));
    const auto rows = [&database] {
        TqelQuery query(database.Connection());
        query.setText(QStringLiteral("select count(*) as N from LOST_ROWS"));
        query.Open();
        return query.GetFieldAsInteger(QStringLiteral("N"));
    };
    TqelDatabaseConnection& connection = *database.Connection();
    // Disconnecting mid-transaction leaves the owner to end it. Commit throws while Rollback does
    // not, and either way the flags clear, the next query reconnects, and no row or sequence from
    // the lost transaction remains.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        database.StartTransaction();
        Exec(database, QStringLiteral("insert into LOST_ROWS values (1)"));
        connection.Disconnect();
        EXPECT_TRUE(connection.InTransaction()) << "its owner still has to end it";
        EXPECT_TRUE(connection.TransactionLost());
        // Neither a statement, a reopening select nor a key draw reconnects to run alone.
        EXPECT_THROW(Exec(database, QStringLiteral("insert into LOST_ROWS values (2)")),
                     EProviderError);
        EXPECT_THROW(rows(), EProviderError);
        EXPECT_THROW(database.GetNextValue(QStringLiteral("LOST")), EProviderError);
        if (commit) {
            EXPECT_THROW(database.Commit(), EProviderError);
        } else {
            EXPECT_NO_THROW(database.Rollback());
        }
        EXPECT_FALSE(connection.InTransaction());
        EXPECT_FALSE(connection.TransactionLost());
        EXPECT_EQ(rows(), 0) << "the connection opens again afterwards";
        EXPECT_FALSE(StoredSequence(database, QStringLiteral("LOST")).isValid());
    }
}

// Two databases on one file take turns on one sequence: 1, 2, then the range 3..5, then 6. On two
// threads, each draws 25 rounds of one key plus a range of three, 200 keys in all, which must all
// differ, start at 7 and leave the row at 6 + 200 = 206.
TEST_P(DatabaseKeys, TwoDatabasesOnOneFileNeverShareAKey) {
    TqelDatabase other;
    ASSERT_TRUE(other.Initialize(ConnectionString()));
    // In turn on one thread.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 1);
    EXPECT_EQ(other.GetNextValue(QStringLiteral("PLAYER")), 2);
    EXPECT_EQ(database.GetNextRange(QStringLiteral("PLAYER"), 3), 3);
    EXPECT_EQ(other.GetNextValue(QStringLiteral("PLAYER")), 6);

    // At the same time on two threads, each with its own database object.
    constexpr int kRounds = 25;
    std::mutex lock;
    std::vector<int32_t> keys;
    QStringList failures;
    // Each thread opens its own database and merges its keys under the mutex. Exceptions are kept
    // as text and asserted after the joins, on the main thread.
    const auto draw = [&] {
        try {
            TqelDatabase own;
            if (!own.Initialize(ConnectionString())) {
                throw EDatabaseError(own.ConnectionError());
            }
            std::vector<int32_t> mine;
            for (int i = 0; i < kRounds; ++i) {
                mine.push_back(own.GetNextValue(QStringLiteral("PLAYER")));
                const int32_t first = own.GetNextRange(QStringLiteral("PLAYER"), 3);
                for (int k = 0; k < 3; ++k) {
                    mine.push_back(first + k);
                }
            }
            const std::lock_guard guard(lock);
            keys.insert(keys.end(), mine.begin(), mine.end());
        } catch (const std::exception& e) {
            const std::lock_guard guard(lock);
            failures << qel::DescribeException(e);
        }
    };
    std::thread first(draw);
    std::thread second(draw);
    first.join();
    second.join();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QSet<int32_t> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), static_cast<qsizetype>(keys.size()));
    EXPECT_EQ(keys.size(), size_t{2 * kRounds * 4});
    EXPECT_EQ(*std::min_element(keys.begin(), keys.end()), 7);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("PLAYER")).toInt(), 6 + 2 * kRounds * 4);
}

TEST_P(DatabaseKeys, ADrawThatAnotherConnectionInterruptsKeepsItsOwnKey) {
    // When this draw reaches the sequence, another connection draws from it on another thread:
    // once for a sequence without a row, once for one with a row.
    for (const int drawnBefore : {0, 1}) {
        SCOPED_TRACE(drawnBefore);
        const QString sequence = QStringLiteral("SEQ%1").arg(drawnBefore);
        for (int i = 0; i < drawnBefore; ++i) {
            database.GetNextValue(sequence);
        }
        std::promise<int32_t> otherKey;
        std::future<int32_t> otherDone = otherKey.get_future();
        std::jthread other;
        bool interrupted = false;
        // Fires on the first statement that names SEQUENCES. It starts the other draw on a new
        // thread, then waits up to 500 ms for it, so that draw either finishes in the middle of
        // this one or is held off by it.
        database.Connection()->OnStatement = [&](const QString& aSql) {
            if (interrupted || !aSql.contains(QStringLiteral("SEQUENCES"))) {
                return;
            }
            interrupted = true;
            other = std::jthread([&] {
                try {
                    TqelDatabase own;
                    if (!own.Initialize(ConnectionString())) {
                        throw EDatabaseError(own.ConnectionError());
                    }
                    otherKey.set_value(own.GetNextValue(sequence));
                } catch (...) {
                    otherKey.set_exception(std::current_exception());
                }
            });
            // The other draw finishes here unless this one holds it off until it is done.
            otherDone.wait_for(std::chrono::milliseconds(500));
        };
        int32_t mine = 0;
        EXPECT_NO_THROW(mine = database.GetNextValue(sequence));
        database.Connection()->OnStatement = nullptr;
        if (other.joinable()) {
            other.join();
        }
        ASSERT_TRUE(interrupted);
        int32_t theirs = 0;
        EXPECT_NO_THROW(theirs = otherDone.get());
        // Whatever the order, the two keys are the next two, drawnBefore + 1 and drawnBefore + 2,
        // and the row ends at the larger one.
        EXPECT_EQ(std::min(mine, theirs), drawnBefore + 1);
        EXPECT_EQ(std::max(mine, theirs), drawnBefore + 2);
        EXPECT_EQ(StoredSequence(database, sequence).toInt(), drawnBefore + 2);
    }
}

// Inside a transaction a sequence is changed in the table once; the later keys are counted on in
// memory and the last one written back before the commit, while the transaction keeps the row
// from every other connection.
TEST_P(DatabaseKeys, KeysDrawnInOneTransactionChangeTheTableOnceAndAreNeverShared) {
    // Counts the update SEQUENCES statements sent on this connection.
    int changes = 0;
    database.Connection()->OnStatement = [&changes](const QString& aSql) {
        if (aSql.simplified().startsWith(QStringLiteral("update SEQUENCES"), Qt::CaseInsensitive)) {
            ++changes;
        }
    };
    database.StartTransaction();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 1);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 2);
    EXPECT_EQ(database.GetNextRange(QStringLiteral("PLAYER"), 3), 3);
    // Another connection draws meanwhile: it waits for this transaction and goes on after it.
    std::future<int32_t> other = std::async(std::launch::async, [this] {
        TqelDatabase own;
        if (!own.Initialize(ConnectionString())) {
            throw EDatabaseError(own.ConnectionError());
        }
        return own.GetNextValue(QStringLiteral("PLAYER"));
    });
    // After 300 ms the other draw is still blocked, because this transaction holds the row.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // The keys 1, 2, the range 3..5 and then 6 came from one table change; every key after the
    // first was counted in memory.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 6);
    EXPECT_EQ(changes, 1) << "one change of the table for the first key";
    database.Commit();
    EXPECT_EQ(changes, 2) << "and one that writes the last key back";
    // Released by the commit, the other connection goes on from the written-back 6 and gets 7.
    EXPECT_EQ(other.get(), 7);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("PLAYER")).toInt(), 7);
    database.Connection()->OnStatement = nullptr;

    // A statement that names the table sees the keys drawn so far, and a draw after it goes on
    // from what that statement left; so does a draw of another sequence.
    database.StartTransaction();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 8);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 9);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("PLAYER")).toInt(), 9);
    // The hand-set 20 replaces what was counted, so the next key is 21. A draw of TEAMS in between
    // does not disturb the PLAYER count.
    Exec(database, QStringLiteral("update SEQUENCES set SQ_VALUE = 20 where SQ_TABLE = 'PLAYER'"));
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 21);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 22);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 23);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("player")), 24) << "the same row";
    database.Commit();
    EXPECT_EQ(StoredSequence(database, QStringLiteral("PLAYER")).toInt(), 24);
    EXPECT_EQ(StoredSequence(database, QStringLiteral("TEAMS")).toInt(), 1);

    // Keys counted on in a transaction that is rolled back are drawn again in the next one.
    database.StartTransaction();
    database.GetNextValue(QStringLiteral("PLAYER"));
    database.GetNextRange(QStringLiteral("PLAYER"), 10);
    database.Rollback();
    database.StartTransaction();
    // The rolled-back keys 25 to 35 are handed out again, starting at 25.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("PLAYER")), 25);
    database.Commit();
    EXPECT_EQ(StoredSequence(database, QStringLiteral("PLAYER")).toInt(), 25);
}

TEST_P(DatabaseKeys, KeysCountedOnInMemoryFailAsTheTableWould) {
    SCOPED_TRACE("the end of the key range");
    Exec(database, QStringLiteral("insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values "
                                  "('MARKERS', 2147483645)"));
    database.StartTransaction();
    // From 2147483645, one key gives 2147483646. A range of 2 would pass the limit and throws
    // without using a key, so the next single key still gets 2147483647, and one more throws. The
    // commit writes the last good key back.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("MARKERS")), 2147483646);
    EXPECT_THROW(database.GetNextRange(QStringLiteral("MARKERS"), 2), EConvertError);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("MARKERS")), 2147483647);
    EXPECT_THROW(database.GetNextValue(QStringLiteral("MARKERS")), EConvertError);
    database.Commit();
    EXPECT_EQ(StoredSequence(database, QStringLiteral("MARKERS")).toLongLong(), 2147483647);

    SCOPED_TRACE("a write-back that fails fails the commit, which leaves the transaction open");
    // The update that writes the keys back is made to fail, so Commit throws and the transaction
    // stays open. The rollback then drops both keys, and TEAMS starts at 1 again.
    database.StartTransaction();
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 2);
    database.Connection()->OnStatement = [](const QString& aSql) {
        if (aSql.simplified().startsWith(QStringLiteral("update SEQUENCES"), Qt::CaseInsensitive)) {
            throw EProviderError(QStringLiteral("Communication link failure"));
        }
    };
    EXPECT_THROW(database.Commit(), EProviderError);
    database.Connection()->OnStatement = nullptr;
    EXPECT_TRUE(database.Connection()->InTransaction());
    database.Rollback();
    EXPECT_FALSE(StoredSequence(database, QStringLiteral("TEAMS")).isValid());
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);

    if (GetParam() == DatabaseRoad::SQLite) {
        // The SQLite ODBC driver refuses to close inside a transaction.
        SCOPED_TRACE("a transaction lost with its connection hands out no more keys");
        // After the disconnect, both the draw and the commit throw, and the stored TEAMS stays at
        // the 1 committed outside the transaction.
        database.StartTransaction();
        database.GetNextValue(QStringLiteral("TEAMS"));
        database.GetNextValue(QStringLiteral("TEAMS"));
        database.Connection()->Disconnect();
        EXPECT_THROW(database.GetNextValue(QStringLiteral("TEAMS")), EProviderError);
        EXPECT_THROW(database.Commit(), EProviderError);
        EXPECT_EQ(StoredSequence(database, QStringLiteral("TEAMS")).toInt(), 1);
    }
}

namespace {

// A stored procedure as the server would run it, without a server.
class FakeProcedure : public qel::StoredProcedure {
public:
    // Works returns fixed keys. FailsToRun records the call and then throws. CannotBeRead throws
    // from Refresh, and IsMissing reports no parameters.
    enum Behaviour : uint8_t { Works, FailsToRun, CannotBeRead, IsMissing };

    // Calls are appended to a list the test owns, which must outlive the procedure.
    FakeProcedure(TqelDatabaseConnection* aConnection, Behaviour aBehaviour, QStringList& aCalls)
        : StoredProcedure(aConnection), FBehaviour(aBehaviour), FCalls(aCalls) {}

    // Gives the return value and @SEQ, plus @COUNT only for sp_NEXTRANGE. IsMissing leaves the
    // list empty.
    void Refresh() override {
        if (FBehaviour == CannotBeRead) {
            throw EProviderError(QStringLiteral("no permission"));
        }
        QStringList names;
        if (FBehaviour != IsMissing) {
            names << QStringLiteral("@RETURN_VALUE") << QStringLiteral("@SEQ");
            if (ProcedureName() == QStringLiteral("sp_NEXTRANGE")) {
                names << QStringLiteral("@COUNT");
            }
        }
        setParamNames(names);
    }
    // Records the call as its name followed by the comma-joined inputs, then throws or returns
    // 7000 for sp_NEXTRANGE and 500 for any other name.
    void ExecProc() override {
        QStringList inputs;
        for (const QVariant& input : Inputs()) {
            inputs << input.toString();
        }
        FCalls << ProcedureName() + u' ' + inputs.join(u',');
        if (FBehaviour == FailsToRun) {
            throw EProviderError(QStringLiteral("procedure failed"));
        }
        setReturnValue(ProcedureName() == QStringLiteral("sp_NEXTRANGE") ? 7000 : 500);
    }

private:
    Behaviour FBehaviour;
    QStringList& FCalls;
};

}  // namespace

// With Works, both procedures are kept, their return values are the keys and the table is
// untouched. With FailsToRun, both count as kept and each is called once, but the keys come from
// the table and only one failure is logged. With CannotBeRead or IsMissing, no procedure is kept
// or called.
TEST(Database, KeysComeFromTheProceduresOrElseFromTheTable) {
    const struct {
        FakeProcedure::Behaviour behaviour;
        bool kept;
        int value;  // GetNextValue
        int range;  // GetNextRange of 20
        QStringList calls;
        QStringList logged;
    } cases[] = {
        {FakeProcedure::Works,
         true,
         500,
         7000,
         {"sp_NextValue TEAMS", "sp_NEXTRANGE EVENTDATA,20"},
         {}},
        {FakeProcedure::FailsToRun,
         true,
         1,
         1,
         {"sp_NextValue TEAMS", "sp_NEXTRANGE EVENTDATA,20"},
         {"Stored procedure sp_NextValue failed (procedure failed); keys come from the table "
          "SEQUENCES"}},
        {FakeProcedure::CannotBeRead, false, 1, 1, {}, {}},
        {FakeProcedure::IsMissing, false, 1, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        qel::test::TempFolder folder;
        TestDatabaseManager manager;
        TqelDatabase database(&manager);
        QStringList calls;
        database.setProcedureFactory([&](TqelDatabaseConnection* aConnection) {
            return std::make_unique<FakeProcedure>(aConnection, c.behaviour, calls);
        });
        ASSERT_TRUE(database.Initialize(SqliteString(folder.file(QStringLiteral("qel.db")))));
        EXPECT_EQ(database.HasNextValueProcedure(), c.kept);
        EXPECT_EQ(database.HasNextRangeProcedure(), c.kept);
        EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), c.value);
        EXPECT_EQ(database.GetNextRange(QStringLiteral("EVENTDATA"), 20), c.range);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(manager.Messages, c.logged) << "a failing procedure is logged once";
        // Table draws leave EVENTDATA at 20, the last of 20 keys starting at 1. Procedure draws
        // leave no TEAMS row.
        if (c.value == 1) {
            EXPECT_EQ(StoredSequence(database, QStringLiteral("EVENTDATA")).toInt(), 20);
        } else {
            EXPECT_FALSE(StoredSequence(database, QStringLiteral("TEAMS")).isValid());
        }
    }
}

// After the second begin fails, Connected reports false.
TEST(Database, TransactionThatCannotBeginClosesTheConnection) {
    qel::test::TempFolder folder;
    TqelDatabase database;
    ASSERT_TRUE(database.Initialize(SqliteString(folder.file(QStringLiteral("qel.db")))));
    database.StartTransaction();
    // A second one cannot begin on the same connection.
    EXPECT_THROW(database.StartTransaction(), EProviderError);
    EXPECT_FALSE(database.Connected());
}

TEST(Database, KeyProceduresAreAskedForAndCalledWithTheseStatements) {
    // A SQLite file stands in for the server: the catalogue views come from an attached file and
    // the connection speaks the SQL Server form.
    qel::test::TempFolder folder;
    TqelDatabase database;
    ASSERT_TRUE(database.Initialize(SqliteString(folder.file(QStringLiteral("qel.db")))));
    Exec(database, QStringLiteral("attach database '%1' as INFORMATION_SCHEMA")
                       .arg(folder.file(QStringLiteral("catalogue.db"))));
    Exec(database, QStringLiteral("create table INFORMATION_SCHEMA.ROUTINES (ROUTINE_NAME text, "
                                  "ROUTINE_TYPE text)"));
    Exec(database, QStringLiteral("create table INFORMATION_SCHEMA.PARAMETERS (SPECIFIC_NAME text, "
                                  "PARAMETER_NAME text, PARAMETER_MODE text, ORDINAL_POSITION "
                                  "integer)"));
    Exec(database, QStringLiteral("insert into INFORMATION_SCHEMA.ROUTINES values ('sp_NEXTRANGE', "
                                  "'PROCEDURE'), ('sp_NextValue', 'FUNCTION')"));
    Exec(database, QStringLiteral("insert into INFORMATION_SCHEMA.PARAMETERS values "
                                  "('sp_NEXTRANGE', '@COUNT', 'IN', 2), ('sp_NEXTRANGE', '@SEQ', "
                                  "'IN', 1), ('sp_NEXTRANGE', '@FIRST', 'OUT', 3), ('sp_Other', "
                                  "'@X', 'IN', 1)"));
    TqelDatabaseConnection& connection = *database.Connection();
    // With the server dialect, the procedure code sends server SQL even though SQLite runs it.
    connection.setDialect(qel::SqlDialect::SqlServer);
    QStringList sent;
    // Logs each statement with its bound values after <-.
    connection.OnStatement = [&](const QString& aSql) {
        QStringList values;
        for (const QVariant& value : connection.StatementValues()) {
            values << value.toString();
        }
        sent << aSql + QStringLiteral(" <- ") + values.join(u',');
    };
    const QString exists = QStringLiteral(
        "select count(*) from INFORMATION_SCHEMA.ROUTINES where ROUTINE_NAME = ? and ROUTINE_TYPE "
        "= 'PROCEDURE' <- ");

    // sp_NextValue is listed as a FUNCTION, so the PROCEDURE check finds nothing and Refresh sends
    // no second query. The procedure has no parameters, and ExecProc throws EDatabaseError.
    qel::StoredProcedure nextValue(&connection);
    nextValue.setProcedureName(QStringLiteral("sp_NextValue"));
    nextValue.Refresh();
    EXPECT_EQ(nextValue.ParamCount(), 0) << "a function is not the procedure";
    EXPECT_EQ(sent, QStringList{exists + QStringLiteral("sp_NextValue")});
    EXPECT_THROW(nextValue.ExecProc(), EDatabaseError);

    sent.clear();
    // For a procedure, Refresh then asks for the IN parameters in ordinal order, which puts @SEQ
    // before @COUNT although they were inserted the other way. The OUT @FIRST is skipped and
    // @RETURN_VALUE is put first.
    qel::StoredProcedure nextRange(&connection);
    nextRange.setProcedureName(QStringLiteral("sp_NEXTRANGE"));
    nextRange.Refresh();
    EXPECT_EQ(nextRange.ParamNames(),
              (QStringList{QStringLiteral("@RETURN_VALUE"), QStringLiteral("@SEQ"),
                           QStringLiteral("@COUNT")}));
    EXPECT_EQ(sent, (QStringList{exists + QStringLiteral("sp_NEXTRANGE"),
                                 QStringLiteral("select PARAMETER_NAME from "
                                                "INFORMATION_SCHEMA.PARAMETERS where SPECIFIC_NAME "
                                                "= ? and PARAMETER_MODE = 'IN' order by "
                                                "ORDINAL_POSITION <- sp_NEXTRANGE")}));

    sent.clear();
    // Inputs count from the first parameter after the return value: 0 is @SEQ and 1 is @COUNT.
    nextRange.setInput(0, QStringLiteral("EVENTDATA"));
    nextRange.setInput(1, 20);
    // SQLite cannot run the batch; what matters is what the server would get.
    EXPECT_THROW(nextRange.ExecProc(), EProviderError);
    // The call runs as one batch that turns off row counts, keeps the return value in a variable
    // and selects it as a result row.
    EXPECT_EQ(sent, QStringList{QStringLiteral(
                        "set nocount on; declare @qel_result int; exec @qel_result = "
                        "[sp_NEXTRANGE] ?, ?; select @qel_result <- EVENTDATA,20")});
    connection.OnStatement = nullptr;
}

// A file left in rollback-journal mode opens through Initialize in WAL mode with synchronous FULL
// (2) and a 15000 ms busy timeout. It keeps its old rows and sequences and gets a -wal file beside
// it.
TEST(Database, AFileMadeBeforeOpensInWriteAheadModeWithItsRows) {
    qel::test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("qel.db"));
    {
        TqelDatabase database;
        ASSERT_TRUE(database.Initialize(SqliteString(file)));
        EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 1);
    }
    {
        // As the files of earlier versions are: a rollback journal.
        QSqlDatabase before = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("file-made-before"));
        before.setDatabaseName(file);
        ASSERT_TRUE(before.open());
        QSqlQuery query(before);
        ASSERT_TRUE(query.exec(QStringLiteral("pragma journal_mode = delete")));
        ASSERT_TRUE(query.next());
        ASSERT_EQ(query.value(0).toString(), QStringLiteral("delete"));
        ASSERT_TRUE(query.exec(
            QStringLiteral("create table OLD_ROWS (ID integer primary key, NAME text)")));
        ASSERT_TRUE(query.exec(QStringLiteral("insert into OLD_ROWS values (1, 'kept')")));
        // The query and the connection release the file before the named Qt connection is removed.
        // removeDatabase is called outside the block so that no QSqlDatabase copy is still alive.
        query.finish();
        before.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("file-made-before"));

    TqelDatabase database;
    ASSERT_TRUE(database.Initialize(SqliteString(file)));
    const auto pragma = [&](const char* aName) {
        QSqlQuery query = database.Connection()->Execute(
            QStringLiteral("pragma %1").arg(QString::fromLatin1(aName)), {});
        const QString value = query.next() ? query.value(0).toString() : QString();
        query.finish();
        return value;
    };
    EXPECT_EQ(pragma("journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(pragma("synchronous"), QStringLiteral("2")) << "FULL";
    EXPECT_EQ(pragma("busy_timeout"), QStringLiteral("15000"));
    TqelQuery old(database.Connection());
    old.setText(QStringLiteral("select NAME from OLD_ROWS"));
    old.Open();
    EXPECT_EQ(old.GetFieldAsString(QStringLiteral("NAME")), QStringLiteral("kept"));
    old.Close();
    // The TEMAS row from the first run survives the journal change, so the next key is 2.
    EXPECT_EQ(database.GetNextValue(QStringLiteral("TEAMS")), 2);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
}
