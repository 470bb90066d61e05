#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

#include "foundation/shared_enums.h"

class TqelDomeCamera;

namespace qel {

// Makes the driver of a camera type: the camera control fills it with the makes it knows.
// Main thread only.
class DomeCameraFactory {
public:
    // Makes a driver as the TqelDomeCamera constructor does (owner, follow slot).
    using Maker = std::function<TqelDomeCamera*(QObject* anOwner, int32_t aCamFollowIndex)>;

    // A second maker for the type replaces the first.
    void Register(TqelCameraType aType, Maker aMaker);
    bool Knows(TqelCameraType aType) const;
    // The new driver, a child of anOwner; nullptr for a type without maker.
    TqelDomeCamera* Create(TqelCameraType aType, QObject* anOwner, int32_t aCamFollowIndex) const;

private:
    std::map<TqelCameraType, Maker> FMakers;
};

}  // namespace qel
