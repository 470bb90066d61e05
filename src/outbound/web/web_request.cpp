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
        body = aMessage.mid(aFrame.FBodyStart, aFrame.FBodyLength);
    } else if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    body = TrimControls(body);
    if (body.endsWith('#')) {
        body.chop(1);
    }
    const std::optional<JsonValue::Kind> kind = JsonKind(body);
    if (!kind) {
        request.FKind = RqelWebRequest::Kind::InvalidJson;
        return request;
    }
    request.FKind = RqelWebRequest::Kind::Commands;
    if (*kind == JsonValue::Kind::Object) {
        request.FCommands.emplace(std::move(body));
    }
    return request;
}

}  // namespace qel::web
