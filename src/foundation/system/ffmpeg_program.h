#pragma once

#include <QString>

namespace qel {

// The ffmpeg the program runs: "ffmpeg" in the executable's folder when it is there, else the
// one found on the PATH; empty when there is none.
QString FFmpegProgram();

// The major version in a banner or version text, the number that directly follows the first
// "ffmpeg version "; -1 when there is none (a build named by letters).
int FFmpegVersionMajor(const QString& aText);

// The major version of FFmpegProgram, asked once per process ("-version") in a pool task.
// StartFFmpegVersionQuery starts the task (later calls do nothing); FFmpegMajorVersion starts it
// when needed, and its first call waits at most aWaitMs for the answer (later calls take what is
// there). -1 while unknown (no answer yet, no ffmpeg, a banner without a number). Any thread.
void StartFFmpegVersionQuery();
int FFmpegMajorVersion(int aWaitMs);

}  // namespace qel
