#pragma once

#include <juce_core/juce_core.h>

// A place the service uses: found by IP geolocation ("auto"), chosen by city
// search ("city") or the built-in default place ("default", never saved).
struct SavedLocation
{
    bool valid = false;
    double lat = 0.0; // degrees, two decimals
    double lon = 0.0;
    juce::String name;
    juce::String source;
    juce::String country; // two upper-case letters, or empty
    juce::int64 geoId = 0;
    juce::String detail;    // a city's own name from the search
    juce::String detailOsm; // a city's OSM object, e.g. "R1543125"
    bool nameOk = false;    // name is final; false asks for naming again
    juce::int64 time = 0;   // ms since the epoch when the place was made
};
