#pragma once

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "cameras/drivers/isapi_documents.h"

namespace qel {

// What the requests of one Hikvision camera share with the driver, its pool tasks and its PUT
// lane; it lives as long as the longest of them. Written from pool tasks and read on the main
// thread: every value is atomic.
struct IsapiCameraState {
    // The camera answered the last reachability test.
    std::atomic<bool> FConnected_{false};
    // The camera refused the credentials: no request is sent until the next connect.
    std::atomic<bool> FUnauthorized{false};
    std::atomic<bool> FUseProportionalPANSpeed{true};
    std::atomic<THikManualControlSpeed> FManualControlSpeed{hikmcsSelfAdaptive};
    std::atomic<THikKeyboardControlSpeed> FKeyboardControlSpeed{hikkcsMedium};
    // A poll's position query is on its way.
    std::atomic<bool> FPositionPolling{false};
};

// How long a request waits for the connection and then for the answer. A camera on the local
// network answers within these or is not worth waiting for: a follow sends several a second.
struct IsapiTimeouts {
    int ConnectMs = 100;
    int ReadMs = 200;
};

// Where and as whom a request goes: the camera's address ("host" or "host:port") and the
// credentials sent with the first request. Copied at the start of every task.
struct IsapiTarget {
    QString Address;
    QString UserName;
    QString Password;
    IsapiTimeouts Timeouts;
};

struct IsapiReply {
    // False when the request was refused unsent (the camera refused the credentials before).
    bool Sent = false;
    bool Success = false;
    // The answer was the camera's refusal page (a GET still counts as success).
    bool Unauthorized = false;
    // GET: the response text.
    QString Text;
    // "DoGet: ..." or "DoPut: ..."; empty after a clean request.
    QString ErrorText;
    // PUT failures other than the refusal are logged as well.
    bool LogError = false;
};

// One request each, blocking the calling thread for at most the target's connect and read
// time-outs. Any thread; they never raise.
IsapiReply IsapiGet(const IsapiTarget& aTarget, const QString& aPath, IsapiCameraState& aState);
IsapiReply IsapiPut(const IsapiTarget& aTarget, const QString& aPath, const QString& aBody,
                    IsapiCameraState& aState);

// Sends one camera's PUTs in order, off the main thread, from a pool task that runs while
// something is queued. A continuous move still waiting is dropped when a newer one comes: only
// the newest speed matters. Failures go to the report, on the sending thread.
//
// The queue lives in a shared part that the sending task holds, so the lane's owner may go
// while a PUT is under way: what is queued is still sent (a last stop reaches the camera).
// Threads: Put from any thread; FShared's lock guards the queue and the running flag.
class IsapiPutLane {
public:
    using Report = std::function<void(const IsapiReply& aReply)>;

    IsapiPutLane(std::shared_ptr<IsapiCameraState> aState, Report aReport);

    void Put(const IsapiTarget& aTarget, const QString& aPath, const QString& aBody);

private:
    struct Item {
        IsapiTarget Target;
        QString Path;
        QString Body;
    };
    struct Shared {
        std::shared_ptr<IsapiCameraState> State;
        Report OnFailure;
        std::mutex Lock;
        std::deque<Item> Queue;
        bool Running = false;
    };
    static void Drain(const std::shared_ptr<Shared>& aShared);

    std::shared_ptr<Shared> FShared;
};

}  // namespace qel
