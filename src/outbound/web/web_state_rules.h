#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "foundation/shared_enums.h"
#include "outbound/web/web_state.h"
#include "shared/socket_state.h"

// How the main window fills the published state tree: it gathers the values of the measurement
// system, the recorder, the camera frames and the ball-tracking client, and these rules turn them
// into states and reasons. Main thread only, like the tree.

namespace qel::web {

// A camera in use at activation.
struct RqelActivatedCamera {
    int32_t Index = 0;
    QString CameraID;
    bool IPCamera = false;
};

// The enabled ball-tracking server of the pitch.
struct RqelActivatedBallTracking {
    int32_t ServerID = 0;
    QString Description;
};

struct RqelActivationValues {
    int32_t PreparationID = 0;
    QString PreparationText;
    int32_t PitchID = 0;
    QString PitchText;
    // Cameras in use, in camera order.
    QVector<RqelActivatedCamera> Cameras;
    // Ball tracking enabled for the pitch.
    bool BallTrackingEnabled = false;
    // The pitch's enabled ball-tracking servers.
    QVector<RqelActivatedBallTracking> BallTrackingServers;
};

// Activation of a pitch with a preparation: empties the tree and fills what the pitch defines.
void FillActivatedState(TqelStateVaruza& aState, const RqelActivationValues& aValues);

// The first measurement system's values at a status pass (counters 0 without a system).
struct RqelMeasurementSystemValues {
    int32_t PreparationID = 0;
    QString PreparationText;
    QString PitchText;
    int32_t ReceivingErrors = 0;
    int32_t InvalidPacketSize = 0;
    int32_t LostPackages = 0;
    TqelStartupSequence StartupStep = startNone;
    int32_t FailedBaseStations = 0;
};

void FillMeasurementSystemState(TqelLPMStateVaruza& anEntry,
                                const RqelMeasurementSystemValues& aValues);

// The recorder's state: recording, with its duration and remaining time.
void FillDataState(TqelDataStateVaruza& aData, bool aRecording, int32_t aDurationInMS,
                   int32_t aRemainingInMS);

// What a web command's answer shows of the recording: flag, times and the recording dataset's
// GUID (empty when nothing records; another GUID clears the tree first).
void FillCommandDataState(TqelDataStateVaruza& aData, bool aRecording, int32_t aDurationInMS,
                          int32_t aRemainingInMS, const QString& aDatasetGUID);

// The state and reason of a camera by its connection.
void ApplyCameraConnection(TqelCameraStateVaruza& aCamera, TqelCamConnection aConnection);

// What a status pass reads of a camera's control frame.
struct RqelCameraFrameValues {
    TqelCamConnection Connection = comNA;
    // The current recording's file, with or without its folder.
    QString FileName;
    QString RTSPStream;
    int64_t FileSize = 0;
    bool Recording = false;
    QStringList Presets;
};

// A camera entry from its frame: state and reason by the connection, the recording's file name
// without folder, the stream address, the file size, the recording flag and the preset names.
void FillCameraState(TqelCameraStateVaruza& aCamera, const RqelCameraFrameValues& aFrame);

// Starts a status pass over the cameras: the list falls back to stkOK (its reason stays).
void BeginCameraPass(TqelCamerasStateVaruza& aCameras);
// A camera entry whose state is greater than the list's hands the list its state and reason,
// prefixed by the camera above stkRecording.
void MergeCameraState(TqelCamerasStateVaruza& aCameras, const TqelCameraStateVaruza& aCamera);

struct RqelBallTrackingClientValues {
    TSocketState SocketState = wsInvalidState;
    bool BallRecording = false;
    int32_t ConfiguredCameras = 0;
    int32_t ActiveCameras = 0;
    QString StatusText;
};

// The ball-tracking list at a status pass; aClient is null when there is no ball-tracking
// client. Only a list of exactly one entry follows the client.
void FillBallTrackingState(TqelBallTrackingServersStateVaruza& aServers,
                           const RqelBallTrackingClientValues* aClient);

// The overall state: the greatest of the first measurement system, the recording, the cameras and
// the ball tracking, taken in that order, so that of equal states the first gives the reason.
void FillOverallState(TqelStateVaruza& aState);

// A base station's published name: hub id × 100 + port id.
QString BaseStationName(int32_t aHubID, int32_t aPortID);

}  // namespace qel::web
