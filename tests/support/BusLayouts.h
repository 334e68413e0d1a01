#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The bus layouts a host may offer and whether the plug-in takes each: one
// table for the processor's own answer and for the built VST3's in a host.
namespace BusLayouts
{
    struct Case
    {
        juce::AudioChannelSet in, out;
        // What the processor answers.
        bool accepted;
        // What the VST3 answers a host. VST3 lets a host switch any bus off
        // (activateBus), whatever the plug-in's layouts, and JUCE's wrapper
        // then keeps the processor on the last layout it took; so a layout
        // with a bus switched off is one a VST3 host may always use.
        bool acceptedInVst3;
    };

    inline const std::vector<Case>& cases()
    {
        using Set = juce::AudioChannelSet;
        static const std::vector<Case> table {
            { Set::stereo(), Set::stereo(), true, true },
            { Set::mono(), Set::mono(), true, true },
            { Set::mono(), Set::stereo(), false, false },
            { Set::stereo(), Set::mono(), false, false },
            { Set::create5point1(), Set::create5point1(), false, false },
            { Set::disabled(), Set::stereo(), false, true },
            { Set::disabled(), Set::disabled(), false, true },
        };
        return table;
    }

    inline juce::AudioProcessor::BusesLayout layoutOf (const Case& c)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        return layout;
    }
}
