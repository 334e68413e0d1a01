/*
 * Supplies canned JSON bodies for the forecast, IP location and geocoding services that the tests
 * imitate. The two forecast builders take a parameter, and the rest are fixed strings. The data is
 * deterministic, so a test can work out the expected weather or place by hand.
 */
#pragma once

#include <juce_core/juce_core.h>

// Answers of the outside services, written from the fields the service reads.
namespace Fixtures
{
    // The temperature is the only part that varies, and it is written with one decimal. Rain and
    // showers are separate fields, 0.4 and 0.2, so a reader that adds them gets 0.6.
    inline juce::String forecast (double temperature)
    {
        return juce::String (R"({"latitude":35.7,"longitude":139.7,"current_units":{"temperature_2m":"C"},)")
               + R"("current":{"time":"2026-12-16T09:00","interval":900,"temperature_2m":)" + juce::String (temperature, 1)
               + R"(,"relative_humidity_2m":71,"rain":0.4,"showers":0.2,"snowfall":0.0,"weather_code":61,)"
               + R"("cloud_cover":88,"pressure_msl":1008.4,"wind_speed_10m":4.5,"wind_gusts_10m":9.5,"is_day":1}})";
    }

    // An hourly answer as the forecast service gives it for forecast_days
    // days from midnight: every field the live fetch reads, one value per
    // hour. A cold night, a rainy afternoon with a thunderstorm at 15:00,
    // fog at 06:00, pressure falling through the day.
    inline juce::String hourlyForecast (int days)
    {
        // Parallel lists: entry i of each one belongs to hour i counted from the first midnight.
        // Every pass of the loop must add to all of them, or the arrays in the answer would differ
        // in length.
        juce::StringArray time, temperature, humidity, rain, showers, snowfall, code, cloud, pressure, wind, gust, isDay;
        for (int i = 0; i < 24 * days; ++i)
        {
            const int h = i % 24;
            // The day is 16 + i / 24 with no carry into the next month, so 16 days end on 31
            // December and a larger count would give dates that do not exist. Hour 30, for
            // example, becomes the 17th at 06:00. The quotes are part of the value because the
            // lists are joined as they stand.
            time.add ("\"2026-12-" + juce::String (16 + i / 24) + "T" + juce::String (h).paddedLeft ('0', 2) + ":00\"");
            // Runs from -2.0 at midnight to 9.5 at 23:00 and starts again each day, crossing zero
            // at 04:00, the hour at which the snowfall stops.
            temperature.add (juce::String (-2.0 + 0.5 * h, 1));
            humidity.add (juce::String (60 + h));
            rain.add (h >= 13 && h <= 17 ? "1.5" : "0.0");
            showers.add (h == 15 ? "2.5" : "0.0");
            snowfall.add (h < 4 ? "0.35" : "0.00");
            // The thunderstorm hour also lies inside the rainy span, so it has to be tested first;
            // otherwise 15:00 would get the rain code 61.
            code.add (h == 15 ? "95" : (h == 6 ? "45" : (h >= 13 && h <= 17 ? "61" : "3")));
            cloud.add (juce::String (h * 4));
            pressure.add (juce::String (1020.0 - h, 1));
            wind.add (juce::String (1.0 + 0.25 * h, 2));
            gust.add (juce::String (2.0 + 0.5 * h, 1));
            isDay.add (h >= 7 && h < 17 ? "1" : "0");
        }
        // Builds one "name":[...] member. Values go in without added quotes, so numbers stay JSON
        // numbers.
        const auto list = [] (const char* name, const juce::StringArray& values) {
            return "\"" + juce::String (name) + "\":[" + values.joinIntoString (",") + "]";
        };
        return R"({"latitude":35.68,"longitude":139.48,"generationtime_ms":0.2,"utc_offset_seconds":0,"timezone":"GMT",)"
               R"("hourly_units":{"time":"iso8601","temperature_2m":"°C","relative_humidity_2m":"%","rain":"mm","showers":"mm",)"
               R"("snowfall":"cm","weather_code":"wmo code","cloud_cover":"%","pressure_msl":"hPa","wind_speed_10m":"m/s",)"
               R"("wind_gusts_10m":"m/s","is_day":""},"hourly":{)"
               + juce::StringArray { list ("time", time), list ("temperature_2m", temperature), list ("relative_humidity_2m", humidity),
                                     list ("rain", rain), list ("showers", showers), list ("snowfall", snowfall),
                                     list ("weather_code", code), list ("cloud_cover", cloud), list ("pressure_msl", pressure),
                                     list ("wind_speed_10m", wind), list ("wind_gusts_10m", gust), list ("is_day", isDay) }
                     .joinIntoString (",")
               + "}}";
    }

    constexpr const char* ipApi =
        R"({"status":"success","country":"Japan","countryCode":"JP","regionName":"Tokyo","city":"Fuchu","lat":35.6689,"lon":139.4776})";
    // The failure shows only in the body's status field; the server's plain Body overload still
    // sends this with HTTP status 200.
    constexpr const char* ipApiFail = R"({"status":"fail","message":"reserved range"})";
    constexpr const char* ipwho =
        R"({"ip":"203.0.113.7","success":true,"type":"IPv4","city":"Osaka","region":"Osaka","country":"Japan",)"
        R"("country_code":"JP","latitude":34.6937,"longitude":135.5023})";
    // Latitude and longitude are strings here, while the other location answers give numbers.
    constexpr const char* freeIpApi =
        R"({"ipVersion":4,"ipAddress":"203.0.113.7","latitude":"51.5085","longitude":"-0.1257","countryName":"United Kingdom",)"
        R"("countryCode":"GB","cityName":"London","regionName":"England"})";
    // The country code is in lower case here, unlike in the other location answers.
    constexpr const char* ipapi =
        R"({"ip":"203.0.113.7","city":"Paris","region":"Ile-de-France","country_code":"fr","latitude":48.8534,"longitude":2.3488})";

    // Reverse geocoding around Fuchu (Tokyo), in Japanese and in English.
    constexpr const char* reverseJa =
        R"({"place_id":1,"lat":"35.67","lon":"139.48","display_name":"宮町, 府中市, 東京都, 日本",)"
        R"("address":{"suburb":"宮町","city":"府中市","province":"東京都","country":"日本","country_code":"jp"}})";
    // Same place and coordinates as the Japanese answer, so only the language of the names
    // differs.
    constexpr const char* reverseEn =
        R"({"place_id":1,"lat":"35.67","lon":"139.48","display_name":"Miyamachi, Fuchu, Tokyo, Japan",)"
        R"("address":{"suburb":"Miyamachi","city":"Fuchu","province":"Tokyo","country":"Japan","country_code":"jp"}})";
    constexpr const char* reverseAtSea = R"({"error":"Unable to geocode"})";

    constexpr const char* lookup = R"([{"place_id":2,"osm_type":"relation","osm_id":1758858,"name":"府中市"}])";
}
