#pragma once

#include "audio/units/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

// Linkwitz-Riley crossover with the arithmetic of
// juce::dsp::LinkwitzRileyFilter, its four integrator states per channel
// kept by the caller so that a whole run stays in registers.
struct LinkwitzRiley
{
    float g = 0.0f, h = 0.0f, r2 = 0.0f;

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    };

    static LinkwitzRiley forCutoff (float cutoffHz, double sampleRate) noexcept;

    // The fourth-order low-pass and its matching high-pass.
    void split (State& s, float x, float& low, float& high) const noexcept;
    // The matching second-order all-pass (uses s1 and s2 only).
    float allPass (State& s, float x) const noexcept;
};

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

    // 20 log10 (max (1e-6, level)) and 10 ^ (dB / 20), by way of base 2: the
    // base-2 functions cost about half as much as log10f and powf, which ran
    // three times each per frame and dominated the compressor; the results
    // agree to within a couple of float steps.
    static float decibels (float level) noexcept
    {
        return 6.0205999132796239f * std::log2 (std::max (0.000001f, level));
    }

    static float gainFromDecibels (float db) noexcept
    {
        return std::exp2 (db * 0.16609640474436813f);
    }

    static constexpr std::array<float, 3> thresholds { -14.0f, -16.0f, -22.0f };

    const std::array<float, 3>& getEnvelopes() const noexcept { return envelopes; }

private:
    template <int Channels>
    void processRun (float* const* data, int start, int len) noexcept;

    LinkwitzRiley lowSplit, highSplit, lowAlign;
    std::array<LinkwitzRiley::State, 2> lowSplitStates {}, highSplitStates {}, lowAlignStates {};
    LinearRamp amount;
    std::array<float, 3> envelopes {};
    // Per-sample scratch of one run: the bands of each channel, then the
    // strength and the three band gains shared by both channels.
    std::array<std::array<std::array<float, kMaxSubBlock>, 2>, 3> bands {};
    std::array<std::array<float, kMaxSubBlock>, 3> gains {};
    std::array<float, kMaxSubBlock> strengths {};
    double sampleRate = 44100.0;
    int preparedChannels = 0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
};
