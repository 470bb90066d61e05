#include "outbound/web/web_request_framing.h"

#include <cstring>
#include <optional>

#include "platform/numbers.h"

namespace qel::web {

namespace {

using Status = RqelRequestFrame::Status;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

RqelRequestFrame Refused(int32_t aSize, bool aHttp, const char* aReason) {
    RqelRequestFrame frame;
    frame.FStatus = Status::Refused;
    frame.FLength = aSize;
    frame.FHttp = aHttp;
    frame.FReason = aReason;
    return frame;
}

RqelRequestFrame Complete(int32_t aLength, bool aHttp) {
    RqelRequestFrame frame;
    frame.FStatus = Status::Complete;
    frame.FLength = aLength;
    frame.FHttp = aHttp;
    return frame;
}

const char* FindHash(const char* aFrom, const char* anEnd) {
    return static_cast<const char*>(std::memchr(aFrom, '#', static_cast<size_t>(anEnd - aFrom)));
}

RqelRequestFrame FrameRaw(const char* aData, int32_t aSize, const RqelRequestLimits& aLimits) {
    if (const char* hash = FindHash(aData, aData + aSize)) {
        return Complete(static_cast<int32_t>(hash - aData) + 1, false);
    }
    if (aSize > aLimits.MaxBody) {
        return Refused(aSize, false, "raw message too large");
    }
    return {};
}

// The end of the line beginning at aPos, and where the next one begins; nothing while the end
// is not there yet (a CR as the last byte may still be followed by its LF).
struct LineSpan {
    int32_t End;
    int32_t Next;
};

std::optional<LineSpan> NextLine(const char* aData, int32_t aSize, int32_t aPos) {
    int32_t end = aPos;
    while (end < aSize && !IsLineEnd(aData[end])) {
        ++end;
    }
    if (end >= aSize) {
        return std::nullopt;
    }
    if (aData[end] == '\n') {
        return LineSpan{end, end + 1};
    }
    if (end + 1 >= aSize) {
        return std::nullopt;
    }
    return LineSpan{end, aData[end + 1] == '\n' ? end + 2 : end + 1};
}

// "Content-Length" compared without regard to case; -1 when the line is another header or its
// value is no number.
std::optional<int64_t> ContentLengthOf(const char* aLine, int32_t aLength) {
    static constexpr char kName[] = "content-length";
    constexpr int32_t kNameLength = sizeof kName - 1;
    const char* colon =
        static_cast<const char*>(std::memchr(aLine, ':', static_cast<size_t>(aLength)));
    if (colon == nullptr) {
        return std::nullopt;
    }
    const QByteArray name = QByteArray(aLine, static_cast<qsizetype>(colon - aLine)).trimmed();
    if (name.size() != kNameLength || name.toLower() != kName) {
        return std::nullopt;
    }
    const QByteArray value =
        QByteArray(colon + 1, static_cast<qsizetype>(aLine + aLength - colon - 1)).trimmed();
    if (value.isEmpty()) {
        return -1;
    }
    int64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
        if (number > INT32_MAX) {
            return INT64_C(1) << 40;  // beyond every cap
        }
    }
    return number;
}

RqelRequestFrame FrameHttp(const char* aData, int32_t aSize, const RqelRequestLimits& aLimits,
                           int32_t aMethodLength) {
    const std::optional<LineSpan> requestLine = NextLine(aData, aSize, 0);
    if (!requestLine) {
        if (aSize > aLimits.MaxRequestLine) {
            return Refused(aSize, true, "request line too long");
        }
        return {};
    }
    if (requestLine->End > aLimits.MaxRequestLine) {
        return Refused(aSize, true, "request line too long");
    }
    const QByteArray method(aData, aMethodLength);
    const bool noBodyMethod = method == "GET" || method == "OPTIONS";

    int64_t contentLength = -1;
    int32_t pos = requestLine->Next;
    std::optional<int32_t> bodyStart;
    while (!bodyStart) {
        const std::optional<LineSpan> line = NextLine(aData, aSize, pos);
        if (!line) {
            break;
        }
        if (line->End > aLimits.MaxHeaderBlock) {
            return Refused(aSize, true, "header block too large");
        }
        if (line->End == pos) {
            bodyStart = line->Next;
        } else if (const auto length = ContentLengthOf(aData + pos, line->End - pos)) {
            contentLength = *length;
        }
        pos = line->Next;
    }
    if (!bodyStart) {
        if (aSize > aLimits.MaxHeaderBlock) {
            return Refused(aSize, true, "header block too large");
        }
        return {};
    }

    RqelRequestFrame frame;
    frame.FHttp = true;
    frame.FMethod = method;
    frame.FBodyStart = *bodyStart;
    const int32_t received = aSize - *bodyStart;
    if (!noBodyMethod && contentLength >= 0) {
        if (contentLength > aLimits.MaxBody) {
            return Refused(aSize, true, "body too large");
        }
        if (received < contentLength) {
            return {};
        }
        frame.FStatus = Status::Complete;
        frame.FBodyLength = static_cast<int32_t>(contentLength);
        frame.FLength = *bodyStart + frame.FBodyLength;
        return frame;
    }
    if (const char* hash = FindHash(aData + *bodyStart, aData + aSize)) {
        frame.FStatus = Status::Complete;
        frame.FLength = static_cast<int32_t>(hash - aData) + 1;
        frame.FBodyLength = frame.FLength - *bodyStart;
        return frame;
    }
    if (noBodyMethod) {
        frame.FStatus = Status::Complete;
        frame.FLength = *bodyStart;
        return frame;
    }
    if (received > aLimits.MaxBody) {
        return Refused(aSize, true, "body too large");
    }
    return {};
}

}  // namespace

RqelRequestFrame GetRequestLength(const char* aData, int32_t aSize,
                                  const RqelRequestLimits& aLimits) {
    int32_t letters = 0;
    while (letters < aSize && IsLetter(aData[letters])) {
        ++letters;
    }
    if (letters == aSize) {
        // Only letters so far: a method whose blank has not arrived, or nothing at all.
        if (aSize > aLimits.MaxRequestLine) {
            return Refused(aSize, true, "request line too long");
        }
        return {};
    }
    if (letters > 0 && aData[letters] == ' ') {
        return FrameHttp(aData, aSize, aLimits, letters);
    }
    return FrameRaw(aData, aSize, aLimits);
}

}  // namespace qel::web
