/*
 * Switches one outlet of a networked power switch over HTTP and reports the outlet's resulting
 * state. SetSwitchState runs a fixed sequence. It sets the credentials and base URL, then reads
 * the overview page without credentials to list the outlets. After checking the login, it sends
 * the switch command, takes the new state from the command's answer and requests the start page.
 * Each page's lines holding "powerstate" are parsed into FPowerSwitches and FPowerSwitchCount,
 * which every parse refills. An exception anywhere in the sequence ends as swrNone.
 */
#include "measurement/drivers/power_switch.h"

#include "platform/exception.h"
#include "platform/numbers.h"

namespace {

QEL_DECLARE_EXCEPTION(EPowerSwitchRequest, Exception);

// Timeout for the authenticated requests made through FidHttp. The overview read uses the two page
// timeouts below.
constexpr int kSwitchResponseTimeoutMs = 1000;
constexpr int kPageConnectTimeoutMs = 1000;
constexpr int kPageResponseTimeoutMs = 5000;

const QString kPowerStateMarker = QStringLiteral("powerstate");
// The characters cut from a "powerstate" line besides those before the marker.
constexpr qsizetype kPowerStateCut = 21;

}  // namespace

TqelExpertPowerControl::TqelExpertPowerControl() : FUsername(QStringLiteral("admin")) {
    FidHttp.FollowRedirects = true;
    FidHttp.ResponseTimeoutMs = kSwitchResponseTimeoutMs;
}

TqelSwitchResult TqelExpertPowerControl::SwitchOn() {
    return SetSwitchState(true);
}

TqelSwitchResult TqelExpertPowerControl::SwitchOff() {
    return SetSwitchState(false);
}

QString TqelExpertPowerControl::BaseUrl(const QString& aHostname) {
    QString url = QStringLiteral("http://") + aHostname;
    if (!aHostname.contains(u':'))
        url += QStringLiteral(":80");
    return url + u'/';
}

TqelSwitchResult TqelExpertPowerControl::SetSwitchState(bool aOn) {
    try {
        PrepareRequest();
        bool answered = false;
        // No completed answer means the host was not reached. A completed page without any outlet
        // line is taken as some other kind of host.
        if (!ReadOverview(answered))
            return answered ? swrHostIsNotPowerSwitch : swrHostNotFound;
        if (!CheckLogin())
            return swrLoginError;
        // Outlets count from 1, and FPowerSwitchCount here comes from the overview page.
        if (FPowerSwitchCount < FPortNumber)
            return swrPortNotFound;
        // Outlet 0 (or below) names no outlet: no command goes out for it.
        if (FPortNumber < 1)
            return swrNone;
        SendSwitchCommand(aOn);
        // The command's answer may list fewer outlets than the overview did.
        if (FPortNumber > static_cast<int32_t>(FPowerSwitches.size()))
            return swrNone;
        // State 0 is off and 1 is on. An unparsable state (-1) or any other value gives swrNone.
        const int32_t state = FPowerSwitches[FPortNumber - 1].State;
        // Requested after the state is taken. A failure here still throws and turns the result
        // into swrNone.
        OpenStartPage();
        if (state == 0)
            return swrPowerOff;
        if (state == 1)
            return swrPowerOn;
        return swrNone;
    } catch (...) {
        return swrNone;
    }
}

void TqelExpertPowerControl::PrepareRequest() {
    // Basic credentials go with every request: the switch sends no challenge to answer.
    const QByteArray credentials = (FUsername + u':' + FPassword).toUtf8().toBase64();
    // Replaces the whole header list in FidHttp, so this is the only header sent.
    FidHttp.Headers = {QStringLiteral("Authorization: Basic ") + QString::fromLatin1(credentials)};
    FFullUrl = BaseUrl(FHostname);
    FPowerSwitches.clear();
    FPowerSwitchCount = 0;
}

bool TqelExpertPowerControl::ReadOverview(bool& aAnswered) {
    // Sent without credentials through HttpGetText, with the page timeouts. It also fills the
    // outlet list.
    return ParsePowerStates(HttpGetText(FFullUrl + QStringLiteral("ov.html"), &aAnswered));
}

bool TqelExpertPowerControl::CheckLogin() {
    // With one outlet and FUseOVhtml off, the login is checked on switch.html; otherwise on
    // ov.html.
    const bool singleOutletPage = FPowerSwitchCount == 1 && !FUseOVhtml;
    const qel::HttpResult answer = AuthenticatedGet(
        FFullUrl + (singleOutletPage ? QStringLiteral("switch.html") : QStringLiteral("ov.html")));
    // 401 and 403 mean a login error. Other failed answers throw from AnswerText.
    if (answer.Completed && (answer.StatusCode == 401 || answer.StatusCode == 403))
        return false;
    const QString page = AnswerText(answer);
    // An empty page, or one containing "blocked", also counts as a failed login.
    return !page.isEmpty() && !page.contains(QStringLiteral("blocked"));
}

void TqelExpertPowerControl::SendSwitchCommand(bool aOn) {
    // Example: port 2, on, with FUseOVhtml set gives "ov.html?cmd=1&p=2&s=1" after the base URL.
    const QString url = FFullUrl + (FUseOVhtml ? QStringLiteral("ov") : QStringLiteral("switch")) +
                        QStringLiteral(".html?cmd=1&p=") + QString::number(FPortNumber) +
                        (aOn ? QStringLiteral("&s=1") : QStringLiteral("&s=0"));
    // The answer's outlet lines replace FPowerSwitches and FPowerSwitchCount.
    ParsePowerStates(AnswerText(AuthenticatedGet(url)));
}

void TqelExpertPowerControl::OpenStartPage() {
    // The body is discarded, but a failed answer still throws.
    AnswerText(AuthenticatedGet(FFullUrl));
}

QString TqelExpertPowerControl::HttpGetText(const QString& aURL, bool* aAnswered) {
    qel::HttpRequestSettings request;
    request.URL = aURL;
    request.FollowRedirects = true;
    request.ConnectTimeoutMs = kPageConnectTimeoutMs;
    request.ResponseTimeoutMs = kPageResponseTimeoutMs;
    const qel::HttpResult answer = qel::PerformHttpRequest(request);
    // Completed is reported even for an error status, and the body of any completed answer is
    // decoded.
    if (aAnswered)
        *aAnswered = answer.Completed;
    return answer.Completed ? qel::HttpBodyText(answer.Body, answer.ContentType) : QString();
}

qel::HttpResult TqelExpertPowerControl::AuthenticatedGet(const QString& aURL) const {
    // Copies FidHttp, so its credentials, redirect setting and timeout go along while the stored
    // settings stay unchanged.
    qel::HttpRequestSettings request = FidHttp;
    request.URL = aURL;
    return qel::PerformHttpRequest(request);
}

QString TqelExpertPowerControl::AnswerText(const qel::HttpResult& anAnswer) {
    // A failed transfer or an HTTP status of 400 or above throws, which SetSwitchState turns into
    // swrNone.
    if (!anAnswer.Completed)
        throw EPowerSwitchRequest(anAnswer.ErrorMessage);
    if (anAnswer.StatusCode >= 400)
        throw EPowerSwitchRequest(QString::fromLatin1(anAnswer.StatusLine));
    return qel::HttpBodyText(anAnswer.Body, anAnswer.ContentType);
}

bool TqelExpertPowerControl::ParsePowerStates(const QString& aPage) {
    const bool found = ParsePowerStates(aPage, FPowerSwitches);
    // The count always follows the last parse, even an empty one.
    FPowerSwitchCount = static_cast<int32_t>(FPowerSwitches.size());
    return found;
}

bool TqelExpertPowerControl::ParsePowerStates(const QString& aPage, TqelPowerSwitches& aSwitches) {
    aSwitches.clear();
    // Split at LF, with a trailing CR removed, so CRLF pages parse too.
    for (QStringView line : QStringView(aPage).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype marker = line.indexOf(kPowerStateMarker);
        if (marker < 0)
            continue;
        const qsizetype cut = marker + kPowerStateCut;
        // A line too short to reach past the cut is skipped.
        if (line.size() < cut)
            continue;
        // Within the rest, the text before the first comma is stored first, and what follows it,
        // minus the last two characters, is the state. For example, "abc,1')" has length 7 and its
        // comma at 3, so the state length is 7 - 2 - 4 = 1, giving "1".
        const QStringView rest = line.mid(cut);
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0)
            continue;
        // The state runs up to the line's last two characters (its closing marks).
        const qsizetype stateLength = qMax<qsizetype>(0, rest.size() - 2 - (comma + 1));
        const QString stateText = rest.mid(comma + 1, stateLength).toString();
        aSwitches.push_back(
            {rest.left(comma).toString(), qel::TryStrToInt(stateText).value_or(-1)});
    }
    // True when at least one outlet line was found.
    return !aSwitches.empty();
}
