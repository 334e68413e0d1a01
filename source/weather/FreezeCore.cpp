#include "weather/FreezeCore.h"

#include <algorithm>
#include <cmath>

bool FreezeCore::fromFields (const Fields& f, WeatherState& out) noexcept
{
    for (double v : f)
        if (! std::isfinite (v))
            return false;

    WeatherState w;
    w.temperature = (float) std::clamp (f[0], -90.0, 60.0);
    w.rain = (float) std::clamp (f[1], 0.0, 500.0);
    w.snow = (float) std::clamp (f[2], 0.0, 100.0);
    w.wind = (float) std::clamp (f[3], 0.0, 120.0);
    w.gust = (float) std::clamp (f[4], 0.0, 150.0);
    w.humidity = (float) std::clamp (f[5], 0.0, 100.0);
    w.cloud = (float) std::clamp (f[6], 0.0, 100.0);
    w.pressure = (float) std::clamp (f[7], 800.0, 1100.0);
    w.gust = std::max (w.gust, w.wind);
    w.isDay = f[8] > 0.5;
    w.kind = (int) std::clamp (std::floor (f[9] + 0.5), 0.0, 2.0);
    out = w;
    return true;
}

FreezeCore::Fields FreezeCore::toFields (const WeatherState& w) noexcept
{
    return { (double) w.temperature, (double) w.rain, (double) w.snow, (double) w.wind, (double) w.gust,
             (double) w.humidity, (double) w.cloud, (double) w.pressure, w.isDay ? 1.0 : 0.0, (double) w.kind };
}
