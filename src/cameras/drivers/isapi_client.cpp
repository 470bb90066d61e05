/*
 * Sends one HTTP request per call to a camera, with basic authentication on the first request, and
 * sorts the outcome into an IsapiReply. A refusal page sets the shared state's FUnauthorized,
 * after which IsapiGet and IsapiPut return unsent. IsapiPutLane queues PUTs under its lock and
 * lets at most one pool task at a time drain them through IsapiPut.
 */
#include "cameras/drivers/isapi_client.h"

#include <QThreadPool>

#include "foundation/net/http_helpers.h"
#include "foundation/system/io_pools.h"

namespace qel {

namespace {

HttpResult IsapiRequest(const IsapiTarget& aTarget, const QByteArray& aMethod, const QString& aPath,
                        const QString* aBody) {
    HttpRequestSettings settings;
    settings.Method = aMethod;
    settings.URL = QStringLiteral("http://") + aTarget.Address + QLatin1Char('/') + aPath;
    if (aBody) {
        settings.HasBody = true;
        settings.Body = aBody->toUtf8();
        settings.Headers = {QStringLiteral("Content-Type: application/xml")};
    }
    settings.UserName = aTarget.UserName;
    settings.Password = aTarget.Password;
    // Credentials go with the first request, so no challenge round trip is needed within the short
    // time-outs.
    settings.BasicAuthWithFirstRequest = true;
    settings.ConnectTimeoutMs = aTarget.Timeouts.ConnectMs;
    settings.ResponseTimeoutMs = aTarget.Timeouts.ReadMs;
    return PerformHttpRequest(settings);
}

// The client's failure, or an error status, as the message after " - Error: "; empty for a
// usable answer.
QString IsapiFailure(const HttpResult& aResult) {
    if (!aResult.Completed) {
        return aResult.ErrorMessage;
    }
    // Only a status of 400 or more is a failure; a completed answer with a lower status counts as
    // usable.
    if (aResult.StatusCode >= 400) {
        return QString::fromLatin1(aResult.StatusLine);
    }
    return {};
}

}  // namespace

IsapiReply IsapiGet(const IsapiTarget& aTarget, const QString& aPath, IsapiCameraState& aState) {
    IsapiReply reply;
    // A refused camera gets no request: Sent and Success stay false and ErrorText stays empty.
    if (aState.FUnauthorized) {
        return reply;
    }
    reply.Sent = true;
    const HttpResult result = IsapiRequest(aTarget, "GET", aPath, nullptr);
    const QString text =
        result.Completed ? HttpBodyText(result.Body, result.ContentType) : QString();
    // The refusal is checked before the status, so it is recognised whatever the status; the GET
    // counts as success while ErrorText carries the refusal.
    if (text.contains(kIsapiUnauthorizedText)) {
        aState.FUnauthorized = true;
        reply.Unauthorized = true;
        reply.Success = true;
        reply.ErrorText = QStringLiteral("DoGet: ") + kIsapiUnauthorizedText;
        return reply;
    }
    const QString failure = IsapiFailure(result);
    if (!failure.isEmpty()) {
        reply.ErrorText =
            QStringLiteral("DoGet: ") + aPath + QStringLiteral(" - Error: ") + failure;
        return reply;
    }
    reply.Success = true;
    reply.Text = text;
    return reply;
}

IsapiReply IsapiPut(const IsapiTarget& aTarget, const QString& aPath, const QString& aBody,
                    IsapiCameraState& aState) {
    IsapiReply reply;
    if (aState.FUnauthorized) {
        return reply;
    }
    reply.Sent = true;
    const HttpResult result = IsapiRequest(aTarget, "PUT", aPath, &aBody);
    // A PUT's answer is read only to spot the refusal, which, unlike a GET's, leaves Success false
    // and LogError unset.
    if (result.Completed &&
        HttpBodyText(result.Body, result.ContentType).contains(kIsapiUnauthorizedText)) {
        aState.FUnauthorized = true;
        reply.Unauthorized = true;
        reply.ErrorText = QStringLiteral("DoPut: ") + kIsapiUnauthorizedText;
        return reply;
    }
    const QString failure = IsapiFailure(result);
    if (!failure.isEmpty()) {
        reply.ErrorText =
            QStringLiteral("DoPut: ") + aBody + QStringLiteral(" - Error: ") + failure;
        reply.LogError = true;
        return reply;
    }
    reply.Success = true;
    return reply;
}

IsapiPutLane::IsapiPutLane(std::shared_ptr<IsapiCameraState> aState, Report aReport)
    : FShared(std::make_shared<Shared>()) {
    FShared->State = std::move(aState);
    FShared->OnFailure = std::move(aReport);
}

void IsapiPutLane::Put(const IsapiTarget& aTarget, const QString& aPath, const QString& aBody) {
    std::lock_guard lock(FShared->Lock);
    // A new continuous move drops the queued ones: [continuous A, absolute B] plus continuous C
    // becomes [B, C]. One already taken by Drain is still sent.
    if (aPath == kIsapiContinuousPath) {
        std::erase_if(FShared->Queue,
                      [](const Item& anItem) { return anItem.Path == kIsapiContinuousPath; });
    }
    FShared->Queue.push_back({aTarget, aPath, aBody});
    // Running is set and cleared under the same lock as the queue, so at most one drain task runs
    // while items wait, and an item pushed after Drain found the queue empty starts a new one.
    if (!FShared->Running) {
        FShared->Running = true;
        CameraIoPool().start([shared = FShared] { Drain(shared); });
    }
}

void IsapiPutLane::Drain(const std::shared_ptr<Shared>& aShared) {
    while (true) {
        Item item;
        {
            std::lock_guard lock(aShared->Lock);
            if (aShared->Queue.empty()) {
                aShared->Running = false;
                return;
            }
            item = std::move(aShared->Queue.front());
            aShared->Queue.pop_front();
        }
        // The lock is released before the blocking PUT so Put callers never wait on the network.
        const IsapiReply reply = IsapiPut(item.Target, item.Path, item.Body, *aShared->State);
        // Unsent PUTs are dropped silently; sent failures, the refusal included, go to the report
        // on this pool thread.
        if (reply.Sent && !reply.Success && aShared->OnFailure) {
            aShared->OnFailure(reply);
        }
    }
}

}  // namespace qel
