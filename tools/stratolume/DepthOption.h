#pragma once

#include "ToolArguments.h"

#include "weather/ElementDepths.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>

class StratolumeAudioProcessor;

// --depth ELEMENT=P[,ELEMENT=P…]: the depths of the elements named, each a
// percentage from 0 to 200 read as every number option is; elements left out
// keep theirs.
namespace DepthOption
{
    struct Read
    {
        // Percent for each element named, in the meters' order.
        std::array<std::optional<float>, ElementDepths::count> percent {};
        // Why the text was refused; empty when it was read.
        std::string error;
    };

    Read parse (const juce::String& text);

    // The depths of --depth over those given (every element at 100 % by
    // default); false, after saying why on err as `command`, when the option
    // is refused.
    bool read (const ToolArguments::ParsedArgs& parsed, ElementDepths& depths, const char* command, std::ostream& err);

    // Sets the processor's depth parameters that --depth names; false, after
    // saying why on err as `command`, when the option is refused (nothing is
    // set then).
    bool apply (const ToolArguments::ParsedArgs& parsed, StratolumeAudioProcessor& processor, const char* command,
                std::ostream& err);

    // The elements' keys in the meters' order, "cold, heat, …", as the
    // usage and the refusals list them.
    std::string elementList();

    // What the usage lines say of it.
    inline constexpr const char* kUsage = "[--depth ELEMENT=P[,ELEMENT=P...]]";
}
