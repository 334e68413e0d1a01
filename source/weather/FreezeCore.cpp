/*
 * Turns a weather into its row of stored numbers and back, checking and limiting each number on
 * the way back, so that a bad row is either refused or brought into range.
 */
#include "weather/FreezeCore.h"

#include <algorithm>
#include <cmath>

bool FreezeCore::fromFields (const Fields& f, WeatherState& out) noexcept
{
    for (double v : f)
        if (! std::isfinite (v))
            return false;

    WeatherState w;
    for (size_t i = 0; i < (size_t) WeatherFields::numReadings; ++i)
    {
        const auto& field = WeatherFields::all[i];
        w.*field.reading = (float) std::clamp (f[i], field.own.low, field.own.high);
    }
    // A gust is never below the wind: wind 12 with gust 8 gives gust 12.
    w.gust = std::max (w.gust, w.wind);
    w.isDay = f[WeatherFields::isDay] > 0.5;
    const auto& kind = WeatherFields::all[WeatherFields::kind].own;
    // Rounds to the nearest kind, 2.6 to 3, and limits it before the cast, since converting an
    // out-of-range double to int is undefined.
    w.kind = (int) std::clamp (std::floor (f[WeatherFields::kind] + 0.5), kind.low, kind.high);
    out = w;
    return true;
}

FreezeCore::Fields FreezeCore::toFields (const WeatherState& w) noexcept
{
    Fields f {};
    for (size_t i = 0; i < (size_t) WeatherFields::numReadings; ++i)
        f[i] = (double) (w.*WeatherFields::all[i].reading);
    f[WeatherFields::isDay] = w.isDay ? 1.0 : 0.0;
    f[WeatherFields::kind] = (double) w.kind;
    return f;
}
