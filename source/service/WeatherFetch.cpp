/*
 * Builds the forecast request paths and turns a JSON answer into the weather the effects use.
 * parseForecast walks the field table to fill a Readings, then hands it to weatherFrom, which
 * clamps the measured values and picks the kind. Nothing is kept between calls, so counting
 * failures is left to the caller of waitAfterFailure.
 */
#include "service/WeatherFetch.h"

#include "net/JsonReaders.h"
#include "places/Coordinates.h"

namespace
{
    // A fetched reading within the mapping's range of its field; a missing
    // or broken one at the range's low end.
    float limited (double value, WeatherFields::Index field)
    {
        const auto& range = WeatherFields::all[(size_t) field].live;
        // Must come before the clamp: NaN compares false with both bounds, so jlimit would let it
        // through. Positive infinity also ends at the low end, not the high one.
        if (! std::isfinite (value))
            value = range.low;
        return (float) juce::jlimit (range.low, range.high, value);
    }

    // The clamp keeps the cast defined, since converting a double beyond int's range is undefined
    // behaviour. The fraction is dropped, so 95.7 counts as 95.
    int truncatedCode (double value)
    {
        return std::isfinite (value) ? (int) juce::jlimit (-1.0e6, 1.0e6, value) : 0;
    }
}

namespace WeatherFetch
{
    juce::String requestPath (double lat, double lon)
    {
        return juce::String ("/v1/forecast?latitude=") + Coordinates::formatCoord2 (lat)
               + "&longitude=" + Coordinates::formatCoord2 (lon)
               + "&current=" + kCurrentFields + "&wind_speed_unit=ms";
    }

    juce::String hourlyRequestPath (double lat, double lon, int days)
    {
        return juce::String ("/v1/forecast?latitude=") + Coordinates::formatCoord2 (lat)
               + "&longitude=" + Coordinates::formatCoord2 (lon)
               + "&hourly=" + kCurrentFields + "&wind_speed_unit=ms&forecast_days=" + juce::String (days);
    }

    // A field added here must also be in kCurrentFields, or it is never asked for; the order there
    // is free because answers are looked up by name.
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
        w.temperature = limited (r.temperature, WeatherFields::temperature);
        w.humidity = limited (r.humidity, WeatherFields::humidity);
        w.rain = limited (r.rain + r.showers, WeatherFields::rain);
        w.snow = limited (r.snowfall, WeatherFields::snow);
        w.cloud = limited (r.cloud, WeatherFields::cloud);
        w.pressure = limited (r.pressure, WeatherFields::pressure);
        w.wind = limited (r.wind, WeatherFields::wind);
        // Gusts never fall below the wind: a gust read as 3 with a wind of 8, both within range,
        // gives 8.
        w.gust = juce::jmax (limited (r.gust, WeatherFields::gust), w.wind);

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

        // Written only on success, so after a false return the caller's weather is unchanged.
        out = weatherFrom (readings);
        return true;
    }

    int waitAfterFailure (int failCount, const Waits& waits)
    {
        const int n = juce::jlimit (1, 6, failCount);
        // With the default waits, failure 1 gives 30000 ms, 3 gives 120000 and 6 gives 960000,
        // which is cut to 600000. The 64-bit shift keeps a long configured wait from overflowing
        // before the cap.
        const juce::int64 wait = (juce::int64) waits.afterFirstFailure << (n - 1);
        return (int) juce::jmin (wait, (juce::int64) waits.longestAfterFailure);
    }
}
