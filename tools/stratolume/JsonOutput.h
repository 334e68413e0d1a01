#pragma once

#include <juce_core/juce_core.h>

// The tool's JSON on standard output. juce's writer escapes every control
// character as \uXXXX except BEL, which it writes as "\a": not JSON, and
// refused by strict readers.
namespace JsonOutput
{
    juce::String toText (const juce::var& value, bool allOnOneLine = false, int maximumDecimalPlaces = 15);

    // The writer's text with each "\a" escape made "\u0007". Every backslash
    // the writer emits begins an escape inside a string, so the pairs are
    // read left to right.
    juce::String strictEscapes (const juce::String& written);
}
