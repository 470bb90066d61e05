// The PosiStageNet output's pass: the data packet of 30 and 100 trackers built from the antenna
// list and sent as one datagram to a socket on 127.0.0.1, against a plain QUdpSocket send of the
// same bytes; and the build alone against a memcpy of the packet. Reports heap allocations per
// pass (counted by the replaced global operator new of this program).

#include <benchmark/benchmark.h>

#include <QHostAddress>
#include <QUdpSocket>
#include <cstring>
#include <memory>
#include <vector>

#include "allocation_counter.h"
#include "foundation/settings/server_config.h"
#include "idle_antenna_peers.h"
#include "measurement/control/antenna_list.h"
#include "outbound/streams/posistagenet_thread.h"
#include "platform/date_time.h"
#include "ratio_reporter.h"

namespace {

class BenchPsnOwner final : public IqelPosiStageNetCallback {
public:
    explicit BenchPsnOwner(TqelAntennaList* aList) : FList(aList) {}
    TqelAntennaList* GetAntennaList() override { return FList; }
    void LogMessage(const QString&) override {}

private:
    TqelAntennaList* FList;
};

// An unstarted thread whose trackers all have a fresh position, a receiving socket that drains
// what is sent, and a prediction time so that the extrapolation runs.
struct BenchPsnSetup {
    explicit BenchPsnSetup(int aTrackers) {
        ServerConfig()->setPosiStageNetPredictTimeMS(100);
        receiver.bind(QHostAddress::LocalHost, 0);
        receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        const auto now = static_cast<int32_t>(MilliSecondOfTheDay(Now()));
        for (int i = 0; i < aTrackers; ++i) {
            RqelPositionRec position = RqelPositionRec::Create();
            position.AntennaID = static_cast<uint16_t>(i + 1);
            position.TimeStampInMS = now;
            position.XinMM = 1000 + i;
            position.YinMM = 2000 + i;
            position.ZinMM = 300;
            position.Valid = true;
            list.AddData(&control, position);
        }
        thread = std::make_unique<TqelPosiStageNetThread>(&owner, QStringLiteral("127.0.0.1"),
                                                          receiver.localPort());
        for (int i = 0; i < aTrackers; ++i)
            thread->AddTracker(QStringLiteral("Player %1").arg(i + 1),
                               static_cast<uint16_t>(i + 1));
        packet = thread->PrepareDataPacket().toByteArray();
    }
    void Drain() {
        char buffer[65536];
        while (receiver.hasPendingDatagrams())
            receiver.readDatagram(buffer, sizeof(buffer));
    }

    qel::bench::IdleMeasurementControl control;
    qel::bench::IdleAntennaListOwner listOwner;
    TqelAntennaList list{&listOwner};
    BenchPsnOwner owner{&list};
    QUdpSocket receiver;
    std::unique_ptr<TqelPosiStageNetThread> thread;
    QByteArray packet;
};

void ReportPsnAllocations(benchmark::State& aState, int64_t aBefore) {
    aState.counters["allocs/pass"] = static_cast<double>(qel::bench::AllocationCount() - aBefore) /
                                     static_cast<double>(std::max<int64_t>(aState.iterations(), 1));
}

// Sends through aSend in a loop, draining the receiver now and then outside the timing.
template <class TSend>
void RunPsnSends(benchmark::State& aState, BenchPsnSetup& aSetup, TSend aSend) {
    int64_t passes = 0;
    const int64_t before = qel::bench::AllocationCount();
    for (auto _ : aState) {
        aSend();
        if (++passes % 64 == 0) {
            aState.PauseTiming();
            aSetup.Drain();
            aState.ResumeTiming();
        }
    }
    ReportPsnAllocations(aState, before);
    aState.SetBytesProcessed(aState.iterations() * aSetup.packet.size());
}

// One pass as the thread makes it: build, then send.
void BM_PsnPass(benchmark::State& aState) {
    BenchPsnSetup setup(static_cast<int>(aState.range(0)));
    QUdpSocket socket;
    qel::PSNSender sender(socket, QStringLiteral("127.0.0.1"), setup.receiver.localPort());
    sender.Send(setup.thread->PrepareDataPacket());
    RunPsnSends(aState, setup, [&] { sender.Send(setup.thread->PrepareDataPacket()); });
}

void BM_PsnPassBaseline(benchmark::State& aState) {
    BenchPsnSetup setup(static_cast<int>(aState.range(0)));
    QUdpSocket socket;
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    const quint16 port = setup.receiver.localPort();
    socket.writeDatagram(setup.packet.constData(), setup.packet.size(), address, port);
    RunPsnSends(aState, setup, [&] {
        socket.writeDatagram(setup.packet.constData(), setup.packet.size(), address, port);
    });
}

// The build alone: the trackers' positions from the list and the packet's bytes.
void BM_PsnBuild(benchmark::State& aState) {
    BenchPsnSetup setup(static_cast<int>(aState.range(0)));
    const int64_t before = qel::bench::AllocationCount();
    for (auto _ : aState) {
        benchmark::DoNotOptimize(setup.thread->PrepareDataPacket().data());
        benchmark::ClobberMemory();
    }
    ReportPsnAllocations(aState, before);
    aState.SetBytesProcessed(aState.iterations() * setup.packet.size());
}

void BM_PsnBuildBaseline(benchmark::State& aState) {
    BenchPsnSetup setup(static_cast<int>(aState.range(0)));
    std::vector<char> target(static_cast<size_t>(setup.packet.size()));
    for (auto _ : aState) {
        std::memcpy(target.data(), setup.packet.constData(), target.size());
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(aState.iterations() * setup.packet.size());
}

BENCHMARK(BM_PsnPass)->Arg(30)->Arg(100);
BENCHMARK(BM_PsnPassBaseline)->Arg(30)->Arg(100);
BENCHMARK(BM_PsnBuild)->Arg(30)->Arg(100);
BENCHMARK(BM_PsnBuildBaseline)->Arg(30)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
