/*
 * The four calls ignore their arguments and leave the block as it came.
 */
#include "GustGate.h"

void GustGate::prepare (const juce::dsp::ProcessSpec&) {}
void GustGate::setTargets (float, float, float, float, double) noexcept {}
void GustGate::setPosition (double) noexcept {}
void GustGate::process (juce::AudioBuffer<float>&) noexcept {}
