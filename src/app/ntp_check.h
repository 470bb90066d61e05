#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/date_time.h"

namespace qel {

// Runs the NTP time queries of one owner in pool tasks. Only the newest query delivers: one
// that a newer one overtook, or that outlives its owner, is dropped. A task holds no pointer to
// the owner, only the shared link that the owner's end detaches.
//
// Threads: Start and the destructor on the owner's thread; aDeliver runs on a pool thread, under
// the link's lock, so the owner's end waits for a delivery that runs.
class NtpCheck {
public:
    // aDeliver receives the server asked and its time, 0 when none was received.
    using Deliver = std::function<void(const QString& aServer, TDateTime aTime)>;

    explicit NtpCheck(Deliver aDeliver);
    ~NtpCheck();
    NtpCheck(const NtpCheck&) = delete;
    NtpCheck& operator=(const NtpCheck&) = delete;

    void Start(const QString& aServer, uint16_t aPort, int aTimeoutMs);

private:
    struct Link {
        std::mutex Lock;
        Deliver Receiver;  // empty once the owner is gone
        uint64_t Current = 0;
    };
    std::shared_ptr<Link> FLink;
};

}  // namespace qel
