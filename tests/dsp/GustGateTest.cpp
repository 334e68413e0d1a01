/*
 * Checks a wind-like gain unit through its output and its reported phase, gain, depth and
 * division. Each run prepares the unit, sets targets and then processes; with a host tempo, the
 * position is set before the block so the phase can be taken from the beat. An amount of 0 ramps
 * the unit down to idle, where its cycle is forgotten. Without a usable tempo the cycle runs at
 * the free rate.
 */
#include "dsp/GustGate.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

TEST (GustGate, DivisionFollowsTheFreeRateWithHysteresis)
{
    struct Case
    {
        const char* name;
        // Both stored and expected are in beats per cycle; a stored 0 means no earlier choice, so
        // no hysteresis applies.
        double rateHz, bpm, stored, expected;
    };
    // Closeness goes by ratio, not by difference: at 120 bpm one beat is 2 Hz and two beats are 1
    // Hz, and 1.45 Hz is a factor of 1.38 from the first but 1.45 from the second.
    const Case cases[] {
        { "120 bpm, 1.2 Hz: two beats (1 Hz)", 1.2, 120.0, 0.0, 2.0 },
        { "then 2.4 Hz: one beat wins by more than 0.15", 2.4, 120.0, 2.0, 1.0 },
        { "5.8 Hz at 60 bpm: a quarter beat (4 Hz)", 5.8, 60.0, 0.0, 0.25 },
        { "slow wind at 60 bpm: four beats", 0.2, 60.0, 0.0, 4.0 },
        { "1.45 Hz at 120 bpm: one beat is closer but not by 0.15", 1.45, 120.0, 2.0, 2.0 },
        { "same rate without a stored choice takes the closer one", 1.45, 120.0, 0.0, 1.0 },
        { "half beats at 120 bpm", 4.2, 120.0, 0.0, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GustGate::chooseDivision (c.rateHz, c.bpm, c.stored), c.expected) << c.name;
}

TEST (GustGate, IdleLeavesTheSignalAndForgetsPhaseAndGain)
{
    GustGate gust;
    gust.prepare (processSpec (44100.0, 2));
    gust.setTargets (0.92f, 3.0f, 0.5f, 0.8f, 0.0);
    auto loud = noise (2, 44100, 0.5f);
    run (gust, loud, 512);
    EXPECT_NE (gust.getPhase(), 0.0f);

    gust.setTargets (0.0f, 3.0f, 0.5f, 0.8f, 0.0);
    // A fifth of a second gives the amount time to ramp to 0; the checks below hold only once the
    // unit is idle.
    auto ramping = noise (2, 44100 / 5, 0.5f);
    run (gust, ramping, 512);
    ASSERT_TRUE (gust.isIdle());

    const auto input = noise (2, 3000, 0.5f, 4);
    auto output = input;
    run (gust, output, 512);
    EXPECT_TRUE (sameBits (input, output, 0));
    EXPECT_TRUE (sameBits (input, output, 1));
    EXPECT_EQ (gust.getPhase(), 0.0f);
    EXPECT_EQ (gust.getGain(), 1.0f);

    // Wind again after a spell of calm: the gusts come back.
    gust.setTargets (0.92f, 3.0f, 0.5f, 0.8f, 0.0);
    auto windy = noise (2, 44100, 0.5f);
    const auto still = windy;
    run (gust, windy, 512);
    EXPECT_NE (gust.getPhase(), 0.0f);
    EXPECT_FALSE (sameBits (still, windy, 0));
}

// Free-running with gustiness 0: every cycle dips toward 1 - 0.92 and is back
// at exactly 1 after the recovery fraction of the cycle.
TEST (GustGate, FreeRunningCyclesDipAndRecover)
{
    const double rate = 48000.0;
    GustGate gust;
    gust.prepare (processSpec (rate, 3));
    gust.setTargets (0.92f, 2.0f, 0.0f, 0.8f, 0.0);

    juce::AudioBuffer<float> buffer (3, (int) rate * 3);
    // With a constant input of 1, each output sample is the gain itself.
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, buffer.getNumSamples());
    run (gust, buffer, 512);

    // The last two seconds: four whole cycles of 24000 samples.
    const int from = (int) rate;
    int atFullGain = 0;
    float lowest = 1.0f;
    for (int i = from; i < buffer.getNumSamples(); ++i)
    {
        const float g = buffer.getSample (0, i);
        lowest = std::min (lowest, g);
        if (g == 1.0f)
            ++atFullGain;
        ASSERT_EQ (g, buffer.getSample (2, i)); // every channel gets the same gain
    }
    EXPECT_GE (lowest, 0.08f);
    EXPECT_LT (lowest, 0.15f);
    // Recovery takes 0.8 of a cycle, 19200 of 24000 samples, which leaves 4800, or 0.2, at full
    // gain.
    EXPECT_NEAR ((double) atFullGain / (buffer.getNumSamples() - from), 0.2, 0.005);
    EXPECT_EQ (gust.getDepth(), 1.0f);
}

TEST (GustGate, HostPositionSetsThePhaseAndACrossingStartsANewCycle)
{
    const double rate = 44100.0;
    GustGate gust;
    gust.prepare (processSpec (rate, 2));
    gust.setTargets (0.9f, 1.2f, 1.0f, 0.8f, 120.0); // two beats per cycle

    // One-sample blocks let the phase be read just one increment after the position that set it.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    gust.setPosition (3.5);
    gust.process (one);
    EXPECT_EQ (gust.getDivision(), 2.0);
    // The tolerance is tight enough to tell the synced 1 Hz step from one at the free 1.2 Hz,
    // which would be 4.5e-6 further on.
    EXPECT_NEAR (gust.getPhase(), 0.75 + 1.0 / rate, 1.0e-6); // 3.5 / 2 = 1.75, one sample on at 1 Hz
    const float depthBefore = gust.getDepth();

    // Still inside the same cycle: the phase follows, no new depth is drawn.
    gust.setPosition (3.9);
    gust.process (one);
    EXPECT_NEAR (gust.getPhase(), 0.95 + 1.0 / rate, 1.0e-6);
    EXPECT_EQ (gust.getDepth(), depthBefore);

    // Past 4 beats: a new cycle begins with a fresh depth.
    gust.setPosition (4.02);
    gust.process (one);
    // 4.02 / 2 = 2.01: the whole part has gone from 1 to 2, which marks the new cycle.
    EXPECT_NEAR (gust.getPhase(), 0.01 + 1.0 / rate, 1.0e-6);
    EXPECT_NE (gust.getDepth(), depthBefore);
    EXPECT_GE (gust.getDepth(), 0.3f);
}

TEST (GustGate, UnusableTempoRunsFree)
{
    for (const double bpm : { 10.0, 500.0, 0.0 })
    {
        GustGate gust;
        gust.prepare (processSpec (44100.0, 1));
        gust.setTargets (0.9f, 1.2f, 0.3f, 0.8f, bpm);
        gust.setPosition (3.5);
        auto buffer = noise (1, 4096, 0.5f);
        run (gust, buffer, 512);
        EXPECT_EQ (gust.getDivision(), 0.0) << bpm;
        // About 0.111 of a cycle; following the host position of 3.5 beats would give a different
        // phase.
        EXPECT_NEAR (gust.getPhase(), 4096.0 * 1.2 / 44100.0, 1.0e-3) << bpm; // the free rate, not the host
    }
}
