#pragma once

#include <ctime>

namespace qel::bench {

// CPU time of the calling thread in seconds: the time it ran, without the waits for a core
// while the system or the host gave that core to others.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace qel::bench
