/*
 * Takes a buffer and a weather state and replaces the buffer with the processed sound. Each
 * processBlock steps the crossfade once, hands the resulting values to the units through UnitFeed,
 * then walks the buffer in pieces of at most kMaxSubBlock samples, keeping a dry copy of each
 * before the units overwrite it. The units carry filter, delay and envelope state from piece to
 * piece, so prepare must run first and the order of the stages is part of the sound.
 */
#pragma once

// The processor's whole chain in its exact forms: the reference units,
// juce::Reverb itself, and the crossfade, width, soft clip and mix written
// out as the processor runs them, block by block and sub-block by sub-block.
// The sound of the plug-in is held to this.

#include "chain/UnitFeed.h"
#include "support/ReferenceUnits.h"
#include "weather/WeatherCrossfade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace ReferenceUnits
{
    class Chain
    {
    public:
        Chain()
        {
            // Built as the processor builds its reverb.
            juce::Reverb::Parameters p;
            p.dryLevel = UnitFeed::kReverbDryLevel;
            reverb.setParameters (p);
        }

        void prepare (double newSampleRate, int numChannels)
        {
            sampleRate = newSampleRate;
            channels = numChannels;
            // The units are prepared for kMaxSubBlock, not for the host's block, because
            // processBlock never hands them more than that at once.
            const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) kMaxSubBlock, (juce::uint32) numChannels };
            cold.prepare (spec);
            storm.prepare (spec);
            heat.prepare (spec);
            gust.prepare (spec);
            comp.prepare (spec);
            thunder.prepare (spec);
            rain.prepare (spec);
            reverb.setSampleRate (sampleRate);
            reverb.reset();
            reverbTail = 0;
            width.reset (sampleRate, 0.4);
            width.setCurrentAndTargetValue (1.0f);
            tone.prepare (spec);
            mix.reset (sampleRate, 0.05);
            mix.setCurrentAndTargetValue (1.0f);
            dry.setSize (numChannels, kMaxSubBlock);
            crossfade.reset();
        }

        void processBlock (juce::AudioBuffer<float>& buffer, const WeatherState& weather, float influence = 1.0f)
        {
            const juce::ScopedNoDenormals noDenormals;
            const int numSamples = buffer.getNumSamples();
            // The crossfade advances by elapsed time, so it gets the block's length in seconds:
            // 480 samples at 48 kHz are 0.01.
            const auto f = crossfade.step (weather, influence, numSamples / sampleRate);

            UnitFeed::cold (cold, f);
            UnitFeed::storm (storm, f);
            UnitFeed::heat (heat, f);
            UnitFeed::gust (gust, f, 0.0);
            UnitFeed::comp (comp, f);
            UnitFeed::thunder (thunder, f, sampleRate);
            UnitFeed::rain (rain, f, sampleRate);
            reverb.setParameters (UnitFeed::reverb (f));
            // Every block with audible wet restarts a ten second countdown, 480000 samples at 48
            // kHz, so the tail can ring out after the wet level drops.
            if (f.reverbWet > 0.001f)
                reverbTail = (int) (10.0 * sampleRate);
            width.setTargetValue (juce::jlimit (0.0f, 1.0f, f.width));
            UnitFeed::tone (tone, f);

            for (int start = 0; start < numSamples; start += kMaxSubBlock)
            {
                const int len = std::min (kMaxSubBlock, numSamples - start);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, len);
                for (int ch = 0; ch < channels; ++ch)
                    dry.copyFrom (ch, 0, buffer, ch, start, len);
                processSubBlock (view);
            }
        }

    private:
        void processSubBlock (juce::AudioBuffer<float>& view)
        {
            // A single NaN or infinity would stay in the recursive filters and feedback lines long
            // after its sample, so such values become silence before the first unit.
            const int len = view.getNumSamples();
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < len; ++i)
                    if (! std::isfinite (view.getSample (ch, i)))
                        view.setSample (ch, i, 0.0f);

            gust.setPosition (-1.0);
            cold.process (view);
            storm.process (view);
            heat.process (view);
            comp.process (view);
            gust.process (view);
            thunder.process (view);
            rain.process (view);

            // When the countdown runs out the reverb is cleared, so its next use starts from
            // silence rather than from an old tail.
            if (reverbTail > 0)
            {
                reverbTail -= len;
                if (channels >= 2)
                    reverb.processStereo (view.getWritePointer (0), view.getWritePointer (1), len);
                else
                    reverb.processMono (view.getWritePointer (0), len);
                if (reverbTail <= 0)
                    reverb.reset();
            }

            // Mono has no side signal, and a settled width of 1 changes nothing, so both skip the
            // stage. At width 0.5, left 1 and right 0 give mid 0.5 and side 0.25, hence 0.75 and
            // 0.25.
            if (channels >= 2 && (width.isSmoothing() || width.getTargetValue() <= 0.999f))
            {
                for (int i = 0; i < len; ++i)
                {
                    const float w = width.getNextValue();
                    const float l = view.getSample (0, i), r = view.getSample (1, i);
                    const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * w;
                    view.setSample (0, i, mid + side);
                    view.setSample (1, i, mid - side);
                }
            }

            tone.process (view);

            for (int i = 0; i < len; ++i)
            {
                const float m = mix.getNextValue();
                for (int ch = 0; ch < channels; ++ch)
                {
                    // Above 0.85 the excess is squeezed by tanh into the remaining 0.15, so the
                    // level cannot pass 1. An input of 1.0 gives 0.85 + 0.15 * tanh(1), about
                    // 0.964, and the slope is continuous at the knee.
                    float w = view.getSample (ch, i);
                    const float a = std::abs (w);
                    if (a > 0.85f)
                        w = std::copysign (0.85f + 0.15f * std::tanh ((a - 0.85f) / 0.15f), w);
                    // At full mix the dry copy is not read at all. It was taken before non-finite
                    // samples were zeroed, and a NaN multiplied by zero would still be NaN.
                    view.setSample (ch, i, m >= 1.0f ? w : dry.getSample (ch, i) * (1.0f - m) + w * m);
                }
            }
        }

        double sampleRate = 44100.0;
        int channels = 2;
        WeatherCrossfade crossfade;
        // Unqualified names pick the forms in this namespace; the gate is the global class from
        // dsp/GustGate.h.
        ColdFx cold;
        PitchWobble storm, heat;
        OttComp comp;
        ::GustGate gust;
        ThunderFx thunder;
        RainEcho rain;
        juce::Reverb reverb;
        int reverbTail = 0;
        LinearRamp width;
        ToneEq tone;
        LinearRamp mix;
        juce::AudioBuffer<float> dry;
    };
}
