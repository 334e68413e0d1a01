#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace TempFolders
{
    // A new folder under the temporary directory, made in one step by
    // mkdtemp: ctest runs test processes side by side, and a name that is
    // picked first and created after could be picked by two of them.
    inline juce::File createUnique (const char* prefix)
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (juce::String (prefix) + "XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::fprintf (stderr, "cannot create a temporary folder %s\n", pattern.c_str());
            std::abort();
        }
        return juce::File (juce::String (pattern));
    }
}
