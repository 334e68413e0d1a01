/*
 * Passes the signal through a delay whose length a sine and smooth noise modulate, which bends the
 * pitch. process cuts the block into runs of at most kMaxSubBlock samples; processRun first works
 * out one delay per sample, then applies the same delays to each channel so that they bend
 * together. While idle, the audio is left alone but still feeds the delay line.
 */
#include "PitchWobble.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The shortest delay used: enough history for the interpolator's
    // four neighbouring samples.
    constexpr float kBaseDelay = 2.0f;
}

void PitchWobble::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    lfo.setSampleRate (sampleRate);
    lfo.setRate (0.8);
    lfo.resetPhase();

    line.setMaximumDelayInSamples ((int) std::ceil (0.15 * sampleRate) + 8);
    line.prepare (spec);
    line.reset();

    depth.reset (sampleRate, 0.1);
    depth.setCurrentAndTargetValue (0.0f);
    randomness.reset (sampleRate, 0.3);
    randomness.setCurrentAndTargetValue (0.0f);
    // The fixed seed makes the noise repeat the same sequence after each prepare.
    noise.prepare (sampleRate, 12345);
}

void PitchWobble::setTargets (float depthMs, float rateHz, float newRandomness) noexcept
{
    depth.setTargetValue (depthMs);
    lfo.setRate (rateHz);
    randomness.setTargetValue (newRandomness);
}

void PitchWobble::process (juce::AudioBuffer<float>& block) noexcept
{
    const int channels = std::min (block.getNumChannels(), preparedChannels);
    const int numSamples = block.getNumSamples();

    if (isIdle())
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* data = block.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                // Each push needs its pop, which moves the read position along; the popped value
                // is dropped. This keeps the history current for when the wobble sets in.
                line.pushSample (ch, data[i]);
                line.popSample (ch, kBaseDelay);
            }
        }
        return;
    }

    for (int start = 0; start < numSamples; start += kMaxSubBlock)
        processRun (block, start, std::min (kMaxSubBlock, numSamples - start), channels);
}

void PitchWobble::processRun (juce::AudioBuffer<float>& block, int start, int len, int channels) noexcept
{
    noise.setRate (juce::jlimit (0.01, 200.0, 3.0 * lfo.getRate()));

    // The line can never be asked for more than it holds, whatever depth arrives.
    const float longestDelay = (float) line.getMaximumDelayInSamples();
    for (int i = 0; i < len; ++i)
    {
        const float d = depth.getNextValue();
        const float m = randomness.getNextValue();
        const float s = lfo.nextValue();
        const float r = noise.nextValue();
        const float mod = (1.0f - m) * s + m * r;
        // With m in 0..1, mod stays within -1..1, so the delay does not fall below kBaseDelay. At
        // 48 kHz and d = 2 ms it swings between 2 and 194 samples, centred on 98.
        delays[(size_t) i] = std::min (longestDelay, (float) (kBaseDelay + (1.0f + mod) * d * 0.001 * sampleRate));
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = block.getWritePointer (ch, start);
        for (int i = 0; i < len; ++i)
        {
            line.pushSample (ch, data[i]);
            data[i] = line.popSample (ch, delays[(size_t) i]);
        }
    }
}
