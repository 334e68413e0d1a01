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

    // A preset name, or a JSON object holding any of the ten WeatherState
    // fields (missing ones keep the defaults). Values are limited to the same
    // ranges as a frozen snapshot. Nothing on failure.
    std::optional<WeatherState> parse (const juce::String& text);

    // The ten fields as a JSON object, in WeatherState order.
    juce::var toJson (const WeatherState& weather);
}
