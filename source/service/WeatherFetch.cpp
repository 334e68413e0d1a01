#include "service/WeatherFetch.h"

#include "net/JsonReaders.h"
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

    juce::String hourlyRequestPath (double lat, double lon, int days)
    {
        return juce::String ("/v1/forecast?latitude=") + WeatherCore::formatCoord2 (lat)
               + "&longitude=" + WeatherCore::formatCoord2 (lon)
               + "&hourly=" + kCurrentFields + "&wind_speed_unit=ms&forecast_days=" + juce::String (days);
    }

    const std::array<Field, 11>& fields()
    {
        static const std::array<Field, 11> table { {
            { "temperature_2m", &Readings::temperature },
            { "relative_humidity_2m", &Readings::humidity },
            { "rain", &Readings::rain },
            { "showers", &Readings::showers },
            { "snowfall", &Readings::snowfall },
            { "cloud_cover", &Readings::cloud },
            { "pressure_msl", &Readings::pressure },
            { "wind_speed_10m", &Readings::wind },
            { "wind_gusts_10m", &Readings::gust },
            { "weather_code", &Readings::code },
            { "is_day", &Readings::isDay },
        } };
        return table;
    }

    WeatherState weatherFrom (const Readings& r)
    {
        WeatherState w;
        w.temperature = limited (r.temperature, -20.0, 45.0);
        w.humidity = limited (r.humidity, 0.0, 100.0);
        w.rain = limited (r.rain + r.showers, 0.0, 30.0);
        w.snow = limited (r.snowfall, 0.0, 5.0);
        w.cloud = limited (r.cloud, 0.0, 100.0);
        w.pressure = limited (r.pressure, 950.0, 1050.0);
        w.wind = limited (r.wind, 0.0, 30.0);
        w.gust = juce::jmax (limited (r.gust, 0.0, 45.0), w.wind);

        const int weatherCode = truncatedCode (r.code);
        w.kind = (weatherCode == 95 || weatherCode == 96 || weatherCode == 99) ? WeatherState::kindThunder
                 : (weatherCode == 45 || weatherCode == 48)                    ? WeatherState::kindFog
                                                                               : WeatherState::kindNone;
        w.isDay = truncatedCode (r.isDay) != 0;
        return w;
    }

    bool parseForecast (const juce::var& answer, WeatherState& out)
    {
        if (! JsonReaders::isObject (answer) || JsonReaders::readBool (answer, "error", false))
            return false;

        const auto& current = answer["current"];
        if (! JsonReaders::isObject (current))
            return false;

        Readings readings;
        for (const auto& field : fields())
        {
            const bool found = JsonReaders::readNumber (current, { field.name }, readings.*field.member);
            if (! found && field.member == &Readings::temperature)
                return false;
        }

        out = weatherFrom (readings);
        return true;
    }

    int waitAfterFailure (int failCount, const Waits& waits)
    {
        const int n = juce::jlimit (1, 6, failCount);
        const juce::int64 wait = (juce::int64) waits.afterFirstFailure << (n - 1);
        return (int) juce::jmin (wait, (juce::int64) waits.longestAfterFailure);
    }
}
