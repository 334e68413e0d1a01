#pragma once

#include "audio/weather/ElementDepths.h"
#include "audio/weather/WeatherState.h"

#include <array>

// What one weather does to the sound: 32 effect targets followed by the ten
// intensities, which are also the editor's meter values.
struct ModTargets
{
    float coldDepth = 0, coldRateHz = 4, coldBits = 16, coldHold = 1, coldCutoffHz = 20000;
    float heatDepthMs = 0, heatRateHz = 0.7f, heatRandom = 0;
    float stormDepthMs = 0, stormRateHz = 0.25f, stormRandom = 0.25f;
    float gustAmount = 0, gustRateHz = 1.2f, gustiness = 0.15f, gustRecovery = 0.8f;
    float thunderAmount = 0, thunderRate = 0.3f, thunderLevel = 1.2f, thunderAttackMs = 15;
    float rainDelayMs = 380, rainFeedback = 0.3f, rainWet = 0, rainCutoffHz = 14000, rainModMs = 0;
    float reverbRoom = 0.5f, reverbDamping = 0.5f, reverbWet = 0;
    float width = 1;
    float lowShelfDb = 0, highShelfDb = 0, fogCutoffHz = 20000;
    float compAmount = 0;

    float cold = 0, heat = 0, wind = 0, rain = 0, snow = 0, fog = 0, thunder = 0, cloud = 0, storm = 0, night = 0;

    static constexpr int numFields = 42;
    static constexpr int numMeters = 10;
    static constexpr int firstMeter = 32;

    // Field access by index, in declaration order; the record is 42 packed floats.
    float& operator[] (int index) noexcept { return (&coldDepth)[index]; }
    float operator[] (int index) const noexcept { return (&coldDepth)[index]; }

    // The field names in order, as the tool prints them.
    static const std::array<const char*, numFields>& fieldNames() noexcept;
};

static_assert (sizeof (ModTargets) == ModTargets::numFields * sizeof (float), "ModTargets must be 42 packed floats");

namespace ModEngine
{
    using Intensities = std::array<float, ModTargets::numMeters>;

    // The ten intensities of one weather, each 0..1, in the meters' order,
    // before the depths and the influence act on them.
    Intensities intensities (const WeatherState& weather) noexcept;

    // The targets from intensities that already carry the depths and the
    // influence (the meter values), with the raw weather for the few
    // targets that follow it directly.
    ModTargets fromIntensities (const Intensities& acting, const WeatherState& weather, float influence) noexcept;

    // Pure mapping of one weather, the influence (0..1) and the elements'
    // depths to the targets. No state, no allocation: safe on the audio
    // thread.
    ModTargets compute (const WeatherState& weather, float influence, const ElementDepths& depths) noexcept;
    // Every depth at 1.
    ModTargets compute (const WeatherState& weather, float influence) noexcept;
}

// a + (b - a) * t for every field, except the three cutoffs, which blend
// geometrically so that a crossfade moves evenly in pitch.
ModTargets blendTargets (const ModTargets& a, const ModTargets& b, float t) noexcept;

namespace Meters
{
    // The meter order of the editor and of ModTargets' last ten fields.
    inline constexpr std::array<const char*, 10> kMeterNames { "cold", "heat", "wind", "rain", "snow",
                                                               "fog", "thunder", "cloud", "storm", "night" };
}
