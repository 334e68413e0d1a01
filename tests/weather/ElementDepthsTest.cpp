#include "weather/ElementDepths.h"
#include "weather/ModEngine.h"
#include "weather/WeatherCrossfade.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    bool sameBits (const ModTargets& a, const ModTargets& b) { return std::memcmp (&a, &b, sizeof (ModTargets)) == 0; }

    ElementDepths oneDepth (int element, float scale)
    {
        ElementDepths d;
        d[element] = scale;
        return d;
    }

    // The weather that holds every element at once, and a milder one whose
    // intensities lie between 0 and 1, where a depth above 1 still shows.
    WeatherState worst() { return *WeatherPresets::find ("worst"); }
    WeatherState mild()
    {
        WeatherState w;
        w.temperature = 10.0f;
        w.rain = 2.0f;
        w.snow = 0.4f;
        w.wind = 3.0f;
        w.gust = 4.0f;
        w.cloud = 60.0f;
        w.pressure = 1000.0f;
        w.isDay = false;
        w.kind = WeatherState::kindFog;
        return w;
    }
}

TEST (ElementDepths, TheElementsFollowTheMeterOrder)
{
    for (int i = 0; i < ElementDepths::count; ++i)
    {
        const auto& e = Depths::kElements[(size_t) i];
        EXPECT_STREQ (e.key, Meters::kMeterNames[(size_t) i]);
        EXPECT_EQ (Depths::indexOf (e.key, std::strlen (e.key)), i);
    }
    EXPECT_EQ (Depths::indexOf ("col", 3), -1);
    EXPECT_EQ (Depths::indexOf ("colder", 6), -1);
    EXPECT_EQ (Depths::indexOf ("", 0), -1);
}

TEST (ElementDepths, AtFullDepthEveryPresetGivesTheTargetsBitForBit)
{
    for (const auto& preset : WeatherPresets::all())
        for (float k : { 0.0f, 0.37f, 1.0f })
            EXPECT_TRUE (sameBits (ModEngine::compute (preset.weather, k, ElementDepths {}), ModEngine::compute (preset.weather, k)))
                << preset.name << " at " << k;
}

TEST (ElementDepths, DepthZeroGivesWhatIntensityZeroGives)
{
    // Each element removed by its depth equals the same weather with that
    // element's intensity at 0 and the others untouched, at any influence.
    for (const auto& w : { worst(), mild() })
    {
        for (float k : { 1.0f, 0.6f })
        {
            for (int e = 0; e < ElementDepths::count; ++e)
            {
                auto acting = ModEngine::intensities (w);
                for (auto& v : acting)
                    v *= k;
                acting[(size_t) e] = 0.0f;
                const auto expected = ModEngine::fromIntensities (acting, w, k);
                const auto got = ModEngine::compute (w, k, oneDepth (e, 0.0f));
                EXPECT_TRUE (sameBits (got, expected)) << Depths::kElements[(size_t) e].key << " at " << k;
                EXPECT_EQ (got[ModTargets::firstMeter + e], 0.0f);
            }
        }
    }
}

TEST (ElementDepths, ADepthScalesItsIntensityLimitedToOneBeforeTheInfluence)
{
    const auto w = mild();
    const auto raw = ModEngine::intensities (w);
    struct Case
    {
        float depth, influence;
    };
    for (const auto& c : { Case { 2.0f, 1.0f }, Case { 2.0f, 0.5f }, Case { 0.5f, 0.8f }, Case { 1.5f, 0.25f } })
    {
        for (int e = 0; e < ElementDepths::count; ++e)
        {
            const auto t = ModEngine::compute (w, c.influence, oneDepth (e, c.depth));
            const float expected = std::min (1.0f, raw[(size_t) e] * c.depth) * c.influence;
            EXPECT_FLOAT_EQ (t[ModTargets::firstMeter + e], expected) << Depths::kElements[(size_t) e].key << " depth " << c.depth;
            // The other elements stay as they were.
            for (int o = 0; o < ElementDepths::count; ++o)
            {
                if (o != e)
                {
                    EXPECT_FLOAT_EQ (t[ModTargets::firstMeter + o], raw[(size_t) o] * c.influence);
                }
            }
        }
    }

    // 200 % makes a light rain act as one of twice the amount.
    WeatherState light, twice;
    light.rain = 2.0f;
    twice.rain = 4.0f;
    EXPECT_TRUE (sameBits (ModEngine::compute (light, 1.0f, oneDepth (3, 2.0f)), ModEngine::compute (twice, 1.0f)));
}

TEST (ElementDepths, TheCrossfadeFollowsADepthAtOnceAndStartsNoFade)
{
    WeatherCrossfade fade;
    const auto w = mild();
    fade.step (w, 1.0f, 0.01);
    fade.step (w, 1.0f, 0.01);

    // A depth moves the settled weather's targets in the very next step,
    // and again when it returns; the weather itself never fades (the
    // targets are the settled weather's own, bit for bit).
    const auto deeper = oneDepth (4, 2.0f);
    const ModTargets moved = fade.step (w, 1.0f, deeper, 0.01);
    EXPECT_TRUE (sameBits (moved, ModEngine::compute (w, 1.0f, deeper)));
    EXPECT_FALSE (fade.repeatsLastStep());
    EXPECT_TRUE (sameBits (fade.step (w, 1.0f, deeper, 0.01), moved));
    EXPECT_TRUE (fade.repeatsLastStep());
    EXPECT_TRUE (sameBits (fade.step (w, 1.0f, 0.01), ModEngine::compute (w, 1.0f)));

    // During a fade, every fading weather plays through the depths.
    WeatherCrossfade during;
    during.step (*WeatherPresets::find ("calm"), 1.0f, 0.01);
    during.step (w, 1.0f, 0.01);
    const auto none = oneDepth (4, 0.0f);
    const ModTargets half = during.step (w, 1.0f, none, 7.0);
    // Still fading: not yet the new weather's own targets.
    EXPECT_FALSE (sameBits (half, ModEngine::compute (w, 1.0f, none)));
    EXPECT_EQ (half.snow, 0.0f);
    EXPECT_GT (half.fog, 0.0f);
}
