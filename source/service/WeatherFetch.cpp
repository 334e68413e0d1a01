#include "service/WeatherFetch.h"

#include "places/JsonReaders.h"
#include "places/WeatherCore.h"

namespace
{
    float limited (double value, double low, double high)
    {
        if (! std::isfinite (value))
            value = low;
        return (float) juce::jlimit (low, high, value);
    }

    int truncatedCode (double value)
    {
        return std::isfinite (value) ? (int) juce::jlimit (-1.0e6, 1.0e6, value) : 0;
    }
}

namespace WeatherFetch
{
    juce::String requestPath (double lat, double lon)
    {
        return juce::String ("/v1/forecast?latitude=") + WeatherCore::formatCoord2 (lat)
             + "&longitude=" + WeatherCore::formatCoord2 (lon)
             + "&current=" + kCurrentFields + "&wind_speed_unit=ms";
    }

    bool parseForecast (const juce::var& answer, WeatherState& out)
    {
        if (! JsonReaders::isObject (answer) || JsonReaders::readBool (answer, "error", false))
            return false;

        const auto& current = answer["current"];
        if (! JsonReaders::isObject (current))
            return false;

        double temperature = 0.0;
        if (! JsonReaders::readNumber (current, { "temperature_2m" }, temperature))
            return false;

        double humidity = 50.0, rain = 0.0, showers = 0.0, snowfall = 0.0, cloud = 20.0, pressure = 1013.0,
               wind = 2.0, gust = 3.0, code = 0.0, isDay = 1.0;
        JsonReaders::readNumber (current, { "relative_humidity_2m" }, humidity);
        JsonReaders::readNumber (current, { "rain" }, rain);
        JsonReaders::readNumber (current, { "showers" }, showers);
        JsonReaders::readNumber (current, { "snowfall" }, snowfall);
        JsonReaders::readNumber (current, { "cloud_cover" }, cloud);
        JsonReaders::readNumber (current, { "pressure_msl" }, pressure);
        JsonReaders::readNumber (current, { "wind_speed_10m" }, wind);
        JsonReaders::readNumber (current, { "wind_gusts_10m" }, gust);
        JsonReaders::readNumber (current, { "weather_code" }, code);
        JsonReaders::readNumber (current, { "is_day" }, isDay);

        WeatherState w;
        w.temperature = limited (temperature, -20.0, 45.0);
        w.humidity = limited (humidity, 0.0, 100.0);
        w.rain = limited (rain + showers, 0.0, 30.0);
        w.snow = limited (snowfall, 0.0, 5.0);
        w.cloud = limited (cloud, 0.0, 100.0);
        w.pressure = limited (pressure, 950.0, 1050.0);
        w.wind = limited (wind, 0.0, 30.0);
        w.gust = juce::jmax (limited (gust, 0.0, 45.0), w.wind);

        const int weatherCode = truncatedCode (code);
        w.kind = (weatherCode == 95 || weatherCode == 96 || weatherCode == 99) ? WeatherState::kindThunder
               : (weatherCode == 45 || weatherCode == 48) ? WeatherState::kindFog
               : WeatherState::kindNone;
        w.isDay = truncatedCode (isDay) != 0;

        out = w;
        return true;
    }

    int waitAfterFailure (int failCount, const Waits& waits)
    {
        const int n = juce::jlimit (1, 6, failCount);
        const juce::int64 wait = (juce::int64) waits.afterFirstFailure << (n - 1);
        return (int) juce::jmin (wait, (juce::int64) waits.longestAfterFailure);
    }
}
