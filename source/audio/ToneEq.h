#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class ToneEq
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    // lowPassHz arrives already limited to 200..20000.
    void setTargets (float lowShelfDb, float highShelfDb, float lowPassHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
