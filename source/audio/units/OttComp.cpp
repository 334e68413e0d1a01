#include "audio/units/OttComp.h"

#include <algorithm>
#include <cmath>

LinkwitzRiley LinkwitzRiley::forCutoff (float cutoffHz, double sampleRate) noexcept
{
    LinkwitzRiley f;
    f.g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    f.r2 = (float) std::sqrt (2.0);
    f.h = (float) (1.0 / (1.0 + f.r2 * f.g + f.g * f.g));
    return f;
}

void LinkwitzRiley::split (State& s, float x, float& low, float& high) const noexcept
{
    const auto yH = (x - (r2 + g) * s.s1 - s.s2) * h;

    const auto yB = g * yH + s.s1;
    s.s1 = g * yH + yB;

    const auto yL = g * yB + s.s2;
    s.s2 = g * yB + yL;

    const auto yH2 = (yL - (r2 + g) * s.s3 - s.s4) * h;

    const auto yB2 = g * yH2 + s.s3;
    s.s3 = g * yH2 + yB2;

    const auto yL2 = g * yB2 + s.s4;
    s.s4 = g * yB2 + yL2;

    low = yL2;
    high = yL - r2 * yB + yH - yL2;
}

float LinkwitzRiley::allPass (State& s, float x) const noexcept
{
    const auto yH = (x - (r2 + g) * s.s1 - s.s2) * h;

    const auto yB = g * yH + s.s1;
    s.s1 = g * yH + yB;

    const auto yL = g * yB + s.s2;
    s.s2 = g * yB + yL;

    return yL - r2 * yB + yH;
}

void OttComp::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    preparedChannels = (int) setup.numChannels;

    lowSplit = LinkwitzRiley::forCutoff (140.0f, sampleRate);
    highSplit = LinkwitzRiley::forCutoff (2800.0f, sampleRate);
    lowAlign = LinkwitzRiley::forCutoff (2800.0f, sampleRate);
    lowSplitStates = {};
    highSplitStates = {};
    lowAlignStates = {};

    attackCoefficient = (float) std::exp (-1.0 / (0.003 * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (0.08 * sampleRate));
    envelopes = {};

    amount.reset (sampleRate, 0.15);
    amount.setCurrentAndTargetValue (0.0f);
}

void OttComp::setAmount (float newAmount) noexcept
{
    amount.setTargetValue (newAmount);
}

float OttComp::bandGainDb (float levelDb, float thresholdDb, float a) noexcept
{
    float g = (thresholdDb - levelDb) * a;
    if (g > 0.0f)
    {
        // Noise and silence must not be pulled up: no boost at -75 dB and
        // below, full boost from -50 dB.
        const float u = juce::jlimit (0.0f, 1.0f, (levelDb + 75.0f) / 25.0f);
        g *= u * u * (3.0f - 2.0f * u);
    }
    return g < -18.0f ? -18.0f : std::min (g, 24.0f);
}

void OttComp::process (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
        return;

    const int channels = std::min ({ 2, block.getNumChannels(), preparedChannels });
    auto* const* data = block.getArrayOfWritePointers();
    for (int start = 0; start < block.getNumSamples(); start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, block.getNumSamples() - start);
        if (channels == 2)
            processRun<2> (data, start, len);
        else if (channels == 1)
            processRun<1> (data, start, len);
    }
}

// Done in passes rather than sample by sample, and with the channels and the
// bands side by side: every filter stage and every envelope is a chain of
// dependent arithmetic, and independent chains next to each other let the
// processor overlap them; the level and gain calls of different samples are
// independent too. The arithmetic, and so the output, is that of the plain
// per-sample loop.
template <int Channels>
void OttComp::processRun (float* const* data, int start, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        strengths[(size_t) i] = 0.75f * amount.getNextValue();

    {
        auto lowStates = lowSplitStates;
        auto highStates = highSplitStates;
        auto alignStates = lowAlignStates;
        for (int i = 0; i < len; ++i)
        {
            for (int ch = 0; ch < Channels; ++ch)
            {
                float low1, high1;
                lowSplit.split (lowStates[(size_t) ch], data[ch][start + i], low1, high1);
                highSplit.split (highStates[(size_t) ch], high1, bands[1][(size_t) ch][(size_t) i], bands[2][(size_t) ch][(size_t) i]);
                bands[0][(size_t) ch][(size_t) i] = lowAlign.allPass (alignStates[(size_t) ch], low1);
            }
        }
        lowSplitStates = lowStates;
        highSplitStates = highStates;
        lowAlignStates = alignStates;
    }

    // Linked detection: the louder channel drives both. The envelopes land
    // in the gain arrays, which the next passes turn into levels and gains.
    {
        auto env = envelopes;
        for (int i = 0; i < len; ++i)
        {
            for (size_t band = 0; band < 3; ++band)
            {
                float peak = 0.0f;
                for (int ch = 0; ch < Channels; ++ch)
                    peak = std::max (peak, std::abs (bands[band][(size_t) ch][(size_t) i]));
                auto& envelope = env[band];
                envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);
                gains[band][(size_t) i] = envelope;
            }
        }
        envelopes = env;
    }

    for (size_t band = 0; band < 3; ++band)
    {
        auto& values = gains[band];
        for (int i = 0; i < len; ++i)
            values[(size_t) i] = OttComp::decibels (values[(size_t) i]);

        const float threshold = thresholds[band];
        for (int i = 0; i < len; ++i)
            values[(size_t) i] = OttComp::gainFromDecibels (bandGainDb (values[(size_t) i], threshold, strengths[(size_t) i]));
    }

    for (int ch = 0; ch < Channels; ++ch)
    {
        float* out = data[ch] + start;
        for (int i = 0; i < len; ++i)
            out[i] = bands[0][(size_t) ch][(size_t) i] * gains[0][(size_t) i]
                   + bands[1][(size_t) ch][(size_t) i] * gains[1][(size_t) i]
                   + bands[2][(size_t) ch][(size_t) i] * gains[2][(size_t) i];
    }
}
