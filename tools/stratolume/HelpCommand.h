#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

// The tool's commands, once: main dispatches through this list, and every
// help text is made from it.
namespace HelpCommand
{
    struct Command
    {
        const char* name;
        std::string (*usage)();
        bool takesWeather; // its help ends with what P and W are and the presets
        int (*run) (const juce::StringArray& args, std::ostream& out, std::ostream& err);
    };

    const std::vector<Command>& commands();

    // The command of that name, or nullptr.
    const Command* find (const juce::String& name);

    // stratolume --help: every command with its options, and the presets.
    std::string text();

    // stratolume CMD --help: that command's usage.
    std::string text (const Command& command);

    // A word that asks for help rather than naming an argument.
    bool asksForHelp (const juce::String& word);
}
