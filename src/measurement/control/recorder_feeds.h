#pragma once

#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/shared_enums.h"

class TqelDataset;

namespace qel {

// The outbound feeds a recording starts, made through factories so that the recorder does not
// depend on the feed units; a factory left empty starts nothing. Each factory makes its thread
// unstarted, with the recording dataset and the recorder's log; the recorder starts it. To free
// a feed the recorder requests interruption, waits for the thread to end and deletes it, all
// before the dataset goes: the thread's run ends soon once interruption is requested, cutting a
// request to a partner in flight short rather than waiting for its answer.
using FeedThreadFactory =
    std::function<std::unique_ptr<QThread>(TqelDataset* aDataset, const TqelLogMessageEvent& aLog)>;
// The SCG feed also takes its UDP port, local address and destination.
using SCGThreadFactory = std::function<std::unique_ptr<QThread>(
    TqelDataset* aDataset, const TqelLogMessageEvent& aLog, int32_t aPort, const QString& aLocal,
    const QString& aDestination)>;
// The Game On live feed also takes the Game On directory.
using GameOnThreadFactory = std::function<std::unique_ptr<QThread>(
    TqelDataset* aDataset, const TqelLogMessageEvent& aLog, const QString& aDirectory)>;

// What a weather lookup hands to the recording.
struct WeatherValues {
    int32_t Temperature = 0;  // °C
    int32_t Humidity = 0;     // %
    QString Weather;
    double WindSpeed = 0;       // m/s
    int32_t WindDirection = 0;  // degrees
    int32_t Clouds = 0;         // %
};
// One lookup with the API key and location; true with the values filled. Runs on a pool thread.
using WeatherLookup =
    std::function<bool(const QString& anAPIKey, const QString& aLocation, WeatherValues& aValues)>;

struct RecorderFeeds {
    SCGThreadFactory SCG;
    FeedThreadFactory Nokia;
    FeedThreadFactory Qualogy;
    FeedThreadFactory AMQP;
    GameOnThreadFactory GameOn;
    WeatherLookup Weather;
};

}  // namespace qel
