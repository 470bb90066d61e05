#include "app/camera_frames.h"

namespace qel {

int32_t FindCameraFrame(const CameraFrames* aFrames, const QString& aDescription) {
    if (!aFrames)
        return -1;
    for (int32_t i = 0; i < aFrames->Count(); ++i) {
        if (QStringLiteral("Cam ") + QString::number(aFrames->CameraID(i)) == aDescription)
            return i;
    }
    return -1;
}

}  // namespace qel
