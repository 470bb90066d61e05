/*
 * Keeps one maker per camera type and builds drivers through it. Create asks Knows first, so a
 * type registered with an empty function yields nullptr rather than being called.
 */
#include "cameras/dome/dome_camera_factory.h"

namespace qel {

void DomeCameraFactory::Register(TqelCameraType aType, Maker aMaker) {
    FMakers[aType] = std::move(aMaker);
}

bool DomeCameraFactory::Knows(TqelCameraType aType) const {
    const auto maker = FMakers.find(aType);
    return maker != FMakers.end() && maker->second;
}

TqelDomeCamera* DomeCameraFactory::Create(TqelCameraType aType, QObject* anOwner,
                                          int32_t aCamFollowIndex) const {
    return Knows(aType) ? FMakers.at(aType)(anOwner, aCamFollowIndex) : nullptr;
}

}  // namespace qel
