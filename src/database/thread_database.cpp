/*
 * Gives each calling thread its own TqelDatabase, kept in QThreadStorage and made on first use. It
 * reconnects whenever that database is disconnected or was opened on another connection string,
 * and throws EProviderError with the error text on failure.
 */
#include "database/thread_database.h"

#include <QThreadStorage>

#include "database/database.h"

namespace qel {

TqelDatabase& ThreadDatabase(const QString& aConnectionString, int aTimeoutSeconds) {
    // Qt frees each thread's object when that thread finishes.
    static QThreadStorage<TqelDatabase*> databases;
    if (!databases.hasLocalData()) {
        databases.setLocalData(new TqelDatabase());
    }
    TqelDatabase& database = *databases.localData();
    if (!database.Connected() || database.ConnectionString() != aConnectionString) {
        database.setConnectionTimeout(aTimeoutSeconds);
        QString error;
        if (!database.Initialize(aConnectionString, false, true, error, nullptr, false)) {
            throw EProviderError(error);
        }
    }
    return database;
}

}  // namespace qel
