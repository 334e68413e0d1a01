#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The low-pass of the cold unit: the arithmetic of
// juce::dsp::StateVariableTPTFilter in low-pass mode, with its coefficients
// worked out by the caller so that both channels share them.
struct TptLowPass
{
    float g = 0.0f, h = 0.0f;

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    static float resonanceTerm() noexcept { return (float) (1.0 / (double) (float) (1.0 / std::sqrt (2.0))); }
    static TptLowPass forCutoff (float cutoffHz, double sampleRate) noexcept;

    float process (State& s, float x) const noexcept
    {
        const float r2 = resonanceTerm();
        const auto yHP = h * (x - s.s1 * (g + r2) - s.s2);

        const auto yBP = yHP * g + s.s1;
        s.s1 = yHP * g + yBP;

        const auto yLP = yBP * g + s.s2;
        s.s2 = yBP * g + yLP;
        return yLP;
    }
};

// The cold weather unit: sample hold, bit reduction, a shivering tremolo and a
// closing low-pass. Works on channels 0 and 1 only.
class ColdFx
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    // cutoffHz arrives already limited to 200..20000.
    void setTargets (float depth, float rateHz, float bits, float hold, float cutoffHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        // Once idle, the unit stays so until a setter moves a target (its
        // smoothers stand still meanwhile), so a known idle costs one test.
        if (! settledIdle)
            processUnlessIdle (block);
    }

    // True when every control sits at its neutral value: process leaves the
    // signal and all state untouched.
    bool isIdle() const noexcept;

    // x quantised to the given number of steps per unit, halves rounded away
    // from zero.
    static float quantise (float x, float stepsPerUnit) noexcept;
    // Quantiser steps per unit for a resolution in bits: 2 ^ (bits - 1), never
    // fewer than 2 and never more than 2 ^ 24.
    static float stepsForBits (float bits) noexcept;

    float getHeld (int channel) const noexcept { return held[(size_t) channel]; }
    // Per-sample tremolo gains and cutoffs of the last run.
    const std::array<float, kMaxSubBlock>& getGains() const noexcept { return gains; }
    const std::array<float, kMaxSubBlock>& getCutoffs() const noexcept { return cutoffs; }

private:
    void processUnlessIdle (juce::AudioBuffer<float>& block) noexcept;
    void processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept;

    LinearRamp depth, hold, bits;
    MultiplicativeRamp cutoff;
    std::array<TptLowPass::State, 2> filterStates {};
    SmoothNoise noise;
    std::array<float, kMaxSubBlock> gains {}, levels {}, cutoffs {};
    std::array<TptLowPass, kMaxSubBlock> filters {};
    TptLowPass lastFilter;
    float lastFilterCutoff = -1.0f;
    float lastBits = -1.0f, lastLevel = 1.0f;
    std::array<bool, kMaxSubBlock> takes {};
    std::array<float, 2> held {};
    SineLfo lfo;
    float holdPhase = 0.0f;
    double sampleRate = 44100.0;
    int preparedChannels = 0;
    bool settledIdle = false;
};
