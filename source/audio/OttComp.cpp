#include "OttComp.h"

void OttComp::prepare (const juce::dsp::ProcessSpec&) {}
void OttComp::setAmount (float) noexcept {}
void OttComp::process (juce::AudioBuffer<float>&) noexcept {}
