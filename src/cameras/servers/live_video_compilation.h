#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/prepare_children.h"
#include "platform/date_time.h"

class IqelRecordingServerInterface;
class TqelAntennaData;
class TqelLiveSection;
class TqelLiveVideoCompilation;
class TqelServerConfig;

// What the live video compilation asks of its owner.
class IqelLiveVideoCompilationCallback {
public:
    virtual ~IqelLiveVideoCompilationCallback() = default;

    // When the current recording started.
    virtual TDateTime GetRecordingStartedAt() = 0;
    virtual void LogMessage(const QString& aText) = 0;
};

// One compilation-stream recording of a camera on the recording server, and what it showed.
// Times are milliseconds of the local day.
//
// The athlete is kept by antenna id and name, copied when the camera starts following: an
// activation frees the antenna list's transponders while a late Stop reply can still compile.
class TqelLiveRecording {
public:
    QString FFilename;
    int32_t FRecorderID = 0;
    int32_t FRecordingStartedInMS = 0;
    uint8_t FCameraIndex = 0;
    uint16_t FAntennaID = 0;
    QString FAthleteName;
    int32_t FFollingStartedInMS = 0;
    int32_t FFollingStoppedInMS = 0;
    int32_t FStartDelay = 0;
};

// One athlete's passage through a section: the recordings of the cameras that followed the
// athlete, one per camera, in the order they stopped following.
class TqelTPSection {
public:
    TqelTPSection(TqelLiveSection* aLiveSection, IqelRecordingServerInterface* aRecordingServer,
                  uint16_t anAntennaID, const QString& anAthleteName, int32_t aRunNr);

    // Replaces an earlier recording of the same camera.
    void AddRecording(std::unique_ptr<TqelLiveRecording> aRecording);
    // Orders the cuts and their concatenation into the athlete's file; nothing for no recording.
    void CreateCompilation();

    uint16_t AntennaID() const { return FAntennaID; }
    const QString& AthleteName() const { return FAthleteName; }
    int32_t RunNr() const { return FRunNr; }
    bool Finished() const { return FFinished; }
    void setFinished(bool aValue) { FFinished = aValue; }
    const std::vector<std::unique_ptr<TqelLiveRecording>>& Recordings() const {
        return FTPRecordings;
    }
    void setRecordingServer(IqelRecordingServerInterface* aValue) { FRecordingServer = aValue; }

private:
    // The recording's start inside the recorded file: request + reported delay - camera buffer.
    int64_t RecordingStart(const TqelLiveRecording& aRecording) const;
    // The concatenation's folder and file name below the export folder.
    void TargetName(QString& aFolder, QString& aName) const;

    IqelRecordingServerInterface* FRecordingServer;
    std::vector<std::unique_ptr<TqelLiveRecording>> FTPRecordings;
    TqelLiveSection* FLiveSection;
    int32_t FRunNr;
    uint16_t FAntennaID;
    QString FAthleteName;
    bool FFinished = false;
};

// One prepared video section: its cameras in follow order, each camera's running compilation
// stream, and the athletes' passages.
class TqelLiveSection {
public:
    TqelLiveSection(TqelLiveVideoCompilation* anOwner,
                    IqelRecordingServerInterface* aRecordingServer, int32_t aSectionID,
                    const QString& aDescription, int32_t aTimeBeforeStartFollowingInMS);

    // The camera at the next follow position.
    void AddCamera(int32_t aCameraIndex) { FCameras.push_back(aCameraIndex); }
    int32_t CamCount() const { return static_cast<int32_t>(FCameras.size()); }
    const std::vector<int32_t>& Cameras() const { return FCameras; }

    void CameraStartRecording(int32_t aCameraIndex, int32_t aTimeStampMS);
    void CameraStartedRecording(int32_t aCameraIndex, const QString& aFilename,
                                int32_t aRecorderID);
    void CameraRecordingStatus(int32_t aCameraIndex, int32_t aStartDelayMS);
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData& anAntennaData,
                                int32_t aTimeStampMS);
    // The hand-over: the camera's recording goes to the athlete's passage and a new stream starts.
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData& anAntennaData,
                                int32_t aTimeStampMS);
    void CameraStoppedRecording(int32_t aCameraIndex);
    // Compiles and frees the finished passages, last to first.
    void CreateCompilation();

    // The camera's running stream; nullptr when none.
    const TqelLiveRecording* LiveRecording(int32_t aCameraIndex) const;
    const std::vector<std::unique_ptr<TqelTPSection>>& TPSections() const { return FTPSections; }

    TqelLiveVideoCompilation* Owner() const { return FLiveVideoCompilation; }
    int32_t SectionID() const { return FSectionID; }
    const QString& Description() const { return FDescription; }
    int32_t TimeBeforeStartFollowingInMS() const { return FTimeBeforeStartFollowingInMS; }
    void setRecordingServer(IqelRecordingServerInterface* aValue);

private:
    void LogMessage(const QString& aText) const;
    std::vector<std::unique_ptr<TqelLiveRecording>>::iterator FindLiveRecording(
        int32_t aCameraIndex);
    // The athlete's open passage, or a new one with the athlete's next run.
    TqelTPSection* GetTPSection(TqelAntennaData& anAntennaData);
    void StartNextStream(int32_t aCameraIndex);

    TqelLiveVideoCompilation* FLiveVideoCompilation;
    std::vector<int32_t> FCameras;
    IqelRecordingServerInterface* FRecordingServer;
    std::vector<std::unique_ptr<TqelTPSection>> FTPSections;
    std::vector<std::unique_ptr<TqelLiveRecording>> FLiveRecordings;
    int32_t FTimeBeforeStartFollowingInMS;
    int32_t FSectionID;
    QString FDescription;
};

// Compiles, while a recording runs on the recording server, one video per athlete and passage
// through a section of cameras that follow the athlete in turn: each camera records a second
// stream (recording-server camera id = camera index + 1000, stream index 1), and when the
// athlete has passed the section's last camera the pieces where each camera had the athlete are
// cut out and joined on the recording server.
//
// Main thread only, like the recording-server client it orders; no lock. It keeps no pointer
// into the preparation nor into the antenna list.
class TqelLiveVideoCompilation {
public:
    // The recording server's id of a camera's compilation stream is the camera index plus this.
    static constexpr int32_t kStreamIdOffset = 1000;

    // The settings read for cameras and folders; the process-wide settings when none.
    explicit TqelLiveVideoCompilation(TqelServerConfig* aConfig = nullptr);
    ~TqelLiveVideoCompilation();
    TqelLiveVideoCompilation(const TqelLiveVideoCompilation&) = delete;
    TqelLiveVideoCompilation& operator=(const TqelLiveVideoCompilation&) = delete;

    void Initialize(IqelRecordingServerInterface* aRecordingServer);
    // Rebuilds the sections from the preparation's; none unless the compilation is enabled.
    void SetSections(const TqelPrepareSections::TVaruzaList& aSections);

    // Each camera operation ignores a camera outside the configured cameras or in no section.
    bool CameraInUse(int32_t aCameraIndex) const;
    void CameraStartRecording(int32_t aCameraIndex, int32_t aTimeStampMS);
    void CameraStartedRecording(int32_t aCameraIndex, const QString& aFilename,
                                int32_t aRecorderID);
    void CameraRecordingStatus(int32_t aCameraIndex, int32_t aStartDelayMS);
    void CameraStartedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData,
                                int32_t aTimeStampMS);
    void CameraStoppedFollowing(int32_t aCameraIndex, TqelAntennaData* anAntennaData,
                                int32_t aTimeStampMS);
    void CameraStoppedRecording(int32_t aCameraIndex);

    // The owner's; 0 without an owner.
    TDateTime GetRecordingStartedAt() const;
    void LogMessage(const QString& aText) const;

    bool DoLiveCompilation() const { return FDoLiveCompilation; }
    // Takes effect at the next SetSections.
    void setDoLiveCompilation(bool aValue) { FDoLiveCompilation = aValue; }
    IqelLiveVideoCompilationCallback* Callback() const { return FCallback; }
    void setCallback(IqelLiveVideoCompilationCallback* aValue) { FCallback = aValue; }
    TqelServerConfig* Config() const;
    const std::vector<std::unique_ptr<TqelLiveSection>>& LiveSections() const {
        return FLiveSections;
    }
    // The camera's section; nullptr outside the configured cameras or any section.
    TqelLiveSection* SectionOfCamera(int32_t aCameraIndex) const;

private:
    IqelRecordingServerInterface* FRecordingServer = nullptr;
    // Not owning: entries point into FLiveSections.
    std::vector<TqelLiveSection*> FCameraSection;
    std::vector<std::unique_ptr<TqelLiveSection>> FLiveSections;
    IqelLiveVideoCompilationCallback* FCallback = nullptr;
    bool FDoLiveCompilation = false;
    TqelServerConfig* FConfig;
};
