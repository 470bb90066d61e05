#pragma once

#include <QtGlobal>

class QAbstractSocket;

namespace qel {

// Hands aData to the kernel at once, without waiting: the bytes of a connected TCP socket whose
// own write buffer is empty (so nothing queued before is overtaken). Returns how many bytes the
// kernel took, 0 when it took none now or the socket cannot be written this way; a failing
// connection is left to the socket, which reports it when it next writes. The rest is for the
// socket's buffered write. Qt's write queues every byte and sends it from the event loop,
// switching the socket's write notification on and off for each message.
qint64 SendWithoutQueueing(QAbstractSocket& aSocket, const char* aData, qint64 aSize);

// Bytes of a connection that its peer has not acknowledged yet: those waiting in the socket's
// own buffer and those the kernel holds, sent or not. Moving bytes from the one to the other
// leaves the sum as it is: it falls only as the peer reads.
qint64 UnacknowledgedBytes(const QAbstractSocket& aSocket);

// Bytes the peer sent that the socket's owner has not read yet: those in the socket's own buffer
// and those the kernel holds.
qint64 UnreadBytes(const QAbstractSocket& aSocket);

// Aborts the connection with a reset: the kernel drops what is still unsent instead of keeping
// it, and the connection, for a peer that does not read.
void AbortWithReset(QAbstractSocket& aSocket);

}  // namespace qel
