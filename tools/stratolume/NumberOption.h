#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The one reader of every number the tool takes on its command line. The
// whole word must be the number (no trailing text, no second point), a count
// must be written as a whole number, and the value must lie in the option's
// range; what is refused is named with the range the option takes.
namespace NumberOption
{
    struct Spec
    {
        const char* name;      // as the user types it, "--block"
        double min, max;       // the range, both ends included unless aboveMin
        const char* unit = ""; // "samples", "seconds", "%", … for the message
        bool whole = false;    // a count: digits only
        bool aboveMin = false; // min itself is refused (a length above 0)
    };

    // A percentage 0..100, which may be written with a trailing '%'.
    constexpr Spec percent (const char* name) { return { name, 0.0, 100.0, "%" }; }

    // The value of the word, or nothing when it is not a number the option
    // takes.
    std::optional<double> read (const juce::String& word, const Spec& spec);

    // What the option takes, "a whole number of samples from 1 to 65536".
    juce::String rangeText (const Spec& spec);

    // The message for a refused word: "--block takes a whole number of
    // samples from 1 to 65536, not '4294967808'".
    juce::String complaint (const Spec& spec, const juce::String& word);
}
