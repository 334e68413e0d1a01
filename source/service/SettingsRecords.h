#pragma once

#include "../audio/WeatherState.h"

#include <juce_core/juce_core.h>

// The records the service keeps in memory and in settings.json.

// A place the service uses: found by IP geolocation ("auto"), chosen by city
// search ("city") or the built-in default place ("default", never saved).
struct SavedLocation
{
    bool valid = false;
    double lat = 0.0;           // degrees, two decimals
    double lon = 0.0;
    juce::String name;
    juce::String source;
    juce::String country;       // two upper-case letters, or empty
    juce::int64 geoId = 0;
    juce::String detail;        // a city's own name from the search
    juce::String detailOsm;     // a city's OSM object, e.g. "R1543125"
    bool nameOk = false;        // name is final; false asks for naming again
    juce::int64 time = 0;       // ms since the epoch when the place was made
};

// The last weather fetched successfully, for the place it was fetched for.
struct LastWeather
{
    bool valid = false;
    double lat = 0.0;
    double lon = 0.0;
    WeatherState weather;
    juce::int64 time = 0;       // ms since the epoch
};

struct Settings
{
    bool autoLocation = true;
    int language = 0;           // 0 automatic, 1 English, 2 Japanese
    SavedLocation loc;
    LastWeather lastWeather;
};
