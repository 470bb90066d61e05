#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "allocation_counter.h"

// Receiving roads fed by a plain socket on the main thread: batches of glued frames written in
// one go, waited for with the event loop running, against a plain QTcpSocket that reads the same
// bytes into a fixed buffer.
namespace qel::bench {

// Runs the event loop until aDone() holds; false after 20 s.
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
struct PlainTcpSender {
    PlainTcpSender() { server.listen(QHostAddress::LocalHost, 0); }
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

// One warm-up batch of aBytes (aFrames frames), then the timed ones. aReceived() tells how many
// bytes have arrived where they should. Allocations are counted over the timed batches on every
// thread of the program and reported per frame.
template <typename Received>
void RunGluedBatches(benchmark::State& state, PlainTcpSender& aSender, const QByteArray& aBytes,
                     int aFrames, Received&& aReceived) {
    int64_t target = aReceived() + aBytes.size();
    aSender.send(aBytes);
    if (!SpinUntil([&] { return aReceived() >= target; })) {
        state.SkipWithError("warm-up batch not received");
        return;
    }
    const int64_t allocationsBefore = AllocationCount();
    for (auto _ : state) {
        target = aReceived() + aBytes.size();
        aSender.send(aBytes);
        if (!SpinUntil([&] { return aReceived() >= target; })) {
            state.SkipWithError("batch not received");
            return;
        }
    }
    const int64_t allocations = AllocationCount() - allocationsBefore;
    const int64_t frames = state.iterations() * aFrames;
    state.SetItemsProcessed(frames);
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(frames, 1));
}

// The baseline: a plain QTcpSocket reading the batches into a fixed buffer.
inline void RunPlainReaderBatches(benchmark::State& state, const QByteArray& aBytes, int aFrames) {
    PlainTcpSender sender;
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
    RunGluedBatches(state, sender, aBytes, aFrames, [&] { return received; });
}

}  // namespace qel::bench
