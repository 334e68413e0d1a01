#pragma once

#include "editor/text/L10n.h"
#include "weather/WeatherState.h"

#include <array>

// The rules behind the weather panel's picture and texts, free of any
// component so that they can be checked on their own.
namespace WeatherScene
{
    // The eased visual levels, in this order.
    enum Level
    {
        cloud,
        rain,
        snow,
        wind,
        fog,
        thunder,
        night,
        cold,
        heat,
        loading,
        numLevels
    };

    using Levels = std::array<float, numLevels>;

    // What each level heads for under this weather.
    Levels targetsFor (const WeatherState& weather, int dataState);

    // How fast each level follows its target (per second).
    float easeRate (Level level);

    // One exponential easing step of dt seconds at rate k.
    float easeToward (float value, float target, float k, float dt);

    // How much of the sun, moon and stars the sky lets through (0..1).
    float skyVisibility (const Levels& levels);

    // The condition label (without the fixed marker), from the raw weather.
    Str conditionId (const WeatherState& weather, int dataState);
    juce::String conditionText (const WeatherState& weather, int dataState);

    juce::String temperatureText (const WeatherState& weather, int dataState);
    // The readings in four short lines (wind; rain and snow; humidity and
    // cloud; pressure), so each fits beside the meters at a readable size.
    std::array<juce::String, 4> readingsLines (const WeatherState& weather);

    inline float clamp01 (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}
