#pragma once

#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Named weathers: the ones the editor can audition, and those of the
// command-line tool, the benchmarks and the tests.
namespace WeatherPresets
{
    struct Preset
    {
        const char* name;
        const char* description;
        WeatherState weather;
    };

    const std::vector<Preset>& all();

    std::optional<WeatherState> find (const juce::String& name);

    // A parsed JSON object holding any of the ten WeatherState fields, each
    // a number (isDay also true or false); missing ones keep the defaults.
    // Values are limited to the same ranges as a frozen snapshot. A value
    // that is not finite or lies beyond the 32-bit range the record keeps is
    // refused, not limited: it is a mistake, not a very hot day. Nothing,
    // with why, on failure.
    std::optional<WeatherState> fromJson (const juce::var& object, juce::String& why);

    // The names of the fields fromJson reads, separated by spaces.
    juce::String fieldNames();

    // The ten fields as a JSON object, in WeatherState order.
    juce::var toJson (const WeatherState& weather);
}
