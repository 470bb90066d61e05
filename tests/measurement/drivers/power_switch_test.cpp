/*
 * Checks TqelExpertPowerControl, a client that switches one outlet of a networked power switch
 * over HTTP, against FakePowerSwitch, which records every request it gets and can be set to fail
 * in one way through a Fault. Each switching test builds a client with SwitchClient and calls
 * SwitchOn or SwitchOff. It then checks the returned TqelSwitchResult, the outlet state, the
 * commands and the request targets and headers the fake saw. The BaseUrl and ParsePowerStates
 * tests call those static functions directly, with no network.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "fakes/fake_power_switch.h"
#include "measurement/drivers/power_switch.h"

namespace {

using qel::test::FakePowerSwitch;
using Fault = FakePowerSwitch::Fault;

// The outlet number goes into setPortNumber and the user is always "User", the name every fake
// here is given, so a case changes only the password to match or miss the fake's.
TqelExpertPowerControl SwitchClient(const QString& aHost, int32_t anOutlet,
                                    const QString& aPassword = QStringLiteral("secret")) {
    TqelExpertPowerControl client;
    client.setHostname(aHost);
    client.setPortNumber(anOutlet);
    client.setUserName(QStringLiteral("User"));
    client.setPassword(aPassword);
    return client;
}

// A host given without a port gets :80, and one with its own port keeps it; a fresh client starts
// as user admin with an empty password and outlet 0.
TEST(PowerSwitchTest, TheBaseUrlGetsPort80UnlessTheHostNamesOne) {
    EXPECT_EQ(TqelExpertPowerControl::BaseUrl(QStringLiteral("10.0.0.5")), "http://10.0.0.5:80/");
    EXPECT_EQ(TqelExpertPowerControl::BaseUrl(QStringLiteral("10.0.0.5:8080")),
              "http://10.0.0.5:8080/");
    TqelExpertPowerControl fresh;
    EXPECT_EQ(fresh.UserName(), "admin");
    EXPECT_EQ(fresh.Password(), "");
    EXPECT_EQ(fresh.PortNumber(), 0);
}

// The pages each road asks for, and the credentials on every authenticated request.
TEST(PowerSwitchTest, PagesFollowTheOutletCountAndThePageChoice) {
    // Each case fixes the four requests in order: an /ov.html read, the page read for the outlet
    // list, the command with p = outlet and s = 1 for on or 0 for off, and "/". With one outlet
    // the list and command use /switch.html, or /ov.html when useOV is set; with two outlets the
    // list comes from /ov.html but the command still goes to /switch.html.
    struct Case {
        const char* name;
        int outlets;
        bool useOV;
        int32_t outlet;
        bool on;
        QString password;
        QList<QByteArray> targets;
    };
    const std::vector<Case> cases = {
        {"one outlet",
         1,
         false,
         1,
         false,
         QStringLiteral("secret"),
         {"/ov.html", "/switch.html", "/switch.html?cmd=1&p=1&s=0", "/"}},
        {"one outlet through ov.html",
         1,
         true,
         1,
         false,
         QStringLiteral("secret"),
         {"/ov.html", "/ov.html", "/ov.html?cmd=1&p=1&s=0", "/"}},
        {"two outlets",
         2,
         false,
         2,
         true,
         QStringLiteral("secret"),
         {"/ov.html", "/ov.html", "/switch.html?cmd=1&p=2&s=1", "/"}},
        {"empty password",
         2,
         false,
         1,
         true,
         QString(),
         {"/ov.html", "/ov.html", "/switch.html?cmd=1&p=1&s=1", "/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePowerSwitch fake(c.outlets);
        fake.setCredentials(QStringLiteral("User"), c.password);
        TqelExpertPowerControl client = SwitchClient(fake.host(), c.outlet, c.password);
        client.setUseOVhtml(c.useOV);
        EXPECT_EQ(c.on ? client.SwitchOn() : client.SwitchOff(), c.on ? swrPowerOn : swrPowerOff);
        EXPECT_EQ(fake.outletState(c.outlet), c.on ? 1 : 0);

        const QList<qel::test::RecordedHttpRequest> requests = fake.requests();
        QList<QByteArray> targets;
        for (const auto& request : requests)
            targets << request.target();
        EXPECT_EQ(targets, c.targets);
        // The Basic value is Base64 of "User:" plus the password, so the empty-password case
        // expects Base64 of "User:" alone.
        const QByteArray credentials =
            "Basic " + (QStringLiteral("User:") + c.password).toUtf8().toBase64();
        // ASSERT, so the header loop never indexes past a short list; only the first request goes
        // without credentials, and every later one carries the same value.
        ASSERT_EQ(requests.size(), 4);
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
        for (qsizetype i = 1; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].header("Authorization"), credentials) << i;
    }
}

// Every case runs on a two-outlet fake that accepts User/secret, with outlet 2 already on.
// commandSent tells whether the switch command reached the fake: login failures, a missing outlet,
// outlet 0 and a page without outlets stop before it, while a bad state, a shrinking outlet list,
// an ignored command and an unanswered one fail after it. The ignored command shows the result
// follows the state read back: swrPowerOff after an On.
TEST(PowerSwitchTest, EveryFailureEndsInItsResult) {
    struct Case {
        const char* name;
        Fault fault;
        int32_t outlet;
        bool on;
        TqelSwitchResult expected;
        QString password = QStringLiteral("secret");
        bool commandSent = true;
    };
    const std::vector<Case> cases = {
        {"on", Fault::None, 1, true, swrPowerOn},
        {"off", Fault::None, 2, false, swrPowerOff},
        {"blocked", Fault::Blocked, 1, true, swrLoginError, QStringLiteral("secret"), false},
        {"empty page", Fault::EmptyPage, 1, true, swrLoginError, QStringLiteral("secret"), false},
        {"wrong credentials", Fault::None, 1, true, swrLoginError, QStringLiteral("wrong"), false},
        {"outlet 3 of 2", Fault::None, 3, true, swrPortNotFound, QStringLiteral("secret"), false},
        {"outlet 0", Fault::None, 0, true, swrNone, QStringLiteral("secret"), false},
        {"state x", Fault::StateNotANumber, 1, true, swrNone},
        {"fewer outlets after the command", Fault::FewerOutletsAfterCommand, 2, true, swrNone},
        {"ignored command", Fault::IgnoresCommand, 1, true, swrPowerOff},
        {"page without outlets", Fault::NoOutlets, 1, true, swrHostIsNotPowerSwitch,
         QStringLiteral("secret"), false},
        {"command never answered", Fault::NoAnswerToCommand, 1, true, swrNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePowerSwitch fake(2);
        fake.setCredentials(QStringLiteral("User"), QStringLiteral("secret"));
        fake.setOutletState(2, 1);
        fake.setFault(c.fault);
        TqelExpertPowerControl client = SwitchClient(fake.host(), c.outlet, c.password);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(c.on ? client.SwitchOn() : client.SwitchOff(), c.expected);
        // Well within the overview's 5 s and the switch's 1 s time-outs, with room for a slow
        // machine.
        EXPECT_LT(elapsed.elapsed(), 10000);
        EXPECT_EQ(fake.commands().size(), c.commandSent ? 1 : 0);
    }
}

// closedPort names a port with no listener, so the connection is refused: the result is
// swrHostNotFound and no outlet list is kept.
TEST(PowerSwitchTest, AHostThatRefusesTheConnectionIsNotFound) {
    TqelExpertPowerControl client = SwitchClient(
        QStringLiteral("127.0.0.1:%1").arg(qel::test::FakeHttpServer::closedPort()), 1);
    EXPECT_EQ(client.SwitchOn(), swrHostNotFound);
    EXPECT_TRUE(client.PowerSwitches().empty());
}

// ParsePowerStates reads powerstate[..] = new(Name,State) lines; the name is the text between
// "new(" and the comma, and a state that is missing or no number reads -1. The match need not
// start the line, since xpowerstate still counts; a line without a comma or cut short gives
// nothing; a comma at the very end leaves "Hub);" as the name.
TEST(PowerSwitchTest, PowerStateLinesGiveNameAndState) {
    struct Case {
        const char* name;
        QString page;
        std::vector<std::pair<QString, int32_t>> outlets;
    };
    const std::vector<Case> cases = {
        {"two outlets in page order",
         "<script>\r\n    powerstate[01] = new(Hub,1);\r\n<br>\r\n"
         "xpowerstate[02] = new(Camera 2,0);\n",
         {{"Hub", 1}, {"Camera 2", 0}}},
        {"a line without a comma", "    powerstate[01] = new(Hub 1);\r\n", {}},
        {"a line cut short", "    powerstate[01] = ne\r\n    powerstate[01] = new(", {}},
        {"a state of -1", "powerstate[01] = new(Hub,-1);", {{"Hub", -1}}},
        {"a state that is no number", "powerstate[01] = new(Hub,on);", {{"Hub", -1}}},
        {"the comma among the last two", "powerstate[01] = new(Hub);,", {{"Hub);", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a list holding "old" shows the list is replaced, not added to, and is
        // emptied even when the parse returns false.
        TqelPowerSwitches switches = {{QStringLiteral("old"), 1}};
        EXPECT_EQ(TqelExpertPowerControl::ParsePowerStates(c.page, switches), !c.outlets.empty());
        std::vector<std::pair<QString, int32_t>> outlets;
        for (const TqelPowerSwitch& each : switches)
            outlets.emplace_back(each.Name, each.State);
        EXPECT_EQ(outlets, c.outlets);
    }
}

}  // namespace
