#include "dsp/ToneEq.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

namespace
{
    double db (double gain) { return 20.0 * std::log10 (gain); }

    void settle (ToneEq& eq, double rate)
    {
        auto buffer = noise (2, (int) rate, 0.3f);
        run (eq, buffer, 512);
    }
}

TEST (ToneEq, NeutralTargetsSkipAndKeepStatesClear)
{
    // Gains within 0.05 dB and a cutoff above 19 kHz leave every filter off,
    // while the smoothers ramp and after.
    ToneEq eq;
    eq.prepare (processSpec (48000.0, 2));
    eq.setTargets (0.02f, -0.04f, 19500.0f);
    const auto input = noise (2, 48000, 0.5f);
    auto output = input;
    run (eq, output, 512);
    EXPECT_TRUE (eq.isIdle());
    EXPECT_TRUE (sameBits (input, output, 0));
    EXPECT_TRUE (sameBits (input, output, 1));
    EXPECT_TRUE (eq.statesAreClear());
}

TEST (ToneEq, ShelvesAndLowPassLandWhereTheWeatherAsks)
{
    struct Case
    {
        const char* name;
        double rate;
        float lowDb, highDb, lowPassHz;
        ToneEq::Filter filter;
        double atHz, expectedDb;
    };
    const Case cases[] {
        { "night: low shelf +5 dB", 44100.0, 5.0f, -10.0f, 20000.0f, ToneEq::lowShelfFilter, 0.0, 5.0 },
        { "night: high shelf -10 dB", 44100.0, 5.0f, -10.0f, 20000.0f, ToneEq::highShelfFilter, 22050.0, -10.0 },
        { "fog: low-pass at 2500 Hz, Q 0.7071", 44100.0, 0.0f, 0.0f, 2500.0f, ToneEq::lowPassFilter, 2500.0, -3.0103 },
        { "8 kHz: cutoff limited to 3600 Hz", 8000.0, 0.0f, 0.0f, 5000.0f, ToneEq::lowPassFilter, 3600.0, -3.0103 },
        { "8 kHz: the high shelf still shelves", 8000.0, 0.0f, -10.0f, 20000.0f, ToneEq::highShelfFilter, 4000.0, -10.0 },
        { "192 kHz: snow brightens", 192000.0, 0.0f, 4.0f, 20000.0f, ToneEq::highShelfFilter, 40000.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        ToneEq eq;
        eq.prepare (processSpec (c.rate, 2));
        eq.setTargets (c.lowDb, c.highDb, c.lowPassHz);
        settle (eq, c.rate);
        ASSERT_TRUE (eq.isActive (c.filter)) << c.name;
        EXPECT_NEAR (db (ToneEqDesign::magnitude (eq.getCoefficients (c.filter), c.atHz, c.rate)), c.expectedDb, 0.05) << c.name;
    }
}

// Coefficients follow the smoothers once per 32-sample chunk, from the start
// of each call: after 40 samples they belong to the cutoff 40 steps along.
TEST (ToneEq, CoefficientsFollowTheSmootherOncePerChunk)
{
    const double rate = 48000.0;
    ToneEq eq;
    eq.prepare (processSpec (rate, 2));
    eq.setTargets (0.0f, 0.0f, 2500.0f);
    settle (eq, rate);
    eq.setTargets (0.0f, 0.0f, 5000.0f);

    MultiplicativeRamp expected;
    expected.reset (rate, 0.4);
    expected.setCurrentAndTargetValue (2500.0f);
    expected.setTargetValue (5000.0f);

    auto buffer = noise (2, 40, 0.3f);
    eq.process (buffer);
    expected.skip (32);
    const float cutoff = expected.skip (8);
    const auto want = ToneEqDesign::lowPass (cutoff, rate);
    const auto& got = eq.getCoefficients (ToneEq::lowPassFilter);
    EXPECT_EQ (got.b0, want.b0);
    EXPECT_EQ (got.a1, want.a1);
    EXPECT_EQ (got.a2, want.a2);
}

// A high shelf moving from 0 to 4 dB stays off until its smoothed gain passes
// 0.05 dB (the tenth chunk at 48 kHz); it then starts from zero states.
TEST (ToneEq, FilterSwitchesOnPastAHalfTenthDecibelFromSilentStates)
{
    const double rate = 48000.0;
    ToneEq eq;
    eq.prepare (processSpec (rate, 2));
    eq.setTargets (0.0f, 4.0f, 20000.0f);

    const auto input = noise (2, 512, 0.5f);
    auto output = input;
    eq.process (output);

    const int firstActive = 9 * 32; // 9 chunks give 0.048 dB, 10 give 0.053 dB
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < firstActive; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << i;
        EXPECT_NE (output.getSample (ch, firstActive), input.getSample (ch, firstActive));
    }
    EXPECT_TRUE (eq.isActive (ToneEq::highShelfFilter));
    EXPECT_FALSE (eq.isActive (ToneEq::lowShelfFilter));
    EXPECT_FALSE (eq.isActive (ToneEq::lowPassFilter));

    // With states from zero, the first output of the filter is b0 x. (The
    // coefficients have moved on since; rebuild them for that chunk.)
    LinearRamp gain;
    gain.reset (rate, 0.5);
    gain.setCurrentAndTargetValue (0.0f);
    gain.setTargetValue (4.0f);
    const auto c = ToneEqDesign::highShelf (ToneEq::kHighShelfHz, gain.skip (firstActive + 32), rate);
    EXPECT_EQ (output.getSample (0, firstActive), c.b0 * input.getSample (0, firstActive));
}

TEST (ToneEq, FilterThatTurnsOffForgetsItsStatesAndMonoIsChannelZero)
{
    ToneEq eq;
    eq.prepare (processSpec (44100.0, 1));
    eq.setTargets (5.0f, 0.0f, 20000.0f);
    settle (eq, 44100.0);
    EXPECT_FALSE (eq.statesAreClear());

    eq.setTargets (0.0f, 0.0f, 20000.0f);
    settle (eq, 44100.0);
    EXPECT_TRUE (eq.statesAreClear());

    eq.setTargets (0.0f, 0.0f, 3000.0f);
    auto mono = noise (1, 44100, 0.5f);
    run (eq, mono, 512);
    EXPECT_TRUE (std::isfinite (mono.getMagnitude (0, 44100)));
}

TEST (ToneEq, EverySampleRateStaysBoundedAtFullSettings)
{
    for (const double rate : { 8000.0, 11025.0, 44100.0, 192000.0 })
    {
        ToneEq eq;
        eq.prepare (processSpec (rate, 2));
        eq.setTargets (5.0f, -10.0f, 200.0f);
        auto buffer = noise (2, (int) rate * 10, 0.9f);
        run (eq, buffer, 512);
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 4.0f) << rate;

        eq.setTargets (5.0f, 4.0f, 20000.0f);
        run (eq, buffer, 512);
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 8.0f) << rate;
    }
}

// A filter is a linear map: nudging every input sample by one float step may
// change the output by little more than the filters' largest gain (+5 dB)
// allows. The night low shelf's poles lie within 0.007 of 1 at 192 kHz; a
// form that rounded its states to float let its feedback amplify that
// rounding, and the same nudge then moved the output by -96 dB of the signal
// at 44.1 kHz and -75 dB at 192 kHz instead of about -141 dB.
TEST (ToneEq, ATinyInputChangeMakesOnlyATinyOutputChangeAtEveryRate)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const int length = (int) rate * 2;
        const auto input = noise (2, length, 0.5f);
        auto nudged = input;
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float x = nudged.getSample (ch, i);
                nudged.setSample (ch, i, std::nextafter (x, random.nextBool() ? 1.0f : -1.0f));
            }

        auto render = [rate] (juce::AudioBuffer<float> buffer) {
            ToneEq eq;
            eq.prepare (processSpec (rate, 2));
            eq.setTargets (5.0f, -10.0f, 20000.0f);
            run (eq, buffer, 512);
            return buffer;
        };
        const auto out = render (input), outNudged = render (nudged);
        const double inChange = difference (nudged, input).relativeDb;
        const double outChange = difference (outNudged, out).relativeDb;
        EXPECT_LT (inChange, -135.0) << rate;
        EXPECT_LT (outChange, inChange + 15.0) << rate;
    }
}

// The unit runs both channels side by side and every filter of a sample in
// one pass; the plain form runs a channel and a filter at a time. The
// arithmetic is the same, so the output must be too, bit for bit: through
// the night shelves, the fog low-pass switching on (primed and faded in),
// every filter switching off and snow's shelf alone, in stereo and mono, in
// host blocks that cut the 32-sample chunks anywhere.
TEST (ToneEq, MatchesItsPlainFormBitForBit)
{
    struct Targets
    {
        float lowDb, highDb, lowPassHz;
    };
    const Targets path[] { { 5.0f, -10.0f, 20000.0f }, { 5.0f, -10.0f, 2500.0f }, { 0.0f, 0.0f, 20000.0f }, { 0.0f, 4.0f, 20000.0f }, { 0.0f, 4.0f, 300.0f } };
    for (const double rate : { 48000.0, 192000.0 })
        for (const int channels : { 2, 1 })
        {
            ToneEq eq;
            ReferenceUnits::ToneEq plain;
            eq.prepare (processSpec (rate, channels));
            plain.prepare (processSpec (rate, channels));
            auto a = noise (channels, (int) rate * 5, 0.7f);
            auto b = a;
            const int perStep = (int) rate;
            auto feed = [&] (auto& unit) {
                return [&] (int start) {
                    const auto& t = path[std::min (4, start / perStep)];
                    unit.setTargets (t.lowDb, t.highDb, t.lowPassHz);
                };
            };
            run (eq, a, 389, feed (eq));
            run (plain, b, 389, feed (plain));
            for (int ch = 0; ch < channels; ++ch)
                EXPECT_TRUE (sameBits (a, b, ch)) << rate << " Hz, " << channels << " channels, channel " << ch;
        }
}
