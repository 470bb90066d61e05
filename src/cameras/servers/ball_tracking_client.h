#pragma once

#include <QBuffer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "cameras/servers/ball_post_processing.h"
#include "cameras/servers/ball_tracking_callbacks.h"
#include "platform/exception.h"
#include "shared/socket_state.h"

class QByteArray;
class TlpmClientSocket;
class TqelBallTrackingServer;
class TqelServerConfig;

// A message whose Length cannot be framed: the stream is corrupt from there on.
QEL_DECLARE_EXCEPTION(EqelBallTrackingFraming, Exception);

// The link to an outside ball-tracking server: one reconnecting TCP connection over which the
// server starts and stops tracking, selects a tracking preset, polls the tracking status every
// 10 s and starts and stops the ball-tracking server's ball-data and video recordings. When a
// ball-data recording was stopped, the recorded ball file is post-processed by an outside tool in
// a pool task and handed to the destination folder.
//
// Messages both ways: uint32 Type, uint32 Length (of the whole message, header included), then
// the payload, little-endian; strings are a uint32 byte count and Windows-1252 bytes.
//
// Threads: everything runs on the main thread except the post-processing task, which works on
// copies of the settings and the ball file name and hands its log lines and its result back
// through a link that the destructor detaches (the link's lock guards the client pointer), so
// nothing reaches a freed client.
class TqelBallTrackingClient : public QObject {
public:
    static constexpr int kStatusPollMs = 10000;
    static constexpr int kRetryTimeoutMs = 1000;
    static constexpr int kChangeSettingsWaitMs = 2000;
    static constexpr int kToolTimeoutMs = 60000;
    static constexpr int32_t kHeaderSize = 8;
    // Longer messages than this are taken for a corrupt stream.
    static constexpr int32_t kMaxMessageLength = 1024 * 1024;

    enum : uint32_t {
        kRequestStatus = 4,
        kReplyStatus = 5,
        kRequestStart = 6,
        kRequestStop = 8,
        kRequestPresetSelect = 10,
        kReplyPresetSelect = 11,
        kRequestPresetList = 12,
        kReplyPresetList = 13,
        kRequestBallRecording = 18,
        kReplyBallRecording = 19,
        kRequestVideoRecording = 24,
        kReplyVideoRecording = 25,
    };

    // aConfig supplies the post-processing tool and destination; it must outlive the client.
    explicit TqelBallTrackingClient(const TqelServerConfig& aConfig);
    // Disconnects; a running post-processing task goes on but reports to nobody.
    ~TqelBallTrackingClient() override;
    TqelBallTrackingClient(const TqelBallTrackingClient&) = delete;
    TqelBallTrackingClient& operator=(const TqelBallTrackingClient&) = delete;

    // Frames the stream: a message is complete once its Length is buffered. A Length outside
    // kHeaderSize..kMaxMessageLength raises EqelBallTrackingFraming.
    static void BoundaryCheck(const char* aData, int32_t aSize, int32_t& aLength);

    // Connects to the server of the settings, retrying every second while it cannot.
    void Connect(std::shared_ptr<TqelBallTrackingServer> aBTSSettings);
    // Takes other settings; an open or opening connection is closed (waiting at most
    // kChangeSettingsWaitMs) and opened again to the new server.
    void ChangeSettings(std::shared_ptr<TqelBallTrackingServer> aBTSSettings);
    void Disconnect();

    // Requests are dropped while not connected.
    void RequestStatus();
    void RequestStart(uint32_t aPitch, uint32_t aSportType, uint32_t aMode,
                      uint32_t aNumberOfBalls);
    void RequestStop();
    void RequestPresetSelect(const QString& aPreset);
    void RequestPresetList();
    // Names the recording after the current local time.
    void RequestBallRecordingStart();
    // The server's reply starts the post-processing of the recording.
    void RequestBallRecordingStop();
    void RequestVideoRecordingStart();
    void RequestVideoRecordingStop();
    // Post-processes the ball file aFilename (without folder and extension) now.
    void ProcessBallTrackingFileTest(const QString& aFilename);

    IqelBallTrackingCallbacks* CallBack() const { return FCallback; }
    void setCallBack(IqelBallTrackingCallbacks* aValue) { FCallback = aValue; }
    QString BallTrackingStatus() const { return FBallTrackingStatus; }
    uint32_t NumberCam() const { return FNumberCam; }
    uint32_t ActiveCam() const { return FActiveCam; }
    uint32_t Status() const { return FStatus; }
    // A ball-data recording was stopped and the server's reply is awaited.
    bool BallRecording() const { return FBallRecording; }
    QString BallPostProcessFile() const { return FBallPostProcessFile; }
    QString VideoRecordingFile() const { return FVideoRecordingFile; }
    const std::shared_ptr<TqelBallTrackingServer>& BTSSettings() const { return FBTSSettings; }
    TSocketState State() const;
    QString BallTrackingServer() const;
    QString BallTrackingPort() const;
    QString PostProcessDirectory() const;
    bool StatusPollActive() const { return FStatusTimer.isActive(); }
    TlpmClientSocket& Socket() const { return *FSocket; }

    // The tool run of the post-processing and its time limit; tests put stand-ins here.
    void setToolRun(qel::BallToolRun aValue) { FToolRun = std::move(aValue); }
    void setToolTimeoutMs(int aValue) { FToolTimeoutMs = aValue; }

private:
    class TaskLink;

    void ProcessDatagram(const QByteArray& aMessage);
    void ProcessStatusReply(const QByteArray& aMessage);
    void ProcessPresetList(const QByteArray& aMessage);
    void ProcessBallRecordingReply(const QByteArray& aMessage);
    void SetStatus(uint32_t aStatus);
    void SetActiveCam(uint32_t aValue);
    void SetNumberCam(uint32_t aValue);
    void ReportCameraCounts(bool aCountsDiffer);
    void SetBallTrackingStatus(const QString& aText);
    void LogMessage(const QString& aText);
    void DoStatusPoll();
    void DoConnect();
    void StartPostProcessing();
    void FileProcessed(const QString& aFileName);

    // Header of the next request; the payload follows through FWriter.
    void BeginRequest();
    void WriteString(const QString& aText);
    void SendRequest(uint32_t aType);
    void SendRecordingRequest(uint32_t aType, bool aStart, const QString& aName);

    const TqelServerConfig& FConfig;
    std::unique_ptr<TlpmClientSocket> FSocket;
    IqelBallTrackingCallbacks* FCallback = nullptr;
    // The one buffer every request is built in.
    QBuffer FSendDatagram;
    QString FBallTrackingStatus;
    QTimer FStatusTimer;
    uint32_t FNumberCam = 0;
    uint32_t FStatus = 0;
    uint32_t FActiveCam = 0;
    QString FBallPostProcessFile;
    QString FVideoRecordingFile;
    bool FBallRecording = false;
    // Shared with the settings list, so that a reload of the settings cannot free it under us.
    std::shared_ptr<TqelBallTrackingServer> FBTSSettings;
    qel::BallToolRun FToolRun;
    int FToolTimeoutMs = kToolTimeoutMs;
    std::shared_ptr<TaskLink> FTaskLink;
};
