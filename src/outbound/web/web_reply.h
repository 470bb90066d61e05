#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <functional>

namespace qel::web {

// How long a request's commands run before the event loop gets its turn.
constexpr int kCommandTurnMs = 20;

// The bytes written in front of an HTTP answer body of aBodyLength bytes.
QByteArray JSONResponseHeader(qsizetype aBodyLength);

class WebConnection;

// The way back to the client of one request. A command may run the event loop, and the client
// may leave meanwhile: its answers then go nowhere, while what it sent still runs.
class WebReply {
public:
    // Without a connection (aConnection null) failures go to aLog as they are.
    WebReply(WebConnection* aConnection, bool aHttp, std::function<void(const QString&)> aLog);

    bool Http() const { return FHttp; }
    // One answer: over HTTP with its header, raw followed by "#".
    void Send(const QByteArray& aBody);
    // Bytes as they stand.
    void SendBytes(const QByteArray& aBytes);
    void Close();
    // True once the server closes the connection, or cut it off because its client does not
    // read: the rest of the request is not worth running. A client that merely left does not
    // count: what it sent still runs.
    bool Closing() const;
    // A failure of the request: the first of its kind on this connection is logged, later ones
    // of that kind only counted (see WebFailureLog). The kind is the text unless given (a
    // failure that names what the client sent is of a fixed kind, so that varying names cannot
    // flood the log).
    void LogFailure(const QString& aText);
    void LogFailure(const QString& aKind, const QString& aText);

    // The handler's turn: it lets the event loop run once the turn is over. Long until a turn
    // is started.
    void StartTurn(int aMs) { FTurnEnd.setRemainingTime(aMs); }
    bool TurnOver() const { return FTurnEnd.hasExpired(); }

private:
    QPointer<WebConnection> FConnection;
    const bool FHttp;
    QDeadlineTimer FTurnEnd{QDeadlineTimer::Forever};
    const std::function<void(const QString&)> FLog;
};

}  // namespace qel::web
