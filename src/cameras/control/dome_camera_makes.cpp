#include "cameras/control/dome_camera_makes.h"

#include "cameras/drivers/bosch_ip_camera.h"
#include "cameras/drivers/hikvision_ip_camera.h"
#include "cameras/drivers/pixellot_camera.h"

namespace qel {

void RegisterDomeCameraMakes(DomeCameraFactory& aFactory) {
    // The IP camera drivers register their types here; a camera control of another type refuses
    // it.
    RegisterBoschIPCamera(aFactory);
    RegisterHikvisionIPCamera(aFactory);
    RegisterPixellotCamera(aFactory);
}

const DomeCameraFactory& DomeCameraMakes() {
    static const DomeCameraFactory makes = [] {
        DomeCameraFactory factory;
        RegisterDomeCameraMakes(factory);
        return factory;
    }();
    return makes;
}

}  // namespace qel
