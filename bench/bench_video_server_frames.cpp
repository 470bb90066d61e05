// The video-server client's receiving road: 10,000 speed commands (0x1009) glued into one write
// of a plain socket, through the client's framing, decoding, log line and dispatch into a
// counting callback. The baseline is a plain QTcpSocket on the same connection setup reading the
// same bytes into a fixed buffer. Both share the main thread's event loop with the sending socket.
// Reported: time per batch, the ratio, and heap allocations per frame after a warm-up batch.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>

#include "allocation_counter.h"
#include "cameras/servers/video_server_client.h"
#include "cameras/servers/video_server_frame.h"
#include "ratio_reporter.h"

namespace {

constexpr int kVideoFrames = 10000;

class CountingVideoCallbacks : public IqelVideoCallbacks {
public:
    void StateChanged(TSocketState) override {}
    void ManualControl(int32_t) override {}
    void RecordingStarted(int32_t, const QString&) override {}
    void LogMessage(const QString& aText) override { LogChars += aText.size(); }
    void PTZSpeed(uint8_t aCameraIndex, int32_t aPan, int32_t aTilt, int32_t aZoom) override {
        ++Speeds;
        Sum += aCameraIndex + aPan + aTilt + aZoom;
    }

    int64_t Speeds = 0;
    int64_t Sum = 0;
    int64_t LogChars = 0;
};

QByteArray GluedSpeedFrames() {
    char payload[12];
    QByteArray bytes;
    bytes.reserve(qel::VideoServerFrame::kSize * kVideoFrames);
    for (int i = 0; i < kVideoFrames; ++i) {
        qToLittleEndian<int32_t>(i % 255 - 127, payload);
        qToLittleEndian<int32_t>(-(i % 127), payload + 4);
        qToLittleEndian<int32_t>(i % 7, payload + 8);
        qel::VideoServerFrame frame;
        frame.CommandID = TqelVideoServerClient::kPTZSpeed;
        frame.Param = i % 8 + 1;
        frame.PayloadLength = sizeof(payload);
        frame.Payload = payload;
        bytes += frame.Encode();
    }
    return bytes;
}

template <typename F>
bool SpinUntil(F&& aDone) {
    QElapsedTimer timer;
    timer.start();
    while (!aDone()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// A listening plain socket and the connection it accepted.
struct VideoSender {
    VideoSender() { server.listen(QHostAddress::LocalHost, 0); }
    bool accept() {
        if (!SpinUntil([this] { return server.hasPendingConnections(); })) {
            return false;
        }
        socket.reset(server.nextPendingConnection());
        return true;
    }
    void send(const QByteArray& aBytes) {
        socket->write(aBytes);
        socket->flush();
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> socket;
};

// Runs the batches: one warm-up, then the timed ones; allocations are counted over the timed
// batches on every thread of the program.
template <typename Received>
void RunVideoBatches(benchmark::State& state, VideoSender& aSender, Received&& aReceived) {
    const QByteArray bytes = GluedSpeedFrames();
    int64_t target = aReceived() + bytes.size();
    aSender.send(bytes);
    if (!SpinUntil([&] { return aReceived() >= target; })) {
        state.SkipWithError("warm-up batch not received");
        return;
    }
    const int64_t allocationsBefore = qel::bench::AllocationCount();
    for (auto _ : state) {
        target = aReceived() + bytes.size();
        aSender.send(bytes);
        if (!SpinUntil([&] { return aReceived() >= target; })) {
            state.SkipWithError("batch not received");
            return;
        }
    }
    const int64_t allocations = qel::bench::AllocationCount() - allocationsBefore;
    const int64_t frames = state.iterations() * kVideoFrames;
    state.SetItemsProcessed(frames);
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(frames, 1));
}

void BM_VideoServerFrames(benchmark::State& state) {
    VideoSender sender;
    CountingVideoCallbacks callbacks;
    TqelVideoServerClient client;
    client.setCallBack(&callbacks);
    client.Connect(QStringLiteral("127.0.0.1"), sender.server.serverPort());
    if (!sender.accept() || !SpinUntil([&] { return client.Connected(); })) {
        state.SkipWithError("no connection");
        return;
    }
    // Bytes count as received once their frames reached the callback.
    RunVideoBatches(state, sender,
                    [&] { return callbacks.Speeds * int64_t{qel::VideoServerFrame::kSize}; });
    benchmark::DoNotOptimize(callbacks.Sum);
}
BENCHMARK(BM_VideoServerFrames)->Unit(benchmark::kMillisecond);

void BM_VideoServerFramesBaseline(benchmark::State& state) {
    VideoSender sender;
    QTcpSocket reader;
    std::vector<char> buffer(64 * 1024);
    int64_t received = 0;
    QObject::connect(&reader, &QTcpSocket::readyRead, [&] {
        qint64 n = 0;
        while ((n = reader.read(buffer.data(), static_cast<qint64>(buffer.size()))) > 0) {
            received += n;
        }
    });
    reader.connectToHost(QHostAddress::LocalHost, sender.server.serverPort());
    if (!sender.accept() ||
        !SpinUntil([&] { return reader.state() == QAbstractSocket::ConnectedState; })) {
        state.SkipWithError("no connection");
        return;
    }
    RunVideoBatches(state, sender, [&] { return received; });
}
BENCHMARK(BM_VideoServerFramesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
