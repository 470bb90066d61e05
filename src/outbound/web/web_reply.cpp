/*
 * Builds the header of HTTP answers carrying JSON, and sends a request's answers back over its
 * connection. Each WebReply keeps a guarded pointer to the connection. Once the connection is
 * gone, sending and closing do nothing, and failures go to the log function.
 */
#include "outbound/web/web_reply.h"

#include "outbound/web/web_connection.h"

namespace qel::web {

QByteArray JSONResponseHeader(qsizetype aBodyLength) {
    QByteArray header;
    header.reserve(220);
    header.append("HTTP/1.1 200 OK\r\n");
    header.append("Access-Control-Allow-Origin: *\r\n");
    header.append(
        "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, user_id\r\n");
    header.append("Content-Length: ");
    // Content-Length counts only the body: a 42-byte body gives "Content-Length: 42".
    header.append(QByteArray::number(static_cast<qlonglong>(aBodyLength)));
    header.append("\r\nContent-Type: application/json, charset=utf-8\r\n\r\n");
    return header;
}

WebReply::WebReply(WebConnection* aConnection, bool aHttp, std::function<void(const QString&)> aLog)
    : FConnection(aConnection), FHttp(aHttp), FLog(std::move(aLog)) {}

void WebReply::Send(const QByteArray& aBody) {
    // Without HTTP, the answer has no header and ends with "#".
    SendBytes(FHttp ? JSONResponseHeader(aBody.size()) + aBody : aBody + '#');
}

void WebReply::SendBytes(const QByteArray& aBytes) {
    if (FConnection) {
        FConnection->sendToClient(aBytes);
    }
}

void WebReply::Close() {
    if (FConnection) {
        FConnection->close();
    }
}

bool WebReply::Closing() const {
    return FConnection && FConnection->Closing();
}

void WebReply::LogFailure(const QString& aText) {
    LogFailure(aText, aText);
}

void WebReply::LogFailure(const QString& aKind, const QString& aText) {
    if (FConnection) {
        FConnection->Failures().Log(aKind, aText, FConnection->Peer());
    } else {
        FLog(aText);
    }
}

}  // namespace qel::web
