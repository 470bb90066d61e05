#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// The enumerations of the recording server's documents; each value is sent by its name.
enum TqelCommandType : uint8_t {
    cmdStart,
    cmdStop,
    cmdGetLog,
    cmdGetLogDetail,
    cmdClearLog,
    cmdGetVersion,
    cmdSetLogLevel,
    cmdMountDrives,
    cmdGetRecorderByIP,
    cmdGetRecorderByGUID,
    cmdGetRecorderCount,
    cmdGetRecordingStatus,
    cmdVideoEdit
};
enum TqelCameraManufacturerType : uint8_t { cmBosch, cmAxis, cmIDS };
enum TqelRecordingType : uint8_t { rtAutoDome, rtVlcVideo, rtIDSuEye, rtffmpeg };
enum TqelMuxerType : uint8_t { mxmpeg1, mxts, mxps, mxmp4, mxavi, mxasf, mxogg };
enum TqelVideoCodecType : uint8_t {
    vcmp1v,
    vcmp2v,
    vcmp4v,
    vcSVQ1,
    vcSVQ3,
    vcDVDv,
    vcWMV1,
    vcWMV2,
    vcWMV3,
    vcDVSD,
    vcMJPG,
    vcH263,
    vch264,
    vctheo,
    vcIV20,
    vcIV40,
    vcRV10,
    vccvid,
    vcVP31,
    vcFLV1,
    vcCYUV,
    vcHFYU,
    vcMSVC,
    vcMRLE,
    vcAASC,
    vcFLIC,
    vcQPEG,
    vcVP8
};
enum TqelAudioCodecType : uint8_t { acmpga, acmp3, acmp4a, aca52, acvorb, acspx, acflac };
enum TqelResolutionType : uint8_t { R1920x1080, R1600x900, R1366x768, R1280x720, R720x480 };
enum TqelRTSPProtocolType : uint8_t { rtspUDP, rtspTCP, rtspUDPMulticast, rtspHTTP, rtspDefault };
enum TqelDriveMountType : uint8_t { dmtUNC, dmtDrive };

namespace qel {

// The names of each enumeration, in value order, as the documents carry them (the resolution's
// without the enumeration's leading "R").
const QStringList& RecordingServerNames(TqelCommandType);
const QStringList& RecordingServerNames(TqelCameraManufacturerType);
const QStringList& RecordingServerNames(TqelRecordingType);
const QStringList& RecordingServerNames(TqelMuxerType);
const QStringList& RecordingServerNames(TqelVideoCodecType);
const QStringList& RecordingServerNames(TqelAudioCodecType);
const QStringList& RecordingServerNames(TqelResolutionType);
const QStringList& RecordingServerNames(TqelRTSPProtocolType);
const QStringList& RecordingServerNames(TqelDriveMountType);

template <typename E>
QString RecordingServerName(E aValue) {
    return RecordingServerNames(E{}).value(static_cast<int>(aValue));
}

// The value of a name, compared without case; false (and aValue untouched) for a name of no
// value.
template <typename E>
bool RecordingServerValue(const QString& aName, E& aValue) {
    const QStringList& names = RecordingServerNames(E{});
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(aName, Qt::CaseInsensitive) == 0) {
            aValue = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

}  // namespace qel

// One camera of a Start command.
class TqelCameraVaruza {
public:
    int32_t FID = 0;
    TqelCameraManufacturerType FManufacturer = cmBosch;
    TqelRecordingType FRecordingType = rtffmpeg;
    QString FIP = QStringLiteral("127.0.0.1");
    int32_t FIDSIndex = 0;
    // Sent with a "\" between them unless the folder is empty or already ends in a delimiter.
    QString FRecordingFolder;
    QString FFilename;
    QString FUsername;
    QString FPassword;
    int32_t FStreamIndex = 1;
    int32_t FLine = 1;
    int32_t FIDSFPS = 30;
    int32_t FIDSExposureTime = -1;
    bool FIDSUndistortEnabled = false;
    bool FEnableAudio = false;
    TqelMuxerType FMuxer = mxmp4;
    bool FBoschPTZEnabled = false;
    int32_t FRecordingServerID = -1;
    bool FRecord = true;
    bool FShow = false;
    bool FIsRecording = false;
    int32_t FRecordingIndex = 0;
    QString FName;
    bool FEnableTranscoding = false;
    TqelVideoCodecType FVideoCodec = vch264;
    TqelAudioCodecType FAudioCodec = acmp3;
    int32_t FBitrate = 3500;
    TqelResolutionType FResolution = R1280x720;
    int32_t FFPS = 30;
    int32_t FTimeoutInMS = 18000000;
    bool FFragmentedHeader = false;
    int32_t FMinFragDuration = -1;
    TqelRTSPProtocolType FRTSPProtocol = rtspTCP;
    int32_t FConnectionTimeout = 2000000;
    // Not sent.
    int32_t FRecorderID = 0;

    // The "Filename" element's text.
    QString FilenameText() const;
};

// One network drive of a Start command.
class TqelDriveMountVaruza {
public:
    int32_t FID = 0;
    QString FPath;
    QString FDomain;
    QString FUsername;
    QString FPassword;
    QChar FDriveLetter = u'S';
    int32_t FRecordingServerID = 0;
    TqelDriveMountType FDriveMountType = dmtUNC;
};

// One recorder of a Stop command; only RecorderID and CameraID are sent.
class TqelStopRecordingEntryVaruza {
public:
    int32_t RecorderID = 0;
    int32_t CameraID = 0;
    QString Filename;
    int32_t StartDelayInMS = 0;
    int32_t DurationInMS = 0;
};

// A piece cut out of a recording into a temporary file.
class TqelCutFileEntry {
public:
    QString Filename;
    QString DestinationFile;
    int32_t StartTimeInMS = 0;
    int32_t EndTimeInMS = 0;
};

// One batch of video-edit jobs: cuts, the concatenation of their pieces and, with temporary-file
// deletion on, the deletion of sources and pieces.
class TqelJobEntryVaruza {
public:
    std::vector<TqelCutFileEntry> FCuts;
    QString FConcatFilename;
    bool FDeleteTempFiles = true;
};

// A recorder as a reply describes it; absent attributes stay 0 or empty.
class TqelRecorderEntryVaruza {
public:
    QString SenderIP;
    QString CameraIP;
    int32_t CameraID = 0;
    int32_t RecorderID = 0;
    int32_t TimeRemaining = 0;
    bool IsRecording = false;
    int32_t Frame = 0;
    int32_t FPS = 0;
    int64_t Size = 0;
    int32_t Bitrate = 0;
    QString FileName;
    int32_t StartDelay = 0;
    int32_t Duration = 0;

    // "File: … | ID: … | IP: … | Frames: … | FPS: … | Size: … KB | Bitrate: … KB/s".
    QString GetStatusMessage() const;
};
