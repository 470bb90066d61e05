// The web interface's Ping, over one raw connection and over HTTP with a connection per request,
// each against a baseline on the same socket layer that frames the same bytes and answers with
// fixed bytes of the same length. Client and server share the main thread's event loop, as a
// local script's requests would be served. Reported: nanoseconds per request and the ratios.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_state.h"
#include "ratio_reporter.h"
#include "shared/lpm_client_connection.h"
#include "shared/lpm_server_socket.h"

namespace {

// The main window's part: a state tree and nothing else.
class StateOnlyCallback : public IqelWebInterfaceServerCallback {
public:
    StateOnlyCallback() {
        FState.FState = stkOK;
        FState.FStateDescription = QStringLiteral("Ok");
    }
    const TqeldbPrepareRecordings::TPrepareList* GetPrepareRecordings() override { return nullptr; }
    TqelPrepareRecording* GetPrepareRecording(int32_t) override { return nullptr; }
    void SaveTransponders(TqelPrepareRecording*) override {}
    QString StartRecording(int32_t, int32_t) override { return {}; }
    void StopRecording() override {}
    void HandleEventFromWeb(uint8_t, const QString&, TDateTime, const QString&) override {}
    bool SetEventTimestamp(const QString&, int32_t) override { return false; }
    void GetPositions(std::vector<std::unique_ptr<TqeldbPosition>>*, int32_t, int32_t) override {}
    void LogMessage(const QString&) override {}
    TqelStateVaruza* GetDataState() override { return &FState; }
    void GetSpeedAndHeartbeat(TqelSpeedAndHeartbeatInfo&) override {}
    void GetExerciseNames(QStringList&) override {}
    void GetExerciseInfo(TqelDataSetInfo&, bool) override {}
    void SetFollowTransponders(const QString&, const QString&) override {}
    void GetEventInfo(TqelEventInfo&) override {}
    int32_t ChangeAthletesVest(int32_t, const QString&, const QString&) override { return 0; }
    int32_t GetTranspondersInfo(TqelTranspondersInfo*& anInfo) override {
        anInfo = &FState.FTranspondersInfo;
        return 0;
    }
    void TransponderEnable(int32_t, bool) override {}
    void AddExercise(int32_t, int32_t, const QString&, int32_t) override {}
    void SetPTZSpeed(const QString&, int32_t, int32_t, int32_t) override {}
    void GotoPreset(const QString&, const QString&) override {}
    void GetZoneConfiguration(TqelConfiguration&) override {}

private:
    TqelStateVaruza FState;
};

const QByteArray kRawPing = "{\"Ping\":0}#";
const QByteArray kHttpPing =
    "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n"
    "{\"Ping\":0}";

// Runs the event loop until aDone holds.
template <typename F>
bool Spin(F&& aDone) {
    QElapsedTimer timer;
    timer.start();
    while (!aDone()) {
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
    FixedAnswerServer(QByteArray anAnswer, bool aCloseAfter)
        : FAnswer(std::move(anAnswer)),
          FSocket(
              [this, aCloseAfter](TlpmPort* aSender, QBuffer&) {
                  auto* connection = static_cast<TlpmClientConnection*>(aSender);
                  connection->sendToClient(FAnswer);
                  if (aCloseAfter) {
                      connection->close();
                  }
              },
              [](const char* aData, int32_t aSize, int32_t& aLength) {
                  const auto frame = qel::web::GetRequestLength(aData, aSize);
                  if (frame.FStatus != qel::web::RqelRequestFrame::Status::Incomplete) {
                      aLength = frame.FLength;
                  }
              }) {
        FSocket.start(QStringLiteral("127.0.0.1"), QStringLiteral("0"));
    }
    quint16 Port() const { return FSocket.Port().toUShort(); }

private:
    QByteArray FAnswer;
    TlpmServerSocket FSocket;
};

// Asks once over a connection opened before and answered with anAnswerSize bytes.
bool AskRaw(QTcpSocket& aSocket, qsizetype anAnswerSize) {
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
        return received >= anAnswerSize && socket.state() == QAbstractSocket::UnconnectedState;
    });
}

// The real answers' sizes, measured once against the server.
qsizetype MeasureAnswer(quint16 aPort, const QByteArray& aRequest, bool aHttp) {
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
    for (auto _ : state) {
        if (!AskHttp(aPort, anAnswerSize)) {
            state.SkipWithError("no answer");
            return;
        }
    }
}

void BM_RawPing(benchmark::State& state) {
    WebServerUnderTest web;
    RunRaw(state, web.port, MeasureAnswer(web.port, kRawPing, false));
}
BENCHMARK(BM_RawPing)->Unit(benchmark::kMicrosecond);

void BM_RawPingBaseline(benchmark::State& state) {
    WebServerUnderTest web;
    const qsizetype size = MeasureAnswer(web.port, kRawPing, false);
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
    FixedAnswerServer baseline(QByteArray(size, 'x'), true);
    RunHttp(state, baseline.Port(), size);
}
BENCHMARK(BM_HttpPingBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
