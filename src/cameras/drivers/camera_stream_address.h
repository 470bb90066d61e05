#pragma once

#include <QString>

class TqelCameraSettings;

namespace qel {

// "rtsp://", then the settings' RTSPUsername (with ":" and RTSPPassword when both are set) and
// "@" when a user is set: the start of a camera's stream address, before its host.
QString RtspAddressStart(const TqelCameraSettings& aSettings);

}  // namespace qel
