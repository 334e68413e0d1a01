#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace TimelineCommand
{
    // stratolume timeline --city TEXT | --lat X --lon Y [--days D]
    // [--endpoints FILE] OUT.json: fetches the hourly forecast of a place
    // through the weather service's own HTTP access and writes the answer,
    // ready for `render --timeline`. Returns 0 when written, 1 when the place
    // or the forecast could not be had (nothing written), 2 on bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    extern const char* const kUsage;
}
