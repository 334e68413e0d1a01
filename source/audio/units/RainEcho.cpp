/*
 * Adds a filtered feedback echo to a block in place, the right channel on its own scaled delay.
 * setTargets only sets where the ramps head; process cuts the block into runs, and processRun
 * first works out each sample's controls, then runs the delay line. When nothing moves it hands
 * the run to processSteadyRun. Both paths share the line, the low-pass memories, the noise and the
 * cached coefficient, so they can alternate from run to run. prepare must come first, as it sizes
 * the line and sets the ramps.
 */
#include "audio/units/RainEcho.h"

#include <algorithm>
#include <cmath>

void RainEcho::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    // At 48000 Hz this is 57600 + 4 = 57604 samples; the reads are limited to size - 3, so 57601.
    size = (int) std::ceil (1.2 * sampleRate) + 4;
    line.prepare ((int) setup.numChannels, size);
    line.clear();
    lows = {};

    const auto resetRamp = [this] (LinearRamp& ramp, double seconds, float start) {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (start);
    };
    // Current and target are set together, so nothing glides after prepare. The delay ramp counts
    // samples: 0.38 s at 48000 Hz is 18240.
    resetRamp (delay, 0.25, (float) (0.38 * sampleRate));
    resetRamp (feedback, 0.1, 0.3f);
    resetRamp (wet, 0.1, 0.1f);
    resetRamp (cutoff, 0.2, 14000.0f);
    resetRamp (modulation, 0.2, 0.0f);

    noise.prepare (sampleRate, 9876);
    noise.setRate (2.0);
    // Differs from any real cutoff, so the first run works out the coefficient for the new sample
    // rate.
    lastCutoff = -1.0f;
}

// The delay comes in samples but the modulation in milliseconds. The delay is not limited here,
// only where the line is read.
void RainEcho::setTargets (float delaySamples, float newFeedback, float newWet, float cutoffHz, float modulationMs) noexcept
{
    delay.setTargetValue (delaySamples);
    // A loop gain of one or more would grow without bound; the weather never
    // asks for more than 0.92.
    feedback.setTargetValue (juce::jlimit (-0.99f, 0.99f, newFeedback));
    wet.setTargetValue (newWet);
    cutoff.setTargetValue (cutoffHz);
    modulation.setTargetValue (modulationMs);
}

void RainEcho::process (juce::AudioBuffer<float>& block) noexcept
{
    for (int start = 0; start < block.getNumSamples(); start += kMaxSubBlock)
        processRun (block, start, std::min (kMaxSubBlock, block.getNumSamples() - start));
}

void RainEcho::processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept
{
    // A settled modulation other than zero still needs the full run, since the noise shifts the
    // delay every sample.
    if (! delay.isSmoothing() && ! feedback.isSmoothing() && ! wet.isSmoothing() && ! cutoff.isSmoothing()
        && ! modulation.isSmoothing() && modulation.getTargetValue() == 0.0f)
    {
        processSteadyRun (block, start, len);
        return;
    }

    for (int i = 0; i < len; ++i)
    {
        const float d = delay.getNextValue();
        // Milliseconds to samples: 2 ms at 48000 Hz scales the noise by 96.
        const double m = modulation.getNextValue() * 0.001 * sampleRate;
        if (m == 0.0)
        {
            // Dry weather: no modulation, so the noise only moves on.
            noise.skipValue();
            delays[(size_t) i] = d;
        }
        else
        {
            delays[(size_t) i] = (float) (d + m * noise.nextValue());
        }
        feedbacks[(size_t) i] = feedback.getNextValue();
        wets[(size_t) i] = wet.getNextValue();

        // The exponential only changes while the cutoff moves.
        const float c = cutoff.getNextValue();
        if (c != lastCutoff)
        {
            lastCutoff = c;
            // One-pole coefficient: 14000 Hz at 48000 Hz gives 1 - exp(-1.83), about 0.84.
            lastCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * c / sampleRate));
        }
        coefficients[(size_t) i] = lastCoefficient;
    }

    const float longest = (float) (size - 3);
    const int maximumDelay = line.getMaximumDelay();
    // Channels past the second are left as they came in.
    const int channels = std::min ({ 2, block.getNumChannels(), line.getNumChannels() });
    auto* const* data = block.getArrayOfWritePointers();

    for (int i = 0; i < len; ++i)
    {
        line.advance();
        for (int ch = 0; ch < channels; ++ch)
        {
            float& sample = data[ch][start + i];
            const float x = sample;
            const float factor = ch == 0 ? 1.0f : kRightDelayFactor;
            const auto tap = LinearTap::forDelay (juce::jlimit (2.0f, longest, delays[(size_t) i] * factor), maximumDelay);
            const float y = tap.read (line.from (ch, tap.offset));
            auto& low = lows[(size_t) ch];
            // With a coefficient of 0.84, a step from 0 to 1 gives 0.84, then 0.9744.
            low += (y - low) * coefficients[(size_t) i];
            // The loop takes the filtered signal while the output takes y, so the first echo is
            // undamped and each repeat loses more treble.
            line.write (ch, x + feedbacks[(size_t) i] * low);
            sample = x + wets[(size_t) i] * y;
        }
    }
}

// Every control stands still and nothing modulates the delay (dry, settled
// weather, the usual case): the read weights, the feedback, the wet level and
// the low-pass coefficient are the same for the whole run, worked out once
// instead of per sample. The arithmetic per sample is that of the full run.
void RainEcho::processSteadyRun (juce::AudioBuffer<float>& block, int start, int len) noexcept
{
    // The noise moves on as the full run moves it.
    for (int i = 0; i < len; ++i)
        noise.skipValue();

    const float c = cutoff.getTargetValue();
    if (c != lastCutoff)
    {
        lastCutoff = c;
        lastCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * c / sampleRate));
    }
    const float coefficient = lastCoefficient;
    // No ramp is moving here, so the targets are also the current values.
    const float fb = feedback.getTargetValue();
    const float w = wet.getTargetValue();
    const float d = delay.getTargetValue();

    const float longest = (float) (size - 3);
    const int maximumDelay = line.getMaximumDelay();
    const int channels = std::min ({ 2, block.getNumChannels(), line.getNumChannels() });
    auto* const* data = block.getArrayOfWritePointers();
    const LinearTap taps[2] { LinearTap::forDelay (juce::jlimit (2.0f, longest, d), maximumDelay),
                              LinearTap::forDelay (juce::jlimit (2.0f, longest, d * kRightDelayFactor), maximumDelay) };

    for (int i = 0; i < len; ++i)
    {
        line.advance();
        for (int ch = 0; ch < channels; ++ch)
        {
            float& sample = data[ch][start + i];
            const float x = sample;
            const float y = taps[ch].read (line.from (ch, taps[ch].offset));
            auto& low = lows[(size_t) ch];
            low += (y - low) * coefficient;
            line.write (ch, x + fb * low);
            sample = x + w * y;
        }
    }
}
