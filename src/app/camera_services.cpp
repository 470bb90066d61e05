// The composition root's camera frames: the list made from the server settings, the frames'
// callbacks, their use by an activated pitch and their end.

#include <QPointer>

#include "app/main_form.h"
#include "cameras/control/dome_control_frame.h"
#include "database/prepare_recording.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/drivers/measurement_system.h"
#include "outbound/web/web_state.h"
#include "platform/exception.h"
#include "platform/queued_call.h"

namespace {

// Camera indexes are bytes on the client protocol: a higher one is never in use.
constexpr int32_t kCameraIndexLimit = 256;
// Milliseconds of event processing after a frame is switched to trkNone, before its earlier mode
// is put back.
constexpr int kCameraModeSettleMS = 10;

// The dome image list's image for a camera's state on its page's tab.
int32_t CameraPageImageOf(TqelCamConnection aState) {
    switch (aState) {
        case comNA:
            return 4;
        case comConnected:
            return 1;
        case comNotconnected:
            return 2;
        case comUnknown:
            return 3;
        case comRecording:
            return 5;
        case comNotRecording:
            return 6;
    }
    // Any state not listed above gets 4, the same image as comNA.
    return 4;
}

}  // namespace

// An index out of range throws instead of returning null.
TqelDomeControlFrame* TQelvaniServerMainForm::Camera(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= CameraCount())
        throw EArgumentOutOfRangeException(
            QStringLiteral("List index out of bounds (%1)").arg(anIndex));
    return FCameras[static_cast<size_t>(anIndex)].get();
}

int32_t TQelvaniServerMainForm::CameraPageImage(int32_t anIndex) const {
    // An unknown index gets the comNA image rather than an error.
    if (anIndex < 0 || anIndex >= static_cast<int32_t>(FCameraPageImages.size()))
        return CameraPageImageOf(comNA);
    return FCameraPageImages[static_cast<size_t>(anIndex)];
}

bool TQelvaniServerMainForm::CameraPageVisible(int32_t anIndex) const {
    // InUse is set only by ActivateCameraFrames, so every tab stays hidden until a pitch is
    // activated.
    return anIndex >= 0 && anIndex < CameraCount() && FCameras[anIndex]->InUse();
}

void TQelvaniServerMainForm::RebuildCameraFrames() {
    // Only a changed camera count rebuilds the list; with the same count the frames are kept and
    // just initialised again below.
    const int32_t count = ServerConfig()->CamCount();
    if (count != CameraCount()) {
        // A frame may be inside one of its waits (this runs from an event): it winds down now
        // and goes once that event is over.
        std::vector<std::unique_ptr<TqelDomeControlFrame>> removed = std::move(FCameras);
        // A moved-from vector is valid but unspecified, so the clear leaves it surely empty before
        // the new frames are added.
        FCameras.clear();
        FCameraPageImages.clear();
        // Frames are finalised in reverse order. Each is released from its unique_ptr and kept
        // through a QPointer, which reads null once the frame is deleted elsewhere, so it is never
        // deleted twice.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
            TqelDomeControlFrame* frame = it->release();
            FRetiredCameras.emplace_back(frame);
            frame->Finalize();
        }
        // Every retired frame still alive gets deleteLater, those from earlier rebuilds included.
        for (const QPointer<TqelDomeControlFrame>& frame : FRetiredCameras) {
            if (frame)
                frame->deleteLater();
        }
        for (int32_t i = 0; i < count; ++i) {
            auto frame = std::make_unique<TqelDomeControlFrame>(this, static_cast<uint8_t>(i),
                                                                FCameraFactory);
            frame->setObjectName(QStringLiteral("DomeControl%1").arg(i));
            FCameras.push_back(std::move(frame));
            FCameraPageImages.push_back(CameraPageImageOf(comNA));
        }
        // Every frame is in the list before the first initialisation: a camera without driver
        // is reported, and raises again when the frames are initialised below.
        for (int32_t i = 0; i < count; ++i) {
            // One frame's failure is logged and the loop goes on, so later cameras are still
            // initialised. The log counts from 1: index 0 is logged as Cam 1.
            try {
                FCameras[static_cast<size_t>(i)]->InitializeDomecontrol(static_cast<uint8_t>(i));
            } catch (const std::exception& e) {
                LogServerMessage(QStringLiteral("ApplyServerConfig: Cam %1: %2")
                                     .arg(i + 1)
                                     .arg(qel::DescribeException(e)));
            }
        }
        // The first page is selected, or -1 when there are no cameras.
        FActiveCameraPage = count > 0 ? 0 : -1;
        emit CamerasRebuilt();
    }
    // Runs on every call, whether or not the list was rebuilt.
    ReinitializeCameraFrames();
    // The page control shows while one of its tabs does.
    bool visible = false;
    // The pages show if any frame is in use.
    for (int32_t i = 0; i < CameraCount(); ++i)
        visible = visible || CameraPageVisible(i);
    FCameraPagesVisible = visible;
    emit CameraPagesChanged();
}

void TQelvaniServerMainForm::ReinitializeCameraFrames() {
    for (int32_t i = 0; i < CameraCount(); ++i) {
        // A QPointer because ProcessMessagesFor lets events run, and the frame may be deleted
        // during them; it is checked before its mode is put back.
        QPointer<TqelDomeControlFrame> frame = FCameras[static_cast<size_t>(i)].get();
        // The mode is saved, set to trkNone for the wait, then restored. On a failure it is
        // restored and the exception is rethrown, so the frames after it are not reinitialised.
        const TqelTrackingMode mode = frame->TrackMode();
        try {
            frame->InitializeDomecontrol(static_cast<uint8_t>(i));
            frame->setTrackMode(trkNone);
            qel::ProcessMessagesFor(kCameraModeSettleMS);
        } catch (...) {
            if (frame)
                frame->setTrackMode(mode);
            throw;
        }
        if (frame)
            frame->setTrackMode(mode);
    }
}

void TQelvaniServerMainForm::DetachCameraFieldDefinitions() {
    // Clears the field definition pointer that ActivateCameraFrames hands every frame in use.
    for (const auto& frame : FCameras)
        frame->setFieldDefinition(nullptr);
}

void TQelvaniServerMainForm::ActivateCameraFrames(const TqelPrepareRecording& aPreparation) {
    int32_t active = 0;
    for (int32_t i = 0; i < CameraCount(); ++i) {
        TqelDomeControlFrame& frame = *FCameras[static_cast<size_t>(i)];
        // Every frame starts as unused and is marked in use only when some measurement system's
        // field lists its index among its enabled cameras.
        frame.setInUse(false);
        // Indexes from 256 up cannot be the bytes compared below, so those frames stay unused.
        if (i < kCameraIndexLimit) {
            for (int32_t s = 0; s < FMeasurementControl->MeasurementSystemCount(); ++s) {
                TqelFieldSettings* field = FMeasurementControl->GetMeasurementSystem(s)->Field();
                // The first system whose field enables the index gives the frame its field; the
                // break skips the rest.
                if (field && field->EnabledCameraIndexes().contains(static_cast<uint8_t>(i))) {
                    frame.setInUse(true);
                    frame.setField(field);
                    frame.setFieldDefinition(FFieldDef.get());
                    ++active;
                    break;
                }
            }
        }
        // The follow list is cleared on every frame that has a driver, whether it is used or not.
        if (frame.DomeCamera())
            frame.FollowAntennasClear();
        if (!frame.InUse())
            continue;
        const std::shared_ptr<TqelCameraSettings> settings = frame.Settings();
        // The web state gets "Cam " plus the camera id, and the IP flag is false when the frame
        // has no settings.
        FStateVaruza->FCameras.AddCamera(i, QStringLiteral("Cam %1").arg(frame.CameraID()),
                                         settings && settings->IsIPCamera());
        const TqelPrepareCamera* entry = aPreparation.CameraByIndex(i);
        // Auto-follow is set up only when the preparation has an entry for this index and a field
        // definition exists; otherwise the frame keeps its tracking mode.
        if (entry && FFieldDef) {
            frame.AutoFollowSettings(FFieldDef.get(), entry->LineStart(), entry->LineFinish(),
                                     entry->GetLineStartDirection(),
                                     entry->GetLineFinishDirection());
            frame.setTrackMode(trkAuto);
        }
    }
    FActiveCameraCount = active;
    // The current page is kept if it is still visible; otherwise the first visible page is taken,
    // or -1 when none is visible.
    if (!CameraPageVisible(FActiveCameraPage)) {
        FActiveCameraPage = -1;
        for (int32_t i = 0; i < CameraCount() && FActiveCameraPage < 0; ++i) {
            if (CameraPageVisible(i))
                FActiveCameraPage = i;
        }
    }
    LogServerMessage(QStringLiteral("SetSelectedField: Number of active cameras: %1").arg(active));
    // The pages show only while at least one camera is active.
    FCameraPagesVisible = active > 0;
    emit CameraPagesChanged();
}

void TQelvaniServerMainForm::ReleaseCameraFrames() {
    for (const auto& frame : FCameras) {
        // Frames are released but not freed; they stay in the list for the next activation.
        if (frame->DomeCamera())
            frame->FollowAntennasClear();
        frame->setInUse(false);
    }
    emit CameraPagesChanged();
}

void TQelvaniServerMainForm::FinalizeCameraFrames() {
    // The index loop reads the size and the entry anew on each pass, and a null entry is skipped.
    for (size_t i = 0; i < FCameras.size(); ++i) {
        // A frame's wait lets events in; the list is looked at again after each.
        if (FCameras[i])
            FCameras[i]->Finalize();
    }
}

void TQelvaniServerMainForm::FreeCameraFrames() {
    // Moved out and cleared first, so FCameras is already empty while the frames are destroyed.
    std::vector<std::unique_ptr<TqelDomeControlFrame>> frames = std::move(FCameras);
    FCameras.clear();
    FCameraPageImages.clear();
    frames.clear();
    // Retired frames are deleted at once; those already gone read as null, and deleting null does
    // nothing.
    for (const QPointer<TqelDomeControlFrame>& frame : FRetiredCameras)
        delete frame.data();
    FRetiredCameras.clear();
    emit CamerasRebuilt();
}

// ---- IqelDomeControlCallbacks

void TQelvaniServerMainForm::FollowAntennasChanged(uint8_t aCameraIndex,
                                                   const TqelArrayOfWord& anAntennaIDs,
                                                   TqelTrackingMode aTrackMode) {
    // Forwarded only when a server exists; otherwise the change is dropped.
    if (FServer)
        FServer->FollowingAntennaIDs(aCameraIndex, anAntennaIDs, aTrackMode);
    // (The transponder grid's camera column shows the auto-follow style here.)
}

void TQelvaniServerMainForm::ZoomChanged(uint8_t aCameraIndex, int32_t aZoomPercentage) {
    if (FServer)
        FServer->CameraZoomChanged(aCameraIndex, aZoomPercentage);
}

void TQelvaniServerMainForm::ComStateChanged(uint8_t aCameraIndex, TqelCamConnection aComState) {
    // Indexes outside the image list are ignored, and CameraPagesChanged fires only for a changed
    // image.
    if (aCameraIndex < FCameraPageImages.size()) {
        const int32_t image = CameraPageImageOf(aComState);
        if (FCameraPageImages[aCameraIndex] != image) {
            FCameraPageImages[aCameraIndex] = image;
            emit CameraPagesChanged();
        }
    }
    // The recording filename comes from the frame, and the LPM start time is sent as 0.
    if (FServer && aCameraIndex < FCameras.size())
        FServer->SendCamRecording(aCameraIndex, aComState,
                                  FCameras[aCameraIndex]->RecordingFilename1(), 0);
}

void TQelvaniServerMainForm::CameraLPMStartSet(uint8_t aCameraIndex, int32_t aLPMStartTime) {
    if (FVideoServerLog)
        FVideoServerLog->AddText(QStringLiteral("CameraLPMStartSet: Cam %1 - LPMTimeStartTime %2")
                                     .arg(aCameraIndex)
                                     .arg(aLPMStartTime));
    // The same report as a state change, but carrying the given LPM start time.
    if (FServer && aCameraIndex < FCameras.size()) {
        TqelDomeControlFrame& frame = *FCameras[aCameraIndex];
        FServer->SendCamRecording(aCameraIndex, frame.ComState(), frame.RecordingFilename1(),
                                  aLPMStartTime);
    }
}

void TQelvaniServerMainForm::CameraStoppedFollowing(uint8_t aCameraIndex,
                                                    TqelAntennaData* anAntennaData) {
    // The byte-index callback is forwarded to the int32_t overload of the same name.
    CameraStoppedFollowing(static_cast<int32_t>(aCameraIndex), anAntennaData);
}

void TQelvaniServerMainForm::CameraStartedFollowing(uint8_t aCameraIndex,
                                                    TqelAntennaData* anAntennaData) {
    CameraStartedFollowing(static_cast<int32_t>(aCameraIndex), anAntennaData);
}

void TQelvaniServerMainForm::SendCameraPosition(const RqelCamPosCommunication& aCamPos) {
    // Only positions of cameras enabled on the selected field are sent; with no field selected
    // every position is dropped.
    if (!FServer || !FField || FSelectedFieldID < 0 ||
        !FField->EnabledCameraIndexes().contains(aCamPos.CameraIndex))
        return;
    FServer->SendCameraPosition(aCamPos);
}

int32_t TQelvaniServerMainForm::GetCurrentLPMTime() {
    // 0 when there is no server.
    return FServer ? FServer->TimestampLastPositionMS() : 0;
}

int32_t TQelvaniServerMainForm::GetBaseStationsPos(int32_t aFieldID,
                                                   TqelArrayOfPositionRec& aPositions) {
    // The output is emptied, so the caller never keeps stale positions, and 0 is returned.
    if (!FMeasurementControl) {
        aPositions.clear();
        return 0;
    }
    return FMeasurementControl->GetBaseStationsPos(aFieldID, aPositions);
}
