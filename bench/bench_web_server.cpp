// The web interface's Ping, over one raw connection and over HTTP with a connection per request,
// each against a baseline on the same socket layer that frames the same bytes and answers with
// fixed bytes of the same length. Client and server share the main thread's event loop, as a
// local script's requests would be served. Then GetPositions of 50 summaries through the
// dispatcher, against RapidJSON's writer writing the same 33 members from the same values with
// its own number output. Reported: nanoseconds per request and the ratios.

#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

#include "database/datasets/live_position.h"

#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_state.h"
#include "ratio_reporter.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_server_socket.h"
#include "state_only_callback.h"

namespace {

using qel::bench::StateOnlyCallback;

// A raw request is the JSON body followed by '#', the terminator the raw framing looks for;
// MeasureAnswer likewise treats a raw answer as complete once it ends in '#'.
const QByteArray kRawPing = "{\"Ping\":0}#";
// Content-Length must equal the body's byte count: {"Ping":0} is 10 bytes, so a different body
// needs a new length here.
const QByteArray kHttpPing =
    "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n"
    "{\"Ping\":0}";

// Runs the event loop until aDone holds.
template <typename F>
bool Spin(F&& aDone) {
    // Client and server share this thread, so the server only reads and answers inside the
    // processEvents calls below.
    QElapsedTimer timer;
    timer.start();
    while (!aDone()) {
        // Gives up after 5 seconds and returns false, which the callers turn into a skipped
        // benchmark.
        if (timer.elapsed() > 5000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// The baseline server: the web server's framing, a fixed answer of the real answer's length.
class FixedAnswerServer {
public:
    // FAnswer is declared before FSocket, so it is already set when the socket is built and
    // starts; the answer lambda captures this and reads FAnswer on every request.
    FixedAnswerServer(QByteArray anAnswer, bool aCloseAfter)
        : FAnswer(std::move(anAnswer)),
          FSocket(
              [this, aCloseAfter](TlpmPort* aSender, QBuffer&) {
                  // The answer callback is handed a TlpmPort, and this cast takes it to be the
                  // client connection that delivered the request.
                  auto* connection = static_cast<TlpmClientConnection*>(aSender);
                  connection->sendToClient(FAnswer);
                  if (aCloseAfter) {
                      // For the HTTP baseline, closing right after the answer is what AskHttp
                      // waits for, as the real server closes after each HTTP answer.
                      connection->close();
                  }
              },
              [](const char* aData, int32_t aSize, int32_t& aLength) {
                  // The framing callback leaves aLength untouched while the frame is Incomplete,
                  // so the socket keeps buffering; for any other status it takes the length
                  // GetRequestLength found.
                  const auto frame = qel::web::GetRequestLength(aData, aSize);
                  if (frame.FStatus != qel::web::RqelRequestFrame::Status::Incomplete) {
                      aLength = frame.FLength;
                  }
              }) {
        // The port is read back through Port() rather than assumed, so the benchmarks connect to
        // whichever port the socket ended up on.
        FSocket.start(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    }
    quint16 Port() const { return FSocket.Port().toUShort(); }

private:
    QByteArray FAnswer;
    TlpmServerSocket FSocket;
};

// Asks once over a connection opened before and answered with anAnswerSize bytes.
bool AskRaw(QTcpSocket& aSocket, qsizetype anAnswerSize) {
    // The answer is complete once anAnswerSize bytes have arrived. Counting bytes instead of
    // searching for '#' gives the real server and the baseline the same amount of client work.
    aSocket.write(kRawPing);
    qsizetype received = 0;
    return Spin([&] {
        received += aSocket.readAll().size();
        return received >= anAnswerSize;
    });
}

// Connects, asks once over HTTP and waits for the answer and the server's close.
bool AskHttp(quint16 aPort, qsizetype anAnswerSize) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, aPort);
    socket.write(kHttpPing);
    qsizetype received = 0;
    return Spin([&] {
        received += socket.readAll().size();
        // A round ends only when every byte has arrived and the server has closed, so the cost of
        // the close is inside the measured time.
        return received >= anAnswerSize && socket.state() == QAbstractSocket::UnconnectedState;
    });
}

// The real answers' sizes, measured once against the server.
qsizetype MeasureAnswer(quint16 aPort, const QByteArray& aRequest, bool aHttp) {
    // This runs once, before timing. A raw answer ends at '#' and an HTTP answer at the close.
    // Spin's result is ignored, so after a timeout the size is whatever had arrived.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, aPort);
    socket.write(aRequest);
    QByteArray answer;
    Spin([&] {
        answer += socket.readAll();
        return aHttp ? socket.state() == QAbstractSocket::UnconnectedState : answer.endsWith('#');
    });
    return answer.size();
}

// callback is declared before server, so it exists when the server receives its address; the port
// is read only after Start.
struct WebServerUnderTest {
    StateOnlyCallback callback;
    TqelWebInterfaceServer server{&callback};
    quint16 port = 0;
    WebServerUnderTest() {
        server.Start(0, false);
        port = static_cast<quint16>(server.ListeningPort());
    }
};

void RunRaw(benchmark::State& state, quint16 aPort, qsizetype anAnswerSize) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, aPort);
    // RunRaw opens one connection and reuses it for every pass, so only the request and answer are
    // timed, not the connect.
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!AskRaw(socket, anAnswerSize)) {
            state.SkipWithError("no answer");
            return;
        }
    }
}

void RunHttp(benchmark::State& state, quint16 aPort, qsizetype anAnswerSize) {
    // RunHttp opens a new socket inside AskHttp on every pass, so connecting and closing are part
    // of each request's time.
    for (auto _ : state) {
        if (!AskHttp(aPort, anAnswerSize)) {
            state.SkipWithError("no answer");
            return;
        }
    }
}

void BM_RawPing(benchmark::State& state) {
    WebServerUnderTest web;
    // The answer size is measured on its own connection before RunRaw opens the timed one.
    RunRaw(state, web.port, MeasureAnswer(web.port, kRawPing, false));
}
BENCHMARK(BM_RawPing)->Unit(benchmark::kMicrosecond);

void BM_RawPingBaseline(benchmark::State& state) {
    // The real server is started here only to measure the answer size it would send; it stays up,
    // unused, while the baseline runs.
    WebServerUnderTest web;
    const qsizetype size = MeasureAnswer(web.port, kRawPing, false);
    // The baseline's raw answer has the same length and ends in the terminator. For example, a
    // 30-byte real answer gives 29 'x' characters and '#'.
    FixedAnswerServer baseline(QByteArray(size - 1, 'x') + '#', false);
    RunRaw(state, baseline.Port(), size);
}
BENCHMARK(BM_RawPingBaseline)->Unit(benchmark::kMicrosecond);

void BM_HttpPing(benchmark::State& state) {
    WebServerUnderTest web;
    RunHttp(state, web.port, MeasureAnswer(web.port, kHttpPing, true));
}
BENCHMARK(BM_HttpPing)->Unit(benchmark::kMicrosecond);

void BM_HttpPingBaseline(benchmark::State& state) {
    WebServerUnderTest web;
    const qsizetype size = MeasureAnswer(web.port, kHttpPing, true);
    // An HTTP answer needs no terminator, since the client waits for the close; passing true makes
    // the baseline close after each answer.
    FixedAnswerServer baseline(QByteArray(size, 'x'), true);
    RunHttp(state, baseline.Port(), size);
}
BENCHMARK(BM_HttpPingBaseline)->Unit(benchmark::kMicrosecond);

// 50 athletes in the middle of a session.
std::vector<TqeldbPosition> Summaries() {
    std::vector<TqeldbPosition> summaries;
    for (int32_t i = 0; i < 50; ++i) {
        TqeldbPosition p(1, i + 1);
        p.setTimestampMS(2700000);
        p.setAcceleration(0.37 * i);
        p.setDistanceInM(5123.456 + i);
        p.setAccelIndex(41.5 + i);
        p.setAthleteName(QStringLiteral("Athlete %1").arg(i));
        p.setAthleteColor(0x3366CC);
        p.setActions(12);
        p.setActionArray({4, 5, 3});
        p.setDecelIndex(38.2);
        p.setAccelerations(40);
        p.setAccelArray({20, 12, 6, 2});
        p.setHRIndex(77.7);
        p.setHeartbeatHITimeMS(360000);
        p.setTeamID(-2);
        p.setSpeedIndex(55.5);
        p.setHIDinM(612.25);
        p.setDecelerations(35);
        p.setDecelArray({18, 11, 6});
        p.setHeartbeat(151);
        p.setx_pos(12.3456 + i);
        p.sety_pos(-8.765);
        p.setz_pos(0.1);
        p.setSpeed(5.55);
        p.setPlrID(100 + i);
        p.setVestID(QString::number(i));
        p.setActive(true);
        p.setAntennaID(static_cast<uint16_t>(1200 + i));
        p.setMaxSpeed(9.1);
        p.setMaxHB(198);
        p.setMaxAccel(4.2);
        p.setMaxDecel(-5.1);
        summaries.push_back(p);
    }
    return summaries;
}

void BM_GetPositions(benchmark::State& state) {
    StateOnlyCallback callback;
    callback.Positions = Summaries();
    TqelWebInterfaceServer server(&callback);
    // EndTimeMS equals the summaries' timestamp of 2700000, the same end time the baseline passes
    // to GetPositions.
    const auto payload = qel::ParseJson(R"({"EndTimeMS":2700000})");
    QByteArray answer;
    qel::web::WebReply reply(nullptr, true, [](const QString&) {});
    for (auto _ : state) {
        // Clearing the answer keeps its capacity, so later passes can reuse the buffer. The bytes
        // counter reports the last pass's answer.
        answer.clear();
        server.RunCommand(QStringLiteral("GetPositions"), *payload, qel::JsonWriter::Style::Compact,
                          answer, reply);
        benchmark::DoNotOptimize(answer.data());
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_GetPositions)->Unit(benchmark::kMicrosecond);

// The callers place this right after a Key, so the array becomes that member's value.
void WriteIntegers(rapidjson::Writer<rapidjson::StringBuffer>& aWriter,
                   const std::vector<int32_t>& aValues) {
    aWriter.StartArray();
    for (const int32_t value : aValues) {
        aWriter.Int(value);
    }
    aWriter.EndArray();
}

// The same members from the same values (the callback's copy included), numbers as RapidJSON
// writes them.
void BM_GetPositionsBaseline(benchmark::State& state) {
    StateOnlyCallback callback;
    callback.Positions = Summaries();
    rapidjson::StringBuffer buffer;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TqeldbPosition>> positions;
        // The positions are fetched inside the loop, so copying them into the vector is timed,
        // matching the work the dispatcher's command does.
        callback.GetPositions(&positions, 0, 2700000);
        buffer.Clear();
        // A fresh writer each pass, on the cleared buffer, so every pass writes one complete root
        // object.
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("GetPositions");
        w.StartObject();
        w.Key("timestamp");
        // front() needs a non-empty result; Summaries always supplies 50 entries.
        w.Int(positions.front()->TimestampMS());
        w.Key("positions");
        w.StartArray();
        for (const auto& p : positions) {
            // The UTF-8 bytes are kept in a named local so the pointer given to String stays
            // valid. The explicit length saves the writer from scanning for a terminator.
            const QByteArray name = p->AthleteName().toUtf8();
            const QByteArray vest = p->VestID().toUtf8();
            w.StartObject();
            // The comma operator puts each key and its value in one statement. The member order
            // here is the order that appears in the output.
            w.Key("acceleration"), w.Double(p->Acceleration());
            w.Key("distance"), w.Double(p->DistanceInM());
            w.Key("accel_index"), w.Double(p->AccelIndex());
            w.Key("name"),
                w.String(name.constData(), static_cast<rapidjson::SizeType>(name.size()));
            w.Key("shirt_color"), w.Int(p->AthleteColor());
            w.Key("nr_actions"), w.Int(p->Actions());
            w.Key("actions_per_cat"), WriteIntegers(w, p->ActionArray());
            w.Key("decel_index"), w.Double(p->DecelIndex());
            w.Key("nr_accel"), w.Int(p->Accelerations());
            w.Key("accel_per_cat"), WriteIntegers(w, p->AccelArray());
            w.Key("heartrate_index"), w.Double(p->HRIndex());
            w.Key("heartbeat_hi_time"), w.Int(p->HeartbeatHITimeMS());
            w.Key("teamnr"), w.Int(p->TeamID());
            w.Key("speed_index"), w.Double(p->SpeedIndex());
            w.Key("hid"), w.Double(p->HIDinM());
            w.Key("nr_decel"), w.Int(p->Decelerations());
            w.Key("decel_per_cat"), WriteIntegers(w, p->DecelArray());
            w.Key("heartbeat"), w.Double(p->Heartbeat());
            w.Key("x"), w.Double(p->x_pos());
            w.Key("y"), w.Double(p->y_pos());
            w.Key("z"), w.Double(p->z_pos());
            w.Key("speed"), w.Double(p->Speed());
            w.Key("playerid"), w.Int(p->PlrID());
            w.Key("vestid"),
                w.String(vest.constData(), static_cast<rapidjson::SizeType>(vest.size()));
            // tpid, number_shifts and avg_toi_shift are not set by Summaries, so they carry
            // whatever values the position object starts with.
            w.Key("tpid"), w.Int(p->TpID());
            w.Key("active"), w.Bool(p->Active());
            w.Key("antennaid"), w.Int(p->AntennaID());
            w.Key("max_speed"), w.Double(p->MaxSpeed());
            w.Key("max_heartbeat"), w.Int(p->MaxHB());
            w.Key("max_acceleration"), w.Double(p->MaxAccel());
            w.Key("max_deceleration"), w.Double(p->MaxDecel());
            w.Key("number_shifts"), w.Int(p->NumberIcehockeyShifts());
            w.Key("avg_toi_shift"), w.Int(p->AvgTOIShiftInMS());
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        w.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    // GetSize is the byte length of the last pass's output, to compare with the dispatcher's bytes
    // counter.
    state.counters["bytes"] = static_cast<double>(buffer.GetSize());
}
BENCHMARK(BM_GetPositionsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
