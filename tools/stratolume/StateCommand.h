#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace StateCommand
{
    // stratolume state show FILE | state make [...] OUT
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    // Loads a saved state block into the processor's form: false (and a
    // message) when the file cannot be read or is not a Stratolume state.
    bool readStateFile (const juce::File& file, juce::MemoryBlock& block, std::ostream& err);
}
