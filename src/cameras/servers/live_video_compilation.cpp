/*
 * Builds one compiled video per athlete passage from several cameras' live recordings.
 * TqelLiveVideoCompilation maps each camera index to a TqelLiveSection, built from the prepared
 * sections, and forwards camera events to it. A section keeps one pending TqelLiveRecording per
 * camera: filled in by start, started, status and start-following events, then moved into the
 * passage (TqelTPSection) of that antenna when the camera stops following. When the section's last
 * camera stops following, the passage is marked finished. A camera's stop-recording event then has
 * every finished passage cut, concatenated and exported by the recording server. Events for
 * cameras without a section are ignored.
 */
#include "cameras/servers/live_video_compilation.h"

#include <algorithm>
#include <limits>

#include "cameras/servers/recording_server_client.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "foundation/system/file_utils.h"
#include "measurement/control/antenna_data.h"

namespace {

// Clamps rather than wraps. Example: 3,000,000,000 becomes 2,147,483,647 and -5,000,000,000
// becomes -2,147,483,648.
int32_t LiveCompilationToInt32(int64_t aValue) {
    return static_cast<int32_t>(std::clamp<int64_t>(aValue, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t LiveCompilationDayMs() {
    return static_cast<int32_t>(MilliSecondOfTheDay(Now()));
}

}  // namespace

// ---- TqelTPSection --------------------------------------------------------------------------

TqelTPSection::TqelTPSection(TqelLiveSection* aLiveSection,
                             IqelRecordingServerInterface* aRecordingServer, uint16_t anAntennaID,
                             const QString& anAthleteName, int32_t aRunNr)
    : FRecordingServer(aRecordingServer),
      FLiveSection(aLiveSection),
      FRunNr(aRunNr),
      FAntennaID(anAntennaID),
      FAthleteName(anAthleteName) {}

// A newer recording of the same camera replaces the older one. The list otherwise keeps the order
// in which cameras stopped following, which CreateCompilation treats as the hand-over order.
void TqelTPSection::AddRecording(std::unique_ptr<TqelLiveRecording> aRecording) {
    const uint8_t camera = aRecording->FCameraIndex;
    std::erase_if(FTPRecordings, [camera](const auto& r) { return r->FCameraIndex == camera; });
    FTPRecordings.push_back(std::move(aRecording));
}

// The day-ms at which the file's first frame was recorded: the start time plus the reported start
// delay, minus the camera's in-camera video buffer. Example: 36,000,000 + 500 - 2,000 =
// 35,998,500. int64 keeps the sum from overflowing.
int64_t TqelTPSection::RecordingStart(const TqelLiveRecording& aRecording) const {
    const TqelServerConfig* config = FLiveSection->Owner()->Config();
    const auto camera = config ? config->GetCamera(aRecording.FCameraIndex) : nullptr;
    const int64_t buffer = camera ? camera->VideoBufferInCam() : 0;
    return int64_t{aRecording.FRecordingStartedInMS} + aRecording.FStartDelay - buffer;
}

// With sub-folders, the folder comes from the owner's recording start and the name nests the
// athlete folder. Otherwise the folder is empty and the date and time are appended to a single
// file name, which needs at least one recording in FTPRecordings.
void TqelTPSection::TargetName(QString& aFolder, QString& aName) const {
    const QString run = QString::number(FRunNr);
    const QString& description = FLiveSection->Description();
    const TqelServerConfig* config = FLiveSection->Owner()->Config();
    if (config && config->RecordingServerCreateSubDirs()) {
        // The path is the recording server's: its delimiter is "\".
        aFolder = FormatDateTime(QStringLiteral("yyyymmdd hhnn"),
                                 FLiveSection->Owner()->GetRecordingStartedAt()) +
                  u'\\';
        aName = RemoveInvalidFileNameChars(FAthleteName) + u'\\' +
                RemoveInvalidFileNameChars(QStringLiteral("Run") + run + u'_' + description) +
                QStringLiteral(".mp4");
        return;
    }
    const TDateTime followStart = qel::MsToDateTime(FTPRecordings.front()->FFollingStartedInMS);
    aFolder.clear();
    aName = RemoveInvalidFileNameChars(FAthleteName + QStringLiteral("_Run") + run + u'_' +
                                       description + u'_') +
            FormatDateTime(QStringLiteral("yyyymmdd"), Date()) + u' ' +
            FormatDateTime(QStringLiteral("hhnn"), followStart) + QStringLiteral(".mp4");
}

// Returns with the recordings kept when no recording server is set, so a later call can still
// compile them.
void TqelTPSection::CreateCompilation() {
    const size_t count = FTPRecordings.size();
    if (count == 0 || !FRecordingServer) {
        return;
    }
    // Positions inside a recording are differences on the day's circle, so a passage across
    // midnight is cut where it happened.
    const auto position = [this](int32_t aDayMs, const TqelLiveRecording& aRecording) {
        return qel::MsOfDayDiff(aDayMs, RecordingStart(aRecording));
    };
    // Each hand-over is cut halfway between one camera's stop and the next one's start.
    std::vector<int64_t> halves(count - 1);
    for (size_t k = 0; k + 1 < count; ++k) {
        halves[k] = qel::MsOfDayDiff(FTPRecordings[k]->FFollingStoppedInMS,
                                     FTPRecordings[k + 1]->FFollingStartedInMS) /
                    2;
    }
    for (size_t k = 0; k < count; ++k) {
        const TqelLiveRecording& recording = *FTPRecordings[k];
        int64_t start = position(recording.FFollingStartedInMS, recording);
        // Only the first recording reaches back by TimeBeforeStartFollowingInMS, never before the
        // file's start. Only the last one keeps its full stop position.
        if (k == 0) {
            start = std::max<int64_t>(0, start - FLiveSection->TimeBeforeStartFollowingInMS());
        } else {
            start += halves[k - 1];
        }
        int64_t end = position(recording.FFollingStoppedInMS, recording);
        if (k + 1 < count) {
            end -= halves[k];
        }
        FRecordingServer->JobAddCut(recording.FFilename, LiveCompilationToInt32(start),
                                    LiveCompilationToInt32(end));
    }

    const TqelServerConfig* config = FLiveSection->Owner()->Config();
    QString destination = config ? config->RecordingServerExportDir() : QString();
    // The export folder gets a trailing backslash unless it already ends in a separator; an empty
    // folder stays empty, giving a relative target.
    if (!destination.isEmpty() && !destination.endsWith(u'/') && !destination.endsWith(u'\\')) {
        destination += u'\\';
    }
    QString folder;
    QString name;
    TargetName(folder, name);
    FRecordingServer->setJobConcatFilename(destination + folder + name);
    FRecordingServer->ExecuteJobs();
    FLiveSection->Owner()->LogMessage(QStringLiteral("CreateCompilation - AntennaID: ") +
                                      QString::number(FAntennaID) + name);
    // Cleared after the jobs are handed over, so a second call does nothing.
    FTPRecordings.clear();
}

// ---- TqelLiveSection ------------------------------------------------------------------------

TqelLiveSection::TqelLiveSection(TqelLiveVideoCompilation* anOwner,
                                 IqelRecordingServerInterface* aRecordingServer, int32_t aSectionID,
                                 const QString& aDescription, int32_t aTimeBeforeStartFollowingInMS)
    : FLiveVideoCompilation(anOwner),
      FRecordingServer(aRecordingServer),
      FTimeBeforeStartFollowingInMS(aTimeBeforeStartFollowingInMS),
      FSectionID(aSectionID),
      FDescription(aDescription.isEmpty() ? QString::number(aSectionID) : aDescription) {}

// Passages keep their own server pointer, so a new server must be passed down to every one of
// them.
void TqelLiveSection::setRecordingServer(IqelRecordingServerInterface* aValue) {
    FRecordingServer = aValue;
    for (const auto& passage : FTPSections) {
        passage->setRecordingServer(aValue);
    }
}

void TqelLiveSection::LogMessage(const QString& aText) const {
    FLiveVideoCompilation->LogMessage(aText);
}

// Returns the first match; CameraStartRecording keeps at most one entry per camera.
std::vector<std::unique_ptr<TqelLiveRecording>>::iterator TqelLiveSection::FindLiveRecording(
    int32_t aCameraIndex) {
    return std::find_if(FLiveRecordings.begin(), FLiveRecordings.end(),
                        [aCameraIndex](auto& r) { return r->FCameraIndex == aCameraIndex; });
}

const TqelLiveRecording* TqelLiveSection::LiveRecording(int32_t aCameraIndex) const {
    for (const auto& recording : FLiveRecordings) {
        if (recording->FCameraIndex == aCameraIndex) {
            return recording.get();
        }
    }
    return nullptr;
}

void TqelLiveSection::CameraStartRecording(int32_t aCameraIndex, int32_t aTimeStampMS) {
    // One stream per camera: a stream of an earlier recording must not take this one's replies.
    std::erase_if(FLiveRecordings,
                  [aCameraIndex](const auto& r) { return r->FCameraIndex == aCameraIndex; });
    auto recording = std::make_unique<TqelLiveRecording>();
    recording->FCameraIndex = static_cast<uint8_t>(aCameraIndex);
    recording->FRecordingStartedInMS = aTimeStampMS;
    FLiveRecordings.push_back(std::move(recording));
}

// Events for a camera without a pending recording are ignored here and in the two handlers below.
void TqelLiveSection::CameraStartedRecording(int32_t aCameraIndex, const QString& aFilename,
                                             int32_t aRecorderID) {
    const auto found = FindLiveRecording(aCameraIndex);
    if (found != FLiveRecordings.end()) {
        (*found)->FFilename = aFilename;
        (*found)->FRecorderID = aRecorderID;
    }
}

void TqelLiveSection::CameraRecordingStatus(int32_t aCameraIndex, int32_t aStartDelayMS) {
    const auto found = FindLiveRecording(aCameraIndex);
    if (found != FLiveRecordings.end()) {
        (*found)->FStartDelay = aStartDelayMS;
    }
}

void TqelLiveSection::CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData& anAntennaData,
                                             int32_t aTimeStampMS) {
    const auto found = FindLiveRecording(aCameraIndex);
    if (found != FLiveRecordings.end()) {
        (*found)->FAntennaID = anAntennaData.AntennaID();
        (*found)->FAthleteName = anAntennaData.AthleteName();
        (*found)->FFollingStartedInMS = aTimeStampMS;
    }
}

// Reuses the antenna's passage while it is not finished. Otherwise it starts a new passage, taking
// its run number from AddRun on the antenna data.
TqelTPSection* TqelLiveSection::GetTPSection(TqelAntennaData& anAntennaData) {
    const uint16_t antenna = anAntennaData.AntennaID();
    for (const auto& passage : FTPSections) {
        if (passage->AntennaID() == antenna && !passage->Finished()) {
            return passage.get();
        }
    }
    FTPSections.push_back(std::make_unique<TqelTPSection>(
        this, FRecordingServer, antenna, anAntennaData.AthleteName(), anAntennaData.AddRun()));
    LogMessage(QStringLiteral("TqelLiveSection.GetTPSection: Added compilation TPid: ") +
               QString::number(antenna));
    return FTPSections.back().get();
}

void TqelLiveSection::CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData& anAntennaData,
                                             int32_t aTimeStampMS) {
    const QString camera = QString::number(aCameraIndex + 1);
    const QString antenna = QString::number(anAntennaData.AntennaID());
    LogMessage(QStringLiteral("TqelLiveSection - Cam: ") + camera + QStringLiteral(" Antenna: ") +
               antenna + QStringLiteral(" Stopped following"));
    const auto found = FindLiveRecording(aCameraIndex);
    if (found == FLiveRecordings.end()) {
        LogMessage(QStringLiteral("TqelLiveSection - Cam: ") + camera +
                   QStringLiteral(" Antenna: ") + antenna + QStringLiteral(" No LiveRec Found"));
        return;
    }
    // Ownership moves out of the pending list, so later events for this camera no longer reach the
    // stopped stream.
    std::unique_ptr<TqelLiveRecording> recording = std::move(*found);
    FLiveRecordings.erase(found);
    recording->FFollingStoppedInMS = aTimeStampMS;

    if (FRecordingServer) {
        FRecordingServer->ClearStopRecoringEntries();
        // The stream id is the camera index plus kStreamIdOffset, the same id StartNextStream
        // gives the camera's stream.
        FRecordingServer->AddStopRecordingEntry(
            aCameraIndex + TqelLiveVideoCompilation::kStreamIdOffset, recording->FRecorderID);
        FRecordingServer->StopRecording();
    }

    TqelTPSection* passage = GetTPSection(anAntennaData);
    passage->AddRecording(std::move(recording));
    const int32_t lastCamera = FCameras.empty() ? -1 : FCameras.back();
    LogMessage(QStringLiteral("TqelLiveSection - FCamCount= ") + QString::number(CamCount()) +
               QStringLiteral(" Antenna: ") + antenna + QStringLiteral(" Index FCamCount: ") +
               QString::number(lastCamera));
    // Only the section's last added camera finishes the passage; with no cameras, lastCamera is -1
    // and never matches.
    if (aCameraIndex == lastCamera) {
        LogMessage(QStringLiteral("TqelLiveSection - Finished "));
        for (const auto& r : passage->Recordings()) {
            LogMessage(QStringLiteral("TqelLiveSection - Antenna: ") + antenna +
                       QStringLiteral(" CamIndex= ") + QString::number(r->FCameraIndex) +
                       QStringLiteral(" Filename: ") + r->FFilename);
        }
        passage->setFinished(true);
    }
    // Starting the next stream right away keeps the camera recording for the next athlete.
    StartNextStream(aCameraIndex);
}

void TqelLiveSection::StartNextStream(int32_t aCameraIndex) {
    const TqelServerConfig* config = FLiveVideoCompilation->Config();
    const auto settings = config ? config->GetCamera(aCameraIndex) : nullptr;
    if (FRecordingServer && settings) {
        FRecordingServer->ClearCameras();
        TqelCameraVaruza* camera = FRecordingServer->AddCamera(*settings);
        camera->FFilename =
            FormatDateTime(QStringLiteral("yyyymmdd hhnnss"), Now()) + QStringLiteral("_dome") +
            QString::number(aCameraIndex + TqelLiveVideoCompilation::kStreamIdOffset + 1);
        camera->FStreamIndex = 1;
        camera->FID = aCameraIndex + TqelLiveVideoCompilation::kStreamIdOffset;
        camera->FRecordingFolder = config->RecordingServerRecordingDir();
    }
    // The pending recording is registered before StartRecording, so that the server's started and
    // status replies find it. It is registered even without a server or camera settings.
    CameraStartRecording(aCameraIndex, LiveCompilationDayMs());
    if (FRecordingServer && settings) {
        FRecordingServer->StartRecording();
    }
}

void TqelLiveSection::CameraStoppedRecording(int32_t aCameraIndex) {
    LogMessage(QStringLiteral("LiveSection.StopppedRecording camera index ") +
               QString::number(aCameraIndex));
    CreateCompilation();
}

void TqelLiveSection::CreateCompilation() {
    LogMessage(QStringLiteral("LiveSection.CreateCompilation - Number running compilations: ") +
               QString::number(FTPSections.size()));
    bool anyFinished = false;
    // Walks from the back, so erasing at index i leaves the lower indexes still valid.
    for (size_t i = FTPSections.size(); i-- > 0;) {
        if (!FTPSections[i]->Finished()) {
            continue;
        }
        anyFinished = true;
        // The passage leaves the list before compiling and is freed at the end of the iteration.
        std::unique_ptr<TqelTPSection> passage = std::move(FTPSections[i]);
        FTPSections.erase(FTPSections.begin() + static_cast<std::ptrdiff_t>(i));
        LogMessage(QStringLiteral("LiveSection.CreateCompilation - lTPSection: ") +
                   QString::number(passage->AntennaID()));
        passage->CreateCompilation();
    }
    if (!anyFinished) {
        LogMessage(QStringLiteral("LiveSection.CreateCompilation - No one finished"));
    }
}

// ---- TqelLiveVideoCompilation ---------------------------------------------------------------

TqelLiveVideoCompilation::TqelLiveVideoCompilation(TqelServerConfig* aConfig) : FConfig(aConfig) {}

// FCameraSection holds raw pointers into FLiveSections, so it is cleared first.
TqelLiveVideoCompilation::~TqelLiveVideoCompilation() {
    FCameraSection.clear();
    FLiveSections.clear();
}

TqelServerConfig* TqelLiveVideoCompilation::Config() const {
    // Without its own config, the global ServerConfig() is used, which may also be null.
    return FConfig ? FConfig : ServerConfig();
}

void TqelLiveVideoCompilation::Initialize(IqelRecordingServerInterface* aRecordingServer) {
    FRecordingServer = aRecordingServer;
    for (const auto& section : FLiveSections) {
        section->setRecordingServer(aRecordingServer);
    }
}

void TqelLiveVideoCompilation::SetSections(const TqelPrepareSections::TVaruzaList& aSections) {
    const TqelServerConfig* config = Config();
    // Every camera is reset to no section. When live compilation is off, all camera events are
    // therefore ignored.
    FCameraSection.assign(static_cast<size_t>(config ? config->CamCount() : 0), nullptr);
    FLiveSections.clear();
    if (!FDoLiveCompilation) {
        return;
    }
    // Only values are copied: the next activation frees the preparation.
    for (const auto& prepared : aSections) {
        FLiveSections.push_back(
            std::make_unique<TqelLiveSection>(this, FRecordingServer, prepared->PrsID(),
                                              prepared->Description(), prepared->TimeToAddMS()));
        TqelLiveSection* section = FLiveSections.back().get();
        const auto& cameras = prepared->Cameras();
        for (size_t j = 0; j < cameras.size(); ++j) {
            // A wrong follow order is only logged; cameras are still added in stored order, which
            // decides which one is last.
            if (cameras[j]->FollowOrder() != static_cast<int32_t>(j) + 1) {
                LogMessage(QStringLiteral("SetSection - ") + section->Description() +
                           QStringLiteral(" - Camera order not stored correct"));
            }
            const int32_t index = cameras[j]->CamIndex();
            section->AddCamera(index);
            // An out-of-range index is still added to the section but gets no event routing. A
            // camera in several sections is routed to the last of them.
            if (index >= 0 && index < static_cast<int32_t>(FCameraSection.size())) {
                FCameraSection[static_cast<size_t>(index)] = section;
            }
        }
    }
}

TqelLiveSection* TqelLiveVideoCompilation::SectionOfCamera(int32_t aCameraIndex) const {
    const TqelServerConfig* config = Config();
    // Checks both the configured camera count and the map size, since the config can change after
    // SetSections.
    if (aCameraIndex < 0 || !config || aCameraIndex >= config->CamCount() ||
        aCameraIndex >= static_cast<int32_t>(FCameraSection.size())) {
        return nullptr;
    }
    return FCameraSection[static_cast<size_t>(aCameraIndex)];
}

bool TqelLiveVideoCompilation::CameraInUse(int32_t aCameraIndex) const {
    return SectionOfCamera(aCameraIndex) != nullptr;
}

void TqelLiveVideoCompilation::CameraStartRecording(int32_t aCameraIndex, int32_t aTimeStampMS) {
    if (TqelLiveSection* section = SectionOfCamera(aCameraIndex)) {
        section->CameraStartRecording(aCameraIndex, aTimeStampMS);
    }
}

void TqelLiveVideoCompilation::CameraStartedRecording(int32_t aCameraIndex,
                                                      const QString& aFilename,
                                                      int32_t aRecorderID) {
    if (TqelLiveSection* section = SectionOfCamera(aCameraIndex)) {
        section->CameraStartedRecording(aCameraIndex, aFilename, aRecorderID);
    }
}

void TqelLiveVideoCompilation::CameraRecordingStatus(int32_t aCameraIndex, int32_t aStartDelayMS) {
    if (TqelLiveSection* section = SectionOfCamera(aCameraIndex)) {
        section->CameraRecordingStatus(aCameraIndex, aStartDelayMS);
    }
}

void TqelLiveVideoCompilation::CameraStartedFollowing(int32_t aCameraIndex,
                                                      TqelAntennaData* anAntennaData,
                                                      int32_t aTimeStampMS) {
    TqelLiveSection* section = SectionOfCamera(aCameraIndex);
    if (section && anAntennaData) {
        section->CameraStartedFollowing(aCameraIndex, *anAntennaData, aTimeStampMS);
    }
}

void TqelLiveVideoCompilation::CameraStoppedFollowing(int32_t aCameraIndex,
                                                      TqelAntennaData* anAntennaData,
                                                      int32_t aTimeStampMS) {
    TqelLiveSection* section = SectionOfCamera(aCameraIndex);
    if (section && anAntennaData) {
        section->CameraStoppedFollowing(aCameraIndex, *anAntennaData, aTimeStampMS);
    }
}

void TqelLiveVideoCompilation::CameraStoppedRecording(int32_t aCameraIndex) {
    if (TqelLiveSection* section = SectionOfCamera(aCameraIndex)) {
        section->CameraStoppedRecording(aCameraIndex);
    }
}

TDateTime TqelLiveVideoCompilation::GetRecordingStartedAt() const {
    // Without a callback the start time is 0.
    return FCallback ? FCallback->GetRecordingStartedAt() : 0;
}

void TqelLiveVideoCompilation::LogMessage(const QString& aText) const {
    if (FCallback) {
        FCallback->LogMessage(aText);
    }
}
