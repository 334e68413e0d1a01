/*
 * All three methods have empty bodies, so process leaves audio unchanged.
 */
#include "RainEcho.h"

void RainEcho::prepare (const juce::dsp::ProcessSpec&) {}
void RainEcho::setTargets (float, float, float, float, float) noexcept {}
void RainEcho::process (juce::AudioBuffer<float>&) noexcept {}
