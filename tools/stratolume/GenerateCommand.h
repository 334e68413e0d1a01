#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// stratolume generate: a stereo test clip to try the effect on.
namespace GenerateCommand
{
    // The process exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);
}
