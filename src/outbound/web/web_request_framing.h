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

// The first message of aData (all received, not yet consumed bytes of a connection).
RqelRequestFrame GetRequestLength(const char* aData, int32_t aSize,
                                  const RqelRequestLimits& aLimits = {});

}  // namespace qel::web
