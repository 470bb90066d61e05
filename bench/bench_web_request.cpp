// Reading one web request of about 1 MB, as the first turn of its answer reads it (cut out and
// checked as a whole, no command read yet), against RapidJSON's bare parse of the same bytes
// with the same flags. Then reading all its commands one member at a time, as the turns that
// follow read them, against the bare parse and against building the whole tree at once. Four
// shapes of request: many short commands, commands with an array each, nested objects, and one
// command with a long array (whose tree the server builds off the main thread).
// Reported: microseconds per request and the ratios.

#include <benchmark/benchmark.h>

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <QByteArray>

#include "foundation/json_text.h"
#include "outbound/web/web_request.h"
#include "outbound/web/web_request_framing.h"
#include "ratio_reporter.h"

namespace {

constexpr qsizetype kRequestBytes = 1024 * 1024;

// The body of a raw request of about kRequestBytes: one member repeated, or one member whose
// payload is a long array (which the server parses off the main thread).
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
        const qel::web::RqelWebRequest request = qel::web::ReadWebRequest(message, frame);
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
        qel::web::RqelWebRequest request = qel::web::ReadWebRequest(message, frame);
        int64_t count = 0;
        while (const std::optional<qel::JsonValue::Member> member = request.FCommands->next()) {
            benchmark::DoNotOptimize(member->second.kind());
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

// The whole tree at once, as requests were read before.
void BM_ReadMembersBaselineTree(benchmark::State& state) {
    const QByteArray body = Body(state.range(0));
    for (auto _ : state) {
        const std::optional<qel::JsonValue> tree = qel::ParseJson(body);
        benchmark::DoNotOptimize(tree->members().size());
    }
    state.SetLabel(ShapeName(state.range(0)));
}
BENCHMARK(BM_ReadMembersBaselineTree)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return qel::bench::RunWithRatios(argc, argv);
}
