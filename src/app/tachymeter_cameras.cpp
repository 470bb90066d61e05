/*
 * Copies surveyed camera positions into the server settings. Each camera point is matched by
 * number to a configured camera, its coordinates are stored in millimetres, and the callback is
 * told that camera's list index.
 */
#include "app/tachymeter_cameras.h"

#include "app/tachymeter_import_callback.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/dialogs.h"
#include "foundation/translation.h"
#include "platform/format_text.h"

namespace qel {

namespace {

// Linear search by number. CameraIndex counts from 0 while survey numbers count from 1, so "CAM3"
// matches CameraIndex 2. If two cameras share a number, the first wins; -1 means no match.
int32_t CameraListIndex(const TqelServerConfig& aConfig, int32_t aNumber) {
    for (int i = 0; i < aConfig.CamCount(); ++i) {
        if (aConfig.GetCamera(i)->CameraIndex() + 1 == aNumber) {
            return i;
        }
    }
    return -1;
}

}  // namespace

void StoreTachymeterCameras(const TachymeterPoints& aPoints, TqelServerConfig& aConfig,
                            IqelTachymeterImportCallback* aCallback) {
    for (const TachymeterPoint& point : aPoints) {
        int32_t number = 0;
        if (!IsTachymeterCamera(point.ID, &number)) {
            continue;
        }
        const int32_t index = CameraListIndex(aConfig, number);
        if (index < 0) {
            Dialogs().Message(
                MessageKind::Information, QString(),
                Format(Translate("There is no camera found with number %d"), {number}), mbOK, mbOK);
            continue;
        }
        // Each axis passes through TachymeterMillimetres, so 12.34567 m is stored as 12346 mm.
        const auto camera = aConfig.GetCamera(index);
        camera->setPosXinMM(TachymeterMillimetres(point.XP));
        camera->setPosYinMM(TachymeterMillimetres(point.YP));
        camera->setPosZinMM(TachymeterMillimetres(point.ZP));
        if (aCallback) {
            aCallback->CameraPositionChanged(index);
        }
    }
}

}  // namespace qel
