#pragma once

#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <vector>

// A timeline of weathers for `render --timeline`: either a JSON list of steps
// [{"at": seconds, "weather": W}, ...] (W as --weather takes it) or an hourly
// answer of the forecast service, each hour lasting hourSeconds of audio.
namespace Timeline
{
    struct Step
    {
        double at = 0.0; // seconds from the start of the audio
        WeatherState weather;
    };

    constexpr double kDefaultHourSeconds = 60.0;

    struct Read
    {
        std::vector<Step> steps; // at least one, strictly increasing in time
        bool hourly = false;     // read from an hourly forecast answer
        juce::String error;      // why nothing was read
    };

    // The file read under the limits of a live answer (size, nesting).
    Read fromFile (const juce::File& file, double hourSeconds);
    Read fromText (const juce::String& text, double hourSeconds);
}
