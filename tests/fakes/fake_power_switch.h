#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "fakes/fake_http_server.h"

namespace qel::test {

// A networked power switch on 127.0.0.1: its pages "ov.html" and "switch.html" list one
// "powerstate" line per outlet ("    powerstate[01] = new(Name,1);"), "?cmd=1&p=<n>&s=<0|1>"
// switches outlet n, and "/" is the start page. The overview answers without credentials;
// everything else wants "Authorization: Basic" with the set user and password (401 otherwise),
// as does any request that brings credentials. On request it fails in one of the ways below.
// The HTTP server's thread answers; mutex_ guards the outlets and the settings.
class FakePowerSwitch {
public:
    enum class Fault : uint8_t {
        None,
        Blocked,                   // the authenticated pages say "blocked"
        EmptyPage,                 // the authenticated pages are empty
        NoOutlets,                 // no page lists an outlet
        FewerOutletsAfterCommand,  // the command's answer leaves out the last outlet
        StateNotANumber,           // every state reads "x"
        IgnoresCommand,            // the command changes nothing
        NoAnswerToCommand,         // the command's answer never comes
    };

    // Outlets "Outlet 1" .. "Outlet n", all off.
    explicit FakePowerSwitch(int anOutletCount = 2);

    // "127.0.0.1:<port>", as the settings name the switch.
    QString host() const;
    void setCredentials(const QString& aUser, const QString& aPassword);
    void setFault(Fault aFault);
    void setOutletState(int anOutlet, int aState);
    // The overview without credentials answers this late.
    void setOverviewDelay(int aMilliseconds);
    int outletState(int anOutlet) const;

    FakeHttpServer& server() { return server_; }
    QList<RecordedHttpRequest> requests() const { return server_.requests(); }
    // The targets of the switch commands received, in order.
    QList<QByteArray> commands() const;

private:
    FakeHttpResponse answer(const RecordedHttpRequest& aRequest);
    QByteArray page() const;

    mutable std::mutex mutex_;
    std::vector<int> states_;
    QString user_ = QStringLiteral("User");
    QString password_;
    Fault fault_ = Fault::None;
    int overviewDelay_ = 0;
    FakeHttpServer server_;
};

}  // namespace qel::test
