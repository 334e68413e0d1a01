#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The cold weather unit: sample hold, bit reduction, a shivering tremolo and a
// closing low-pass. Works on channels 0 and 1 only.
class ColdFx
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    // cutoffHz arrives already limited to 200..20000.
    void setTargets (float depth, float rateHz, float bits, float hold, float cutoffHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    // True when every control sits at its neutral value: process leaves the
    // signal and all state untouched.
    bool isIdle() const noexcept;

    // x quantised to the given number of steps per unit, halves rounded away
    // from zero.
    static float quantise (float x, float stepsPerUnit) noexcept;

private:
    void processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept;

    LinearRamp depth, hold, bits;
    MultiplicativeRamp cutoff;
    juce::dsp::StateVariableTPTFilter<float> filter;
    SmoothNoise noise;
    std::array<float, kMaxSubBlock> gains {}, levels {}, cutoffs {};
    std::array<bool, kMaxSubBlock> takes {};
    std::array<float, 2> held {};
    SineLfo lfo;
    float holdPhase = 0.0f;
    double sampleRate = 44100.0;
    int preparedChannels = 0;
};
