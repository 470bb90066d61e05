/*
 * Edits a working copy of the server settings for the configuration dialog and writes it back on
 * OK. Load copies every pitch into an owned TqelFieldSettings in FFieldConfig, the plain settings
 * into V, and the power, ball-tracking and user tables into row vectors. The handlers then change
 * only these copies and set the change flags. Store writes everything back in a fixed order:
 * general keys, pitches, cameras and controls, power switches, then ball-tracking servers. It
 * saves when anything counts as modified and writes the users last. Load must run before the
 * handlers and Store, since they work on its copies.
 */
#include "app/server_config_edit.h"

#include <QDir>
#include <algorithm>

#include "foundation/logging/logger.h"
#include "foundation/settings/ball_tracking_server.h"
#include "foundation/settings/client_config.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/power_control_settings.h"
#include "foundation/system/dialogs.h"
#include "foundation/system/ffmpeg_program.h"
#include "foundation/translation.h"
#include "model/field/cam_field_loader.h"
#include "platform/exception.h"
#include "platform/numbers.h"

namespace qel {

// Holds a reference to the settings it edits, so those settings must outlive the editor.
ServerConfigEdit::ServerConfigEdit(TqelServerConfig& aSettings) : FSettings(aSettings) {}

ServerConfigEdit::~ServerConfigEdit() = default;

// The default FFmpeg lookup; ChooseRecordingBy uses it only when no FFindFFmpeg function is set.
QString ServerConfigEdit::FindFFmpeg() {
    return FFmpegProgram();
}

// Goes to the FLog function when one is set, otherwise to the shared logger.
void ServerConfigEdit::Log(const QString& aText) const {
    if (FLog) {
        FLog(aText);
    } else {
        Logger().LogMessage(aText);
    }
}

// ---- Opening

void ServerConfigEdit::Load() {
    // (The dialog fills its provider, serial-port and field-definition lists, the camera frames
    // and the database group itself.)
    FConfigureFieldID = -1;
    // Each pitch is copied with Assign into an object of its own, so edits in the dialog leave the
    // live settings alone until StorePitches.
    FFieldConfig.clear();
    for (int i = 0; i < FSettings.FieldSettingsCount(); ++i) {
        auto copy = std::make_unique<TqelFieldSettings>();
        copy->Assign(*FSettings.FieldSettings(i));
        FFieldConfig.push_back(std::move(copy));
    }
    LoadValues();
    LoadGrids();
    LoadPitchLists();
    BuildPitchTabs();
    PitchCanChangeChanged();
    // The change flags are cleared after the loading steps, so the edit starts with nothing
    // pending, whatever those steps did.
    FEPCChanged = false;
    FBTSChanged = false;
    FFieldSettingsChanged = false;
}

void ServerConfigEdit::LoadValues() {
    const TqelServerConfig& s = FSettings;
    V.ShowTelemetryAsHosand = s.ShowTelemetryAsHosand();
    V.Accelerometer = s.Accelerometer();
    V.FieldSelectionRequired = s.FieldSelectionRequired();
    V.AutoStartVideo = s.AutoStartVideo();
    // The shown folders are remembered so that StoreCamerasAndControls writes a folder only when
    // it was changed.
    V.VideoDir = FShownVideoDir = s.VideoDir();
    V.EnableRemoteControl = s.EnableRemoteControl();
    V.ServerPort = s.ServerPort();
    V.HosandModulesInSystem = s.HosandModulesInSystem();
    V.CleanupVideo = s.CleanupVideo();
    V.DomeControlEnabled = s.DomeControlEnabled();
    V.DomeControlDirectory = s.DomeControlDirectory();
    V.LPMTransponder3D = s.LPMTransponder3D();
    V.CameraCount.setValue(s.CamCount());
    V.CleanupLPMFiles = s.CleanupLPMFiles();
    // Activating the default preparation at start-up only makes sense without a selection.
    V.AutoActivateDefaultPreparation =
        s.AutoActivateDefaultPreparation() && !s.FieldSelectionRequired();
    V.RecordingBy = s.RecordingBy();
    V.AllClientsCanBeMain = s.AllClientsCanBeMain();
    V.LPMStoreDataLog = s.LPMStoreDataLog();
    V.DatabaseConnectionString = s.DatabaseConnectionString();

    V.LPMPauseTimeInMS.setValue(s.LPMPauseTimeInMS());
    V.LPMTPOffFieldMM.setValue(s.LPMTPOffFieldMM());
    V.LPMTPInFieldMM.setValue(s.LPMTPInFieldMM());
    V.LPMTPOffFieldTimeMS.setValue(s.LPMTPOffFieldTimeMS());
    V.LogCommunication = s.LogCommunication();
    V.DomeControlServerIP = s.DomeControlServerIP();
    V.DomeControlServerPort.setValue(s.DomeControlServerPort());

    V.PositionSensitivity.setValue(s.PositionSensitivity());
    // Stored in millimetres, shown in metres: 1500 mm shows as 1.5 and comes back through
    // Round(1.5 * 1000) as 1500.
    V.TransponderHeightInM = s.TransponderHeightinMM() / 1000.0;
    V.SendPositionData = s.SendPositionData();
    V.MinMovementInMM = s.MinMovementInMM();
    V.CamFieldDef = s.CamFieldDef();
    V.AutoSelectFollowing = s.AutoSelectFollowing();
    V.PositionOffsetIP.setValue(s.PositionOffsetIP());
    V.PositionIntervalIP.setValue(s.PositionIntervalIP());
    V.PositionOffsetCOM.setValue(s.PositionOffsetCOM());
    V.PositionIntervalCOM.setValue(s.PositionIntervalCOM());
    V.UseSingleComPort = s.UseSingleComPort();
    V.SingleComPort = s.SingleComPort();

    V.DefaultMeasurementPitch = s.DefaultMeasurementPitch();
    V.MeasurementPitchCanChange = s.MeasurementPitchCanChange();

    V.RecordingServerIPAddess = s.RecordingServerIPAddess();
    V.RecordingServerPortNumber.setValue(s.RecordingServerPortNumber());
    V.RecordingServerUNCPath = s.RecordingServerUNCPath();
    V.RecordingServerUNCUsername = s.RecordingServerUNCUsername();
    V.RecordingServerUNCPassword = s.RecordingServerUNCPassword();
    V.RecordingServerUNCMount = s.RecordingServerUNCMount();
    V.RecordingServerRecordingDir = s.RecordingServerRecordingDir();
    V.RecordingServerTempDir = s.RecordingServerTempDir();
    V.RecordingServerExportDir = s.RecordingServerExportDir();
    V.RecordingServerDeleteTemp = s.RecordingServerDeleteTemp();
    V.RecordingServerCreateSubDirs = s.RecordingServerCreateSubDirs();

    V.BallTrackingPostProcessingTool = s.BallTrackingPostProcessingTool();
    V.BallTrackingPostProcessingLocation = s.BallTrackingPostProcessingLocation();

    V.CreateQelfile = s.CreateQelfile();
    V.QelFileLocation = FShownQelFileLocation = s.QelFileLocation();
    V.LPMSavePath = FShownLPMSavePath = s.LPMSavePath();
    V.WebServerInterfacePort.setValue(s.WebServerInterfacePort());
    V.StoreLiveDataInterval.setValue(s.StoreLiveDataInterval());
    V.PosiStageNetUDPDestination = s.PosiStageNetUDPDestination();
    V.PosiStageNetPredictTimeMS.setValue(s.PosiStageNetPredictTimeMS());
    V.NTPTimeServer = s.NTPTimeServer();
    V.QualogyServer = s.QualogyServer();
    V.GameOnDir = s.GameOnDir();
    V.GameonHost = s.GameonHost();
    V.GameOnDirUser = s.GameOnDirUser();
    V.GameOnDirPassword = s.GameOnDirPassword();
    V.SCGUDPDestination = s.SCGUDPDestination();
    V.SCGUDPPort.setValue(s.SCGUDPPort());
    V.SCGUDPLocal = s.SCGUDPLocal();
    V.NokiaHost = s.NokiaHost();
    V.NokiaPort.setValue(s.NokiaPort());
    V.NokiaUsername = s.NokiaUsername();
    V.NokiaPassword = s.NokiaPassword();

    V.RestrictAccess = s.RestrictAccess();
    V.StartSignalComPort = s.StartSignalComPort();
    V.StartSignalBaudRate = s.StartSignalBaudRate();
    V.StartSignalDataBits = s.StartSignalDataBits();
    V.StartSignalStopBits = s.StartSignalStopBits();
    V.StartSignalParity = s.StartSignalParity();
    V.StartSignalEnabled = s.StartSignalEnabled();
}

void ServerConfigEdit::LoadGrids() {
    // Each table is rebuilt from the settings, so a second Load drops grid edits that were not
    // stored.
    FPowerRows.clear();
    for (int i = 0; i < FSettings.ExpertPowerControlCount(); ++i) {
        const auto entry = FSettings.GetExpertPowerControl(i);
        FPowerRows.push_back({entry->DeviceName(), entry->IPAddress(), entry->PortNumber(),
                              entry->AdminPassword(), entry->UserPassword(), entry->UseOVhtml()});
    }
    FBallTrackingRows.clear();
    for (int i = 0; i < FSettings.BallTrackingserverCount(); ++i) {
        const auto entry = FSettings.GetBallTrackingServer(i);
        FBallTrackingRows.push_back({entry->ID(), entry->Description(), entry->IPAddress(),
                                     entry->PortNr(), entry->RecordBallData(),
                                     entry->LPPLocation()});
    }
    FUserRows.clear();
    for (int i = 0; i < FSettings.UserCount(); ++i) {
        const TqelUser* user = FSettings.GetUser(i);
        FUserRows.push_back({user->Username(), user->Password()});
    }
}

// ---- Handlers

void ServerConfigEdit::ChooseRecordingBy(TqelRecordingBy aValue) {
    V.RecordingBy = aValue;
    if (aValue == recQelServer) {
        // FFindFFmpeg replaces the program search when it is set; an empty result counts as not
        // found.
        const QString ffmpeg = FFindFFmpeg ? FFindFFmpeg() : FindFFmpeg();
        if (ffmpeg.isEmpty()) {
            Dialogs().Message(MessageKind::Error, Translate("qelServer"),
                              Translate("Could not find FFmpeg.exe in the program directory."),
                              mbOK, mbOK);
            // Without FFmpeg the choice falls back, so choosing QelServer then ends with
            // RecordingBy recDomeControl and DomeControlEnabled true.
            V.RecordingBy = recDomeControl;
        }
    }
    // Only None and DomeControl fix the dome-control switch; other choices leave it as it was.
    if (V.RecordingBy == recNone)
        V.DomeControlEnabled = false;
    else if (V.RecordingBy == recDomeControl)
        V.DomeControlEnabled = true;
}

// ---- Camera field definition

QStringList ServerConfigEdit::FieldDefinitionFiles() {
    // No client settings means no field folder and an empty list. Otherwise the result is the .qfd
    // file names, sorted by name without regard to case.
    const TqelClientConfig* client = ClientConfig();
    if (!client)
        return {};
    return QDir(client->FieldDir())
        .entryList({QStringLiteral("*.qfd")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

void ServerConfigEdit::LoadFieldVaruzaNames(const QString& aName) {
    // Both lists are emptied first, so a missing name, a failed load or an exception all leave
    // them empty.
    FFieldLineNames.clear();
    FFieldAreaNames.clear();
    const TqelClientConfig* client = ClientConfig();
    if (!client || aName.isEmpty())
        return;
    // The folder and the name are joined as they are, with no separator added.
    const QString path = client->FieldDir() + aName;
    QStringList lines;
    QStringList areas;
    try {
        // A false return from the loader leaves the lists empty and logs nothing; an exception is
        // logged and not passed on.
        if (!LoadCamFieldObjects(path, lines, areas))
            return;
    } catch (const std::exception& e) {
        Log(QStringLiteral("Configuration: field definition %1 not read: %2")
                .arg(path, DescribeException(e)));
        return;
    }
    // Each list is sorted and then keeps one copy of every name.
    for (QStringList* names : {&lines, &areas}) {
        names->sort();
        names->removeDuplicates();
    }
    FFieldLineNames = lines;
    FFieldAreaNames = areas;
}

// ---- Pitches

bool ServerConfigEdit::RemoveFieldCopy(int32_t aFieldID) {
    // Removes only the first copy with that FieldID and reports whether one was found.
    const auto copy = std::find_if(FFieldConfig.begin(), FFieldConfig.end(),
                                   [aFieldID](const auto& c) { return c->FieldID() == aFieldID; });
    if (copy == FFieldConfig.end())
        return false;
    FFieldConfig.erase(copy);
    return true;
}

// ---- Grids

int ServerConfigEdit::AddPowerRow() {
    FPowerRows.push_back(PowerControlRow{});
    FEPCChanged = true;
    // Returns the index of the new row, which is the last one.
    return static_cast<int>(FPowerRows.size()) - 1;
}

void ServerConfigEdit::DeletePowerRow(int aIndex) {
    if (aIndex < 0 || aIndex >= static_cast<int>(FPowerRows.size()))
        return;
    FPowerRows.erase(FPowerRows.begin() + aIndex);
    FEPCChanged = true;
}

void ServerConfigEdit::setPowerRow(int aIndex, const PowerControlRow& aRow) {
    if (aIndex < 0 || aIndex >= static_cast<int>(FPowerRows.size()))
        return;
    PowerControlRow& row = FPowerRows[static_cast<size_t>(aIndex)];
    row = aRow;
    // The port is kept within 1 to 4: 0 becomes 1 and 7 becomes 4.
    row.PortNumber = std::clamp(row.PortNumber, 1, 4);
    FEPCChanged = true;
}

std::vector<int> ServerConfigEdit::PowerRowDisplayOrder() const {
    std::vector<int> order(FPowerRows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Returns row indices, not rows, ordered by device name. The stable sort keeps equal names in
    // grid order, so names b, a, b give 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return FPowerRows[static_cast<size_t>(a)].DeviceName <
               FPowerRows[static_cast<size_t>(b)].DeviceName;
    });
    return order;
}

int ServerConfigEdit::AddBallTrackingRow() {
    // Past the settings' servers too: a server deleted in the grid keeps its ID until OK, and a
    // pitch naming it must not take the new one.
    int32_t highest = 0;
    // With grid IDs 1 and 3 and settings IDs 1, 2 and 5, server 5 having been deleted in the grid,
    // the new row gets 6. With both empty it gets 1.
    for (const BallTrackingRow& row : FBallTrackingRows)
        highest = std::max(highest, row.ID);
    for (int i = 0; i < FSettings.BallTrackingserverCount(); ++i)
        highest = std::max(highest, FSettings.GetBallTrackingServer(i)->ID());
    BallTrackingRow row;
    row.ID = highest + 1;
    row.PortNr = kDefaultBallTrackingPort;
    FBallTrackingRows.push_back(row);
    FBTSChanged = true;
    return static_cast<int>(FBallTrackingRows.size()) - 1;
}

void ServerConfigEdit::DeleteBallTrackingRow(int aIndex) {
    if (aIndex < 0 || aIndex >= static_cast<int>(FBallTrackingRows.size()))
        return;
    FBallTrackingRows.erase(FBallTrackingRows.begin() + aIndex);
    FBTSChanged = true;
}

void ServerConfigEdit::setBallTrackingRow(int aIndex, const BallTrackingRow& aRow) {
    if (aIndex < 0 || aIndex >= static_cast<int>(FBallTrackingRows.size()))
        return;
    BallTrackingRow& row = FBallTrackingRows[static_cast<size_t>(aIndex)];
    // The row's ID survives any edit, since pitches refer to servers by it.
    const int32_t id = row.ID;
    row = aRow;
    row.ID = id;
    FBTSChanged = true;
}

// ---- Storing

bool ServerConfigEdit::Store() {
    // Only the pitch, power and ball-tracking steps report a change; the general and camera steps
    // return nothing.
    bool changed = false;
    StoreGeneralKeys();
    changed |= StorePitches();
    StoreCamerasAndControls();
    changed |= StorePowerControls();
    changed |= StoreBallTrackingServers();
    if (changed)
        FSettings.setModified(true);
    bool saved = false;
    // Save runs when a step reported a change or the settings already count as modified, and the
    // return value tells whether it ran.
    if (FSettings.Modified()) {
        FSettings.Save();
        saved = true;
    }
    // The users are written after the save step and play no part in its result.
    StoreUsers();
    return saved;
}

void ServerConfigEdit::StoreGeneralKeys() {
    TqelServerConfig& s = FSettings;
    s.setFieldSelectionRequired(V.FieldSelectionRequired);
    s.setAutoActivateDefaultPreparation(V.AutoActivateDefaultPreparation);
    // The default pitch name is written back to V as well as to the settings.
    s.setDefaultMeasurementPitch(V.DefaultMeasurementPitch = DefaultPitchName());
    s.setMeasurementPitchCanChange(V.MeasurementPitchCanChange);
}

bool ServerConfigEdit::StorePitches() {
    // StoreFieldSettings runs with the configured FieldID before the copies are matched to the
    // entries.
    StoreFieldSettings(FConfigureFieldID);
    // Entries are matched to their copies by FieldID, not by place: the composition root, the
    // client server and the drivers hold the activated pitch's entry, and pitches name each
    // other by FieldID.
    bool changed = false;
    // matched holds one flag per entry present before the loop. A flag stops a second copy with
    // the same FieldID from taking the same entry, so duplicates get entries of their own.
    std::vector<bool> matched(static_cast<size_t>(FSettings.FieldSettingsCount()), false);
    for (const auto& copy : FFieldConfig) {
        std::shared_ptr<TqelFieldSettings> entry;
        // The search stops at the first entry of the copy's FieldID that is not matched yet.
        for (size_t i = 0; i < matched.size() && !entry; ++i) {
            const auto candidate = FSettings.FieldSettings(static_cast<int>(i));
            if (!matched[i] && candidate->FieldID() == copy->FieldID()) {
                matched[i] = true;
                entry = candidate;
            }
        }
        // A copy with no free entry of its FieldID gets a new entry, which counts as a change.
        if (!entry) {
            entry = FSettings.AddFieldSetting();
            changed = true;
        }
        // For every matched or new entry, changed also takes Assign's result.
        changed |= entry->Assign(*copy);
    }
    // Unmatched entries are deleted from the highest index down, so a deletion never shifts an
    // index still to be visited. With entries of FieldIDs 1, 2 and 3 and copies 1, 3 and 4: 1 and
    // 3 are matched, 4 is added and the entry of 2 is deleted.
    for (int i = static_cast<int>(matched.size()) - 1; i >= 0; --i) {
        if (matched[static_cast<size_t>(i)])
            continue;
        const auto entry = FSettings.FieldSettings(i);
        // The activated pitch's entry is kept even when its copy was removed, and the log says so.
        if (entry.get() == FActivatedPitch) {
            Log(QStringLiteral("Configuration: pitch %1 \"%2\" is activated and is not removed")
                    .arg(entry->FieldID())
                    .arg(entry->FieldName()));
            continue;
        }
        FSettings.DeleteFieldSetting(i);
        changed = true;
    }
    // Sorting comes after all additions and deletions, so the index-based matching above is not
    // disturbed.
    FSettings.SortFieldSettings();
    return changed;
}

void ServerConfigEdit::StoreCamerasAndControls() {
    TqelServerConfig& s = FSettings;
    s.setBallTrackingPostProcessingTool(V.BallTrackingPostProcessingTool);
    s.setBallTrackingPostProcessingLocation(V.BallTrackingPostProcessingLocation);
    // Written only when it differs from the folder shown at Load.
    if (V.VideoDir != FShownVideoDir)
        s.setVideoDir(V.VideoDir);
    s.setGameOnDir(V.GameOnDir);
    s.setGameOnDirUser(V.GameOnDirUser);
    s.setGameOnDirPassword(V.GameOnDirPassword);
    s.setGameonHost(V.GameonHost);
    s.setSCGUDPDestination(V.SCGUDPDestination);
    s.setSCGUDPLocal(V.SCGUDPLocal);
    s.setSCGUDPPort(V.SCGUDPPort.Value());
    s.setNokiaHost(V.NokiaHost);
    s.setNokiaPort(V.NokiaPort.Value());
    s.setNokiaUsername(V.NokiaUsername);
    s.setNokiaPassword(V.NokiaPassword);
    s.setNTPTimeServer(V.NTPTimeServer);
    s.setQualogyServer(V.QualogyServer);
    s.setWebServerInterfacePort(V.WebServerInterfacePort.Value());
    s.setDomeControlDirectory(V.DomeControlDirectory);
    s.setCleanupVideo(V.CleanupVideo);
    s.setCleanupLPMFiles(V.CleanupLPMFiles);
    s.setStoreLiveDataInterval(V.StoreLiveDataInterval.Value());
    s.setPosiStageNetUDPDestination(V.PosiStageNetUDPDestination);
    s.setPosiStageNetPredictTimeMS(V.PosiStageNetPredictTimeMS.Value());
    s.setAccelerometer(V.Accelerometer);
    s.setHosandModulesInSystem(V.HosandModulesInSystem);
    s.setShowTelemetryAsHosand(V.ShowTelemetryAsHosand);
    s.setCamFieldDef(V.CamFieldDef);

    // LoadCameras with the new count runs before FCameraStore, which, when set, gets the settings
    // afterwards.
    s.LoadCameras(V.CameraCount.Value(), nullptr);
    if (FCameraStore)
        FCameraStore(s);

    s.setAutoStartVideo(V.AutoStartVideo);
    s.setPositionSensitivity(V.PositionSensitivity.Value());
    s.setPositionOffsetCOM(V.PositionOffsetCOM.Value());
    s.setPositionOffsetIP(V.PositionOffsetIP.Value());
    s.setSendPositionData(V.SendPositionData);
    s.setUseSingleComPort(V.UseSingleComPort);
    s.setSingleComPort(V.SingleComPort);
    s.setPositionIntervalCOM(V.PositionIntervalCOM.Value());
    s.setPositionIntervalIP(V.PositionIntervalIP.Value());
    s.setMinMovementInMM(V.MinMovementInMM);
    // Metres back to whole millimetres: 1.234 m becomes 1234.
    s.setTransponderHeightinMM(static_cast<int32_t>(Round(V.TransponderHeightInM * 1000.0)));
    s.setEnableRemoteControl(V.EnableRemoteControl);
    s.setLogCommunication(V.LogCommunication);
    s.setLPMPauseTimeInMS(V.LPMPauseTimeInMS.Value());
    s.setLPMTPInFieldMM(V.LPMTPInFieldMM.Value());
    s.setLPMTPOffFieldMM(V.LPMTPOffFieldMM.Value());
    s.setLPMTPOffFieldTimeMS(V.LPMTPOffFieldTimeMS.Value());
    if (V.LPMSavePath != FShownLPMSavePath)
        s.setLPMSavePath(V.LPMSavePath);
    s.setAutoSelectFollowing(V.AutoSelectFollowing);
    s.setLPMStoreDataLog(V.LPMStoreDataLog);
    s.setServerPort(V.ServerPort);
    s.setLPMTransponder3D(V.LPMTransponder3D);
    s.setAllClientsCanBeMain(V.AllClientsCanBeMain);
    s.setDomeControlEnabled(V.DomeControlEnabled);
    s.setDomeControlServerIP(V.DomeControlServerIP);
    s.setDomeControlServerPort(V.DomeControlServerPort.Value());
    // After DomeControlEnabled: None and DomeControl decide it.
    s.setRecordingBy(V.RecordingBy);
    s.setDatabaseConnectionString(V.DatabaseConnectionString);
    s.setCreateQelfile(V.CreateQelfile);
    if (V.QelFileLocation != FShownQelFileLocation)
        s.setQelFileLocation(V.QelFileLocation);
    s.setStartSignalComPort(V.StartSignalComPort);
    s.setStartSignalBaudRate(V.StartSignalBaudRate);
    s.setStartSignalDataBits(V.StartSignalDataBits);
    s.setStartSignalStopBits(V.StartSignalStopBits);
    s.setStartSignalParity(V.StartSignalParity);
    s.setStartSignalEnabled(V.StartSignalEnabled);
    s.setRecordingServerIPAddess(V.RecordingServerIPAddess);
    s.setRecordingServerPortNumber(V.RecordingServerPortNumber.Value());
    s.setRecordingServerUNCPath(V.RecordingServerUNCPath);
    s.setRecordingServerUNCUsername(V.RecordingServerUNCUsername);
    s.setRecordingServerUNCPassword(V.RecordingServerUNCPassword);
    s.setRecordingServerUNCMount(V.RecordingServerUNCMount);
    s.setRecordingServerRecordingDir(V.RecordingServerRecordingDir);
    s.setRecordingServerTempDir(V.RecordingServerTempDir);
    s.setRecordingServerExportDir(V.RecordingServerExportDir);
    s.setRecordingServerDeleteTemp(V.RecordingServerDeleteTemp);
    s.setRecordingServerCreateSubDirs(V.RecordingServerCreateSubDirs);
    s.setRestrictAccess(V.RestrictAccess);
}

bool ServerConfigEdit::StorePowerControls() {
    bool changed = false;
    // The entry count is made to match the rows first: missing entries are added and surplus ones
    // removed from the front. The loop below then overwrites every entry by position, so with
    // three entries and two rows, entry 0 goes and the other two take rows 0 and 1.
    const int rows = static_cast<int>(FPowerRows.size());
    while (FSettings.ExpertPowerControlCount() < rows) {
        FSettings.AddPowerControl();
        changed = true;
    }
    while (FSettings.ExpertPowerControlCount() > rows) {
        FSettings.DeletePowerControl(0);
        changed = true;
    }
    for (int i = 0; i < rows; ++i) {
        const PowerControlRow& row = FPowerRows[static_cast<size_t>(i)];
        const auto entry = FSettings.GetExpertPowerControl(i);
        // Modified is cleared before the setters, so reading it afterwards reflects only this
        // pass.
        entry->setModified(false);
        entry->setDeviceName(row.DeviceName);
        entry->setIPAddress(row.IPAddress);
        entry->setPortNumber(row.PortNumber);
        entry->setAdminPassword(row.AdminPassword);
        entry->setUserPassword(row.UserPassword);
        entry->setUseOVhtml(row.UseOVhtml);
        changed |= entry->Modified();
    }
    return changed;
}

bool ServerConfigEdit::StoreBallTrackingServers() {
    // Matched by ID, which the pitches name servers by; a new server keeps the ID its row
    // showed, which the pitch page ticked.
    bool changed = false;
    const auto inGrid = [this](int32_t anID) {
        return std::any_of(FBallTrackingRows.begin(), FBallTrackingRows.end(),
                           [anID](const BallTrackingRow& r) { return r.ID == anID; });
    };
    std::vector<int32_t> removed;
    // Servers whose ID no grid row carries are deleted from the highest index down, so deletions
    // do not shift servers still to be checked. Their IDs are collected for the pitches.
    for (int i = FSettings.BallTrackingserverCount() - 1; i >= 0; --i) {
        const int32_t id = FSettings.GetBallTrackingServer(i)->ID();
        if (!inGrid(id)) {
            FSettings.BallTrackingServerDelete(i);
            removed.push_back(id);
            changed = true;
        }
    }
    for (const BallTrackingRow& row : FBallTrackingRows) {
        // A row is matched to its server by ID; a row with no server gets a new one with the row's
        // ID.
        std::shared_ptr<TqelBallTrackingServer> entry = FSettings.BallTrackingServerByID(row.ID);
        if (!entry) {
            entry = FSettings.BallTrackingServerAdd();
            entry->setID(row.ID);
            changed = true;
        }
        // As with the power switches, Modified is cleared so that afterwards it reflects this
        // row's values.
        entry->setModified(false);
        entry->setDescription(row.Description);
        entry->setIPAddress(row.IPAddress);
        entry->setPortNr(row.PortNr);
        entry->setRecordBallData(row.RecordBallData);
        entry->setLPPLocation(row.LPPLocation);
        changed |= entry->Modified();
    }
    // A pitch naming a removed server would take the next server given that ID.
    for (int i = 0; i < FSettings.FieldSettingsCount() && !removed.empty(); ++i) {
        const auto pitch = FSettings.FieldSettings(i);
        // The loop does not run when nothing was removed. Each pitch's enabled IDs are filtered,
        // so a pitch with 1 and 4, after server 4 went, is cleared and gets 1 back.
        std::vector<uint8_t> kept;
        for (int n = 0; n < pitch->EnabledBTSIDCount(); ++n) {
            const uint8_t id = pitch->EnabledBTSID(n);
            if (std::find(removed.begin(), removed.end(), id) == removed.end())
                kept.push_back(id);
        }
        // A pitch that named no removed server is left untouched.
        if (static_cast<int>(kept.size()) == pitch->EnabledBTSIDCount())
            continue;
        pitch->ClearBTS();
        for (const uint8_t id : kept)
            pitch->EnableBTS(id);
        changed = true;
    }
    return changed;
}

void ServerConfigEdit::StoreUsers() {
    const int rows = static_cast<int>(FUserRows.size());
    // Users are added until the counts agree, and surplus users are deleted from the end by name.
    // Each user then takes the row of its position.
    while (FSettings.UserCount() < rows)
        FSettings.AddUser();
    while (FSettings.UserCount() > rows)
        FSettings.DeleteUser(FSettings.GetUser(FSettings.UserCount() - 1)->Username());
    for (int i = 0; i < rows; ++i) {
        TqelUser* user = FSettings.GetUser(i);
        user->setUsername(FUserRows[static_cast<size_t>(i)].Username);
        user->setPassword(FUserRows[static_cast<size_t>(i)].Password);
    }
}

}  // namespace qel
