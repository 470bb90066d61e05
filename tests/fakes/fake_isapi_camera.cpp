/*
 * Plays a camera's ISAPI HTTP interface for tests. The constructor makes Answer the fake HTTP
 * server's handler, so Answer replies to every request the server receives, while holding FLock.
 * setStatus, setConfiguration and setFault take the same lock to change what Answer serves. After
 * a run, putBodies reads the PUT bodies the server recorded. Answer applies the connection-level
 * faults first, then checks the Basic authorization, and then picks an XML document by method and
 * path.
 */
#include "fakes/fake_isapi_camera.h"

namespace qel::test {

namespace {

FakeHttpResponse IsapiXml(QByteArray aBody) {
    FakeHttpResponse response;
    response.headers = {"Content-Type: application/xml; charset=\"UTF-8\""};
    // The XML declaration and a CRLF go in front of aBody, so every document starts with the same
    // first line whatever aBody holds.
    response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + aBody;
    return response;
}

FakeHttpResponse IsapiResponseStatus() {
    // The same fixed status document (statusCode 1, empty requestURL) answers every accepted
    // non-GET request and the home-position goto. Nothing in it depends on the request.
    return IsapiXml(
        "<ResponseStatus version=\"2.0\">\r\n<requestURL></requestURL>\r\n"
        "<statusCode>1</statusCode>\r\n<statusString>OK</statusString>\r\n</ResponseStatus>\r\n");
}

}  // namespace

FakeIsapiCamera::FakeIsapiCamera(QByteArray aUserName, QByteArray aPassword)
    : FAuthorization("Basic " + (aUserName + ':' + aPassword).toBase64()) {
    // The server hands every received request to Answer, and whatever Answer returns is the reply.
    FServer.setHandler([this](const RecordedHttpRequest& aRequest) { return Answer(aRequest); });
}

QString FakeIsapiCamera::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(FServer.port());
}

void FakeIsapiCamera::setStatus(int anElevation, int anAzimuth, int anAbsoluteZoom) {
    std::lock_guard lock(FLock);
    FElevation = anElevation;
    FAzimuth = anAzimuth;
    FAbsoluteZoom = anAbsoluteZoom;
}

void FakeIsapiCamera::setConfiguration(QByteArray aProportionalPan,
                                       QByteArray aKeyboardControlSpeed,
                                       QByteArray aManualControlSpeed) {
    std::lock_guard lock(FLock);
    FProportionalPan = std::move(aProportionalPan);
    FKeyboardControlSpeed = std::move(aKeyboardControlSpeed);
    FManualControlSpeed = std::move(aManualControlSpeed);
}

// aDelayMs is used only when the fault is Late; Answer reads it nowhere else.
void FakeIsapiCamera::setFault(Fault aFault, int aDelayMs) {
    std::lock_guard lock(FLock);
    FFault = aFault;
    FDelayMs = aDelayMs;
}

// Keeps the recorded order and compares request.path() exactly. An empty list means no PUT to that
// path was recorded.
QList<QByteArray> FakeIsapiCamera::putBodies(const QByteArray& aPath) const {
    QList<QByteArray> bodies;
    for (const RecordedHttpRequest& request : requests()) {
        if (request.requestLine.startsWith("PUT ") && request.path() == aPath) {
            bodies << request.body;
        }
    }
    return bodies;
}

QByteArray FakeIsapiCamera::UnauthorizedPage() {
    return "<!DOCTYPE html>\r\n<html><head><title>Document Error: Unauthorized</title></head>\r\n"
           "<body><h2>Access Error: 401 -- Unauthorized</h2>\r\n"
           "<p>Authentication Error</p></body></html>\r\n";
}

FakeHttpResponse FakeIsapiCamera::Answer(const RecordedHttpRequest& aRequest) {
    // The lock is held for the whole answer, so a setter called meanwhile takes effect either
    // fully before or fully after this reply.
    std::lock_guard lock(FLock);
    FakeHttpResponse response;
    // Silent, Garbage and Close are decided before the authorization check, so they hit every
    // request, with or without credentials. Garbage answers bytes that are not an HTTP response.
    switch (FFault) {
        case Fault::Silent:
            response.neverAnswer = true;
            return response;
        case Fault::Garbage:
            response.raw = "\x16\x03\x01 not a camera\r\n\r\n";
            return response;
        case Fault::Close:
            response.closeConnection = true;
            return response;
        // None, Late and WithoutTags fall through to the normal handling below.
        default:
            break;
    }
    // The whole header value is compared byte for byte, so a different scheme spelling or extra
    // spaces also earn the 401 page.
    if (aRequest.header("Authorization") != FAuthorization) {
        response.status = 401;
        response.reason = "Unauthorized";
        response.headers = {"Content-Type: text/html"};
        response.body = UnauthorizedPage();
        return response;
    }
    // WithoutTags keeps each document's root element but leaves out the value tags inside it.
    const bool bare = FFault == Fault::WithoutTags;
    const QByteArray path = aRequest.path();
    const bool isGet = aRequest.requestLine.startsWith("GET ");
    // Any method other than GET gets the status document whatever the path, so PUTs to unknown
    // paths succeed as well.
    if (!isGet) {
        response = IsapiResponseStatus();
    } else if (path == "/PTZCtrl/channels/1/status") {
        // For example, setStatus(45, 90, 20) yields elevation 45, azimuth 90 and absoluteZoom 20
        // inside AbsoluteHigh.
        response =
            IsapiXml(bare ? QByteArray("<PTZStatus version=\"2.0\">\r\n</PTZStatus>\r\n")
                          : "<PTZStatus version=\"2.0\">\r\n<AbsoluteHigh>\r\n<elevation>" +
                                QByteArray::number(FElevation) + "</elevation>\r\n<azimuth>" +
                                QByteArray::number(FAzimuth) + "</azimuth>\r\n<absoluteZoom>" +
                                QByteArray::number(FAbsoluteZoom) +
                                "</absoluteZoom>\r\n</AbsoluteHigh>\r\n</PTZStatus>\r\n");
    } else if (path == "/ISAPI/Image/channels/1/proportionalpan") {
        response = IsapiXml(bare ? QByteArray("<proportionalpan version=\"2.0\"/>\r\n")
                                 : "<proportionalpan version=\"2.0\">\r\n<enabled>" +
                                       FProportionalPan + "</enabled>\r\n</proportionalpan>\r\n");
    } else if (path == "/ISAPI/PTZCtrl/channels/1") {
        response = IsapiXml(
            bare ? QByteArray("<PTZChannel version=\"2.0\">\r\n<id>1</id>\r\n</PTZChannel>\r\n")
                 : "<PTZChannel version=\"2.0\">\r\n<id>1</id>\r\n<keyBoardControlSpeed>" +
                       FKeyboardControlSpeed + "</keyBoardControlSpeed>\r\n<manualControlSpeed>" +
                       FManualControlSpeed + "</manualControlSpeed>\r\n</PTZChannel>\r\n");
    } else if (path == "/PTZCtrl/channels/1/homeposition/goto") {
        response = IsapiResponseStatus();
    } else {
        // Unknown GET paths get a 404 with no body set here.
        response.status = 404;
        response.reason = "Not Found";
    }
    // Only answers that got this far are delayed. The 401 page and the three connection faults
    // above return at once.
    if (FFault == Fault::Late) {
        response.delayMs = FDelayMs;
    }
    return response;
}

}  // namespace qel::test
