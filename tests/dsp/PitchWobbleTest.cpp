#include "dsp/PitchWobble.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

TEST (PitchWobble, IdleWobblePassesTheInputWithNoLatency)
{
    PitchWobble wobble;
    wobble.prepare (processSpec (44100.0, 2));
    wobble.setTargets (0.0f, 0.25f, 0.25f);

    const auto input = noise (2, 2000, 0.7f);
    auto output = input;
    run (wobble, output, 512);
    EXPECT_TRUE (sameBits (input, output, 0));
    EXPECT_TRUE (sameBits (input, output, 1));
}

// A depth that is ramping but still exactly 0 makes the unit active with the
// shortest delay: the input two samples late. The line recorded while the
// unit was idle, so the delay reaches back into the previous block.
TEST (PitchWobble, ActiveAtDepthZeroDelaysByTwoSamplesFromRecordedHistory)
{
    PitchWobble wobble;
    wobble.prepare (processSpec (48000.0, 2));
    wobble.setTargets (0.0f, 0.8f, 0.0f);
    auto first = noise (2, 300, 0.5f, 7);
    const auto firstInput = first;
    wobble.process (first);

    // From 0 toward 5 and straight back to 0: smoothing, value still 0.
    wobble.setTargets (5.0f, 0.8f, 0.0f);
    wobble.setTargets (0.0f, 0.8f, 0.0f);
    ASSERT_FALSE (wobble.isIdle());

    const auto secondInput = noise (2, 400, 0.5f, 8);
    auto second = secondInput;
    wobble.process (second);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (second.getSample (ch, 0), firstInput.getSample (ch, 298));
        EXPECT_EQ (second.getSample (ch, 1), firstInput.getSample (ch, 299));
        for (int i = 2; i < 400; ++i)
            ASSERT_EQ (second.getSample (ch, i), secondInput.getSample (ch, i - 2)) << ch << " " << i;
    }
}

TEST (PitchWobble, DelaySwingsBetweenTwoSamplesAndTwiceTheDepth)
{
    struct Case
    {
        const char* name;
        float depthMs, rateHz, randomness;
        double rate;
    };
    const Case cases[] {
        { "storm at full influence", 40.0f, 0.25f, 0.25f, 44100.0 },
        { "heat, pure sine", 12.0f, 5.5f, 0.0f, 48000.0 },
        { "heat, pure noise", 12.0f, 5.5f, 1.0f, 96000.0 },
        { "storm at 8 kHz", 40.0f, 0.25f, 0.25f, 8000.0 },
    };
    for (const auto& c : cases)
    {
        PitchWobble wobble;
        wobble.prepare (processSpec (c.rate, 2));
        wobble.setTargets (c.depthMs, c.rateHz, c.randomness);
        const float widest = (float) (2.0 + 2.0 * c.depthMs * 0.001 * c.rate);
        EXPECT_GE ((float) wobble.getMaximumDelay(), widest) << c.name;

        auto buffer = noise (2, 512, 0.5f);
        float lowest = 1.0e9f, highest = 0.0f;
        int upwardCrossings = 0;
        float previous = 0.0f;
        const float middle = (float) (2.0 + c.depthMs * 0.001 * c.rate);
        const int blocks = (int) (c.rate * 8.0) / 512;
        for (int block = 0; block < blocks; ++block)
        {
            wobble.process (buffer);
            ASSERT_TRUE (wobble.getDelays().size() == kMaxSubBlock);
            if (block * 512 < c.rate * 0.4)
                continue; // depth and randomness still ramping
            for (float d : wobble.getDelays())
            {
                lowest = std::min (lowest, d);
                highest = std::max (highest, d);
                if (previous < middle && d >= middle)
                    ++upwardCrossings;
                previous = d;
            }
        }
        EXPECT_GE (lowest, 2.0f - 1.0e-3f) << c.name;
        EXPECT_LE (highest, widest + 1.0e-3f) << c.name;
        EXPECT_LT (lowest, 2.0f + 0.2f * (widest - 2.0f)) << c.name;
        EXPECT_GT (highest, widest - 0.2f * (widest - 2.0f)) << c.name;

        if (c.randomness == 0.0f)
        {
            EXPECT_NEAR (upwardCrossings, c.rateHz * 7.6, 2.0) << c.name; // a pure sine at the lfo rate
        }
    }
}

TEST (PitchWobble, BothChannelsFollowTheSameDelayCurve)
{
    PitchWobble wobble;
    wobble.prepare (processSpec (44100.0, 2));
    wobble.setTargets (12.0f, 3.0f, 0.5f);
    auto buffer = noise (1, 44100, 0.5f);
    buffer.setSize (2, 44100, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, 44100);
    run (wobble, buffer, 512);
    EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * 44100));
}

// The unit keeps its own ring, shares the read weights of a sample between
// channels and takes its sine and noise curve from a polynomial; the output
// must stay within the sound bounds of juce::dsp::DelayLine fed by the
// library's sin and cos, idle and active, while the depth ramps in and out.
// It wakes twice into the deepest storm, the second time after a long idle
// spell in which its line kept only the last samples of each block, where
// the plain form's line recorded everything.
// (The delay swings by thousands of samples, so a modulator off by more than
// a float's last bit would show here at once.)
TEST (PitchWobble, OwnRingAndPolynomialModulatorsMatchTheExactForm)
{
    for (const double rate : { 8000.0, 44100.0, 192000.0 })
    {
        PitchWobble wobble;
        ReferenceUnits::PitchWobble plain;
        wobble.prepare (processSpec (rate, 2));
        plain.prepare (processSpec (rate, 2));

        struct Step
        {
            float depth, rate, randomness;
        };
        const Step path[] { { 0.0f, 0.7f, 0.0f },
                            { 40.0f, 0.25f, 0.25f },
                            { 12.0f, 5.5f, 0.85f },
                            { 0.0f, 5.5f, 0.85f },
                            { 40.0f, 0.25f, 0.25f } };
        auto a = noise (2, (int) rate * 2, 0.9f);
        auto b = a;
        const int perStep = a.getNumSamples() / 5;
        run (wobble, a, 512, [&] (int start) { const auto s = path[std::min (4, start / perStep)]; wobble.setTargets (s.depth, s.rate, s.randomness); });
        run (plain, b, 512, [&] (int start) { const auto s = path[std::min (4, start / perStep)]; plain.setTargets (s.depth, s.rate, s.randomness); });
        EXPECT_TRUE (withinSoundBounds (a, b, "PitchWobble " + std::to_string ((int) rate) + " Hz"));
    }
}
