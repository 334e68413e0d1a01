#include "dsp/RainEcho.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

namespace
{
    // Rain 0 at full influence and 50 % humidity, converted as the processor does.
    void feedDry (RainEcho& echo, double rate, float feedback = 0.3f, float wet = 0.1f)
    {
        echo.setTargets ((float) std::max (2.0, 380.0 * 0.001 * rate), feedback, wet, 14000.0f - 11500.0f * 0.5f, 0.0f);
    }
}

TEST (RainEcho, RingHoldsOnePointTwoSecondsPlusFour)
{
    struct Case
    {
        double rate;
        int size;
    };
    for (const auto c : { Case { 44100.0, 52924 }, Case { 48000.0, 57604 }, Case { 8000.0, 9604 }, Case { 192000.0, 230404 } })
    {
        RainEcho echo;
        echo.prepare (processSpec (c.rate, 2));
        EXPECT_EQ (echo.getSize(), c.size) << c.rate;
    }
}

// An impulse comes back after 380 ms on the left and 520.6 ms on the right.
// The first echo is heard unfiltered; only what is fed back is low-passed, so
// the second repeat is smeared but keeps the feedback share of the energy.
TEST (RainEcho, EchoTimesFeedbackAndWhereTheLowPassSits)
{
    const double rate = 44100.0;
    RainEcho echo;
    echo.prepare (processSpec (rate, 2));

    juce::AudioBuffer<float> buffer (2, 44100 * 2);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    run (echo, buffer, 512, [&] (int) { feedDry (echo, rate); });

    const int left = 16758; // 380 ms
    EXPECT_EQ (buffer.getSample (0, left), 0.1f);
    EXPECT_EQ (buffer.getMagnitude (0, 1, left - 1), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, left + 1, 2 * left - 100 - left), 0.0f);

    // 16758 x 1.37 = 22958.46 samples: shared by two neighbours.
    const int right = 22958;
    EXPECT_EQ (buffer.getMagnitude (1, 1, right - 1), 0.0f);
    EXPECT_NEAR (buffer.getSample (1, right) + buffer.getSample (1, right + 1), 0.1f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, right + 1) / 0.1f, 0.46f, 0.01f);

    float second = 0.0f;
    for (int i = 2 * left; i < 2 * left + 400; ++i)
        second += buffer.getSample (0, i);
    EXPECT_NEAR (second, 0.1f * 0.3f, 0.001f);
    EXPECT_LT (buffer.getMagnitude (0, 2 * left, 400), 0.1f * 0.3f * 0.9f);
}

TEST (RainEcho, OnlyTheFirstTwoChannelsEchoAndMonoWorks)
{
    const auto input = noise (3, 30000, 0.5f);
    RainEcho three;
    three.prepare (processSpec (44100.0, 3));
    auto wide = input;
    run (three, wide, 512, [&] (int) { feedDry (three, 44100.0); });
    EXPECT_TRUE (sameBits (wide, input, 2));
    EXPECT_FALSE (sameBits (wide, input, 1));

    RainEcho mono;
    mono.prepare (processSpec (44100.0, 1));
    juce::AudioBuffer<float> single (1, 30000);
    single.copyFrom (0, 0, input, 0, 0, 30000);
    run (mono, single, 512, [&] (int) { feedDry (mono, 44100.0); });
    EXPECT_TRUE (sameBits (wide, single, 0));
}

TEST (RainEcho, OutOfRangeTargetsStayBoundedAndFinite)
{
    // A delay far beyond the ring is held at size - 3, and a feedback of one
    // or more is held below one, so the loop cannot grow without bound.
    RainEcho echo;
    echo.prepare (processSpec (8000.0, 2));
    auto buffer = noise (2, 8000 * 20, 0.9f);
    run (echo, buffer, 512, [&] (int) { echo.setTargets (1.0e7f, 5.0f, 1.0f, 30000.0f, 50.0f); });
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, buffer.getNumSamples())));
    EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 200.0f);
}

// The unit's own ring, its shortcut for dry weather (no noise value worked
// out when the modulation is zero) and its polynomial noise curve must stay
// within the sound bounds of juce::dsp::DelayLine and the full noise.
TEST (RainEcho, OwnRingMatchesWhatJuceDelayLineReads)
{
    for (const double rate : { 8000.0, 44100.0, 96000.0 })
    {
        RainEcho echo;
        ReferenceUnits::RainEcho plain;
        echo.prepare (processSpec (rate, 2));
        plain.prepare (processSpec (rate, 2));

        struct Step
        {
            float delayMs, feedback, wet, cutoff, modMs;
        };
        const Step path[] { { 380.0f, 0.3f, 0.1f, 8250.0f, 0.0f },
                            { 380.0f, 0.92f, 0.6f, 2500.0f, 3.0f },
                            { 120.0f, 0.5f, 0.3f, 5000.0f, 1.0f },
                            { 380.0f, 0.3f, 0.1f, 14000.0f, 0.0f } };
        auto a = noise (2, (int) rate * 3, 0.8f);
        auto b = a;
        const int perStep = a.getNumSamples() / 4;
        auto feed = [&] (auto& unit, int start) {
            const auto s = path[std::min (3, start / perStep)];
            unit.setTargets ((float) std::max (2.0, s.delayMs * 0.001 * rate), s.feedback, s.wet, s.cutoff, s.modMs);
        };
        run (echo, a, 480, [&] (int start) { feed (echo, start); });
        run (plain, b, 480, [&] (int start) { feed (plain, start); });
        EXPECT_TRUE (withinSoundBounds (a, b, "RainEcho " + std::to_string ((int) rate) + " Hz"));
    }
}
