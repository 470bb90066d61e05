// Reading one web request of about 1 MB, as the first turns of its answer read it (cut out and
// checked a slice of 16 KiB at a time, no command read yet), against RapidJSON's bare parse of
// the same bytes with the same flags. Then reading all its commands one member at a time, as the
// turns that follow read them, against the bare parse. Then the tree of the whole body (each
// command's payload becomes such a tree): built, and freed, each against the bare parse. Last, the
// longest the main thread is held at once while a server answers the request over a raw
// connection (read, run and freed in turns), against the bare parse. Four shapes of request:
// many short commands, commands with an array each, nested objects, and one command with a long
// array. Reported: microseconds per request (the hold in milliseconds) and the ratios.

#include <benchmark/benchmark.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/json_text.h"
#include "outbound/web/web_interface_server.h"
#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"
#include "ratio_reporter.h"
#include "state_only_callback.h"

namespace {

constexpr qsizetype kRequestBytes = 1024 * 1024;

// The body of a raw request of about kRequestBytes: one member repeated, or one member whose
// payload is a long array.
QByteArray Body(int64_t aShape) {
    if (aShape == 3) {
        QByteArray body = R"({"Ping":[0)";
        while (body.size() < kRequestBytes - 16) {
            body += ",0";
        }
        return body + "]}";
    }
    static const char* const kMembers[] = {R"("Ping":0,)", R"("x":[0],)", R"("a":{"b":{"c":1}},)"};
    const QByteArray member = kMembers[aShape];
    QByteArray body = "{";
    while (body.size() + member.size() < kRequestBytes - 16) {
        body += member;
    }
    return body + R"("Ping":0})";
}

const char* ShapeName(int64_t aShape) {
    static const char* const kNames[] = {"short commands", "arrays", "nested objects",
                                         "one long payload"};
    return kNames[aShape];
}

// The frame the connection's framing finds for a raw request.
qel::web::RqelRequestFrame FrameOf(const QByteArray& aMessage) {
    return qel::web::GetRequestLength(aMessage.constData(), static_cast<int32_t>(aMessage.size()));
}

// The request read and its body checked, a slice of aSliceBytes at a time.
qel::web::RqelWebRequest CheckedRequest(const QByteArray& aMessage,
                                        const qel::web::RqelRequestFrame& aFrame,
                                        qsizetype aSliceBytes) {
    qel::web::RqelWebRequest request = qel::web::ReadWebRequest(aMessage, aFrame);
    while (!qel::web::CheckWebRequest(request, aSliceBytes)) {
    }
    return request;
}

void BareParse(const QByteArray& aBody) {
    rapidjson::MemoryStream memory(aBody.constData(), static_cast<size_t>(aBody.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseIterativeFlag;
    benchmark::DoNotOptimize(reader.Parse<kFlags>(input, handler).IsError());
}

void BM_ReadRequest(benchmark::State& state) {
    const QByteArray message = Body(state.range(0)) + '#';
    const qel::web::RqelRequestFrame frame = FrameOf(message);
    for (auto _ : state) {
        const qel::web::RqelWebRequest request = CheckedRequest(message, frame, 16 * 1024);
        benchmark::DoNotOptimize(request.FCommands.has_value());
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_ReadRequest)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_ReadRequestBaseline(benchmark::State& state) {
    const QByteArray body = Body(state.range(0));
    for (auto _ : state) {
        BareParse(body);
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_ReadRequestBaseline)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Every command of the request, read as the turns read them.
void BM_ReadMembers(benchmark::State& state) {
    const QByteArray message = Body(state.range(0)) + '#';
    const qel::web::RqelRequestFrame frame = FrameOf(message);
    for (auto _ : state) {
        qel::web::RqelWebRequest request = CheckedRequest(message, frame, kRequestBytes);
        int64_t count = 0;
        while (const std::optional<qel::JsonMemberCursor::ParsedMember> member =
                   request.FCommands->next()) {
            benchmark::DoNotOptimize(member->Value->kind());
            ++count;
        }
        state.counters["commands"] = static_cast<double>(count);
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_ReadMembers)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same bare parse, as the baseline of reading all members.
BENCHMARK(BM_ReadRequestBaseline)
    ->Name("BM_ReadMembersBaseline")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

// The tree of the whole body, its freeing not counted.
void BM_BuildTree(benchmark::State& state) {
    const QByteArray body = Body(state.range(0));
    for (auto _ : state) {
        qel::JsonDocument tree = qel::ParseJson(body);
        benchmark::DoNotOptimize(tree->members().size());
        state.PauseTiming();
        tree = qel::JsonDocument();
        state.ResumeTiming();
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_BuildTree)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReadRequestBaseline)
    ->Name("BM_BuildTreeBaseline")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

// Freeing that tree alone.
void BM_FreeTree(benchmark::State& state) {
    const QByteArray body = Body(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        qel::JsonDocument tree = qel::ParseJson(body);
        benchmark::DoNotOptimize(tree->members().size());
        state.ResumeTiming();
        tree = qel::JsonDocument();
    }
    state.SetLabel(ShapeName(state.range(0)));
}
// A fixed count: the time measured is short beside the parses that are not.
BENCHMARK(BM_FreeTree)->DenseRange(0, 3)->Iterations(20)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReadRequestBaseline)
    ->Name("BM_FreeTreeBaseline")
    ->DenseRange(0, 3)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// The longest pass of the event loop while a server answers the request, sent over a raw
// connection of the same thread: a timer that fires on every pass measures the gaps between
// them (the client's own reading of the answers counts too, a small part).
void BM_LongestHold(benchmark::State& state) {
    qel::bench::StateOnlyCallback callback;
    TqelWebInterfaceServer server(&callback);
    server.Start(0, false);
    const QByteArray message = Body(state.range(0)) + '#';
    qel::web::RqelWebRequest commands = CheckedRequest(message, FrameOf(message), kRequestBytes);
    int64_t answers = 0;
    while (commands.FCommands->nextRaw()) {
        ++answers;
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.ListeningPort()));
    if (!client.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 lastPassNs = 0;
    qint64 longestNs = 0;
    QTimer passes;
    passes.setInterval(0);
    QObject::connect(&passes, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestNs = std::max(longestNs, now - lastPassNs);
        lastPassNs = now;
    });
    passes.start();
    for (auto _ : state) {
        client.write(message);
        int64_t answered = 0;
        longestNs = 0;
        lastPassNs = clock.nsecsElapsed();
        while (answered < answers) {
            if (clock.nsecsElapsed() - lastPassNs > 60'000'000'000) {
                state.SkipWithError("no answer");
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            answered += client.readAll().count('#');
        }
        state.SetIterationTime(static_cast<double>(longestNs) / 1e9);
    }
    state.counters["commands"] = static_cast<double>(answers);
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_LongestHold)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The bare parse with the same run's settings, as the hold's baseline: each round the mean of
// ten.
void BM_LongestHoldBaseline(benchmark::State& state) {
    const QByteArray body = Body(state.range(0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 10; ++i) {
            BareParse(body);
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 10 / 1e9);
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_LongestHoldBaseline)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
