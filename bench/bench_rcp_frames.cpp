// The Bosch camera driver's receiving road: 10,000 position replies (Bicom 0x01D0) glued into one
// write of a plain socket, through the driver's link (framing by the RCP+ boundary check), the
// frame reader and the reply decoding into the camera's position (DoPositionReceived, not
// following). The baseline is a plain QTcpSocket on the same connection setup reading the same
// bytes into a fixed buffer. Both share the main thread's event loop with the sending socket.
// Reported: time per batch, the ratio, and heap allocations per frame after a warm-up batch.
//
// The owner's LPM time stands still, so the camera base writes no speed log line per reply: what
// is measured is the driver's own road.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "cameras/dome/dome_test_owner.h"
#include "cameras/drivers/bosch_ip_camera.h"
#include "foundation/settings/camera_settings.h"
#include "foundation/settings/server_config.h"
#include "platform/ini_file.h"
#include "ratio_reporter.h"
#include "tcp_batches.h"

namespace {

constexpr int kRcpFrames = 10000;
constexpr int kRcpReplySize = 32;

// Counts the position replies: the camera asks for the LPM time once per reply.
class RcpBenchOwner : public qel::test::DomeTestOwner {
public:
    int32_t GetCurrentLPMTime() override {
        ++Replies;
        return 1000;
    }
    int64_t Replies = 0;
};

QByteArray GluedPositionReplies() {
    QByteArray bytes;
    bytes.reserve(kRcpReplySize * kRcpFrames);
    for (int i = 0; i < kRcpFrames; ++i) {
        const auto pan = static_cast<uint16_t>(i * 7 % 36000);
        const auto tilt = static_cast<uint16_t>(i % 9000);
        const auto zoom = static_cast<uint16_t>(400 + i % 1000);
        const char reply[kRcpReplySize] = {3,
                                           0,
                                           0,
                                           kRcpReplySize,
                                           '\x09',
                                           '\xA5',
                                           '\x0C',
                                           '\x30',
                                           1,
                                           0,
                                           0,
                                           9,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           12,
                                           '\x87',
                                           0,
                                           6,
                                           1,
                                           '\xD0',
                                           1,
                                           char(pan >> 8),
                                           char(pan),
                                           char(tilt >> 8),
                                           char(tilt),
                                           char(zoom >> 8),
                                           char(zoom)};
        bytes.append(reply, kRcpReplySize);
    }
    return bytes;
}

void BM_RcpPositionReplies(benchmark::State& state) {
    // One camera in the server settings, on this machine.
    QTemporaryDir folder;
    qel::IniFile none(folder.filePath(QStringLiteral("none.ini")));
    ServerConfig()->LoadCameras(1, &none);
    ServerConfig()->GetCamera(0)->setIPAddress(QStringLiteral("127.0.0.1"));

    qel::bench::PlainTcpSender sender;
    RcpBenchOwner owner;
    auto* camera = owner.MakeCamera<TqelBoschIPCamera>();
    camera->setRCPPort(QString::number(sender.server.serverPort()));
    camera->InitializeCam(0);
    camera->SetInUse(true);
    if (!sender.accept() || !qel::bench::SpinUntil([&] { return camera->GetConnected(); })) {
        state.SkipWithError("no connection");
        return;
    }
    // Bytes count as received once their replies reached the camera.
    qel::bench::RunGluedBatches(state, sender, GluedPositionReplies(), kRcpFrames,
                                [&] { return owner.Replies * kRcpReplySize; });
    benchmark::DoNotOptimize(camera->LastCamPosition().Pan);
}
BENCHMARK(BM_RcpPositionReplies)->Unit(benchmark::kMillisecond);

void BM_RcpPositionRepliesBaseline(benchmark::State& state) {
    qel::bench::RunPlainReaderBatches(state, GluedPositionReplies(), kRcpFrames);
}
BENCHMARK(BM_RcpPositionRepliesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
