#pragma once

#include <QString>
#include <cstdint>

#include "measurement/control/recorder_feeds.h"

// One lookup of the current weather at a location from the public weather service (its
// current-weather interface, version 2.5): one HTTP GET whose JSON answer is read into plain
// values. Blocks its thread for up to the request's time-outs; used from one thread at a time.
class TqelOpenWeatherMapsApi {
public:
    // The service's public HTTP endpoint.
    static constexpr const char* kServiceHost = "api.openweathermap.org";

    // aServiceHost: the host (with a port when needed) that takes the request.
    TqelOpenWeatherMapsApi(const QString& anAPIKey, const QString& aLocation,
                           const QString& aServiceHost = QString::fromLatin1(kServiceHost));

    // True when the answer holds "weather". The groups found are read in any case; an answer
    // that cannot be had or is no JSON object changes nothing.
    bool GetWeatherInfo();
    // "http://<host>/data/2.5/weather?q=<location>&APPID=<key>", location and key
    // percent-encoded so that blanks and "&" cannot break the query.
    QString RequestURL() const;

    QString APIKey() const { return FAPIKey; }
    QString Location() const { return FLocation; }
    int32_t Humidity() const { return FHumidity; }            // %
    QString Weather() const { return FWeather; }              // the service's description
    int32_t Temperature() const { return FTemperature; }      // °C
    int32_t Pressure() const { return FPressure; }            // hPa
    double WindSpeed() const { return FWindSpeed; }           // m/s
    int32_t WindDirection() const { return FWindDirection; }  // degrees
    int32_t Clouds() const { return FClouds; }                // %

private:
    QString FAPIKey;
    QString FLocation;
    QString FServiceHost;
    int32_t FHumidity = 0;
    QString FWeather;
    int32_t FTemperature = 0;
    int32_t FPressure = 0;
    double FWindSpeed = 0;
    int32_t FWindDirection = 0;
    int32_t FClouds = 0;
};

namespace qel {

// The recorder's weather lookup through the service at aServiceHost; the pressure is not kept.
WeatherLookup OpenWeatherMapsLookup(
    const QString& aServiceHost = QString::fromLatin1(TqelOpenWeatherMapsApi::kServiceHost));

}  // namespace qel
