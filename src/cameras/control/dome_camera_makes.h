#pragma once

#include "cameras/dome/dome_camera_factory.h"

namespace qel {

// Registers the camera makes this program drives: each driver adds itself here.
void RegisterDomeCameraMakes(DomeCameraFactory& aFactory);

// The program's factory, filled by RegisterDomeCameraMakes on first use. Main thread only.
const DomeCameraFactory& DomeCameraMakes();

}  // namespace qel
