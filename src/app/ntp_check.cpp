/*
 * Runs an SNTP query on the global thread pool and hands the server name and the received time to
 * a callback through a shared link holding a mutex, the callback and a query counter. Each Start
 * bumps the counter so only the newest query delivers, and destruction clears the callback so late
 * results are dropped. The main form stores Now minus the received time as its difference.
 */
#include "app/ntp_check.h"

#include <QThreadPool>

#include "app/main_form.h"
#include "foundation/net/sntp_query.h"
#include "foundation/settings/server_config.h"
#include "platform/numbers.h"

namespace qel {

NtpCheck::NtpCheck(Deliver aDeliver) : FLink(std::make_shared<Link>()) {
    FLink->Receiver = std::move(aDeliver);
}

// The pool task holds its own shared pointer to the link, so clearing the receiver under the lock
// stops a task that outlives this object from calling into it.
NtpCheck::~NtpCheck() {
    std::lock_guard lock(FLink->Lock);
    FLink->Receiver = nullptr;
}

void NtpCheck::Start(const QString& aServer, uint16_t aPort, int aTimeoutMs) {
    uint64_t query = 0;
    {
        std::lock_guard lock(FLink->Lock);
        // Incrementing marks any query still in flight as stale.
        query = ++FLink->Current;
    }
    QThreadPool::globalInstance()->start([link = FLink, query, aServer, aPort, aTimeoutMs] {
        const TDateTime time = QuerySntpTime(aServer, aPort, aTimeoutMs);
        std::lock_guard lock(link->Lock);
        if (link->Receiver && link->Current == query)
            link->Receiver(aServer, time);
    });
}

}  // namespace qel

// ---- The composition root's NTP time check

void TQelvaniServerMainForm::StartNTPCheck() {
    FNTPTimeDifference.store(0);
    FNTPServer = ServerConfig()->NTPTimeServer();
    CheckNTPTimeDifference();
}

void TQelvaniServerMainForm::CheckNTPTimeDifference() {
    FNTPCheck.Start(FNTPServer, FNTPPort, FNTPTimeoutMs);
}

void TQelvaniServerMainForm::NTPTimeReceived(const QString& aServer, TDateTime aTime) {
    const QString start = QStringLiteral("CheckNTPTimeDifference: NTP server: ") + aServer;
    // A zero time means no answer, which resets the difference.
    if (aTime == 0) {
        FNTPTimeDifference.store(0);
        LogServerMessage(start + QStringLiteral(" Time not received"));
        return;
    }
    // The difference is in days, so a clock half a second ahead logs about 500 msec once scaled by
    // milliseconds per day.
    const TDateTime difference = Now() - aTime;
    FNTPTimeDifference.store(difference);
    LogServerMessage(start + QStringLiteral(" Time: ") +
                     FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), aTime) +
                     QStringLiteral(" - Time difference: ") +
                     QString::number(Round(difference * static_cast<double>(qel::kMSecsPerDay))) +
                     QStringLiteral(" msec"));
}
