#include "cameras/drivers/camera_stream_address.h"

#include "foundation/settings/camera_settings.h"

namespace qel {

QString RtspAddressStart(const TqelCameraSettings& aSettings) {
    QString address = QStringLiteral("rtsp://");
    const QString user = aSettings.RTSPUsername();
    if (!user.isEmpty()) {
        address += user;
        // The password is read and added only when there is a user, so a password on its own is
        // left out.
        const QString password = aSettings.RTSPPassword();
        if (!password.isEmpty()) {
            address += QLatin1Char(':') + password;
        }
        address += QLatin1Char('@');
    }
    return address;
}

}  // namespace qel
