/*
 * Checks the way from a forecast answer to the weather that is shown and saved. The first tests
 * call the parser and the wait rule directly. The others write a settings file, build a
 * WeatherService on it, call ensureStarted and then run passes by hand with cycle, which returns
 * the wait in milliseconds until the next pass. A success replaces the shown and the saved
 * weather; a failure leaves the file alone and shows earlier weather only if it is still usable.
 */
#include "service/WeatherFetch.h"
#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    using Mode = LoopbackServer::Mode;

    bool parse (const juce::String& current, WeatherState& out)
    {
        return WeatherFetch::parseForecast (juce::JSON::parse ("{\"current\": " + current + "}"), out);
    }

    // A place with saved last weather of a given age, automatic location off
    // so that the pass goes straight to the weather.
    Settings savedWeatherAt (const SavedLocation& place, double lat, double lon, juce::int64 ageMs)
    {
        // lat and lon belong to the weather, not to the place, so a test can save weather that was
        // fetched elsewhere. A negative age puts its time in the future. The -7 degrees differ
        // from the 10 of the fixture answer, which tells saved weather from fetched weather.
        Settings s;
        s.autoLocation = false;
        s.loc = place;
        s.lastWeather.valid = true;
        s.lastWeather.lat = lat;
        s.lastWeather.lon = lon;
        s.lastWeather.weather.temperature = -7.0f;
        s.lastWeather.weather.snow = 2.0f;
        s.lastWeather.time = juce::Time::currentTimeMillis() - ageMs;
        return s;
    }

    // Milliseconds in one hour, so 47 * hours is 169200000.
    constexpr juce::int64 hours = 3600000;
}

TEST (WeatherFetch, AnswerFieldsAreReadAndLimited)
{
    WeatherState w;
    // Only the temperature is required, and it may come as text. The checks below list what each
    // absent field becomes.
    ASSERT_TRUE (parse (R"({"temperature_2m": "12.5"})", w));
    EXPECT_FLOAT_EQ (w.temperature, 12.5f);
    EXPECT_FLOAT_EQ (w.humidity, 50.0f);
    EXPECT_FLOAT_EQ (w.rain, 0.0f);
    EXPECT_FLOAT_EQ (w.snow, 0.0f);
    EXPECT_FLOAT_EQ (w.cloud, 20.0f);
    EXPECT_FLOAT_EQ (w.pressure, 1013.0f);
    EXPECT_FLOAT_EQ (w.wind, 2.0f);
    EXPECT_FLOAT_EQ (w.gust, 3.0f);
    EXPECT_TRUE (w.isDay);
    EXPECT_EQ (w.kind, 0);

    // Rain and showers are added before the limit applies: 20 + 15 = 35 becomes 30. A gust is
    // never below the wind, so 8 is raised to 12. The temperature stops at -20, the pressure at
    // 950 and the snow at 5.
    ASSERT_TRUE (parse (R"({"temperature_2m": -31, "rain": 20, "showers": 15, "pressure_msl": 940, "snowfall": 9,
                            "wind_speed_10m": 12, "wind_gusts_10m": 8, "weather_code": 96, "is_day": 0})",
                        w));
    EXPECT_FLOAT_EQ (w.temperature, -20.0f);
    EXPECT_FLOAT_EQ (w.rain, 30.0f);
    EXPECT_FLOAT_EQ (w.pressure, 950.0f);
    EXPECT_FLOAT_EQ (w.snow, 5.0f);
    EXPECT_FLOAT_EQ (w.gust, 12.0f);
    EXPECT_EQ (w.kind, 2);
    EXPECT_FALSE (w.isDay);

    // The opposite limits. A weather code with a fraction is not refused: 48.7 falls into the same
    // group as 48.
    ASSERT_TRUE (parse (R"({"temperature_2m": 50, "pressure_msl": 1060, "weather_code": 48.7, "relative_humidity_2m": 140})", w));
    EXPECT_FLOAT_EQ (w.temperature, 45.0f);
    EXPECT_FLOAT_EQ (w.pressure, 1050.0f);
    EXPECT_FLOAT_EQ (w.humidity, 100.0f);
    EXPECT_EQ (w.kind, 1);

    for (auto code : { 45, 48 })
        EXPECT_TRUE (parse (R"({"temperature_2m": 1, "weather_code": )" + juce::String (code) + "}", w) && w.kind == 1);
    for (auto code : { 95, 99 })
        EXPECT_TRUE (parse (R"({"temperature_2m": 1, "weather_code": )" + juce::String (code) + "}", w) && w.kind == 2);
    // w still holds kind 2 from the loop above, so this also shows that a code outside both groups
    // sets the kind back to 0.
    EXPECT_TRUE (parse (R"({"temperature_2m": 1, "weather_code": 61})", w) && w.kind == 0);
}

TEST (WeatherFetch, UnusableAnswersFail)
{
    // Each answer is valid JSON with one thing wrong: a temperature that is true instead of a
    // number, none at all, a current that is an array or absent, an error flag beside good data,
    // and an array as the root.
    const char* answers[] {
        R"({"current": {"temperature_2m": true}})",
        R"({"current": {"humidity": 50}})",
        R"({"current": [1, 2]})",
        R"({"hourly": {"temperature_2m": 1}})",
        R"({"error": true, "reason": "bad", "current": {"temperature_2m": 1}})",
        R"([{"current": {"temperature_2m": 1}}])",
    };
    for (auto* answer : answers)
    {
        WeatherState w;
        EXPECT_FALSE (WeatherFetch::parseForecast (juce::JSON::parse (answer), w)) << answer;
    }

    WeatherState w;
    // The error key alone does not spoil an answer; its value has to be true.
    EXPECT_TRUE (WeatherFetch::parseForecast (juce::JSON::parse (R"({"error": false, "current": {"temperature_2m": 1}})"), w));
}

TEST (WeatherFetch, FailureWaitsDoubleUpToTenMinutes)
{
    const WeatherFetch::Waits waits;
    // The first failure waits 30 s and each further one twice as long: the fifth gives 30 s * 16 =
    // 480 s. The sixth would give 960 s and is held at 600 s. The count n starts at 1.
    const int expected[] { 30000, 60000, 120000, 240000, 480000, 600000, 600000, 600000 };
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ (WeatherFetch::waitAfterFailure (n, waits), expected[n - 1]) << n;
}

TEST (WeatherFetch, RequestAsksForTheCurrentFieldsInMetresPerSecond)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    // Four decimals here, two in the request: -33.8688 is sent as -33.87 and 151.2093 as 151.21.
    s.loc = city ("Sydney", -33.8688, 151.2093);
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    EXPECT_EQ (service.cycle(), 900000);

    const auto forecasts = server.requestsFor ("forecast");
    // The HTTPS attempt that was refused does not count as a forecast request, so exactly one is
    // seen.
    ASSERT_EQ (forecasts.size(), 1u);
    EXPECT_EQ (forecasts[0].path, "/v1/forecast");
    // Compared as a whole, so the order of the fields and the commas encoded as %2C are fixed too.
    // The unit matters because the wind values are used as metres per second.
    EXPECT_EQ (forecasts[0].query, "latitude=-33.87&longitude=151.21&current=temperature_2m%2Crelative_humidity_2m%2Crain%2C"
                                   "showers%2Csnowfall%2Cweather_code%2Ccloud_cover%2Cpressure_msl%2Cwind_speed_10m%2C"
                                   "wind_gusts_10m%2Cis_day&wind_speed_unit=ms");
    // HTTPS first: refused by the plain server, then plain HTTP.
    EXPECT_GE (server.tlsAttempts(), 1);
}

TEST (WeatherFetch, SuccessPublishesAndSavesTheLastWeather)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    s.language = 2;
    s.loc = city ("Fuchu", 35.67, 139.48);
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    WeatherState w;
    // Before the first pass there is nothing to read, and the status says starting, not offline.
    EXPECT_FALSE (service.readWeather (w));
    EXPECT_EQ (service.getInfo().status, WeatherService::starting);

    service.ensureStarted();
    // Taken before the pass, to show that updatedMs is the time of this fetch.
    const auto before = juce::Time::currentTimeMillis();
    service.cycle();

    ASSERT_TRUE (service.readWeather (w));
    EXPECT_FLOAT_EQ (w.temperature, 10.0f);
    EXPECT_FLOAT_EQ (w.rain, 0.6f);
    EXPECT_FLOAT_EQ (w.gust, 9.5f);

    const auto info = service.getInfo();
    EXPECT_EQ (info.status, WeatherService::live);
    EXPECT_TRUE (info.hasWeather);
    EXPECT_GE (info.updatedMs, before);
    EXPECT_EQ (info.placeName, "Fuchu");
    EXPECT_EQ (info.locationMode, WeatherService::locManual);

    const auto saved = readSettings (folder.get());
    EXPECT_TRUE (saved.lastWeather.valid);
    EXPECT_DOUBLE_EQ (saved.lastWeather.lat, 35.67);
    EXPECT_FLOAT_EQ (saved.lastWeather.weather.temperature, 10.0f);
    // The file gets the same time as the one shown, so a later run can judge the age of this
    // weather.
    EXPECT_EQ (saved.lastWeather.time, info.updatedMs);
    // Saving the weather writes into a file that also holds the user's choices, and these must
    // come through unchanged.
    EXPECT_EQ (saved.language, 2);
    EXPECT_EQ (saved.loc.name, "Fuchu");
}

TEST (WeatherFetch, EveryFailureGoesOfflineWithTheDefaultsAndLeavesTheFileAlone)
{
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
    };
    // The replies fail at different levels: the HTTP status, an empty body, text that is no JSON,
    // JSON of the wrong shape, nesting far too deep, and replies that do not arrive in full. For
    // the last two, cycle can only return if the service gives up waiting by itself.
    const Case cases[] {
        { "404", { 404, R"({"error":true})", Mode::normal } },
        { "empty body", { 200, "", Mode::emptyBody } },
        { "not JSON", { 200, "<html>502 Bad Gateway</html>", Mode::normal } },
        { "JSON array", { 200, "[]", Mode::normal } },
        { "error true", { 200, R"({"error":true,"reason":"x","current":{"temperature_2m":3}})", Mode::normal } },
        { "no current", { 200, R"({"latitude":35.7})", Mode::normal } },
        { "temperature bool", { 200, R"({"current":{"temperature_2m":true}})", Mode::normal } },
        { "nested 100 kB", { 200, juce::String::repeatedString ("[", 100000), Mode::normal } },
        { "stalls", { 200, "", Mode::stall } },
        { "trickles", { 200, "", Mode::trickle } },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        // Set after serveFixtures, so that it replaces the forecast reply alone.
        server.on ("forecast", c.reply);

        Settings s;
        s.autoLocation = false;
        s.language = 1;
        s.loc = city ("Fuchu", 35.67, 139.48);
        writeSettings (folder.get(), s);
        const auto fileBefore = folder.settingsFile().loadFileAsString();

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        // Every case has a new service, so this is its first failure and the wait is the shortest
        // one.
        EXPECT_EQ (service.cycle(), 30000) << c.what;

        WeatherState w;
        // These settings hold no last weather, so the service has nothing to fall back on.
        EXPECT_FALSE (service.readWeather (w)) << c.what;
        const auto info = service.getInfo();
        EXPECT_EQ (info.status, WeatherService::offline) << c.what;
        EXPECT_FALSE (info.hasWeather) << c.what;
        EXPECT_EQ (folder.settingsFile().loadFileAsString(), fileBefore) << c.what;
    }
}

TEST (WeatherFetch, OfflineShowsRecentSavedWeatherOfTheSamePlaceOnly)
{
    struct Case
    {
        const char* what;
        juce::int64 age;
        double lat;
        bool shown;
    };
    // Each case that is not shown fails for one reason only. The ages of 47 h and 49 h lie on
    // either side of the limit. The weather saved for 35.70 is recent enough at 7 h, but the place
    // is at 35.67. The last one has a time one hour ahead of the clock.
    const Case cases[] {
        { "47 h old", 47 * hours, 35.67, true },
        { "49 h old", 49 * hours, 35.67, false },
        { "0.03 degrees away", 7 * hours, 35.70, false },
        { "from the future", -1 * hours, 35.67, false },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        server.on ("forecast", LoopbackServer::Reply { 503, "busy", Mode::normal });
        const auto saved = savedWeatherAt (city ("Fuchu", 35.67, 139.48), c.lat, 139.48, c.age);
        writeSettings (folder.get(), saved);

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        service.cycle();

        WeatherState w;
        EXPECT_EQ (service.readWeather (w), c.shown) << c.what;
        const auto info = service.getInfo();
        EXPECT_EQ (info.status, WeatherService::offline) << c.what;
        EXPECT_EQ (info.hasWeather, c.shown) << c.what;
        if (c.shown)
        {
            EXPECT_FLOAT_EQ (w.temperature, -7.0f);
            // The time shown is that of the saved weather, not of this pass, so old weather does
            // not look new.
            EXPECT_EQ (info.updatedMs, saved.lastWeather.time);
        }
    }
}

TEST (WeatherFetch, FailureAfterLiveWeatherKeepsItAndWaitsLongerEachTime)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    s.loc = city ("Fuchu", 35.67, 139.48);
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    EXPECT_EQ (service.cycle(), 900000);
    const auto fileAfterSuccess = folder.settingsFile().loadFileAsString();
    const auto liveTime = service.getInfo().updatedMs;

    server.on ("forecast", LoopbackServer::Reply { 500, "", Mode::normal });
    // The success above leaves no failures counted, so the waits start at 30 s and reach the limit
    // with the sixth failure.
    const int expected[] { 30000, 60000, 120000, 240000, 480000, 600000, 600000 };
    for (int wait : expected)
        EXPECT_EQ (service.cycle(), wait);

    WeatherState w;
    // After seven failures the weather of the successful pass can still be read, with its own
    // time. Only the status tells that it is no longer live.
    ASSERT_TRUE (service.readWeather (w));
    EXPECT_FLOAT_EQ (w.temperature, 10.0f);
    const auto info = service.getInfo();
    EXPECT_EQ (info.status, WeatherService::offline);
    EXPECT_TRUE (info.hasWeather);
    EXPECT_EQ (info.updatedMs, liveTime);
    EXPECT_EQ (folder.settingsFile().loadFileAsString(), fileAfterSuccess);

    // One success clears the count: the failure after it waits 30 s again, not the 600 s reached
    // before.
    server.serveFixtures();
    EXPECT_EQ (service.cycle(), 900000);
    server.on ("forecast", LoopbackServer::Reply { 500, "", Mode::normal });
    EXPECT_EQ (service.cycle(), 30000);
}
