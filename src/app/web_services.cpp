// The composition root's services to the web interface: preparations, recording, events,
// positions, exercises, vests, cameras and the published state.

#include <QStringList>
#include <algorithm>
#include <limits>

#include "app/main_form.h"
#include "app/transponder_rows.h"
#include "database/database.h"
#include "database/datasets/exercise_names.h"
#include "database/datasets/live_position.h"
#include "database/prepare_recording.h"
#include "foundation/settings/client_config.h"
#include "foundation/translation.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/recorder.h"
#include "outbound/web/web_state.h"
#include "outbound/web/web_state_rules.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/guid_text.h"

namespace {

// The event type that moves an existing event or marker.
constexpr uint8_t kMoveEventType = 255;
// Web pages steer in percent of the maximum speed.
constexpr int32_t kMaxSpeedPercent = 100;
// The hidden first zone of each list: every colour bit set, weight and limits 0.
constexpr uint32_t kHiddenZoneColor = 0x1FFFFFFF;

// Clamps a percentage from a web page to -100..100 and divides by 100, giving the share of full
// speed the PTZ call takes: 50 gives 0.5, 150 gives 1.0 and -240 gives -1.0.
double WebSpeedFraction(int32_t aPercent) {
    return std::clamp(aPercent, -kMaxSpeedPercent, kMaxSpeedPercent) /
           static_cast<double>(kMaxSpeedPercent);
}

// Fills only the event's type and GUID; each caller sets the text and both times afterwards.
RqelEventFromWeb WebEvent(uint8_t anEventType, const QString& aGUID) {
    RqelEventFromWeb event;
    event.EventType = anEventType;
    // Raises on a text that is no GUID.
    event.EventGUID = qel::StringToGuid(aGUID);
    return event;
}

// Rebuilds a zone list from scratch. Index 0 is always the hidden zone with id 0, and each
// category follows in its own order with its id, description, colour and visibility. A list with
// three categories therefore gets four zones. The three numeric arguments are 0 in both calls.
template <typename TCategories>
void FillWebZones(TqelZones& aZones, const TCategories& aCategories) {
    aZones.Clear();
    aZones.AddZone(0, 0, 0, 0, QString(), kHiddenZoneColor, false);
    for (const auto& category : aCategories)
        aZones.AddZone(category.ID, 0, 0, 0, category.Description, category.Color,
                       category.Visible);
}

}  // namespace

// The returned pointer points into FPrepareRec, so it lives only as long as that object. It is
// null when there is no accessor.
const TqeldbPrepareRecordings::TPrepareList* TQelvaniServerMainForm::GetPrepareRecordings() {
    if (!FPrepareRec)
        return nullptr;
    // The list is the accessor's: the lookups by id see these preparations from now on.
    FPrepareRec->GetAll(true, true);
    return &FPrepareRec->PrepareRecordings();
}

// An id of 0 means the preparation that is selected now. The stored values are returned as they
// are unless a measurement runs for this very preparation. In that case the live transponder grid
// overrides the TP id, the enabled flag and the athlete name.
TqelPrepareRecording* TQelvaniServerMainForm::GetPrepareRecording(int32_t aPrsID) {
    if (!FPrepareRec)
        return nullptr;
    const int32_t id = aPrsID == 0 ? PrepareRecordingID() : aPrsID;
    TqelPrepareRecording* preparation = FPrepareRec->PrepareRecordingByID(id);
    if (!preparation)
        return nullptr;
    // This must run before the overlay below, which matches rows by the Antenna1ID that it loads.
    FPrepareRec->GetTPAndAntennaIDs(preparation);
    // The live values apply only when there is a published state, the preparation is the one that
    // state describes, and the status lies beyond imsIdle in the status order.
    if (!FStateVaruza || preparation->PrcID() != FStateVaruza->FPreparationID ||
        FFMeasurementStatus <= imsIdle)
        return preparation;
    // The measurement runs: the live transponders say what is on.
    const std::vector<qel::TransponderRow> rows = TransponderGridRows();
    for (const auto& transponder : preparation->Transponders()) {
        // The first row whose antenna matches wins. A transponder with no row keeps its stored
        // values.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const qel::TransponderRow& r) {
            return r.AntennaID == transponder->Antenna1ID();
        });
        if (row == rows.end())
            continue;
        transponder->setTPid(row->ID);
        transponder->setEnabled(row->Active != 0);
        transponder->setAthleteName(row->Name);
    }
    return preparation;
}

// The database is written first. The server's antennas follow only when this preparation is the
// selected one. Antennas without a transponder in the preparation keep their enabled flag and
// athlete name.
void TQelvaniServerMainForm::SaveTransponders(TqelPrepareRecording* aPrepRec) {
    if (!aPrepRec || !FPrepareRec)
        return;
    FPrepareRec->SaveTransponders(aPrepRec);
    if (aPrepRec->PrcID() != PrepareRecordingID() || !FServer)
        return;
    TqelAntennaList& antennas = *FServer->AntennaList();
    for (int32_t i = 0; i < antennas.Count(); ++i) {
        TqelAntennaData* antenna = antennas.GetItems(i);
        const TqelPrepareTransponder* prepared =
            aPrepRec->TransponderByAntenna(antenna->AntennaID());
        if (!prepared)
            continue;
        antenna->setEnabled(prepared->Enabled() ? 1 : 0);
        antenna->setAthleteName(prepared->AthleteName());
    }
}

// Returns an empty text on success. Otherwise it returns a translated reason that is meant for the
// page.
QString TQelvaniServerMainForm::StartRecording(int32_t aPrsID, int32_t aDurationInMinutes) {
    // An activation's waits let web requests in: it must not be rebuilt under itself, nor
    // record half-built.
    if (FActivating)
        return qel::Translate("An activation is already running");
    if (FClosed)
        return ClosingRefusal();
    TqelPrepareRecording* preparation = FPrepareRec ? FPrepareRec->OpenPrc(aPrsID) : nullptr;
    if (!preparation || !FServer)
        return qel::Translate("Preparation not found");
    const int32_t fieldID = preparation->FieldID();
    // The activation is skipped only when the measurement is already activated for this field and
    // this preparation. For example, a repeated start of preparation 7 on its own field records at
    // once, while a start of preparation 8 activates anew.
    if (FFMeasurementStatus != imsActivated || SelectedFieldID() != fieldID ||
        PrepareRecordingID() != aPrsID) {
        // The activation waits with the event loop running: a stop meanwhile is the later
        // request.
        const uint64_t stops = FServer->StopsRequested();
        QString error;
        SetSelectedField(fieldID, aPrsID, error);
        if (!error.isEmpty())
            return error;
        // Clearing the flag lets StopRecording end this activation together with the recording.
        FManualActivated = false;
        // The close may have come in the activation's waits: nothing records after it.
        if (FClosed)
            return ClosingRefusal();
        if (FServer->StopsRequested() != stops)
            return CancelStartForLaterStop();
    }
    FServer->StartRecording(aDurationInMinutes, false);
    return QString();
}

QString TQelvaniServerMainForm::CancelStartForLaterStop() {
    LogServerMessage(QStringLiteral(
        "StartRecording: a stop came during the activation, the start is cancelled"));
    // The stop was refused the deactivation while the activation ran; the measurement was
    // activated for this recording only, and ends as the recording's stop would end it. A
    // recording that runs now was begun by a later start (a client's, in the activation's
    // waits): it and its measurement are not this start's to undo.
    if (FServer->Recording()) {
        LogServerMessage(QStringLiteral(
            "StartRecording: a later start records, the measurement stays activated"));
    } else {
        DeactivateMeasurement();
    }
    return qel::Translate("Cancelled by a later stop");
}

// Logs the refusal and returns its translated text. StartRecording calls it both before and after
// the activation.
QString TQelvaniServerMainForm::ClosingRefusal() {
    LogServerMessage(QStringLiteral("StartRecording: the program is closing, nothing started"));
    return qel::Translate("The program is closing");
}

// The measurement stays activated only when FManualActivated is set. A start from the web clears
// that flag, so its activation ends with this stop.
void TQelvaniServerMainForm::StopRecording() {
    if (!FServer)
        return;
    FServer->StopRecording();
    if (!FManualActivated)
        DeactivateMeasurement();
}

// The event is built before the recording check, so a text that is no GUID raises even when
// nothing records. Without a recording, the method raises "Not recording".
void TQelvaniServerMainForm::HandleEventFromWeb(uint8_t anEventType, const QString& aGUID,
                                                TDateTime anEventTime,
                                                const QString& aDescription) {
    if (!FServer)
        return;
    RqelEventFromWeb event = WebEvent(anEventType, aGUID);
    event.EventText = aDescription;
    event.EventTime = anEventTime;
    // Without a time of its own the event lies at the newest position (in 0.1 ms).
    event.EventLPMTime =
        anEventTime != 0 ? 0 : static_cast<uint32_t>(FServer->TimestampLastPositionMS()) * 10u;
    if (!FServer->Recording())
        throw Exception(QStringLiteral("Not recording"));
    FServer->handleEventFromWeb(event);
}

// Moves the event or marker with that GUID to a time given in ms within the dataset. As in
// HandleEventFromWeb, the LPM time is 0 because the event carries a time of its own. Returns false
// without a recording.
bool TQelvaniServerMainForm::SetEventTimestamp(const QString& aGUID, int32_t aTimeInMS) {
    if (!FServer || !FServer->Recording())
        return false;
    RqelEventFromWeb event = WebEvent(kMoveEventType, aGUID);
    event.EventTime = FServer->Recorder()->DatasetTimeToDateTime(aTimeInMS);
    event.EventLPMTime = 0;
    FServer->handleEventFromWeb(event);
    return true;
}

// A null target is ignored, and the list is emptied when there is no server. After the recorder
// fills the range, each position takes its active flag from the transponder rows.
void TQelvaniServerMainForm::GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>* aPositions,
                                          int32_t aBeginTimeInMS, int32_t anEndTimeInMS) {
    if (!aPositions)
        return;
    if (!FServer) {
        aPositions->clear();
        return;
    }
    FServer->Recorder()->GetPositions(aPositions, aBeginTimeInMS, anEndTimeInMS);
    const std::vector<qel::TransponderRow> rows = TransponderGridRows();
    for (const auto& position : *aPositions) {
        for (const qel::TransponderRow& row : rows) {
            // The loop does not stop at a match: when several rows share an antenna, the last one
            // decides. A position with no row keeps the flag the recorder gave it.
            if (row.AntennaID == position->AntennaID())
                position->setActive(row.Active != 0);
        }
    }
}

// Each call refreshes the command data from the recorder before handing out the state, which stays
// owned by FStateVaruza. Without a server, the state is returned as it was last filled.
TqelStateVaruza* TQelvaniServerMainForm::GetDataState() {
    if (!FStateVaruza)
        return nullptr;
    TqelRecorder* recorder = FServer ? FServer->Recorder() : nullptr;
    if (recorder) {
        qel::web::FillCommandDataState(
            FStateVaruza->FDataState, recorder->Recording(), recorder->RecordingDurationInMS(),
            recorder->RemainingRecordingTimeInMS(), recorder->DatasetGUID());
    }
    return FStateVaruza.get();
}

// Leaves anInfo untouched unless a recording runs.
void TQelvaniServerMainForm::GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo& anInfo) {
    if (FServer && FServer->Recording())
        FServer->Recorder()->GetSpeedAndHeartbeat(anInfo);
}

// Appends to aNames without clearing it, one "description=id" entry per name, for example
// "Warm-up=12". Nothing is added without a connected database.
void TQelvaniServerMainForm::GetExerciseNames(QStringList& aNames) {
    if (!FDatabase || !FDatabase->Connected())
        return;
    TqeldbExerciseNames names(FDatabase->Connection());
    names.Retreive(true, true);
    for (const auto& name : names.ExerciseNames())
        aNames << name->Description() + u'=' + QString::number(name->ID());
}

// Leaves anInfo untouched unless a recording runs.
void TQelvaniServerMainForm::GetExerciseInfo(TqelDataSetInfo& anInfo, bool aPlayerData) {
    if (FServer && FServer->Recording())
        FServer->Recorder()->GetExerciseInfo(anInfo, aPlayerData);
}

// An unknown camera changes nothing. Otherwise each vest in the list becomes one antenna id, in
// list order. A vest without a row gives 0, so "7;12", where only vest 12 is on antenna 301, gives
// 0 and 301.
void TQelvaniServerMainForm::SetFollowTransponders(const QString& aCamera,
                                                   const QString& aVestIDs) {
    const int32_t camera = qel::FindCameraFrame(FCameraFrames, aCamera);
    if (camera < 0)
        return;
    struct Entry {
        QString Vest;
        uint16_t AntennaID = 0;
    };
    std::vector<Entry> entries;
    // Strictly delimited: blanks and empty entries count; an empty text is no entry.
    if (!aVestIDs.isEmpty()) {
        for (const QString& vest : aVestIDs.split(u';'))
            entries.push_back({vest, 0});
    }
    for (const qel::TransponderRow& row : TransponderGridRows()) {
        // Only the first entry with a vest is matched, so a repeated vest leaves its later entries
        // at 0. When several rows share a vest, the last row wins.
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return e.Vest == row.Vest; });
        if (entry != entries.end())
            entry->AntennaID = row.AntennaID;
    }
    TqelArrayOfWord antennaIDs;
    antennaIDs.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries)
        antennaIDs << entry.AntennaID;
    SetFollowAntennaIDs(static_cast<uint8_t>(camera), antennaIDs);
}

// Leaves anInfo untouched unless a recording runs.
void TQelvaniServerMainForm::GetEventInfo(TqelEventInfo& anInfo) {
    if (FServer && FServer->Recording())
        FServer->Recorder()->GetEventInfo(anInfo);
}

// A change during a recording, for the selected preparation or for id 0, is made live and returns
// 0. Otherwise id 0 returns 3. Any other result comes unchanged from the stored change.
int32_t TQelvaniServerMainForm::ChangeAthletesVest(int32_t aPrsID, const QString& anOldVestID,
                                                   const QString& aNewVestID) {
    const int32_t selected = PrepareRecordingID();
    if (FServer && FServer->Recording() && (aPrsID == selected || aPrsID == 0)) {
        // Live only: the stored preparation keeps its vests. The change is made, and a page
        // that retried a failure would swap the vests back.
        FServer->ChangeAthletesVest(anOldVestID, aNewVestID);
        return 0;
    }
    if (aPrsID == 0)
        return 3;
    if (!FPrepareRec)
        throw Exception(qel::Translate("No database connected"));
    const int32_t result = FPrepareRec->ChangeAthletesVest(aPrsID, anOldVestID, aNewVestID);
    if (aPrsID == selected)
        LoadPreparations(SelectedFieldID() == -1 ? 0 : SelectedFieldID());
    return result;
}

// Always returns 0. anInfo is null when there is no published state.
int32_t TQelvaniServerMainForm::GetTranspondersInfo(TqelTranspondersInfo*& anInfo) {
    anInfo = FStateVaruza ? &FStateVaruza->FTranspondersInfo : nullptr;
    return 0;
}

void TQelvaniServerMainForm::TransponderEnable(int32_t anAntennaID, bool anEnable) {
    // An id beyond 16 bits would wrap onto another transponder.
    if (!FServer || anAntennaID < 0 || anAntennaID > std::numeric_limits<uint16_t>::max())
        return;
    FServer->TransponderEnable(static_cast<uint16_t>(anAntennaID), anEnable ? 1 : 0);
}

// An id of 0 means the selected preparation, and an unknown preparation raises. A known exercise
// id takes its stored description in place of aName. An id of 0 is looked up by description, and a
// new active name is added when that description is not found.
void TQelvaniServerMainForm::AddExercise(int32_t aPrsID, int32_t anExnID, const QString& aName,
                                         int32_t aNumberOfParts) {
    const int32_t prsID = aPrsID == 0 ? PrepareRecordingID() : aPrsID;
    TqelPrepareRecording* preparation =
        FPrepareRec ? FPrepareRec->PrepareRecordingByID(prsID) : nullptr;
    if (!preparation)
        throw Exception(qel::Format(qel::Translate("Preparation %d not found"), {prsID}));
    TqeldbExerciseNames names(FDatabase->Connection());
    names.Retreive(true, true);
    QString name = aName;
    int32_t exnID = anExnID;
    if (exnID != 0) {
        if (const TqeldbExerciseName* known = names.ExerciseNameByID(exnID))
            name = known->Description();
    } else {
        const auto& list = names.ExerciseNames();
        const auto known = std::find_if(list.begin(), list.end(),
                                        [&](const auto& n) { return n->Description() == name; });
        if (known != list.end()) {
            exnID = (*known)->ID();
        } else {
            TqeldbExerciseName* added = names.AddExerciseName();
            added->setActive(true);
            added->setDescription(name);
            // An empty name is not stored and keeps id 0.
            added->Save();
            exnID = added->ID();
        }
    }
    // An empty name, or one that was never stored, adds nothing.
    if (name.isEmpty() || exnID == 0)
        return;
    FPrepareRec->GetExercises(preparation);
    // At least one part is expected: 0 or -2 parts become 1, while 3 stays 3.
    preparation->AddExercise(exnID, name, TqelExpectedParts{std::max(aNumberOfParts, 1)},
                             TqelExerciseOrder{0});
    // The web server takes the exercises before the database save.
    if (FWebServer)
        FWebServer->StorePreparedExercises(preparation);
    FPrepareRec->SaveExercises(preparation);
}

void TQelvaniServerMainForm::SetPTZSpeed(const QString& aCamera, int32_t aPan, int32_t aTilt,
                                         int32_t aZoom) {
    const int32_t camera = qel::FindCameraFrame(FCameraFrames, aCamera);
    if (camera < 0 || !qel::SteeredByHand(FCameraFrames->TrackMode(camera)))
        return;
    FCameraFrames->PTZSpeed(camera, WebSpeedFraction(aPan), WebSpeedFraction(aTilt),
                            WebSpeedFraction(aZoom));
}

// An empty preset returns before the camera is even looked up. The same rule for cameras steered
// by hand applies as for the speed.
void TQelvaniServerMainForm::GotoPreset(const QString& aCamera, const QString& aPreset) {
    if (aPreset.isEmpty())
        return;
    const int32_t camera = qel::FindCameraFrame(FCameraFrames, aCamera);
    if (camera < 0 || !qel::SteeredByHand(FCameraFrames->TrackMode(camera)))
        return;
    FCameraFrames->GotoPreset(camera, aPreset);
}

// Each of the three lists gets the hidden zone first. The speed zones come from the sprint
// categories.
void TQelvaniServerMainForm::GetZoneConfiguration(TqelConfiguration& aConfiguration) {
    const TqelClientConfig& settings = *ClientConfig();
    FillWebZones(aConfiguration.FSpeedZones, settings.SprintCategories());
    FillWebZones(aConfiguration.FAccelZones, settings.AccelCategories());
    FillWebZones(aConfiguration.FDecelZones, settings.DecelCategories());
}
