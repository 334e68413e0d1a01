#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// stratolume generate: a stereo test clip to try the effect on.
namespace GenerateCommand
{
    // The process exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    inline constexpr const char* kUsage =
        "  stratolume generate OUT [--seconds S] [--rate HZ]\n"
        "      Write a stereo test clip (chords, bass and hats; default 8 s at 48000 Hz, at most\n"
        "      600 s, 8000 to 192000 Hz) to try the effect on; OUT '-' is standard output.\n";
}
