#pragma once

#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <vector>

// The forecast service's hourly answer, read hour by hour with the rules of
// the current answer: {"hourly": {"time": [...], "temperature_2m": [...], ...}}.
namespace HourlyForecast
{
    struct Hour
    {
        juce::String time; // as the answer writes it, e.g. "2026-12-16T09:00"
        WeatherState weather;
    };

    // An object with an "hourly" member: an answer of this form rather than
    // something else that happens to be JSON.
    bool looksHourly (const juce::var& answer);

    // One entry per element of "time". A value that is null or not a number
    // repeats the previous hour's; a field missing entirely (or not a list)
    // is read as the current answer reads a missing field, and so is the
    // first hour of a list that starts without a number. Temperature has no
    // such default: its first hours take the first usable temperature.
    // False with a reason when the answer says "error": true, has no
    // "hourly" object, no "time" list, an empty one, or no usable temperature;
    // when a field holds a number that is not finite or beyond the 32-bit
    // range of a weather; or when a time is not one, or does not come after
    // the hour before it.
    bool read (const juce::var& answer, std::vector<Hour>& out, juce::String& reason);
}
