/*
 * Holds the name tables behind the enumerations' text form, plus two text helpers for camera and
 * recorder entries. Each overload ignores its argument, which only selects the table, and returns
 * a function-local static list built on its first call. A name's index is its enumeration's value,
 * so each list must keep its enum's order and count. RecordingServerName and RecordingServerValue
 * read these lists in both directions.
 */
#include "cameras/servers/recording_server_types.h"

#include "platform/ini_file.h"

namespace qel {

// Thirteen names, matching cmdStart through cmdVideoEdit; cmdVideoEdit, value 12, is sent as
// "VideoEdit".
const QStringList& RecordingServerNames(TqelCommandType) {
    static const QStringList names{QStringLiteral("Start"),
                                   QStringLiteral("Stop"),
                                   QStringLiteral("GetLog"),
                                   QStringLiteral("GetLogDetail"),
                                   QStringLiteral("ClearLog"),
                                   QStringLiteral("GetVersion"),
                                   QStringLiteral("SetLogLevel"),
                                   QStringLiteral("MountDrives"),
                                   QStringLiteral("GetRecorderByIP"),
                                   QStringLiteral("GetRecorderByGUID"),
                                   QStringLiteral("GetRecorderCount"),
                                   QStringLiteral("GetRecordingStatus"),
                                   QStringLiteral("VideoEdit")};
    return names;
}

const QStringList& RecordingServerNames(TqelCameraManufacturerType) {
    static const QStringList names{QStringLiteral("Bosch"), QStringLiteral("Axis"),
                                   QStringLiteral("IDS")};
    return names;
}

const QStringList& RecordingServerNames(TqelRecordingType) {
    static const QStringList names{QStringLiteral("AutoDome"), QStringLiteral("VlcVideo"),
                                   QStringLiteral("IDSuEye"), QStringLiteral("ffmpeg")};
    return names;
}

const QStringList& RecordingServerNames(TqelMuxerType) {
    static const QStringList names{
        QStringLiteral("mpeg1"), QStringLiteral("ts"),  QStringLiteral("ps"), QStringLiteral("mp4"),
        QStringLiteral("avi"),   QStringLiteral("asf"), QStringLiteral("ogg")};
    return names;
}

const QStringList& RecordingServerNames(TqelVideoCodecType) {
    // Built by splitting one string at single spaces into 28 names, the count of
    // TqelVideoCodecType. A doubled space would insert an empty name and shift every later value.
    // vch264, value 12, maps to "h264".
    static const QStringList names = QStringLiteral(
                                         "mp1v mp2v mp4v SVQ1 SVQ3 DVDv WMV1 WMV2 WMV3 DVSD MJPG "
                                         "H263 h264 theo IV20 IV40 RV10 cvid VP31 FLV1 CYUV HFYU "
                                         "MSVC MRLE AASC FLIC QPEG VP8")
                                         .split(u' ');
    return names;
}

const QStringList& RecordingServerNames(TqelAudioCodecType) {
    static const QStringList names{QStringLiteral("mpga"), QStringLiteral("mp3"),
                                   QStringLiteral("mp4a"), QStringLiteral("a52"),
                                   QStringLiteral("vorb"), QStringLiteral("spx"),
                                   QStringLiteral("flac")};
    return names;
}

// Index 3, R1280x720, the camera default, is sent as "1280x720".
const QStringList& RecordingServerNames(TqelResolutionType) {
    static const QStringList names{QStringLiteral("1920x1080"), QStringLiteral("1600x900"),
                                   QStringLiteral("1366x768"), QStringLiteral("1280x720"),
                                   QStringLiteral("720x480")};
    return names;
}

const QStringList& RecordingServerNames(TqelRTSPProtocolType) {
    static const QStringList names{QStringLiteral("UDP"), QStringLiteral("TCP"),
                                   QStringLiteral("UDPMulticast"), QStringLiteral("HTTP"),
                                   QStringLiteral("Default")};
    return names;
}

const QStringList& RecordingServerNames(TqelDriveMountType) {
    static const QStringList names{QStringLiteral("UNC"), QStringLiteral("Drive")};
    return names;
}

}  // namespace qel

// For the file "cam1.mp4", the folder "D:\Rec" gives "D:\Rec\cam1.mp4", the folder "D:/Rec/" gives
// "D:/Rec/cam1.mp4", and an empty folder gives "cam1.mp4".
QString TqelCameraVaruza::FilenameText() const {
    if (FRecordingFolder.isEmpty()) {
        return FFilename;
    }
    if (FRecordingFolder.endsWith(u'/') || FRecordingFolder.endsWith(u'\\')) {
        return FRecordingFolder + FFilename;
    }
    return FRecordingFolder + u'\\' + FFilename;
}

// Size and Bitrate are divided by 1024 for the KB labels, so a Size of 2048 is passed to
// FloatToText as 2.0, with '.' as its separator argument.
QString TqelRecorderEntryVaruza::GetStatusMessage() const {
    return QStringLiteral("File: ") + FileName + QStringLiteral(" | ID: ") +
           QString::number(CameraID) + QStringLiteral(" | IP: ") + CameraIP +
           QStringLiteral(" | Frames: ") + QString::number(Frame) + QStringLiteral(" | FPS: ") +
           QString::number(FPS) + QStringLiteral(" | Size: ") +
           qel::IniFile::FloatToText(static_cast<double>(Size) / 1024.0, u'.') +
           QStringLiteral(" KB | Bitrate: ") +
           qel::IniFile::FloatToText(static_cast<double>(Bitrate) / 1024.0, u'.') +
           QStringLiteral(" KB/s");
}
