#pragma once

// Straightforward forms of four effect units, written the plain way with the
// JUCE classes: a state-variable filter that recomputes its coefficients for
// every sample of every channel, juce::dsp::DelayLine, and
// juce::dsp::LinkwitzRileyFilter. The units in source/audio do the same
// arithmetic with shared coefficients and rings of their own; the tests
// require their output to match these bit for bit, and the benchmarks time
// both.

#include "audio/units/Modulators.h"
#include "audio/units/OttComp.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ReferenceUnits
{
    class ColdFx
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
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
            filter.prepare (setup);
            filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            filter.reset();
            holdPhase = 0.0f;
            held = {};
        }

        void setTargets (float newDepth, float rateHz, float newBits, float newHold, float cutoffHz)
        {
            depth.setTargetValue (newDepth);
            lfo.setRate (rateHz);
            bits.setTargetValue (newBits);
            hold.setTargetValue (newHold);
            cutoff.setTargetValue (cutoffHz);
        }

        void process (juce::AudioBuffer<float>& block)
        {
            if (! depth.isSmoothing() && ! hold.isSmoothing() && ! bits.isSmoothing() && ! cutoff.isSmoothing()
                && depth.getTargetValue() < 0.001f && hold.getTargetValue() < 1.001f
                && bits.getTargetValue() > 15.9f && cutoff.getTargetValue() > 19000.0f)
                return;

            const int len = block.getNumSamples();
            noise.setRate (juce::jlimit (0.01, 200.0, 0.7 * lfo.getRate()));
            const float highestCutoff = (float) (0.45 * sampleRate);
            for (int i = 0; i < len; ++i)
            {
                const float d = depth.getNextValue();
                const float h = std::max (1.0f, hold.getNextValue());
                const float b = bits.getNextValue();
                const float s = lfo.nextValue();
                const float r = noise.nextValue();
                gains[(size_t) i] = 1.0f - d * (0.5f - 0.5f * (0.7f * s + 0.3f * r));
                holdPhase += 1.0f / h;
                takes[(size_t) i] = holdPhase >= 1.0f;
                while (holdPhase >= 1.0f)
                    holdPhase -= 1.0f;
                levels[(size_t) i] = std::exp2 (std::max (1.0f, b - 1.0f));
                cutoffs[(size_t) i] = std::min (cutoff.getNextValue(), highestCutoff);
            }

            for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
            {
                auto* data = block.getWritePointer (ch);
                for (int i = 0; i < len; ++i)
                {
                    if (takes[(size_t) i])
                        held[(size_t) ch] = std::round (data[i] * levels[(size_t) i]) / levels[(size_t) i];
                    filter.setCutoffFrequency (cutoffs[(size_t) i]);
                    data[i] = filter.processSample (ch, gains[(size_t) i] * held[(size_t) ch]);
                }
            }
        }

    private:
        LinearRamp depth, hold, bits;
        MultiplicativeRamp cutoff;
        juce::dsp::StateVariableTPTFilter<float> filter;
        SmoothNoise noise;
        std::array<float, kMaxSubBlock> gains {}, levels {}, cutoffs {};
        std::array<bool, kMaxSubBlock> takes {};
        std::array<float, 2> held {};
        SineLfo lfo;
        float holdPhase = 0.0f;
        double sampleRate = 44100.0;
    };

    class PitchWobble
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
            lfo.setSampleRate (sampleRate);
            lfo.setRate (0.8);
            lfo.resetPhase();
            line.setMaximumDelayInSamples ((int) std::ceil (0.15 * sampleRate) + 8);
            line.prepare (setup);
            line.reset();
            depth.reset (sampleRate, 0.1);
            depth.setCurrentAndTargetValue (0.0f);
            randomness.reset (sampleRate, 0.3);
            randomness.setCurrentAndTargetValue (0.0f);
            noise.prepare (sampleRate, 12345);
        }

        void setTargets (float depthMs, float rateHz, float newRandomness)
        {
            depth.setTargetValue (depthMs);
            lfo.setRate (rateHz);
            randomness.setTargetValue (newRandomness);
        }

        void process (juce::AudioBuffer<float>& block)
        {
            const int channels = block.getNumChannels();
            const int len = block.getNumSamples();
            if (! depth.isSmoothing() && depth.getTargetValue() < 0.001f)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < len; ++i)
                    {
                        line.pushSample (ch, block.getSample (ch, i));
                        line.popSample (ch, 2.0f);
                    }
                return;
            }

            noise.setRate (juce::jlimit (0.01, 200.0, 3.0 * lfo.getRate()));
            for (int i = 0; i < len; ++i)
            {
                const float d = depth.getNextValue();
                const float m = randomness.getNextValue();
                const float s = lfo.nextValue();
                const float r = noise.nextValue();
                const float mod = (1.0f - m) * s + m * r;
                delays[(size_t) i] = (float) (2.0f + (1.0f + mod) * d * 0.001 * sampleRate);
            }
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* data = block.getWritePointer (ch);
                for (int i = 0; i < len; ++i)
                {
                    line.pushSample (ch, data[i]);
                    data[i] = line.popSample (ch, delays[(size_t) i]);
                }
            }
        }

    private:
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
        LinearRamp depth, randomness;
        SmoothNoise noise;
        std::array<float, kMaxSubBlock> delays {};
        SineLfo lfo;
        double sampleRate = 44100.0;
    };

    class OttComp
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            for (auto* f : { &lowSplit, &highSplit, &lowAlign })
                f->prepare (setup);
            lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            lowSplit.setCutoffFrequency (140.0f);
            highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            highSplit.setCutoffFrequency (2800.0f);
            lowAlign.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
            lowAlign.setCutoffFrequency (2800.0f);
            attackCoefficient = (float) std::exp (-1.0 / (0.003 * setup.sampleRate));
            releaseCoefficient = (float) std::exp (-1.0 / (0.08 * setup.sampleRate));
            envelopes = {};
            amount.reset (setup.sampleRate, 0.15);
            amount.setCurrentAndTargetValue (0.0f);
        }

        void setAmount (float newAmount) { amount.setTargetValue (newAmount); }

        void process (juce::AudioBuffer<float>& block)
        {
            if (! amount.isSmoothing() && amount.getTargetValue() < 0.001f)
                return;
            const float thresholds[3] { -14.0f, -16.0f, -22.0f };
            const int channels = std::min (2, block.getNumChannels());
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float a = 0.75f * amount.getNextValue();
                float bands[3][2] {};
                for (int ch = 0; ch < channels; ++ch)
                {
                    float low1 = 0.0f, high1 = 0.0f;
                    lowSplit.processSample (ch, block.getSample (ch, i), low1, high1);
                    highSplit.processSample (ch, high1, bands[1][ch], bands[2][ch]);
                    bands[0][ch] = lowAlign.processSample (ch, low1);
                }
                float gains[3];
                for (int band = 0; band < 3; ++band)
                {
                    float peak = 0.0f;
                    for (int ch = 0; ch < channels; ++ch)
                        peak = std::max (peak, std::abs (bands[band][ch]));
                    auto& envelope = envelopes[(size_t) band];
                    envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);
                    const float level = ::OttComp::decibels (envelope);
                    float g = (thresholds[band] - level) * a;
                    if (g > 0.0f)
                    {
                        const float u = juce::jlimit (0.0f, 1.0f, (level + 75.0f) / 25.0f);
                        g *= u * u * (3.0f - 2.0f * u);
                    }
                    gains[band] = ::OttComp::gainFromDecibels (g < -18.0f ? -18.0f : std::min (g, 24.0f));
                }
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, bands[0][ch] * gains[0] + bands[1][ch] * gains[1] + bands[2][ch] * gains[2]);
            }
        }

    private:
        juce::dsp::LinkwitzRileyFilter<float> lowSplit, highSplit, lowAlign;
        LinearRamp amount;
        std::array<float, 3> envelopes {};
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    };

    class RainEcho
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
            size = (int) std::ceil (1.2 * sampleRate) + 4;
            line.setMaximumDelayInSamples (size);
            line.prepare (setup);
            line.reset();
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
        }

        void setTargets (float delaySamples, float newFeedback, float newWet, float cutoffHz, float modulationMs)
        {
            delay.setTargetValue (delaySamples);
            feedback.setTargetValue (newFeedback);
            wet.setTargetValue (newWet);
            cutoff.setTargetValue (cutoffHz);
            modulation.setTargetValue (modulationMs);
        }

        void process (juce::AudioBuffer<float>& block)
        {
            const int len = block.getNumSamples();
            for (int i = 0; i < len; ++i)
            {
                const float d = delay.getNextValue();
                const double m = modulation.getNextValue() * 0.001 * sampleRate;
                delays[(size_t) i] = (float) (d + m * noise.nextValue());
                feedbacks[(size_t) i] = feedback.getNextValue();
                wets[(size_t) i] = wet.getNextValue();
                coefficients[(size_t) i] = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff.getNextValue() / sampleRate));
            }
            for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
            {
                const float factor = ch == 0 ? 1.0f : 1.37f;
                auto* data = block.getWritePointer (ch);
                auto& low = lows[(size_t) ch];
                for (int i = 0; i < len; ++i)
                {
                    const float x = data[i];
                    const float d = juce::jlimit (2.0f, (float) (size - 3), delays[(size_t) i] * factor);
                    const float y = line.popSample (ch, d);
                    low += (y - low) * coefficients[(size_t) i];
                    line.pushSample (ch, x + feedbacks[(size_t) i] * low);
                    data[i] = x + wets[(size_t) i] * y;
                }
            }
        }

    private:
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
        LinearRamp delay, feedback, wet, cutoff, modulation;
        SmoothNoise noise;
        std::array<float, 2> lows {};
        std::array<float, kMaxSubBlock> delays {}, feedbacks {}, wets {}, coefficients {};
        double sampleRate = 44100.0;
        int size = 4;
    };
}
