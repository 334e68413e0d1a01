#pragma once

#include "editor/text/L10n.h"
#include "weather/FreezeCore.h"

#include <juce_core/juce_core.h>

#include <array>

class StratolumeAudioProcessor;

// Auditioning a chosen weather: a freeze on one of the presets, made and
// recognised here. The processor keeps, saves and plays it as any freeze.
namespace Audition
{
    struct Choice
    {
        const char* preset; // WeatherPresets name
        Str name;           // its friendly name
    };

    // The weathers offered, in menu order, after "Live".
    const std::array<Choice, 9>& choices();

    // The items of the control: Live, then 1 + the index of a choice. A
    // freeze of the live weather is none of them.
    constexpr int kLive = 0;
    constexpr int kFrozenLive = -1;
    constexpr int kItemCount = 1 + 9;

    // The item that stands for a processor's freeze state.
    int itemFor (bool frozen, const FreezeCore::Snapshot& snapshot);

    // The item's text in the language in force; kFrozenLive reads "Frozen".
    juce::String itemText (int item);

    // The freeze that auditions item 1..9, made at nowMs: the preset's
    // weather, named "Storm (audition)" or its Japanese form. Invalid for
    // any other item.
    FreezeCore::Snapshot snapshotFor (int item, juce::int64 nowMs);

    // Installs item through the freeze path: Live unfreezes, a weather
    // freezes on it.
    void apply (StratolumeAudioProcessor& processor, int item, juce::int64 nowMs);
}
