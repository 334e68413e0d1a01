#include "dsp/ColdFx.h"

#include <algorithm>
#include <cmath>

TptLowPass TptLowPass::forCutoff (float cutoffHz, double sampleRate) noexcept
{
    TptLowPass f;
    const float r2 = resonanceTerm();
    f.g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    f.h = (float) (1.0 / (1.0 + r2 * f.g + f.g * f.g));
    return f;
}

void ColdFx::prepare (const juce::dsp::ProcessSpec& setup)
{
    settledIdle = false;
    sampleRate = setup.sampleRate;
    preparedChannels = (int) setup.numChannels;
    lfo.setSampleRate (sampleRate);
    lfo.setRate (4.0);
    lfo.resetPhase();
    noise.prepare (sampleRate, 4242);

    depth.reset (sampleRate, 0.1);
    depth.setCurrentAndTargetValue (0.0f);
    hold.reset (sampleRate, 0.1);
    hold.setCurrentAndTargetValue (1.0f);
    bits.reset (sampleRate, 0.1);
    bits.setCurrentAndTargetValue (16.0f);
    cutoff.reset (sampleRate, 0.15);
    cutoff.setCurrentAndTargetValue (20000.0f);

    filterStates = {};
    lastFilterCutoff = -1.0f;
    lastBits = -1.0f;

    holdPhase = 0.0f;
    held = {};
}

void ColdFx::setTargets (float newDepth, float rateHz, float newBits, float newHold, float cutoffHz) noexcept
{
    settledIdle = false;
    depth.setTargetValue (newDepth);
    lfo.setRate (rateHz);
    bits.setTargetValue (newBits);
    hold.setTargetValue (newHold);
    cutoff.setTargetValue (cutoffHz);
}

bool ColdFx::isIdle() const noexcept
{
    return ! depth.isSmoothing() && ! hold.isSmoothing() && ! bits.isSmoothing() && ! cutoff.isSmoothing()
           && depth.getTargetValue() < 0.001f && hold.getTargetValue() < 1.001f
           && bits.getTargetValue() > 15.9f && cutoff.getTargetValue() > 19000.0f;
}

float ColdFx::quantise (float x, float stepsPerUnit) noexcept
{
    // std::round takes halves away from zero.
    return std::round (x * stepsPerUnit) / stepsPerUnit;
}

float ColdFx::stepsForBits (float b) noexcept
{
    // Past 24 bits a float has nothing left to round; the cap also keeps the
    // scaled sample far from overflow.
    return std::exp2 (juce::jlimit (1.0f, 24.0f, b - 1.0f));
}

void ColdFx::processUnlessIdle (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
    {
        settledIdle = true;
        return;
    }

    for (int start = 0; start < block.getNumSamples(); start += kMaxSubBlock)
        processRun (block, start, std::min (kMaxSubBlock, block.getNumSamples() - start));
}

void ColdFx::processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept
{
    noise.setRate (juce::jlimit (0.01, 200.0, 0.7 * lfo.getRate()));
    const float highestCutoff = (float) (0.45 * sampleRate);
    // The modulators' values of the run first: their sines vectorise as a
    // loop of their own.
    float sines[kMaxSubBlock], noises[kMaxSubBlock];
    lfo.fill (sines, len);
    noise.fill (noises, len);

    // A hold that stands still adds the same step every sample: divided out
    // once for the run rather than once a sample.
    const bool holdMoves = hold.isSmoothing();
    const float heldStep = 1.0f / std::max (1.0f, hold.getTargetValue());

    for (int i = 0; i < len; ++i)
    {
        const float d = depth.getNextValue();
        const float b = bits.getNextValue();

        const float s = sines[i];
        const float r = noises[i];
        gains[(size_t) i] = 1.0f - d * (0.5f - 0.5f * (0.7f * s + 0.3f * r));

        holdPhase += holdMoves ? 1.0f / std::max (1.0f, hold.getNextValue()) : heldStep;
        takes[(size_t) i] = holdPhase >= 1.0f;
        while (holdPhase >= 1.0f)
            holdPhase -= 1.0f;

        // The power changes only while the bit depth moves.
        if (b != lastBits)
        {
            lastBits = b;
            lastLevel = stepsForBits (b);
        }
        levels[(size_t) i] = lastLevel;
        cutoffs[(size_t) i] = std::min (cutoff.getNextValue(), highestCutoff);

        // The tangent changes only while the cutoff moves; both channels
        // share the result.
        if (cutoffs[(size_t) i] != lastFilterCutoff)
        {
            lastFilterCutoff = cutoffs[(size_t) i];
            lastFilter = TptLowPass::forCutoff (lastFilterCutoff, sampleRate);
        }
        filters[(size_t) i] = lastFilter;
    }

    const int channels = std::min ({ 2, block.getNumChannels(), preparedChannels });
    if (channels == 2)
    {
        // Both channels side by side: their filters are independent chains
        // of arithmetic that the processor can overlap.
        float* left = block.getWritePointer (0, start);
        float* right = block.getWritePointer (1, start);
        auto leftState = filterStates[0], rightState = filterStates[1];
        float leftValue = held[0], rightValue = held[1];
        for (int i = 0; i < len; ++i)
        {
            if (takes[(size_t) i])
            {
                leftValue = quantise (left[i], levels[(size_t) i]);
                rightValue = quantise (right[i], levels[(size_t) i]);
            }
            const auto& filter = filters[(size_t) i];
            left[i] = filter.process (leftState, gains[(size_t) i] * leftValue);
            right[i] = filter.process (rightState, gains[(size_t) i] * rightValue);
        }
        filterStates = { leftState, rightState };
        held = { leftValue, rightValue };
    }
    else if (channels == 1)
    {
        float* data = block.getWritePointer (0, start);
        auto state = filterStates[0];
        float value = held[0];
        for (int i = 0; i < len; ++i)
        {
            if (takes[(size_t) i])
                value = quantise (data[i], levels[(size_t) i]);
            data[i] = filters[(size_t) i].process (state, gains[(size_t) i] * value);
        }
        filterStates[0] = state;
        held[0] = value;
    }
}
