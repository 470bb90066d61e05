#pragma once

class QThreadPool;

namespace qel {

// The threads that wait on outside peers, apart from the process-wide pool: a slow or
// unreachable camera or partner fills at most the pool of its kind, never the one that the
// recorder, the pitch activation, the pings and the time check share. Each pool's threads are
// bounded; a task beyond them waits for the next free one. Any thread may start tasks.

// The cameras' requests.
QThreadPool& CameraIoPool();
// Partners' requests made outside their feed threads.
QThreadPool& PartnerIoPool();

}  // namespace qel
