#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

class GustGate
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    // tempoBpm is 0 when the host gives no usable tempo.
    void setTargets (float amount, float rateHz, float gustiness, float recovery, double tempoBpm) noexcept;
    // Host position in quarter notes at the next sub-block's start, negative when none.
    void setPosition (double quarterNotes) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;
};
