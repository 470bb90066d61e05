#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/bounded_number.h"
#include "app/pitch_settings_values.h"
#include "foundation/settings/partner_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/shared_enums.h"

class TqelFieldSettings;

namespace qel {

// A row of the power-control grid.
struct PowerControlRow {
    QString DeviceName;
    QString IPAddress;
    int32_t PortNumber = 1;
    QString AdminPassword;
    QString UserPassword;
    bool UseOVhtml = false;
};

// A row of the ball-tracking grid; ID is read-only and names the server.
struct BallTrackingRow {
    int32_t ID = 0;
    QString Description;
    QString IPAddress;
    int32_t PortNr = 4101;
    bool RecordBallData = false;
    QString LPPLocation;
};

// A row of the (hidden) user grid.
struct UserRow {
    QString Username;
    QString Password;
};

// What the configuration dialog decides without its widgets: the values its controls show, the
// copies of the pitches, the rows of its grids, which groups and pages are visible, and the
// ordered store into the server settings when the dialog closes with OK. The form only shows
// it: every control reads and writes one member of Values, and asks the rules below what to
// show.
//
// Main thread only; the server settings are touched only by Load and Store.
class ServerConfigEdit {
public:
    static constexpr int32_t kDefaultBallTrackingPort = 4101;

    // The values of the controls, named after the settings they edit.
    struct Values {
        // General / general server settings
        bool ShowTelemetryAsHosand = false;
        bool Accelerometer = false;
        bool FieldSelectionRequired = false;
        bool AutoStartVideo = false;
        QString VideoDir;
        bool EnableRemoteControl = false;
        QString ServerPort;
        bool HosandModulesInSystem = false;  // never shown
        bool CleanupVideo = false;
        bool DomeControlEnabled = false;
        QString DomeControlDirectory;
        bool LPMTransponder3D = false;
        BoundedNumber CameraCount{0, kMaxCameraCount};
        bool CleanupLPMFiles = false;
        bool AutoActivateDefaultPreparation = false;
        TqelRecordingBy RecordingBy = recNone;
        bool AllClientsCanBeMain = false;
        bool LPMStoreDataLog = false;
        QString DatabaseConnectionString;
        // General / remote control
        BoundedNumber LPMPauseTimeInMS{100, 10000};
        BoundedNumber LPMTPOffFieldMM{100, 10000};
        BoundedNumber LPMTPInFieldMM{100, 10000};
        BoundedNumber LPMTPOffFieldTimeMS{100, 10000};
        bool LogCommunication = false;
        // General / DomeControl
        QString DomeControlServerIP;
        BoundedNumber DomeControlServerPort{0, 65535};
        // Cameras
        BoundedNumber PositionSensitivity{0, 100};
        double TransponderHeightInM = 0;  // shown with three decimals, step 0.1
        bool SendPositionData = false;
        int32_t MinMovementInMM = 0;  // never shown
        QString CamFieldDef;
        bool AutoSelectFollowing = false;
        BoundedNumber PositionOffsetIP{1, 1000};
        BoundedNumber PositionIntervalIP{1, 500};
        BoundedNumber PositionOffsetCOM{1, 1000};
        BoundedNumber PositionIntervalCOM{1, 500};
        bool UseSingleComPort = false;
        QString SingleComPort;
        // Measurement pitch
        QString DefaultMeasurementPitch;
        bool MeasurementPitchCanChange = false;
        // RecordingServer
        QString RecordingServerIPAddess;
        BoundedNumber RecordingServerPortNumber{0, 65535};
        QString RecordingServerUNCPath;
        QString RecordingServerUNCUsername;
        QString RecordingServerUNCPassword;
        bool RecordingServerUNCMount = false;
        QString RecordingServerRecordingDir;
        QString RecordingServerTempDir;
        QString RecordingServerExportDir;
        bool RecordingServerDeleteTemp = false;
        bool RecordingServerCreateSubDirs = false;
        // Balltracking servers
        QString BallTrackingPostProcessingTool;
        QString BallTrackingPostProcessingLocation;
        // Other
        bool CreateQelfile = false;
        QString QelFileLocation;
        QString LPMSavePath;
        BoundedNumber WebServerInterfacePort{0, 65535};
        BoundedNumber StoreLiveDataInterval{100, INT32_MAX / 100 * 100, 100};
        QString PosiStageNetUDPDestination;
        BoundedNumber PosiStageNetPredictTimeMS{0, 2000, 100};
        QString NTPTimeServer;
        QString QualogyServer;
        QString GameOnDir;
        QString GameonHost;
        QString GameOnDirUser;
        QString GameOnDirPassword;
        QString SCGUDPDestination;
        BoundedNumber SCGUDPPort{0, 65535};
        QString SCGUDPLocal;
        QString NokiaHost;
        BoundedNumber NokiaPort{0, 65535};
        QString NokiaUsername;
        QString NokiaPassword;
        // Hidden groups: loaded and written back unchanged.
        bool RestrictAccess = false;
        QString StartSignalComPort;
        TBaudRate StartSignalBaudRate = brCustom;
        TDataBits StartSignalDataBits = dbFive;
        TStopBits StartSignalStopBits = sbOneStopBit;
        TParityBits StartSignalParity = prNone;
        bool StartSignalEnabled = false;
    };

    // Where ffmpeg is, empty when it cannot be found.
    using FFmpegFinder = std::function<QString()>;
    // Writes the camera editors into the settings' cameras, after the list has the chosen count.
    using CameraStore = std::function<void(TqelServerConfig& aSettings)>;

    // Reads nothing yet: Load does.
    explicit ServerConfigEdit(TqelServerConfig& aSettings);
    ~ServerConfigEdit();
    ServerConfigEdit(const ServerConfigEdit&) = delete;
    ServerConfigEdit& operator=(const ServerConfigEdit&) = delete;

    // The pitch the composition root has activated: its entry is kept by Store. nullptr: none.
    void setActivatedPitch(const TqelFieldSettings* aPitch) { FActivatedPitch = aPitch; }
    // Where Store's notes go; none: the framework log.
    void setLog(TqelLogMessageEvent aLog) { FLog = std::move(aLog); }
    // For tests: the search for ffmpeg ("qelServer" recording).
    void setFFmpegFinder(FFmpegFinder aFinder) { FFindFFmpeg = std::move(aFinder); }
    // ffmpeg in the program's folder when it is there, else the one on the PATH.
    static QString FindFFmpeg();
    void setCameraStore(CameraStore aStore) { FCameraStore = std::move(aStore); }

    // The dialog opening: the values of the settings, the copies of the pitches and the rows.
    void Load();
    // The dialog closing with OK: writes every value back through the settings' setters in
    // their order and saves the settings (with their dated backup) when anything changed.
    // Returns whether they were saved. Save's failure raises; the values stay applied.
    bool Store();

    Values V;

    // --- Visibility and enabling rules ---

    bool RemoteControlGroupVisible() const { return V.EnableRemoteControl; }
    bool PitchPageVisible() const { return V.EnableRemoteControl; }
    bool FieldSelectionRequiredEnabled() const { return V.EnableRemoteControl; }
    // Also only while selection is not required.
    bool AutoActivateDefaultPreparationEnabled() const {
        return V.EnableRemoteControl && !V.FieldSelectionRequired;
    }
    bool DomeControlGroupVisible() const { return V.DomeControlEnabled; }
    bool RecordingServerPageVisible() const { return V.RecordingBy == recRecordingServer; }
    bool PowerControlPageVisible() const {
        return V.FieldSelectionRequired && V.MeasurementPitchCanChange;
    }
    bool CamerasPageVisible() const { return V.CameraCount.Value() > 0; }

    // --- Handlers ---

    // "Video Recording by" changed: None and DomeControl set "Enable DomeControl Server";
    // "qelServer" without ffmpeg shows an error and falls back to DomeControl.
    void ChooseRecordingBy(TqelRecordingBy aValue);

    // --- Camera field definition ---

    // The "*.qfd" files of the client settings' field folder, by name.
    static QStringList FieldDefinitionFiles();
    // The names of the line and of the rectangle objects of the field folder's file aName,
    // sorted, each once; both empty when the file is not there or cannot be read.
    void LoadFieldVaruzaNames(const QString& aName);
    const QStringList& FieldLineNames() const { return FFieldLineNames; }
    const QStringList& FieldAreaNames() const { return FFieldAreaNames; }

    // --- Pitches ---

    // The copies the pitch page edits, in the settings' order.
    std::vector<std::unique_ptr<TqelFieldSettings>>& FieldConfig() { return FFieldConfig; }
    // Removes the first copy with that FieldID; false when there is none.
    bool RemoveFieldCopy(int32_t aFieldID);
    int32_t ConfigureFieldID() const { return FConfigureFieldID; }
    bool FieldSettingsChanged() const { return FFieldSettingsChanged; }

    // --- Pitch page (server_config_pitches.cpp) ---

    // The controls of the shown pitch; a change of any of them is told with PitchValueChanged.
    PitchValues P;
    void PitchValueChanged() { FFieldSettingsChanged = true; }

    // Shows the copy with that FieldID; a missing copy empties the folder and the check items.
    void LoadFieldSettings(int32_t aFieldID);
    // Writes the controls into the copy with that FieldID, when they changed.
    void StoreFieldSettings(int32_t aFieldID);
    // Stores the shown pitch and shows another.
    void SelectFieldSettings(int32_t aFieldID);
    // Before Store, when the operator presses OK: false when a pitch holds an LPM server address
    // entered in this dialog that the PuTTY tools would read as an option; the operator is told
    // and that pitch is shown. Addresses the settings held already are the maintenance
    // commands' to refuse.
    bool PitchValuesAcceptable();

    // Sorted by caption; the page shows the selected one's controls.
    const std::vector<PitchTab>& PitchTabs() const { return FPitchTabs; }
    int SelectedPitchTab() const { return FSelectedPitchTab; }
    // The operator chose a tab.
    void SelectPitchTab(int anIndex);
    // The operator closed a tab: asks, and true when its pitch is removed.
    bool ClosePitchTab(int anIndex);
    // "Add": a new pitch of that name, or the existing one selected.
    void AddPitch(const QString& aName);

    const std::vector<DefaultPitchItem>& DefaultPitchItems() const { return FDefaultPitchItems; }
    int32_t DefaultPitchID() const { return FDefaultPitchID; }
    // The text the default-pitch list shows.
    QString DefaultPitchText() const;
    // The name of the default pitch, as stored: the unnamed pitch's item shows "Default" in the
    // operator's language, but its name stays empty.
    QString DefaultPitchName() const;
    // The operator chose a default pitch.
    void ChooseDefaultPitch(int32_t aFieldID);
    // "Measurement pitch selection required" and "Can select other pitch" changed (their values
    // are in V already).
    void FieldSelectionRequiredChanged();
    void PitchCanChangeChanged();

    // "System" changed: the system rule.
    void ChooseSystemType(TqelSystemType aType);
    PitchSheet ShownPitchSheet() const { return FShownPitchSheet; }
    // The measurement border, on-field border and GPS groups.
    bool PitchBordersVisible() const;
    bool PitchBallTrackingGroupVisible() const;
    bool PitchPowerControlsVisible() const;
    bool PitchSettingsGroupVisible() const { return V.FieldSelectionRequired; }
    // Without tabs the page asks for a pitch in place of its controls.
    bool PitchControlsVisible() const { return !FPitchTabs.empty(); }
    // The tab bar; without it only the selected pitch shows.
    bool PitchTabBarVisible() const {
        return V.FieldSelectionRequired && V.MeasurementPitchCanChange;
    }

    // This computer's IPv4 address, when it has one: the suggestion of both IP lists.
    const QStringList& AddressSuggestions() const { return FAddressSuggestions; }
    // "Powercontrol for HUB": the empty value ("None") and every device name.
    const QStringList& HubChoices() const { return FHubChoices; }
    // The camera items follow the camera count; the shown pitch keeps its ticks.
    void setPitchCameraCount(int aCount);
    // The operator opened the pitch page: grid edits reach its lists, and the pitch is shown
    // again.
    void PitchPageShown();
    bool EPCChanged() const { return FEPCChanged; }
    bool BTSChanged() const { return FBTSChanged; }

    // --- Power-control grid, in record order ---

    const std::vector<PowerControlRow>& PowerRows() const { return FPowerRows; }
    // Adds a row with PortNumber 1 and empty host and passwords; returns its index.
    int AddPowerRow();
    void DeletePowerRow(int aIndex);
    void setPowerRow(int aIndex, const PowerControlRow& aRow);
    // The record indexes sorted by device name, as the grid shows them.
    std::vector<int> PowerRowDisplayOrder() const;

    // --- Ball-tracking grid ---

    const std::vector<BallTrackingRow>& BallTrackingRows() const { return FBallTrackingRows; }
    // Adds a row with PortNr 4101 and the ID after the highest of the grid and of the settings'
    // servers (1 for the first); returns its index.
    int AddBallTrackingRow();
    void DeleteBallTrackingRow(int aIndex);
    // The ID stays the row's.
    void setBallTrackingRow(int aIndex, const BallTrackingRow& aRow);

    const std::vector<UserRow>& UserRows() const { return FUserRows; }

private:
    void Log(const QString& aText) const;
    void LoadValues();
    void LoadGrids();
    // The steps of Store; each returns whether its list changed.
    void StoreGeneralKeys();
    bool StorePitches();
    void StoreCamerasAndControls();
    bool StorePowerControls();
    bool StoreBallTrackingServers();
    void StoreUsers();
    // Pitch page
    TqelFieldSettings* FieldCopy(int32_t aFieldID) const;
    void LoadPitchLists();
    void RebuildPowerStates();
    void RebuildBallTrackingItems();
    void ShowPitchValues(const TqelFieldSettings& aCopy);
    void WritePitchValues(TqelFieldSettings& aCopy) const;
    void BuildPitchTabs();
    void SortPitchTabs();
    int PitchTabIndex(int32_t aFieldID) const;
    void DefaultPitchRule();
    void SystemRule();

    TqelServerConfig& FSettings;
    const TqelFieldSettings* FActivatedPitch = nullptr;
    TqelLogMessageEvent FLog;
    FFmpegFinder FFindFFmpeg;
    CameraStore FCameraStore;
    QStringList FFieldLineNames;
    QStringList FFieldAreaNames;

    std::vector<std::unique_ptr<TqelFieldSettings>> FFieldConfig;
    int32_t FConfigureFieldID = -1;
    bool FFieldSettingsChanged = false;
    bool FEPCChanged = false;
    bool FBTSChanged = false;
    std::vector<PitchTab> FPitchTabs;
    int FSelectedPitchTab = -1;
    std::vector<DefaultPitchItem> FDefaultPitchItems;
    int32_t FDefaultPitchID = 0;
    PitchSheet FShownPitchSheet = PitchSheet::LPM;
    QStringList FAddressSuggestions;
    QStringList FHubChoices;

    // The folders as shown: their settings show relative folders resolved, so an untouched one
    // is not stored back (which would replace the relative folder by the resolved one).
    QString FShownVideoDir;
    QString FShownQelFileLocation;
    QString FShownLPMSavePath;

    std::vector<PowerControlRow> FPowerRows;
    std::vector<BallTrackingRow> FBallTrackingRows;
    std::vector<UserRow> FUserRows;
};

}  // namespace qel
