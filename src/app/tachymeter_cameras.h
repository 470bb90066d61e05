#pragma once

#include "app/tachymeter_survey.h"

class IqelTachymeterImportCallback;
class TqelServerConfig;

namespace qel {

// Stores the LPM position of every "CAM" + n point into the camera of aConfig whose number
// (CameraIndex + 1) is n, at once, and tells aCallback (may be null) that camera's list index.
// A number without a camera is reported through Dialogs() and the next point follows.
void StoreTachymeterCameras(const TachymeterPoints& aPoints, TqelServerConfig& aConfig,
                            IqelTachymeterImportCallback* aCallback);

}  // namespace qel
