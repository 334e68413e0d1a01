#include "chain/WeatherChain.h"

#include "chain/UnitFeed.h"
#include "dsp/Quad.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Soft clip that leaves everything up to 0.85 alone and approaches full
    // scale above it.
    inline float softClip (float w) noexcept
    {
        const float a = std::abs (w);
        if (a <= 0.85f)
            return w;
        return std::copysign (0.85f + 0.15f * std::tanh ((a - 0.85f) / 0.15f), w);
    }

    // The output sample from the chain's and the dry one at mix m. Fully wet,
    // the dry sample plays no part: leaving it out keeps a NaN from upstream
    // (NaN times zero is NaN) out of the output. For finite input the result
    // is the same either way.
    inline float mixSample (float dry, float wet, float m) noexcept
    {
        return m >= 1.0f ? softClip (wet) : dry * (1.0f - m) + softClip (wet) * m;
    }

    // Another plug-in upstream may hand us NaN or infinity. The wet path
    // treats such samples as silence so that no filter or feedback state is
    // poisoned until the next prepare.
    void silenceNonFinite (juce::AudioBuffer<float>& view) noexcept
    {
        for (int ch = 0; ch < view.getNumChannels(); ++ch)
        {
            auto* data = view.getWritePointer (ch);
            // A select rather than a branch, so that the loop vectorises:
            // NaN fails the comparison too.
            for (int i = 0; i < view.getNumSamples(); ++i)
                data[i] = std::abs (data[i]) <= std::numeric_limits<float>::max() ? data[i] : 0.0f;
        }
    }
}

void WeatherChain::prepare (double newSampleRate, int numChannels, float mix)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) kMaxSubBlock, (juce::uint32) std::max (1, numChannels) };

#define STRATOLUME_STAGE_PREPARE(Type, member, feeding) member.prepare (spec);
    STRATOLUME_CHAIN_STAGES (STRATOLUME_STAGE_PREPARE)
#undef STRATOLUME_STAGE_PREPARE
    unitsFed = false;

    mixSmoother.reset (newSampleRate, 0.05);
    mixSmoother.setCurrentAndTargetValue (mix);
}

void WeatherChain::feed (const ModTargets& f, double tempo, bool repeatsLast) noexcept
{
    reverb.keepAlive (f);

    // In steady weather the targets repeat block after block, and the units
    // already hold them: their setters only store targets, so feeding the
    // same ones again would change nothing but cost time in small blocks.
    if (unitsFed && tempo == fedTempo && (repeatsLast || std::memcmp (&f, &fedTargets, sizeof (ModTargets)) == 0))
        return;
    unitsFed = true;
    fedTargets = f;
    fedTempo = tempo;

#define STRATOLUME_STAGE_FEED(Type, member, feeding) feeding;
    STRATOLUME_CHAIN_STAGES (STRATOLUME_STAGE_FEED)
#undef STRATOLUME_STAGE_FEED
}

void WeatherChain::process (juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& dry, double position) noexcept
{
    silenceNonFinite (view);

    gustGate.setPosition (position);

#define STRATOLUME_STAGE_PROCESS(Type, member, feeding) member.process (view);
    STRATOLUME_CHAIN_STAGES (STRATOLUME_STAGE_PROCESS)
#undef STRATOLUME_STAGE_PROCESS

    mix (view, dry);
}

void WeatherChain::mix (juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& dryBuffer) noexcept
{
    const int numChannels = view.getNumChannels();
    const int len = view.getNumSamples();
    float* const* outs = view.getArrayOfWritePointers();

    // A mix that stands still: a channel at a time, the same arithmetic.
    if (! mixSmoother.isSmoothing())
    {
        // Four samples at a time where none of them reaches the soft clip
        // (the usual case), one at a time where one does: the same values.
        const float m = mixSmoother.getTargetValue();
        const Quad knee = Quad::broadcast (0.85f), drySide = Quad::broadcast (1.0f - m), wetSide = Quad::broadcast (m);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = outs[ch];
            const float* dry = dryBuffer.getReadPointer (ch);
            int i = 0;
            for (; i + 4 <= len; i += 4)
            {
                const Quad wet = Quad::load (out + i);
                if (Quad::anyGreater (Quad::abs (wet), knee))
                {
                    for (int j = i; j < i + 4; ++j)
                        out[j] = mixSample (dry[j], out[j], m);
                }
                else if (m < 1.0f)
                {
                    (Quad::load (dry + i) * drySide + wet * wetSide).store (out + i);
                }
            }
            for (; i < len; ++i)
                out[i] = mixSample (dry[i], out[i], m);
        }
        return;
    }

    for (int i = 0; i < len; ++i)
    {
        const float m = mixSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            outs[ch][i] = mixSample (dryBuffer.getSample (ch, i), outs[ch][i], m);
    }
}
