/*
 * Declares a unit with a prepare step and two noexcept calls, setTargets and process.
 */
#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class ThunderFx
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setTargets (float amount, float rate, float level, float attackStep) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
