#pragma once

#include <juce_core/juce_core.h>

// The wall clock of the service's rules, and the ages they compare with it.
namespace ServiceClock
{
    // Saved last weather is shown at startup while younger than this...
    constexpr juce::int64 kCachedAtStartMs = 21600000;
    // ...and after a failed fetch while younger than this.
    constexpr juce::int64 kLastWeatherWhenOfflineMs = 172800000;

    inline juce::int64 nowMs()
    {
        return juce::Time::currentTimeMillis();
    }

    inline bool isRecent (juce::int64 time, juce::int64 now, juce::int64 limit)
    {
        return time > 0 && time <= now && now - time < limit;
    }
}
