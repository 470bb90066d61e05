/*
 * Times the encoding of one tick's live-update samples into a reused buffer, for 1 to 30000
 * samples, against a plain copy of the same encoded bytes, and the decoding of eight cameras'
 * settings from a buffer encoded once; main prints the benchmarks with their ratios.
 */
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <vector>

#include "copy_baseline.h"
#include "foundation/protocol/client_protocol.h"
#include "ratio_reporter.h"

// The live update as the client server sends it: one reused stream, the samples of one tick.
static std::vector<RqelLPMSample> UpdateSamples(int64_t aCount) {
    std::vector<RqelLPMSample> samples(static_cast<size_t>(aCount));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].setTimestamp(static_cast<uint32_t>(i));
        // IDs cycle through 0 to 199, so sample 205 gets ID 5.
        samples[i].setAntennaID(static_cast<uint16_t>(i % 200));
        samples[i].setXinMM(static_cast<int32_t>(i * 10));
    }
    return samples;
}

static void BM_EncodeUpdate(benchmark::State& state) {
    const std::vector<RqelLPMSample> samples = UpdateSamples(state.range(0));
    QBuffer datagram;
    datagram.open(QIODevice::ReadWrite);
    for (auto _ : state) {
        qel::EncodeUpdateSamples(datagram, samples);
        benchmark::DoNotOptimize(datagram.data().constData());
    }
    // The buffer's size is read once, after the timed loop, and counted for every iteration.
    state.SetBytesProcessed(state.iterations() * datagram.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeUpdate)->Arg(1)->Arg(100)->Arg(1000)->Arg(30000);

// The bytes of the same update copied whole into a buffer of their size: the least an encoding
// of them costs.
static void BM_EncodeUpdateBaseline(benchmark::State& state) {
    QBuffer datagram;
    datagram.open(QIODevice::ReadWrite);
    // Encoded once outside the timing, so only the copy of these bytes is measured.
    qel::EncodeUpdateSamples(datagram, UpdateSamples(state.range(0)));
    qel::bench::CopyBytesBaseline(state, datagram.data());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeUpdateBaseline)->Arg(1)->Arg(100)->Arg(1000)->Arg(30000);

static void BM_DecodeCameraSettings(benchmark::State& state) {
    TqelArrayOfCamSetting cameras(8);
    for (TqelCamSetting& camera : cameras) {
        camera.FollowingAntennaIDs = {1, 2, 3};
        camera.IPAddress = QStringLiteral("192.168.1.20");
        camera.Presets = {QStringLiteral("Home"), QStringLiteral("Goal")};
    }
    QBuffer datagram;
    datagram.open(QIODevice::ReadWrite);
    // The version goes in ahead of the settings, which are encoded for the current protocol
    // version.
    TqelProtocol::encodeProtocolVersion(datagram);
    TqelProtocol::encodeCameraSettings(datagram, cameras, TqelProtocol::kProtocolVersion);
    // Declared outside the loop, so every iteration decodes into the same container.
    TqelArrayOfCamSetting decoded;
    for (auto _ : state) {
        TqelProtocol::decodeCameraSettings(datagram, decoded);
        benchmark::DoNotOptimize(decoded.size());
    }
}
BENCHMARK(BM_DecodeCameraSettings);

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
