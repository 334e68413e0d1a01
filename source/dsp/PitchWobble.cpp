#include "dsp/PitchWobble.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The shortest delay used: enough history for the interpolator's four
    // neighbouring samples.
    constexpr float kBaseDelay = 2.0f;
}

void PitchWobble::prepare (const juce::dsp::ProcessSpec& setup)
{
    settledIdle = false;
    sampleRate = setup.sampleRate;

    lfo.setSampleRate (sampleRate);
    lfo.setRate (0.8);
    lfo.resetPhase();

    line.prepare ((int) setup.numChannels, (int) std::ceil (0.15 * sampleRate) + 8);
    idleTails.assign (setup.numChannels, {});
    idleChannels = 0;
    idleSamples = 0;

    depth.reset (sampleRate, 0.1);
    depth.setCurrentAndTargetValue (0.0f);
    randomness.reset (sampleRate, 0.3);
    randomness.setCurrentAndTargetValue (0.0f);
    noise.prepare (sampleRate, 12345);
}

void PitchWobble::setTargets (float depthMs, float rateHz, float newRandomness) noexcept
{
    settledIdle = false;
    depth.setTargetValue (std::min (depthMs, kDeepestMs));
    lfo.setRate (rateHz);
    randomness.setTargetValue (newRandomness);
}

void PitchWobble::processUnlessIdle (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
    {
        // Only the history a wake-up reads: the signal passes untouched and
        // nothing else moves.
        settledIdle = true;
        keepIdleTail (block);
        return;
    }

    const int channels = std::min (block.getNumChannels(), line.getNumChannels());
    const int numSamples = block.getNumSamples();
    if (idleSamples > 0)
        recordIdleTail();

    for (int start = 0; start < numSamples; start += kMaxSubBlock)
        processRun (block, start, std::min (kMaxSubBlock, numSamples - start), channels);
}

// The line as recording every idle block's last samples would have left it:
// moved on by every sample, holding the last ones. Slots further back hold
// older samples than recording would have left there; no read reaches them.
void PitchWobble::recordIdleTail() noexcept
{
    const int kept = (int) std::min<juce::int64> (idleSamples, kIdleHistory);
    const int ringLength = line.getMaximumDelay() + 1;
    line.advanceRun ((int) ((idleSamples - kept) % ringLength));
    for (int ch = 0; ch < idleChannels; ++ch)
        line.writeRun (ch, idleTails[(size_t) ch].data() + (kIdleHistory - kept), kept);
    line.advanceRun (kept);
    idleSamples = 0;
}

void PitchWobble::processRun (juce::AudioBuffer<float>& block, int start, int len, int channels) noexcept
{
    noise.setRate (juce::jlimit (0.01, 200.0, 3.0 * lfo.getRate()));

    const int maximumDelay = line.getMaximumDelay();
    // The modulators' values of the run first: their sines vectorise as a
    // loop of their own.
    float sines[kMaxSubBlock], noises[kMaxSubBlock];
    lfo.fill (sines, len);
    noise.fill (noises, len);
    for (int i = 0; i < len; ++i)
    {
        const float d = depth.getNextValue();
        const float m = randomness.getNextValue();
        const float s = sines[i];
        const float r = noises[i];
        const float mod = (1.0f - m) * s + m * r;
        delays[(size_t) i] = (float) (kBaseDelay + (1.0f + mod) * d * 0.001 * sampleRate);
    }

    // The read weights of every sample, as LagrangeTap::forDelay works them
    // out, with the whole-sample step taken by arithmetic instead of a branch
    // and the weights in arrays of their own, so that the loop vectorises.
    const float longest = (float) maximumDelay;
    for (int i = 0; i < len; ++i)
    {
        const float delay = juce::jlimit (0.0f, longest, delays[(size_t) i]);
        const int whole = (int) delay;
        const int back = whole >= 1 ? 1 : 0;
        const float fraction = (delay - (float) whole) + (float) back;
        const float d1 = fraction - 1.f;
        const float d2 = fraction - 2.f;
        const float d3 = fraction - 3.f;
        tapOffsets[(size_t) i] = whole - back;
        tapWeights[0][(size_t) i] = -d1 * d2 * d3 / 6.f;
        tapWeights[1][(size_t) i] = d2 * d3 * 0.5f;
        tapWeights[2][(size_t) i] = -d1 * d3 * 0.5f;
        tapWeights[3][(size_t) i] = d1 * d2 / 6.f;
        tapFractions[(size_t) i] = fraction;
    }

    // Write and read sample by sample: a read may reach the sample just written.
    auto* const* data = block.getArrayOfWritePointers();
    for (int i = 0; i < len; ++i)
    {
        line.advance();
        const int offset = tapOffsets[(size_t) i];
        const float fraction = tapFractions[(size_t) i], c1 = tapWeights[0][(size_t) i], c2 = tapWeights[1][(size_t) i],
                    c3 = tapWeights[2][(size_t) i], c4 = tapWeights[3][(size_t) i];
        for (int ch = 0; ch < channels; ++ch)
        {
            float& sample = data[ch][start + i];
            line.write (ch, sample);
            // LagrangeTap::read's arithmetic.
            const float* s = line.from (ch, offset);
            sample = s[0] * c1 + fraction * (s[1] * c2 + s[2] * c3 + s[3] * c4);
        }
    }
}
