#pragma once

#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <array>

// The forecast request and the reading of its answer; no I/O here.
namespace WeatherFetch
{
    constexpr const char* kCurrentFields = "temperature_2m,relative_humidity_2m,rain,showers,snowfall,weather_code,"
                                           "cloud_cover,pressure_msl,wind_speed_10m,wind_gusts_10m,is_day";

    // "/v1/forecast?latitude=..&longitude=..&current=..&wind_speed_unit=ms",
    // to be put after the forecast host.
    juce::String requestPath (double lat, double lon);

    // The same fields asked hour by hour for the next `days` days:
    // "/v1/forecast?latitude=..&longitude=..&hourly=..&wind_speed_unit=ms&forecast_days=D".
    juce::String hourlyRequestPath (double lat, double lon, int days);

    // The forecast's fields as found in an answer, each at the value a
    // missing field is read as.
    struct Readings
    {
        double temperature = 0.0; // no default: an answer without it is unusable
        double humidity = 50.0, rain = 0.0, showers = 0.0, snowfall = 0.0, cloud = 20.0, pressure = 1013.0,
               wind = 2.0, gust = 3.0, code = 0.0, isDay = 1.0;
    };

    // The field names in the order they are read, each with its member;
    // temperature first.
    struct Field
    {
        const char* name;
        double Readings::*member;
    };
    const std::array<Field, 11>& fields();

    // The weather the readings stand for, limited to the ranges the effects
    // expect: one rule for the current answer and for every hour of an
    // hourly one.
    WeatherState weatherFrom (const Readings& readings);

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
