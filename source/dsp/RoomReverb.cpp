#include "dsp/RoomReverb.h"

#include "dsp/Quad.h"

#include <algorithm>

namespace
{
    constexpr int kCombTunings[RoomReverb::kCombs] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44100 Hz
    constexpr int kAllPassTunings[RoomReverb::kAllPasses] { 556, 441, 341, 225 };
    constexpr int kStereoSpread = 23;
    constexpr float kWetScale = 3.0f, kDryScale = 2.0f;
    constexpr float kRoomScale = 0.28f, kRoomOffset = 0.7f, kDampScale = 0.4f;

    bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
}

void RoomReverb::Delay::setSize (int size)
{
    buffer.assign ((size_t) std::max (1, size), 0.0f);
    index = 0;
}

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
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;
    parameters = p;

    if (isFrozen (p.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (p.damping * kDampScale);
        feedback.setTargetValue (p.roomSize * kRoomScale + kRoomOffset);
    }
    controlsMove = true;
}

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
    controlsMove = damping.isSmoothing() || feedback.isSmoothing();
    if (! controlsMove)
        return;
    for (int i = 0; i < len; ++i)
    {
        damps[(size_t) i] = damping.getNextValue();
        feedbacks[(size_t) i] = feedback.getNextValue();
    }
}

// The eight combs of each channel as four-lane vectors, every comb of every
// channel in one loop: each comb's damping filter is a chain of dependent
// arithmetic, and four vectors of them side by side keep the processor busy.
// The run goes in pieces that end where some comb's position wraps; within a
// piece each comb's slots follow one another, so four samples of four combs
// are read at once, turned so that each vector holds one sample of the four
// combs, stepped, turned back and written where they were read (a comb reads
// a slot just before it writes it, and no piece is longer than a comb). The
// comb outputs are summed in the order juce::Reverb sums them.
void RoomReverb::runCombs (const float* input, float* const* outputs, int channels, int len) noexcept
{
    for (int done = 0; done < len;)
    {
        int piece = len - done;
        for (int ch = 0; ch < channels; ++ch)
            for (const auto& comb : combs[(size_t) ch])
                piece = std::min (piece, (int) comb.buffer.size() - comb.index);
        // A piece that a wrap cuts short ends on a whole number of steps of
        // four; the few samples up to the wrap then go one at a time.
        if (piece < len - done && piece >= 4)
            piece -= piece % 4;
        runCombPiece (input + done, outputs, channels, done, piece);
        done += piece;
    }
}

void RoomReverb::runCombPiece (const float* input, float* const* outputs, int channels, int from, int len) noexcept
{
    constexpr int kGroups = kCombs / 4;
    float* slots[2][kCombs] {};
    Quad lasts[2][kGroups];
    for (int ch = 0; ch < channels; ++ch)
    {
        for (int k = 0; k < kCombs; ++k)
        {
            auto& comb = combs[(size_t) ch][(size_t) k];
            slots[ch][k] = comb.buffer.data() + comb.index;
        }
        for (int g = 0; g < kGroups; ++g)
        {
            const float lanes[4] { combs[(size_t) ch][(size_t) (4 * g)].last, combs[(size_t) ch][(size_t) (4 * g + 1)].last,
                                   combs[(size_t) ch][(size_t) (4 * g + 2)].last, combs[(size_t) ch][(size_t) (4 * g + 3)].last };
            lasts[ch][g] = Quad::load (lanes);
        }
    }

    const float steadyDampValue = damping.getCurrentValue();
    const Quad steadyDamp = Quad::broadcast (steadyDampValue), steadyKeep = Quad::broadcast (1.0f - steadyDampValue),
               steadyFeedback = Quad::broadcast (feedback.getCurrentValue());

    // One sample of the four combs of a group: their damping filters, and
    // the value each writes back.
    struct Controls
    {
        Quad damp, keep, feedback, input;
    };
    const auto controlsAt = [&] (int i) -> Controls {
        const auto at = (size_t) (from + i);
        if (! controlsMove)
            return { steadyDamp, steadyKeep, steadyFeedback, Quad::broadcast (input[i]) };
        return { Quad::broadcast (damps[at]), Quad::broadcast (1.0f - damps[at]), Quad::broadcast (feedbacks[at]),
                 Quad::broadcast (input[i]) };
    };
    const auto step = [] (Quad& last, Quad out, const Controls& c) {
        last = out * c.keep + last * c.damp;
        return c.input + last * c.feedback;
    };

    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const Controls controls[4] { controlsAt (i), controlsAt (i + 1), controlsAt (i + 2), controlsAt (i + 3) };
        for (int ch = 0; ch < channels; ++ch)
        {
            Quad sum = Quad::zero();
            for (int g = 0; g < kGroups; ++g)
            {
                float* const* slot = slots[ch] + 4 * g;
                // Rows: four samples of each comb.
                Quad r0 = Quad::load (slot[0] + i), r1 = Quad::load (slot[1] + i), r2 = Quad::load (slot[2] + i),
                     r3 = Quad::load (slot[3] + i);
                sum = (((sum + r0) + r1) + r2) + r3;
                Quad::transpose (r0, r1, r2, r3);
                r0 = step (lasts[ch][g], r0, controls[0]);
                r1 = step (lasts[ch][g], r1, controls[1]);
                r2 = step (lasts[ch][g], r2, controls[2]);
                r3 = step (lasts[ch][g], r3, controls[3]);
                Quad::transpose (r0, r1, r2, r3);
                r0.store (slot[0] + i);
                r1.store (slot[1] + i);
                r2.store (slot[2] + i);
                r3.store (slot[3] + i);
            }
            sum.store (outputs[ch] + from + i);
        }
    }

    // The last few samples one at a time.
    for (; i < len; ++i)
    {
        const auto controls = controlsAt (i);
        for (int ch = 0; ch < channels; ++ch)
        {
            float sum = 0.0f;
            for (int g = 0; g < kGroups; ++g)
            {
                float* const* slot = slots[ch] + 4 * g;
                const float outs[4] { slot[0][i], slot[1][i], slot[2][i], slot[3][i] };
                float written[4];
                step (lasts[ch][g], Quad::load (outs), controls).store (written);
                for (int k = 0; k < 4; ++k)
                {
                    slot[k][i] = written[k];
                    sum += outs[k];
                }
            }
            outputs[ch][from + i] = sum;
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        for (int g = 0; g < kGroups; ++g)
        {
            float lanes[4];
            lasts[ch][g].store (lanes);
            for (int k = 0; k < 4; ++k)
            {
                auto& comb = combs[(size_t) ch][(size_t) (4 * g + k)];
                comb.last = lanes[k];
                comb.index += len;
                if (comb.index == (int) comb.buffer.size())
                    comb.index = 0;
            }
        }
    }
}

void RoomReverb::runAllPasses (int channel, float* samples, int len) noexcept
{
    for (auto& allPass : allPasses[(size_t) channel])
    {
        // In pieces that end where the position wraps: within one, each slot
        // is read and written once, four at a time.
        float* buffer = allPass.buffer.data();
        const int size = (int) allPass.buffer.size();
        int index = allPass.index;
        for (int done = 0; done < len;)
        {
            const int piece = std::min (len - done, size - index);
            float* slot = buffer + index;
            float* s = samples + done;
            int i = 0;
            for (; i + 4 <= piece; i += 4)
            {
                const Quad input = Quad::load (s + i), buffered = Quad::load (slot + i);
                (input + buffered * Quad::broadcast (0.5f)).store (slot + i);
                (buffered - input).store (s + i);
            }
            for (; i < piece; ++i)
            {
                const float input = s[i];
                const float buffered = slot[i];
                slot[i] = input + buffered * 0.5f;
                s[i] = buffered - input;
            }
            done += piece;
            index += piece;
            if (index == size)
                index = 0;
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
        runControls (len);

        float* const outputs[2] { wets[0].data(), wets[1].data() };
        runCombs (inputs.data(), outputs, 2, len);
        for (int ch = 0; ch < 2; ++ch)
            runAllPasses (ch, wets[(size_t) ch].data(), len);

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

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, numSamples - start);
        float* s = samples + start;

        for (int i = 0; i < len; ++i)
            inputs[(size_t) i] = s[i] * gain;
        runControls (len);
        float* const outputs[1] { wets[0].data() };
        runCombs (inputs.data(), outputs, 1, len);
        runAllPasses (0, wets[0].data(), len);

        for (int i = 0; i < len; ++i)
        {
            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            s[i] = wets[0][(size_t) i] * wet1 + s[i] * dry;
        }
    }
}
