// The pitch page of the configuration dialog: its tabs, the default pitch and the per-pitch
// controls, on the copies of the pitches.

#include <algorithm>

#include "app/lpm_maintenance.h"
#include "app/server_config_edit.h"
#include "foundation/net/network_utils.h"
#include "foundation/settings/field_settings.h"
#include "foundation/system/dialogs.h"
#include "foundation/translation.h"
#include "platform/format_text.h"

namespace qel {

namespace {

// The highest index a pitch's camera and ball-tracking sets hold.
constexpr int kHighestPitchIndex = 255;

// True only for the two LPM system types; the pitch borders, the ball-tracking group and the power
// controls are shown only for these.
bool PitchOnLPM(TqelSystemType aType) {
    return aType == mstLPM || aType == mstLPMWireless;
}

}  // namespace

// Linear search of the copies by ID. The pointer is non-owning and stays valid while its copy
// remains in FFieldConfig. Any ID without a copy, such as -1, gives nullptr.
TqelFieldSettings* ServerConfigEdit::FieldCopy(int32_t aFieldID) const {
    for (const auto& copy : FFieldConfig) {
        if (copy->FieldID() == aFieldID)
            return copy.get();
    }
    return nullptr;
}

// ---- Lists of the page

void ServerConfigEdit::LoadPitchLists() {
    // Address suggestions hold at most the local host's address, and only when the lookup succeeds
    // with a non-empty one. The power and ball-tracking lists and the camera checks are rebuilt
    // here because ShowPitchValues only fills in entries that already exist.
    FAddressSuggestions.clear();
    QString host;
    QString address;
    QString error;
    if (GetLocalHostNameAndAddress(host, address, error) && !address.isEmpty())
        FAddressSuggestions << address;
    RebuildPowerStates();
    RebuildBallTrackingItems();
    P.EnabledCameras.assign(static_cast<size_t>(V.CameraCount.Value()), false);
}

// Each power device in display order gets a state of -1 until a pitch's state is shown. An empty
// first entry precedes the device names in the hub choices.
void ServerConfigEdit::RebuildPowerStates() {
    P.PowerStates.clear();
    FHubChoices = QStringList{QString()};
    for (const int record : PowerRowDisplayOrder()) {
        // Each record from PowerRowDisplayOrder must be a valid index into FPowerRows, because
        // operator[] does not check it.
        const QString& name = FPowerRows[static_cast<size_t>(record)].DeviceName;
        P.PowerStates.push_back({name, -1});
        FHubChoices << name;
    }
}

// One unchecked item per ball-tracking row, tagged with the row's ID.
void ServerConfigEdit::RebuildBallTrackingItems() {
    P.BallTracking.clear();
    for (const BallTrackingRow& row : FBallTrackingRows)
        P.BallTracking.push_back({row.ID, row.Description, false});
}

// A negative count becomes 0. Growing adds unchecked entries and shrinking drops trailing ones,
// while the others keep their checks; from 4 to 6, entries 4 and 5 start unchecked.
void ServerConfigEdit::setPitchCameraCount(int aCount) {
    P.EnabledCameras.resize(static_cast<size_t>(std::max(aCount, 0)), false);
}

// ---- Load and store of one pitch

void ServerConfigEdit::ShowPitchValues(const TqelFieldSettings& aCopy) {
    P.FieldID = aCopy.FieldID();
    P.SystemType = aCopy.SystemType();
    P.IPAbatecServer = aCopy.IPAbatecServer();
    P.IPControlePC = aCopy.IPControlePC();
    P.IPDataReceiver = aCopy.IPDataReceiver();
    P.AbatecSettingsDirectory = aCopy.AbatecSettingsDirectory();
    P.NumberOfBaseStations.setValue(aCopy.NumberOfBaseStations());
    P.EPCHUB = aCopy.EPCHUB();
    P.LPMPathLinux = aCopy.LPMPathLinux();
    P.LPMPort.setValue(aCopy.LPMPort());
    P.UDPListenPort.setValue(aCopy.UDPListenPort());
    P.LPMDataProtocol = aCopy.LPMDataProtocol();
    P.ZXYServerIPAddress = aCopy.ZXYServerIPAddress();
    P.ZXYDataPort.setValue(aCopy.ZXYDataPort());
    P.ZXYControlPort.setValue(aCopy.ZXYControlPort());
    P.ZXYUsername = aCopy.ZXYUsername();
    P.ZXYPassword = aCopy.ZXYPassword();
    P.STSPServerIPAddress = aCopy.STSPServerIPAddress();
    P.STSPDataPort.setValue(aCopy.STSPDataPort());
    P.GameOnEnabled = aCopy.GameOnEnabled();
    P.PosiStageNetEnabled = aCopy.PosiStageNetEnabled();
    P.SCGEnabled = aCopy.SCGEnabled();
    P.StoreLiveData = aCopy.StoreLiveData();
    P.NokiaEnabled = aCopy.NokiaEnabled();
    P.QualogyEnabled = aCopy.QualogyEnabled();
    P.AMQPEnabled = aCopy.AMQPEnabled();
    P.MeasurementBoxXLeft.setValue(aCopy.MeasurementBoxXLeft());
    P.MeasurementBoxXRight.setValue(aCopy.MeasurementBoxXRight());
    P.MeasurementBoxYBottom.setValue(aCopy.MeasurementBoxYBottom());
    P.MeasurementBoxYTop.setValue(aCopy.MeasurementBoxYTop());
    P.FieldBoxXLeft.setValue(aCopy.FieldBoxXLeft());
    P.FieldBoxXRight.setValue(aCopy.FieldBoxXRight());
    P.FieldBoxYBottom.setValue(aCopy.FieldBoxYBottom());
    P.FieldBoxYTop.setValue(aCopy.FieldBoxYTop());
    P.GPSZeroPointLat = aCopy.GPSZeroPointLat();
    P.GPSZeroPointLon = aCopy.GPSZeroPointLon();
    P.GPSPointNegXLat = aCopy.GPSPointNegXLat();
    P.GPSPointNegXLon = aCopy.GPSPointNegXLon();
    P.GPSPointPosXLat = aCopy.GPSPointPosXLat();
    P.GPSPointPosXLon = aCopy.GPSPointPosXLon();

    // Only indexes below the list's size are shown. WritePitchValues rebuilds the camera set from
    // this list alone.
    const CameraIndexSet cameras = aCopy.EnabledCameraIndexes();
    for (size_t i = 0; i < P.EnabledCameras.size(); ++i)
        P.EnabledCameras[i] = cameras.contains(static_cast<int>(i));
    const CameraIndexSet servers = aCopy.EnabledBTSIDs();
    for (PitchBallTrackingItem& item : P.BallTracking)
        item.Checked = item.Tag <= kHighestPitchIndex && servers.contains(item.Tag);
    // Each power row takes the copy's state for its device name.
    for (PitchPowerState& row : P.PowerStates)
        row.State = aCopy.GetPowerControlState(row.DeviceName);
}

void ServerConfigEdit::WritePitchValues(TqelFieldSettings& aCopy) const {
    aCopy.setAbatecSettingsDirectory(P.AbatecSettingsDirectory);
    aCopy.setFieldID(P.FieldID);
    aCopy.setSystemType(P.SystemType);
    aCopy.setIPControlePC(P.IPControlePC);
    aCopy.setIPAbatecServer(P.IPAbatecServer);
    aCopy.setUDPListenPort(P.UDPListenPort.Value());
    aCopy.setLPMPort(P.LPMPort.Value());
    aCopy.setZXYServerIPAddress(P.ZXYServerIPAddress);
    aCopy.setZXYControlPort(P.ZXYControlPort.Value());
    aCopy.setZXYDataPort(P.ZXYDataPort.Value());
    aCopy.setZXYUsername(P.ZXYUsername);
    aCopy.setZXYPassword(P.ZXYPassword);
    aCopy.setSTSPServerIPAddress(P.STSPServerIPAddress);
    aCopy.setSTSPDataPort(P.STSPDataPort.Value());
    aCopy.setIPDataReceiver(P.IPDataReceiver);
    aCopy.setLPMPathLinux(P.LPMPathLinux);
    aCopy.setLPMDataProtocol(P.LPMDataProtocol);
    aCopy.setNumberOfBaseStations(P.NumberOfBaseStations.Value());
    aCopy.setGameOnEnabled(P.GameOnEnabled);
    aCopy.setStoreLiveData(P.StoreLiveData);
    aCopy.setSCGEnabled(P.SCGEnabled);
    aCopy.setNokiaEnabled(P.NokiaEnabled);
    aCopy.setQualogyEnabled(P.QualogyEnabled);
    aCopy.setAMQPEnabled(P.AMQPEnabled);
    aCopy.setEPCHUB(P.EPCHUB);
    aCopy.setPosiStageNetEnabled(P.PosiStageNetEnabled);
    aCopy.setFieldBoxXLeft(P.FieldBoxXLeft.Value());
    aCopy.setFieldBoxXRight(P.FieldBoxXRight.Value());
    aCopy.setFieldBoxYBottom(P.FieldBoxYBottom.Value());
    aCopy.setFieldBoxYTop(P.FieldBoxYTop.Value());
    aCopy.setMeasurementBoxXLeft(P.MeasurementBoxXLeft.Value());
    aCopy.setMeasurementBoxXRight(P.MeasurementBoxXRight.Value());
    aCopy.setMeasurementBoxYBottom(P.MeasurementBoxYBottom.Value());
    aCopy.setMeasurementBoxYTop(P.MeasurementBoxYTop.Value());
    aCopy.setGPSZeroPointLat(P.GPSZeroPointLat);
    aCopy.setGPSZeroPointLon(P.GPSZeroPointLon);
    aCopy.setGPSPointNegXLat(P.GPSPointNegXLat);
    aCopy.setGPSPointNegXLon(P.GPSPointNegXLon);
    aCopy.setGPSPointPosXLat(P.GPSPointPosXLat);
    aCopy.setGPSPointPosXLon(P.GPSPointPosXLon);

    // Each set is cleared and rebuilt from the lists, so an entry unchecked on the page leaves the
    // copy.
    aCopy.setEnabledCameraIndexes({});
    // The cap keeps the uint8_t cast from wrapping; index 256 would otherwise enable camera 0.
    for (size_t i = 0; i < P.EnabledCameras.size() && i <= kHighestPitchIndex; ++i) {
        if (P.EnabledCameras[i])
            aCopy.EnableCamera(static_cast<uint8_t>(i));
    }
    aCopy.ClearBTS();
    // A tag beyond the 8-bit IDs would be stored as another server's.
    for (const PitchBallTrackingItem& item : P.BallTracking) {
        // A tag of zero or below is skipped as well.
        if (item.Checked && item.Tag > 0 && item.Tag <= kHighestPitchIndex)
            aCopy.EnableBTS(static_cast<uint8_t>(item.Tag));
    }
    // The clear drops every device the list no longer holds before the rows are written back.
    aCopy.ClearPowerControls();
    for (const PitchPowerState& row : P.PowerStates)
        aCopy.SetPowerControlState(row.DeviceName, row.State);
}

void ServerConfigEdit::LoadFieldSettings(int32_t aFieldID) {
    // Only a found copy becomes FConfigureFieldID. With none, only the directory, camera checks
    // and ball-tracking checks are cleared, and the other page values stay as they were.
    if (const TqelFieldSettings* copy = FieldCopy(aFieldID)) {
        FConfigureFieldID = aFieldID;
        ShowPitchValues(*copy);
    } else {
        P.AbatecSettingsDirectory.clear();
        std::fill(P.EnabledCameras.begin(), P.EnabledCameras.end(), false);
        for (PitchBallTrackingItem& item : P.BallTracking)
            item.Checked = false;
    }
    // SystemRule marks the pitch as changed, so the reset below must come after it.
    SystemRule();
    // Showing a pitch is no edit of it.
    FFieldSettingsChanged = false;
}

void ServerConfigEdit::StoreFieldSettings(int32_t aFieldID) {
    // Nothing is written without an edit or for ID -1. An unknown ID writes nothing and leaves the
    // flag set. Clearing the flag after a write makes a second store without edits do nothing.
    if (!FFieldSettingsChanged || aFieldID == -1)
        return;
    TqelFieldSettings* copy = FieldCopy(aFieldID);
    if (!copy)
        return;
    WritePitchValues(*copy);
    copy->setModified(true);
    FFieldSettingsChanged = false;
}

// Re-selecting the shown pitch returns early, so its unsaved edits are not reloaded over. The old
// pitch is stored under its own ID before FConfigureFieldID moves, and the ID is set even when
// LoadFieldSettings finds no copy.
void ServerConfigEdit::SelectFieldSettings(int32_t aFieldID) {
    if (aFieldID == FConfigureFieldID)
        return;
    StoreFieldSettings(FConfigureFieldID);
    FConfigureFieldID = aFieldID;
    LoadFieldSettings(aFieldID);
}

bool ServerConfigEdit::PitchValuesAcceptable() {
    // The shown pitch is stored first so that its edits are the ones checked.
    StoreFieldSettings(FConfigureFieldID);
    for (const auto& copy : FFieldConfig) {
        const QString address = copy->IPAbatecServer();
        const auto stored = FSettings.GetFieldSettings(copy->FieldID());
        // An address passes if it is usable or unchanged from the saved settings. The first copy
        // that fails has its tab selected, when it has one, gets an error, and makes the result
        // false.
        if (LPMServerAddressUsable(address) || (stored && stored->IPAbatecServer() == address))
            continue;
        const int tab = PitchTabIndex(copy->FieldID());
        if (tab >= 0)
            SelectPitchTab(tab);
        Dialogs().Message(MessageKind::Error, Translate("qelServer"), LPMAddressRefusal(address),
                          mbOK, mbOK);
        return false;
    }
    return true;
}

// ---- Tabs and the default pitch

void ServerConfigEdit::SortPitchTabs() {
    // Captions compare without case, and the stable sort keeps equal captions in their old order;
    // b, A, a becomes A, a, b.
    std::stable_sort(FPitchTabs.begin(), FPitchTabs.end(),
                     [](const PitchTab& a, const PitchTab& b) {
                         return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
                     });
}

int ServerConfigEdit::PitchTabIndex(int32_t aFieldID) const {
    for (size_t i = 0; i < FPitchTabs.size(); ++i) {
        if (FPitchTabs[i].FieldID == aFieldID)
            return static_cast<int>(i);
    }
    // -1 when no tab shows the ID.
    return -1;
}

void ServerConfigEdit::BuildPitchTabs() {
    // The shown pitch keeps its edits when another is shown after the rebuild.
    StoreFieldSettings(FConfigureFieldID);
    // Tabs and default-pitch items come from one loop, so both hold the same captions and IDs.
    // Only the tabs are sorted.
    FPitchTabs.clear();
    FDefaultPitchItems.clear();
    for (const auto& copy : FFieldConfig) {
        QString caption = copy->FieldName();
        if (caption.isEmpty()) {
            // The default pitch of a system without pitch selection.
            if (V.FieldSelectionRequired)
                continue;
            caption = Translate("Default");
        }
        FPitchTabs.push_back({caption, copy->FieldID()});
        FDefaultPitchItems.push_back({caption, copy->FieldID()});
    }
    SortPitchTabs();
    // The default is the first copy whose name matches DefaultMeasurementPitch without case, or 0
    // when none matches.
    FDefaultPitchID = 0;
    for (const auto& copy : FFieldConfig) {
        if (copy->FieldName().compare(V.DefaultMeasurementPitch, Qt::CaseInsensitive) == 0) {
            FDefaultPitchID = copy->FieldID();
            break;
        }
    }
    // After sorting, the first tab is selected directly and loaded. Without tabs the selection is
    // -1 and nothing is loaded. LoadFieldSettings is used rather than SelectFieldSettings, so the
    // pitch reloads even when its ID is already the configured one.
    FSelectedPitchTab = FPitchTabs.empty() ? -1 : 0;
    if (FSelectedPitchTab == 0)
        LoadFieldSettings(FPitchTabs.front().FieldID);
}

// Gives the caption, so the unnamed pitch reads as the translated "Default". Gives an empty text
// when no item has the default ID.
QString ServerConfigEdit::DefaultPitchText() const {
    for (const DefaultPitchItem& item : FDefaultPitchItems) {
        if (item.FieldID == FDefaultPitchID)
            return item.Text;
    }
    return QString();
}

// Prefers the copy's own name, which is empty for the unnamed pitch, and falls back to the caption
// only if no copy has that ID.
QString ServerConfigEdit::DefaultPitchName() const {
    for (const DefaultPitchItem& item : FDefaultPitchItems) {
        if (item.FieldID != FDefaultPitchID)
            continue;
        const TqelFieldSettings* copy = FieldCopy(item.FieldID);
        return copy ? copy->FieldName() : item.Text;
    }
    return QString();
}

// Applies only when pitch selection is required. If the selected tab is not the default pitch's,
// the default's tab is selected, provided it has one.
void ServerConfigEdit::DefaultPitchRule() {
    if (!V.FieldSelectionRequired)
        return;
    if (FSelectedPitchTab >= 0 &&
        FPitchTabs[static_cast<size_t>(FSelectedPitchTab)].FieldID == FDefaultPitchID)
        return;
    const int tab = PitchTabIndex(FDefaultPitchID);
    if (tab >= 0)
        SelectPitchTab(tab);
}

void ServerConfigEdit::ChooseDefaultPitch(int32_t aFieldID) {
    FDefaultPitchID = aFieldID;
    DefaultPitchRule();
}

void ServerConfigEdit::FieldSelectionRequiredChanged() {
    if (!V.FieldSelectionRequired)
        FDefaultPitchID = 0;
    // The rebuild adds or drops the unnamed pitch's tab, and it reads the default from
    // DefaultMeasurementPitch again.
    BuildPitchTabs();
    DefaultPitchRule();
}

void ServerConfigEdit::PitchCanChangeChanged() {
    DefaultPitchRule();
}

void ServerConfigEdit::SelectPitchTab(int anIndex) {
    // Out-of-range indexes are ignored. Otherwise the index is recorded, and the old pitch is
    // stored before the new one is loaded.
    if (anIndex < 0 || anIndex >= static_cast<int>(FPitchTabs.size()))
        return;
    FSelectedPitchTab = anIndex;
    SelectFieldSettings(FPitchTabs[static_cast<size_t>(anIndex)].FieldID);
}

void ServerConfigEdit::AddPitch(const QString& aName) {
    if (aName.isEmpty())
        return;
    // The database finds a pitch's row by its name without case: "main" is "Main".
    for (size_t i = 0; i < FPitchTabs.size(); ++i) {
        if (FPitchTabs[i].Caption.compare(aName, Qt::CaseInsensitive) == 0) {
            SelectPitchTab(static_cast<int>(i));
            if (!V.MeasurementPitchCanChange)
                ChooseDefaultPitch(FPitchTabs[i].FieldID);
            return;
        }
    }
    // The new ID is one above the highest; with IDs 0, 3 and 5 it is 6, and with no copies it is
    // 1. Apart from its name and ID, the copy keeps TqelFieldSettings' defaults.
    int32_t highest = 0;
    for (const auto& copy : FFieldConfig)
        highest = std::max(highest, copy->FieldID());
    auto copy = std::make_unique<TqelFieldSettings>();
    copy->setFieldName(aName);
    copy->setFieldID(highest + 1);
    const int32_t fieldID = copy->FieldID();
    FFieldConfig.push_back(std::move(copy));
    FPitchTabs.push_back({aName, fieldID});
    SortPitchTabs();
    // The default-pitch items are not sorted; the new item goes last.
    FDefaultPitchItems.push_back({aName, fieldID});
    // The tab is found by ID because the sort may have moved it.
    SelectPitchTab(PitchTabIndex(fieldID));
    if (!V.MeasurementPitchCanChange)
        ChooseDefaultPitch(fieldID);
}

bool ServerConfigEdit::ClosePitchTab(int anIndex) {
    if (anIndex < 0 || anIndex >= static_cast<int>(FPitchTabs.size()))
        return false;
    // A copy, not a reference, because the erase below would invalidate a reference.
    const PitchTab tab = FPitchTabs[static_cast<size_t>(anIndex)];
    const QString caption = Translate("qelServer");
    // ID 0 and the current default pitch cannot be removed.
    if (tab.FieldID == 0 || tab.FieldID == FDefaultPitchID) {
        Dialogs().Message(MessageKind::Information, caption,
                          Translate("Can't remove the default measurement pitch"), mbOK, mbOK);
        return false;
    }
    // The root, the client server and the drivers hold the activated pitch while it measures.
    if (FActivatedPitch && FActivatedPitch->FieldID() == tab.FieldID) {
        Dialogs().Message(MessageKind::Information, caption,
                          Translate("Can't remove the activated measurement pitch"), mbOK, mbOK);
        return false;
    }
    const QString question = Format(
        Translate("Are you sure you want to remove pitch \"%s\" from all systems?"), {tab.Caption});
    // The confirmation defaults to No; any answer but Yes leaves everything in place.
    if (Dialogs().Message(MessageKind::Confirmation, caption, question, mbYes | mbNo, mbNo) !=
        mbYes)
        return false;
    RemoveFieldCopy(tab.FieldID);
    FPitchTabs.erase(FPitchTabs.begin() + anIndex);
    std::erase_if(FDefaultPitchItems,
                  [&tab](const DefaultPitchItem& anItem) { return anItem.FieldID == tab.FieldID; });
    // Closing the selected tab moves the selection to the same index or to the last tab. The store
    // of the removed pitch finds no copy and writes nothing. Closing an earlier tab shifts the
    // index down so the same tab stays selected: selected 3, close 1, gives 2.
    if (FPitchTabs.empty()) {
        FSelectedPitchTab = -1;
    } else if (anIndex == FSelectedPitchTab) {
        // As a tab bar does: the tab that took its place, else the one before.
        SelectPitchTab(std::min(anIndex, static_cast<int>(FPitchTabs.size()) - 1));
    } else if (anIndex < FSelectedPitchTab) {
        --FSelectedPitchTab;
    }
    return true;
}

// ---- The system rule and the page

void ServerConfigEdit::ChooseSystemType(TqelSystemType aType) {
    P.SystemType = aType;
    SystemRule();
}

// The LPM types show the LPM sheet, ZXY and STSP show their own, and any other type keeps the
// current sheet. Every call marks the pitch as changed.
void ServerConfigEdit::SystemRule() {
    switch (P.SystemType) {
        case mstLPM:
        case mstLPMWireless:
            FShownPitchSheet = PitchSheet::LPM;
            break;
        case mstZXY:
            FShownPitchSheet = PitchSheet::ZXY;
            break;
        case mstSTSP:
            FShownPitchSheet = PitchSheet::STSP;
            break;
        default:
            break;  // the sheet stays
    }
    FFieldSettingsChanged = true;
}

bool ServerConfigEdit::PitchBordersVisible() const {
    return PitchOnLPM(P.SystemType);
}

bool ServerConfigEdit::PitchBallTrackingGroupVisible() const {
    return PitchOnLPM(P.SystemType) && !P.BallTracking.empty();
}

bool ServerConfigEdit::PitchPowerControlsVisible() const {
    // Power controls also need the power-control page itself to be visible.
    return PitchOnLPM(P.SystemType) && !P.PowerStates.empty() && PowerControlPageVisible();
}

void ServerConfigEdit::PitchPageShown() {
    const bool powerEdited = FEPCChanged;
    const bool ballTrackingEdited = FBTSChanged;
    // Always: the reload below would otherwise drop the shown pitch's edits.
    StoreFieldSettings(FConfigureFieldID);
    // A rebuild replaces P's lists with fresh ones. The load below then fills their states and
    // checks from the copy that was just stored.
    if (powerEdited)
        RebuildPowerStates();
    if (ballTrackingEdited)
        RebuildBallTrackingItems();
    LoadFieldSettings(FConfigureFieldID);
    FEPCChanged = false;
    FBTSChanged = false;
}

}  // namespace qel
