/*
 * Turns one framed message into a request the connection can answer, then finishes its JSON check
 * in slices. ReadWebRequest settles refused and OPTIONS requests at once; any other message has
 * its body cut out, trimmed and left in Checking. CheckWebRequest is called again until it returns
 * true, which sets InvalidJson or Commands and drops the checker.
 */
#include "outbound/web/web_request.h"

namespace qel::web {

namespace {

// Blanks and control characters (up to 0x20) removed at both ends.
QByteArray TrimControls(const QByteArray& aText) {
    qsizetype begin = 0;
    qsizetype end = aText.size();
    while (begin < end && static_cast<unsigned char>(aText[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(aText[end - 1]) <= 0x20) {
        --end;
    }
    return aText.mid(begin, end - begin);
}

}  // namespace

RqelWebRequest ReadWebRequest(const QByteArray& aMessage, const RqelRequestFrame& aFrame) {
    RqelWebRequest request;
    request.FHttp = aFrame.FHttp;
    if (aFrame.FStatus == RqelRequestFrame::Status::Refused) {
        request.FKind = RqelWebRequest::Kind::Refused;
        request.FReason = aFrame.FReason;
        return request;
    }
    if (aFrame.FHttp && aFrame.FMethod == "OPTIONS") {
        request.FKind = RqelWebRequest::Kind::Options;
        return request;
    }
    QByteArray body = aMessage;
    if (aFrame.FHttp) {
        // An HTTP body is taken by offset and length from the frame; a raw message is the whole
        // text, so only its byte order mark is removed.
        body = aMessage.mid(aFrame.FBodyStart, aFrame.FBodyLength);
    } else if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    body = TrimControls(body);
    // Only one "#" is chopped, and only after trimming, so "{}#\r\n" becomes "{}".
    if (body.endsWith('#')) {
        body.chop(1);
    }
    request.FKind = RqelWebRequest::Kind::Checking;
    request.FChecking.emplace(std::move(body));
    return request;
}

bool CheckWebRequest(RqelWebRequest& aRequest, qsizetype aBytes) {
    if (!aRequest.FChecking->check(aBytes)) {
        return false;
    }
    const std::optional<JsonValue::Kind> kind = aRequest.FChecking->kind();
    // Any JSON kind counts as commands, but only an object gets a member cursor, so an array or a
    // number runs nothing.
    aRequest.FKind = kind ? RqelWebRequest::Kind::Commands : RqelWebRequest::Kind::InvalidJson;
    if (kind == JsonValue::Kind::Object) {
        aRequest.FCommands.emplace(aRequest.FChecking->text());
    }
    aRequest.FChecking.reset();
    return true;
}

}  // namespace qel::web
