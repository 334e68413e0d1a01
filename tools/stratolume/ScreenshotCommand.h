#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace ScreenshotCommand
{
    // stratolume screenshot [--weather W | --audition PRESET] [--lang en|ja] [--settings | --depths]
    //                       [--depth ELEMENT=P,...] [--width N] [--tooltip METER] OUT.png
    // Returns the exit code: 0 success, 1 failure, 2 bad usage.
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

    inline constexpr const char* kUsage =
        "  stratolume screenshot [--weather W | --audition PRESET] [--lang en|ja] [--settings | --depths]\n"
        "                        [--depth ELEMENT=P[,ELEMENT=P...]] [--width N] [--tooltip METER] OUT.png\n"
        "      Draw the editor window offscreen to a PNG, N pixels wide (400..1200, default 600),\n"
        "      with weather W frozen in (without it, as before any weather arrives), in English or\n"
        "      Japanese (default: the system language), optionally with the settings panel open.\n"
        "      --audition shows a preset chosen in the settings panel's audition menu; --depths the\n"
        "      page of the elements' depths, which --depth sets (as the main panel's marks show);\n"
        "      --tooltip shows a meter's tooltip (cold, heat, wind, rain, snow, fog, thunder, cloud,\n"
        "      storm, night).\n"
        "      Never goes to the network.\n";
}
