/*
 * Supplies prepare, setTargets and process with empty bodies, so audio passes unchanged.
 */
#include "ColdFx.h"

void ColdFx::prepare (const juce::dsp::ProcessSpec&) {}
void ColdFx::setTargets (float, float, float, float, float) noexcept {}
void ColdFx::process (juce::AudioBuffer<float>&) noexcept {}
