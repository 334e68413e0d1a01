#pragma once

#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

// What every command of the tool reads from its words: options, percentages
// and weathers, with the messages a user sees when one is off.
namespace ToolArguments
{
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

    // One line per preset: its name and what it is.
    std::string presetList();

    // The weather of --weather (calm when absent); nothing, after saying why
    // on err, when it is neither a preset nor a JSON object of fields.
    std::optional<WeatherState> weatherOption (const ParsedArgs& parsed, std::ostream& err);

    // Reads percentage option `name` into value when present; false, after
    // saying why on err, when it is not a percentage.
    bool percentOption (const ParsedArgs& parsed, const char* name, float& value, std::ostream& err);
}
