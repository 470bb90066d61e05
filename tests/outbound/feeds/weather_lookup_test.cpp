/*
 * Tests the weather lookup against a fake HTTP server: each answer is queued, GetWeatherInfo
 * fetches it, and the seven values read from the lookup are compared at once. Partly filled JSON
 * shows which parts fall back to defaults. Failing answers must leave the values of an earlier
 * full answer in place. A second test checks the URL encoding of location and key, and a port
 * where nothing listens.
 */
#include "outbound/feeds/weather_lookup.h"
#include "fakes/fake_http_server.h"

namespace qel::test {
namespace {

// Holds two weather entries; only the first one's description ends up in Weather.
const QByteArray kFullWeatherAnswer =
    R"({"coord":{"lon":4.3,"lat":52.08},"weather":[{"id":500,"main":"Rain",)"
    R"("description":"light rain"},{"id":701,"description":"mist"}],"main":{"temp":291.15,)"
    R"("pressure":1012.5,"humidity":81.5},"wind":{"speed":4.6,"deg":202.5},"clouds":{"all":75}})";

// The defaulted equality compares all seven values, so each table row is checked in a single
// expectation.
struct WeatherSeen {
    int32_t Temperature, Humidity, Pressure;
    double WindSpeed;
    int32_t WindDirection, Clouds;
    QString Weather;
    bool operator==(const WeatherSeen&) const = default;
};

WeatherSeen WeatherOf(const TqelOpenWeatherMapsApi& aLookup) {
    return {aLookup.Temperature(),   aLookup.Humidity(), aLookup.Pressure(), aLookup.WindSpeed(),
            aLookup.WindDirection(), aLookup.Clouds(),   aLookup.Weather()};
}

// 291.15 K is 18 °C; halves round to even (1012.5, 202.5 down, 81.5 up).
const WeatherSeen kFullWeather{18, 82, 1012, 4.6, 202, 75, QStringLiteral("light rain")};

struct WeatherCase {
    const char* Name;
    FakeHttpResponse Answer;
    // The full answer came first: a failed lookup must keep its values.
    bool AfterFullAnswer;
    bool Result;
    WeatherSeen Expected;
};

TEST(WeatherLookup, AnswersAreReadIntoTheValues) {
    // From the rows: a main object without pressure gives 1000, and an absent main gives 0. The
    // clouds value is read even when sent as the string "40". A weather entry with no description
    // gives an empty text. An answer without a weather array still reads its values (283.15 K to
    // 10) but returns false.
    const WeatherCase cases[] = {
        {"full answer", {200, "OK", {}, kFullWeatherAnswer}, false, true, kFullWeather},
        {"no main",
         {200, "OK", {}, R"({"weather":[{"description":"clear sky"}],"wind":{"speed":1}})"},
         false,
         true,
         {0, 0, 0, 1, 0, 0, QStringLiteral("clear sky")}},
        {"main without temp",
         {200, "OK", {}, R"({"weather":[{"main":"Clear"}],"main":{"humidity":50}})"},
         false,
         true,
         {0, 50, 1000, 0, 0, 0, QString()}},
        {"empty weather array",
         {200, "OK", {}, R"({"weather":[],"clouds":{"all":"40"}})"},
         false,
         true,
         {0, 0, 0, 0, 0, 40, QString()}},
        {"no weather: read, but no success",
         {200, "OK", {}, R"({"main":{"temp":283.15}})"},
         false,
         false,
         {10, 0, 1000, 0, 0, 0, QString()}},
        {"HTML error page",
         {200, "OK", {"Content-Type: text/html"}, "<html><body>Bad gateway</body></html>"},
         true,
         false,
         kFullWeather},
        {"invalid JSON",
         {200, "OK", {}, R"({"weather":[{"description":"rain"})"},
         true,
         false,
         kFullWeather},
        {"JSON that is no object",
         {200, "OK", {}, R"([{"weather":[]}])"},
         true,
         false,
         kFullWeather},
        {"status 404",
         {404, "Not Found", {}, R"({"cod":"404","message":"city not found","weather":[]})"},
         true,
         false,
         kFullWeather},
    };
    FakeHttpServer http;
    const QString host = QStringLiteral("127.0.0.1:%1").arg(http.port());
    for (const WeatherCase& item : cases) {
        SCOPED_TRACE(item.Name);
        // A new lookup for each row, so no value carries over from the previous case.
        TqelOpenWeatherMapsApi lookup(QStringLiteral("abc123"), QStringLiteral("Den Haag"), host);
        // For the failure rows a full answer is fetched first; otherwise a kept value could not be
        // told apart from an untouched zero.
        if (item.AfterFullAnswer) {
            http.enqueue({200, "OK", {}, kFullWeatherAnswer});
            ASSERT_TRUE(lookup.GetWeatherInfo());
        }
        http.enqueue(item.Answer);
        EXPECT_EQ(lookup.GetWeatherInfo(), item.Result);
        EXPECT_EQ(WeatherOf(lookup), item.Expected);
        // The space in the location is sent as %20 for every row.
        EXPECT_EQ(http.requests().last().requestLine,
                  "GET /data/2.5/weather?q=Den%20Haag&APPID=abc123 HTTP/1.1");
    }
}

TEST(WeatherLookup, LocationAndKeyAreEncodedAndAnUnreachableServiceAnswersFalse) {
    const TqelOpenWeatherMapsApi encoded(QStringLiteral("k&y"),
                                         QStringLiteral("Bergen op Zoom&x=1"),
                                         QStringLiteral("weather.test"));
    // "&" and "=" in both location and key are percent-encoded, so "&x=1" can't become a query
    // parameter of its own.
    EXPECT_EQ(encoded.RequestURL(),
              QStringLiteral("http://weather.test/data/2.5/weather?q=Bergen%20op%20Zoom%26x%3D1&"
                             "APPID=k%26y"));

    TqelOpenWeatherMapsApi lookup(QStringLiteral("abc123"), QStringLiteral("Zeist"),
                                  QStringLiteral("127.0.0.1:%1").arg(FakeHttpServer::closedPort()));
    EXPECT_FALSE(lookup.GetWeatherInfo());
    // A lookup that never got an answer has every value at zero, with pressure 0 rather than the
    // 1000 a main object without pressure gives.
    EXPECT_EQ(WeatherOf(lookup), (WeatherSeen{0, 0, 0, 0, 0, 0, QString()}));
}

}  // namespace
}  // namespace qel::test
