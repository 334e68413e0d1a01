#include "dsp/OttComp.h"
#include "support/ReferenceUnits.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

using namespace UnitTest;

TEST (OttComp, BandGainLaw)
{
    struct Case
    {
        const char* name;
        float levelDb, thresholdDb, a, expectedDb;
    };
    const Case cases[] {
        { "calm low band at -34 dB", -34.0f, -14.0f, 0.225f, 4.5f },
        { "mid band at 0 dB, full amount", 0.0f, -16.0f, 0.75f, -12.0f },
        { "40 dB over threshold: cut limited to 18", 26.0f, -14.0f, 0.75f, -18.0f },
        { "very quiet: boost limited to 24", -50.0f, -14.0f, 0.75f, 24.0f },
        { "-75 dB and below: no boost", -80.0f, -22.0f, 0.75f, 0.0f },
        { "half way into the fade-in", -62.5f, -14.0f, 0.75f, 36.375f * 0.5f },
        { "at threshold", -16.0f, -16.0f, 0.75f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (OttComp::bandGainDb (c.levelDb, c.thresholdDb, c.a), c.expectedDb, 1.0e-4f) << c.name;
}

// A steady low tone the low band alone carries: at -34 dB with a = 0.225 it is
// lifted by 4.5 dB, while the empty mid and high bands get nothing.
TEST (OttComp, SteadyLowBandIsLiftedTowardItsThreshold)
{
    OttComp comp;
    comp.prepare (processSpec (48000.0, 2));
    comp.setAmount (0.3f);

    const float level = std::pow (10.0f, -34.0f / 20.0f);
    juce::AudioBuffer<float> buffer (2, 48000 * 2);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
    run (comp, buffer, 512);

    const float expected = level * std::pow (10.0f, 4.5f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, buffer.getNumSamples() - 1), expected, expected * 0.002f);
}

TEST (OttComp, IdleAndSilentPaths)
{
    const auto input = noise (2, 3000, 0.5f);

    // Amount 0 and not moving: no crossover colouring at all.
    OttComp idle;
    idle.prepare (processSpec (44100.0, 2));
    idle.setAmount (0.0f);
    auto untouched = input;
    run (idle, untouched, 512);
    EXPECT_TRUE (sameBits (input, untouched, 0));
    EXPECT_TRUE (sameBits (input, untouched, 1));

    // Silence stays silent, and the envelopes decay toward nothing (with
    // denormals flushed, as the processor runs the chain).
    const juce::ScopedNoDenormals noDenormals;
    OttComp active;
    active.prepare (processSpec (44100.0, 2));
    active.setAmount (1.0f);
    auto loud = input;
    run (active, loud, 512);
    juce::AudioBuffer<float> silence (2, 44100 * 3);
    silence.clear();
    run (active, silence, 512);
    EXPECT_LT (silence.getMagnitude (0, silence.getNumSamples() / 2, silence.getNumSamples() / 2), 1.0e-30f);
    for (float e : active.getEnvelopes())
        EXPECT_LT (e, 1.0e-6f);
}

TEST (OttComp, DetectionIsLinkedAndOnlyTwoChannelsAreTouched)
{
    // Channel 0 quiet, channel 1 loud: linked detection cuts channel 0 too.
    auto input = noise (3, 48000, 0.01f);
    auto loud = noise (1, 48000, 0.9f, 5);
    input.copyFrom (1, 0, loud, 0, 0, 48000);

    OttComp linked;
    linked.prepare (processSpec (48000.0, 3));
    linked.setAmount (1.0f);
    auto both = input;
    run (linked, both, 512);

    OttComp mono;
    mono.prepare (processSpec (48000.0, 1));
    mono.setAmount (1.0f);
    juce::AudioBuffer<float> alone (1, 48000);
    alone.copyFrom (0, 0, input, 0, 0, 48000);
    run (mono, alone, 512);

    EXPECT_TRUE (sameBits (both, input, 2));
    const float linkedLevel = both.getRMSLevel (0, 24000, 24000);
    const float aloneLevel = alone.getRMSLevel (0, 24000, 24000);
    EXPECT_GT (aloneLevel, input.getRMSLevel (0, 24000, 24000)); // a quiet band alone is lifted
    EXPECT_LT (linkedLevel, aloneLevel * 0.5f);                  // next to a loud one it is cut
}

// The crossovers keep their states in registers and the gains are worked out
// in separate passes through polynomial log2 and exp2; the output must stay
// within the sound bounds of the per-sample form with JUCE's Linkwitz-Riley
// filters and the library's log2f and exp2f.
TEST (OttComp, PassesMatchThePlainPerSampleOutput)
{
    for (const int channels : { 1, 2 })
    {
        for (const double rate : { 8000.0, 48000.0, 192000.0 })
        {
            OttComp comp;
            ReferenceUnits::OttComp plain;
            comp.prepare (processSpec (rate, channels));
            plain.prepare (processSpec (rate, channels));

            const float amounts[] { 0.3f, 1.0f, 0.0f, 0.6f };
            auto a = noise (channels, (int) rate, 0.7f);
            for (int i = 0; i < a.getNumSamples(); ++i)
                for (int ch = 0; ch < channels; ++ch)
                    a.setSample (ch, i, a.getSample (ch, i) * (float) (i % 20000) / 20000.0f);
            auto b = a;
            const int perStep = a.getNumSamples() / 4;
            run (comp, a, 500, [&] (int start) { comp.setAmount (amounts[std::min (3, start / perStep)]); });
            run (plain, b, 500, [&] (int start) { plain.setAmount (amounts[std::min (3, start / perStep)]); });
            EXPECT_TRUE (withinSoundBounds (a, b, "OttComp " + std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " ch"));
        }
    }
}
