#pragma once

#include "net/Endpoints.h"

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

    // An --endpoints file (see helpText) read over endpoints; false, with
    // the reason told on err, when it cannot be read or is malformed.
    bool readEndpointsFile (const juce::File& file, Endpoints& endpoints, const char* command, std::ostream& err);
}
