#pragma once

#include "NumberOption.h"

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

    // A word that starts with '-' is an option ("-" alone is a file name, the
    // standard stream); one not in optionsWithValue is named as unknown.
    // After "--" every word is a file name.
    ParsedArgs parseArgs (const juce::StringArray& args, const juce::StringArray& optionsWithValue);

    // One line per preset: its name and what it is.
    std::string presetList();

    // A weather as --weather takes it: a preset name, or a JSON object of
    // weather fields read under the limits of a file (size, nesting, strict
    // numbers). Nothing, with why, when it is neither.
    std::optional<WeatherState> readWeather (const juce::String& text, juce::String& why);

    // The weather of --weather (calm when absent); nothing, after saying why
    // on err as `command`, when it is neither a preset nor a JSON object of
    // fields.
    std::optional<WeatherState> weatherOption (const ParsedArgs& parsed, const char* command, std::ostream& err);

    // Reads number option spec.name into value when present; false, after
    // saying why on err as `command`, when its word is not a number the
    // option takes.
    bool numberOption (const ParsedArgs& parsed, const NumberOption::Spec& spec, double& value, const char* command,
                       std::ostream& err);
    bool numberOption (const ParsedArgs& parsed, const NumberOption::Spec& spec, float& value, const char* command,
                       std::ostream& err);

    // The whole of a small file an option names (a timeline, a state block,
    // an endpoints file), read as a stream so that a pipe (`<(command)`,
    // /dev/stdin) is read too, but never more than `limit` bytes: a device
    // that never ends (/dev/zero) is refused rather than read until memory
    // runs out. False, with why ("cannot read '…'", "larger than 1 MiB").
    bool readSmallFile (const juce::File& file, size_t limit, juce::MemoryBlock& bytes, juce::String& why);
}
