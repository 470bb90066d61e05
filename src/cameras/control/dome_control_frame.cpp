/*
 * Drives one PTZ camera for its owner. The driver is made once by a factory from the camera's
 * configured type, and the frame is that driver's callback target and the orientation form's.
 * Tracking mode, follow list and zoom are written to the driver and then reported to the owner
 * through IqelDomeControlCallbacks, using the mode read back from the driver. While the mode is
 * trkAuto and the start line, finish line and area all resolve, a timer step releases followed
 * antennas and picks up a new one at the start line. Recording state comes from file-size reports,
 * and position reports go out while recording. Several methods dereference FDomeCamera unchecked,
 * so they need InitializeDomecontrol to have made the driver, and FFinalizing keeps the timers
 * stopped during Finalize and destruction.
 */
#include "cameras/control/dome_control_frame.h"

#include <QThread>
#include <algorithm>
#include <limits>
#include <numbers>

#include "cameras/control/dome_camera_makes.h"
#include "cameras/dome/dome_camera.h"
#include "foundation/geometry.h"
#include "foundation/logging/log_window_core.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/command_line.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/ffmpeg_program.h"
#include "foundation/system/relative_paths.h"
#include "foundation/translation.h"
#include "measurement/control/antenna_data.h"
#include "measurement/control/antenna_list.h"
#include "measurement/control/follow_antennas.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/field/field_varuzas.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"
#include "platform/queued_call.h"

namespace {

// Finalize waits at most this many rounds of a 1 ms sleep plus message processing for the camera
// to disconnect, so about 100 ms plus the time the processing takes.
constexpr int kDomeFinalizeRounds = 100;
// 65535, the largest value the report's 16-bit zoom field holds; SendCamPos clamps the scaled zoom
// to it.
constexpr int32_t kDomeZoomFieldMax = std::numeric_limits<uint16_t>::max();

// True when the move from aFrom to aTo crosses aLine in aDirection; the fraction and crossing
// point that CrossesFieldLineMM also yields are dropped. Argument order sets the direction:
// ReleaseFollowed passes current before last to test a backward crossing.
bool DomeLineCrossed(TqelFieldLineVaruza* aLine, uint8_t aDirection, const RqelPositionRec& aFrom,
                     const RqelPositionRec& aTo) {
    double fraction = 0;
    RqelCalculatedPosition crossing;
    return CrossesFieldLineMM(aLine, aDirection, aFrom, aTo, fraction, crossing);
}

// A signed value in a 16-bit field of the report: the client reads it back signed.
uint16_t DomeReportWord(double aValue) {
    // Rounds to int32 with saturation, then keeps the low 16 bits, e.g. a tilt of -1.571 rad times
    // 1000 is -1571, sent as the word 63965 (65536 - 1571), which a signed 16-bit read gives back
    // as -1571.
    return static_cast<uint16_t>(qel::RoundToInt32Saturated(aValue));
}

// Pan and tilt go from radians to whole degrees, e.g. 1.5708 rad becomes 90; zoom is only rounded,
// not converted.
qel::DomePTZShown DomeShown(const TqelPTZRad& aPTZ) {
    return {qel::RoundToInt32Saturated(aPTZ.Pan * 180.0 / std::numbers::pi),
            qel::RoundToInt32Saturated(aPTZ.Tilt * 180.0 / std::numbers::pi),
            qel::RoundToInt32Saturated(aPTZ.Zoom)};
}

// The mode's caption text; trkNone and trkPosition give an empty text, so the caption shows empty
// brackets.
QString DomeTrackModeText(TqelTrackingMode aMode) {
    switch (aMode) {
        case trkJoystick:
            return qel::Translate("Manuel");
        case trkTransponder:
            return qel::Translate("Follow");
        case trkAuto:
            return qel::Translate("Auto select");
        case trkNone:
        case trkPosition:
            break;
    }
    return {};
}

// The kind number AUXCommand receives for each choice: On 1, Off 2, Set 4, None 0.
int32_t DomeAuxKind(qel::AuxChoice aChoice) {
    switch (aChoice) {
        case qel::AuxChoice::On:
            return 1;
        case qel::AuxChoice::Off:
            return 2;
        case qel::AuxChoice::Set:
            return 4;
        case qel::AuxChoice::None:
            break;
    }
    return 0;
}

}  // namespace

// A null aFactory selects the program-wide DomeCameraMakes factory. An owner that does not
// implement IqelDomeControlCallbacks leaves FCallBack null, and each callback use checks for that.
// The frame has no Qt parent.
TqelDomeControlFrame::TqelDomeControlFrame(QObject* anOwner, uint8_t aCameraIndex,
                                           const qel::DomeCameraFactory* aFactory)
    : QObject(nullptr),
      FCallBack(dynamic_cast<IqelDomeControlCallbacks*>(anOwner)),
      FFactory(aFactory ? aFactory : &qel::DomeCameraMakes()),
      FCameraIndex(aCameraIndex),
      FCaption(qel::Translate("Control camera %d [%s]")) {
    // The log dialog is the frame's child, so it goes with the frame; the shown camera number is
    // one-based, index 0 gives "Log Cam ID 1".
    FDomecontrolLog = new TqelShowTextDialog(
        qel::Translate("Log Cam ID ") + QString::number(aCameraIndex + 1), this);
    // The timers get their intervals here but are started only by SwitchPage,
    // UpdateSendCamPosTimer and UpdateAutoFollowTimer.
    tmrCamaraLogging.setInterval(kCamaraLoggingIntervalMS);
    tmrSendCamPos.setInterval(kSendCamPosIntervalMS);
    tmrAutoFollow.setInterval(kAutoFollowIntervalMS);
    connect(&tmrCamaraLogging, &QTimer::timeout, this,
            &TqelDomeControlFrame::tmrCamaraLoggingTimer);
    connect(&tmrSendCamPos, &QTimer::timeout, this, &TqelDomeControlFrame::tmrSendCamPosTimer);
    connect(&tmrAutoFollow, &QTimer::timeout, this, &TqelDomeControlFrame::tmrAutoFollowTimer);
    // Until RebuildPresetButtons reads the camera's preset count, every button says "Undefined"
    // and only the first is visible.
    for (qel::DomePresetButton& button : FPresetButtons) {
        button.Caption = qel::Translate("Undefined");
    }
    FPresetButtons[0].Visible = true;
    // The first recording needs ffmpeg's version: asked early, so that it rarely waits.
    if (ServerConfig()->VideoRecording() && !ServerConfig()->UseVideoRecordingServer()) {
        qel::StartFFmpegVersionQuery();
    }
}

TqelDomeControlFrame::~TqelDomeControlFrame() {
    // Set before anything else, so that UpdateAutoFollowTimer (reached through
    // ForgetAutoFollowObjects) keeps the timer stopped and PositionUpdated sends nothing during
    // teardown.
    FFinalizing = true;
    // The runners' hooks log into the frame: they go while it is whole.
    FreeAllFFmpegRuns();
    ForgetAutoFollowObjects();
    tmrAutoFollow.stop();
    tmrSendCamPos.stop();
    tmrCamaraLogging.stop();
    // The driver goes with the children; it must not call back into a frame that is half gone.
    // Freed inside its own position wait, it leaves the children and frees itself afterwards.
    if (FDomeCamera) {
        FDomeCamera->Shutdown();
    }
}

// --- Creation and settings ---

void TqelDomeControlFrame::InitializeDomecontrol(uint8_t aCameraIndex) {
    // The camera is added to the antenna list once, with a one-based number; a later call with
    // another index keeps the first follow index. Without an antenna list it stays -1 and the
    // follow steps skip their work.
    if (FCamFollowIndex == -1) {
        if (TqelAntennaList* antennas = GetAntennaList()) {
            FCamFollowIndex = antennas->AddCamera(aCameraIndex + 1, aCameraIndex);
        }
    }
    FRecording = false;
    // -1 means no file size reported yet, so any first report differs from it and starts the stall
    // countdown.
    FRecordingFilesize = -1;
    FCameraIndex = aCameraIndex;
    if (!FDomeCamera) {
        // The driver is made only once; a repeated call keeps it and only reinitializes it through
        // DoSettingsChanged. It gets the frame as callback and the follow index, and an unknown
        // type throws here.
        FDomeCamera = FFactory->Create(Settings()->CameraType(), this, FCamFollowIndex);
        if (!FDomeCamera) {
            throw Exception(QStringLiteral("Type of camera is unkown or not implemented"));
        }
    }
    // Needs FDomeCamera set: without it the auto-follow objects would not be resolved and the
    // driver not initialized.
    DoSettingsChanged();
    FManZoomVisible = Settings()->IsIPCamera();
    RebuildPresetButtons();
    UpdateCaption();
    // Both setters push to the driver and report to the owner, so the owner learns the starting
    // zoom of 100 and joystick mode.
    setZoomPercentage(100);
    setTrackMode(trkJoystick);
}

// Re-reads the camera settings: resolves the auto-follow lines and area on the current field
// definition, reinitializes the driver, and refreshes an open settings dialog when it registered
// its Reload hook.
void TqelDomeControlFrame::DoSettingsChanged() {
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    FControlVisible = settings->PTZCamera();
    if (FDomeCamera) {
        AutoFollowSettings(FFieldDefinition, settings->StartLine(), settings->FinishLine(),
                           settings->StartLineDirection(), settings->FinishLineDirection());
        FDomeCamera->InitializeCam(FCameraIndex);
    }
    if (FSettingsDialog.Reload) {
        FSettingsDialog.Reload();
    }
}

bool TqelDomeControlFrame::SettingsModified() const {
    // False when no settings dialog registered the hook.
    return FSettingsDialog.SettingsModified && FSettingsDialog.SettingsModified();
}

std::shared_ptr<TqelCameraSettings> TqelDomeControlFrame::Settings() const {
    return ServerConfig()->GetCamera(FCameraIndex);
}

bool TqelDomeControlFrame::IsPTZ() const {
    return Settings()->PTZCamera();
}

void TqelDomeControlFrame::setField(TqelFieldSettings* aValue) {
    // Forwarded to the driver when one exists; a driver made later does not get it from here.
    FField = aValue;
    if (FDomeCamera) {
        FDomeCamera->SetField(aValue);
    }
}

void TqelDomeControlFrame::setFieldDefinition(TqelField* aValue) {
    FFieldDefinition = aValue;
    // The lines and the area belong to the definition written over: the step must not reach
    // them once it is freed.
    ForgetAutoFollowObjects();
}

// Drops the cached line and area pointers; UpdateAutoFollowTimer then stops the timer, since it
// needs all three.
void TqelDomeControlFrame::ForgetAutoFollowObjects() {
    FAutoFollowStartLine = nullptr;
    FAutoFollowEndLine = nullptr;
    FAutoFollowArea = nullptr;
    FAutoFollowPossible = false;
    if (FDomeCamera) {
        FDomeCamera->SetAutoFollowPossible(false);
    }
    UpdateAutoFollowTimer();
}

// Resolves by name on aField; a name that is missing or names another kind of object gives null
// through dynamic_cast. Auto-follow is possible only when the start line, finish line and area all
// resolve. A null field leaves everything cleared and the timer stopped.
void TqelDomeControlFrame::AutoFollowSettings(TqelField* aField, const QString& aStartLine,
                                              const QString& aFinishLine, uint8_t aStartDirection,
                                              uint8_t aFinishDirection) {
    ForgetAutoFollowObjects();
    if (!aField) {
        return;
    }
    FAutoFollowStartLine =
        dynamic_cast<TqelFieldLineVaruza*>(aField->FieldVaruzaByName(aStartLine));
    FAutoFollowStartDirection = aStartDirection;
    if (FAutoFollowStartLine && FDomeCamera) {
        const RqelFieldPosition start = FAutoFollowStartLine->StartPoint();
        const RqelFieldPosition end = FAutoFollowStartLine->EndPoint();
        // Integer division rounds the halved sums toward zero.
        const auto x = static_cast<int32_t>((int64_t{start.XinMM} + end.XinMM) / 2);
        const auto y = static_cast<int32_t>((int64_t{start.YinMM} + end.YinMM) / 2);
        // A line height of 0 counts as unset and falls back to the configured start-line height.
        const int32_t z = FAutoFollowStartLine->HeightInMM() != 0
                              ? FAutoFollowStartLine->HeightInMM()
                              : Settings()->StartLineHeightInMM();
        FDomeCamera->SetAutoFollowLastStartCrossPos(x, y, z);
    }
    FAutoFollowEndLine = dynamic_cast<TqelFieldLineVaruza*>(aField->FieldVaruzaByName(aFinishLine));
    FAutoFollowEndDirection = aFinishDirection;
    // The area is the rectangle named by this camera's entry on the field; with no entry for the
    // camera index the area stays null and auto-follow impossible.
    if (const TqelFieldCameraVaruza* camera = aField->FieldCameraVaruzaByCamIndex(FCameraIndex)) {
        FAutoFollowArea =
            dynamic_cast<TqelFieldRectangleVaruza*>(aField->FieldVaruzaByName(camera->Area()));
    }
    FAutoFollowPossible = FAutoFollowStartLine && FAutoFollowEndLine && FAutoFollowArea;
    if (FDomeCamera) {
        FDomeCamera->SetAutoFollowPossible(FAutoFollowPossible);
    }
    UpdateAutoFollowTimer();
}

// --- Tracking mode and follow list ---

TqelTrackingMode TqelDomeControlFrame::TrackMode() {
    return FDomeCamera ? FDomeCamera->GetTrackMode() : trkNone;
}

// Writes the driver only on a change of mode. Even an unchanged mode rebuilds the follow report,
// and the owner always gets the mode read back from the driver, which may differ from aValue.
void TqelDomeControlFrame::setTrackMode(TqelTrackingMode aValue) {
    if (!FDomeCamera) {
        return;
    }
    if (aValue != FDomeCamera->GetTrackMode()) {
        // The driver tells the new mode back; this write goes on with it.
        FWritingTrackMode = true;
        FDomeCamera->SetTrackMode(aValue);
        FWritingTrackMode = false;
        // The auto-follow check follows the requested mode, and its signal fires only when it
        // flips.
        const bool checked = aValue == trkAuto;
        if (checked != FAutoFollowChecked) {
            FAutoFollowChecked = checked;
            emit AutoFollowCheckedChanged(checked);
        }
    }
    TqelArrayOfWord ids;
    // Each antenna's current position is saved under this camera's follow index, so the next
    // pick-up step compares against positions from now on.
    if (aValue == trkTransponder || aValue == trkAuto) {
        TqelAntennaList* antennas = GetAntennaList();
        if (antennas && FCamFollowIndex >= 0) {
            for (int32_t i = 0; i < antennas->Count(); ++i) {
                antennas->GetItems(i)->SaveCurrentPosition(FCamFollowIndex);
            }
        }
        FDomeCamera->GetFollowingAntennaIDs(ids);
        UpdateAutoFollowTimer();
    } else {
        // Outside the follow modes the auto-follow step stops and the camera's motion is halted,
        // and the owner is sent an empty follow list.
        tmrAutoFollow.stop();
        FDomeCamera->StopPTZ();
    }
    UpdateCaption();
    if (FCallBack) {
        FCallBack->FollowAntennasChanged(FCameraIndex, ids, FDomeCamera->GetTrackMode());
    }
}

void TqelDomeControlFrame::UpdateCaption() {
    // E.g. camera index 0 in trkTransponder gives "Control camera 1 [Follow]".
    FCaptionText =
        qel::Format(FCaption, {int32_t{FCameraIndex} + 1, DomeTrackModeText(TrackMode())});
    emit CaptionChanged();
}

void TqelDomeControlFrame::UpdateAutoFollowTimer() {
    // Runs only in trkAuto with all three auto-follow objects and not while finalizing; an active
    // timer is not restarted, so its phase is kept.
    const bool run = !FFinalizing && FDomeCamera && FDomeCamera->GetTrackMode() == trkAuto &&
                     FAutoFollowStartLine && FAutoFollowEndLine && FAutoFollowArea;
    if (!run) {
        tmrAutoFollow.stop();
    } else if (!tmrAutoFollow.isActive()) {
        tmrAutoFollow.start();
    }
}

void TqelDomeControlFrame::AutoFollowClicked(bool aChecked) {
    if (!Accepting()) {
        return;
    }
    setTrackMode(aChecked ? trkAuto : trkJoystick);
}

void TqelDomeControlFrame::ManZoomClicked(bool aChecked) {
    if (Accepting()) {
        FDomeCamera->SetManualZooming(aChecked);
    }
}

// The driver's list is read back into FReportedIDs, so the owner sees the list as the driver holds
// it after a change.
void TqelDomeControlFrame::ReportFollowAntennas() {
    if (!FCallBack || !FDomeCamera) {
        return;
    }
    FDomeCamera->GetFollowingAntennaIDs(FReportedIDs);
    FCallBack->FollowAntennasChanged(FCameraIndex, FReportedIDs, FDomeCamera->GetTrackMode());
}

void TqelDomeControlFrame::FollowAntennasAdd(uint16_t anAntennaID) {
    // The change is reported through ReportFollowAntennas, as are the delete and clear below.
    FDomeCamera->FollowAntennaAdd(anAntennaID);
    ReportFollowAntennas();
}

void TqelDomeControlFrame::FollowAntennasDelete(uint16_t anAntennaID) {
    FDomeCamera->FollowAntennaDelete(anAntennaID);
    ReportFollowAntennas();
}

void TqelDomeControlFrame::FollowAntennasClear() {
    FDomeCamera->FollowAntennasClear();
    ReportFollowAntennas();
}

void TqelDomeControlFrame::SetFollowAntennasIDs(const TqelArrayOfWord& anAntennaIDs) {
    // Reports the ids as given, not as read back from the driver.
    FDomeCamera->SetFollowAntennasIDs(anAntennaIDs);
    if (FCallBack) {
        FCallBack->FollowAntennasChanged(FCameraIndex, anAntennaIDs, FDomeCamera->GetTrackMode());
    }
}

void TqelDomeControlFrame::GetFollowAntennasIDs(TqelArrayOfWord& anAntennaIDs) {
    FDomeCamera->GetFollowingAntennaIDs(anAntennaIDs);
}

TqelFollowAntennas* TqelDomeControlFrame::FollowList() const {
    return FDomeCamera ? FDomeCamera->GetFollowAntennas() : nullptr;
}

// --- Auto-follow step ---

void TqelDomeControlFrame::tmrAutoFollowTimer() {
    // One step: releases followed antennas, then picks up at the start line. Because pick-up needs
    // an empty follow list, a release in this step lets a new antenna be taken in the same step.
    // At most one report is sent per step.
    if (!Accepting()) {
        return;
    }
    if (!FAutoFollowStartLine || !FAutoFollowEndLine || !FAutoFollowArea) {
        tmrAutoFollow.stop();
        return;
    }
    TqelAntennaList* antennas = GetAntennaList();
    // Without antennas or a follow index the step is skipped, but the timer keeps running.
    if (!antennas || FCamFollowIndex < 0) {
        return;
    }
    try {
        bool changed = false;
        ReleaseFollowed(*antennas, GetCurrentLPMTime(), changed);
        PickUpAtStartLine(*antennas, changed);
        if (changed) {
            ReportFollowAntennas();
        }
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("TqelDomeControlFrame.tmrAutoFollowTimer: ") +
                   qel::DescribeException(e));
    }
}

// Walks the follow list backwards so that deletions do not shift entries still to be visited. An
// entry is released for missing data, a position invalid for too long, leaving the area, crossing
// the finish line, or crossing the start line backwards; otherwise its last position advances.
void TqelDomeControlFrame::ReleaseFollowed(TqelAntennaList& /*anAntennas*/, int32_t aNow,
                                           bool& aChanged) {
    TqelFollowAntennas* follow = FollowList();
    for (int32_t i = follow->Count() - 1; i >= 0; --i) {
        // A removal takes every entry of its id: the index may have gone past the end.
        if (i >= follow->Count()) {
            continue;
        }
        TqelFollowAntenna* entry = follow->GetItem(i);
        TqelAntennaData* data = entry->Data();
        bool release = false;
        // An antenna without data or that may no longer be auto-followed is let go at once.
        if (!data || !data->CanAutoFollow()) {
            release = true;
        } else {
            const RqelPositionRec current = data->LastKnown();
            RqelPositionRec& last = *entry->LastPos();
            if (!current.Valid) {
                // Times of day: an athlete lost just before midnight is still let go after it.
                release = qel::MsOfDayDiff(aNow, last.TimeStampInMS) > kAutoFollowLostMS;
            } else if (!FAutoFollowArea->IsInBox(current.XinMM, current.YinMM)) {
                release = true;
            } else if (DomeLineCrossed(FAutoFollowEndLine, FAutoFollowEndDirection, last,
                                       current)) {
                release = true;
            } else if (DomeLineCrossed(FAutoFollowStartLine, FAutoFollowStartDirection, current,
                                       last)) {
                // Went back over the start line.
                release = true;
            } else {
                // Written through the reference, so the next step tests crossings from this
                // position.
                last = current;
            }
        }
        if (release) {
            FDomeCamera->FollowAntennaDelete(entry->AntennaID());
            aChanged = true;
        }
    }
}

// Every enabled antenna that may be auto-followed gets its saved per-camera position advanced on
// each step, whether or not it is picked up, so a crossing is always between two consecutive
// steps. Only an Enabled() value of exactly 1 counts.
void TqelDomeControlFrame::PickUpAtStartLine(TqelAntennaList& anAntennas, bool& aChanged) {
    TqelFollowAntennas* follow = FollowList();
    for (int32_t i = 0; i < anAntennas.Count(); ++i) {
        TqelAntennaData* data = anAntennas.GetItems(i);
        if (data->Enabled() != 1 || !data->CanAutoFollow()) {
            continue;
        }
        const RqelPositionRec current = data->LastKnown();
        RqelPositionRec& saved = *data->GetFollowData(FCamFollowIndex)->Position();
        // Needs both positions valid and an empty follow list; a crossing while another antenna is
        // followed is not taken, and the saved position still advances past it.
        if (follow->Count() == 0 && current.Valid && saved.Valid &&
            DomeLineCrossed(FAutoFollowStartLine, FAutoFollowStartDirection, saved, current)) {
            FDomeCamera->FollowAntennaAdd(data->AntennaID());
            // The crossing antenna's position becomes the driver's last start-cross position,
            // replacing the line midpoint set in AutoFollowSettings.
            FDomeCamera->SetAutoFollowLastStartCrossPos(current.XinMM, current.YinMM,
                                                        current.ZinMM);
            aChanged = true;
        }
        saved = current;
    }
}

// --- Zoom, presets and commands ---

int32_t TqelDomeControlFrame::ZoomPercentage() {
    return FDomeCamera ? FDomeCamera->GetZoomPercentage() : 0;
}

// The driver is written only when its zoom differs, the display signal fires only when the shown
// level changes, and the owner is told on every call.
void TqelDomeControlFrame::setZoomPercentage(int32_t aValue) {
    if (!FDomeCamera) {
        return;
    }
    if (FDomeCamera->GetZoomPercentage() != aValue) {
        FDomeCamera->SetZoomPercentage(aValue);
    }
    if (FZoomLevelShown != aValue) {
        FZoomLevelShown = aValue;
        emit ZoomLevelShownChanged(aValue);
    }
    if (FCallBack) {
        FCallBack->ZoomChanged(FCameraIndex, aValue);
    }
}

void TqelDomeControlFrame::ZoomLevelChanged(int32_t aPosition) {
    if (!Accepting()) {
        return;
    }
    setZoomPercentage(aPosition);
}

const qel::DomePresetButton& TqelDomeControlFrame::PresetButton(int anIndex) const {
    // at() throws std::out_of_range for an index outside the button array.
    return FPresetButtons.at(static_cast<size_t>(anIndex));
}

// Rebuilds captions and visibility from the configured presets; FPresets collects the descriptions
// of the defined ones.
void TqelDomeControlFrame::RebuildPresetButtons() {
    FPresets.clear();
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    const int count = settings->PresetCount();
    for (int i = 0; i < kPresetButtonCount; ++i) {
        qel::DomePresetButton& button = FPresetButtons[static_cast<size_t>(i)];
        // The first free slot is always offered.
        button.Visible = count >= i;
        if (i < count) {
            button.Caption = settings->GetPreset(i)->Description();
            FPresets << button.Caption;
        } else {
            button.Caption = qel::Translate("Undefined");
        }
    }
    emit PresetButtonsChanged();
}

bool TqelDomeControlFrame::PresetExists(int aTag) const {
    // Tags are one-based: tag 1 is preset index 0.
    return aTag >= 1 && aTag <= Settings()->PresetCount();
}

// Presets are matched by description; every preset with that description is applied in turn, each
// first leaving the follow modes.
void TqelDomeControlFrame::GotoPreset(const QString& aPreset) {
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    for (int i = 0; i < settings->PresetCount(); ++i) {
        const std::shared_ptr<TqelCamPreset> preset = settings->GetPreset(i);
        if (preset->Description() == aPreset) {
            setTrackMode(trkNone);
            FDomeCamera->SetPosition(preset->PTZ());
        }
    }
}

void TqelDomeControlFrame::PresetClicked(int aTag) {
    if (!Accepting() || !PresetExists(aTag)) {
        return;
    }
    const std::shared_ptr<TqelCamPreset> preset = Settings()->GetPreset(aTag - 1);
    setTrackMode(trkNone);
    FDomeCamera->SetPosition(preset->PTZ());
}

void TqelDomeControlFrame::SetPresetPosition(int aTag) {
    // A tag beyond the preset count makes a new preset numbered count + 1, whatever the tag, e.g.
    // with 3 presets tag 7 makes preset 4.
    if (!Accepting() || aTag < 1) {
        return;
    }
    TqelPTZRad position;
    // False means the frame was destroyed during the query; nothing of it may be touched.
    if (!QueryCurrentPosition(position)) {
        return;
    }
    // A zero time stamp means the camera gave no position.
    if (position.TimeStampInMS == 0) {
        qel::Dialogs().Message(qel::MessageKind::Warning, QString(),
                               qel::Translate("Can't set preset. Camera does not respond"),
                               qel::mbOK, qel::mbOK);
        return;
    }
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    const int count = settings->PresetCount();
    const bool isNew = aTag > count;
    const int32_t number = isNew ? count + 1 : aTag;
    const std::shared_ptr<TqelCamPreset> preset = isNew ? nullptr : settings->GetPreset(aTag - 1);
    const QString defaultName =
        isNew ? qel::Format(qel::Translate("Preset %d"), {number}) : preset->Description();
    // The question runs its own message loop: the frame may be gone when it returns.
    QPointer<TqelDomeControlFrame> self(this);
    const std::optional<QString> name = qel::Dialogs().AskText(
        qel::Translate("Preset"), qel::Format(qel::Translate("Name of preset %d"), {number}),
        defaultName);
    if (!self || !name) {
        return;
    }
    if (isNew) {
        settings->AddPreset(*name, position.Pan, position.Tilt, position.Zoom);
    } else {
        preset->setDescription(*name);
        preset->setPan(position.Pan);
        preset->setTilt(position.Tilt);
        preset->setZoom(position.Zoom);
    }
    // A failed save is only logged; the preset stays changed in memory and the buttons are rebuilt
    // anyway.
    try {
        ServerConfig()->Save();
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("Saving the preset failed: ") + qel::DescribeException(e));
    }
    RebuildPresetButtons();
}

void TqelDomeControlFrame::PTZSpeed(double aPanSpeed, double aTiltSpeed, double aZoomSpeed) {
    if (!Connected()) {
        return;
    }
    // Speed commands need joystick mode, so any other mode is left first, which also reports the
    // change to the owner.
    if (FDomeCamera->GetTrackMode() != trkJoystick) {
        setTrackMode(trkJoystick);
    }
    FDomeCamera->PTZSpeedPerc(aPanSpeed, aTiltSpeed, aZoomSpeed);
}

void TqelDomeControlFrame::Reboot() {
    // Unlike RebootClicked, this does not check Accepting().
    FDomeCamera->Reboot();
}

void TqelDomeControlFrame::PropSpeedOnClicked() {
    if (Accepting()) {
        FDomeCamera->PropSpeedOn();
    }
}

void TqelDomeControlFrame::PropSpeedOffClicked() {
    if (Accepting()) {
        FDomeCamera->PropSpeedOff();
    }
}

void TqelDomeControlFrame::PropSpeedStatusClicked() {
    if (Accepting()) {
        FDomeCamera->PropSpeedStatus();
    }
}

void TqelDomeControlFrame::FindHomeClicked() {
    if (Accepting()) {
        FDomeCamera->FindHomePosition();
    }
}

void TqelDomeControlFrame::RebootClicked() {
    if (Accepting()) {
        FDomeCamera->Reboot();
    }
}

void TqelDomeControlFrame::SetTimeClicked() {
    if (Accepting()) {
        FDomeCamera->SetTime();
    }
}

void TqelDomeControlFrame::AUXSendClicked(qel::AuxChoice aChoice, int32_t aNumber) {
    if (Accepting()) {
        FDomeCamera->AUXCommand(DomeAuxKind(aChoice), aNumber);
    }
}

// Writes the resolved auto-follow objects' names and directions into the settings, so the dialog
// shows what is in effect.
void TqelDomeControlFrame::PrepareSettingsDialog() {
    // Only what was resolved: a name the active pitch lacks stays configured.
    const std::shared_ptr<TqelCameraSettings> settings = Settings();
    if (FAutoFollowStartLine) {
        settings->setStartLine(FAutoFollowStartLine->Name());
        settings->setStartLineDirection(FAutoFollowStartDirection);
    }
    if (FAutoFollowEndLine) {
        settings->setFinishLine(FAutoFollowEndLine->Name());
        settings->setFinishLineDirection(FAutoFollowEndDirection);
    }
    if (FAutoFollowArea) {
        settings->setCamAreaName(FAutoFollowArea->Name());
    }
}

void TqelDomeControlFrame::ShowLog() {
    FDomecontrolLog->Show();
}

QString TqelDomeControlFrame::RTSPStream() {
    // Empty when no driver exists.
    return FDomeCamera ? FDomeCamera->RTSPString(2, -1) : QString();
}

bool TqelDomeControlFrame::Connected() {
    return FDomeCamera && FDomeCamera->GetConnected();
}

TqelPTZRad TqelDomeControlFrame::GetPosition() {
    TqelPTZRad position;
    QueryCurrentPosition(position);
    return position;
}

// Returns true with a zeroed position when there is no driver; the zero time stamp then reads as
// no answer. False only when the frame was destroyed while the driver fetched the position, which
// the QPointer detects.
bool TqelDomeControlFrame::QueryCurrentPosition(TqelPTZRad& aPosition) {
    aPosition = TqelPTZRad{};
    if (!FDomeCamera) {
        return true;
    }
    QPointer<TqelDomeControlFrame> self(this);
    const TqelPTZRad position = FDomeCamera->GetCurrentPosition();
    if (!self) {
        return false;
    }
    aPosition = position;
    return true;
}

// --- Joystick and sliders ---

void TqelDomeControlFrame::setJoystickPadSize(int32_t aWidth, int32_t aHeight) {
    FJoystickPadWidth = aWidth;
    FJoystickPadHeight = aHeight;
}

// Activating clears the follow list; both activating and releasing force joystick mode and redraw
// the joystick.
void TqelDomeControlFrame::setJoystickActive(bool aValue) {
    FJoystickActive = aValue;
    if (aValue && FDomeCamera) {
        FDomeCamera->FollowAntennasClear();
    }
    setTrackMode(trkJoystick);
    emit JoystickChanged();
}

// Only while connected, in joystick mode and active. The position is kept so SendCamPos can resend
// it.
void TqelDomeControlFrame::MoveJoystick(int32_t aX, int32_t aY) {
    if (!Connected() || FDomeCamera->GetTrackMode() != trkJoystick || !FJoystickActive) {
        return;
    }
    FJoystickX = aX;
    FJoystickY = aY;
    const int32_t w = JoystickWidth();
    const int32_t h = JoystickHeight();
    if (w > 0 && h > 0) {
        // Speeds are the offset from w and h scaled by them, e.g. w of 100 and aX of 150 give pan
        // speed 0.5, and aX of 0 gives -1; a zero size sends nothing, which avoids dividing by
        // zero.
        FDomeCamera->PTZSpeedPerc(static_cast<double>(aX - w) / w, static_cast<double>(aY - h) / h,
                                  0);
    }
    emit JoystickChanged();
}

void TqelDomeControlFrame::JoystickMouseDown(int32_t aX, int32_t aY) {
    if (!Accepting()) {
        return;
    }
    setTrackMode(trkJoystick);
    setJoystickActive(true);
    MoveJoystick(aX, aY);
}

void TqelDomeControlFrame::JoystickMouseMove(int32_t aX, int32_t aY) {
    if (Accepting() && FJoystickActive) {
        MoveJoystick(aX, aY);
    }
}

// aForce stops the camera even outside joystick mode, as Finalize needs; nothing happens while
// disconnected.
void TqelDomeControlFrame::JoystickRelease(bool aForce) {
    if (!FDomeCamera || !Connected()) {
        return;
    }
    if (aForce || (FDomeCamera->GetTrackMode() == trkJoystick && FJoystickActive)) {
        setJoystickActive(false);
        FDomeCamera->StopPTZ();
    }
}

void TqelDomeControlFrame::JoystickMouseUp() {
    if (!Accepting()) {
        return;
    }
    JoystickRelease(false);
    TqelPTZRad position;
    QueryCurrentPosition(position);
}

void TqelDomeControlFrame::SendZoomSpeed(int32_t aPosition) {
    // Pan and tilt are held at 0; e.g. a position equal to kZoomSpeedSteps gives full zoom speed
    // 1.0.
    FDomeCamera->PTZSpeedPerc(0, 0, static_cast<double>(aPosition) / kZoomSpeedSteps);
}

void TqelDomeControlFrame::ZoomSpeedMouseDown(int32_t aPosition) {
    if (!Accepting()) {
        return;
    }
    setTrackMode(trkJoystick);
    setJoystickActive(true);
    SendZoomSpeed(aPosition);
}

// Outside joystick mode the slider only sets the driver's manual zoom speed; in joystick mode it
// sends a zoom speed only while the joystick is active.
void TqelDomeControlFrame::ZoomSpeedChanged(int32_t aPosition) {
    if (!Accepting()) {
        return;
    }
    if (FDomeCamera->GetTrackMode() != trkJoystick) {
        FDomeCamera->SetManualZoomSpeed(aPosition);
    } else if (FJoystickActive) {
        SendZoomSpeed(aPosition);
    }
}

void TqelDomeControlFrame::SliderMouseUp() {
    if (!Accepting()) {
        return;
    }
    // Unless following by transponder, the joystick is released and the driver asked for its
    // position; the manual zoom speed returns to 0 in every mode.
    if (FDomeCamera->GetTrackMode() != trkTransponder) {
        JoystickRelease(false);
        FDomeCamera->AskCurrentPosition();
    }
    FDomeCamera->SetManualZoomSpeed(0);
}

// --- Position report ---

void TqelDomeControlFrame::PositionUpdated() {
    // Each position update from the driver triggers a report at once, outside finalizing.
    if (!FFinalizing) {
        SendCamPos();
    }
}

void TqelDomeControlFrame::tmrSendCamPosTimer() {
    if (!Accepting()) {
        return;
    }
    try {
        SendCamPos();
    } catch (const std::exception& e) {
        LogMessage(QStringLiteral("TqelDomeControlFrame.tmrSendCamPosTimer: ") +
                   qel::DescribeException(e));
    }
}

void TqelDomeControlFrame::SendCamPos() {
    // Only for a driver in use on a PTZ camera. The timer is stopped and then restarted at the
    // end, so the next timed report comes a full interval after the last one, whatever sent it.
    if (!FDomeCamera || !FInUse || !IsPTZ()) {
        return;
    }
    tmrSendCamPos.stop();
    if (ServerConfig()->SendPositionData()) {
        const int32_t now = GetCurrentLPMTime();
        TqelPTZRad position = FDomeCamera->LastCamPosition();
        // A stored position older than the report interval is fetched afresh, and an active
        // joystick's speed is sent again with it.
        if (qel::MsOfDayDiff(now, position.TimeStampInMS) > kSendCamPosIntervalMS) {
            if (!QueryCurrentPosition(position)) {
                // The frame is gone: the timer is not restarted and nothing else is touched.
                return;
            }
            if (FJoystickActive) {
                MoveJoystick(FJoystickX, FJoystickY);
            }
        }
        RqelCamPosCommunication report;
        report.CameraIndex = Settings()->CameraIndex();
        report.TimeStampInMS = static_cast<uint32_t>(position.TimeStampInMS);
        // Pan and tilt go out as milliradians in signed 16-bit words.
        report.PanInRad = DomeReportWord(position.Pan * 1000);
        report.Tilt = DomeReportWord(position.Tilt * 1000);
        // A long lens must not wrap to a small zoom.
        report.Zoom = static_cast<uint16_t>(
            std::clamp(qel::RoundToInt32Saturated(position.Zoom * 100), 0, kDomeZoomFieldMax));
        FDomeCamera->GetFollowingAntennaIDs(report.Antennas);
        if (FCallBack) {
            FCallBack->SendCameraPosition(report);
        }
    }
    UpdateSendCamPosTimer();
}

void TqelDomeControlFrame::UpdateSendCamPosTimer() {
    // Runs only while recording, with position reporting configured, on a PTZ camera and not while
    // finalizing.
    const bool run = !FFinalizing && FRecording && ServerConfig()->SendPositionData() && IsPTZ();
    if (!run) {
        tmrSendCamPos.stop();
    } else if (!tmrSendCamPos.isActive()) {
        tmrSendCamPos.start();
    }
}

// --- Recording state ---

void TqelDomeControlFrame::ReportConnectionState() {
    SetComState(Connected() ? comConnected : comNotconnected);
}

// Recording sets comRecording once. Stopping only leaves a recording state: after a stall (timeout
// 0) it shows comNotRecording; after a negative size report, which resets the countdown to
// kRecordingStallCount, it returns to the connection state.
void TqelDomeControlFrame::setRecording1(bool aValue) {
    FRecording = aValue;
    UpdateSendCamPosTimer();
    if (aValue) {
        if (FComState != comRecording) {
            SetComState(comRecording);
        }
    } else if (FComState == comRecording || FComState == comNotRecording) {
        if (FRecordingTimeout == 0) {
            SetComState(comNotRecording);
        } else {
            ReportConnectionState();
        }
    }
}

void TqelDomeControlFrame::setRecordingFilesize(int64_t aValue) {
    if (aValue == FRecordingFilesize) {
        // The sixth unchanged report ends the recording; counting first and checking after makes
        // it the sixth, not the seventh. Then idle (-1), so the stall is reported once.
        if (FRecordingTimeout > 0 && --FRecordingTimeout == 0) {
            setRecording1(false);
            FRecordingTimeout = -1;
        }
        return;
    }
    // A new size restarts the countdown at kRecordingStallCount; a negative size means not
    // recording.
    FRecordingFilesize = aValue;
    FRecordingTimeout = kRecordingStallCount;
    setRecording1(aValue >= 0);
}

// A playlist name gives the segment file name, e.g. "cam1.m3u8" or "cam1.M3U8" becomes "cam1.ts";
// other names pass through.
QString TqelDomeControlFrame::RecordingFilename1() const {
    static const QString kPlaylist = QStringLiteral(".m3u8");
    if (FRecordingFilename.endsWith(kPlaylist, Qt::CaseInsensitive)) {
        return FRecordingFilename.left(FRecordingFilename.size() - kPlaylist.size()) +
               QStringLiteral(".ts");
    }
    return FRecordingFilename;
}

void TqelDomeControlFrame::setRecordingInitiatedAt(int32_t aValue) {
    // A new request clears the old delay and start, without reporting them to the owner.
    FRecordingStartDelayInMS = 0;
    FRecordingStartAtLPMTime = 0;
    FRecordingInitiatedAt = aValue;
}

void TqelDomeControlFrame::setRecordingStartDelayInMS(int32_t aValue) {
    if (aValue == FRecordingStartDelayInMS) {
        return;
    }
    FRecordingStartDelayInMS = aValue;
    ReportLPMStart();
}

int32_t TqelDomeControlFrame::RecordingStartAtLPMTime() const {
    // LPM time is in 0.1 ms, so the delay in ms is scaled by 10, e.g. start 100000 and delay 250
    // ms give 102500; the sum is taken in 64 bits and saturated to int32.
    return qel::SaturatedInt32(int64_t{FRecordingStartAtLPMTime} +
                               int64_t{FRecordingStartDelayInMS} * 10);
}

void TqelDomeControlFrame::setRecordingStartAtLPMTime(int32_t aValue) {
    if (aValue == FRecordingStartAtLPMTime) {
        return;
    }
    FRecordingStartAtLPMTime = aValue;
    ReportLPMStart();
}

void TqelDomeControlFrame::ReportLPMStart() {
    if (FCallBack) {
        FCallBack->CameraLPMStartSet(FCameraIndex, RecordingStartAtLPMTime());
    }
}

void TqelDomeControlFrame::RecordingLPMTimeAtTimeStamp(int32_t aLPMTimeStampInMS,
                                                       int32_t aReceivedTimeStamp) {
    // Both stamps are times of day: a request just before midnight answered after it.
    const int64_t sinceRequest = qel::MsOfDayDiff(FRecordingInitiatedAt, aReceivedTimeStamp);
    // The start in ms is the LPM stamp plus the time since the request minus VideoBufferInCam,
    // e.g. 50000 + 300 - 2000 = 48300, stored as 483000 in 0.1 ms.
    const int64_t start =
        int64_t{aLPMTimeStampInMS} + sinceRequest - Settings()->VideoBufferInCam();
    setRecordingStartAtLPMTime(qel::SaturatedInt32(start * 10));
}

// Back to idle: no size seen, no stall countdown, report timer stopped, and the connection state
// shown.
void TqelDomeControlFrame::ResetRecordingState() {
    FRecordingFilesize = -1;
    FRecording = false;
    FRecordingTimeout = -1;
    UpdateSendCamPosTimer();
    ReportConnectionState();
}

// --- Camera log and use ---

void TqelDomeControlFrame::setInUse(bool aValue) {
    // FInUse also gates SendCamPos, and it selects whether the log is written to a file.
    FInUse = aValue;
    ApplyLogFile();
    if (FDomeCamera) {
        FDomeCamera->SetInUse(aValue);
    }
}

void TqelDomeControlFrame::ApplyLogFile() {
    if (!FInUse) {
        // An empty name turns logging to a file off.
        FDomecontrolLog->setLogToFile(QString());
        return;
    }
    // One file per day and camera in the executable's folder, numbered by the configured camera
    // index plus one.
    const QString fileName =
        qel::ExecutableFolder() + QLatin1Char('/') +
        FormatDateTime(QStringLiteral("yyyymmdd"), Now()) + QStringLiteral(" CAM") +
        QString::number(int32_t{Settings()->CameraIndex()} + 1) + QStringLiteral(".log");
    // A file we cannot write (locked by another logger, a read-only folder) must not keep the
    // camera from being used.
    try {
        FDomecontrolLog->setLogToFile(fileName);
    } catch (const std::exception& e) {
        FDomecontrolLog->AddText(QStringLiteral("Cannot write the camera log to ") + fileName +
                                 QStringLiteral(": ") + qel::DescribeException(e));
    }
}

// --- Settings page ---

void TqelDomeControlFrame::SwitchPage() {
    if (FFinalizing) {
        return;
    }
    // Toggles the settings page; its refresh timer runs only while the page is shown, at the
    // configured position interval or the default when that is 0 or less.
    FSettingsPageShown = !FSettingsPageShown;
    const int32_t interval = Settings()->PositionInterval();
    tmrCamaraLogging.setInterval(interval > 0 ? interval : kCamaraLoggingIntervalMS);
    if (FSettingsPageShown) {
        tmrCamaraLogging.start();
    } else {
        tmrCamaraLogging.stop();
    }
    emit PageChanged(FSettingsPageShown);
}

// Builds a full snapshot and only then replaces FSettingsPageValues, so a throw midway leaves the
// previous snapshot whole.
void TqelDomeControlFrame::tmrCamaraLoggingTimer() {
    if (!Accepting()) {
        return;
    }
    try {
        qel::DomeSettingsPageValues values;
        const RqelPositionRec tp = FDomeCamera->LastTPPosition();
        // Millimetres become metres before formatting, e.g. 12345 mm gives 12.345.
        values.TPX = qel::FormatFloat(QStringLiteral("0.0"), tp.XinMM / 1000.0);
        values.TPY = qel::FormatFloat(QStringLiteral("0.0"), tp.YinMM / 1000.0);
        values.TPZ = qel::FormatFloat(QStringLiteral("0.0"), tp.ZinMM / 1000.0);
        values.TPValid = tp.Valid;
        values.CamPosition = DomeShown(FDomeCamera->LastCamPosition());
        values.CamSpeed = DomeShown(FDomeCamera->LastCamSpeed());
        values.CalcPosition = DomeShown(FDomeCamera->LastCalcPosition());
        values.RecordingStartAtLPMTime =
            qel::FormatFloat(QStringLiteral(",0"), RecordingStartAtLPMTime());
        values.RTPPacketsMissed = FRTPPacketsMissed;
        values.RecordingStartDelayInMS = FRecordingStartDelayInMS;
        values.ClientID = FDomeCamera->ClientID();
        values.LastMessage = FDomeCamera->LastMessage();
        values.LastError = FDomeCamera->GetLastError();
        values.FFMpegVersion = FFFMpegVersion;
        values.FFMpegVersionOld = FFFMpegVersionOld;
        FSettingsPageValues = std::move(values);
        emit SettingsPageRefreshed();
    } catch (...) {
        // A page that cannot be refreshed keeps its old values.
    }
}

// --- Finalize ---

void TqelDomeControlFrame::Finalize() {
    // Runs once, since FFinalizing stays set. Timers stop first; the driver is then set to trkNone
    // directly, without setTrackMode's report, and the camera is stopped with a forced joystick
    // release.
    if (FFinalizing) {
        return;
    }
    FFinalizing = true;
    tmrCamaraLogging.stop();
    tmrAutoFollow.stop();
    tmrSendCamPos.stop();
    if (!FDomeCamera) {
        return;
    }
    QPointer<TqelDomeControlFrame> self(this);
    FDomeCamera->SetTrackMode(trkNone);
    QThread::msleep(1);
    JoystickRelease(true);
    // Lets the camera's last commands go out while it is still connected.
    for (int round = 0; round < kDomeFinalizeRounds && Connected(); ++round) {
        QThread::msleep(1);
        qel::ProcessMessages();
        if (!self) {
            return;
        }
    }
}

// --- IqelDomeCameraCallback ---

int32_t TqelDomeControlFrame::GetCurrentLPMTime() {
    // 0 when there is no owner.
    return FCallBack ? FCallBack->GetCurrentLPMTime() : 0;
}

// The driver's echo of a mode the frame is writing is ignored, so it cannot recurse into
// setTrackMode; a change from the driver alone goes through setTrackMode to update the check,
// caption and owner.
void TqelDomeControlFrame::SetTrackMode(TqelTrackingMode aTrackMode) {
    if (!FWritingTrackMode) {
        setTrackMode(aTrackMode);
    }
}

void TqelDomeControlFrame::LogMessage(const QString& aText) {
    FDomecontrolLog->AddText(aText);
}

void TqelDomeControlFrame::CameraStoppedFollowing(int32_t aCameraIndex,
                                                  TqelAntennaData* anAntennaData) {
    if (FCallBack) {
        FCallBack->CameraStoppedFollowing(static_cast<uint8_t>(aCameraIndex), anAntennaData);
    }
}

void TqelDomeControlFrame::CameraStartedFollowing(int32_t aCameraIndex,
                                                  TqelAntennaData* anAntennaData) {
    if (FCallBack) {
        FCallBack->CameraStartedFollowing(static_cast<uint8_t>(aCameraIndex), anAntennaData);
    }
}

TqelAntennaList* TqelDomeControlFrame::GetAntennaList() {
    return FCallBack ? FCallBack->GetAntennaList() : nullptr;
}

// Stores and reports every state, also an unchanged one.
void TqelDomeControlFrame::SetComState(TqelCamConnection aComState) {
    FComState = aComState;
    if (FCallBack) {
        FCallBack->ComStateChanged(FCameraIndex, aComState);
    }
}

// --- IqelDomeOrientaionCallBacks ---

bool TqelDomeControlFrame::GetCurrentCameraPTZ(double& aPan, double& aTilt, double& aZoom) {
    // Outputs are zeroed first, so a failed call leaves zeros, as the interface promises; a zero
    // time stamp counts as no answer.
    aPan = 0;
    aTilt = 0;
    aZoom = 0;
    TqelPTZRad position;
    if (!QueryCurrentPosition(position) || position.TimeStampInMS == 0) {
        return false;
    }
    aPan = position.Pan;
    aTilt = position.Tilt;
    aZoom = position.Zoom;
    return true;
}

void TqelDomeControlFrame::SetPosition(double aPan, double aTilt, double aZoom) {
    // The orientation form can be open on a camera whose driver could not be made.
    if (!FDomeCamera) {
        return;
    }
    // Leaves the follow modes first, as GotoPreset does.
    setTrackMode(trkNone);
    TqelPTZRad position;
    position.Pan = aPan;
    position.Tilt = aTilt;
    position.Zoom = aZoom;
    FDomeCamera->SetPosition(position);
}

void TqelDomeControlFrame::SettingsChanged() {
    // Only the settings dialog is reloaded; the driver is not reinitialized here.
    if (FSettingsDialog.Reload) {
        FSettingsDialog.Reload();
    }
}

int32_t TqelDomeControlFrame::GetBaseStationsPos(int32_t aFieldID,
                                                 TqelArrayOfPositionRec& aPositions) {
    // 0 positions when there is no owner.
    return FCallBack ? FCallBack->GetBaseStationsPos(aFieldID, aPositions) : 0;
}
