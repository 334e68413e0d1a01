/*
 * Computes a reverb in place: the input feeds eight parallel combs per channel, whose sum passes
 * through four all-passes in series and is mixed with the dry signal. setParameters turns the
 * juce::Reverb settings into ramp targets, and setSampleRate sizes and silences the delays. Each
 * run of at most kMaxSubBlock samples calls runControls before runCombs, because controlsMove
 * tells the combs whether to read per-sample arrays or constants. The delay contents and positions
 * carry over from run to run.
 */
#include "audio/units/RoomReverb.h"

#include <algorithm>

namespace
{
    constexpr int kCombTunings[RoomReverb::kCombs] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    constexpr int kAllPassTunings[RoomReverb::kAllPasses] { 556, 441, 341, 225 };
    // Extra samples, at 44100 Hz, on each delay of the second channel, so that the same input
    // gives two different tails.
    constexpr int kStereoSpread = 23;
    constexpr float kWetScale = 3.0f, kDryScale = 2.0f;
    constexpr float kRoomScale = 0.28f, kRoomOffset = 0.7f, kDampScale = 0.4f;

    bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
}

// At least one sample is kept so that index 0 exists, and the index restarts because the old one
// could lie past a shorter buffer.
void RoomReverb::Delay::setSize (int size)
{
    buffer.assign ((size_t) std::max (1, size), 0.0f);
    index = 0;
}

// The parameters come first so that the ramps already have their targets when setSampleRate resets
// them, and start there instead of gliding.
RoomReverb::RoomReverb()
{
    setParameters (juce::Reverb::Parameters());
    setSampleRate (44100.0);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    const int rate = (int) sampleRate;
    for (int ch = 0; ch < 2; ++ch)
    {
        const int spread = ch == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < kCombs; ++i)
        {
            // The integer division rounds down: at 48000 Hz the first comb has 48000 * 1116 /
            // 44100 = 1214 samples on the left and 48000 * 1139 / 44100 = 1239 on the right.
            combs[(size_t) ch][(size_t) i].setSize ((rate * (kCombTunings[i] + spread)) / 44100);
            combs[(size_t) ch][(size_t) i].last = 0.0f;
        }
        for (int i = 0; i < kAllPasses; ++i)
            allPasses[(size_t) ch][(size_t) i].setSize ((rate * (kAllPassTunings[i] + spread)) / 44100);
    }

    for (auto* ramp : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        ramp->reset (sampleRate, 0.01);
    controlsMove = true;
}

void RoomReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const float wet = p.wetLevel * kWetScale;
    dryGain.setTargetValue (p.dryLevel * kDryScale);
    // wetGain1 scales a channel's own reverb and wetGain2 the other channel's. A wet level of 0.33
    // gives wet = 0.99: width 1 makes the gains 0.99 and 0, width 0 makes both 0.495, so both
    // sides get the same reverb.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    // Frozen combs take no new input. This gain switches at once, without a ramp.
    gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;

    if (isFrozen (p.freezeMode))
    {
        // With damping 0 and feedback 1 each comb writes back exactly what it reads, so the tail
        // neither fades nor darkens once the ramps arrive.
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (p.damping * kDampScale);
        // Room sizes 0 to 1 map to 0.7 to 0.98, below one so that the tail dies away; 0.5 gives
        // 0.84.
        feedback.setTargetValue (p.roomSize * kRoomScale + kRoomOffset);
    }
    controlsMove = true;
}

// The positions stay where they are, since any place in a silent buffer is as good as another.
// Ramps and gains are untouched.
void RoomReverb::reset() noexcept
{
    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.last = 0.0f;
        }
    for (auto& channel : allPasses)
        for (auto& allPass : channel)
            std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
}

// The damping and feedback of each sample, while either still ramps; once
// both stand still the combs read the constants instead.
void RoomReverb::runControls (int len) noexcept
{
    // Decided once per run: if a ramp ends midway, the rest of the arrays hold its target, and the
    // next run uses the constants.
    controlsMove = damping.isSmoothing() || feedback.isSmoothing();
    if (! controlsMove)
        return;
    for (int i = 0; i < len; ++i)
    {
        damps[(size_t) i] = damping.getNextValue();
        feedbacks[(size_t) i] = feedback.getNextValue();
    }
}

// The eight combs of a channel, four at a time side by side: each comb's
// damping filter is a loop of dependent arithmetic, and four of them next to
// each other keep the processor busy. The comb outputs are summed in the
// order juce::Reverb sums them.
void RoomReverb::runCombs (int channel, const float* input, float* output, int len) noexcept
{
    auto& bank = combs[(size_t) channel];
    // The combs add to the output, so it must start at zero; the second group of four continues
    // the sum of the first.
    std::fill (output, output + len, 0.0f);

    // Steps by four and always takes four, so kCombs must stay a multiple of four.
    for (int first = 0; first < kCombs; first += 4)
    {
        float* buffers[4];
        int sizes[4], indices[4];
        float lasts[4];
        for (int k = 0; k < 4; ++k)
        {
            auto& comb = bank[(size_t) (first + k)];
            buffers[k] = comb.buffer.data();
            sizes[k] = (int) comb.buffer.size();
            indices[k] = comb.index;
            lasts[k] = comb.last;
        }

        if (controlsMove)
        {
            for (int i = 0; i < len; ++i)
            {
                const float damp = damps[(size_t) i], keep = 1.0f - damp, fb = feedbacks[(size_t) i];
                float sum = output[i];
                for (int k = 0; k < 4; ++k)
                {
                    // Reading before writing the same slot makes the delay exactly the buffer's
                    // length. With damp 0.2, fb 0.84, out 1 and a last value of 0.5, the filter
                    // gives 0.8 + 0.1 = 0.9 and input + 0.756 is stored. The sum takes the
                    // unfiltered out.
                    const float out = buffers[k][indices[k]];
                    lasts[k] = out * keep + lasts[k] * damp;
                    buffers[k][indices[k]] = input[i] + lasts[k] * fb;
                    if (++indices[k] == sizes[k])
                        indices[k] = 0;
                    sum += out;
                }
                output[i] = sum;
            }
        }
        else
        {
            const float damp = damping.getCurrentValue(), keep = 1.0f - damp, fb = feedback.getCurrentValue();
            for (int i = 0; i < len; ++i)
            {
                float sum = output[i];
                for (int k = 0; k < 4; ++k)
                {
                    const float out = buffers[k][indices[k]];
                    lasts[k] = out * keep + lasts[k] * damp;
                    buffers[k][indices[k]] = input[i] + lasts[k] * fb;
                    if (++indices[k] == sizes[k])
                        indices[k] = 0;
                    sum += out;
                }
                output[i] = sum;
            }
        }

        // The loops worked on local copies; without this the next run would start again from the
        // old positions and filter memories.
        for (int k = 0; k < 4; ++k)
        {
            auto& comb = bank[(size_t) (first + k)];
            comb.index = indices[k];
            comb.last = lasts[k];
        }
    }
}

// Each all-pass works through the whole run in place before the next one reads it. An input of 1
// with 0.4 buffered stores 1.2 and puts out -0.6.
void RoomReverb::runAllPasses (int channel, float* samples, int len) noexcept
{
    for (auto& allPass : allPasses[(size_t) channel])
    {
        float* buffer = allPass.buffer.data();
        const int size = (int) allPass.buffer.size();
        int index = allPass.index;
        for (int i = 0; i < len; ++i)
        {
            const float input = samples[i];
            const float buffered = buffer[index];
            buffer[index] = input + buffered * 0.5f;
            if (++index == size)
                index = 0;
            samples[i] = buffered - input;
        }
        allPass.index = index;
    }
}

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, numSamples - start);
        float* l = left + start;
        float* r = right + start;

        for (int i = 0; i < len; ++i)
            inputs[(size_t) i] = (l[i] + r[i]) * gain;
        // Once per run, before both channels: a call for each channel would move the ramps twice
        // as fast and give the two sides different controls.
        runControls (len);

        for (int ch = 0; ch < 2; ++ch)
        {
            runCombs (ch, inputs.data(), wets[(size_t) ch].data(), len);
            runAllPasses (ch, wets[(size_t) ch].data(), len);
        }

        const auto& wetL = wets[0];
        const auto& wetR = wets[1];
        for (int i = 0; i < len; ++i)
        {
            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            const float wet2 = wetGain2.getNextValue();
            const float inL = l[i], inR = r[i];
            l[i] = wetL[(size_t) i] * wet1 + wetR[(size_t) i] * wet2 + inL * dry;
            r[i] = wetR[(size_t) i] * wet1 + wetL[(size_t) i] * wet2 + inR * dry;
        }
    }
}

// Uses only the first channel's delays; those of the second and the wetGain2 ramp stand still. The
// input is not doubled, so it drives the combs half as hard as two equal stereo channels would.
void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, numSamples - start);
        float* s = samples + start;

        for (int i = 0; i < len; ++i)
            inputs[(size_t) i] = s[i] * gain;
        runControls (len);
        runCombs (0, inputs.data(), wets[0].data(), len);
        runAllPasses (0, wets[0].data(), len);

        for (int i = 0; i < len; ++i)
        {
            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            s[i] = wets[0][(size_t) i] * wet1 + s[i] * dry;
        }
    }
}
