#include "dsp/ThunderFx.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;
using State = ThunderFx::State;

namespace
{
    float attackStepFor (double rate) { return (float) (1.0 / (15.0 * 0.001 * rate)); }

    // One sample at a time, so that every change of state is seen.
    struct Stepper
    {
        ThunderFx& fx;
        juce::AudioBuffer<float> one;

        Stepper (ThunderFx& f, int channels) : fx (f), one (channels, 1) {}

        float step (float x)
        {
            for (int ch = 0; ch < one.getNumChannels(); ++ch)
                one.setSample (ch, 0, x);
            fx.process (one);
            return one.getSample (0, 0);
        }
    };

    // An event on the very first sample (the chance per sample is 1), then
    // step until the wanted kind of event runs.
    void startEvent (ThunderFx& fx, Stepper& s, double rate, State wanted, float input)
    {
        fx.setTargets (1.0f, (float) rate, 1.2f, attackStepFor (rate));
        for (int i = 0; i < (int) rate * 60 && fx.getState() != wanted; ++i)
            s.step (input);
        ASSERT_EQ (fx.getState(), wanted);
        fx.setTargets (0.0f, 0.3f, 1.2f, attackStepFor (rate)); // no further events
    }
}

TEST (ThunderFx, AtAmountOneHundredthOrLessNothingHappensButTheRingsRecord)
{
    ThunderFx fx;
    fx.prepare (processSpec (44100.0, 2));
    fx.setTargets (0.01f, 1000.0f, 1.2f, attackStepFor (44100.0));
    const auto input = noise (2, 44100, 0.5f);
    auto output = input;
    run (fx, output, 512);
    EXPECT_TRUE (sameBits (input, output, 0));
    EXPECT_TRUE (sameBits (input, output, 1));
    EXPECT_EQ (fx.getState(), State::idle);
    EXPECT_GT (fx.getPeak (0), 0.0f);
    EXPECT_GT (fx.getPeak (1), 0.0f);
}

TEST (ThunderFx, EventsArriveAtTheRateWithFortyPercentDrags)
{
    const double rate = 8000.0;
    ThunderFx fx;
    fx.prepare (processSpec (rate, 1));
    fx.setTargets (1.0f, 0.3f, 1.2f, attackStepFor (rate));
    Stepper s (fx, 1);

    int cracks = 0, drags = 0;
    long idleSamples = 0;
    State previous = State::idle;
    for (long i = 0; i < (long) rate * 3000; ++i)
    {
        if (fx.getState() == State::idle)
            ++idleSamples;
        s.step (0.1f);
        const State now = fx.getState();
        if (previous == State::idle && now == State::crack)
            ++cracks;
        if (previous == State::idle && now == State::drag)
            ++drags;
        previous = now;
    }

    const double events = cracks + drags;
    EXPECT_NEAR (events / ((double) idleSamples / rate), 0.3, 0.03);
    EXPECT_NEAR (drags / events, 0.4, 0.05);
}

TEST (ThunderFx, CrackOnSilenceMutesAndOnSoundFollowsThePeak)
{
    struct Case
    {
        const char* name;
        float input;
    };
    for (const auto c : { Case { "near silence", 5.0e-6f }, Case { "steady tone", 0.5f } })
    {
        const double rate = 44100.0;
        ThunderFx fx;
        fx.prepare (processSpec (rate, 2));
        Stepper s (fx, 2);
        startEvent (fx, s, rate, State::crack, c.input);

        float lowest = 1.0f, highest = 0.0f;
        int samples = 0;
        while (fx.getState() == State::crack && samples++ < (int) rate * 5)
        {
            const float y = std::abs (s.step (c.input));
            lowest = std::min (lowest, y);
            highest = std::max (highest, y);
        }
        EXPECT_EQ (fx.getState(), State::idle) << c.name;

        if (c.input < 1.0e-5f)
        {
            EXPECT_EQ (lowest, 0.0f) << c.name; // fully wet: muted, not noise
            EXPECT_LE (highest, c.input) << c.name;
        }
        else
        {
            // A saturated wave normalised to the peak times the level.
            EXPECT_LE (highest, c.input * 1.2f * 1.0001f) << c.name;
            EXPECT_GT (highest, c.input * 1.19f) << c.name;
        }
    }
}

// During a drag the read-back position trails the live one by the lag; the
// speed moves by at most the slew limit per sample, and the catch-up ends
// exactly when the lag is used up.
TEST (ThunderFx, DragSlewsReadsBackAndCatchesUpToLagZero)
{
    const double rate = 48000.0;
    ThunderFx fx;
    fx.prepare (processSpec (rate, 2));
    Stepper s (fx, 2);

    // A rising ramp makes the read-back position visible in the output.
    long n = 0;
    auto ramp = [&n] { return (float) (n++ % 100000) * 1.0e-5f; };
    startEvent (fx, s, rate, State::drag, 0.0f);
    n = 0;

    const float slew = (float) (1.0 / (0.12 * rate));
    float previousSpeed = fx.getSpeed();
    int samplesToSlowest = -1;
    float fastest = 0.0f, lastCatchUpSpeed = 0.0f;
    double largestReadError = 0.0;
    int steps = 0;
    while (fx.getState() != State::idle && steps++ < (int) rate * 5)
    {
        const float x = ramp();
        const float y = s.step (x);
        const float speed = fx.getSpeed();
        ASSERT_LE (std::abs (speed - previousSpeed), slew * 1.0001f) << steps;
        previousSpeed = speed;
        if (samplesToSlowest < 0 && speed <= 0.85f)
            samplesToSlowest = steps;
        if (fx.getState() == State::catchUp)
        {
            fastest = std::max (fastest, speed);
            lastCatchUpSpeed = speed;
        }
        if (fx.getState() != State::idle && n > 1000)
            largestReadError = std::max (largestReadError, std::abs ((double) y - (x - fx.getLag() * 1.0e-5)));
    }

    EXPECT_EQ (fx.getState(), State::idle);
    EXPECT_EQ (fx.getLag(), 0.0);
    EXPECT_GE (samplesToSlowest, (int) (0.15 / slew) - 2); // 1.0 to 0.85 takes at least 0.018 s
    EXPECT_NEAR (fastest, 1.25f, 1.0e-4f);
    EXPECT_GE (lastCatchUpSpeed, 1.075f - slew);
    EXPECT_LT (largestReadError, 1.0e-5);

    // Idle again: the signal passes.
    EXPECT_EQ (s.step (0.25f), 0.25f);
}

TEST (ThunderFx, MonoWritesOnlyTheFirstRingAndPeak)
{
    ThunderFx fx;
    fx.prepare (processSpec (44100.0, 1));
    fx.setTargets (1.0f, 44100.0f, 1.2f, attackStepFor (44100.0));
    auto buffer = noise (1, 44100 * 2, 0.5f);
    run (fx, buffer, 512);
    EXPECT_GT (fx.getPeak (0), 0.0f);
    EXPECT_EQ (fx.getPeak (1), 0.0f);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, buffer.getNumSamples())));
}

// The cracks saturate through a polynomial tanh of four lanes, the waits
// draw from an inline copy of the framework's generator, and while no event
// can start the peak followers move on a block at a time; the plain form does
// every step sample by sample with the library's tanh. With events every
// fraction of a second (cracks and drags alike), between stretches where none
// may start, the output must stay within the sound bounds of the plain form
// and its events must fall on the same samples.
TEST (ThunderFx, EventsMatchThePlainPerSampleOutput)
{
    for (const int channels : { 1, 2 })
    {
        for (const double rate : { 44100.0, 192000.0 })
        {
            ThunderFx fx;
            ReferenceUnits::ThunderFx plain;
            fx.prepare (processSpec (rate, channels));
            plain.prepare (processSpec (rate, channels));

            auto a = noise (channels, (int) rate * 12, 0.6f);
            for (int i = 0; i < a.getNumSamples(); ++i)
                for (int ch = 0; ch < channels; ++ch)
                    a.setSample (ch, i, a.getSample (ch, i) * (float) (1 + i % 30000) / 30000.0f);
            auto b = a;
            // Events possible for three seconds, then none for one.
            const auto amountAt = [rate] (int start) { return (start / (int) rate) % 4 == 3 ? 0.0f : 1.0f; };
            run (fx, a, 500, [&] (int start) { fx.setTargets (amountAt (start), 3.0f, 1.2f, attackStepFor (rate)); });
            run (plain, b, 500, [&] (int start) { plain.setTargets (amountAt (start), 3.0f, 1.2f, attackStepFor (rate)); });
            EXPECT_TRUE (withinSoundBounds (a, b, "ThunderFx " + std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " ch"));
        }
    }
}
