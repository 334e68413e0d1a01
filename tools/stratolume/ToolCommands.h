#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <ostream>

namespace ToolCommands
{
    std::string helpText();

    // Each returns the process exit code: 0 success, 1 failure, 2 bad usage.
    int targets (const juce::StringArray& args, std::ostream& out, std::ostream& err);
    int render (const juce::StringArray& args, std::ostream& out, std::ostream& err);
    int generate (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    // "--name value" options and positional words, in order.
    struct ParsedArgs
    {
        std::map<juce::String, juce::String> options;
        juce::StringArray positional;
        juce::String error;
    };

    ParsedArgs parseArgs (const juce::StringArray& args, const juce::StringArray& optionsWithValue);

    // A percentage 0..100; nothing when the text is not one.
    std::optional<float> parsePercent (const juce::String& text);
}
