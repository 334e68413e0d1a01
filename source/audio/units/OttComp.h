#pragma once

#include "audio/units/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// One two-pole section of juce::dsp::LinkwitzRileyFilter (a state-variable
// filter in topology-preserving form, the crossover's building block) as a
// state-space update: its low-pass output, its all-pass output (low - r2 band
// + high) and both next states are each a weighted sum of the input and the
// two states. The same filter as the framework's, but its feedback loop is
// one multiply and two adds deep instead of about eight operations, and every
// section at one cutoff shares the same weights, so sections of both
// channels and of successive stages run side by side as lanes of one vector.
struct CrossoverSection
{
    // Weights of the input, state 1 and state 2 for each result. For the
    // next states, the weights of the change from the present state: near
    // 1 at low cutoffs, the weights themselves would lose most of their
    // precision in a float, and the low band's gain at low frequencies
    // with it.
    float lowX = 0, low1 = 0, low2 = 0;
    float allX = 0, all1 = 0, all2 = 0;
    float next1X = 0, next11 = 0, next12 = 0;
    float next2X = 0, next21 = 0, next22 = 0;

    static CrossoverSection forCutoff (float cutoffHz, double rate) noexcept;

    // One sample of Lanes sections: inputs in, low-pass and all-pass outputs
    // out, states s1 and s2 advanced.
    template <int Lanes>
    void step (const float* in, float* low, float* all, float* s1, float* s2) const noexcept
    {
        for (int k = 0; k < Lanes; ++k)
        {
            const float x = in[k], a = s1[k], b = s2[k];
            low[k] = lowX * x + low1 * a + low2 * b;
            all[k] = allX * x + all1 * a + all2 * b;
            s1[k] = a + (next11 * a + next12 * b + next1X * x);
            s2[k] = b + (next21 * a + next22 * b + next2X * x);
        }
    }
};

// log2 and exp2 in plain float arithmetic, branch-free so that loops over
// arrays of them vectorise.
namespace FastBase2
{
    // a when the condition holds, else b: a select of bits. The compiler
    // keeps a ternary whose arms may raise a floating-point exception (a
    // multiply) as a branch, and a branch stops a loop from vectorising.
    inline float pick (bool condition, float a, float b) noexcept
    {
        std::int32_t aBits, bBits;
        std::memcpy (&aBits, &a, sizeof (aBits));
        std::memcpy (&bBits, &b, sizeof (bBits));
        const std::int32_t mask = -(std::int32_t) condition;
        const std::int32_t bits = (aBits & mask) | (bBits & ~mask);
        float result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    // For positive normal x: x = 2^k m with m within sqrt(1/2)..sqrt(2), and
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172, by its series
    // to s^9 (truncation below 1e-9).
    inline float log2 (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const std::int32_t k = (bits - 0x3f3504f3) >> 23;
        const std::int32_t mantissaBits = bits - k * (1 << 23);
        float m;
        std::memcpy (&m, &mantissaBits, sizeof (m));
        const float s = (m - 1.0f) / (m + 1.0f);
        const float s2 = s * s;
        const float series = 1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f))));
        return (float) k + s * series * 2.8853900817779268f; // 2 / ln 2
    }

    // For |y| < 100: y = k + f with k whole and |f| <= 0.5; 2^f = e^(f ln 2)
    // by its Taylor series to the 7th power (truncation below 1e-8).
    inline float exp2 (float y) noexcept
    {
        const std::int32_t k = (std::int32_t) (y + 128.5f) - 128;
        const float t = (y - (float) k) * 0.69314718055994531f;
        const float p = 1.0f + t * (1.0f + t * (1.0f / 2.0f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f)))))));
        std::int32_t bits;
        std::memcpy (&bits, &p, sizeof (bits));
        bits += k * (1 << 23);
        float result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }
}

// Three-band upward and downward compressor: splits at 140 Hz and 2800 Hz and
// pulls each band toward its own threshold, with stereo-linked detection.
// Works on channels 0 and 1 only.
class OttComp
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    void setAmount (float amount) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    bool isIdle() const noexcept { return ! amount.isSmoothing() && amount.getTargetValue() < 0.001f; }

    // The gain in dB for a band at levelDb with the given threshold and
    // strength a (0.75 x amount): boosts fade in between -75 and -50 dB,
    // cuts stop at 18 dB and boosts at 24 dB.
    static float bandGainDb (float levelDb, float thresholdDb, float a) noexcept;

    // 20 log10 (max (1e-6, level)) and 10 ^ (dB / 20), by way of base 2 and
    // short polynomials of plain arithmetic: the library's log2f and exp2f,
    // three each per frame, were most of the compressor's cost, and calls
    // keep the loops over a run from being vectorised. Both agree with the
    // library to about 1e-7 relative, far below anything the gains can show.
    static float decibels (float level) noexcept
    {
        return 6.0205999132796239f * FastBase2::log2 (std::max (0.000001f, level));
    }

    static float gainFromDecibels (float db) noexcept
    {
        return FastBase2::exp2 (db * 0.16609640474436813f);
    }

    static constexpr std::array<float, 3> thresholds { -14.0f, -16.0f, -22.0f };

    const std::array<float, 3>& getEnvelopes() const noexcept { return envelopes; }

private:
    template <int Channels>
    void processRun (float* const* data, int start, int len) noexcept;
    void splitLow (const float* left, const float* right, int len) noexcept;
    void splitHigh (int len) noexcept;

    CrossoverSection at140, at2800;
    // Lanes of the first crossover: its first section for channels 0 and 1,
    // then its second section, one sample behind.
    std::array<float, 4> lowStates1 {}, lowStates2 {};
    // Lanes of the second crossover and the low band's all-pass: the second
    // crossover's first section for channels 0 and 1, the all-pass for
    // channels 0 and 1, the second crossover's second section (one sample
    // behind), and two idle lanes that round the vector off.
    std::array<float, 8> highStates1 {}, highStates2 {};
    LinearRamp amount;
    std::array<float, 3> envelopes {};
    // Per-sample scratch of one run: the first crossover's outputs per
    // channel, the bands of each channel, then the strength and the three
    // band gains shared by both channels.
    std::array<std::array<float, kMaxSubBlock>, 2> lows1 {}, highs1 {}, alls {};
    std::array<std::array<std::array<float, kMaxSubBlock>, 2>, 3> bands {};
    std::array<std::array<float, kMaxSubBlock>, 3> gains {};
    std::array<float, kMaxSubBlock> strengths {}, zeros {};
    double sampleRate = 44100.0;
    int preparedChannels = 0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
};
