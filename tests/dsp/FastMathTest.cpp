#include "dsp/FastMath.h"
#include "dsp/SameRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
    struct Worst
    {
        double error = 0.0;
        float at = 0.0f;
    };

    // The largest error of a lane function against the library's, relative
    // to the library's value where it is at least `floor`, absolute below.
    // Each point goes through a different lane, so a lane that is wired
    // wrongly shows.
    Worst worstError (const std::function<Quad (Quad)>& fast, double (*exact) (double), float from, float to,
                      double floor)
    {
        Worst worst;
        constexpr int points = 200003;
        for (int i = 0; i < points; i += 4)
        {
            float x[4], y[4];
            for (int lane = 0; lane < 4; ++lane)
                x[lane] = from + (to - from) * (float) (i + lane) / (float) points;
            fast (Quad::load (x)).store (y);
            for (int lane = 0; lane < 4; ++lane)
            {
                const double want = exact ((double) x[lane]);
                const double error = std::abs ((double) y[lane] - want) / std::max (floor, std::abs (want));
                if (error > worst.error)
                    worst = { error, x[lane] };
            }
        }
        return worst;
    }
}

// Each approximation against the library over the ranges its callers use:
// envelopes from 1e-6 up, gain exponents within the limits, and saturation
// of loud and quiet signals alike (tanh's quiet end is relative, where a
// careless form loses digits by cancellation).
TEST (FastMath, AgreesWithTheLibraryWhereItIsUsed)
{
    struct Case
    {
        std::string what;
        std::function<Quad (Quad)> fast;
        double (*exact) (double);
        float from, to;
        double floor, bound;
    };
    const Case cases[] {
        { "log2 of small levels", FastMath::log2, [] (double x) { return std::log2 (x); }, 1.0e-6f, 1.0e-3f, 1.0, 3.0e-7 },
        { "log2 of levels", FastMath::log2, [] (double x) { return std::log2 (x); }, 1.0e-3f, 4.0f, 1.0, 3.0e-7 },
        { "exp2", FastMath::exp2, [] (double x) { return std::exp2 (x); }, -12.0f, 12.0f, 0.0, 3.0e-7 },
        { "tanh near zero", FastMath::tanh, [] (double x) { return std::tanh (x); }, -0.5f, 0.5f, 1.0e-30, 5.0e-7 },
        { "tanh", FastMath::tanh, [] (double x) { return std::tanh (x); }, -100.0f, 100.0f, 1.0e-30, 5.0e-7 },
    };
    for (const auto& c : cases)
    {
        const auto worst = worstError (c.fast, c.exact, c.from, c.to, c.floor);
        EXPECT_LT (worst.error, c.bound) << c.what << " at " << worst.at;
    }

    float edges[4] { 0.0f, -0.0f, 1.0e-30f, -1.0e30f }, out[4];
    FastMath::tanh (Quad::load (edges)).store (out);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    EXPECT_FLOAT_EQ (out[2], 1.0e-30f);
    EXPECT_EQ (out[3], -1.0f);
}

// The inline generator must give exactly the framework's numbers, seed for
// seed, since the units' random events are part of their sound.
TEST (SameRandom, GivesTheFrameworksNumbers)
{
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 777, (juce::int64) 31337, (juce::int64) -5 })
    {
        juce::Random theirs (seed);
        SameRandom ours;
        ours.setSeed (seed);
        for (int i = 0; i < 100000; ++i)
        {
            ASSERT_EQ (ours.nextFloat(), theirs.nextFloat()) << "seed " << seed << ", draw " << i;
            ASSERT_EQ (ours.nextInt(), theirs.nextInt()) << "seed " << seed << ", draw " << i;
        }
        EXPECT_EQ (ours.getSeed(), theirs.getSeed());
    }
}
