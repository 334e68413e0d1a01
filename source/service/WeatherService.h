#pragma once

#include "../audio/WeatherState.h"

#include <juce_core/juce_core.h>

#include <atomic>

// The one background weather service of a host process, shared by every
// plug-in instance through juce::SharedResourcePointer. Constructing it never
// blocks or starts a thread; ensureStarted() does that lazily.
class WeatherService
{
public:
    WeatherService() = default;
    virtual ~WeatherService() = default;

    // Idempotent; safe from any non-audio thread.
    void ensureStarted();

    // Lock-free read for the audio thread: true and the weather when the
    // service has real weather to offer.
    bool readWeather (WeatherState& out) const noexcept
    {
        if (! publishedWeatherValid.load (std::memory_order_acquire))
            return false;
        out = publishedWeather.load();
        return true;
    }

protected:
    void publishWeather (const WeatherState& w) noexcept
    {
        publishedWeather.store (w);
        publishedWeatherValid.store (true, std::memory_order_release);
    }

private:
    AtomicWeather publishedWeather;
    std::atomic<bool> publishedWeatherValid { false };

    juce::CriticalSection startLock;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherService)
};
