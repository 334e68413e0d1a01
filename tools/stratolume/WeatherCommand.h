#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace WeatherCommand
{
    // stratolume weather [--json] [--settings DIR] [--endpoints FILE]: runs the
    // shared weather service until its first pass has ended and reports what
    // it found. Returns 0 when the pass ended (online or offline), 1 when it
    // did not end in time, 2 on bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    std::string helpText();
}
