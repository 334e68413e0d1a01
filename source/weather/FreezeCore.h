#pragma once

#include "weather/WeatherState.h"

#include <array>
#include <cstdint>
#include <string>

namespace FreezeCore
{
    // A frozen weather with the place name and the moment it was frozen.
    struct Snapshot
    {
        bool valid = false;
        WeatherState weather;
        std::string name; // UTF-8, possibly empty
        int64_t time = 0; // ms since the Unix epoch, 0 when unknown
        // The preset a user chose to audition (WeatherPresets name), empty
        // for a freeze of the live weather. Meaningful only when valid.
        std::string audition;
    };

    // The ten stored numbers in WeatherFields order (t r s w g h c p d k).
    using Fields = std::array<double, WeatherFields::count>;

    // Rebuilds a clean weather from stored numbers, each limited to the
    // weather's own range (WeatherFields::Field::own). False (and `out` untouched) when any number is not finite.
    bool fromFields (const Fields& fields, WeatherState& out) noexcept;

    // The inverse, as the saved state writes them.
    Fields toFields (const WeatherState& weather) noexcept;
}
