#pragma once

#include "audio/weather/WeatherState.h"

#include <juce_core/juce_core.h>

// The forecast request and the reading of its answer; no I/O here.
namespace WeatherFetch
{
    constexpr const char* kCurrentFields = "temperature_2m,relative_humidity_2m,rain,showers,snowfall,weather_code,"
                                           "cloud_cover,pressure_msl,wind_speed_10m,wind_gusts_10m,is_day";

    // "/v1/forecast?latitude=..&longitude=..&current=..&wind_speed_unit=ms",
    // to be put after the forecast host.
    juce::String requestPath (double lat, double lon);

    // The weather of an answer, limited to the ranges the effects expect.
    // False when the answer is not an object, says "error": true, has no
    // "current" object or no usable "temperature_2m".
    bool parseForecast (const juce::var& answer, WeatherState& out);

    // The waits between passes, in ms.
    struct Waits
    {
        int afterSuccess = 900000;
        int afterSuccessAtDefaultPlace = 300000;
        int afterFirstFailure = 30000;
        int longestAfterFailure = 600000;
    };

    // Doubling from afterFirstFailure with each consecutive failure (counted
    // up to six), never above longestAfterFailure.
    int waitAfterFailure (int failCount, const Waits& waits);
}
