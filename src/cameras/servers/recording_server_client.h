#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "cameras/servers/recording_server_types.h"
#include "foundation/shared_enums.h"
#include "shared/socket_state.h"

class QBuffer;
class TlpmClientSocket;
class TlpmPort;
class TqelCameraSettings;
class TqelRecordingServerVaruza;

namespace qel {
struct RecordingServerReply;
}

using TqelRecorderEntries = std::vector<std::unique_ptr<TqelRecorderEntryVaruza>>;

// What the live video compilation orders from the recording server.
class IqelRecordingServerInterface {
public:
    virtual ~IqelRecordingServerInterface() = default;

    virtual void ClearCameras() = 0;
    // Filled from the settings; the caller completes it (file name, stream, ID).
    virtual TqelCameraVaruza* AddCamera(const TqelCameraSettings& aCamera) = 0;
    virtual void StartRecording() = 0;
    virtual void ClearStopRecoringEntries() = 0;
    // The entry's index.
    virtual int32_t AddStopRecordingEntry(int32_t aCameraID, int32_t aRecorderID) = 0;
    virtual void StopRecording() = 0;
    virtual void JobAddCut(const QString& aSourceFile, int32_t aStartTimeInMS,
                           int32_t anEndTimeInMS) = 0;
    virtual void setJobConcatFilename(const QString& aValue) = 0;
    virtual void ExecuteJobs() = 0;
};

// What the recording-server client reports to its owner, on the main thread. Entry lists and log
// lines belong to the client and are gone after the call.
class IqelRecordingServerCallback {
public:
    virtual ~IqelRecordingServerCallback() = default;

    virtual void Connected(TqelRecordingServerVaruza* Sender) = 0;
    virtual void Disconnected(TqelRecordingServerVaruza* Sender) = 0;
    virtual void ConnectError(TqelRecordingServerVaruza* Sender, const QString& aText) = 0;
    virtual void StateChanged(TSocketState aState) = 0;
    virtual void StartRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                     const TqelRecorderEntries& anEntries) = 0;
    virtual void StopRecordingReply(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                    const TqelRecorderEntries& anEntries) = 0;
    virtual void LogReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                             const QStringList& aLines) = 0;
    virtual void VersionReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                 const QString& aVersion) = 0;
    virtual void RecorderCountReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                       int32_t aCount) = 0;
    virtual void RecordingStatusReceived(TqelRecordingServerVaruza* Sender, bool aSucceeded,
                                         const TqelRecorderEntries& anEntries) = 0;
};

// The link to the outside recording server, which records the cameras and runs cut, join and
// delete jobs on their files. XML commands and replies, each framed by a length that counts
// itself, over one TCP connection that reconnects by itself. Every command carries this
// installation's sender GUID, kept in the registry.
//
// Start and Stop while not connected keep their pending lists for the next time. Video-edit jobs
// are collected in batches: each ExecuteJobs closes one (cuts, concatenation, deletions), and
// every batch not yet sent goes out, in order and as its own command, at the next ExecuteJobs
// while connected.
//
// Main thread only, like its socket; no lock.
class TqelRecordingServerVaruza : public QObject, public IqelRecordingServerInterface {
public:
    static constexpr int32_t kRetryTimeout = 1000;

    // Reads the sender GUID, creating it when missing or unreadable.
    explicit TqelRecordingServerVaruza(TqelLogMessageEvent aLogMessageProc);
    ~TqelRecordingServerVaruza() override;

    // When not connected: connects to IP and Port, retrying every kRetryTimeout ms.
    void Connect();
    void Disconnect();

    void ClearCameras() override;
    TqelCameraVaruza* AddCamera(const TqelCameraSettings& aCamera) override;
    TqelDriveMountVaruza* AddDriveMountUNC(const QString& aUNCPath, const QString& aUserName,
                                           const QString& aPassword);
    void ClearStopRecoringEntries() override;
    int32_t AddStopRecordingEntry(int32_t aCameraID, int32_t aRecorderID) override;
    void StartRecording() override;
    void StopRecording() override;
    void GetRecorderStatus();
    void JobAddCut(const QString& aSourceFile, int32_t aStartTimeInMS,
                   int32_t anEndTimeInMS) override;
    void setJobConcatFilename(const QString& aValue) override;
    void ExecuteJobs() override;

    QString IP() const { return FIP; }
    void setIP(const QString& aValue) { FIP = aValue; }
    int32_t Port() const { return FPort; }
    void setPort(int32_t aValue) { FPort = aValue; }
    QUuid SenderGUID() const { return FSenderGuid; }
    IqelRecordingServerCallback* Callback() const { return FCallBack; }
    void setCallback(IqelRecordingServerCallback* aValue) { FCallBack = aValue; }
    bool IsConnected() const;
    // Batches closed by ExecuteJobs and not yet sent.
    int32_t WaitingJobBatches() const { return static_cast<int32_t>(FWaitingJobs.size()); }
    // The link itself, for supervision.
    TlpmClientSocket* Socket() const { return FConnection.get(); }

    // The registry section and value of the sender GUID.
    static QString RegistrySection() { return QStringLiteral("RecordingServer"); }
    static QString RegistryValue() { return QStringLiteral("SenderGuid"); }

private:
    void LogMessage(const QString& aText);
    void SendCommand(TqelCommandType aType, const TqelJobEntryVaruza* aJobs = nullptr);
    void ProcessReply(QBuffer& aDatagram);
    void Dispatch(const qel::RecordingServerReply& aReply);
    // An enumeration's value from a settings name; an unknown name keeps aValue, logged once.
    template <typename E>
    void TakeName(const QString& aName, E& aValue);

    QString FIP;
    int32_t FPort = 0;
    QUuid FSenderGuid;
    std::unique_ptr<TlpmClientSocket> FConnection;
    std::vector<std::unique_ptr<TqelCameraVaruza>> FCameras;
    std::vector<std::unique_ptr<TqelDriveMountVaruza>> FDriveMounts;
    std::vector<std::unique_ptr<TqelStopRecordingEntryVaruza>> FStopRecEntries;
    // The batch being collected, and the closed ones waiting for a connection, oldest first.
    std::unique_ptr<TqelJobEntryVaruza> FJobs;
    std::deque<std::unique_ptr<TqelJobEntryVaruza>> FWaitingJobs;
    // Cuts numbered since the last video-edit command went out: pieces of batches that wait
    // together never share a temporary name.
    int32_t FCutNumber = 0;
    IqelRecordingServerCallback* FCallBack = nullptr;
    TqelLogMessageEvent FOnLogMessage;
    QSet<QString> FUnknownNames;
};
