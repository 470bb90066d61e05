#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <vector>

#include "database/datasets/live_position.h"
#include "fakes/fake_http_server.h"
#include "foundation/shared_enums.h"
#include "foundation/system/io_pools.h"
#include "model/dataset/dataset.h"
#include "model/transponder/transponder_data.h"
#include "outbound/feeds/partner_feed_thread.h"
#include "platform/queued_call.h"
#include "support/test_files.h"

namespace qel::test {

// A feed's log lines, taken from any thread.
class FeedLogLines {
public:
    TqelLogMessageEvent Event() {
        return [this](const QString& aText) {
            std::lock_guard lock(FLock);
            FLines << aText;
        };
    }
    QStringList Lines() const {
        std::lock_guard lock(FLock);
        return FLines;
    }
    bool Logged(const QString& aLine) const { return Lines().contains(aLine); }
    int CountStartingWith(const QString& aPrefix) const {
        int count = 0;
        for (const QString& line : Lines()) {
            count += line.startsWith(aPrefix) ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

// One step as the summary seam saw it, with the dataset's duration at that moment.
struct FeedStepSeen {
    int32_t TimeMS;
    int32_t SpanMS;
    int32_t DurationMS;
};

// A recording dataset whose duration the test sets, a partner on loopback and a feed whose
// live summaries come from here (position x = the antenna, the rest zero).
class PartnerFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataset->setRecording(true);
        http.setDefaultResponse({200, "OK", {}, "ok"});
    }
    void TearDown() override {
        feed.reset();
        // An exercise task may outlive its feed; it logs here.
        PartnerIoPool().waitForDone();
    }

    void AddTransponders(std::initializer_list<int32_t> anAntennas) {
        for (const int32_t antenna : anAntennas) {
            dataset->AddTransponder(antenna, nullptr, 0);
        }
    }
    // Summaries from the seam; every transponder's step is noted.
    PartnerFeedThread::SummarySource Seen() {
        TqelDataset* recording = dataset.get();
        return
            [this, recording](TqelTransponderData& aTransponder, int32_t aTimeMS, int32_t aSpanMS) {
                {
                    std::lock_guard lock(stepLock);
                    steps.push_back({aTimeMS, aSpanMS, recording->DurationInMS()});
                }
                TqeldbPosition summary(0, aTransponder.TPid());
                summary.setTpID(aTransponder.TPid());
                summary.setVestID(aTransponder.VestID());
                summary.setx_pos(aTransponder.Antenna1ID());
                return summary;
            };
    }
    template <typename TFeed, typename... TArgs>
    TFeed& Make(TArgs&&... anArgs) {
        auto made =
            std::make_unique<TFeed>(dataset.get(), log.Event(), std::forward<TArgs>(anArgs)...);
        TFeed& result = *made;
        result.setSummarySource(Seen());
        feed = std::move(made);
        return result;
    }
    std::vector<FeedStepSeen> Steps() const {
        std::lock_guard lock(stepLock);
        return steps;
    }
    size_t StepCount() const { return Steps().size(); }
    bool WaitFor(const std::function<bool()>& aDone) {
        return ProcessMessagesFor(kPatienceMs, aDone);
    }
    bool WaitForRequests(int aCount) {
        return WaitFor([&] { return http.requests().size() >= aCount; });
    }
    bool WaitForLine(const QString& aLine) {
        return WaitFor([&] { return log.Logged(aLine); });
    }

    FeedLogLines log;
    FakeHttpServer http;
    std::unique_ptr<TqelDataset> dataset = std::make_unique<TqelDataset>();
    std::unique_ptr<PartnerFeedThread> feed;
    mutable std::mutex stepLock;
    std::vector<FeedStepSeen> steps;
};

}  // namespace qel::test
