#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// A modulated feedback delay whose repeats darken as rain and humidity rise.
// Channel 1 runs 1.37 times longer than channel 0; channels 2 and up are left
// alone. Always running: the line and the low-pass never stop.
//
// The line reads exactly as a juce::dsp::DelayLine with linear interpolation
// would, read before the current sample is written.
class RainEcho
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    // delaySamples arrives already converted and at least 2.
    void setTargets (float delaySamples, float feedback, float wet, float cutoffHz, float modulationMs) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    int getSize() const noexcept { return size; }

    static constexpr float kRightDelayFactor = 1.37f;

private:
    void processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept;
    // A run's low-pass coefficients, feedbacks and wet levels: one of each
    // per sample while they move, or one for the whole run while they hold.
    struct MovingControls
    {
        const float *coefficients, *feedbacks, *wets;
        float coefficient (int i) const noexcept { return coefficients[i]; }
        float feedback (int i) const noexcept { return feedbacks[i]; }
        float wet (int i) const noexcept { return wets[i]; }
        Quad fourWets (int i) const noexcept { return Quad::load (wets + i); }
    };
    struct SteadyControls
    {
        float coefficientValue, feedbackValue, wetValue;
        float coefficient (int) const noexcept { return coefficientValue; }
        float feedback (int) const noexcept { return feedbackValue; }
        float wet (int) const noexcept { return wetValue; }
        Quad fourWets (int) const noexcept { return Quad::broadcast (wetValue); }
    };
    // Always inlined into its one caller: the chain ran measurably faster
    // than with a call per run.
    template <typename Controls>
    forcedinline void processEchoes (float* const* data, int start, int len, int channels, const Controls& controls) noexcept;
    float coefficientFor (float cutoffHz) noexcept;

    DelayRing line;
    LinearRamp delay, feedback, wet, cutoff, modulation;
    SmoothNoise noise;
    std::array<float, 2> lows {};
    std::array<float, kMaxSubBlock> delays {}, feedbacks {}, wets {}, coefficients {};
    // Per channel: the read weights, the echoes read and what goes back
    // into the line, for each sample of a run.
    std::array<std::array<LinearTap, kMaxSubBlock>, 2> taps {};
    std::array<std::array<float, kMaxSubBlock>, 2> echoes {}, fedBack {};
    double sampleRate = 44100.0;
    int size = 4;
    float lastCutoff = -1.0f, lastCoefficient = 0.0f;
};
