#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "foundation/json_text.h"
#include "outbound/web/web_request_framing.h"

namespace qel::web {

// One message framed off a connection, read apart from any socket: what kind of answer it
// gets, and for a command request the JSON whose members are the commands. The message is
// framed once: framed alone, a message may end differently than in its stream.
struct RqelWebRequest {
    enum class Kind : uint8_t {
        // Beyond the bounds: answered "Request too large", then closed.
        Refused,
        // An HTTP OPTIONS request: answered with the CORS headers, then closed.
        Options,
        // A body being checked as JSON, a slice at a time within the turns (CheckWebRequest);
        // then InvalidJson or Commands.
        Checking,
        // A body that is no JSON: answered "Invalid JSON".
        InvalidJson,
        // A JSON body; each member of an object is a command (any other value has none).
        Commands,
    };

    Kind FKind = Kind::InvalidJson;
    bool FHttp = false;
    // Refused: why, for the log.
    const char* FReason = "";
    // Checking: the body and how far it is checked.
    std::optional<JsonKindCheck> FChecking;
    // Commands whose body is an object: its members, read one at a time as they run, so that a
    // long request holds neither the main thread nor memory for all of them at once. Empty for
    // any other body.
    std::optional<JsonMemberCursor> FCommands;
    // The command whose payload is being read, a slice at a time within the turns, until it runs.
    struct ReadingCommand {
        QString FName;
        JsonTreeBuilder FPayload;
    };
    std::optional<ReadingCommand> FReading;
};

// Reads one whole message with the frame the connection's framing found for it (complete or
// refused): the body cut out (a raw message's leading UTF-8 byte order mark taken off), and
// blanks and control characters at both ends and one closing "#" taken off, to be checked.
RqelWebRequest ReadWebRequest(const QByteArray& aMessage, const RqelRequestFrame& aFrame);

// Checks on through about aBytes more of a Checking request's body; true once it is checked
// whole (a body that is no JSON runs no command), its kind then InvalidJson or Commands.
bool CheckWebRequest(RqelWebRequest& aRequest, qsizetype aBytes);

}  // namespace qel::web
