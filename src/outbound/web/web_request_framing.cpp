/*
 * Finds where the first message in a connection's unconsumed bytes ends, and refuses one that
 * breaks the limits before the rest arrives. GetRequestLength counts leading letters to tell an
 * HTTP request line from a raw text, then hands off to FrameHttp or FrameRaw. Both record in
 * RqelRequestScan how far they have looked, so a later call on the same bytes plus new ones goes
 * on from there. The scan is reset whenever a frame comes back Complete or Refused; an Incomplete
 * result is the default-built frame.
 */
#include "outbound/web/web_request_framing.h"

#include <algorithm>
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

// A raw message ends with its first "#", which it includes; the search starts where the last call
// stopped, so bytes already searched are not read again.
RqelRequestFrame FrameRaw(const char* aData, int32_t aSize, const RqelRequestLimits& aLimits,
                          RqelRequestScan& aScan) {
    if (const char* hash = FindHash(aData + aScan.SearchedTo, aData + aSize)) {
        return Complete(static_cast<int32_t>(hash - aData) + 1, false);
    }
    // With no "#" found, every byte counts as searched, and the message is refused only once more
    // than MaxBody bytes have come without one.
    aScan.SearchedTo = aSize;
    if (aSize > aLimits.MaxBody) {
        return Refused(aSize, false, "raw message too large");
    }
    return {};
}

// The end of the line beginning at aPos, and where the next one begins; nothing while the end
// is not there yet (a CR as the last byte may still be followed by its LF). Bytes before
// aSearched are known to hold no line end; it moves on over the bytes looked at.
struct LineSpan {
    int32_t End;
    int32_t Next;
};

std::optional<LineSpan> NextLine(const char* aData, int32_t aSize, int32_t aPos,
                                 int32_t& aSearched) {
    int32_t end = std::max(aPos, aSearched);
    while (end < aSize && !IsLineEnd(aData[end])) {
        ++end;
    }
    // A CR as the last byte is not yet a line end: aSearched stays on it, so the next call looks
    // at it again along with the byte that follows.
    if (end >= aSize || (aData[end] == '\r' && end + 1 >= aSize)) {
        aSearched = end;
        return std::nullopt;
    }
    if (aData[end] == '\n') {
        return LineSpan{end, end + 1};
    }
    // CR LF counts as one line end and a lone CR ends a line too. Example: for "GET /
    // HTTP/1.1\r\nHost" from 0, End is 14 and Next is 16.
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
    // Another header, or a line without a colon, gives nothing and keeps an earlier
    // Content-Length; an empty or non-digit value gives -1, which replaces it and means no usable
    // length.
    if (value.isEmpty()) {
        return -1;
    }
    int64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
        // Counting stops past INT32_MAX; 2 to the 40th is above any int32 MaxBody, so such a
        // length is refused as too large.
        if (number > INT32_MAX) {
            return INT64_C(1) << 40;  // beyond every cap
        }
    }
    return number;
}

// Reads the request line and the header lines that have come, then the body.
RqelRequestFrame FrameHttp(const char* aData, int32_t aSize, const RqelRequestLimits& aLimits,
                           RqelRequestScan& aScan) {
    while (aScan.BodyStart < 0) {
        const std::optional<LineSpan> line =
            NextLine(aData, aSize, aScan.LineStart, aScan.SearchedTo);
        if (!line) {
            // While the line is unfinished, every byte so far counts against the limit: the
            // request line's limit before that line is read, the header block's after.
            if (!aScan.RequestLineRead && aSize > aLimits.MaxRequestLine) {
                return Refused(aSize, true, "request line too long");
            }
            if (aScan.RequestLineRead && aSize > aLimits.MaxHeaderBlock) {
                return Refused(aSize, true, "header block too large");
            }
            return {};
        }
        if (!aScan.RequestLineRead) {
            // End counts from the start of the data, so for a header line it is the size of the
            // block so far, request line included.
            if (line->End > aLimits.MaxRequestLine) {
                return Refused(aSize, true, "request line too long");
            }
            aScan.RequestLineRead = true;
        } else if (line->End > aLimits.MaxHeaderBlock) {
            return Refused(aSize, true, "header block too large");
        } else if (line->End == aScan.LineStart) {
            aScan.BodyStart = line->Next;
        } else if (const auto length =
                       ContentLengthOf(aData + aScan.LineStart, line->End - aScan.LineStart)) {
            aScan.ContentLength = *length;
        }
        // SearchedTo moves to the next line's start; once the body has begun, that is where the
        // "#" search starts.
        aScan.LineStart = line->Next;
        aScan.SearchedTo = line->Next;
    }

    // The method is the letters counted before the first blank, compared as sent, so "get" does
    // not count as GET.
    const QByteArray method(aData, aScan.Letters);
    const bool noBodyMethod = method == "GET" || method == "OPTIONS";
    RqelRequestFrame frame;
    frame.FHttp = true;
    frame.FMethod = method;
    frame.FBodyStart = aScan.BodyStart;
    const int32_t received = aSize - aScan.BodyStart;
    // For methods other than GET and OPTIONS a usable Content-Length decides: a POST with
    // Content-Length 5 waits for five body bytes and ends at BodyStart + 5, leaving later bytes
    // for the next message.
    if (!noBodyMethod && aScan.ContentLength >= 0) {
        if (aScan.ContentLength > aLimits.MaxBody) {
            return Refused(aSize, true, "body too large");
        }
        if (received < aScan.ContentLength) {
            return {};
        }
        frame.FStatus = Status::Complete;
        frame.FBodyLength = static_cast<int32_t>(aScan.ContentLength);
        frame.FLength = aScan.BodyStart + frame.FBodyLength;
        return frame;
    }
    // Otherwise the body runs up to and including the first "#", so FBodyLength counts the "#" as
    // well.
    if (const char* hash = FindHash(aData + aScan.SearchedTo, aData + aSize)) {
        frame.FStatus = Status::Complete;
        frame.FLength = static_cast<int32_t>(hash - aData) + 1;
        frame.FBodyLength = frame.FLength - aScan.BodyStart;
        return frame;
    }
    aScan.SearchedTo = aSize;
    // A GET or OPTIONS with no "#" so far ends at the empty line, with no body.
    if (noBodyMethod) {
        frame.FStatus = Status::Complete;
        frame.FLength = aScan.BodyStart;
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
    RqelRequestScan scan;
    return GetRequestLength(aData, aSize, aLimits, scan);
}

RqelRequestFrame GetRequestLength(const char* aData, int32_t aSize,
                                  const RqelRequestLimits& aLimits, RqelRequestScan& aScan) {
    using Kind = RqelRequestScan::Kind;
    if (aScan.FKind == Kind::Unknown) {
        while (aScan.Letters < aSize && IsLetter(aData[aScan.Letters])) {
            ++aScan.Letters;
        }
        if (aScan.Letters == aSize) {
            // Only letters so far: a method whose blank has not arrived, or nothing at all.
            if (aSize > aLimits.MaxRequestLine) {
                aScan = {};
                return Refused(aSize, true, "request line too long");
            }
            return {};
        }
        // At least one letter followed by a blank makes the message HTTP; anything else, such as
        // "{" first or "GET\r", makes it raw.
        aScan.FKind = aScan.Letters > 0 && aData[aScan.Letters] == ' ' ? Kind::Http : Kind::Raw;
    }
    const RqelRequestFrame frame = aScan.FKind == Kind::Http
                                       ? FrameHttp(aData, aSize, aLimits, aScan)
                                       : FrameRaw(aData, aSize, aLimits, aScan);
    if (frame.FStatus != RqelRequestFrame::Status::Incomplete) {
        // That message is taken off: the next one starts at the front.
        aScan = {};
    }
    return frame;
}

}  // namespace qel::web
