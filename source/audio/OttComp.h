#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Three-band upward and downward compressor: splits at 140 Hz and 2800 Hz and
// pulls each band toward its own threshold, with stereo-linked detection.
// Works on channels 0 and 1 only.
class OttComp
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setAmount (float amount) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    bool isIdle() const noexcept { return ! amount.isSmoothing() && amount.getTargetValue() < 0.001f; }

    // The gain in dB for a band at levelDb with the given threshold and
    // strength a (0.75 x amount): boosts fade in between -75 and -50 dB,
    // cuts stop at 18 dB and boosts at 24 dB.
    static float bandGainDb (float levelDb, float thresholdDb, float a) noexcept;

    static constexpr std::array<float, 3> thresholds { -14.0f, -16.0f, -22.0f };

    const std::array<float, 3>& getEnvelopes() const noexcept { return envelopes; }

private:
    juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAlign;
    LinearRamp amount;
    std::array<float, 3> envelopes {};
    double sampleRate = 44100.0;
    int preparedChannels = 0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
};
