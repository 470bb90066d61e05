// The video-server client's receiving road: 10,000 speed commands (0x1009) glued into one write
// of a plain socket, through the client's framing, decoding, log line and dispatch into a
// counting callback. The baseline is a plain QTcpSocket on the same connection setup reading the
// same bytes into a fixed buffer. Both share the main thread's event loop with the sending socket.
// Reported: time per batch, the ratio, and heap allocations per frame after a warm-up batch.

#include <benchmark/benchmark.h>

#include <QtEndian>

#include "cameras/servers/video_server_client.h"
#include "cameras/servers/video_server_frame.h"
#include "ratio_reporter.h"
#include "tcp_batches.h"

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

void BM_VideoServerFrames(benchmark::State& state) {
    qel::bench::PlainTcpSender sender;
    CountingVideoCallbacks callbacks;
    TqelVideoServerClient client;
    client.setCallBack(&callbacks);
    client.Connect(QStringLiteral("127.0.0.1"), sender.server.serverPort());
    if (!sender.accept() || !qel::bench::SpinUntil([&] { return client.Connected(); })) {
        state.SkipWithError("no connection");
        return;
    }
    // Bytes count as received once their frames reached the callback.
    qel::bench::RunGluedBatches(state, sender, GluedSpeedFrames(), kVideoFrames, [&] {
        return callbacks.Speeds * int64_t{qel::VideoServerFrame::kSize};
    });
    benchmark::DoNotOptimize(callbacks.Sum);
}
BENCHMARK(BM_VideoServerFrames)->Unit(benchmark::kMillisecond);

void BM_VideoServerFramesBaseline(benchmark::State& state) {
    qel::bench::RunPlainReaderBatches(state, GluedSpeedFrames(), kVideoFrames);
}
BENCHMARK(BM_VideoServerFramesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
