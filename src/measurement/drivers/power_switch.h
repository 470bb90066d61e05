#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/net/http_helpers.h"

enum TqelSwitchResult : uint8_t {
    swrNone,
    swrPowerOn,
    swrPowerOff,
    swrHostNotFound,
    swrPortNotFound,
    swrLoginError,
    swrHostIsNotPowerSwitch
};

// One outlet as the switch's page lists it: State 1 on, 0 off, -1 when the page's text is no
// number.
struct TqelPowerSwitch {
    QString Name;
    int32_t State = -1;
};
using TqelPowerSwitches = std::vector<TqelPowerSwitch>;

// Switches one outlet of a networked power switch over its HTTP pages and reports the state
// the switch shows afterwards. The calls block for the HTTP round trips (seconds at worst), so
// users call them from a pool task or accept the wait.
//
// Threads: any thread may use an object; it owns no Qt object and is not shared between
// threads.
class TqelExpertPowerControl {
public:
    TqelExpertPowerControl();

    // Never raise: every failure ends in a result.
    TqelSwitchResult SwitchOn();
    TqelSwitchResult SwitchOff();

    QString UserName() const { return FUsername; }
    void setUserName(const QString& aValue) { FUsername = aValue; }
    QString Password() const { return FPassword; }
    void setPassword(const QString& aValue) { FPassword = aValue; }
    QString Hostname() const { return FHostname; }
    void setHostname(const QString& aValue) { FHostname = aValue; }
    int32_t PortNumber() const { return FPortNumber; }
    void setPortNumber(int32_t aValue) { FPortNumber = aValue; }
    bool UseOVhtml() const { return FUseOVhtml; }
    void setUseOVhtml(bool aValue) { FUseOVhtml = aValue; }

    // The outlets of the last page read.
    const TqelPowerSwitches& PowerSwitches() const { return FPowerSwitches; }

    // "http://" + host + ":80" unless the host names its own port, + "/".
    static QString BaseUrl(const QString& aHostname);
    // The outlets of a page's "powerstate" lines, in page order; true when there is one.
    static bool ParsePowerStates(const QString& aPage, TqelPowerSwitches& aSwitches);

private:
    TqelSwitchResult SetSwitchState(bool aOn);
    void PrepareRequest();
    // False when the overview lists no outlet; aAnswered says whether the host answered.
    bool ReadOverview(bool& aAnswered);
    bool CheckLogin();
    void SendSwitchCommand(bool aOn);
    void OpenStartPage();
    // A GET without credentials; any failure gives an empty text.
    static QString HttpGetText(const QString& aURL, bool* aAnswered = nullptr);
    qel::HttpResult AuthenticatedGet(const QString& aURL) const;
    // The answer's body; raises for a request that failed or has an error status.
    static QString AnswerText(const qel::HttpResult& anAnswer);
    bool ParsePowerStates(const QString& aPage);

    // The settings of every authenticated request (the URL is set per request).
    qel::HttpRequestSettings FidHttp;
    TqelPowerSwitches FPowerSwitches;
    int32_t FPowerSwitchCount = 0;
    QString FFullUrl;
    QString FUsername;
    QString FPassword;
    int32_t FPortNumber = 0;
    QString FHostname;
    bool FUseOVhtml = false;
};
