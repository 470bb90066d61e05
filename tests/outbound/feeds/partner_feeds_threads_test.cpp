// A feed walks a recording while the main thread takes samples and the cadence thread updates
// the live values: run under ThreadSanitizer (scripts/tsan) this shows that the feed's reads
// of the dataset are safe.

#include <algorithm>

#include "foundation/json_text.h"
#include "foundation/position_records.h"
#include "foundation/system/process_thread.h"
#include "outbound/feeds/partner_feed_fixture.h"
#include "outbound/feeds/partner_live_connections.h"

namespace qel::test {
namespace {

constexpr int32_t kFeedThreadsTransponders = 8;
constexpr int64_t kFeedThreadsStepMS = 40;
constexpr int64_t kFeedThreadsFirstTickMS = 1000000;

TEST(PartnerFeedThreads, AFeedWalksWhileSamplesArriveAndTheCadenceThreadUpdates) {
    FeedLogLines log;
    FakeHttpServer http;
    http.setDefaultResponse({200, "OK", {}, "ok"});
    auto dataset = std::make_unique<TqelDataset>();
    TqelDataset* recording = dataset.get();
    recording->setRecording(true);
    TqelProcessThread cadence([recording] { recording->updateLiveData(); }, 10,
                              QStringLiteral("Cadence"));
    cadence.setSynchronized(false);
    cadence.start();
    auto feed = std::make_unique<TqelQualogyLiveConnection>(recording, log.Event(),
                                                            http.url(QStringLiteral("/live")));
    feed->start();

    RqelLPMSample sample;
    for (int64_t t = 0; t <= 8000; t += kFeedThreadsStepMS) {
        for (int32_t tp = 0; tp < kFeedThreadsTransponders; ++tp) {
            sample.setTimestamp(static_cast<uint32_t>((kFeedThreadsFirstTickMS + t) * 10));
            sample.setAntennaID(static_cast<uint16_t>(100 + tp));
            sample.setXinMM(static_cast<int32_t>(10000 + tp * 1000 + t));
            sample.setYinMM(static_cast<int32_t>(20000 + t / 2));
            recording->recordLPMSample(sample);
        }
        // The synchronisation pair comes with the first sample, as the recorder sets it.
        if (t == 0) {
            recording->SetSynchonisationData(static_cast<int32_t>(kFeedThreadsFirstTickMS),
                                             EncodeDateTime(2026, 12, 11, 12, 0, 0, 0));
        }
        if (t % 200 == 0) {
            ProcessMessagesFor(1);
        }
    }
    // The feed posts every 100 ms of data up to 2000 ms behind the duration. The cadence thread
    // runs every live calculation first: under ThreadSanitizer on a loaded machine that takes
    // a while.
    ASSERT_TRUE(
        ProcessMessagesFor(6 * kPatienceMs, [&] { return http.requests().size() >= 60; }));
    feed.reset();
    cadence.Stop();
    ASSERT_TRUE(cadence.wait(kPatienceMs));
    recording->setRecording(false);

    EXPECT_EQ(recording->ExceptionCount(), 0);
    const QStringList lines = log.Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const QString& aLine) {
                          return aLine.startsWith(QStringLiteral("TqelQualogyLiveConnection"));
                      }),
        2)
        << lines.join(u'\n').toStdString();
    const JsonDocument last = ParseJson(http.requests().last().body);
    ASSERT_TRUE(last);
    ASSERT_FALSE(last->items().empty());
    const JsonValue& object = last->items()[0];
    EXPECT_EQ(object.member(u"items")->items().size(), size_t{kFeedThreadsTransponders});
    EXPECT_TRUE(object.member(u"NTP")->text().startsWith(QStringLiteral("2026-12-11T12:00:")));
}

}  // namespace
}  // namespace qel::test
