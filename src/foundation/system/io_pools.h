#pragma once

class QThreadPool;

namespace qel {

// The threads that wait on the cameras' answers, apart from the process-wide pool: a slow or
// unreachable camera fills at most this pool, never the one that the recorder, the pitch
// activation, the pings and the time check share. Its threads are bounded; a task beyond them
// waits for the next free one.
QThreadPool& CameraIoPool();

}  // namespace qel
