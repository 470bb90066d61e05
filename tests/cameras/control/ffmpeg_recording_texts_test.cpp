#include <gtest/gtest.h>

#include <QProcess>
#include <functional>

#include "cameras/control/ffmpeg_recording_texts.h"

namespace qel::test {
namespace {

FFmpegRecordingOptions RecordingTextsBase() {
    FFmpegRecordingOptions options;
    options.Program = QStringLiteral("/usr/bin/ffmpeg");
    options.MajorVersion = 5;
    options.StreamAddress = QStringLiteral("rtsp://10.0.0.5/?inst=2");
    options.VideoDir = QStringLiteral("/videos/");
    options.FileName = QStringLiteral("20261211 120000_dome1.mp4");
    options.Muxer = QStringLiteral("mp4");
    return options;
}

const QString kRecordingTextsInput =
    QStringLiteral("/usr/bin/ffmpeg -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"");
const QString kRecordingTextsCopy = QStringLiteral(
    " -c copy -metadata title=\"20261211 120000_dome1\" \"/videos/20261211 120000_dome1.mp4\" -y");

struct RecordingCommandCase {
    const char* Name;
    std::function<void(FFmpegRecordingOptions&)> Change;
    QString Expected;
};

TEST(FFmpegRecordingTexts, CommandLineFollowsTheSettingsAndTheVersion) {
    const QString hlsAddress = QStringLiteral("http://127.0.0.1:8080/spool/live_hls/cam1.m3u8");
    const RecordingCommandCase cases[] = {
        {"plain", [](auto&) {}, kRecordingTextsInput + kRecordingTextsCopy},
        {"time-out 5000", [](auto& o) { o.TimeoutMS = 5000; },
         "/usr/bin/ffmpeg -timeout 5000000 -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
        {"time-out 0", [](auto& o) { o.TimeoutMS = 0; },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"time-out -1", [](auto& o) { o.TimeoutMS = -1; },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"transport UDP", [](auto& o) { o.Transport = QStringLiteral("UDP"); },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"transport udp", [](auto& o) { o.Transport = QStringLiteral("udp"); },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"transport TCP", [](auto& o) { o.Transport = QStringLiteral("TCP"); },
         "/usr/bin/ffmpeg -rtsp_transport tcp -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
        {"transport empty", [](auto& o) { o.Transport.clear(); },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"transport Default", [](auto& o) { o.Transport = QStringLiteral("Default"); },
         kRecordingTextsInput + kRecordingTextsCopy},
        {"transport UDPMulticast", [](auto& o) { o.Transport = QStringLiteral("UDPMulticast"); },
         "/usr/bin/ffmpeg -rtsp_transport udp_multicast -loglevel repeat -i "
         "\"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
        {"transport HTTP", [](auto& o) { o.Transport = QStringLiteral("HTTP"); },
         "/usr/bin/ffmpeg -rtsp_transport http -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
        // Unknown: never options of its own, the default instead.
        {"transport with options",
         [](auto& o) { o.Transport = QStringLiteral("tcp -f null -y FILE"); },
         "/usr/bin/ffmpeg -rtsp_transport tcp -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
        {"audio", [](auto& o) { o.EnableAudio = true; },
         kRecordingTextsInput +
             " -c:v copy -c:a aac -ac 1 -ar 44100 -b:a 64k -bufsize 14000 -metadata "
             "title=\"20261211 120000_dome1\" \"/videos/20261211 120000_dome1.mp4\" -y"},
        {"muxer ts", [](auto& o) { o.Muxer = QStringLiteral("ts"); },
         kRecordingTextsInput +
             " -c copy -metadata title=\"20261211 120000_dome1\" -hls_list_size 0 -flags "
             "-global_header+low_delay -hls_time 1 -hls_flags single_file -start_number 1 "
             "\"/videos/20261211 120000_dome1.m3u8\" -y"},
        {"HLS address",
         [&](auto& o) {
             o.StreamAddress = hlsAddress;
             o.TimeoutMS = 5000;
             o.Transport = QStringLiteral("tcp");
         },
         "/usr/bin/ffmpeg -loglevel repeat -i \"" + hlsAddress + "\"" + kRecordingTextsCopy},
        {"version 2",
         [](auto& o) {
             o.MajorVersion = 2;
             o.TimeoutMS = 5000;
             o.EnableAudio = true;
         },
         "/usr/bin/ffmpeg -stimeout 5000000 -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\" -c:v "
         "copy -c:a libvo_aacenc -ac 1 -ar 44100 -b:a 64k -bufsize 14000 -metadata "
         "title=\"20261211 120000_dome1\" \"/videos/20261211 120000_dome1.mp4\" -y"},
        {"version 4",
         [](auto& o) {
             o.MajorVersion = 4;
             o.TimeoutMS = 5000;
             o.EnableAudio = true;
         },
         "/usr/bin/ffmpeg -stimeout 5000000 -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\" -c:v "
         "copy -c:a aac -ac 1 -ar 44100 -b:a 64k -bufsize 14000 -metadata "
         "title=\"20261211 120000_dome1\" \"/videos/20261211 120000_dome1.mp4\" -y"},
        {"version unknown",
         [](auto& o) {
             o.MajorVersion = -1;
             o.TimeoutMS = 5000;
         },
         "/usr/bin/ffmpeg -timeout 5000000 -loglevel repeat -i \"rtsp://10.0.0.5/?inst=2\"" +
             kRecordingTextsCopy},
    };
    for (const RecordingCommandCase& row : cases) {
        FFmpegRecordingOptions options = RecordingTextsBase();
        row.Change(options);
        EXPECT_EQ(FFmpegRecordingCommand(options), row.Expected) << row.Name;
    }
}

TEST(FFmpegRecordingTexts, QuotesAndBlanksReachFFmpegUnchanged) {
    FFmpegRecordingOptions options = RecordingTextsBase();
    options.Program = QStringLiteral("/opt/my tools/ffmpeg");
    options.StreamAddress = QStringLiteral("rtsp://u:p\"w@10.0.0.5/");
    options.FileName = QStringLiteral("say \"hi\".mp4");
    options.Muxer = QStringLiteral("ts");
    EXPECT_EQ(QProcess::splitCommand(FFmpegRecordingCommand(options)),
              (QStringList{"/opt/my tools/ffmpeg",
                           "-loglevel",
                           "repeat",
                           "-i",
                           "rtsp://u:p\"w@10.0.0.5/",
                           "-c",
                           "copy",
                           "-metadata",
                           "title=say \"hi\"",
                           "-hls_list_size",
                           "0",
                           "-flags",
                           "-global_header+low_delay",
                           "-hls_time",
                           "1",
                           "-hls_flags",
                           "single_file",
                           "-start_number",
                           "1",
                           "/videos/say \"hi\".m3u8",
                           "-y"}));
    EXPECT_EQ(QProcess::splitCommand(FFmpegConversionCommand(QStringLiteral("/opt/my tools/ffmpeg"),
                                                             QStringLiteral("/v/\"a\" b.ts"),
                                                             QStringLiteral("/q/\"a\" b.mp4"))),
              (QStringList{"/opt/my tools/ffmpeg", "-i", "/v/\"a\" b.ts", "-c:", "copy",
                           "/q/\"a\" b.mp4", "-y"}));
    // The log shows the address without its password.
    EXPECT_EQ(
        FFmpegMaskedAddress(QStringLiteral("rtsp://u:p\"w@10.0.0.5/"), QStringLiteral("p\"w")),
        QStringLiteral("rtsp://u:***@10.0.0.5/"));
}

TEST(FFmpegRecordingTexts, FileNamesOfTheTwoMuxers) {
    EXPECT_EQ(FFmpegRecordingFileName(QStringLiteral("a b.mp4"), QStringLiteral("ts")),
              QStringLiteral("a b.m3u8"));
    EXPECT_EQ(FFmpegRecordingFileName(QStringLiteral("a b.mp4"), QStringLiteral("mp4")),
              QStringLiteral("a b.mp4"));
    EXPECT_EQ(FFmpegNameWithExtension(QStringLiteral("dir.x/name"), QStringLiteral(".ts")),
              QStringLiteral("dir.x/name.ts"));
}

// The sixth progress line of this text dates the recording.
const QString kRecordingTextsProgress = QStringLiteral(
    "frame=   64 fps= 10 q=-1.0 size=     256kB time=00:00:06.40 bitrate= 327.7kbits/s speed=1x");

TEST(FFmpegRecordingTexts, TheSixthCountedProgressLineDatesTheFirstFrame) {
    FFmpegOutputReader reader;
    for (int line = 1; line <= 5; ++line) {
        const FFmpegOutputReading reading = reader.Read(kRecordingTextsProgress, 100000, 200);
        EXPECT_EQ(reading.What, FFmpegOutputReading::Progress);
        EXPECT_FALSE(reading.SixthLine) << line;
    }
    const FFmpegOutputReading sixth = reader.Read(kRecordingTextsProgress, 100000, 200);
    EXPECT_TRUE(sixth.SixthLine);
    EXPECT_EQ(sixth.DurationMS, 6400);
    EXPECT_EQ(sixth.StartAtLPMTime, 934000);
    const FFmpegOutputReading seventh = reader.Read(kRecordingTextsProgress, 100000, 200);
    EXPECT_FALSE(seventh.SixthLine);
    EXPECT_FALSE(seventh.StartAtLPMTime);
}

TEST(FFmpegRecordingTexts, ProgressLinesThatDoNotCount) {
    struct Case {
        const char* Name;
        int32_t LPMTime;
        QString Sixth;
        int32_t Counted;
        bool Dated;
    };
    const Case cases[] = {
        {"LPM time 0", 0, kRecordingTextsProgress, 0, false},
        {"time N/A", 100000,
         QStringLiteral("frame=    0 fps=0.0 q=-1.0 size=       0kB time=N/A bitrate=N/A"), 6,
         false},
        {"negative time", 100000,
         QStringLiteral("frame=    0 fps=0.0 q=-1.0 size=       0kB time=-00:00:00.10 bitrate"), 6,
         false},
        {"no time field", 100000, QStringLiteral("frame=    0 fps=0.0"), 5, false},
    };
    for (const Case& row : cases) {
        FFmpegOutputReader reader;
        for (int line = 1; line <= 5; ++line) {
            reader.Read(kRecordingTextsProgress, row.LPMTime, 200);
        }
        const FFmpegOutputReading sixth = reader.Read(row.Sixth, row.LPMTime, 200);
        EXPECT_EQ(sixth.What, FFmpegOutputReading::Progress) << row.Name;
        EXPECT_EQ(sixth.StartAtLPMTime.has_value(), row.Dated) << row.Name;
        EXPECT_EQ(reader.CountedLines(), row.Counted) << row.Name;
        // A start left unknown by the sixth line stays unknown.
        if (row.Counted == 6) {
            EXPECT_FALSE(reader.Read(kRecordingTextsProgress, 100000, 200).StartAtLPMTime)
                << row.Name;
        }
    }
}

TEST(FFmpegRecordingTexts, MissedPacketsAndVersions) {
    FFmpegOutputReader reader;
    const FFmpegOutputReading missed =
        reader.Read(QStringLiteral("[rtsp @ 0x55] RTP: missed 12 packets"), 100000, 0);
    EXPECT_EQ(missed.What, FFmpegOutputReading::MissedPackets);
    EXPECT_EQ(missed.Missed, 12);
    EXPECT_EQ(reader.Read(QStringLiteral("RTP: missed packets"), 100000, 0).Missed, 0);
    // A progress line wins over what else the piece holds.
    EXPECT_EQ(reader.Read(QStringLiteral("RTP: missed 3\nframe= 1 time=N/A"), 100000, 0).What,
              FFmpegOutputReading::Progress);

    struct Case {
        QString Banner;
        QString Text;
        bool Old;
    };
    const Case versions[] = {
        {"ffmpeg version 2.8.17 Copyright (c) 2000-2020", "ffmpeg version 2.8.17", true},
        {"ffmpeg version 4.4.2-0ubuntu0.22.04.1 Copyright (c) 2000-2021",
         "ffmpeg version 4.4.2-0ubuntu0.22.04.1", false},
        {"ffmpeg version n4.4 Copyright (c) 2000-2021", "ffmpeg version n4.4", true},
        {"ffmpeg version 10.0 Copyright (c) 2000-2030", "ffmpeg version 10.0", false},
    };
    for (const Case& row : versions) {
        const FFmpegOutputReading reading = reader.Read("Input #0\n" + row.Banner, 0, 0);
        EXPECT_EQ(reading.What, FFmpegOutputReading::Other);
        ASSERT_TRUE(reading.Version) << row.Banner.toStdString();
        EXPECT_EQ(reading.Version->Text, row.Text);
        EXPECT_EQ(reading.Version->Old, row.Old) << row.Banner.toStdString();
    }
    // ffmpeg writes its notice apart: the version line alone is read too.
    const FFmpegOutputReading alone =
        reader.Read(QStringLiteral("ffmpeg version 5.1.9-0+deb12u1\n  built with gcc 12"), 0, 0);
    ASSERT_TRUE(alone.Version);
    EXPECT_EQ(alone.Version->Text, QStringLiteral("ffmpeg version 5.1.9-0+deb12u1"));
    EXPECT_FALSE(alone.Version->Old);
    EXPECT_FALSE(
        reader.Read(QStringLiteral("built against ffmpeg version 5.1 by hand"), 0, 0).Version);
}

}  // namespace
}  // namespace qel::test
