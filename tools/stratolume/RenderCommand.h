#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// stratolume render: an audio file through the processor, with a weather,
// a saved state or a timeline of weathers frozen in.
namespace RenderCommand
{
    // The process exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);
}
