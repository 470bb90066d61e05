#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace qel {

// What one camera recording's ffmpeg command is made of.
struct FFmpegRecordingOptions {
    // The ffmpeg to run.
    QString Program;
    // The major version of Program; -1 when unknown (taken as a current one).
    int MajorVersion = -1;
    int32_t TimeoutMS = 0;
    // The transport setting; an unknown one counts as kFFmpegDefaultTransport.
    QString Transport;
    bool EnableAudio = false;
    QString Muxer;
    // The camera's stream: "rtsp://..." or an HLS playlist address.
    QString StreamAddress;
    // The video folder with its trailing separator.
    QString VideoDir;
    // The recording's name as the owner gives it ("yyyymmdd hhnnss_dome1.mp4").
    QString FileName;
};

// The transport setting used in place of one that ffmpeg does not know.
inline constexpr const char* kFFmpegDefaultTransport = "tcp";
// The value of ffmpeg's "-rtsp_transport" for a transport setting, in any letter case: "tcp",
// "http", "https" and "udp_multicast" (also as the settings form writes it, "UDPMulticast");
// empty for "udp", "Default" and no setting, which leave the choice to ffmpeg. None for any
// other text: it would reach ffmpeg as options of its own.
std::optional<QString> FFmpegRtspTransport(const QString& aSetting);

// One argument quoted for the runner's splitter (QProcess::splitCommand): in double quotes,
// a double quote inside written as three.
QString FFmpegQuoted(const QString& anArgument);

// True for the muxer setting that selects the single-file playlist output.
bool FFmpegPlaylistMuxer(const QString& aMuxer);

// The name without its extension (the last dot of the file part and what follows).
QString FFmpegNameWithoutExtension(const QString& aFileName);
// The name with its extension replaced by anExtension (".ts"), or added when it has none.
QString FFmpegNameWithExtension(const QString& aFileName, const QString& anExtension);

// The file ffmpeg writes in the video folder: the playlist (".m3u8") for the playlist muxer,
// else the name as given.
QString FFmpegRecordingFileName(const QString& aFileName, const QString& aMuxer);

// The recording command line.
QString FFmpegRecordingCommand(const FFmpegRecordingOptions& anOptions);

// The copy of a finished single-file recording (aSegmentFile, ".ts") into anMp4File.
QString FFmpegConversionCommand(const QString& aProgram, const QString& aSegmentFile,
                                const QString& anMp4File);

// The stream address with its password shown as "***".
QString FFmpegMaskedAddress(const QString& anAddress, const QString& aPassword);

// A progress line's "time=hh:mm:ss.cc" read as ms of written video; nothing when the field is
// missing or its parts are not two digits each ("time=N/A", "time=-00:00:00.10").
std::optional<int32_t> FFmpegProgressTimeMS(const QString& aText);

// The count after the first "RTP: missed " (0 when no number follows).
int32_t FFmpegMissedPackets(const QString& aText);

// The version text of a banner: from "ffmpeg version" up to just before the "Copyright" that
// follows it, or to the line's end in a piece that starts with the version line (ffmpeg writes
// the notice apart); nothing when the text has no such banner.
struct FFmpegVersionText {
    QString Text;
    // Major version 3 or lower, or a version that does not start with a digit.
    bool Old = false;
};
std::optional<FFmpegVersionText> FFmpegBannerVersion(const QString& aText);

// What one piece of a recording's console output says.
struct FFmpegOutputReading {
    enum Kind : uint8_t { Progress, MissedPackets, Other };
    Kind What = Other;
    // Progress: the piece was the sixth counted progress line (it goes into the log).
    bool SixthLine = false;
    // Progress: the sixth line's time of written video and the recording's first frame in LPM
    // time (0.1 ms); nothing when its time was no number.
    std::optional<int32_t> DurationMS;
    std::optional<int32_t> StartAtLPMTime;
    // MissedPackets: the packets that piece reports.
    int32_t Missed = 0;
    // Other: the banner's version, when the piece holds it.
    std::optional<FFmpegVersionText> Version;
};

// Reads one recording's console output piece by piece. Progress lines ("frame=") are counted
// while the LPM time is known; the sixth dates the recording's first frame, later ones are not
// read for it.
class FFmpegOutputReader {
public:
    static constexpr int32_t kDatingLine = 6;

    // aLPMTimeMS: the newest position's time (0 while unknown); aVideoBufferMS: the camera's
    // own delay.
    FFmpegOutputReading Read(const QString& aText, int32_t aLPMTimeMS, int32_t aVideoBufferMS);
    int32_t CountedLines() const { return FCounted; }

private:
    int32_t FCounted = 0;
};

}  // namespace qel
