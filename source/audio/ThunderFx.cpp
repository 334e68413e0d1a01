/*
 * All three methods have empty bodies, so process leaves audio unchanged.
 */
#include "ThunderFx.h"

void ThunderFx::prepare (const juce::dsp::ProcessSpec&) {}
void ThunderFx::setTargets (float, float, float, float) noexcept {}
void ThunderFx::process (juce::AudioBuffer<float>&) noexcept {}
