#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Wind pushing the sound around: the gain dips at the start of each gust cycle
// and recovers along a curve, with random strength and depth, or in step with
// the host's tempo and beat when it gives them. Applies to every channel.
class GustGate
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    // tempoBpm is 0 when the host gives no usable tempo.
    void setTargets (float amount, float rateHz, float gustiness, float recovery, double tempoBpm) noexcept;
    // Host position in quarter notes at the next sub-block's start, negative when none.
    void setPosition (double quarterNotes) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        // Once idle, the gate stays so until a setter moves its amount, so a
        // known idle costs one test.
        if (! settledIdle)
            processUnlessIdle (block);
    }

    bool isIdle() const noexcept { return ! amount.isSmoothing() && amount.getTargetValue() < 0.001f; }

    // Beats per gust cycle (4, 2, 1, 0.5 or 0.25) whose cycle rate at tempoBpm
    // lies closest to rateHz in log-frequency. A stored division (0 = none)
    // only gives way to a choice that is better by more than 0.15.
    static double chooseDivision (double rateHz, double tempoBpm, double storedDivision) noexcept;

    float getPhase() const noexcept { return phase; }
    float getGain() const noexcept { return gain; }
    double getDivision() const noexcept { return division; }
    float getDepth() const noexcept { return depth; }

private:
    void processUnlessIdle (juce::AudioBuffer<float>& block) noexcept;
    void processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept;

    LinearRamp amount;
    juce::Random rng;
    std::array<float, kMaxSubBlock> gains {};
    double sampleRate = 44100.0;
    float rate = 2.0f;
    float gustiness = 0.0f;
    float recovery = 0.8f;
    float phase = 0.0f;
    float gain = 1.0f;
    float dropCoefficient = 0.1f;
    float strength = 1.0f;
    float depth = 1.0f;
    double tempo = 0.0;
    double position = -1.0;
    double division = 0.0;
    bool settledIdle = false;
};
