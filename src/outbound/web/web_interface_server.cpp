#include "outbound/web/web_interface_server.h"

#include <QBuffer>
#include <QPointer>
#include <QScopeGuard>
#include <optional>

#include "outbound/web/json_value_readers.h"
#include "outbound/web/web_request.h"
#include "platform/exception.h"
#include "platform/tick_count.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_server_socket.h"

using qel::JsonValue;
using qel::JsonWriter;
using qel::web::ExceptionMessage;

namespace qel::web {

QByteArray JSONResponseHeader(qsizetype aBodyLength) {
    QByteArray header;
    header.reserve(220);
    header.append("HTTP/1.1 200 OK\r\n");
    header.append("Access-Control-Allow-Origin: *\r\n");
    header.append(
        "Access-Control-Allow-Headers: Authorization, If-None-Match, Content-Type, user_id\r\n");
    header.append("Content-Length: ");
    header.append(QByteArray::number(static_cast<qlonglong>(aBodyLength)));
    header.append("\r\nContent-Type: application/json, charset=utf-8\r\n\r\n");
    return header;
}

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
    const char* text = aKind < StateKindTexts.size() ? StateKindTexts[aKind] : nullptr;
    if (text == nullptr) {
        aWriter.null();
    } else {
        aWriter.string(QString::fromLatin1(text));
    }
}

}  // namespace qel::web

namespace {

// The fixed answer to a request that is no JSON, the same bytes raw and over HTTP.
constexpr char kInvalidJsonAnswer[] = "{ \"Error\":\"Invalid JSON\" }#";
constexpr int kStallCheckIntervalMs = 250;
// Room the receive buffer keeps beyond the request bounds: the port reads in blocks.
constexpr int32_t kReceiveSlack = 64 * 1024;

bool OnlyBlanks(const char* aData, int32_t aSize) {
    for (int32_t i = 0; i < aSize; ++i) {
        if (static_cast<unsigned char>(aData[i]) > 0x20) {
            return false;
        }
    }
    return true;
}

// The port's boundary check: a complete or a refused request is handed on as one message.
// Answers the frame it found.
qel::web::RqelRequestFrame CheckRequestBoundary(const qel::web::RqelRequestLimits& aLimits,
                                                const char* aData, int32_t aSize,
                                                int32_t& aLength) {
    qel::web::RqelRequestFrame frame = qel::web::GetRequestLength(aData, aSize, aLimits);
    if (frame.FStatus != qel::web::RqelRequestFrame::Status::Incomplete) {
        aLength = frame.FLength;
    }
    return frame;
}

}  // namespace

QString qel::web::ExceptionMessage(const std::exception& anException) {
    if (const auto* own = dynamic_cast<const Exception*>(&anException)) {
        return own->Message();
    }
    return QString::fromLocal8Bit(anException.what());
}

// What a connection's framing found of its next request: its frame, once it is complete or
// refused, and what the connection's time-out counts from: the first byte of the request now
// buffered, or else when the connection was accepted or last answered (blanks alone begin no
// request). The time-out does not run while a request of the connection is handled.
struct TqelWebInterfaceServer::RequestClock {
    qel::web::RqelRequestFrame FFrame;
    std::optional<uint32_t> FStartTick;
    uint32_t FIdleSince = qel::TickCount();
    int FHandling = 0;
    bool FClosing = false;

    void Observe(const char* aData, int32_t aSize) {
        if (OnlyBlanks(aData, aSize)) {
            FStartTick.reset();
        } else if (!FStartTick) {
            FStartTick = qel::TickCount();
        }
    }
    std::optional<uint32_t> Since() const {
        if (FHandling > 0 || FClosing) {
            return std::nullopt;
        }
        return FStartTick ? *FStartTick : FIdleSince;
    }
};

// A connection whose framing also notes when its pending request began, and which keeps count
// of a failure its client repeats.
class TqelWebInterfaceServer::Connection : public TlpmClientConnection {
public:
    Connection(QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
               std::shared_ptr<RequestClock> aClock, const qel::web::RqelRequestLimits& aLimits,
               int32_t aPortId)
        : TlpmClientConnection(
              aSocket, std::move(aProcessDatagramEvent),
              [aClock, aLimits](const char* aData, int32_t aSize, int32_t& aLength) {
                  aClock->Observe(aData, aSize);
                  aClock->FFrame = CheckRequestBoundary(aLimits, aData, aSize, aLength);
              },
              aPortId),
          FClock(std::move(aClock)) {}

    RequestClock& Clock() { return *FClock; }
    // Shared with the framing: it outlives a connection freed while its request is handled.
    std::shared_ptr<RequestClock> SharedClock() const { return FClock; }

    QString FLastFailure;
    QString FFailingPeer;
    int64_t FFailureRepeats = 0;

private:
    std::shared_ptr<RequestClock> FClock;
};

TqelWebInterfaceServer::TqelWebInterfaceServer(IqelWebInterfaceServerCallback* aCallBack,
                                               const qel::web::RqelWebServerLimits& aLimits)
    : FCallBack(aCallBack), FLimits(aLimits) {
    const qel::web::RqelRequestLimits requestLimits = FLimits.Request;
    FWebSocket = std::make_unique<TlpmServerSocket>(
        [this](TlpmPort* aSender, QBuffer& aDatagram) { ProcessDatagram(aSender, aDatagram); },
        [requestLimits](const char* aData, int32_t aSize, int32_t& aLength) {
            CheckRequestBoundary(requestLimits, aData, aSize, aLength);
        },
        [requestLimits, maxUnsent = FLimits.MaxUnsentBytes](
            QTcpSocket* aSocket, TlpmProcessDatagramEvent aProcessDatagramEvent,
            TlpmDatagramBoundaryCheckProc, int32_t aPortId) -> TlpmClientConnection* {
            auto* connection =
                new Connection(aSocket, std::move(aProcessDatagramEvent),
                               std::make_shared<RequestClock>(), requestLimits, aPortId);
            connection->setMaxBufferSize(requestLimits.MaxRequestLine +
                                         requestLimits.MaxHeaderBlock + requestLimits.MaxBody +
                                         kReceiveSlack);
            connection->setMaxUnsentBytes(maxUnsent);
            return connection;
        });
    FWebSocket->setMultiThreaded(false);
    FWebSocket->OnClientConnected = [this](TlpmClientConnection* aClient) {
        OnClientConnected(aClient);
    };
    FWebSocket->OnClientDisconnected = [this](TlpmClientConnection* aClient) {
        OnClientDisconnected(aClient);
    };
    FStallTimer.setInterval(kStallCheckIntervalMs);
    connect(&FStallTimer, &QTimer::timeout, this, [this] { CloseStalledRequests(); });
}

TqelWebInterfaceServer::~TqelWebInterfaceServer() = default;

void TqelWebInterfaceServer::Start(int32_t aPortNr, bool aCreateQelFile) {
    FCreateQelFile = aCreateQelFile;
    try {
        FWebSocket->start(QStringLiteral("0.0.0.0"), QString::number(aPortNr));
        FStallTimer.start();
        Log(QStringLiteral("TqelWebInterfaceServer.Start"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("TqelWebInterfaceServer.Start: Error - ") + ExceptionMessage(e));
    }
}

int32_t TqelWebInterfaceServer::ListeningPort() const {
    if (FWebSocket->State() != qel::SocketState::Listening) {
        return 0;
    }
    return FWebSocket->Port().toInt();
}

int32_t TqelWebInterfaceServer::ConnectionCount() const {
    return FWebSocket->ClientCount();
}

void TqelWebInterfaceServer::AfterConfigChanged() {
    if (FCallBack != nullptr) {
        FCallBack->GetZoneConfiguration(FConfiguration);
    }
}

void TqelWebInterfaceServer::StorePreparedExercises(const TqelPrepareRecording* aPrepRec) {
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
    if (FCallBack != nullptr) {
        FCallBack->LogMessage(aText);
    }
}

void TqelWebInterfaceServer::OnClientConnected(TlpmClientConnection* aClient) {
    if (FWebSocket->ClientCount() > FLimits.MaxConnections) {
        if (!FRefusingConnections) {
            Log(QStringLiteral("TqelWebInterfaceServer: more than %1 connections, new ones are "
                               "closed")
                    .arg(FLimits.MaxConnections));
            FRefusingConnections = true;
        }
        aClient->close();
        return;
    }
    FRefusingConnections = false;
}

void TqelWebInterfaceServer::OnClientDisconnected(TlpmClientConnection* aClient) {
    if (auto* connection = dynamic_cast<Connection*>(aClient)) {
        LogRepeats(*connection);
    }
}

void TqelWebInterfaceServer::LogFailure(TlpmClientConnection* aConnection, const QString& aText) {
    auto* connection = dynamic_cast<Connection*>(aConnection);
    if (connection == nullptr) {
        Log(aText);
        return;
    }
    if (aText == connection->FLastFailure) {
        ++connection->FFailureRepeats;
        return;
    }
    LogRepeats(*connection);
    connection->FLastFailure = aText;
    // Taken now: a closed socket no longer knows its peer.
    connection->FFailingPeer = connection->PeerAddr();
    Log(aText);
}

void TqelWebInterfaceServer::LogRepeats(Connection& aConnection) {
    if (aConnection.FFailureRepeats > 0) {
        Log(QStringLiteral("%1 - repeated %2 more times by %3")
                .arg(aConnection.FLastFailure)
                .arg(aConnection.FFailureRepeats)
                .arg(aConnection.FFailingPeer));
    }
    aConnection.FLastFailure.clear();
    aConnection.FFailureRepeats = 0;
}

void TqelWebInterfaceServer::CloseStalledRequests() {
    const uint32_t now = qel::TickCount();
    for (int i = 0; i < FWebSocket->ClientCount(); ++i) {
        auto* connection = dynamic_cast<Connection*>(FWebSocket->getClient(i));
        if (connection == nullptr) {
            continue;
        }
        RequestClock& clock = connection->Clock();
        const std::optional<uint32_t> since = clock.Since();
        if (!since || now - *since < FLimits.RequestTimeoutMs) {
            continue;
        }
        Log((clock.FStartTick ? QStringLiteral("TqelWebInterfaceServer: request from %1 not "
                                               "complete after %2 ms, connection closed")
                              : QStringLiteral("TqelWebInterfaceServer: no request from %1 for "
                                               "%2 ms, connection closed"))
                .arg(connection->PeerAddr())
                .arg(FLimits.RequestTimeoutMs));
        // Once: the close takes effect from the event loop.
        clock.FClosing = true;
        connection->close();
    }
}

void TqelWebInterfaceServer::ProcessDatagram(TlpmPort* aSender, QBuffer& aDatagram) {
    auto* connection = dynamic_cast<Connection*>(aSender);
    if (connection == nullptr) {
        return;
    }
    const std::shared_ptr<RequestClock> clock = connection->SharedClock();
    clock->FStartTick.reset();
    ++clock->FHandling;
    const auto handled = qScopeGuard([&clock] {
        --clock->FHandling;
        clock->FIdleSince = qel::TickCount();
    });
    // Copies: a command may run the event loop, and the port reuses its stream and framing.
    const qel::web::RqelRequestFrame frame = clock->FFrame;
    ProcessMessage(connection, aDatagram.data(), frame);
}

void TqelWebInterfaceServer::ProcessMessage(TlpmClientConnection* aConnection,
                                            const QByteArray& aMessage,
                                            const qel::web::RqelRequestFrame& aFrame) {
    using qel::web::RqelWebRequest;
    QPointer<TlpmClientConnection> connection(aConnection);
    const RqelWebRequest request = qel::web::ReadWebRequest(aMessage, aFrame);
    const bool http = request.FHttp;
    const JsonWriter::Style style = http ? JsonWriter::Style::Compact : JsonWriter::Style::Indented;

    switch (request.FKind) {
        case RqelWebRequest::Kind::Refused: {
            LogFailure(
                connection,
                QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Request refused - ") +
                    QLatin1String(request.FReason));
            QByteArray answer;
            JsonWriter writer(answer, style);
            writer.startObject();
            writer.member(u"Error", u"Request too large");
            writer.endObject();
            Send(connection, http, answer);
            if (connection) {
                connection->close();
            }
            return;
        }
        case RqelWebRequest::Kind::Options:
            if (connection) {
                connection->sendToClient(qel::web::CorsAnswer());
                connection->close();
            }
            return;
        case RqelWebRequest::Kind::InvalidJson: {
            LogFailure(connection,
                       QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Invalid JSON"));
            const QByteArray answer(kInvalidJsonAnswer);
            if (connection) {
                connection->sendToClient(http ? qel::web::JSONResponseHeader(answer.size()) + answer
                                              : answer);
                if (http) {
                    connection->close();
                }
            }
            return;
        }
        case RqelWebRequest::Kind::Commands:
            break;
    }
    if (request.FJson->isObject()) {
        for (const JsonValue::Member& member : request.FJson->members()) {
            QByteArray answer;
            RunCommand(member.first, member.second, style, answer);
            Send(connection, http, answer);
        }
    }
    // An HTTP client waits for a response: with nothing to answer the connection ends too.
    if (http && connection) {
        connection->close();
    }
}

void TqelWebInterfaceServer::RunCommand(const QString& aName, const JsonValue& aPayload,
                                        JsonWriter::Style aStyle, QByteArray& anAnswer) {
    const auto errorAnswer = [&](const QString& aText) {
        anAnswer.clear();
        JsonWriter writer(anAnswer, aStyle);
        writer.startObject();
        writer.member(u"Error", aText);
        writer.endObject();
    };
    const CommandHandler handler = HandlerOf(aName);
    if (handler == nullptr) {
        Log(QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Error ") + aName +
            QStringLiteral(" not implemented"));
        errorAnswer(QStringLiteral("Command (") + aName + QStringLiteral(") not implemented"));
        return;
    }
    try {
        JsonWriter writer(anAnswer, aStyle);
        writer.startObject();
        (this->*handler)(aName, aPayload, writer);
        writer.endObject();
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        Log(QStringLiteral("TqelWebInterfaceServer.ProcessDatagram: Error ") + aName +
            QStringLiteral(" raised exception - ") + message);
        errorAnswer(QStringLiteral("Command (") + aName + QStringLiteral(") raised exception - ") +
                    message);
    }
}

void TqelWebInterfaceServer::Send(TlpmClientConnection* aConnection, bool aHttp,
                                  const QByteArray& aBody) {
    if (aConnection == nullptr) {
        return;
    }
    if (aHttp) {
        aConnection->sendToClient(qel::web::JSONResponseHeader(aBody.size()) + aBody);
    } else {
        aConnection->sendToClient(aBody + '#');
    }
}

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

void TqelWebInterfaceServer::CmdPing(const QString&, const JsonValue&, JsonWriter& aWriter) {
    const TqelStateVaruza& state = RequireDataState();
    aWriter.key(u"Ping");
    aWriter.startObject();
    qel::web::WriteStateKind(aWriter, state.FState);
    aWriter.member(u"Reason", state.FStateDescription);
    aWriter.member(u"PreparationID", QString::number(state.FPreparationID));
    if (state.FDataState.FRecording || state.FState == stkReplay) {
        aWriter.member(u"DatasetGUID",
                       qel::web::GuidTextWithoutBraces(state.FDataState.DatasetGUID()));
        aWriter.member(u"RemainingInMS", QString::number(state.FDataState.FRemainingInMS));
        aWriter.member(u"DurationInMS", QString::number(state.FDataState.FDurationInMS));
    }
    aWriter.endObject();
}

void TqelWebInterfaceServer::CmdGetTime(const QString&, const JsonValue&, JsonWriter& aWriter) {
    aWriter.member(u"GetTime", FormatDateTime(QStringLiteral("yyyymmdd hhnnss.zzz"), Now()));
}
