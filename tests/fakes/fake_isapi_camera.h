#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <mutex>

#include "fakes/fake_http_server.h"

namespace qel::test {

// A Hikvision camera's HTTP interface on 127.0.0.1: it wants "Authorization: Basic" with the
// configured credentials on every request and answers its "Document Error: Unauthorized" page
// otherwise; it serves the PTZ status from settable values and the two configuration documents,
// accepts every PUT (the server records all requests) and, when told, misbehaves.
// The values are guarded by FLock: tests set them on the main thread, the server reads them on
// its own.
class FakeIsapiCamera {
public:
    enum class Fault {
        None,
        Silent,       // keeps the connection open and says nothing
        Late,         // answers after the set delay
        Garbage,      // answers bytes that are no HTTP and closes
        WithoutTags,  // answers documents without the expected tags
        Close,        // closes the connection without a word
    };

    explicit FakeIsapiCamera(QByteArray aUserName = "admin", QByteArray aPassword = "12345");

    // "127.0.0.1:<port>", the camera's IPAddress setting.
    QString address() const;
    FakeHttpServer& server() { return FServer; }

    void setStatus(int anElevation, int anAzimuth, int anAbsoluteZoom);
    // The document texts: "true"/"false", "low"/"medium"/"high", "selfadaptive", "compatible"...
    void setConfiguration(QByteArray aProportionalPan, QByteArray aKeyboardControlSpeed,
                          QByteArray aManualControlSpeed);
    void setFault(Fault aFault, int aDelayMs = 0);

    QList<RecordedHttpRequest> requests() const { return FServer.requests(); }
    // The bodies of the PUTs to that path ("/PTZCtrl/channels/1/continuous").
    QList<QByteArray> putBodies(const QByteArray& aPath) const;

    static QByteArray UnauthorizedPage();

private:
    FakeHttpResponse Answer(const RecordedHttpRequest& aRequest);

    FakeHttpServer FServer;
    const QByteArray FAuthorization;
    mutable std::mutex FLock;
    int FElevation = 0;
    int FAzimuth = 0;
    int FAbsoluteZoom = 10;
    QByteArray FProportionalPan = "true";
    QByteArray FKeyboardControlSpeed = "medium";
    QByteArray FManualControlSpeed = "selfadaptive";
    Fault FFault = Fault::None;
    int FDelayMs = 0;
};

}  // namespace qel::test
