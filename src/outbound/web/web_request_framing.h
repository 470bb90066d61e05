#pragma once

#include <QByteArray>
#include <cstdint>

// Framing of the web interface's requests, apart from any socket: a message is an HTTP request
// when its first line is a request line (method letters, a blank, a target), else a raw JSON
// text that ends with its first "#".
//
// An HTTP request ends after its empty line plus Content-Length bytes; without a usable
// Content-Length, and for GET and OPTIONS, its body ends at the first "#" after the empty line,
// and a GET or OPTIONS without one has no body. Requests beyond the bounds are refused as soon as
// that is known, before the rest arrives.

namespace qel::web {

struct RqelRequestLimits {
    int32_t MaxRequestLine = 8 * 1024;
    int32_t MaxHeaderBlock = 64 * 1024;
    // A body or a raw message.
    int32_t MaxBody = 1024 * 1024;
};

struct RqelRequestFrame {
    enum class Status : uint8_t { Incomplete, Complete, Refused };

    Status FStatus = Status::Incomplete;
    // Complete: the message's length. Refused: every byte given, taken as the refused message.
    int32_t FLength = 0;
    bool FHttp = false;
    // Refused: why, for the log.
    const char* FReason = "";
    // HTTP: where the body begins and how long it is (up to the end for a body ended by "#").
    int32_t FBodyStart = 0;
    int32_t FBodyLength = 0;
    // HTTP: the method as sent.
    QByteArray FMethod;
};

// Where the framing of a connection's pending message stopped, so that the next arrival is
// read from there on: a request that trickles in costs work for its new bytes only. It belongs
// to one connection and starts over by itself once a message is complete or refused (the
// connection then takes that message off the front of its bytes).
struct RqelRequestScan {
    // Method letters at the start; Kind is known once a byte other than a letter came.
    int32_t Letters = 0;
    enum class Kind : uint8_t { Unknown, Raw, Http } FKind = Kind::Unknown;
    // HTTP: the line being looked for begins at LineStart (0: the request line); every byte
    // before SearchedTo was looked at for that line's end or, once the body began, for "#".
    bool RequestLineRead = false;
    int32_t LineStart = 0;
    int32_t SearchedTo = 0;
    int64_t ContentLength = -1;
    int32_t BodyStart = -1;
};

// The first message of aData (all received, not yet consumed bytes of a connection).
RqelRequestFrame GetRequestLength(const char* aData, int32_t aSize,
                                  const RqelRequestLimits& aLimits = {});
// The same, going on from aScan, which a previous call on a shorter start of the same bytes
// left (or a fresh one).
RqelRequestFrame GetRequestLength(const char* aData, int32_t aSize,
                                  const RqelRequestLimits& aLimits, RqelRequestScan& aScan);

}  // namespace qel::web
