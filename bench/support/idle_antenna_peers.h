#pragma once

#include <cstdint>

#include "measurement/control/antenna_list_interfaces.h"
#include "measurement/control/measurement_control_interface.h"

namespace qel::bench {

// The measurement control and list owner of an antenna list that a benchmark fills itself:
// nothing switches transponders and no camera follows.
class IdleMeasurementControl final : public IqelMeasurementControl {
public:
    void ActivateTransponder(uint16_t) override {}
    void DeactivateTransponder(uint16_t) override {}
};

class IdleAntennaListOwner final : public IqelAntennaListCallback {
public:
    void CameraStartedFollowing(int32_t, TqelAntennaData*) override {}
    void CameraStoppedFollowing(int32_t, TqelAntennaData*) override {}
};

}  // namespace qel::bench
