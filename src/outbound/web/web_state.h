#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "foundation/owned_list.h"

// The server's published state as the web interface reports it: the overall state, the
// measurement systems with their base stations, the recording, the cameras, the ball-tracking
// servers and the transponders. The main window owns one tree and keeps it current (at
// activation, every 500 ms and when a web command asks); the web interface only reads it.
//
// Threads: main thread only; no locks. Lists own their items.

// Ordered by severity: wherever states are combined, the greater one wins.
enum TqelStateKind : uint8_t {
    stkUnknown,
    stkOK,
    stkRecording,
    stkInformation,
    stkWarning,
    stkError,
    stkFailed,
    stkTimeOut,
    stkReplay
};

// The "State" text of each kind; stkTimeOut has none (it is written as JSON null).
inline constexpr std::array<const char*, 9> StateKindTexts{
    "Unknown", "OK", "Recording", "Information", "Warning", "Error", "Failed", nullptr, "Replay"};

class TqelStateVaruza;

// A part of the tree, knowing the root it belongs to.
class TqelStateBaseVaruza {
public:
    explicit TqelStateBaseVaruza(TqelStateVaruza* AOwner) : FOwner(AOwner) {}
    virtual ~TqelStateBaseVaruza() = default;
    TqelStateBaseVaruza(const TqelStateBaseVaruza&) = delete;
    TqelStateBaseVaruza& operator=(const TqelStateBaseVaruza&) = delete;

protected:
    // Not owned.
    TqelStateVaruza* FOwner;
};

class TqelDataStateVaruza : public TqelStateBaseVaruza {
public:
    using TqelStateBaseVaruza::TqelStateBaseVaruza;

    bool FRecording = false;
    // -1 when the recording has no maximum duration.
    int32_t FRemainingInMS = 0;
    // Recorded so far.
    int32_t FDurationInMS = 0;
    TqelStateKind FState = stkUnknown;
    QString FReason;

    // Not recording, no times, stkUnknown, no reason and no GUID.
    void Clear();
    // The recording dataset's GUID with braces, empty when nothing records.
    const QString& DatasetGUID() const { return FDatasetGUID; }
    // Another GUID clears the whole tree first (the new recording starts from nothing); an
    // equal one changes nothing.
    void SetDatasetGUID(const QString& aValue);

private:
    QString FDatasetGUID;
};

class TqelCameraStateVaruza : public TqelStateBaseVaruza {
public:
    using TqelStateBaseVaruza::TqelStateBaseVaruza;

    // The current recording's file name without folder.
    QString FFilename;
    bool FRecording = false;
    // "Cam " + camera id.
    QString FCamera;
    // The camera's zero-based index among the main window's cameras.
    int32_t FID = 0;
    int64_t FFilesize = 0;
    TqelStateKind FState = stkUnknown;
    QString FReason;
    bool FPTZ = false;
    QString FRTSPStream;

    // The vest ids of the followed transponders, ";"-delimited: blanks and empty entries are
    // kept, an empty text is an empty list.
    void SetFollowing(const QString& aText);
    QString GetFollowing() const;
    const QStringList& Following() const { return FFollowing; }
    // The camera's preset names, ";"-delimited likewise.
    void SetPresets(const QString& aText);
    QString GetPresets() const;
    const QStringList& Presets() const { return FPresets; }

private:
    QStringList FFollowing;
    QStringList FPresets;
};

class TqelCamerasStateVaruza : public TqelStateBaseVaruza {
public:
    explicit TqelCamerasStateVaruza(TqelStateVaruza* AOwner)
        : TqelStateBaseVaruza(AOwner), FCameras("Camera") {}

    TqelStateKind FState = stkUnknown;
    QString FReason;

    // A new entry in state stkOK, not recording, without a file.
    TqelCameraStateVaruza& AddCamera(int32_t aIndex, const QString& aDescription, bool aPTZ);
    int32_t Count() const { return FCameras.Count(); }
    TqelCameraStateVaruza& GetItems(int32_t anIndex) { return FCameras.At(anIndex); }
    const TqelCameraStateVaruza& GetItems(int32_t anIndex) const { return FCameras.At(anIndex); }
    void SetState(TqelStateKind aValue) { FState = aValue; }
    void SetReason(const QString& aValue) { FReason = aValue; }
    // Empties the list; the list's own state and reason stay.
    void Clear() { FCameras.Clear(); }

private:
    qel::OwnedList<TqelCameraStateVaruza> FCameras;
};

class TqelBallTrackingStateVaruza : public TqelStateBaseVaruza {
public:
    using TqelStateBaseVaruza::TqelStateBaseVaruza;

    QString FName;
    bool FRecording = false;
    int32_t FActiveCameras = 0;
    // Never set.
    bool FActive = false;
    TqelStateKind FState = stkUnknown;
    int32_t FConfiguredCameras = 0;
    // The ball-tracking server's id.
    int32_t FID = 0;
    QString FReason;
};

class TqelBallTrackingServersStateVaruza : public TqelStateBaseVaruza {
public:
    explicit TqelBallTrackingServersStateVaruza(TqelStateVaruza* AOwner)
        : TqelStateBaseVaruza(AOwner), FBallTrackings("Ball tracking") {}

    TqelStateKind FState = stkUnknown;
    QString FReason;

    TqelBallTrackingStateVaruza& AddBallTracking(int32_t aIndex, const QString& aDescription);
    int32_t Count() const { return FBallTrackings.Count(); }
    TqelBallTrackingStateVaruza& GetItems(int32_t anIndex) { return FBallTrackings.At(anIndex); }
    const TqelBallTrackingStateVaruza& GetItems(int32_t anIndex) const {
        return FBallTrackings.At(anIndex);
    }
    void SetState(TqelStateKind aValue) { FState = aValue; }
    void SetReason(const QString& aValue) { FReason = aValue; }
    // Empties the list; the list's own state and reason stay.
    void Clear() { FBallTrackings.Clear(); }

private:
    qel::OwnedList<TqelBallTrackingStateVaruza> FBallTrackings;
};

class TqelBasestationStateVaruza : public TqelStateBaseVaruza {
public:
    using TqelStateBaseVaruza::TqelStateBaseVaruza;

    // The last received signal value in dB.
    int32_t FDBValue = 0;
    bool FFailed = false;
    int32_t FNormValue = 0;
    // Hub id × 100 + port id in decimal.
    QString FBSName;
};

// One measurement system.
class TqelLPMStateVaruza : public TqelStateBaseVaruza {
public:
    explicit TqelLPMStateVaruza(TqelStateVaruza* AOwner)
        : TqelStateBaseVaruza(AOwner), FBaseStations("Base station") {}

    // The pitch's display text.
    QString FPitch;
    // The preparation's display text.
    QString FPreparation;
    int32_t FFailedBaseStations = 0;
    int32_t FLostPackages = 0;
    int32_t FInvalidPacketSize = 0;
    TqelStateKind FState = stkUnknown;
    int32_t FPreparationID = 0;
    int32_t FReceivingErors = 0;
    QString FReason;
    QString FDescription;
    // The pitch id.
    int32_t FFieldID = 0;

    // Nothing for an empty name; else the entry of that name (the last of several), or a new
    // one appended.
    TqelBasestationStateVaruza* GetBaseStation(const QString& aBSName);
    int32_t BaseStationCount() const { return FBaseStations.Count(); }
    const TqelBasestationStateVaruza& BaseStation(int32_t anIndex) const {
        return FBaseStations.At(anIndex);
    }

private:
    qel::OwnedList<TqelBasestationStateVaruza> FBaseStations;
};

class TqelLPMSystemsStateVaruza : public TqelStateBaseVaruza {
public:
    explicit TqelLPMSystemsStateVaruza(TqelStateVaruza* AOwner)
        : TqelStateBaseVaruza(AOwner), FLPMSystems("Measurement system") {}

    // The first entry with that field id, or a new one appended.
    TqelLPMStateVaruza& AddLPMSystem(int32_t aFieldID, const QString& aDescription);
    int32_t Count() const { return FLPMSystems.Count(); }
    TqelLPMStateVaruza& GetItems(int32_t anIndex) { return FLPMSystems.At(anIndex); }
    const TqelLPMStateVaruza& GetItems(int32_t anIndex) const { return FLPMSystems.At(anIndex); }
    void Clear() { FLPMSystems.Clear(); }

private:
    qel::OwnedList<TqelLPMStateVaruza> FLPMSystems;
};

class TqelTransponderStateVaruza {
public:
    QString FAthletename;
    int32_t FTpID = 0;
    // Never filled.
    QString FVestID;
    // Samples per second.
    int32_t FFrequency = 0;
    // ";"-separated ids of the cameras following the transponder.
    QString FFollowed;
    // Base stations that saw the last sample.
    int32_t FBaseStations = 0;
    // Percent.
    int32_t FBatteryValue = 0;
    // Percent of samples in state OK.
    int32_t FQuality = 0;
    // 0 off, 1 on, 2 paused.
    int32_t FActive = 0;
};

// Not a part of the tree: it has no owner.
class TqelTranspondersInfo {
public:
    TqelTranspondersInfo() : FTransponders("Transponder") {}

    // The entry with that transponder id (the last of several), or a new one appended.
    TqelTransponderStateVaruza& AddTransponder(int32_t aTPid);
    int32_t Count() const { return FTransponders.Count(); }
    TqelTransponderStateVaruza& GetItems(int32_t anIndex) { return FTransponders.At(anIndex); }
    const TqelTransponderStateVaruza& GetItems(int32_t anIndex) const {
        return FTransponders.At(anIndex);
    }
    // Empties the list and sets the preparation id to 0.
    void Clear();
    int32_t PreparationID() const { return FPreparationID; }
    void SetPreparationID(int32_t aValue) { FPreparationID = aValue; }

private:
    qel::OwnedList<TqelTransponderStateVaruza> FTransponders;
    int32_t FPreparationID = 0;
};

// The root of the tree.
class TqelStateVaruza {
public:
    TqelStateVaruza();
    TqelStateVaruza(const TqelStateVaruza&) = delete;
    TqelStateVaruza& operator=(const TqelStateVaruza&) = delete;

    TqelDataStateVaruza FDataState;
    TqelCamerasStateVaruza FCameras;
    TqelLPMSystemsStateVaruza FLPMSystems;
    TqelTranspondersInfo FTranspondersInfo;
    TqelBallTrackingServersStateVaruza FBallTrackings;
    // The overall state and its reason.
    TqelStateKind FState = stkUnknown;
    QString FStateDescription;
    // The selected preparation.
    int32_t FPreparationID = 0;

    // Overall state unknown without description; no measurement system, no recording data, no
    // camera, ball-tracking or transponder entry. The camera and ball-tracking lists keep their
    // own state and reason.
    void Clear();
    // The first measurement system; on an empty list one with field id 0 is added first.
    TqelLPMStateVaruza& GetLPM();
    void SetState(TqelStateKind aValue) { FState = aValue; }
};
