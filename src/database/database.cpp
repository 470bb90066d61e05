/*
 * Gives the program one object for a database. It hands a connection string to its own
 * TqelDatabaseConnection, connects, applies the schema registry to a fresh connection and probes
 * the two key procedures. Keys come from sp_NextValue or sp_NEXTRANGE while probing found them
 * with parameters and they keep working. Otherwise DrawFromTable updates the SEQUENCES row and
 * reads its new value back inside a transaction. Inside a caller's transaction the first draw
 * hands a send function to the connection, and later draws of that sequence count on in FHeld
 * until the connection sends it. Initialize must run before any draw, because it sets the query
 * text that DrawFromTable checks.
 */
#include "database/database.h"

#include <QSqlQuery>
#include <limits>
#include <utility>

#include "database/schema.h"
#include "platform/exception.h"
#include "platform/ini_file.h"

namespace {

const QString kNextValueProcedure = QStringLiteral("sp_NextValue");
const QString kNextRangeProcedure = QStringLiteral("sp_NEXTRANGE");

// Raises EConvertError when the value is no number or lies outside the int32 range. For example,
// 2147483648 is refused rather than wrapped.
int32_t ToKey(const QVariant& aValue, const QString& aSequence) {
    bool ok = false;
    const qlonglong value = aValue.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        throw EConvertError(QStringLiteral("'%1' is not a valid key of sequence %2")
                                .arg(aValue.toString(), aSequence));
    }
    return static_cast<int32_t>(value);
}

}  // namespace

// The connection reports state changes through a lambda on this object. FAlive exists only so that
// Alive() can hand out weak references that expire with this object.
TqelDatabase::TqelDatabase(IqelDatabaseManager* aManager)
    : FCallback(aManager),
      FDatabaseConnection(std::make_unique<TqelDatabaseConnection>(this)),
      FqrySecuence(std::make_unique<TqelQuery>(FDatabaseConnection.get())),
      FAlive(std::make_shared<char>()) {
    FDatabaseConnection->OnConnectionStateChanged = [this](TqelDBConnectionState aState) {
        OnConnectionStateChanged(aState);
    };
}

// FAlive goes first, so weak references see the object as gone. The lambda is cleared because the
// members, the connection among them, are destroyed only after this body, and a state change
// reported then must not reach a half-destroyed object.
TqelDatabase::~TqelDatabase() {
    FAlive.reset();
    FCallback.reset();
    FDatabaseConnection->OnConnectionStateChanged = nullptr;
}

bool TqelDatabase::Initialize(const QString& aConnectionString) {
    QString error;
    return Initialize(aConnectionString, false, false, error, nullptr, true);
}

bool TqelDatabase::Initialize(const QString& aConnectionString, bool aOpenDelayed,
                              bool aDontShowMessages, QString& anErrorMsg, IlpmProgress* lProgress,
                              bool aDoUpdateDB) {
    FConnectionString = aConnectionString;
    FConnectResult.clear();
    // An empty string still returns true; the failure shows only in ConnectResult and
    // ConnectionError. The sequence query also stays without text, so any table draw raises "not
    // initialized".
    if (aConnectionString.isEmpty()) {
        FConnectResult.include(dbinitError);
        FConnectionError = QStringLiteral("No database connection string");
        return true;
    }
    // The whole string goes in as it stands; any change closes the connection.
    FDatabaseConnection->setServerType(adostOLEDB);
    // With the OLEDB type, no provider and the whole string as server name, the connection takes
    // the string as given and parses the parts back. It also does no host lookup.
    FDatabaseConnection->setProvider(QString());
    FDatabaseConnection->setServerName(aConnectionString);
    if (FDatabaseConnection->Active()) {
        FConnectResult.include(dbinitConneted);
    } else {
        FConnectResult.include(dbinitChangedDB);
        // With aOpenDelayed nothing connects here, so the result holds only dbinitChangedDB. The
        // first draw connects on its own.
        if (!aOpenDelayed) {
            try {
                FDatabaseConnection->Connect();
                if (FDatabaseConnection->Active()) {
                    // A new SQLite file gets its tables before anyone reads it.
                    qel::SchemaRegistry::Global().Apply(*FDatabaseConnection);
                }
            } catch (const Exception& e) {
                // Only the platform's Exception is caught. Its message goes both to
                // ConnectionError and to the caller.
                FConnectionError = e.Message();
                anErrorMsg = e.Message();
                FConnectResult.include(dbinitError);
                return false;
            }
            if (FDatabaseConnection->Active()) {
                FConnectResult.include(dbinitConneted);
            }
        }
    }
    // The procedures are probed even when the open was delayed, and again on every Initialize.
    ProbeProcedure(FprocSequence, kNextValueProcedure);
    ProbeProcedure(FprocSeqRange, kNextRangeProcedure);
    // This text also marks the object as initialized for DrawFromTable.
    FqrySecuence->setText(QStringLiteral("select * from SEQUENCES where SQ_TABLE = :SQ_TABLE"));
    return true;
}

bool TqelDatabase::InitFromUDL(const QString& aUDLFile) {
    // Only Provider from section [oledb] is read and prefixed with "Provider=". A file without
    // that key still gives the non-empty "Provider=", so Initialize tries to connect.
    const qel::IniFile udl(aUDLFile);
    return Initialize(QStringLiteral("Provider=") + udl.ReadString(QStringLiteral("oledb"),
                                                                   QStringLiteral("Provider"),
                                                                   QString()));
}

// The procedure object is made once, by the factory when one is set, and kept only when Refresh
// finds parameters. No parameters, a null from the factory or a std::exception empties the
// pointer, and that sends every later draw of that kind to the table.
void TqelDatabase::ProbeProcedure(std::unique_ptr<qel::StoredProcedure>& aProcedure,
                                  const QString& aName) {
    try {
        if (!aProcedure) {
            aProcedure = FProcedureFactory
                             ? FProcedureFactory(FDatabaseConnection.get())
                             : std::make_unique<qel::StoredProcedure>(FDatabaseConnection.get());
        }
        if (aProcedure) {
            aProcedure->setProcedureName(aName);
            aProcedure->Refresh();
            if (aProcedure->ParamCount() > 0) {
                return;
            }
        }
    } catch (const std::exception&) {
        // Without the procedure the keys come from the table.
    }
    aProcedure.reset();
}

int32_t TqelDatabase::GetNextValue(const QString& aSequence) {
    if (FprocSequence) {
        try {
            // Input 0 is the sequence name and the return value is the key. A std::exception from
            // the call is logged once, and the table answers instead.
            FprocSequence->setInput(0, aSequence);
            FprocSequence->ExecProc();
            return ToKey(FprocSequence->ReturnValue(), aSequence);
        } catch (const std::exception& e) {
            // A failing procedure is as good as none, but says so.
            LogFallback(*FprocSequence, e);
        }
    }
    return DrawFromTable(aSequence, 1);
}

int32_t TqelDatabase::GetNextRange(const QString& aSequence, int32_t aNumberOfValues) {
    if (FprocSeqRange) {
        try {
            FprocSeqRange->setInput(0, aSequence);
            // The procedure gets the count exactly as passed. The table path below turns a count
            // below 1 into 1, so 0 reserves one key there.
            FprocSeqRange->setInput(1, aNumberOfValues);
            FprocSeqRange->ExecProc();
            return ToKey(FprocSeqRange->ReturnValue(), aSequence);
        } catch (const std::exception& e) {
            LogFallback(*FprocSeqRange, e);
        }
    }
    return DrawFromTable(aSequence, aNumberOfValues > 0 ? aNumberOfValues : 1);
}

void TqelDatabase::LogFallback(const qel::StoredProcedure& aProcedure,
                               const std::exception& anError) {
    // One log line per database object, for whichever procedure fails first; later failures fall
    // back silently.
    if (FFallbackLogged) {
        return;
    }
    FFallbackLogged = true;
    const auto* known = dynamic_cast<const Exception*>(&anError);
    LogMessage(0, 0,
               QStringLiteral("Stored procedure %1 failed (%2); keys come from the table SEQUENCES")
                   .arg(aProcedure.ProcedureName(),
                        known ? known->Message() : QString::fromUtf8(anError.what())));
}

int32_t TqelDatabase::DrawFromTable(const QString& aSequence, int32_t aCount) {
    if (FqrySecuence->Text().isEmpty()) {
        throw EDatabaseError(QStringLiteral("The database has not been initialized"));
    }
    TqelDatabaseConnection& connection = *FDatabaseConnection;
    // A transaction that already holds this sequence counts on in memory, with no statement.
    if (const std::optional<int32_t> held = DrawHeld(aSequence, aCount)) {
        return *held;
    }
    if (!connection.Active()) {
        connection.Connect();
    }
    // Two connections must never hand out the same key: the row is changed first, which locks
    // it (SQLite: the whole file, taken at the start) until the transaction ends, and then read.
    // Inside a caller's transaction the draw is part of that one.
    const bool own = !connection.InTransaction();
    const bool sqlite = connection.Dialect() == qel::SqlDialect::SQLite;
    if (own) {
        // The SQLite dialect, native or through ODBC, begins with "begin immediate" as plain SQL.
        // The connection's StartTransaction is not used, so its transaction count does not move
        // for this own transaction.
        if (sqlite) {
            connection.Execute(QStringLiteral("begin immediate"), {});
        } else {
            connection.StartTransaction();
        }
    }
    int32_t first = 0;
    try {
        // The limit keeps the stored value within the 32-bit keys, also where a driver would
        // wrap it on reading. SQLite answers the new value with the change itself.
        const std::vector<qel::BoundValue> values{
            {QStringLiteral("SQ_STEP"), qlonglong{aCount}},
            {QStringLiteral("SQ_TABLE"), aSequence},
            {QStringLiteral("SQ_LIMIT"), qlonglong{std::numeric_limits<int32_t>::max() - aCount}}};
        static const QString change = QStringLiteral(
            "update SEQUENCES set SQ_VALUE = coalesce(SQ_VALUE, 0) + :SQ_STEP where SQ_TABLE = "
            ":SQ_TABLE and coalesce(SQ_VALUE, 0) <= :SQ_LIMIT");
        static const QString changeAndAnswer = change + QStringLiteral(" returning SQ_VALUE");
        QVariant last;
        bool known = false;
        bool changed = false;
        // Only Qt's own SQLite driver gets "returning". Other drivers report the change through
        // the affected-row count, and the new value is then read back by the select below.
        if (connection.NativeSQLite()) {
            QSqlQuery query = connection.Execute(changeAndAnswer, values);
            known = changed = query.next();
            if (known) {
                last = query.value(0);
            }
            query.finish();
        } else {
            changed = connection.Execute(change, values).numRowsAffected() != 0;
        }
        // No changed row means the row is missing or too close to the limit. A row that the select
        // still finds raises "no keys left". A missing row is inserted with SQ_VALUE = aCount, so
        // a new sequence starts at key 1.
        if (!changed) {
            FqrySecuence->SetParamAsString(QStringLiteral("SQ_TABLE"), aSequence);
            FqrySecuence->Open();
            if (!FqrySecuence->IsEmpty()) {
                throw EConvertError(QStringLiteral("Sequence %1 has no keys left").arg(aSequence));
            }
            FqrySecuence->Close();
            connection.Execute(
                QStringLiteral(
                    "insert into SEQUENCES (SQ_TABLE, SQ_VALUE) values (:SQ_TABLE, :SQ_STEP)"),
                values);
        }
        if (!known) {
            FqrySecuence->SetParamAsString(QStringLiteral("SQ_TABLE"), aSequence);
            FqrySecuence->Open();
            last = FqrySecuence->GetFieldAsVariant(QStringLiteral("SQ_VALUE"));
            FqrySecuence->Close();
        }
        const qlonglong stored = ToKey(last, aSequence);
        // The first key is stored - aCount + 1: a stored 105 with aCount 5 gives 101.
        first = ToKey(stored - aCount + 1, aSequence);
        if (own) {
            if (sqlite) {
                connection.Execute(QStringLiteral("commit"), {});
            } else {
                connection.Commit();
            }
        } else {
            // Inside the caller's transaction the row stays locked until that transaction ends, so
            // the stored value is kept for later draws of this sequence.
            HoldSequence(aSequence, stored);
        }
    } catch (...) {
        // The select may still be open when a step fails. An own transaction is rolled back, a
        // caller's is left to the caller, and the first error is rethrown.
        FqrySecuence->Close();
        if (own) {
            try {
                if (sqlite) {
                    connection.Execute(QStringLiteral("rollback"), {});
                } else {
                    connection.Rollback();
                }
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
    return first;
}

std::optional<int32_t> TqelDatabase::DrawHeld(const QString& aSequence, int32_t aCount) {
    const TqelDatabaseConnection& connection = *FDatabaseConnection;
    // A lost transaction holds nothing: the draw goes to the statement, which refuses.
    if (FHeld.Transaction != connection.TransactionCount() || !connection.InTransaction() ||
        connection.TransactionLost() || !connection.HoldsChange() || FHeld.Name != aSequence) {
        return std::nullopt;
    }
    // The condition of the table's update.
    if (FHeld.Last > std::numeric_limits<int32_t>::max() - qlonglong{aCount}) {
        throw EConvertError(QStringLiteral("Sequence %1 has no keys left").arg(aSequence));
    }
    const qlonglong first = FHeld.Last + 1;
    FHeld.Last += aCount;
    FHeld.Unsent = true;
    return ToKey(first, aSequence);
}

void TqelDatabase::HoldSequence(const QString& aSequence, qlonglong aLast) {
    TqelDatabaseConnection& connection = *FDatabaseConnection;
    // Unsent starts false because the row already stores aLast. HoldChange replaces the send of
    // any other sequence; that value went out with the update just run, since that statement names
    // SEQUENCES.
    FHeld = {aSequence, connection.TransactionCount(), aLast, false};
    connection.HoldChange(QStringLiteral("SEQUENCES"), [this] { SendHeldSequence(); });
}

void TqelDatabase::SendHeldSequence() {
    // FHeld is emptied before the write, so DrawHeld cannot count on a value that has already been
    // sent. Nothing is written when no draw followed the hold.
    const HeldSequence held = std::exchange(FHeld, HeldSequence{});
    if (held.Unsent) {
        FDatabaseConnection->Execute(
            QStringLiteral("update SEQUENCES set SQ_VALUE = :SQ_VALUE where SQ_TABLE = :SQ_TABLE"),
            {{QStringLiteral("SQ_VALUE"), held.Last}, {QStringLiteral("SQ_TABLE"), held.Name}});
    }
}

int32_t TqelDatabase::GetPrimaryKey(qel::QueryField* aField, const QString& aSequence) {
    qel::Assert(aField != nullptr, QStringLiteral("GetPrimaryKey needs a key field."));
    // Outside an insert the field keeps its key and no value is drawn. The field is made writable
    // before the new key is set.
    if (aField->DataSet()->State() == qel::DataSetState::Insert) {
        aField->setReadOnly(false);
        aField->setAsInteger(GetNextValue(aSequence));
    }
    return aField->AsInteger();
}

void TqelDatabase::StartTransaction() {
    if (!FDatabaseConnection->Active()) {
        FDatabaseConnection->Connect();
    }
    try {
        FDatabaseConnection->StartTransaction();
    } catch (...) {
        // The connection is closed before the start error goes on to the caller.
        FDatabaseConnection->Disconnect();
        throw;
    }
}

void TqelDatabase::Commit() {
    FDatabaseConnection->Commit();
}

void TqelDatabase::Rollback() {
    FDatabaseConnection->Rollback();
}

void TqelDatabase::OnConnectionStateChanged(TqelDBConnectionState aState) {
    if (IqelDatabaseManager* manager = FCallback.get()) {
        manager->ConnectionStateChanged(aState);
    }
    // FDidConnect is never reset here, so Connected reports any earlier connect when the
    // connection does not keep itself open.
    if (aState == idbcsConnected) {
        FDidConnect = true;
    }
}

void TqelDatabase::LogMessage(int32_t EventID, int32_t MessageID, const QString& sMessage) {
    if (IqelDatabaseManager* manager = FCallback.get()) {
        manager->LogMessage(EventID, MessageID, sMessage);
    }
}

void TqelDatabase::setCallback(IqelDatabaseManager* aValue) {
    // The new manager learns the current state at once, without waiting for the next change.
    FCallback = aValue;
    if (aValue) {
        aValue->ConnectionStateChanged(FDatabaseConnection->ConnectionState());
    }
}

bool TqelDatabase::IsAccessDB() const {
    // A case-sensitive substring test on the string last given to Initialize.
    return FConnectionString.contains(QStringLiteral("Microsoft.ACE.OLEDB.12"));
}

bool TqelDatabase::Connected() const {
    return FDatabaseConnection->KeepConnection() ? FDatabaseConnection->Active() : FDidConnect;
}
