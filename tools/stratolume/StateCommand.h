#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace StateCommand
{
    // stratolume state show FILE | state make [...] OUT
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    inline constexpr const char* kUsage =
        "  stratolume state show FILE\n"
        "      Print what a saved plug-in state block holds (parameters, depths, frozen weather,\n"
        "      place name and time) as JSON.\n"
        "  stratolume state make [--weather W [--name TEXT] | --audition PRESET] [--influence P] [--mix P]\n"
        "                        [--depth ELEMENT=P[,ELEMENT=P...]] OUT\n"
        "      Write a state block; with --weather it is frozen to that weather, with --audition as the\n"
        "      editor's audition menu freezes it on a preset.\n";

    // Loads a saved state block into the processor's form: false (and a
    // message) when the file cannot be read or is not a Stratolume state.
    bool readStateFile (const juce::File& file, juce::MemoryBlock& block, std::ostream& err);
}
