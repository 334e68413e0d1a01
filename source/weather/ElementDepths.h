#pragma once

#include <array>
#include <cstddef>

// How strongly each of the ten weather elements acts: the user's own shaping
// of the weather, not part of it. A depth scales that element's intensity
// before the effect targets are worked out (intensity × depth, limited to
// 0..1), so 2 makes a light rain act as a heavy one and 0 removes the element
// as if it were absent. At 1 everywhere the targets are the very same as
// without depths.
struct ElementDepths
{
    static constexpr int count = 10;
    static constexpr float unity = 1.0f;
    static constexpr float maxDepth = 2.0f;

    // In the meters' order: cold, heat, wind, rain, snow, fog, thunder,
    // cloud, storm, night.
    std::array<float, count> scale { unity, unity, unity, unity, unity, unity, unity, unity, unity, unity };

    float operator[] (int element) const noexcept { return scale[(std::size_t) element]; }
    float& operator[] (int element) noexcept { return scale[(std::size_t) element]; }

    bool operator== (const ElementDepths& other) const noexcept { return scale == other.scale; }
    bool operator!= (const ElementDepths& other) const noexcept { return ! (*this == other); }

    bool allUnity() const noexcept
    {
        for (float s : scale)
            if (s != unity)
                return false;
        return true;
    }
};

namespace Depths
{
    // One element as the host, the tool and the editor name it.
    struct Element
    {
        const char* key;         // as the tool's --depth and the meters name it
        const char* parameterId; // the automatable parameter's stable id
        const char* parameterName;
    };

    inline constexpr std::array<Element, ElementDepths::count> kElements { {
        { "cold", "depthCold", "Cold depth" },
        { "heat", "depthHeat", "Heat depth" },
        { "wind", "depthWind", "Wind depth" },
        { "rain", "depthRain", "Rain depth" },
        { "snow", "depthSnow", "Snow depth" },
        { "fog", "depthFog", "Fog depth" },
        { "thunder", "depthThunder", "Thunder depth" },
        { "cloud", "depthCloud", "Cloud depth" },
        { "storm", "depthStorm", "Storm depth" },
        { "night", "depthNight", "Night depth" },
    } };

    // Percent, as the parameters hold them.
    inline constexpr float kMinPercent = 0.0f, kMaxPercent = 200.0f, kDefaultPercent = 100.0f;

    // The element of a key, or -1.
    inline int indexOf (const char* key, std::size_t length) noexcept
    {
        for (int i = 0; i < ElementDepths::count; ++i)
        {
            const char* k = kElements[(std::size_t) i].key;
            std::size_t n = 0;
            while (n < length && k[n] != '\0' && k[n] == key[n])
                ++n;
            if (n == length && k[n] == '\0')
                return i;
        }
        return -1;
    }
}
