#include "dsp/RainEcho.h"

#include <algorithm>
#include <cmath>

void RainEcho::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    size = (int) std::ceil (1.2 * sampleRate) + 4;
    line.prepare ((int) setup.numChannels, size);
    lows = {};

    const auto resetRamp = [this] (LinearRamp& ramp, double seconds, float start) {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (start);
    };
    resetRamp (delay, 0.25, (float) (0.38 * sampleRate));
    resetRamp (feedback, 0.1, 0.3f);
    resetRamp (wet, 0.1, 0.1f);
    resetRamp (cutoff, 0.2, 14000.0f);
    resetRamp (modulation, 0.2, 0.0f);

    noise.prepare (sampleRate, 9876);
    noise.setRate (2.0);
    lastCutoff = -1.0f;
}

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

// The feedback low-pass's coefficient for a cutoff; the exponential is worked
// out again only when the cutoff moves.
float RainEcho::coefficientFor (float cutoffHz) noexcept
{
    if (cutoffHz != lastCutoff)
    {
        lastCutoff = cutoffHz;
        lastCoefficient = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoffHz / sampleRate));
    }
    return lastCoefficient;
}

void RainEcho::processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept
{
    const bool steady = ! delay.isSmoothing() && ! feedback.isSmoothing() && ! wet.isSmoothing()
                        && ! cutoff.isSmoothing() && ! modulation.isSmoothing() && modulation.getTargetValue() == 0.0f;

    const float longest = (float) (size - 3);
    const int maximumDelay = line.getMaximumDelay();
    const int channels = std::min ({ 2, block.getNumChannels(), line.getNumChannels() });
    auto* const* data = block.getArrayOfWritePointers();

    if (steady)
    {
        // Every control stands still and nothing modulates the delay (dry,
        // settled weather, the usual case): one set of read weights, feedback,
        // wet level and low-pass coefficient for the run. The noise moves on
        // as the full run moves it.
        noise.skipValues (len);
        const SteadyControls controls { coefficientFor (cutoff.getTargetValue()), feedback.getTargetValue(), wet.getTargetValue() };
        const float d = delay.getTargetValue();
        const LinearTap steadyTaps[2] { LinearTap::forDelay (juce::jlimit (2.0f, longest, d), maximumDelay),
                                        LinearTap::forDelay (juce::jlimit (2.0f, longest, d * kRightDelayFactor), maximumDelay) };
        if (std::min (steadyTaps[0].offset, channels > 1 ? steadyTaps[1].offset : steadyTaps[0].offset) >= len)
        {
            for (int ch = 0; ch < channels; ++ch)
                line.readRun (ch, steadyTaps[ch], len, echoes[(size_t) ch].data());
            processEchoes (data, start, len, channels, controls);
            return;
        }
        std::fill (coefficients.begin(), coefficients.begin() + len, controls.coefficientValue);
        std::fill (feedbacks.begin(), feedbacks.begin() + len, controls.feedbackValue);
        std::fill (wets.begin(), wets.begin() + len, controls.wetValue);
        std::fill (delays.begin(), delays.begin() + len, d);
    }
    else
    {
        // Rain holding its modulation steady: the noise's values for the
        // whole run at once (their cosines vectorise as a loop of their own).
        const bool steadyModulation = ! modulation.isSmoothing() && modulation.getTargetValue() != 0.0f;
        float noiseValues[kMaxSubBlock];
        if (steadyModulation)
            noise.fill (noiseValues, len);

        for (int i = 0; i < len; ++i)
        {
            const float d = delay.getNextValue();
            const double m = modulation.getNextValue() * 0.001 * sampleRate;
            if (steadyModulation)
            {
                delays[(size_t) i] = (float) (d + m * noiseValues[i]);
            }
            else if (m == 0.0)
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

            coefficients[(size_t) i] = coefficientFor (cutoff.getNextValue());
        }
    }

    // Read weights of every sample; when every read reaches back past the
    // run, the run goes in passes.
    int shortest = maximumDelay;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float factor = ch == 0 ? 1.0f : kRightDelayFactor;
        auto& channelTaps = taps[(size_t) ch];
        for (int i = 0; i < len; ++i)
        {
            channelTaps[(size_t) i] = LinearTap::forDelay (juce::jlimit (2.0f, longest, delays[(size_t) i] * factor), maximumDelay);
            shortest = std::min (shortest, channelTaps[(size_t) i].offset);
        }
    }
    if (shortest >= len)
    {
        for (int ch = 0; ch < channels; ++ch)
            line.readRunWithTaps (ch, taps[(size_t) ch].data(), len, echoes[(size_t) ch].data());
        processEchoes (data, start, len, channels, MovingControls { coefficients.data(), feedbacks.data(), wets.data() });
        return;
    }

    // A delay shorter than the run: a read may reach a sample written
    // within it, so sample by sample.
    for (int i = 0; i < len; ++i)
    {
        line.advance();
        for (int ch = 0; ch < channels; ++ch)
        {
            float& sample = data[ch][start + i];
            const float x = sample;
            const auto& tap = taps[(size_t) ch][(size_t) i];
            const float y = tap.read (line.from (ch, tap.offset));
            auto& low = lows[(size_t) ch];
            low += (y - low) * coefficients[(size_t) i];
            line.write (ch, x + feedbacks[(size_t) i] * low);
            sample = x + wets[(size_t) i] * y;
        }
    }
}

// The rest of a run in passes, once its echoes have been read: the feedback
// low-pass of both channels side by side (two chains of dependent steps that
// overlap), the line's input, the output, then the writes. The low-pass is
// written as a weighted sum, low (1 - c) + y c, rather than as low + (y - low)
// c: the same filter, but the step that waits on the previous one is a
// multiply and an add instead of a subtract, a multiply and an add.
template <typename Controls>
void RainEcho::processEchoes (float* const* data, int start, int len, int channels, const Controls& controls) noexcept
{
    float* const fed[2] { fedBack[0].data(), fedBack[1].data() };
    if (channels == 2)
    {
        float low0 = lows[0], low1 = lows[1];
        const float* y0 = echoes[0].data();
        const float* y1 = echoes[1].data();
        const float* x0 = data[0] + start;
        const float* x1 = data[1] + start;
        // Two samples a step: the low-pass after two samples is worked out
        // from the one before them directly, so the chain of steps that
        // wait on each other is half as long; the sample between comes off
        // that chain.
        int i = 0;
        for (; i + 2 <= len; i += 2)
        {
            const float c = controls.coefficient (i), keep = 1.0f - c;
            const float cNext = controls.coefficient (i + 1), keepNext = 1.0f - cNext;
            const float keepBoth = keep * keepNext;
            const float in0 = y0[i] * c, in1 = y1[i] * c;
            const float mid0 = low0 * keep + in0, mid1 = low1 * keep + in1;
            low0 = low0 * keepBoth + (in0 * keepNext + y0[i + 1] * cNext);
            low1 = low1 * keepBoth + (in1 * keepNext + y1[i + 1] * cNext);
            fed[0][i] = x0[i] + controls.feedback (i) * mid0;
            fed[1][i] = x1[i] + controls.feedback (i) * mid1;
            fed[0][i + 1] = x0[i + 1] + controls.feedback (i + 1) * low0;
            fed[1][i + 1] = x1[i + 1] + controls.feedback (i + 1) * low1;
        }
        for (; i < len; ++i)
        {
            const float c = controls.coefficient (i), keep = 1.0f - c;
            low0 = low0 * keep + y0[i] * c;
            low1 = low1 * keep + y1[i] * c;
            fed[0][i] = x0[i] + controls.feedback (i) * low0;
            fed[1][i] = x1[i] + controls.feedback (i) * low1;
        }
        lows[0] = low0;
        lows[1] = low1;
    }
    else
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float low = lows[(size_t) ch];
            const float* y = echoes[(size_t) ch].data();
            const float* x = data[ch] + start;
            for (int i = 0; i < len; ++i)
            {
                const float c = controls.coefficient (i);
                low = low * (1.0f - c) + y[i] * c;
                fed[ch][i] = x[i] + controls.feedback (i) * low;
            }
            lows[(size_t) ch] = low;
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = data[ch] + start;
        const float* y = echoes[(size_t) ch].data();
        // Four at a time by hand: the compiler's own version of this loop
        // checks and aligns more than a short run takes to add.
        int i = 0;
        for (; i + 4 <= len; i += 4)
            (Quad::load (x + i) + controls.fourWets (i) * Quad::load (y + i)).store (x + i);
        for (; i < len; ++i)
            x[i] = x[i] + controls.wet (i) * y[i];
        line.writeRun (ch, fed[ch], len);
    }
    line.advanceRun (len);
}
