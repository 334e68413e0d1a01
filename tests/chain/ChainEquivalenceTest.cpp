#include "support/AudioTestUtils.h"
#include "support/ReferenceChain.h"
#include "support/UnitTestUtils.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TestAudio;

namespace
{
    // Calm first, then the preset: the crossfade, every smoother and every
    // unit that wakes up are exercised, not only the steady state.
    constexpr double kCalmSeconds = 0.3, kTotalSeconds = 2.5;

    juce::AudioBuffer<float> renderProcessor (const WeatherState& weather, double rate, int channels, int blockSize,
                                              const juce::AudioBuffer<float>& input)
    {
        StratolumeAudioProcessor p;
        freeze (p, *WeatherPresets::find ("calm"));
        prepare (p, rate, channels, blockSize);
        auto output = input;
        const int change = (int) (kCalmSeconds * rate) / blockSize * blockSize;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            if (start == change)
                freeze (p, weather);
            const int len = std::min (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, len);
            p.processBlock (view, midi);
        }
        return output;
    }

    juce::AudioBuffer<float> renderReference (const WeatherState& weather, double rate, int channels, int blockSize,
                                              const juce::AudioBuffer<float>& input)
    {
        ReferenceUnits::Chain chain;
        chain.prepare (rate, channels);
        auto output = input;
        const int change = (int) (kCalmSeconds * rate) / blockSize * blockSize;
        const auto calm = *WeatherPresets::find ("calm");
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const int len = std::min (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, len);
            chain.processBlock (view, start >= change ? weather : calm);
        }
        return output;
    }
}

// The whole chain, for every weather preset and the usual sample rates, stays
// within -90 dB of its exact forms (the reference units, juce::Reverb, the
// library's functions), with no sample more than 1e-4 off. The night presets
// at 192 kHz are the hardest case: a tone stage that let float rounding into
// its low shelf's feedback turned the faster units' -120 dB into -87 dB.
TEST (ChainEquivalence, EveryPresetAndRateStaysWithinTheSoundBoundsOfTheExactForms)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto input = makeTestSignal (2, (int) (kTotalSeconds * rate), rate, 0.8f);
        for (const auto& preset : WeatherPresets::all())
        {
            const auto fast = renderProcessor (preset.weather, rate, 2, 512, input);
            const auto exact = renderReference (preset.weather, rate, 2, 512, input);
            const auto what = std::string ("chain ") + preset.name + " " + std::to_string ((int) rate) + " Hz";
            EXPECT_TRUE (UnitTest::withinSoundBounds (fast, exact, what));
        }
    }
}

// Small host blocks and mono take other paths through the units (short runs,
// the crossfade stepped every block, mono reverb).
TEST (ChainEquivalence, SmallBlocksAndMonoStayWithinTheSoundBounds)
{
    struct Case
    {
        const char* preset;
        int channels, blockSize;
    };
    const Case cases[] { { "worst", 2, 32 }, { "worst", 1, 512 }, { "snow", 1, 64 }, { "fog-night", 2, 1300 } };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        const auto input = makeTestSignal (c.channels, (int) (kTotalSeconds * rate), rate, 0.8f);
        const auto weather = *WeatherPresets::find (c.preset);
        const auto fast = renderProcessor (weather, rate, c.channels, c.blockSize, input);
        const auto exact = renderReference (weather, rate, c.channels, c.blockSize, input);
        EXPECT_TRUE (UnitTest::withinSoundBounds (fast, exact, std::string ("chain ") + c.preset + " " + std::to_string (c.channels) + " ch, blocks of " + std::to_string (c.blockSize)));
    }
}

namespace
{
    // The largest first and second differences of a channel over a range.
    struct Roughness
    {
        double slope = 0.0, bend = 0.0;
    };

    Roughness roughness (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        Roughness r;
        const float* x = b.getReadPointer (channel);
        for (int i = std::max (2, from); i < to; ++i)
        {
            r.slope = std::max (r.slope, (double) std::abs (x[i] - x[i - 1]));
            r.bend = std::max (r.bend, (double) std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
        }
        return r;
    }
}

// A steady 100 Hz tone while the weather turns from clear to fog: the reverb
// starts running (at unity dry gain from its first sample, not dipping to 0.8
// and ramping back) and the fog low-pass switches on (taking the signal up
// where it is, not from cleared states). Neither may make the output jump or
// bend more sharply than the tone does through the chain before the change.
// The margins leave room for what the fog adds by design: the reverb's
// first reflections and a slowly growing level. (The faults this guards
// against were far beyond them: the dip stepped the output by about 0.1, 14
// times the tone's largest step, and the cleared low-pass bent it by 0.04,
// over 100 times the tone's largest bend.)
TEST (ChainEquivalence, FogArrivingOnASteadyToneMakesNoClick)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const int block = 256;
        const int seconds = 6, changeAt = (int) rate / block * block;
        juce::AudioBuffer<float> tone (2, (int) rate * seconds);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / rate)));

        WeatherState clear;
        clear.cloud = 0.0f;
        WeatherState fog = clear;
        fog.kind = WeatherState::kindFog;

        StratolumeAudioProcessor p;
        freeze (p, clear);
        prepare (p, rate, 2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < tone.getNumSamples(); start += block)
        {
            if (start == changeAt)
                freeze (p, fog);
            juce::AudioBuffer<float> view (tone.getArrayOfWritePointers(), 2, start, std::min (block, tone.getNumSamples() - start));
            p.processBlock (view, midi);
        }

        // Compared: the clear part once the echo has come in, and the first
        // three seconds of the fade, in which the reverb starts (after about
        // 0.4 s) and the low-pass switches on (after about 1.6 s) while both
        // are still too faint to change the tone's level.
        const int settled = changeAt / 2;
        const int end = changeAt + 3 * (int) rate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto before = roughness (tone, ch, settled, changeAt);
            const auto after = roughness (tone, ch, changeAt, end);
            EXPECT_LT (after.slope, 1.25 * before.slope) << rate << " Hz, channel " << ch;
            EXPECT_LT (after.bend, 3.0 * before.bend) << rate << " Hz, channel " << ch;
        }
    }
}
