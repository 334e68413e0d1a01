#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class OttComp
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setAmount (float amount) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
