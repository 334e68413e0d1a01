/*
 * Declares the pitch wobble's interface: prepare comes first, then setTargets and process as audio
 * runs.
 */
#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class PitchWobble
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setTargets (float depthMs, float rateHz, float randomness) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
