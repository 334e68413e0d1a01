#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// stratolume targets: the 32 effect targets and ten meter values of a weather.
namespace TargetsCommand
{
    // The process exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    inline constexpr const char* kUsage =
        "  stratolume targets --weather W [--influence P] [--depth ELEMENT=P[,ELEMENT=P...]]\n"
        "      Print the 42 effect targets and meter values for weather W as JSON.\n";
}
