#pragma once

#include "measurement/control/recorder_feeds.h"

namespace qel {

// The feeds the program's recorder starts, each made with the server settings of the moment
// the recording starts.
RecorderFeeds ProgramRecorderFeeds();

}  // namespace qel
