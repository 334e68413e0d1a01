#include "PitchWobble.h"

void PitchWobble::prepare (const juce::dsp::ProcessSpec&) {}
void PitchWobble::setTargets (float, float, float) noexcept {}
void PitchWobble::process (juce::AudioBuffer<float>&) noexcept {}
