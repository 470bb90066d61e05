#include "cameras/dome/dome_camera.h"

// The following computations of one position answer. Until they aim the camera, a step keeps
// the previous target and sends no motion.

TqelPTZRad TqelDomeCamera::CalcPanTiltZoomTP() {
    return FTPPTZLast;
}

TqelPTZRad TqelDomeCamera::CalcPanTiltZoomGroup() {
    return FTPPTZLast;
}

TqelPTZRad TqelDomeCamera::CalcPTZSpeed(const TqelPTZRad& aTarget, const TqelPTZRad& aCamera,
                                        const TqelPTZRad& aPreviousTarget) {
    TqelPTZRad speeds;
    speeds.TimeStampInMS = aTarget.TimeStampInMS;
    return speeds;
}
