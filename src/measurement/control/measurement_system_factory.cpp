/*
 * Picks the driver by the field's system type, each built on the process-wide ServerConfig. Both
 * LPM types share the LPM driver, the only one given the roaming flag. ZXY and STSP get their own
 * drivers, and any other type gets null, which MeasurementSystemAdd skips.
 */
#include "measurement/control/measurement_system_factory.h"

#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/drivers/lpm_system.h"
#include "measurement/drivers/stsp_system.h"
#include "measurement/drivers/zxy_system.h"

namespace qel {

std::unique_ptr<TqelMeasurementSystem> CreateMeasurementSystem(const TqelFieldSettings& aField,
                                                               bool aRoaming) {
    switch (aField.SystemType()) {
        case mstLPM:
        case mstLPMWireless: {
            auto driver = std::make_unique<TqelLPMSystem>(*ServerConfig());
            driver->setRoaming(aRoaming);
            return driver;
        }
        case mstZXY:
            return std::make_unique<TqelZXYSystem>(*ServerConfig());
        case mstSTSP:
            return std::make_unique<TqelSTSPSystem>(*ServerConfig());
        default:
            return nullptr;
    }
}

}  // namespace qel
