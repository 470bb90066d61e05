/*
 * Keeps one entry per failure kind for a connection: Log writes each kind's first text at once and
 * only counts later ones of that kind, and LogRepeats writes one summary line per repeated kind,
 * naming the peer, then empties the list.
 */
#include "outbound/web/web_failure_log.h"

#include <algorithm>

namespace qel::web {

void WebFailureLog::Log(const QString& aKind, const QString& aText, const QString& aPeer) {
    const auto known =
        std::find_if(FFailures.begin(), FFailures.end(),
                     [&](const Failure& aFailure) { return aFailure.Kind == aKind; });
    if (known != FFailures.end()) {
        ++known->Repeats;
        // Once any repeat's text differs from the first, RepeatsDiffer stays set, and the summary
        // then says "more failures of this kind" instead of "repeated".
        known->RepeatsDiffer = known->RepeatsDiffer || aText != known->First;
        return;
    }
    if (FFailures.empty()) {
        FPeer = aPeer;
    }
    FFailures.push_back({aKind, aText});
    FLog(aText);
}

void WebFailureLog::LogRepeats() {
    for (const Failure& failure : FFailures) {
        if (failure.Repeats == 0) {
            continue;
        }
        FLog((failure.RepeatsDiffer ? QStringLiteral("%1 - and %2 more failures of this kind by %3")
                                    : QStringLiteral("%1 - repeated %2 more times by %3"))
                 .arg(failure.First)
                 .arg(failure.Repeats)
                 .arg(FPeer));
    }
    FFailures.clear();
}

}  // namespace qel::web
