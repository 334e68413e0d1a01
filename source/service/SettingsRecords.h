#pragma once

#include "places/SavedLocation.h"
#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

// The records the service keeps in memory and in settings.json.

// The last weather fetched successfully, for the place it was fetched for.
struct LastWeather
{
    bool valid = false;
    double lat = 0.0;
    double lon = 0.0;
    WeatherState weather;
    juce::int64 time = 0; // ms since the epoch
};

struct Settings
{
    bool autoLocation = true;
    int language = 0; // 0 automatic, 1 English, 2 Japanese
    SavedLocation loc;
    LastWeather lastWeather;
};
