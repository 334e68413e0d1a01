#pragma once

#include "weather/ElementDepths.h"
#include "weather/WeatherState.h"

#include <array>
#include <limits>

// The 32 effect targets, each written once: its name, its value when no
// weather acts, how a crossfade blends it, and the range the units take it
// in (low, high; kFree where a side is unbounded). ModTargets' fields, their
// names for the tool, the crossfade's blend and the units' settings
// (UnitFeed) are all made from this table. Geometric blending is for the
// cutoffs, so that a fade moves evenly in pitch.
// clang-format off
#define STRATOLUME_EFFECT_TARGETS(X)                              \
    X (coldDepth,       0,     linear,    -kFree, kFree)          \
    X (coldRateHz,      4,     linear,    -kFree, kFree)          \
    X (coldBits,        16,    linear,    -kFree, kFree)          \
    X (coldHold,        1,     linear,    -kFree, kFree)          \
    X (coldCutoffHz,    20000, geometric, 200.0f, 20000.0f)       \
    X (heatDepthMs,     0,     linear,    -kFree, kFree)          \
    X (heatRateHz,      0.7f,  linear,    -kFree, kFree)          \
    X (heatRandom,      0,     linear,    -kFree, kFree)          \
    X (stormDepthMs,    0,     linear,    -kFree, kFree)          \
    X (stormRateHz,     0.25f, linear,    -kFree, kFree)          \
    X (stormRandom,     0.25f, linear,    -kFree, kFree)          \
    X (gustAmount,      0,     linear,    0.0f,   1.0f)           \
    X (gustRateHz,      1.2f,  linear,    0.1f,   kFree)          \
    X (gustiness,       0.15f, linear,    0.0f,   1.0f)           \
    X (gustRecovery,    0.8f,  linear,    0.2f,   1.0f)           \
    X (thunderAmount,   0,     linear,    0.0f,   1.0f)           \
    X (thunderRate,     0.3f,  linear,    -kFree, kFree)          \
    X (thunderLevel,    1.2f,  linear,    0.5f,   3.0f)           \
    X (thunderAttackMs, 15,    linear,    1.0f,   kFree)          \
    X (rainDelayMs,     380,   linear,    -kFree, kFree)          \
    X (rainFeedback,    0.3f,  linear,    -kFree, kFree)          \
    X (rainWet,         0,     linear,    -kFree, kFree)          \
    X (rainCutoffHz,    14000, geometric, -kFree, kFree)          \
    X (rainModMs,       0,     linear,    -kFree, kFree)          \
    X (reverbRoom,      0.5f,  linear,    0.0f,   1.0f)           \
    X (reverbDamping,   0.5f,  linear,    0.0f,   1.0f)           \
    X (reverbWet,       0,     linear,    0.0f,   1.0f)           \
    X (width,           1,     linear,    0.0f,   1.0f)           \
    X (lowShelfDb,      0,     linear,    -kFree, kFree)          \
    X (highShelfDb,     0,     linear,    -kFree, kFree)          \
    X (fogCutoffHz,     20000, geometric, 200.0f, 20000.0f)       \
    X (compAmount,      0,     linear,    0.0f,   1.0f)

// The ten intensities that follow the targets, in the editor's meter order.
#define STRATOLUME_METERS(X) X (cold) X (heat) X (wind) X (rain) X (snow) X (fog) X (thunder) X (cloud) X (storm) X (night)
// clang-format on

struct TargetInfo
{
    enum class Blend
    {
        linear,
        geometric
    };

    const char* name;
    float value; // with no weather acting
    Blend blend;
    float low, high;

    // v within [low, high], as a unit takes it.
    constexpr float limit (float v) const noexcept { return v < low ? low : (high < v ? high : v); }
};

namespace TargetTable
{
    inline constexpr float kFree = std::numeric_limits<float>::infinity();
    inline constexpr auto linear = TargetInfo::Blend::linear;
    inline constexpr auto geometric = TargetInfo::Blend::geometric;

#define STRATOLUME_TARGET_INFO(name, value, blend, low, high) TargetInfo { #name, value, blend, low, high },
#define STRATOLUME_COUNT(...) +1
    inline constexpr std::array<TargetInfo, 0 STRATOLUME_EFFECT_TARGETS (STRATOLUME_COUNT)> all {
        { STRATOLUME_EFFECT_TARGETS (STRATOLUME_TARGET_INFO) }
    };
#undef STRATOLUME_COUNT
#undef STRATOLUME_TARGET_INFO
}

// Each field's index, by name (ModTargets::Index). Declared outside the
// record so that the names do not shadow its fields.
struct ModTargetIndex
{
    enum : int
    {
#define STRATOLUME_TARGET_INDEX(name, ...) name,
#define STRATOLUME_METER_INDEX(name) name,
        STRATOLUME_EFFECT_TARGETS (STRATOLUME_TARGET_INDEX) STRATOLUME_METERS (STRATOLUME_METER_INDEX)
#undef STRATOLUME_TARGET_INDEX
#undef STRATOLUME_METER_INDEX
            count
    };
};

// What one weather does to the sound: the effect targets followed by the ten
// intensities, which are also the editor's meter values.
struct ModTargets
{
#define STRATOLUME_TARGET_FIELD(name, value, blend, low, high) float name = value;
    STRATOLUME_EFFECT_TARGETS (STRATOLUME_TARGET_FIELD)
#undef STRATOLUME_TARGET_FIELD
#define STRATOLUME_METER_FIELD(name) float name = 0;
    STRATOLUME_METERS (STRATOLUME_METER_FIELD)
#undef STRATOLUME_METER_FIELD

    // Each field's index, by name: ModTargets::Index::gustAmount.
    using Index = ModTargetIndex;

    static constexpr int numFields = Index::count;
    static constexpr int firstMeter = Index::cold;
    static constexpr int numTargets = firstMeter;
    static constexpr int numMeters = numFields - firstMeter;

    // Field access by index, in declaration order; the record is packed floats.
    float& operator[] (int index) noexcept { return (&coldDepth)[index]; }
    float operator[] (int index) const noexcept { return (&coldDepth)[index]; }

    // The target at index within the range its unit takes it in.
    float limited (int index) const noexcept { return TargetTable::all[(size_t) index].limit ((*this)[index]); }

    static constexpr bool blendsGeometrically (int index) noexcept
    {
        return index < numTargets && TargetTable::all[(size_t) index].blend == TargetInfo::Blend::geometric;
    }

    // The field names in order, as the tool prints them.
    static const std::array<const char*, numFields>& fieldNames() noexcept;
};

static_assert (sizeof (ModTargets) == ModTargets::numFields * sizeof (float), "ModTargets must be packed floats");
static_assert (ModTargets::numTargets == (int) TargetTable::all.size(), "one table row per target");

static_assert (ElementDepths::count == ModTargets::numMeters, "one depth per intensity");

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

// a + (b - a) * t for every field, except the targets that blend
// geometrically (the cutoffs): a * (b / a)^t.
ModTargets blendTargets (const ModTargets& a, const ModTargets& b, float t) noexcept;

namespace Meters
{
    // The meter order of the editor and of ModTargets' last ten fields.
#define STRATOLUME_METER_NAME(name) #name,
    inline constexpr std::array<const char*, ModTargets::numMeters> kMeterNames { STRATOLUME_METERS (STRATOLUME_METER_NAME) };
#undef STRATOLUME_METER_NAME
}
