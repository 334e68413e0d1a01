/*
 * The three methods defined here are empty, so process changes nothing.
 */
#include "ToneEq.h"

void ToneEq::prepare (const juce::dsp::ProcessSpec&) {}
void ToneEq::setTargets (float, float, float) noexcept {}
void ToneEq::process (juce::AudioBuffer<float>&) noexcept {}
