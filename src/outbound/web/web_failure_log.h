#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace qel::web {

// The failures of one connection's requests: the first of each kind is logged, later ones of
// that kind only counted, and the counts logged once the connection and its requests are done,
// so that no client, gone or not, can flood the log.
//
// Main thread only; no lock.
class WebFailureLog {
public:
    using LogLine = std::function<void(const QString& aText)>;

    explicit WebFailureLog(LogLine aLog) : FLog(std::move(aLog)) {}

    // aPeer names the client in the count.
    void Log(const QString& aKind, const QString& aText, const QString& aPeer);
    // The counts of the repeated failures, then forgets them.
    void LogRepeats();

private:
    struct Failure {
        QString Kind;
        QString First;
        int64_t Repeats = 0;
        bool RepeatsDiffer = false;
    };

    const LogLine FLog;
    // In the order first seen; the kinds are few (a failure that names what the client sent is
    // of a fixed kind).
    std::vector<Failure> FFailures;
    QString FPeer;
};

}  // namespace qel::web
