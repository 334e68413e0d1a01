#include "WeatherService.h"

void WeatherService::ensureStarted()
{
    const juce::ScopedLock sl (startLock);
    if (started)
        return;
    started = true;
}
