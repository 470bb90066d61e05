#pragma once

#include <QString>

class TqelDatabase;

namespace qel {

// The calling thread's own database object on aConnectionString, for work off the main thread:
// a connection belongs to the thread that opened it. Made and connected at the thread's first
// call, connected again when the string changed or the connection was lost, and freed when the
// thread ends. aTimeoutSeconds is how long SQLite waits for a file another connection holds.
// Raises EProviderError when it cannot connect.
TqelDatabase& ThreadDatabase(const QString& aConnectionString, int aTimeoutSeconds);

}  // namespace qel
