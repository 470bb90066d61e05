/*
 * Fills and empties the state tree. The Add methods create an item that the list owns and that
 * points to the same root, and return it for the caller to fill; the base station, measurement
 * system and transponder lookups return an existing entry before appending. Clearing runs from the
 * root down, and a new dataset GUID triggers it through the owner pointer.
 */
#include "outbound/web/web_state.h"

namespace {

const QChar kListDelimiter = QLatin1Char(';');

// A strictly ";"-delimited list: blanks and empty entries are kept, only an empty text is an
// empty list.
QStringList SplitStrict(const QString& aText) {
    // Without this check an empty text would split into one empty entry. Examples: "" gives no
    // entries, ";" two empty ones, "a;;b" three.
    if (aText.isEmpty()) {
        return {};
    }
    return aText.split(kListDelimiter, Qt::KeepEmptyParts);
}

}  // namespace

void TqelDataStateVaruza::Clear() {
    FRecording = false;
    FRemainingInMS = 0;
    FDurationInMS = 0;
    FState = stkUnknown;
    FReason.clear();
    FDatasetGUID.clear();
}

void TqelDataStateVaruza::SetDatasetGUID(const QString& aValue) {
    // An equal GUID returns before anything is cleared, so setting the same dataset every cycle
    // keeps the tree.
    if (aValue == FDatasetGUID) {
        return;
    }
    // The tree is cleared before the new GUID is stored, because clearing also empties this GUID;
    // the other order would lose it.
    FOwner->Clear();
    FDatasetGUID = aValue;
}

void TqelCameraStateVaruza::SetFollowing(const QString& aText) {
    FFollowing = SplitStrict(aText);
}

QString TqelCameraStateVaruza::GetFollowing() const {
    return FFollowing.join(kListDelimiter);
}

void TqelCameraStateVaruza::SetPresets(const QString& aText) {
    FPresets = SplitStrict(aText);
}

QString TqelCameraStateVaruza::GetPresets() const {
    return FPresets.join(kListDelimiter);
}

TqelCameraStateVaruza& TqelCamerasStateVaruza::AddCamera(int32_t aIndex,
                                                         const QString& aDescription, bool aPTZ) {
    // Each new camera points to the tree's root; its file, recording and following stay at their
    // defaults until the caller fills them.
    auto camera = std::make_unique<TqelCameraStateVaruza>(FOwner);
    camera->FID = aIndex;
    camera->FCamera = aDescription;
    camera->FPTZ = aPTZ;
    camera->FState = stkOK;
    return FCameras.Add(std::move(camera));
}

TqelBallTrackingStateVaruza& TqelBallTrackingServersStateVaruza::AddBallTracking(
    int32_t aIndex, const QString& aDescription) {
    auto server = std::make_unique<TqelBallTrackingStateVaruza>(FOwner);
    server->FID = aIndex;
    server->FName = aDescription;
    return FBallTrackings.Add(std::move(server));
}

TqelBasestationStateVaruza* TqelLPMStateVaruza::GetBaseStation(const QString& aBSName) {
    if (aBSName.isEmpty()) {
        return nullptr;
    }
    TqelBasestationStateVaruza* found = nullptr;
    // The loop does not stop at a match, so with duplicate names the last one is returned.
    for (const auto& station : FBaseStations) {
        if (station->FBSName == aBSName) {
            found = station.get();
        }
    }
    if (found != nullptr) {
        return found;
    }
    auto station = std::make_unique<TqelBasestationStateVaruza>(FOwner);
    station->FBSName = aBSName;
    return &FBaseStations.Add(std::move(station));
}

TqelLPMStateVaruza& TqelLPMSystemsStateVaruza::AddLPMSystem(int32_t aFieldID,
                                                            const QString& aDescription) {
    // The first match is returned unchanged; aDescription is used only for a newly appended
    // system.
    for (const auto& system : FLPMSystems) {
        if (system->FFieldID == aFieldID) {
            return *system;
        }
    }
    auto system = std::make_unique<TqelLPMStateVaruza>(FOwner);
    system->FDescription = aDescription;
    system->FFieldID = aFieldID;
    return FLPMSystems.Add(std::move(system));
}

TqelTransponderStateVaruza& TqelTranspondersInfo::AddTransponder(int32_t aTPid) {
    TqelTransponderStateVaruza* found = nullptr;
    for (const auto& transponder : FTransponders) {
        if (transponder->FTpID == aTPid) {
            found = transponder.get();
        }
    }
    if (found != nullptr) {
        return *found;
    }
    auto transponder = std::make_unique<TqelTransponderStateVaruza>();
    transponder->FTpID = aTPid;
    return FTransponders.Add(std::move(transponder));
}

void TqelTranspondersInfo::Clear() {
    FTransponders.Clear();
    FPreparationID = 0;
}

TqelStateVaruza::TqelStateVaruza()
    : FDataState(this), FCameras(this), FLPMSystems(this), FBallTrackings(this) {}

// The root's FPreparationID is left as it is.
void TqelStateVaruza::Clear() {
    FState = stkUnknown;
    FStateDescription.clear();
    FLPMSystems.Clear();
    FDataState.Clear();
    FCameras.Clear();
    FBallTrackings.Clear();
    FTranspondersInfo.Clear();
}

TqelLPMStateVaruza& TqelStateVaruza::GetLPM() {
    // A system with field id 0 and no description is added so that index 0 exists before it is
    // read.
    if (FLPMSystems.Count() == 0) {
        FLPMSystems.AddLPMSystem(0, QString());
    }
    return FLPMSystems.GetItems(0);
}
