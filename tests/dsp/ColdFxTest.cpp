/*
 * Drives the cold unit on its own, without the chain: first its quantiser, sample hold, tremble,
 * cutoff and channel handling, then its whole output against a plain reference form. A test
 * prepares a unit, feeds it targets and then runs blocks through it. Targets are approached by
 * ramps, so tests that need a steady state first run a fifth of a second of audio. Held value,
 * gains and cutoffs are read from the unit itself, as the audio alone would not show them exactly.
 */
#include "dsp/ColdFx.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

namespace
{
    struct ColdTargets
    {
        // The defaults are the neutral setting: feeding {} lets the unit go idle.
        float depth = 0.0f, rateHz = 4.0f, bits = 16.0f, hold = 1.0f, cutoffHz = 20000.0f;
    };

    // A template because the unit and its reference form are separate types that take the same
    // setTargets call.
    template <typename Unit>
    void feed (Unit& unit, const ColdTargets& t)
    {
        unit.setTargets (t.depth, t.rateHz, t.bits, t.hold, t.cutoffHz);
    }

    // Depth 0.9 puts the lowest gain at 1 - 0.9 = 0.1, and 4 bits give 8 steps per unit.
    const ColdTargets kFullCold { 0.9f, 13.0f, 4.0f, 30.0f, 2200.0f };
}

TEST (ColdFx, QuantiserRoundsHalvesAwayFromZero)
{
    struct Case
    {
        float x, steps, expected;
    };
    // Scaled, rounded, scaled back: -0.3 at 2 steps is -0.6, rounds to -1 and gives -0.5. The
    // expected values are exact in binary, so EXPECT_EQ is fair.
    const Case cases[] {
        { 0.5f, 8.0f, 0.5f },
        { 0.0625f, 8.0f, 0.125f }, // exactly half a step
        { -0.0625f, 8.0f, -0.125f },
        { 0.06f, 8.0f, 0.0f },
        { -0.3f, 2.0f, -0.5f },
        { 0.7f, 2.0f, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ColdFx::quantise (c.x, c.steps), c.expected) << c.x << " at " << c.steps;
}

TEST (ColdFx, BitsGiveStepsPerUnitWithAFloorOfTwo)
{
    struct Case
    {
        float bits, steps;
    };
    // Two to the power of bits - 1, so 4 bits give 8, held between 2 and 2^24 for settings outside
    // the useful range.
    const Case cases[] { { 16.0f, 32768.0f }, { 4.0f, 8.0f }, { 2.0f, 2.0f }, { 1.0f, 2.0f }, { -5.0f, 2.0f }, { 90.0f, 16777216.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (ColdFx::stepsForBits (c.bits), c.steps) << c.bits;
}

TEST (ColdFx, NeutralTargetsPassTheInputBitForBit)
{
    ColdFx cold;
    cold.prepare (processSpec (48000.0, 2));
    feed (cold, {});
    ASSERT_TRUE (cold.isIdle());

    const auto input = noise (2, 4000, 0.8f);
    auto output = input;
    run (cold, output, 512);
    EXPECT_TRUE (sameBits (input, output, 0));
    EXPECT_TRUE (sameBits (input, output, 1));

    // After a cold spell the unit returns to idle once every ramp has ended.
    feed (cold, kFullCold);
    auto cold1 = noise (2, 4800, 0.5f, 2);
    run (cold, cold1, 480);
    feed (cold, {});
    auto ramping = noise (2, 48000 / 5, 0.5f, 3);
    run (cold, ramping, 480);
    EXPECT_TRUE (cold.isIdle());
    // The held sample must not follow the noise of the next run, which shows that the idle unit
    // skips its hold stage too and does not merely pass the audio.
    const float heldBefore = cold.getHeld (0);
    auto after = input;
    run (cold, after, 512);
    EXPECT_TRUE (sameBits (input, after, 0));
    EXPECT_EQ (cold.getHeld (0), heldBefore);
}

TEST (ColdFx, HoldTakesEveryNthSampleAndBelowOneTakesEverySample)
{
    struct Case
    {
        float hold;
        int expectedTakesPer3000;
    };
    for (const Case c : { Case { 30.0f, 100 }, Case { 0.4f, 3000 }, Case { 1.0f, 3000 } })
    {
        ColdFx cold;
        cold.prepare (processSpec (44100.0, 1));
        // 15 bits keeps the unit awake at every hold factor.
        feed (cold, { 0.0f, 4.0f, 15.0f, c.hold, 20000.0f });
        juce::AudioBuffer<float> settle (1, 44100 / 5);
        settle.clear();
        run (cold, settle, 512);

        // A rising ramp: every take changes the held value.
        int takes = 0;
        float last = cold.getHeld (0);
        // Blocks of one sample let the held value be read after each sample.
        juce::AudioBuffer<float> one (1, 1);
        for (int i = 0; i < 3000; ++i)
        {
            // A rise of 0.0002 is over three steps of the 15-bit quantiser (1/16384 each), so
            // neighbouring samples stay distinct even when quantised.
            one.setSample (0, 0, 0.1f + 0.0002f * (float) i);
            cold.process (one);
            if (cold.getHeld (0) != last)
                ++takes;
            last = cold.getHeld (0);
        }
        EXPECT_NEAR (takes, c.expectedTakesPer3000, 1) << "hold " << c.hold;
    }
}

TEST (ColdFx, FullColdTremblesBetweenATenthAndFullGain)
{
    ColdFx cold;
    cold.prepare (processSpec (48000.0, 2));
    feed (cold, kFullCold);

    float lowest = 1.0f, highest = 0.0f;
    int crossings = 0;
    float previous = 1.0f;
    auto buffer = noise (2, 512, 0.5f);
    for (int block = 0; block < 48000 * 2 / 512; ++block)
    {
        cold.process (buffer);
        if (block < 48000 / 5 / 512)
            continue; // ramps still moving
        for (float g : cold.getGains())
        {
            lowest = std::min (lowest, g);
            highest = std::max (highest, g);
            // 0.55 is midway between 0.1 and 1. A shiver crosses it twice, hence the halved count
            // below: about 1.8 s remain after the skipped blocks, some 23 shivers at 13 Hz.
            if ((previous < 0.55f) != (g < 0.55f))
                ++crossings;
            previous = g;
        }
    }
    EXPECT_GE (lowest, 0.1f - 1.0e-6f);
    EXPECT_LT (lowest, 0.2f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_GT (highest, 0.9f);
    // About 13 shivers a second, bent by the noise.
    EXPECT_GT (crossings / 2, 15);
    EXPECT_LT (crossings / 2, 40);
}

TEST (ColdFx, CutoffStaysBelowFortyFivePercentOfTheSampleRate)
{
    for (const double rate : { 8000.0, 32000.0, 44100.0 })
    {
        ColdFx cold;
        cold.prepare (processSpec (rate, 2));
        feed (cold, { 0.5f, 4.0f, 16.0f, 1.0f, 20000.0f });
        auto buffer = noise (2, 512, 0.5f);
        cold.process (buffer);
        for (float c : cold.getCutoffs())
            ASSERT_LE (c, (float) (0.45 * rate)) << rate;
        // 20000 Hz is above the limit at each rate (3600, 14400 and 19845 Hz), so the very first
        // cutoff must sit exactly on it.
        EXPECT_EQ (cold.getCutoffs()[0], (float) (0.45 * rate)) << rate;
    }
}

TEST (ColdFx, OnlyTheFirstTwoChannelsAreProcessedEachOnItsOwn)
{
    const auto input = noise (3, 3000, 0.6f);

    ColdFx three;
    three.prepare (processSpec (44100.0, 3));
    feed (three, kFullCold);
    auto wide = input;
    run (three, wide, 500);

    ColdFx mono;
    mono.prepare (processSpec (44100.0, 1));
    feed (mono, kFullCold);
    juce::AudioBuffer<float> single (1, 3000);
    single.copyFrom (0, 0, input, 0, 0, 3000);
    run (mono, single, 500);

    EXPECT_TRUE (sameBits (wide, input, 2));
    EXPECT_FALSE (sameBits (wide, input, 0));
    EXPECT_FALSE (sameBits (wide, input, 1));
    // Bit equality needs both units to draw the same modulation whatever their channel count, and
    // the left channel to take nothing from its neighbours.
    EXPECT_TRUE (sameBits (wide, single, 0));
}

// The unit shares the filter coefficients of a sample between both channels
// and works them and the quantiser's steps out only when they move, and its
// modulators use a polynomial sine; the plain form recomputes everything for
// every sample of every channel with the library's functions. The output must
// stay within the sound bounds of the plain form.
TEST (ColdFx, SharedCoefficientsMatchThePlainFilterOutput)
{
    for (const double rate : { 8000.0, 44100.0, 96000.0 })
    {
        ColdFx cold;
        ReferenceUnits::ColdFx plain;
        cold.prepare (processSpec (rate, 2));
        plain.prepare (processSpec (rate, 2));

        // One entry per quarter of the run. The fractional bits and hold test values between whole
        // settings, and the neutral quarter lasts 0.25 s, long enough for the ramps to end before
        // the cold returns.
        const ColdTargets path[] { kFullCold, { 0.3f, 6.0f, 9.5f, 3.3f, 9000.0f }, {}, kFullCold };
        auto a = noise (2, (int) rate, 0.9f);
        auto b = a;
        const int perStep = a.getNumSamples() / 4;
        run (cold, a, 384, [&] (int start) { feed (cold, path[std::min (3, start / perStep)]); });
        run (plain, b, 384, [&] (int start) { feed (plain, path[std::min (3, start / perStep)]); });
        EXPECT_TRUE (withinSoundBounds (a, b, "ColdFx " + std::to_string ((int) rate) + " Hz"));
    }
}
