#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class RainEcho
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    // delaySamples arrives already converted and at least 2.
    void setTargets (float delaySamples, float feedback, float wet, float cutoffHz, float modulationMs) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
