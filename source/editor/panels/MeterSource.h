#pragma once

#include "weather/ElementDepths.h"
#include "weather/WeatherCrossfade.h"
#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <array>

// Where the weather panel's meters come from. While the processor processes
// audio they are its own; when no block has come for a while (a Standalone
// without a working device, a host that stops calling a stopped plug-in)
// they are worked out here from the weather in force, with the processor's
// mapping and 15 s crossfade in an instance of their own. Message thread
// only: nothing of the audio thread's state is touched.
class MeterSource
{
public:
    using Meters = std::array<float, ModTargets::numMeters>;

    // No new block for this long counts as no audio running.
    static constexpr double kIdleMs = 500.0;

    struct Reading
    {
        juce::uint32 blocksProcessed = 0; // the processor's block count
        Meters processorMeters {};        // the processor's meters, as drawn
        WeatherState weather;             // the weather in force (frozen, auditioned or live)
        float influence = 1.0f;           // 0..1
        ElementDepths depths;             // the elements' depths (1 = 100 %)
        double nowMs = 0.0;               // a clock that never goes back
    };

    // One poll: steps the own crossfade by the time since the last poll (so
    // it is in step whenever it is needed) and returns the meters to show.
    Meters update (const Reading&);

    // True while the meters are worked out here.
    bool isWorkingOut() const noexcept { return workingOut; }

private:
    WeatherCrossfade crossfade;
    juce::uint32 lastBlocks = 0;
    double lastBlockMs = 0.0, lastPollMs = 0.0;
    bool started = false, workingOut = false;
};
