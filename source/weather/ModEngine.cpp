/*
 * Turns a weather into effect settings in two stages: readings are normalised to ten intensities,
 * which compute scales by depth and influence, and fromIntensities maps the result to targets by
 * fixed formulas. blendTargets mixes two finished results. Intensities are matched by position
 * alone, so their order must agree in intensities, the depths and the unpacking in
 * fromIntensities.
 */
#include "weather/ModEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    // b may lie below a, which makes the ramp fall as x rises: ramp (8, 16, 0) is 0.5. a and b
    // must differ, as their difference is the divisor.
    float ramp (float x, float a, float b) noexcept
    {
        return std::clamp ((x - a) / (b - a), 0.0f, 1.0f);
    }

    float smooth (float u) noexcept { return u * u * (3.0f - 2.0f * u); }

    // The indices of the targets that blend geometrically, from the table.
    constexpr int numGeometric()
    {
        int n = 0;
        for (const auto& target : TargetTable::all)
            n += target.blend == TargetInfo::Blend::geometric ? 1 : 0;
        return n;
    }

    constexpr std::array<int, numGeometric()> geometricFields()
    {
        std::array<int, numGeometric()> indices {};
        size_t n = 0;
        for (int i = 0; i < ModTargets::numTargets; ++i)
            if (ModTargets::blendsGeometrically (i))
                indices[n++] = i;
        return indices;
    }

}

const std::array<const char*, ModTargets::numFields>& ModTargets::fieldNames() noexcept
{
    static const std::array<const char*, numFields> names {
#define STRATOLUME_TARGET_NAME(name, ...) #name,
#define STRATOLUME_METER_NAME(name) #name,
        STRATOLUME_EFFECT_TARGETS (STRATOLUME_TARGET_NAME) STRATOLUME_METERS (STRATOLUME_METER_NAME)
#undef STRATOLUME_TARGET_NAME
#undef STRATOLUME_METER_NAME
    };
    return names;
}

ModEngine::Intensities ModEngine::intensities (const WeatherState& w) noexcept
{
    const float windSum = std::clamp (0.5f * ramp (w.wind, 0.0f, 10.0f) + 0.5f * ramp (w.gust, 0.0f, 15.0f), 0.0f, 1.0f);
    // Filled by position, in the meters' order. Cold is zero from 16 C up and heat is zero up to
    // 27 C, so the two never act together.
    return { smooth (ramp (w.temperature, 16.0f, 0.0f)),
             smooth (ramp (w.temperature, 27.0f, 35.0f)),
             smooth (windSum),
             ramp (w.rain, 0.0f, 8.0f),
             ramp (w.snow, 0.0f, 1.5f),
             w.kind == WeatherState::kindFog ? 1.0f : 0.0f,
             w.kind == WeatherState::kindThunder ? 1.0f : 0.0f,
             smooth (ramp (w.cloud / 100.0f, 0.2f, 1.0f)),
             smooth (ramp (w.pressure, 1010.0f, 975.0f)),
             w.isDay ? 0.0f : 1.0f };
}

ModTargets ModEngine::compute (const WeatherState& w, float k) noexcept
{
    return compute (w, k, ElementDepths {});
}

ModTargets ModEngine::compute (const WeatherState& w, float k, const ElementDepths& depths) noexcept
{
    // Each intensity times its depth, limited to 0..1, then the influence.
    // An intensity is 0..1 already, so at depth 1 the limit changes nothing
    // and the product is the intensity itself: the targets are bit for bit
    // those of a weather without depths.
    auto acting = intensities (w);
    // The limit comes before the influence, so a deep setting can saturate but k still scales it:
    // 0.5 at depth 3 and k 0.5 gives 0.5.
    for (int i = 0; i < ModTargets::numMeters; ++i)
        acting[(size_t) i] = std::clamp (acting[(size_t) i] * depths[i], 0.0f, 1.0f) * k;
    return fromIntensities (acting, w, k);
}

ModTargets ModEngine::fromIntensities (const Intensities& acting, const WeatherState& w, float k) noexcept
{
    const float cold = acting[0], heat = acting[1], wind = acting[2], rain = acting[3], snow = acting[4];
    const float fog = acting[5], thunder = acting[6], cloud = acting[7], storm = acting[8], night = acting[9];

    ModTargets t;
    t.coldDepth = 0.9f * cold;
    t.coldRateHz = 4.0f + 9.0f * cold;
    t.coldBits = 16.0f - 12.0f * cold;
    t.coldHold = 1.0f + 29.0f * cold * cold;
    t.coldCutoffHz = 20000.0f * std::pow (0.11f, cold);

    t.heatDepthMs = 12.0f * heat;
    t.heatRateHz = 0.7f + 4.8f * heat;
    t.heatRandom = 0.85f * heat;

    t.stormDepthMs = 40.0f * storm;
    t.stormRateHz = 0.25f;
    t.stormRandom = 0.25f;

    t.gustAmount = 0.92f * smooth (ramp (wind, 0.1f, 0.7f));
    t.gustRateHz = 1.2f + 5.8f * ramp (w.wind, 0.0f, 10.0f);
    t.gustiness = std::clamp ((w.gust - w.wind) / 10.0f + 0.15f, 0.0f, 1.0f);
    t.gustRecovery = 0.8f;

    t.thunderAmount = thunder;
    t.thunderRate = 0.3f;
    t.thunderLevel = 1.2f;
    t.thunderAttackMs = 15.0f;

    t.rainDelayMs = 380.0f;
    t.rainFeedback = 0.3f + 0.62f * rain;
    // The 0.1 base keeps some echo in dry weather, and k silences it at no influence. rain already
    // carries k, so full rain at k 0.5 gives 0.5 * (0.1 + 0.25) = 0.175.
    t.rainWet = std::max (0.0f, k) * (0.1f + 0.5f * rain);
    t.rainCutoffHz = 14000.0f - 11500.0f * std::max (0.6f * rain, ramp (w.humidity, 0.0f, 100.0f) * k);
    t.rainModMs = 3.0f * rain;

    // Room and damping are averages weighted by snow and fog, so the threshold also keeps the
    // divisor off zero. Full snow with fog gives a room of 0.64. Otherwise the table's resting
    // values apply.
    if (snow + fog > 0.0001f)
    {
        t.reverbRoom = (0.93f * snow + 0.35f * fog) / (snow + fog);
        t.reverbDamping = (0.15f * snow + 0.7f * fog) / (snow + fog);
        t.reverbWet = std::max (0.5f * snow, 0.4f * fog);
    }
    else
    {
        t.reverbRoom = 0.5f;
        t.reverbDamping = 0.5f;
        t.reverbWet = 0.0f;
    }

    t.width = 1.0f - 0.9f * cloud;
    t.lowShelfDb = 5.0f * night;
    t.highShelfDb = 4.0f * snow - 10.0f * night;
    t.fogCutoffHz = 20000.0f * std::pow (2.0f, -3.0f * fog);
    // Multiplying the unused shares lets elements add up without passing 1: cold and rain at 0.5
    // leave 0.25, so the bracket is 0.3 + 0.7 * 0.75 = 0.825. Thunder alone counts for half at
    // most.
    t.compAmount = k * (0.3f + 0.7f * (1.0f - (1.0f - cold) * (1.0f - heat) * (1.0f - wind) * (1.0f - rain) * (1.0f - 0.5f * thunder)));

    t.cold = cold;
    t.heat = heat;
    t.wind = wind;
    t.rain = rain;
    t.snow = snow;
    t.fog = fog;
    t.thunder = thunder;
    t.cloud = cloud;
    t.storm = storm;
    t.night = night;
    return t;
}

ModTargets blendTargets (const ModTargets& a, const ModTargets& b, float t) noexcept
{
    // Every field the linear way in one pass the compiler can run four or
    // eight at a time, then the few geometric ones over it.
    ModTargets out;
    for (int i = 0; i < ModTargets::numFields; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
    static constexpr auto geometric = geometricFields();
    // Overwrites the linear result for these fields. Both ends must be above zero for the ratio
    // and the power to hold. Halfway from 20000 to 5000 gives 10000, where the linear way gives
    // 12500.
    for (const int i : geometric)
        out[i] = a[i] * std::pow (b[i] / a[i], t);
    return out;
}
