/*
 * Builds the ffmpeg command lines for recording a camera stream and for copying a finished segment
 * file to MP4, and reads ffmpeg's console output back. The recording command is assembled from
 * FFmpegRecordingOptions, with the RTSP time-out name and the AAC encoder picked by the major
 * version, where -1 counts as current. The same FFmpegQuoted and name helpers shape both the
 * arguments and the output file name. FFmpegOutputReader keeps one counter per recording across
 * Read calls, so each recording needs its own reader.
 */
#include "cameras/control/ffmpeg_recording_texts.h"

#include <algorithm>
#include <limits>

#include "foundation/system/ffmpeg_program.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// ffmpeg 5 renamed the RTSP socket time-out "-stimeout" to "-timeout" and refuses the old name.
constexpr int kFFmpegTimeoutRenamedIn = 5;
// The libvo_aacenc encoder left ffmpeg when its own "aac" became the default, in version 3.
constexpr int kFFmpegNativeAacSince = 3;
// The label marks versions up to this one as very old.
constexpr int kFFmpegOldMajor = 3;

// A major version of -1 passes every check, so an unknown ffmpeg gets the newer option names.
bool FFmpegAtLeast(int aMajor, int aVersion) {
    // An unknown version is taken as a current one.
    return aMajor < 0 || aMajor >= aVersion;
}

// The part after the last path separator.
qsizetype FFmpegFilePartStart(const QString& aFileName) {
    // lastIndexOf gives -1 for a missing separator, so a bare name such as "a.mp4" gives 0 and the
    // whole text is the file part.
    const qsizetype slash =
        std::max(aFileName.lastIndexOf(QLatin1Char('/')), aFileName.lastIndexOf(QLatin1Char('\\')));
    return slash + 1;
}

qsizetype FFmpegExtensionStart(const QString& aFileName) {
    const qsizetype dot = aFileName.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is not an extension: for "C:/x.y/name", the dot at 3 is before the
    // file part at 7, so the result is the full size. A trailing dot in "name." counts as an
    // extension of just ".".
    return dot >= FFmpegFilePartStart(aFileName) ? dot : aFileName.size();
}

// A program path stays as written unless the splitter would break it.
QString FFmpegProgramArgument(const QString& aProgram) {
    // The splitter only breaks on spaces and treats quotes specially, so a path with neither is
    // passed unquoted.
    for (const QChar c : aProgram) {
        if (c.isSpace() || c == QLatin1Char('"')) {
            return FFmpegQuoted(aProgram);
        }
    }
    return aProgram;
}

// The two characters at anAt as a number, when both are ASCII digits.
std::optional<int32_t> FFmpegTwoDigits(const QString& aText, qsizetype anAt) {
    // Guards both ends, so a "time=" near the end of the text yields nothing and never reads past
    // it.
    if (anAt < 0 || anAt + 2 > aText.size()) {
        return std::nullopt;
    }
    int32_t value = 0;
    for (qsizetype i = anAt; i < anAt + 2; ++i) {
        const QChar c = aText[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

// For a"b the result is "a"""b"; the splitter reads the three quotes back as one quote inside the
// argument.
QString FFmpegQuoted(const QString& anArgument) {
    QString quoted = anArgument;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool FFmpegPlaylistMuxer(const QString& aMuxer) {
    return aMuxer.compare(QStringLiteral("ts"), Qt::CaseInsensitive) == 0;
}

QString FFmpegNameWithoutExtension(const QString& aFileName) {
    return aFileName.left(FFmpegExtensionStart(aFileName));
}

QString FFmpegNameWithExtension(const QString& aFileName, const QString& anExtension) {
    return FFmpegNameWithoutExtension(aFileName) + anExtension;
}

QString FFmpegRecordingFileName(const QString& aFileName, const QString& aMuxer) {
    return FFmpegPlaylistMuxer(aMuxer) ? FFmpegNameWithExtension(aFileName, QStringLiteral(".m3u8"))
                                       : aFileName;
}

// Returns an empty string, not nullopt, for the settings that mean ffmpeg's own choice. The caller
// adds no option for that but uses kFFmpegDefaultTransport for nullopt.
std::optional<QString> FFmpegRtspTransport(const QString& aSetting) {
    const QString setting = aSetting.trimmed().toLower();
    if (setting.isEmpty() || setting == QStringLiteral("udp") ||
        setting == QStringLiteral("default")) {
        return QString();
    }
    // The settings form's spelling lacks the underscore; "udp_multicast" itself is let through by
    // the loop below.
    if (setting == QStringLiteral("udpmulticast")) {
        return QStringLiteral("udp_multicast");
    }
    for (const char* known : {"tcp", "http", "https", "udp_multicast"}) {
        if (setting == QLatin1String(known)) {
            return setting;
        }
    }
    return std::nullopt;
}

QString FFmpegRecordingCommand(const FFmpegRecordingOptions& anOptions) {
    QString command = FFmpegProgramArgument(anOptions.Program);
    // Socket options of the RTSP reader: ffmpeg refuses them before any other input.
    if (anOptions.StreamAddress.startsWith(QStringLiteral("rtsp://"), Qt::CaseInsensitive)) {
        if (anOptions.TimeoutMS > 0) {
            command += FFmpegAtLeast(anOptions.MajorVersion, kFFmpegTimeoutRenamedIn)
                           ? QStringLiteral(" -timeout ")
                           : QStringLiteral(" -stimeout ");
            // Appending "000" turns ms into the microseconds ffmpeg expects: 5000 ms becomes
            // "5000000".
            command += QString::number(anOptions.TimeoutMS) + QStringLiteral("000");
        }
        // An unknown setting becomes "tcp", and an empty result skips the option, so no text
        // outside the known list reaches the command.
        const QString transport = FFmpegRtspTransport(anOptions.Transport)
                                      .value_or(QLatin1String(kFFmpegDefaultTransport));
        if (!transport.isEmpty()) {
            command += QStringLiteral(" -rtsp_transport ") + transport;
        }
    }
    command += QStringLiteral(" -loglevel repeat -i ") + FFmpegQuoted(anOptions.StreamAddress);
    // With audio, video is still copied but audio is re-encoded to AAC, using the encoder name
    // this ffmpeg version has.
    if (anOptions.EnableAudio) {
        command += QStringLiteral(" -c:v copy -c:a ");
        command += FFmpegAtLeast(anOptions.MajorVersion, kFFmpegNativeAacSince)
                       ? QStringLiteral("aac")
                       : QStringLiteral("libvo_aacenc");
        command += QStringLiteral(" -ac 1 -ar 44100 -b:a 64k -bufsize 14000");
    } else {
        command += QStringLiteral(" -c copy");
    }
    // The title is the recording name without its extension, e.g. "20240101 120000_dome1".
    command += QStringLiteral(" -metadata title=") +
               FFmpegQuoted(FFmpegNameWithoutExtension(anOptions.FileName));
    if (FFmpegPlaylistMuxer(anOptions.Muxer)) {
        command += QStringLiteral(
            " -hls_list_size 0 -flags -global_header+low_delay -hls_time 1 -hls_flags "
            "single_file -start_number 1");
    }
    // The output goes to VideoDir plus the playlist name for the "ts" muxer, else the given name;
    // -y lets ffmpeg overwrite an existing file.
    command += QLatin1Char(' ') +
               FFmpegQuoted(anOptions.VideoDir +
                            FFmpegRecordingFileName(anOptions.FileName, anOptions.Muxer)) +
               QStringLiteral(" -y");
    return command;
}

QString FFmpegConversionCommand(const QString& aProgram, const QString& aSegmentFile,
                                const QString& anMp4File) {
    return FFmpegProgramArgument(aProgram) + QStringLiteral(" -i ") + FFmpegQuoted(aSegmentFile) +
           QStringLiteral(" -c: copy ") + FFmpegQuoted(anMp4File) + QStringLiteral(" -y");
}

QString FFmpegMaskedAddress(const QString& anAddress, const QString& aPassword) {
    // Without this, an empty password would mask the first ":@" in the address.
    if (aPassword.isEmpty()) {
        return anAddress;
    }
    QString masked = anAddress;
    const QString secret = QLatin1Char(':') + aPassword + QLatin1Char('@');
    const qsizetype at = masked.indexOf(secret);
    if (at >= 0) {
        masked.replace(at, secret.size(), QStringLiteral(":***@"));
    }
    return masked;
}

std::optional<int32_t> FFmpegProgressTimeMS(const QString& aText) {
    const qsizetype p = aText.indexOf(QStringLiteral("time="));
    if (p < 0) {
        return std::nullopt;
    }
    // Offsets follow the fixed layout hh:mm:ss.cc after "time=", which is 5 characters long.
    const std::optional<int32_t> hours = FFmpegTwoDigits(aText, p + 5);
    const std::optional<int32_t> minutes = FFmpegTwoDigits(aText, p + 8);
    const std::optional<int32_t> seconds = FFmpegTwoDigits(aText, p + 11);
    const std::optional<int32_t> hundredths = FFmpegTwoDigits(aText, p + 14);
    if (!hours || !minutes || !seconds || !hundredths) {
        return std::nullopt;
    }
    // For "time=00:01:02.50": 50*10 + 2*1000 + 1*60000 = 62500 ms. The largest input, 99:59:59.99,
    // is 359999990 and fits int32.
    return *hundredths * 10 + *seconds * 1000 + *minutes * 60000 + *hours * 3600000;
}

int32_t FFmpegMissedPackets(const QString& aText) {
    static const QString kMarker = QStringLiteral("RTP: missed ");
    const qsizetype at = aText.indexOf(kMarker);
    if (at < 0) {
        return 0;
    }
    int64_t count = 0;
    for (qsizetype i = at + kMarker.size();
         i < aText.size() && aText[i] >= u'0' && aText[i] <= u'9'; ++i) {
        // Clamping after each digit keeps count at most int32 max, so count*10 never overflows
        // int64 and the final cast is exact.
        count = std::min<int64_t>(count * 10 + (aText[i].unicode() - u'0'),
                                  std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(count);
}

std::optional<FFmpegVersionText> FFmpegBannerVersion(const QString& aText) {
    const qsizetype p = aText.indexOf(QStringLiteral("ffmpeg version"));
    if (p < 0) {
        return std::nullopt;
    }
    const qsizetype lineEnd = aText.indexOf(QLatin1Char('\n'), p);
    qsizetype end = aText.indexOf(QStringLiteral("Copyright"), p + 15);
    if (end < 0) {
        // ffmpeg writes its notice separately: a piece that starts with the version line ends
        // before it.
        if (p != 0) {
            return std::nullopt;
        }
        end = lineEnd < 0 ? aText.size() : lineEnd;
    }
    FFmpegVersionText version;
    version.Text = aText.mid(p, end - p).trimmed();
    // Old holds when FFmpegVersionMajor's result is 3 or lower.
    version.Old = FFmpegVersionMajor(version.Text) <= kFFmpegOldMajor;
    return version;
}

FFmpegOutputReading FFmpegOutputReader::Read(const QString& aText, int32_t aLPMTimeMS,
                                             int32_t aVideoBufferMS) {
    FFmpegOutputReading reading;
    if (aText.contains(QStringLiteral("frame="))) {
        reading.What = FFmpegOutputReading::Progress;
        // Scales the ms time by 10 into the 0.1 ms units of StartAtLPMTime.
        const int64_t now = int64_t{aLPMTimeMS} * 10;
        // Lines are counted only while the LPM time is known and the line carries "time=". Once
        // six have been counted, later progress lines return without counting.
        if (now == 0 || FCounted >= kDatingLine || !aText.contains(QStringLiteral("time="))) {
            return reading;
        }
        // Counts 1 to 5 return at once; only the sixth goes on to be dated.
        if (++FCounted < kDatingLine) {
            return reading;
        }
        reading.SixthLine = true;
        reading.DurationMS = FFmpegProgressTimeMS(aText);
        if (reading.DurationMS) {
            // Example: LPM time 100000 ms gives now = 1000000; buffer 2000 and duration 3000 give
            // 1000000 - 50000 = 950000. The int64 arithmetic goes through SaturatedInt32 before
            // being stored.
            reading.StartAtLPMTime =
                SaturatedInt32(now - (int64_t{aVideoBufferMS} + *reading.DurationMS) * 10);
        }
    } else if (aText.contains(QStringLiteral("RTP: missed"))) {
        reading.What = FFmpegOutputReading::MissedPackets;
        reading.Missed = FFmpegMissedPackets(aText);
    } else {
        // What stays Other here, and Version is empty unless the piece holds a banner.
        reading.Version = FFmpegBannerVersion(aText);
    }
    return reading;
}

}  // namespace qel
