// The composition root's share of the operator's transponder grid: the operator's edits reach
// the client server, the measurement control and the camera frames; the settings and the
// activation shape the columns; a client's follow list shows in a camera's column.
#include "app/main_form.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/field_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/registry_helper.h"
#include "measurement/clients/lpm_server.h"
#include "measurement/control/antenna_list.h"
#include "measurement/drivers/measurement_system.h"
#include "outbound/web/web_state.h"

namespace {

// The registry section of the window, as the window's layout uses it.
const QString& TransponderGridSection() {
    // Built once on the first call and shared by the restore and the store below, so both use the
    // same section for every column key.
    static const QString section = QStringLiteral("TQelvaniServerMainForm");
    return section;
}

}  // namespace

// Installs the grid's five edit handlers; each one checks the collaborator it needs and drops the
// edit when that collaborator is absent, so an edit made before the server, the camera frames or
// the measurement control exist changes nothing.
void TQelvaniServerMainForm::WireTransponderGrid() {
    using qel::TransponderGridModel;
    FTransponderGrid.OnCameraChecked = [this](int aCameraIndex, uint16_t anAntennaID,
                                              bool aFollow) {
        // A camera index past the frames that exist is ignored: with three frames (indices 0 to
        // 2), index 3 returns here.
        if (!FCameraFrames || aCameraIndex >= FCameraFrames->Count())
            return;
        // Checking a camera cell adds the row's antenna to that camera's follow list; unchecking
        // removes it from the list.
        if (aFollow)
            FCameraFrames->FollowAntennasAdd(aCameraIndex, anAntennaID);
        else
            FCameraFrames->FollowAntennasDelete(aCameraIndex, anAntennaID);
    };
    FTransponderGrid.OnDNASChanged = [this](uint16_t anAntennaID, bool aDoNotAutoSelect) {
        // The column holds the inverse of the stored flag: a checked "do not auto select" turns
        // the transponder's auto-follow permission off. An antenna id the list does not know is
        // ignored.
        TqelAntennaList* antennas = FServer ? FServer->AntennaList() : nullptr;
        if (TqelAntennaData* antenna = antennas ? antennas->ItemByAntennaID(anAntennaID) : nullptr)
            antenna->setCanAutoFollow(!aDoNotAutoSelect);
    };
    // The name chosen in the "VisibleTo" cell and the row's antenna id go to the server unchanged.
    FTransponderGrid.OnVisibleToChanged = [this](const QString& aName, uint16_t anAntennaID) {
        if (FServer)
            FServer->VisibleToChanged(aName, anAntennaID);
    };
    // The state the operator picked goes to the server as the transponder's enable state (see
    // TransponderRow: 0 off, 1 on, 2 paused).
    FTransponderGrid.OnActiveChanged = [this](uint16_t anAntennaID, int32_t aState) {
        if (FServer)
            FServer->TransponderEnable(anAntennaID, aState);
    };
    // A double click on a "Field" cell moves that antenna on to another measurement system.
    FTransponderGrid.OnFieldDoubleClicked = [this](uint16_t anAntennaID) {
        if (FMeasurementControl)
            FMeasurementControl->CycleMeasurementSystem(anAntennaID);
    };
}

// Nothing happens for a null antenna or when there is no antenna list, since the model takes both
// by reference.
void TQelvaniServerMainForm::AntennaToGrid(TqelAntennaData* anAntennaData) {
    TqelAntennaList* antennas = FServer ? FServer->AntennaList() : nullptr;
    if (anAntennaData && antennas)
        FTransponderGrid.AntennaToGrid(*anAntennaData, *antennas);
}

// The whole list runs inside one pass, so the model sends one ranged dataChanged for all changed
// cells instead of one per antenna.
void TQelvaniServerMainForm::RefreshTransponderGrid() {
    TqelAntennaList* antennas = FServer ? FServer->AntennaList() : nullptr;
    if (!antennas)
        return;
    FTransponderGrid.BeginUpdate();
    for (int32_t i = 0; i < antennas->Count(); ++i)
        FTransponderGrid.AntennaToGrid(*antennas->GetItems(i), *antennas);
    FTransponderGrid.EndUpdate();
}

// The rows are refreshed first, so the web services read the antennas' current values and not
// those of the last pass.
std::vector<qel::TransponderRow> TQelvaniServerMainForm::TransponderGridRows() {
    RefreshTransponderGrid();
    return qel::TransponderRows(FTransponderGrid);
}

// Without a server the model's reload is given nullptr for the list.
void TQelvaniServerMainForm::ReloadTransponderGrid() {
    FTransponderGrid.ReloadTransponderGrid(FServer ? FServer->AntennaList() : nullptr);
}

// Only columns added by this call take their visibility from the settings: with 2 columns before
// and 4 cameras now, columns 2 and 3 are shown when their camera is a PTZ camera, while columns 0
// and 1 keep the operator's choice. When the count shrinks the loop does not run.
void TQelvaniServerMainForm::SetUpTransponderGridColumns() {
    const TqelServerConfig& settings = *ServerConfig();
    const int cameras = settings.CamCount();
    const int before = FTransponderGrid.CameraColumnCount();
    FTransponderGrid.SetCameraCount(cameras);
    for (int i = before; i < cameras; ++i) {
        const std::shared_ptr<TqelCameraSettings> camera = settings.GetCamera(i);
        FTransponderGrid.setColumnVisible(FTransponderGrid.CameraColumn(i),
                                          camera && camera->PTZCamera());
    }
    // The "DNAS" column is shown only while auto-select following is on in the settings.
    FTransponderGrid.setColumnVisible(qel::TransponderGridField::DNAS,
                                      settings.AutoSelectFollowing());
}

// Unlike the setup above, every camera column is revisited: it is shown only when a frame exists
// for it, is in use and is PTZ. With 4 columns and 2 frames, columns 2 and 3 are hidden.
void TQelvaniServerMainForm::ShowTransponderGridCameraColumns() {
    for (int i = 0; i < FTransponderGrid.CameraColumnCount(); ++i) {
        const bool shown = FCameraFrames && i < FCameraFrames->Count() && FCameraFrames->InUse(i) &&
                           FCameraFrames->IsPTZ(i);
        FTransponderGrid.setColumnVisible(FTransponderGrid.CameraColumn(i), shown);
    }
}

// One choice per measurement system in index order, so a choice's position is its system index; a
// system without field settings gets an empty name, which keeps the later positions aligned. The
// column shows only with more than one system.
void TQelvaniServerMainForm::FillTransponderGridFieldChoices() {
    QStringList pitches;
    for (int32_t i = 0; i < FMeasurementControl->Count(); ++i) {
        const TqelFieldSettings* field = FMeasurementControl->GetMeasurementSystem(i)->Field();
        pitches << (field ? field->FieldName() : QString());
    }
    FTransponderGrid.setFieldChoices(pitches);
    FTransponderGrid.setColumnVisible(qel::TransponderGridField::Field, pitches.size() > 1);
}

// Only hideable columns are read, and each one's current visibility is the default, so a key that
// was never stored leaves that column as it is. A failure is logged and the loop goes on with the
// next column.
void TQelvaniServerMainForm::RestoreTransponderGridColumns() {
    TRegistryHelper& registry = qel::RegistryHelper();
    for (int i = 0; i < FTransponderGrid.columnCount(); ++i) {
        const qel::TransponderGridModel::Column& column = FTransponderGrid.Columns(i);
        if (!column.Hideable)
            continue;
        try {
            FTransponderGrid.setColumnVisible(
                i, registry.ReadBool(TransponderGridSection(), column.Name, column.Visible));
        } catch (const std::exception& e) {
            // A value that cannot be stored back keeps the column as it is.
            LogServerMessage(QStringLiteral("FormCreate: %1").arg(qel::DescribeException(e)));
        }
    }
}

// Writes the same keys the restore reads; a column whose write fails is logged and the remaining
// columns are still written.
void TQelvaniServerMainForm::StoreTransponderGridColumns() {
    TRegistryHelper& registry = qel::RegistryHelper();
    for (int i = 0; i < FTransponderGrid.columnCount(); ++i) {
        const qel::TransponderGridModel::Column& column = FTransponderGrid.Columns(i);
        if (!column.Hideable)
            continue;
        try {
            registry.WriteBool(TransponderGridSection(), column.Name, column.Visible);
        } catch (const std::exception& e) {
            LogServerMessage(QStringLiteral("FormClose: %1").arg(qel::DescribeException(e)));
        }
    }
}

// An index outside the configured cameras or a camera without settings gives false, so that camera
// is treated as following any number of transponders.
bool TQelvaniServerMainForm::CameraFollowsOnlyOne(int32_t aCameraIndex) const {
    const TqelServerConfig& settings = *ServerConfig();
    if (aCameraIndex < 0 || aCameraIndex >= settings.CamCount())
        return false;
    const std::shared_ptr<TqelCameraSettings> camera = settings.GetCamera(aCameraIndex);
    return camera && camera->FollowOnlyOneTP();
}

// Without a check column nothing happens, not even in the web state. Otherwise the vest texts the
// model returns are copied into every camera state whose FID equals the index, so the entry is
// matched by id rather than by position.
void TQelvaniServerMainForm::ShowFollowList(int32_t aCameraIndex,
                                            const TqelArrayOfWord& anAntennaIDs) {
    if (FTransponderGrid.CameraColumn(aCameraIndex) < 0)
        return;
    const QString following = FTransponderGrid.ShowFollowList(aCameraIndex, anAntennaIDs,
                                                              CameraFollowsOnlyOne(aCameraIndex));
    // Without a web state the grid still shows the follow list.
    if (!FStateVaruza)
        return;
    TqelCamerasStateVaruza& cameras = FStateVaruza->FCameras;
    for (int32_t i = 0; i < cameras.Count(); ++i) {
        if (cameras.GetItems(i).FID == aCameraIndex)
            cameras.GetItems(i).SetFollowing(following);
    }
}

// Nothing happens without a check column or a frame for the camera. Otherwise the frame's follow
// list is replaced by what the column holds: only the focused row for a camera that follows one
// transponder, else every checked row.
void TQelvaniServerMainForm::ApplyFollowList(int32_t aCameraIndex) {
    if (FTransponderGrid.CameraColumn(aCameraIndex) < 0 || !FCameraFrames ||
        aCameraIndex >= FCameraFrames->Count())
        return;
    FCameraFrames->SetFollowAntennaIDs(
        aCameraIndex,
        FTransponderGrid.FollowListOf(aCameraIndex, CameraFollowsOnlyOne(aCameraIndex)));
}
