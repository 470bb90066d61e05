/*
 * Asks the weather service for the current weather at a location and reads its JSON answer into
 * plain fields. GetWeatherInfo builds the URL, makes a blocking GET and reads each group it finds
 * ("weather", "main", "wind", "clouds") on its own, so a missing group leaves that group's earlier
 * values. OpenWeatherMapsLookup runs one such lookup per call and copies the values out only when
 * GetWeatherInfo answered true.
 */
#include "outbound/feeds/weather_lookup.h"

#include <QUrl>
#include <cmath>

#include "foundation/json_text.h"
#include "foundation/net/http_helpers.h"
#include "outbound/web/json_value_readers.h"
#include "platform/numbers.h"

namespace {

// Subtracted from "temp" to give the °C that Temperature answers.
constexpr double kWeatherZeroCelsiusInKelvin = 273.15;

QString WeatherEncoded(const QString& aText) {
    return QString::fromLatin1(QUrl::toPercentEncoding(aText));
}

// A member read as a number, rounded halves to even; never raises on a huge value.
int32_t WeatherRounded(const qel::JsonValue& aGroup, QStringView aName, double aDefault) {
    return qel::RoundToInt32Saturated(qel::web::JsonValueToFloat(aGroup.member(aName), aDefault));
}

}  // namespace

TqelOpenWeatherMapsApi::TqelOpenWeatherMapsApi(const QString& anAPIKey, const QString& aLocation,
                                               const QString& aServiceHost)
    : FAPIKey(anAPIKey), FLocation(aLocation), FServiceHost(aServiceHost) {}

// The host is put in as it stands; only the location and the key are percent-encoded.
QString TqelOpenWeatherMapsApi::RequestURL() const {
    return QStringLiteral("http://") + FServiceHost + QStringLiteral("/data/2.5/weather?q=") +
           WeatherEncoded(FLocation) + QStringLiteral("&APPID=") + WeatherEncoded(FAPIKey);
}

bool TqelOpenWeatherMapsApi::GetWeatherInfo() {
    QString error;
    QString answer;
    // A failed request or an error status leaves the answer empty, which is no JSON.
    HttpGet(RequestURL(), error, answer);
    const qel::JsonDocument document = qel::ParseJson(answer.toUtf8());
    if (!document || !document->isObject()) {
        return false;
    }
    const qel::JsonValue* weather = document->member(u"weather");
    if (weather && weather->isArray() && !weather->items().empty()) {
        // Only the first entry's "description" is kept; when it cannot be read, the empty default
        // is stored.
        FWeather = qel::web::JsonValueToString(weather->items().front().member(u"description"), {});
    }
    if (const qel::JsonValue* main = document->member(u"main")) {
        // A missing "temp" defaults to 273.15 and so reads as 0 °C; for example, 293.15 becomes
        // 20.
        FTemperature = qel::RoundToInt32Saturated(
            qel::web::JsonValueToFloat(main->member(u"temp"), kWeatherZeroCelsiusInKelvin) -
            kWeatherZeroCelsiusInKelvin);
        FHumidity = WeatherRounded(*main, u"humidity", 0);
        // Without a "pressure" member the pressure becomes 1000.
        FPressure = WeatherRounded(*main, u"pressure", 1000);
    }
    if (const qel::JsonValue* wind = document->member(u"wind")) {
        const double speed = qel::web::JsonValueToFloat(wind->member(u"speed"), 0);
        // A speed that is not finite is stored as 0, because it is kept as a double and not
        // rounded like the other values.
        FWindSpeed = std::isfinite(speed) ? speed : 0;
        FWindDirection = WeatherRounded(*wind, u"deg", 0);
    }
    if (const qel::JsonValue* clouds = document->member(u"clouds")) {
        FClouds = WeatherRounded(*clouds, u"all", 0);
    }
    // True whenever the member exists, even when it is not a non-empty array and FWeather was left
    // unchanged.
    return weather != nullptr;
}

namespace qel {

WeatherLookup OpenWeatherMapsLookup(const QString& aServiceHost) {
    return
        [aServiceHost](const QString& anAPIKey, const QString& aLocation, WeatherValues& aValues) {
            TqelOpenWeatherMapsApi lookup(anAPIKey, aLocation, aServiceHost);
            if (!lookup.GetWeatherInfo()) {
                return false;
            }
            aValues.Temperature = lookup.Temperature();
            aValues.Humidity = lookup.Humidity();
            aValues.Weather = lookup.Weather();
            aValues.WindSpeed = lookup.WindSpeed();
            aValues.WindDirection = lookup.WindDirection();
            aValues.Clouds = lookup.Clouds();
            return true;
        };
}

}  // namespace qel
