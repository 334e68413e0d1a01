#include "chain/WeatherChain.h"
#include "support/AudioTestUtils.h"
#include "support/UnitTestUtils.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TestAudio;

namespace
{
    // Beyond every preset: each weather reading far past the point where
    // its intensity saturates.
    WeatherState extremeWeather()
    {
        WeatherState w;
        w.temperature = -60.0f;
        w.rain = 200.0f;
        w.snow = 80.0f;
        w.wind = 90.0f;
        w.gust = 150.0f;
        w.humidity = 100.0f;
        w.cloud = 100.0f;
        w.pressure = 880.0f;
        w.isDay = false;
        w.kind = WeatherState::kindThunder;
        return w;
    }

    // Loud, with a DC offset and a few huge (finite) spikes.
    juce::AudioBuffer<float> harshSignal (int channels, int samples, double rate)
    {
        auto b = makeTestSignal (channels, samples, rate, 3.0f);
        for (int ch = 0; ch < channels; ++ch)
        {
            b.setSample (ch, samples / 3, 1.0e6f);
            b.setSample (ch, samples / 2, -3.0e7f);
            for (int i = 2 * samples / 3; i < samples; ++i)
                b.setSample (ch, i, b.getSample (ch, i) + 0.7f);
        }
        return b;
    }
}

TEST (ChainRobustness, EveryWeatherRateLayoutAndBlockSizeGivesFiniteBoundedOutput)
{
    struct Weather
    {
        std::string name;
        WeatherState state;
    };
    std::vector<Weather> weathers;
    for (const auto& p : WeatherPresets::all())
        weathers.push_back ({ p.name, p.weather });
    weathers.push_back ({ "beyond every preset", extremeWeather() });

    for (const auto& weather : weathers)
    {
        for (const double rate : { 8000.0, 44100.0, 96000.0, 192000.0 })
        {
            for (const int channels : { 1, 2 })
            {
                for (const int blockSize : { 1, 64, 512, 1300, 8192 })
                {
                    StratolumeAudioProcessor p;
                    freeze (p, weather.state);
                    prepare (p, rate, channels, blockSize);

                    const int samples = std::max (3 * 8192, (int) (rate * 0.2));
                    auto buffer = harshSignal (channels, samples, rate);
                    processInBlocks (p, buffer, blockSize);

                    const auto where = weather.name + " " + std::to_string ((int) rate) + " Hz, "
                                       + std::to_string (channels) + " ch, blocks of " + std::to_string (blockSize);
                    ASSERT_TRUE (allFinite (buffer)) << where;
                    for (int ch = 0; ch < channels; ++ch)
                        ASSERT_LE (buffer.getMagnitude (ch, 0, samples), 1.0f) << where;
                }
            }
        }
    }
}

TEST (ChainRobustness, OutputIsFiniteAgainFromTheFirstFiniteSampleAfterABurst)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (const char* name : { "worst", "snow", "calm" })
    {
        for (const int channels : { 1, 2 })
        {
            StratolumeAudioProcessor p;
            freeze (p, *WeatherPresets::find (name));
            prepare (p, 48000.0, channels, 256);

            const int burstStart = 48000, burstEnd = 48000 + 700;
            auto buffer = makeTestSignal (channels, 48000 * 3, 48000.0, 0.8f);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = burstStart; i < burstEnd; ++i)
                    buffer.setSample (ch, i, bad[(size_t) (i + ch) % 3]);
            processInBlocks (p, buffer, 256);

            juce::AudioBuffer<float> before (buffer.getArrayOfWritePointers(), channels, 0, burstStart);
            juce::AudioBuffer<float> after (buffer.getArrayOfWritePointers(), channels, burstEnd, buffer.getNumSamples() - burstEnd);
            EXPECT_TRUE (allFinite (before)) << name;
            EXPECT_TRUE (allFinite (after)) << name << ", " << channels << " ch";
            // Fully wet, even the burst itself comes out as silence, not NaN.
            juce::AudioBuffer<float> burst (buffer.getArrayOfWritePointers(), channels, burstStart, burstEnd - burstStart);
            EXPECT_TRUE (allFinite (burst)) << name << ", " << channels << " ch";
            EXPECT_GT (after.getMagnitude (0, after.getNumSamples() - 4800, 4800), 0.0f) << name;
        }
    }
}

// Light snow: at full influence the reverb's wet level is 0.1; at 1 %
// influence it is 0.001, no longer above the threshold that keeps the reverb
// running, yet its tail is still heard. Once the input falls silent the tail
// rings for 10 s of samples, counted from the start of the last block that
// asked for the reverb, and then the reverb is cleared: the output drops to
// the faint remains of the rain echo and then to silence.
TEST (ChainRobustness, ReverbRingsOutForTenSecondsThenIsCleared)
{
    const double rate = 48000.0;
    const int block = 480;
    WeatherState lightSnow;
    lightSnow.snow = 0.3f;
    lightSnow.wind = 0.0f;
    lightSnow.gust = 0.0f;
    ASSERT_NEAR (ModEngine::compute (lightSnow, 1.0f).reverbWet, 0.1f, 1.0e-6f);
    ASSERT_LE (ModEngine::compute (lightSnow, 0.01f).reverbWet, 0.001f);

    StratolumeAudioProcessor p;
    freeze (p, lightSnow);
    prepare (p, rate, 2, block);
    auto snowing = makeTestSignal (2, (int) rate, rate, 0.5f);
    processInBlocks (p, snowing, block);

    setPercent (p, "influence", 1.0f);
    juce::AudioBuffer<float> tail (2, (int) rate * 40);
    tail.clear();
    processInBlocks (p, tail, block);

    const int cleared = (int) (10.0 * rate) - block; // the last block at full influence counted too
    for (int ch = 0; ch < 2; ++ch)
    {
        const float ringing = tail.getMagnitude (ch, cleared - block, block);
        const float remains = tail.getMagnitude (ch, cleared, block);
        EXPECT_GT (ringing, 1.0e3f * remains) << "still ringing just before 10 s, cleared after";
        EXPECT_LT (tail.getMagnitude (ch, tail.getNumSamples() - block, block), 1.0e-30f) << "silent in the end";
    }
}

// In steady snow the targets repeat block after block and the units are not
// fed them again, but the reverb must keep running however long the snow
// lasts: after fifteen seconds of it, then three of silence, the reverb
// still rings (the rain echo, the only other tail, has died away below
// 1e-5 by then).
TEST (ChainRobustness, SteadySnowKeepsTheReverbRunningPastTenSeconds)
{
    const double rate = 48000.0;
    const int block = 480;
    StratolumeAudioProcessor p;
    freeze (p, *WeatherPresets::find ("snow"));
    prepare (p, rate, 2, block);
    auto snowing = makeTestSignal (2, (int) rate * 15, rate, 0.5f);
    processInBlocks (p, snowing, block);

    juce::AudioBuffer<float> after (2, (int) rate * 4);
    after.clear();
    processInBlocks (p, after, block);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (after.getMagnitude (ch, (int) rate * 3, block), 1.0e-3f) << "the reverb still rings after 15 s of snow";
}

// On a clear day the reverb never runs, nor at a wet level at its threshold
// (0.001) in the largest undamped room: the chain's output is the same, bit
// for bit, as with no wet reverb at all (a reverb that ran would add its wet
// signal once its delays filled). The processor adds nothing to the chain.
TEST (ChainRobustness, ClearDayNeverRunsTheReverb)
{
    const double rate = 44100.0;
    const int block = 512;
    const auto calm = ModEngine::compute (*WeatherPresets::find ("calm"), 1.0f);
    ASSERT_LE (calm.reverbWet, 0.001f);
    auto atThreshold = calm;
    atThreshold.reverbWet = 0.001f;
    atThreshold.reverbRoom = 1.0f;
    atThreshold.reverbDamping = 0.0f;
    auto dryOnly = calm;
    dryOnly.reverbWet = 0.0f;

    for (const int channels : { 1, 2 })
    {
        const auto input = makeTestSignal (channels, (int) rate, rate, 0.9f);
        const auto render = [&] (const ModTargets& targets) {
            WeatherChain chain;
            chain.prepare (rate, channels, 1.0f);
            juce::AudioBuffer<float> dry (channels, kMaxSubBlock);
            auto output = input;
            for (int start = 0; start < output.getNumSamples(); start += block)
            {
                const int len = std::min (block, output.getNumSamples() - start);
                chain.feed (targets, 0.0);
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, len);
                for (int ch = 0; ch < channels; ++ch)
                    dry.copyFrom (ch, 0, input, ch, start, len);
                chain.process (view, dry, -1.0);
            }
            return output;
        };
        const auto expected = render (dryOnly);

        StratolumeAudioProcessor p;
        freeze (p, *WeatherPresets::find ("calm"));
        prepare (p, rate, channels, block);
        auto processed = input;
        processInBlocks (p, processed, block);

        const auto calmOutput = render (calm), thresholdOutput = render (atThreshold);
        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_TRUE (UnitTest::sameBits (calmOutput, expected, ch)) << channels << " ch, channel " << ch;
            EXPECT_TRUE (UnitTest::sameBits (thresholdOutput, expected, ch)) << channels << " ch, channel " << ch;
            EXPECT_TRUE (UnitTest::sameBits (processed, expected, ch)) << channels << " ch, channel " << ch;
        }
    }
}

TEST (ChainRobustness, RendersRepeatBitForBit)
{
    struct Case
    {
        const char* weather;
        double rate;
        int channels, blockSize;
    };
    const Case cases[] { { "worst", 44100.0, 1, 1300 }, { "thunderstorm", 96000.0, 2, 64 }, { "fog-night", 8000.0, 2, 8192 } };
    for (const auto& c : cases)
    {
        auto render = [&c] {
            StratolumeAudioProcessor p;
            freeze (p, *WeatherPresets::find (c.weather));
            prepare (p, c.rate, c.channels, c.blockSize);
            auto buffer = makeTestSignal (c.channels, (int) c.rate * 4, c.rate, 0.7f);
            processInBlocks (p, buffer, c.blockSize);
            return buffer;
        };
        const auto a = render();
        const auto b = render();
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_TRUE (UnitTest::sameBits (a, b, ch)) << c.weather;
    }
}
