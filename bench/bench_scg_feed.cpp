// The SCG feed's pass while it follows a run among 30 riders with one 100 ms grid step to send:
// the choice over every rider's course under its calculation's lock, the position line and its
// UDP send to a socket on 127.0.0.1 (and its data log), against snprintf of the same line into a
// buffer and a plain QUdpSocket send of it. Reports heap allocations per pass.

#include <benchmark/benchmark.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <cstdio>
#include <memory>
#include <mutex>

#include "allocation_counter.h"
#include "analysis/framework/calculation.h"
#include "analysis/sport/agility_calc.h"
#include "analysis/sport/agility_info.h"
#include "database/agility/agility_definition.h"
#include "database/agility/agility_definitions.h"
#include "foundation/geometry.h"
#include "foundation/system/relative_paths.h"
#include "model/dataset/dataset.h"
#include "model/field/field.h"
#include "model/field/field_line.h"
#include "model/transponder/transponder_data.h"
#include "outbound/feeds/scg_connection_thread.h"
#include "outbound/streams/posistagenet_thread.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBenchScgRiders = 30;

void BenchScgGate(TqelField& aField, const char* aName, int32_t aXinMM) {
    auto* line = aField.NewVaruza<TqelFieldLineVaruza>();
    line->setName(QString::fromLatin1(aName));
    line->setStartPoint(aXinMM, -10000);
    line->setEndPoint(aXinMM, 10000);
}

// 30 riders, each with a run just started over the course's start line; the feed unstarted,
// with readers that place every grid time on the field.
struct BenchScgSetup {
    BenchScgSetup() {
        qel::SetExecutableFolderForTests(folder.path());
        receiver.bind(QHostAddress::LocalHost, 0);
        receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        dataset.setRecording(true);
        TqelField& field = *dataset.Field();
        field.setFieldBox({{-50000, 30000}, {50000, -30000}});
        BenchScgGate(field, "START", 0);
        BenchScgGate(field, "GATE", 10000);
        BenchScgGate(field, "FINISH", 20000);
        TqeldbAgilityDef* course = dataset.AgilityDefs()->AddDefinition();
        course->setAgilityID(12);
        course->setMaxDurationInMS(TqeldbAgilityDef::kDefaultMaxDurationInMS);
        course->setCanRunMultiple(true);
        int32_t lineID = 0;
        for (const char* name : {"START", "GATE", "FINISH"}) {
            TqeldbAgilityLine* line = course->AddLine();
            line->setLineID(++lineID);
            line->setLineName(QString::fromLatin1(name));
            line->setCrossingDirection(qel::CrossPositiveX);
        }
        for (int i = 0; i < kBenchScgRiders; ++i) {
            dataset.AddTransponder(100 + i, nullptr, 0);
        }
        dataset.AddAgilityDef(12);
        for (int i = 0; i < kBenchScgRiders; ++i) {
            TqelCalculation& calculation = *dataset.getTransponder(i)->Calculation();
            calculation.setTimeFrame(10);
            std::lock_guard lock(calculation.ResultLock());
            TqelAgilityCalc& agility = *calculation.AgilityInfo()->GetItem(0);
            RqelCalculatedPosition pos;
            pos.OnField = true;
            for (const double x : {-0.5, 0.5}) {
                pos.XinM = x;
                agility.ProcessTimeFrame(x < 0 ? 1015 : 1025, true, pos, 0, 6, 6, 0, 0, 0, false,
                                         pldNone, true, true);
            }
        }
        for (int i = 0; i < kBenchScgRiders; ++i) {
            dataset.getTransponder(i)->Calculation()->RunPendingAgilityCalls();
        }
        feed = std::make_unique<TqelSCGConnectionThread>(
            &dataset, TqelLogMessageEvent(), QStringLiteral("127.0.0.1"),
            QStringLiteral("127.0.0.1"), receiver.localPort());
        TqelSCGConnectionThread::TransponderReaders readers;
        readers.LiveUpdateTime = [this](TqelTransponderData&) { return liveUpdate; };
        readers.Position = [](TqelTransponderData&, int32_t aTimeMS) {
            RqelCalculatedPosition pos;
            pos.XinM = aTimeMS / 1000.0;
            pos.YinM = 1.25;
            pos.OnField = true;
            return pos;
        };
        readers.Speed = [](TqelTransponderData&, int32_t aTimeMS) { return aTimeMS / 10000.0; };
        readers.Distance = [](TqelTransponderData&, int32_t aFromMS, int32_t aToMS) {
            return (aToMS - aFromMS) / 200.0;
        };
        feed->setTransponderReaders(readers);
    }
    ~BenchScgSetup() {
        feed.reset();
        qel::SetExecutableFolderForTests({});
    }
    void Drain() {
        char buffer[2048];
        while (receiver.hasPendingDatagrams()) {
            receiver.readDatagram(buffer, sizeof(buffer));
        }
    }

    QTemporaryDir folder;
    QUdpSocket receiver;
    TqelDataset dataset;
    std::unique_ptr<TqelSCGConnectionThread> feed;
    int32_t liveUpdate = 1101;
};

// Runs aPass in a loop, draining the receiver now and then outside the timing.
template <class TPass>
void RunScgPasses(benchmark::State& aState, BenchScgSetup& aSetup, TPass aPass) {
    int64_t passes = 0;
    const int64_t before = qel::bench::AllocationCount();
    for (auto _ : aState) {
        aPass();
        if (++passes % 64 == 0) {
            aState.PauseTiming();
            aSetup.Drain();
            aState.ResumeTiming();
        }
    }
    aState.counters["allocs/pass"] = static_cast<double>(qel::bench::AllocationCount() - before) /
                                     static_cast<double>(std::max<int64_t>(aState.iterations(), 1));
}

// One pass as the thread makes it; every pass finds the live update one grid step further.
void BM_ScgPass(benchmark::State& aState) {
    BenchScgSetup setup;
    QUdpSocket socket;
    qel::PSNSender sender(socket, QStringLiteral("127.0.0.1"), setup.receiver.localPort());
    setup.feed->RunPass(sender);
    RunScgPasses(aState, setup, [&] {
        setup.liveUpdate += 100;
        setup.feed->RunPass(sender);
    });
}

// The same line by snprintf and sent as it stands.
void BM_ScgPassBaseline(benchmark::State& aState) {
    BenchScgSetup setup;
    QUdpSocket socket;
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    const quint16 port = setup.receiver.localPort();
    char line[256];
    int32_t q = 1100;
    RunScgPasses(aState, setup, [&] {
        q += 100;
        const int length = std::snprintf(
            line, sizeof(line), "P|%d|%.3f|%.3f|%.8f|%.8f|%.3f|%.3f|%d|%d|%d|%d|%.3f\r\n", 100,
            q / 1000.0, 1.25, 0.0, 0.0, (q - 1020) / 200.0, q / 10000.0, 0, q - 1020, 0, 0, 0.0);
        socket.writeDatagram(line, length, address, port);
    });
}

BENCHMARK(BM_ScgPass);
BENCHMARK(BM_ScgPassBaseline);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
