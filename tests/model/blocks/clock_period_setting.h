#pragma once

#include <cstdint>

#include "foundation/settings/client_config.h"

namespace qel::test {

// The client's period duration of the game clock for a test's life: a dataset made meanwhile
// copies it into its clock.
class ClockPeriodSetting {
public:
    explicit ClockPeriodSetting(uint32_t aSeconds = 1200)
        : FOld(ClientConfig()->TimeOnIcePeriodDurationInSec()) {
        ClientConfig()->setTimeOnIcePeriodDurationInSec(aSeconds);
    }
    ~ClockPeriodSetting() { ClientConfig()->setTimeOnIcePeriodDurationInSec(FOld); }
    ClockPeriodSetting(const ClockPeriodSetting&) = delete;
    ClockPeriodSetting& operator=(const ClockPeriodSetting&) = delete;

private:
    uint32_t FOld;
};

}  // namespace qel::test
