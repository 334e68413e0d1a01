#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class ColdFx
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    // cutoffHz arrives already limited to 200..20000.
    void setTargets (float depth, float rateHz, float bits, float hold, float cutoffHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
