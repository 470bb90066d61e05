#include "cameras/control/dome_camera_makes.h"

namespace qel {

void RegisterDomeCameraMakes(DomeCameraFactory& aFactory) {
    // The IP camera drivers register their types here; until they do, a camera control of such a
    // camera refuses its type.
    (void)aFactory;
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
