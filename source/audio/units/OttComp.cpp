#include "audio/units/OttComp.h"

#include <algorithm>
#include <cmath>

CrossoverSection CrossoverSection::forCutoff (float cutoffHz, double rate) noexcept
{
    // The framework's coefficients, as floats, as it keeps them.
    const double g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / rate);
    const double r2 = (float) std::sqrt (2.0);
    const double h = (float) (1.0 / (1.0 + r2 * g + g * g));

    // The section's arithmetic, run in double on each unit input, gives the
    // weights.
    struct Results
    {
        double low, all, next1, next2;
    };
    const auto run = [&] (double x, double s1, double s2) {
        const double yH = (x - (r2 + g) * s1 - s2) * h;
        const double yB = g * yH + s1;
        const double yL = g * yB + s2;
        return Results { yL, yL - r2 * yB + yH, g * yH + yB, g * yB + yL };
    };
    const auto fromX = run (1.0, 0.0, 0.0), from1 = run (0.0, 1.0, 0.0), from2 = run (0.0, 0.0, 1.0);

    CrossoverSection c;
    c.lowX = (float) fromX.low;
    c.low1 = (float) from1.low;
    c.low2 = (float) from2.low;
    c.allX = (float) fromX.all;
    c.all1 = (float) from1.all;
    c.all2 = (float) from2.all;
    c.next1X = (float) fromX.next1;
    c.next11 = (float) (from1.next1 - 1.0);
    c.next12 = (float) from2.next1;
    c.next2X = (float) fromX.next2;
    c.next21 = (float) from1.next2;
    c.next22 = (float) (from2.next2 - 1.0);
    return c;
}

void OttComp::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    preparedChannels = (int) setup.numChannels;

    at140 = CrossoverSection::forCutoff (140.0f, sampleRate);
    at2800 = CrossoverSection::forCutoff (2800.0f, sampleRate);
    lowStates1 = {};
    lowStates2 = {};
    highStates1 = {};
    highStates2 = {};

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

// The first crossover (140 Hz) of both channels: its two sections in series
// run as four lanes, the second section one sample behind the first, so that
// within a step the lanes do not wait on each other. A run starts with the
// first section alone and ends with the second alone.
void OttComp::splitLow (const float* left, const float* right, int len) noexcept
{
    auto s1 = lowStates1, s2 = lowStates2;
    float in[4] {}, low[4], all[4];

    // The first section alone on the first sample.
    in[0] = left[0];
    in[1] = right[0];
    {
        const auto held1 = s1, held2 = s2;
        at140.step<4> (in, low, all, s1.data(), s2.data());
        for (size_t k = 2; k < 4; ++k)
        {
            s1[k] = held1[k];
            s2[k] = held2[k];
        }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        alls[(size_t) ch][0] = all[ch];
        in[2 + ch] = low[ch];
    }

    for (int i = 1; i < len; ++i)
    {
        in[0] = left[i];
        in[1] = right[i];
        at140.step<4> (in, low, all, s1.data(), s2.data());
        for (int ch = 0; ch < 2; ++ch)
        {
            lows1[(size_t) ch][(size_t) i - 1] = low[2 + ch];
            highs1[(size_t) ch][(size_t) i - 1] = alls[(size_t) ch][(size_t) i - 1] - low[2 + ch];
            alls[(size_t) ch][(size_t) i] = all[ch];
            in[2 + ch] = low[ch];
        }
    }

    // The second section alone on the last sample.
    in[0] = in[1] = 0.0f;
    {
        const auto held1 = s1, held2 = s2;
        at140.step<4> (in, low, all, s1.data(), s2.data());
        for (size_t k = 0; k < 2; ++k)
        {
            s1[k] = held1[k];
            s2[k] = held2[k];
        }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        lows1[(size_t) ch][(size_t) len - 1] = low[2 + ch];
        highs1[(size_t) ch][(size_t) len - 1] = alls[(size_t) ch][(size_t) len - 1] - low[2 + ch];
    }

    lowStates1 = s1;
    lowStates2 = s2;
}

// The second crossover (2800 Hz) and the low band's all-pass (2800 Hz, the
// same section as the crossover's first): eight lanes, the second section
// one sample behind. Writes the three bands.
void OttComp::splitHigh (int len) noexcept
{
    auto s1 = highStates1, s2 = highStates2;
    float in[8] {}, low[8], all[8];

    const auto takeInputs = [&] (int i) {
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch] = highs1[(size_t) ch][(size_t) i];
            in[2 + ch] = lows1[(size_t) ch][(size_t) i];
        }
    };
    const auto giveFirst = [&] (int i) {
        for (int ch = 0; ch < 2; ++ch)
        {
            alls[(size_t) ch][(size_t) i] = all[ch];
            bands[0][(size_t) ch][(size_t) i] = all[2 + ch];
            in[4 + ch] = low[ch];
        }
    };
    const auto giveSecond = [&] (int i) {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float mid = low[4 + ch];
            bands[1][(size_t) ch][(size_t) i] = mid;
            bands[2][(size_t) ch][(size_t) i] = alls[(size_t) ch][(size_t) i] - mid;
        }
    };

    // The first sections alone on the first sample.
    takeInputs (0);
    {
        const auto held1 = s1, held2 = s2;
        at2800.step<8> (in, low, all, s1.data(), s2.data());
        for (size_t k = 4; k < 8; ++k)
        {
            s1[k] = held1[k];
            s2[k] = held2[k];
        }
    }
    giveFirst (0);

    for (int i = 1; i < len; ++i)
    {
        takeInputs (i);
        at2800.step<8> (in, low, all, s1.data(), s2.data());
        giveSecond (i - 1);
        giveFirst (i);
    }

    // The second section alone on the last sample.
    for (size_t k = 0; k < 4; ++k)
        in[k] = 0.0f;
    {
        const auto held1 = s1, held2 = s2;
        at2800.step<8> (in, low, all, s1.data(), s2.data());
        for (size_t k = 0; k < 4; ++k)
        {
            s1[k] = held1[k];
            s2[k] = held2[k];
        }
    }
    giveSecond (len - 1);

    highStates1 = s1;
    highStates2 = s2;
}

// Done in passes rather than sample by sample: the crossovers, the envelopes,
// the levels and gains, and the mix of the bands. Every filter section and
// every envelope is a chain of dependent arithmetic; chains next to each
// other let the processor overlap them, and the level and gain passes over
// arrays vectorise. A mono run fills the second channel's lanes with silence.
template <int Channels>
void OttComp::processRun (float* const* data, int start, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        strengths[(size_t) i] = 0.75f * amount.getNextValue();

    splitLow (data[0] + start, (Channels > 1 ? data[1] : zeros.data()) + (Channels > 1 ? start : 0), len);
    splitHigh (len);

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

    // Envelope to gain: decibels, bandGainDb and gainFromDecibels written
    // out with selects of bits instead of branches, so that the loop
    // vectorises. NaN is impossible here (the processor silences non-finite
    // input), so the selects' comparisons mean what the branches' did.
    for (size_t band = 0; band < 3; ++band)
    {
        float* values = gains[band].data();
        const float* a = strengths.data();
        const float threshold = thresholds[band];
        for (int i = 0; i < len; ++i)
        {
            const float envelope = FastBase2::pick (values[i] > 0.000001f, values[i], 0.000001f);
            const float level = 6.0205999132796239f * FastBase2::log2 (envelope);
            const float g = (threshold - level) * a[i];
            float u = (level + 75.0f) / 25.0f;
            u = FastBase2::pick (u < 0.0f, 0.0f, u);
            u = FastBase2::pick (u > 1.0f, 1.0f, u);
            float db = FastBase2::pick (g > 0.0f, g * (u * u * (3.0f - 2.0f * u)), g);
            db = FastBase2::pick (db < -18.0f, -18.0f, db);
            db = FastBase2::pick (db > 24.0f, 24.0f, db);
            values[i] = FastBase2::exp2 (db * 0.16609640474436813f);
        }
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
