/*
 * Builds the query URLs of the GameOn host's recording endpoints and performs GET requests against
 * them. GameOnGet turns a request into a GameOnAnswer: an error text on transport failure or HTTP
 * status, the decoded body otherwise. Every value taken from outside is percent-encoded with
 * Encoded before it enters a query.
 */
#include "measurement/control/game_on_requests.h"

#include <QUrl>

#include "foundation/net/http_helpers.h"

namespace qel {

namespace {

constexpr int kConnectTimeoutMS = 100;
constexpr int kResponseTimeoutMS = 1000;
// Keeps the connect and response timeouts together equal to the call limit the callers plan with,
// 100 plus 1000 ms.
static_assert(kConnectTimeoutMS + kResponseTimeoutMS == kGameOnCallLimitMS);

// Every character but the unreserved ones is encoded, so a name cannot break the query.
QString Encoded(const QString& aText) {
    // For example "A&B C" becomes "A%26B%20C".
    return QString::fromLatin1(QUrl::toPercentEncoding(aText));
}

}  // namespace

GameOnAnswer GameOnGet(const QString& anURL) {
    HttpRequestSettings settings;
    settings.URL = anURL;
    settings.ConnectTimeoutMs = kConnectTimeoutMS;
    settings.ResponseTimeoutMs = kResponseTimeoutMS;
    const HttpResult result = PerformHttpRequest(settings);
    GameOnAnswer answer;
    // Three outcomes: no completed exchange gives the transport's message, a status of 400 or more
    // gives the status line, and any lower status counts as success with the body decoded by its
    // content type.
    if (!result.Completed) {
        answer.Error = result.ErrorMessage;
    } else if (result.StatusCode >= 400) {
        answer.Error = QString::fromLatin1(result.StatusLine);
    } else {
        answer.Ok = true;
        answer.Text = HttpBodyText(result.Body, result.ContentType);
    }
    return answer;
}

QString GameOnRecordingID(const QString& anAnswer) {
    // Drops surrounding whitespace, so an answer of "123\n" gives "123".
    return anAnswer.trimmed();
}

QString GameOnStartURL(const QString& aHost, TDateTime aStartTime, const QString& aFieldName,
                       const QStringList& aRoamingFieldNames) {
    QString url = aHost + QStringLiteral("/php/start-recording-by-qelvani.php?timestart=") +
                  FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), aStartTime) +
                  QStringLiteral("&field=") + Encoded(aFieldName);
    // Each roaming field adds its own repeated roaming parameter, in list order.
    for (const QString& roaming : aRoamingFieldNames) {
        url += QStringLiteral("&roaming=") + Encoded(roaming);
    }
    return url;
}

QString GameOnOffsetURL(const QString& aHost, const QString& aRecordingID, int32_t anOffsetInMS) {
    return aHost + QStringLiteral("/php/start-sensor-acquisition-by-qelvani.php?recording_id=") +
           Encoded(aRecordingID) + QStringLiteral("&offset=") + QString::number(anOffsetInMS);
}

QString GameOnStopURL(const QString& aHost, const QString& aRecordingID) {
    return aHost + QStringLiteral("/php/stop-recording-by-qelvani.php?recording_id=") +
           Encoded(aRecordingID);
}

QString GameOnVideoURL(const QString& aHost, const QString& aRecordingID,
                       const QString& aGameOnID) {
    return aHost + QStringLiteral("/php/qelvani-get-mp4.php?filename=/data/") +
           Encoded(aRecordingID) + u'/' + aGameOnID + QStringLiteral(".mp4");
}

QString GameOnSegmentText(int32_t aSegment) {
    // Zero-padded to seven digits, so segment 42 becomes "0000042".
    return QStringLiteral("%1").arg(aSegment, 7, 10, QLatin1Char('0'));
}

QString GameOnSensorDataURL(const QString& aHost, const QString& aRecordingID, int32_t aSegment) {
    return aHost + QStringLiteral("/php/sensor-data-qelvani.php?recording_id=") +
           Encoded(aRecordingID) + QStringLiteral("&segment=") + GameOnSegmentText(aSegment);
}

QString GameOnExercisesURL(const QString& aHost, const QString& aRecordingID) {
    return aHost + QStringLiteral("/php/post-exercises-by-qelvani.php?recording_id=") +
           Encoded(aRecordingID);
}

}  // namespace qel
