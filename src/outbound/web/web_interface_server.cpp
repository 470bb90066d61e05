/*
 * Answers the JSON requests that FConnections frames. HandleRequest checks each body a slice per
 * turn and answers refused, OPTIONS and invalid-JSON requests with fixed replies. It then walks
 * the request's members one step per turn: a known command's payload is built into a tree in
 * slices, and RunAndSend runs it through RunCommand and sends that answer. RunCommand looks the
 * name up in HandlerOf's table and turns an unknown name or a raised exception into an Error
 * object, logged through the reply. Between turns, a request's progress (its kind, member cursor
 * and half-read payload) stays in the request itself.
 */
#include "outbound/web/web_interface_server.h"

#include <utility>

#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_request.h"
#include "platform/exception.h"

using qel::JsonValue;
using qel::JsonWriter;
using qel::web::ExceptionMessage;

namespace qel::web {

// A complete response with an empty body that allows any origin and lists the methods and headers
// a browser may use; HandleRequest closes the connection after sending it.
QByteArray CorsAnswer() {
    return QByteArrayLiteral(
        "HTTP/1.1 200 OK\r\n"
        "Access-Control-Allow-Methods: GET, POST, OPTIONS, HEAD, PUT\r\n"
        "Access-Control-Allow-Origin: *\r\n"
        "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, user_id\r\n"
        "Status: 200 OK\r\n"
        "Content-Length: 0\r\n"
        "Connection: Keep-Alive\r\n"
        "Content-Type: text/html; charset=UTF-8\r\n"
        "\r\n"
        "\r\n");
}

void WriteStateKind(JsonWriter& aWriter, TqelStateKind aKind) {
    aWriter.key(u"State");
    // A kind at or beyond the table's size, or one whose text is null, is written as JSON null
    // instead of reading past the table.
    const char* text = aKind < StateKindTexts.size() ? StateKindTexts[aKind] : nullptr;
    if (text == nullptr) {
        aWriter.null();
    } else {
        aWriter.string(QString::fromLatin1(text));
    }
}

}  // namespace qel::web

namespace {

// A body is checked, and a payload read, in slices of this much text, each within a turn:
// however long, it lets the event loop run meanwhile.
constexpr qsizetype kPayloadSliceBytes = 16 * 1024;

// The fixed answer to a request that is no JSON, the same bytes raw and over HTTP.
constexpr char kInvalidJsonAnswer[] = "{ \"Error\":\"Invalid JSON\" }#";

}  // namespace

// An own Exception gives its Message; any other std::exception's what() is read as text in the
// local 8-bit encoding.
QString qel::web::ExceptionMessage(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(anException.what());
}

// Log lines from the connections reach the owner through Log, and each request with its reply goes
// to HandleRequest, whose false return means it is not finished and expects another turn.
TqelWebInterfaceServer::TqelWebInterfaceServer(IqelWebInterfaceServerCallback* aCallBack,
                                               const qel::web::RqelWebServerLimits& aLimits)
    : FCallBack(aCallBack),
      FConnections(
          aLimits, [this](const QString& aText) { Log(aText); },
          [this](qel::web::RqelWebRequest& aRequest, qel::web::WebReply& aReply) {
              return HandleRequest(aRequest, aReply);
          }) {}

TqelWebInterfaceServer::~TqelWebInterfaceServer() = default;

// FCreateQelFile is stored before listening, so it holds even when Start fails; that failure is
// only logged.
void TqelWebInterfaceServer::Start(int32_t aPortNr, bool aCreateQelFile) {
    FCreateQelFile = aCreateQelFile;
    try {
        FConnections.Start(aPortNr);
        Log(QStringLiteral("TqelWebInterfaceServer.Start"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("TqelWebInterfaceServer.Start: Error - ") + ExceptionMessage(e));
    }
}

int32_t TqelWebInterfaceServer::ListeningPort() const {
    return FConnections.ListeningPort();
}

int32_t TqelWebInterfaceServer::ConnectionCount() const {
    return FConnections.ConnectionCount();
}

// Without an owner the configuration stays as it was.
void TqelWebInterfaceServer::AfterConfigChanged() {
    if (FCallBack != nullptr) {
        FCallBack->GetZoneConfiguration(FConfiguration);
    }
}

void TqelWebInterfaceServer::StorePreparedExercises(const TqelPrepareRecording* aPrepRec) {
    // Cleared first, so a null aPrepRec leaves the list empty; each exercise is added under its
    // ExnID.
    FPreparedExercises.Clear();
    if (aPrepRec == nullptr) {
        return;
    }
    for (const auto& exercise : aPrepRec->Exercises()) {
        TqelPreparedExercise& entry = FPreparedExercises.Add(exercise->ExnID());
        entry.FDescription = exercise->Description();
        entry.FOrder = exercise->Order();
        entry.FParts = exercise->ExpectedParts();
    }
}

void TqelWebInterfaceServer::Log(const QString& aText) const {
    // Without an owner, log lines are dropped.
    if (FCallBack != nullptr) {
        FCallBack->LogMessage(aText);
    }
}

bool TqelWebInterfaceServer::HandleRequest(qel::web::RqelWebRequest& aRequest,
                                           qel::web::WebReply& aReply) {
    using qel::web::RqelWebRequest;
    // HTTP answers are compact, raw TCP answers are indented.
    const JsonWriter::Style style =
        aReply.Http() ? JsonWriter::Style::Compact : JsonWriter::Style::Indented;

    // A long request lets the event loop run between its turns: it must not hold up the live
    // data and the other clients. So does a long body, checked a slice at a time before any
    // command runs, and a long payload, read a slice at a time.
    bool first = true;
    while (aRequest.FKind == RqelWebRequest::Kind::Checking) {
        // The first slice of each call runs without asking, so every turn makes progress, a
        // resumed call included; each later slice first asks TurnOver and, once the turn is over,
        // returns false with the request still Checking, to be resumed here.
        if (!std::exchange(first, false) && aReply.TurnOver()) {
            return false;
        }
        qel::web::CheckWebRequest(aRequest, kPayloadSliceBytes);
    }
    switch (aRequest.FKind) {
        case RqelWebRequest::Kind::Refused: {
            // A refused request gets one Error object, and its connection closes over raw TCP as
            // well as HTTP.
            aReply.LogFailure(
                QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Request refused - ") +
                QLatin1String(aRequest.FReason));
            QByteArray answer;
            JsonWriter writer(answer, style);
            writer.startObject();
            writer.member(u"Error", u"Request too large");
            writer.endObject();
            aReply.Send(answer);
            aReply.Close();
            return true;
        }
        case RqelWebRequest::Kind::Options:
            // OPTIONS gets only the CORS answer, as raw bytes, then the connection closes.
            aReply.SendBytes(qel::web::CorsAnswer());
            aReply.Close();
            return true;
        case RqelWebRequest::Kind::InvalidJson: {
            aReply.LogFailure(
                QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Invalid JSON"));
            const QByteArray answer(kInvalidJsonAnswer);
            // Over HTTP the fixed text goes behind a JSON header and the connection closes; over
            // raw TCP the same bytes go alone, ending in the "#" of that framing, and the
            // connection stays open.
            if (aReply.Http()) {
                aReply.SendBytes(qel::web::JSONResponseHeader(answer.size()) + answer);
                aReply.Close();
            } else {
                aReply.SendBytes(answer);
            }
            return true;
        }
        case RqelWebRequest::Kind::Checking:  // checked above
        case RqelWebRequest::Kind::Commands:
            break;
    }
    // A request without a command cursor runs nothing and goes straight to the closing rule below.
    if (aRequest.FCommands) {
        // Once the reply is closing, no further member is read or run.
        while (!aReply.Closing()) {
            // Each later step, either one payload slice or one command, first asks TurnOver and
            // yields with false; the cursor and any half-built payload stay in aRequest for the
            // next call.
            if (!std::exchange(first, false) && aReply.TurnOver()) {
                return false;
            }
            if (aRequest.FReading) {
                // The payload grows by one slice per step. Only when build reports it complete is
                // the command moved out and FReading reset, so a resumed call goes on with the
                // same payload and does not skip to the next member.
                if (aRequest.FReading->FPayload.build(kPayloadSliceBytes)) {
                    RqelWebRequest::ReadingCommand command = std::move(*aRequest.FReading);
                    aRequest.FReading.reset();
                    RunAndSend(command.FName, *command.FPayload.take(), style, aReply);
                }
                continue;
            }
            // Members come in the object's order; nextRaw gives the name and the unparsed value,
            // so no payload is built before its command is known.
            std::optional<qel::JsonMemberCursor::RawMember> command = aRequest.FCommands->nextRaw();
            if (!command) {
                break;
            }
            // Only a known command's payload becomes a tree, built from the request's text and the
            // member's raw value.
            if (HandlerOf(command->Name) != nullptr) {
                aRequest.FReading = RqelWebRequest::ReadingCommand{
                    std::move(command->Name),
                    qel::JsonTreeBuilder(aRequest.FCommands->text(), command->Value)};
                continue;
            }
            // An unknown command's payload is not read at all.
            RunAndSend(command->Name, JsonValue(), style, aReply);
        }
    }
    // An HTTP client waits for a response: with nothing to answer the connection ends too.
    if (aReply.Http()) {
        aReply.Close();
    }
    return true;
}

// Each command gets its own buffer, sent as soon as it is written, so a request with three members
// sends three answer objects, one after another.
void TqelWebInterfaceServer::RunAndSend(const QString& aName, const JsonValue& aPayload,
                                        JsonWriter::Style aStyle, qel::web::WebReply& aReply) {
    QByteArray answer;
    RunCommand(aName, aPayload, aStyle, answer, aReply);
    aReply.Send(answer);
}

void TqelWebInterfaceServer::RunCommand(const QString& aName, const JsonValue& aPayload,
                                        JsonWriter::Style aStyle, QByteArray& anAnswer,
                                        qel::web::WebReply& aReply) {
    // Clears anAnswer first, so whatever a handler wrote before it raised is dropped and the
    // answer is the Error object alone.
    const auto errorAnswer = [&](const QString& aText) {
        anAnswer.clear();
        JsonWriter writer(anAnswer, aStyle);
        writer.startObject();
        writer.member(u"Error", aText);
        writer.endObject();
    };
    const CommandHandler handler = HandlerOf(aName);
    if (handler == nullptr) {
        // Of one kind whatever the name: a client that sends many names logs one line.
        aReply.LogFailure(QStringLiteral("not implemented"),
                          QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Error ") + aName +
                              QStringLiteral(" not implemented"));
        errorAnswer(QStringLiteral("Command (") + aName + QStringLiteral(") not implemented"));
        return;
    }
    try {
        // The handler writes its own member inside the object opened here; Ping, for example,
        // yields {"Ping":{...}}.
        JsonWriter writer(anAnswer, aStyle);
        writer.startObject();
        (this->*handler)(aName, aPayload, writer);
        writer.endObject();
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        // Unlike the unknown-name case, the kind given here carries the command name, so failures
        // are grouped per raising command.
        aReply.LogFailure(aName + QStringLiteral(" raised exception"),
                          QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Error ") + aName +
                              QStringLiteral(" raised exception - ") + message);
        errorAnswer(QStringLiteral("Command (") + aName + QStringLiteral(") raised exception - ") +
                    message);
    }
}

// A linear scan of a fixed table in which case matters and the first match wins; an unknown name
// gives null, which HandleRequest answers without reading the payload and RunCommand reports as
// not implemented.
TqelWebInterfaceServer::CommandHandler TqelWebInterfaceServer::HandlerOf(
    const QString& aName) const {
    struct Entry {
        const char16_t* Name;
        CommandHandler Handler;
    };
    // Compared exactly, in this order.
    static const Entry kCommands[] = {
        {u"Ping", &TqelWebInterfaceServer::CmdPing},
        {u"GetPositions", &TqelWebInterfaceServer::CmdGetPositions},
        {u"GetPreparations", &TqelWebInterfaceServer::CmdGetPreparations},
        {u"GetPlayers", &TqelWebInterfaceServer::CmdGetPlayers},
        {u"GetTransponderState", &TqelWebInterfaceServer::CmdGetTransponderState},
        {u"SetTransponderState", &TqelWebInterfaceServer::CmdSetTransponderState},
        {u"GetExerciseInfo", &TqelWebInterfaceServer::CmdGetExerciseInfo},
        {u"GetSpeedAndHeartbeat", &TqelWebInterfaceServer::CmdGetSpeedAndHeartbeat},
        {u"GetEvents", &TqelWebInterfaceServer::CmdGetEvents},
        {u"SetEventTimestamp", &TqelWebInterfaceServer::CmdSetEventTimestamp},
        {u"SetStartRecording", &TqelWebInterfaceServer::CmdSetStartRecording},
        {u"SetStopRecording", &TqelWebInterfaceServer::CmdSetStopRecording},
        {u"GetTime", &TqelWebInterfaceServer::CmdGetTime},
        {u"SetPlayers", &TqelWebInterfaceServer::CmdSetPlayers},
        {u"SetStartExercise", &TqelWebInterfaceServer::CmdSetStartExercise},
        {u"SetStopExercise", &TqelWebInterfaceServer::CmdSetStopExercise},
        {u"GetPlayerPicture", &TqelWebInterfaceServer::CmdGetPlayerPicture},
        {u"SetMarker", &TqelWebInterfaceServer::CmdSetMarker},
        {u"Discover", &TqelWebInterfaceServer::CmdDiscover},
        {u"GetZoneDefinitions", &TqelWebInterfaceServer::CmdGetZoneDefinitions},
        {u"GetState", &TqelWebInterfaceServer::CmdGetState},
        {u"SetFollowTransponders", &TqelWebInterfaceServer::CmdSetFollowTransponders},
        {u"GetExerciseNames", &TqelWebInterfaceServer::CmdGetExerciseNames},
        {u"GetPreparedExercises", &TqelWebInterfaceServer::CmdGetPreparedExercises},
        {u"SetAthletesVest", &TqelWebInterfaceServer::CmdSetAthletesVest},
        {u"SetAddExercise", &TqelWebInterfaceServer::CmdSetAddExercise},
        {u"SetPTZSpeed", &TqelWebInterfaceServer::CmdSetPTZSpeed},
        {u"SetCameraPreset", &TqelWebInterfaceServer::CmdSetCameraPreset},
        {u"GetConfig", &TqelWebInterfaceServer::CmdGetConfig},
    };
    for (const Entry& entry : kCommands) {
        if (aName == QStringView(entry.Name)) {
            return entry.Handler;
        }
    }
    return nullptr;
}

// Raises instead of returning null, so a command that uses it answers with the Error object
// RunCommand writes for a raised exception.
const TqelStateVaruza& TqelWebInterfaceServer::RequireDataState() {
    if (FCallBack == nullptr) {
        throw Exception(QStringLiteral("TqelWebInterfaceServer.GetState: FCallback not assigned"));
    }
    const TqelStateVaruza* state = FCallBack->GetDataState();
    if (state == nullptr) {
        throw Exception(QStringLiteral("TqelWebInterfaceServer.GetState: No state available"));
    }
    return *state;
}

// Writes the Ping object with the state's kind, reason and preparation id; numbers are written as
// JSON strings.
void TqelWebInterfaceServer::CmdPing(const QString&, const JsonValue&, JsonWriter& aWriter) {
    const TqelStateVaruza& state = RequireDataState();
    aWriter.key(u"Ping");
    aWriter.startObject();
    qel::web::WriteStateKind(aWriter, state.FState);
    aWriter.member(u"Reason", state.FStateDescription);
    aWriter.member(u"PreparationID", QString::number(state.FPreparationID));
    // The dataset GUID, remaining time and duration are added only while recording or in replay.
    if (state.FDataState.FRecording || state.FState == stkReplay) {
        aWriter.member(u"DatasetGUID",
                       qel::web::GuidTextWithoutBraces(state.FDataState.DatasetGUID()));
        aWriter.member(u"RemainingInMS", QString::number(state.FDataState.FRemainingInMS));
        aWriter.member(u"DurationInMS", QString::number(state.FDataState.FDurationInMS));
    }
    aWriter.endObject();
}

// The current time, formatted by FormatDateTime with a fixed pattern, as one string member; the
// payload is ignored.
void TqelWebInterfaceServer::CmdGetTime(const QString&, const JsonValue&, JsonWriter& aWriter) {
    aWriter.member(u"GetTime", FormatDateTime(QStringLiteral("yyyymmdd hhnnss.zzz"), Now()));
}
