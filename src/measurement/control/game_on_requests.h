#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/date_time.h"

namespace qel {

// The calls to the Game On recording service: HTTP GETs under the host's "/php/". Any thread.

// The service's answer as text, or why there is none.
struct GameOnAnswer {
    bool Ok = false;
    QString Text;
    // The client's message, or the status line of an error status.
    QString Error;
};

// One GET with the recorder's time-outs (connection 100 ms, response 1000 ms) and a client of
// its own. Never raises.
GameOnAnswer GameOnGet(const QString& anURL);
// The longest a GameOnGet takes: both time-outs together.
inline constexpr int kGameOnCallLimitMS = 1100;

// The recording id in an answer: the text without surrounding blanks and line breaks.
QString GameOnRecordingID(const QString& anAnswer);

// The addresses. Names and recording ids are percent-encoded.
QString GameOnStartURL(const QString& aHost, TDateTime aStartTime, const QString& aFieldName,
                       const QStringList& aRoamingFieldNames);
QString GameOnOffsetURL(const QString& aHost, const QString& aRecordingID, int32_t anOffsetInMS);
QString GameOnStopURL(const QString& aHost, const QString& aRecordingID);
QString GameOnVideoURL(const QString& aHost, const QString& aRecordingID, const QString& aGameOnID);
// A segment of the live feed's sensor data: its number (from 0) with seven digits, "0000012".
QString GameOnSegmentText(int32_t aSegment);
// The live feed's posts: one segment of sensor data and the recording's exercise list.
QString GameOnSensorDataURL(const QString& aHost, const QString& aRecordingID, int32_t aSegment);
QString GameOnExercisesURL(const QString& aHost, const QString& aRecordingID);

}  // namespace qel
