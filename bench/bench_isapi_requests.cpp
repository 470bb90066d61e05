// One position read of a Hikvision camera (the status GET through the driver's HTTP client and
// the parse of its answer) against the fake camera of the tests, and as its baseline a plain
// QTcpSocket that sends the same request bytes and reads the same answer, connection for
// connection as the client does.

#include <benchmark/benchmark.h>

#include <QHostAddress>
#include <QTcpSocket>

#include "cameras/drivers/isapi_client.h"
#include "cameras/drivers/isapi_documents.h"
#include "fakes/fake_isapi_camera.h"
#include "ratio_reporter.h"

namespace {

using qel::test::FakeIsapiCamera;

constexpr int kIsapiBenchWaitMs = 2000;

void BM_IsapiStatusRead(benchmark::State& state) {
    FakeIsapiCamera camera;
    camera.setStatus(450, 2700, 123);
    const qel::IsapiTarget target{camera.address(), QStringLiteral("admin"),
                                  QStringLiteral("12345")};
    qel::IsapiCameraState cameraState;
    for (auto _ : state) {
        const qel::IsapiReply reply = qel::IsapiGet(target, qel::kIsapiStatusPath, cameraState);
        const qel::IsapiStatus status = qel::ParseIsapiStatus(reply.Text);
        if (!reply.Success || status.AbsoluteZoom != 123) {
            state.SkipWithError("the status read failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
}

// The bytes the client sends for the status GET.
QByteArray IsapiBenchRequest(quint16 aPort) {
    return "GET /PTZCtrl/channels/1/status HTTP/1.1\r\nHost: 127.0.0.1:" +
           QByteArray::number(aPort) + "\r\nAuthorization: Basic " +
           QByteArray("admin:12345").toBase64() + "\r\nAccept: */*\r\n\r\n";
}

// Reads one answer with a Content-Length; empty when it does not come.
QByteArray IsapiBenchReadAnswer(QTcpSocket& aSocket) {
    QByteArray answer;
    qsizetype total = -1;
    while (total < 0 || answer.size() < total) {
        if (!aSocket.waitForReadyRead(kIsapiBenchWaitMs)) {
            return {};
        }
        answer += aSocket.readAll();
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (total < 0 && headEnd >= 0) {
            const qsizetype length = answer.indexOf("Content-Length: ");
            const qsizetype lineEnd = answer.indexOf("\r\n", length);
            total = headEnd + 4 + answer.mid(length + 16, lineEnd - length - 16).toLongLong();
        }
    }
    return answer;
}

void BM_IsapiStatusReadBaseline(benchmark::State& state) {
    FakeIsapiCamera camera;
    camera.setStatus(450, 2700, 123);
    const quint16 port = camera.server().port();
    const QByteArray request = IsapiBenchRequest(port);
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(kIsapiBenchWaitMs)) {
            state.SkipWithError("no connection");
            break;
        }
        socket.write(request);
        const QByteArray answer = IsapiBenchReadAnswer(socket);
        if (!answer.contains("<absoluteZoom>123</absoluteZoom>")) {
            state.SkipWithError("no answer");
            break;
        }
        socket.abort();
        benchmark::DoNotOptimize(answer);
    }
}

BENCHMARK(BM_IsapiStatusRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IsapiStatusReadBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
