/*
 * Steps a crossfade on every poll and returns either the processor's meters or that crossfade's
 * meter targets, depending on how recently the block count changed.
 */
#include "editor/panels/MeterSource.h"

MeterSource::Meters MeterSource::update (const Reading& r)
{
    // The first reading only sets the baselines, so the crossfade steps by 0 s and the idle time
    // starts here.
    if (! started)
    {
        started = true;
        lastPollMs = r.nowMs;
        lastBlockMs = r.nowMs;
        lastBlocks = r.blocksProcessed;
    }

    const double seconds = juce::jmax (0.0, r.nowMs - lastPollMs) * 0.001;
    lastPollMs = juce::jmax (lastPollMs, r.nowMs);
    const auto& targets = crossfade.step (r.weather, r.influence, r.depths, seconds);

    if (r.blocksProcessed != lastBlocks)
    {
        lastBlocks = r.blocksProcessed;
        lastBlockMs = r.nowMs;
    }

    // A processor that never processed a block has no meters of its own.
    workingOut = r.blocksProcessed == 0 || r.nowMs - lastBlockMs >= kIdleMs;
    if (! workingOut)
        return r.processorMeters;

    Meters meters {};
    for (int i = 0; i < ModTargets::numMeters; ++i)
        meters[(size_t) i] = targets[ModTargets::firstMeter + i];
    return meters;
}
