/*
 * Gathers the recorder's feed factories. Each lambda makes its feed unstarted when it is called,
 * reading the server settings at that call rather than when this set is built. It hands the feed
 * back as a QThread owned by the caller. The weather lookup is taken as built.
 */
#include "outbound/feeds/recorder_feed_factories.h"

#include "foundation/settings/server_config.h"
#include "outbound/feeds/game_on_live_connection.h"
#include "outbound/feeds/partner_live_connections.h"
#include "outbound/feeds/scg_connection_thread.h"
#include "outbound/feeds/weather_lookup.h"

namespace qel {

RecorderFeeds ProgramRecorderFeeds() {
    RecorderFeeds feeds;
    // The factory receives the local address before the destination, while the constructor wants
    // the destination first, so the two swap places here.
    feeds.SCG = [](TqelDataset* aDataset, const TqelLogMessageEvent& aLog, int32_t aPort,
                   const QString& aLocal, const QString& aDestination) {
        return std::unique_ptr<QThread>(
            std::make_unique<TqelSCGConnectionThread>(aDataset, aLog, aDestination, aLocal, aPort));
    };
    feeds.Nokia = [](TqelDataset* aDataset, const TqelLogMessageEvent& aLog) {
        return std::unique_ptr<QThread>(
            std::make_unique<TqelNokiaLiveConnection>(aDataset, aLog, ServerConfig()->NokiaURL()));
    };
    feeds.Qualogy = [](TqelDataset* aDataset, const TqelLogMessageEvent& aLog) {
        return std::unique_ptr<QThread>(std::make_unique<TqelQualogyLiveConnection>(
            aDataset, aLog, ServerConfig()->QualogyServer()));
    };
    feeds.AMQP = [](TqelDataset* aDataset, const TqelLogMessageEvent& aLog) {
        return std::unique_ptr<QThread>(std::make_unique<TqelAMQPConnection>(aDataset, aLog));
    };
    feeds.GameOn = [](TqelDataset* aDataset, const TqelLogMessageEvent& aLog,
                      const QString& aDirectory) {
        auto feed = std::make_unique<TqelGameOnLiveConnection>(aDataset, aLog,
                                                               ServerConfig()->GameonHost());
        // The directory is set before the feed is returned, so it is in place before any start.
        feed->setDirectory(aDirectory);
        return std::unique_ptr<QThread>(std::move(feed));
    };
    feeds.Weather = OpenWeatherMapsLookup();
    return feeds;
}

}  // namespace qel
