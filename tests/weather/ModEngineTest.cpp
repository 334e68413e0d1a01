/*
 * Pins the numbers ModEngine::compute gives for chosen weathers and influences, and the way
 * blendTargets mixes two sets of targets. The compute tests set a few fields of a WeatherState,
 * leave the rest at their defaults and compare single targets with worked values, so a retuned
 * curve shows up here as a changed number. The blend tests fill ModTargets by hand and need no
 * weather. Loops reach targets by index and take the name at the same index from fieldNames for
 * the failure message, so both must keep one order.
 */
#include "weather/ModEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    WeatherState weather (float temperature)
    {
        WeatherState w;
        w.temperature = temperature;
        return w;
    }
}

TEST (ModEngine, ZeroInfluenceSilencesEveryIntensityButGustShapeFollowsRawWind)
{
    WeatherState w;
    w.temperature = -5;
    w.wind = 5;
    w.gust = 10;
    w.rain = 6;
    w.kind = 2;
    w.isDay = false;

    const auto t = ModEngine::compute (w, 0.0f);
    // Indices from firstMeter up to numFields must be exactly zero at influence 0. Targets before
    // firstMeter may rest at neutral values other than zero, so several are checked one by one
    // below.
    for (int i = ModTargets::firstMeter; i < ModTargets::numFields; ++i)
        EXPECT_EQ (t[i], 0.0f) << ModTargets::fieldNames()[(size_t) i];

    EXPECT_FLOAT_EQ (t.coldCutoffHz, 20000.0f);
    EXPECT_FLOAT_EQ (t.coldBits, 16.0f);
    EXPECT_FLOAT_EQ (t.coldHold, 1.0f);
    EXPECT_FLOAT_EQ (t.fogCutoffHz, 20000.0f);
    EXPECT_FLOAT_EQ (t.width, 1.0f);
    EXPECT_FLOAT_EQ (t.compAmount, 0.0f);
    EXPECT_FLOAT_EQ (t.rainWet, 0.0f);
    // These two do not fade with the influence: wind 5 still gives 1.2 + 5.8 * 0.5 = 4.1 Hz at
    // influence 0.
    EXPECT_FLOAT_EQ (t.gustRateHz, 1.2f + 5.8f * 0.5f);
    EXPECT_FLOAT_EQ (t.gustiness, 0.65f);
}

TEST (ModEngine, TemperatureBoundsOfColdAndHeat)
{
    struct Case
    {
        float temperature, influence, cold, heat;
    };
    // The influence scales an intensity that has already been limited to 1: -30 degrees is no
    // colder than 0 degrees, so influence 0.6 gives 0.6. At 16 and 25 degrees neither side acts.
    const Case cases[] {
        { 16.0f, 1.0f, 0.0f, 0.0f },
        { 25.0f, 1.0f, 0.0f, 0.0f },
        { 0.0f, 1.0f, 1.0f, 0.0f },
        { -30.0f, 0.6f, 0.6f, 0.0f },
        { 8.0f, 1.0f, 0.5f, 0.0f }, // smooth(0.5) = 0.5
        { 35.0f, 0.7f, 0.0f, 0.7f },
        { 45.0f, 1.0f, 0.0f, 1.0f },
        { 31.0f, 1.0f, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto t = ModEngine::compute (weather (c.temperature), c.influence);
        EXPECT_FLOAT_EQ (t.cold, c.cold) << c.temperature;
        EXPECT_FLOAT_EQ (t.heat, c.heat) << c.temperature;
    }
}

TEST (ModEngine, FogAtNightAndSnowShapeSpaceAndTone)
{
    WeatherState fogNight;
    fogNight.kind = 1;
    fogNight.isDay = false;
    const auto f = ModEngine::compute (fogNight, 1.0f);
    EXPECT_FLOAT_EQ (f.fog, 1.0f);
    EXPECT_FLOAT_EQ (f.night, 1.0f);
    EXPECT_FLOAT_EQ (f.fogCutoffHz, 2500.0f);
    EXPECT_FLOAT_EQ (f.lowShelfDb, 5.0f);
    EXPECT_FLOAT_EQ (f.highShelfDb, -10.0f);
    EXPECT_FLOAT_EQ (f.reverbRoom, 0.35f);
    EXPECT_FLOAT_EQ (f.reverbDamping, 0.7f);
    EXPECT_FLOAT_EQ (f.reverbWet, 0.4f);

    WeatherState snow;
    snow.snow = 1.5f;
    // Halving the influence halves the wet level (0.5 to 0.25) and the shelf gain (4 to 2 dB),
    // while room and damping keep the snow's values.
    for (float k : { 1.0f, 0.5f })
    {
        const auto s = ModEngine::compute (snow, k);
        EXPECT_FLOAT_EQ (s.reverbRoom, 0.93f);
        EXPECT_FLOAT_EQ (s.reverbDamping, 0.15f);
        EXPECT_FLOAT_EQ (s.reverbWet, 0.5f * k);
        EXPECT_FLOAT_EQ (s.highShelfDb, 4.0f * k);
    }

    WeatherState still;
    still.wind = 0.0f;
    still.gust = 0.0f;
    const auto calm = ModEngine::compute (still, 1.0f);
    EXPECT_FLOAT_EQ (calm.reverbRoom, 0.5f);
    EXPECT_FLOAT_EQ (calm.reverbDamping, 0.5f);
    EXPECT_FLOAT_EQ (calm.reverbWet, 0.0f);
    EXPECT_FLOAT_EQ (calm.compAmount, 0.3f); // the compressor always works a little
    EXPECT_FLOAT_EQ (calm.rainWet, 0.1f);
}

TEST (ModEngine, WindRainStormAndCloud)
{
    WeatherState w;
    w.wind = 10;
    w.gust = 10; // gusts equal to the wind
    w.rain = 4;
    w.humidity = 100;
    w.pressure = 975;
    w.cloud = 100;
    const auto t = ModEngine::compute (w, 1.0f);

    EXPECT_FLOAT_EQ (t.gustiness, 0.15f);
    EXPECT_FLOAT_EQ (t.gustRateHz, 7.0f);
    // The sum is 0.8333, and the smoothstep in the next check lifts it to about 0.926.
    const float windSum = 0.5f + 0.5f * (10.0f / 15.0f);
    EXPECT_FLOAT_EQ (t.wind, windSum * windSum * (3 - 2 * windSum));
    EXPECT_FLOAT_EQ (t.rain, 0.5f);
    EXPECT_FLOAT_EQ (t.rainFeedback, 0.3f + 0.31f);
    EXPECT_FLOAT_EQ (t.rainWet, 0.35f);
    EXPECT_FLOAT_EQ (t.rainCutoffHz, 2500.0f); // humidity dominates 0.6 * rain
    EXPECT_FLOAT_EQ (t.rainModMs, 1.5f);
    EXPECT_FLOAT_EQ (t.storm, 1.0f);
    EXPECT_FLOAT_EQ (t.stormDepthMs, 40.0f);
    EXPECT_FLOAT_EQ (t.cloud, 1.0f);
    // An absolute tolerance, because EXPECT_FLOAT_EQ allows only four units in the last place,
    // about 3e-8 at 0.1.
    EXPECT_NEAR (t.width, 0.1f, 1e-6f);

    // The lambda is called on the spot so that the result can be const. With wind and gust at
    // zero, the compressor amount is 0.65 against 0.3 for the still weather above.
    const auto thunder = [] { WeatherState s; s.kind = 2; s.wind = 0; s.gust = 0; return ModEngine::compute (s, 1.0f); }();
    EXPECT_FLOAT_EQ (thunder.thunderAmount, 1.0f);
    EXPECT_FLOAT_EQ (thunder.compAmount, 0.3f + 0.7f * 0.5f);
}

TEST (ModEngine, BlendIsLinearExceptGeometricCutoffs)
{
    ModTargets a, b;
    a.coldDepth = 0.0f;
    b.coldDepth = 1.0f;
    a.coldCutoffHz = 2000.0f;
    b.coldCutoffHz = 20000.0f;
    a.fogCutoffHz = 20000.0f;
    b.fogCutoffHz = 2500.0f;
    a.rainCutoffHz = b.rainCutoffHz = 14000.0f;

    const auto half = blendTargets (a, b, 0.5f);
    EXPECT_FLOAT_EQ (half.coldDepth, 0.5f);
    // The geometric mean is about 6325 Hz; a linear blend would give 11000 Hz and fail.
    EXPECT_NEAR (half.coldCutoffHz, std::sqrt (2000.0f * 20000.0f), 0.05f);
    EXPECT_NEAR (half.fogCutoffHz, std::sqrt (20000.0f * 2500.0f), 0.05f);
    EXPECT_FLOAT_EQ (half.rainCutoffHz, 14000.0f);

    const auto end = blendTargets (a, b, 1.0f);
    // The tolerance is relative to the end value, so a field whose end is zero has to be hit
    // exactly.
    for (int i = 0; i < ModTargets::numFields; ++i)
        EXPECT_NEAR (end[i], b[i], std::abs (b[i]) * 1e-6f) << ModTargets::fieldNames()[(size_t) i];
}

// Every field blended between two different ends: the cutoffs (the fields
// named ...CutoffHz) move geometrically, every other field linearly. Each
// field has ends of its own, so a blend that takes the wrong field for a
// cutoff, or a cutoff for a plain field, is caught.
TEST (ModEngine, BlendTakesExactlyTheCutoffsGeometrically)
{
    ModTargets a, b;
    for (int i = 0; i < ModTargets::numFields; ++i)
    {
        a[i] = 100.0f * (float) (i + 1);
        // The ratio of 16 keeps the two kinds of blend far apart at each tested point: a quarter
        // of the way is 2 * a geometrically but 4.75 * a linearly, and half way is 4 * a against
        // 8.5 * a.
        b[i] = 16.0f * a[i];
    }

    int cutoffs = 0;
    for (const float t : { 0.25f, 0.5f, 0.75f })
    {
        const auto blended = blendTargets (a, b, t);
        for (int i = 0; i < ModTargets::numFields; ++i)
        {
            const std::string name = ModTargets::fieldNames()[(size_t) i];
            // The length is tested first because size() - 8 would wrap around for a shorter name,
            // and compare throws when its start lies past the end.
            const bool cutoff = name.size() > 8 && name.compare (name.size() - 8, 8, "CutoffHz") == 0;
            cutoffs += cutoff ? 1 : 0;
            const float expected = cutoff ? a[i] * std::pow (16.0f, t) : a[i] + (b[i] - a[i]) * t;
            EXPECT_NEAR (blended[i], expected, expected * 1.0e-5f)
                << name << " at " << t << (cutoff ? " (geometric)" : " (linear)");
        }
    }
    // Pins the number of names with the suffix as well: a fourth cutoff fails here even if it is
    // blended correctly.
    EXPECT_EQ (cutoffs, 3 * 3) << "the cold, rain and fog cutoffs, at each of the three points";
}
