/*
 * Turns audio blocks into processed ones in place, one class per effect, plus the noise, sine and
 * decibel helpers they draw on. Each effect is prepared for a sample rate, given targets, and then
 * called with successive blocks, carrying its state between them. Where channels share modulation,
 * its values are worked out once per sample before the channels use them, so left and right move
 * together. ColdFx, PitchWobble and RainEcho keep those values in arrays of kMaxSubBlock entries,
 * so their callers must split longer blocks.
 */
#pragma once

// Straightforward forms of the effect units, written the plain way with the
// JUCE classes and the library's functions: a state-variable filter that
// recomputes its coefficients for every sample of every channel,
// juce::dsp::DelayLine, juce::dsp::LinkwitzRileyFilter, std::sin, std::cos,
// log2f and exp2f for every value, every unit's sample loop run in full.
// These are the exact forms of the chain's sound. The units in source/dsp
// do the same work with shared coefficients, rings of their own, polynomials
// and passes over arrays; the tests hold their output to these forms (bit for
// bit where the arithmetic is the same, within tight bounds where it is not),
// and the benchmarks time both.

#include "dsp/GustGate.h"
#include "dsp/Modulators.h"
#include "dsp/OttComp.h"
#include "dsp/ToneEq.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ReferenceUnits
{
    // The modulators with the library's cos and sin for every value.
    class SmoothNoise
    {
    public:
        // The fixed seed makes the sequence repeat exactly after each prepare, which comparing two
        // forms sample by sample depends on. The curve starts at 0 and heads for a first random
        // point between -1 and 1.
        void prepare (double newSampleRate, juce::int64 seed)
        {
            sampleRate = newSampleRate;
            random.setSeed (seed);
            phase = 0.0;
            prev = 0.0f;
            next = 2.0f * random.nextFloat() - 1.0f;
        }

        void setRate (double newRateHz) { rateHz = newRateHz; }
        double getRate() const { return rateHz; }

        float nextValue()
        {
            // A new random point is drawn rateHz times a second: at 2 Hz and 48 kHz, every 24000
            // samples. The loop draws several points if the rate ever exceeds the sample rate.
            phase += rateHz / sampleRate;
            while (phase >= 1.0)
            {
                phase -= 1.0;
                prev = next;
                next = 2.0f * random.nextFloat() - 1.0f;
            }
            // The raised cosine eases from one point to the next with zero slope at both ends, so
            // the curve has no corners. Halfway, at phase 0.5, the weight is 0.5.
            return prev + (next - prev) * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * phase));
        }

    private:
        juce::Random random;
        double sampleRate = 44100.0, rateHz = 1.0, phase = 0.0;
        float prev = 0.0f, next = 0.0f;
    };

    class SineLfo
    {
    public:
        void setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }
        void setRate (double newRateHz) { rateHz = newRateHz; }
        double getRate() const { return rateHz; }
        void resetPhase() { phase = 0.0; }

        float nextValue()
        {
            // The phase moves before it is read, so the first value after resetPhase is one step
            // into the sine, not 0. One subtraction is enough to wrap as long as the rate stays
            // below the sample rate.
            phase += rateHz / sampleRate;
            if (phase >= 1.0)
                phase -= 1.0;
            return (float) std::sin (juce::MathConstants<double>::twoPi * phase);
        }

    private:
        double sampleRate = 44100.0, rateHz = 1.0, phase = 0.0;
    };

    // The factor is 20 * log10(2), which turns log2 into decibels: 0.5 gives about -6.02. The
    // floor of 0.000001 makes silence -120 dB instead of minus infinity.
    inline float decibels (float level) { return 6.0205999132796239f * std::log2 (std::max (0.000001f, level)); }
    // The inverse of decibels, with log2(10) / 20 as its factor, so 6.02 dB gives about 2.
    inline float gainFromDecibels (float db) { return std::exp2 (db * 0.16609640474436813f); }
    // Holds and coarsens samples, swings their level with a sine and some noise, then low-passes
    // them. Hold and rounding come first, so the level still moves smoothly while a sample is
    // being held.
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
            // The ramps start at their neutral values: no depth, a hold of one sample, 16 bits and
            // a cutoff of 20 kHz. With those process returns early, until setTargets asks for
            // something else.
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

        // The sine's rate changes at once while the other four values glide. Its phase is kept, so
        // a new rate bends the wave without a jump.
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
            // Only when every ramp has settled on a neutral value is the block left untouched. The
            // sine, noise, hold counter and filter then stand still too, and resume from where
            // they stopped.
            if (! depth.isSmoothing() && ! hold.isSmoothing() && ! bits.isSmoothing() && ! cutoff.isSmoothing()
                && depth.getTargetValue() < 0.001f && hold.getTargetValue() < 1.001f
                && bits.getTargetValue() > 15.9f && cutoff.getTargetValue() > 19000.0f)
                return;

            const int len = block.getNumSamples();
            noise.setRate (juce::jlimit (0.01, 200.0, 0.7 * lfo.getRate()));
            // The cutoff must stay below half the sample rate for the filter's coefficients to
            // make sense. At 44.1 kHz the limit is 19845 Hz, so even the resting 20 kHz is
            // lowered; at 48 kHz it is 21600 Hz.
            const float highestCutoff = (float) (0.45 * sampleRate);
            // Ramps, sine and noise advance on every read, so they are read here once per sample.
            // Reading them inside the channel loop would run them twice as fast in stereo and give
            // each channel different values.
            for (int i = 0; i < len; ++i)
            {
                const float d = depth.getNextValue();
                const float h = std::max (1.0f, hold.getNextValue());
                const float b = bits.getNextValue();
                const float s = lfo.nextValue();
                const float r = noise.nextValue();
                // The sine and noise together span -1 to 1, so the gain runs from 1 down to 1 - d.
                // With d at 0.5 the lowest gain is 0.5, and a combined value of 0 gives 0.75.
                gains[(size_t) i] = 1.0f - d * (0.5f - 0.5f * (0.7f * s + 0.3f * r));
                // Each sample adds 1/h, and a new input is taken whenever the sum reaches 1. A
                // hold of 4 takes every fourth sample; a fractional hold of 2.5 averages out by
                // alternating gaps of three and two.
                holdPhase += 1.0f / h;
                takes[(size_t) i] = holdPhase >= 1.0f;
                while (holdPhase >= 1.0f)
                    holdPhase -= 1.0f;
                // One bit is left for the sign, so b bits give 2^(b-1) steps per unit. At 4 bits
                // that is 8 steps, and 0.3 becomes round(2.4) / 8 = 0.25. The floor keeps at least
                // 2 steps.
                levels[(size_t) i] = std::exp2 (std::max (1.0f, b - 1.0f));
                cutoffs[(size_t) i] = std::min (cutoff.getNextValue(), highestCutoff);
            }

            for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
            {
                auto* data = block.getWritePointer (ch);
                for (int i = 0; i < len; ++i)
                {
                    // Between takes the channel repeats its held value, which also carries over
                    // into the next block.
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

    // Reads the signal back from a delay line at a moving distance. While the delay grows the
    // pitch drops, and while it shrinks the pitch rises.
    class PitchWobble
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
            lfo.setSampleRate (sampleRate);
            lfo.setRate (0.8);
            lfo.resetPhase();
            // The longest delay is 2 samples plus twice the depth, so a line of 150 ms and a few
            // spare samples has room for depths up to 75 ms.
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
                // At rest the samples pass unchanged, but the line is still fed so that it holds
                // recent sound when the depth comes back. Each push is paired with a pop because
                // the line moves its read position only on a pop; without it the two positions
                // would drift apart.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < len; ++i)
                    {
                        line.pushSample (ch, block.getSample (ch, i));
                        line.popSample (ch, 2.0f);
                    }
                return;
            }

            // Noise points come at three times the sine's rate, so 0.8 Hz gives 2.4 points a
            // second, within fixed bounds.
            noise.setRate (juce::jlimit (0.01, 200.0, 3.0 * lfo.getRate()));
            for (int i = 0; i < len; ++i)
            {
                const float d = depth.getNextValue();
                const float m = randomness.getNextValue();
                const float s = lfo.nextValue();
                const float r = noise.nextValue();
                // Randomness fades from pure sine at 0 to pure noise at 1. The weights sum to 1,
                // so the result stays between -1 and 1.
                const float mod = (1.0f - m) * s + m * r;
                // Adding 1 to the modulation keeps the delay from falling below 2 samples, which
                // leaves the four-point interpolation newer samples to work with. At 5 ms depth
                // and 48 kHz the delay swings between 2 and 482 samples around 242.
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

    // Splits the signal into three bands and pulls each one's level towards its threshold, turning
    // loud passages down and quiet ones up.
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
            // The low band does not go through the 2800 Hz split, so an allpass at that frequency
            // gives it the same phase shift. Without it the bands would partly cancel when added
            // back together.
            lowAlign.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
            lowAlign.setCutoffFrequency (2800.0f);
            // One-pole coefficients for a 3 ms attack and an 80 ms release. At 48 kHz they are
            // exp(-1/144), about 0.9931, and exp(-1/3840), about 0.99974.
            attackCoefficient = (float) std::exp (-1.0 / (0.003 * setup.sampleRate));
            releaseCoefficient = (float) std::exp (-1.0 / (0.08 * setup.sampleRate));
            envelopes = {};
            amount.reset (setup.sampleRate, 0.15);
            amount.setCurrentAndTargetValue (0.0f);
        }

        void setAmount (float newAmount) { amount.setTargetValue (newAmount); }

        void process (juce::AudioBuffer<float>& block)
        {
            // Even with every gain at 1 the split and sum would still shift the phase, so at rest
            // the block is returned untouched. Filters and envelopes keep their last state
            // meanwhile.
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
                    // The louder channel sets the level for both, so they get the same gain and
                    // the stereo image does not wander.
                    float peak = 0.0f;
                    for (int ch = 0; ch < channels; ++ch)
                        peak = std::max (peak, std::abs (bands[band][ch]));
                    auto& envelope = envelopes[(size_t) band];
                    envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);
                    const float level = decibels (envelope);
                    // The distance from the threshold is scaled by a. With a at 0.75 in the middle
                    // band, a level of -36 dB gives +15 dB and a level of -6 dB gives -7.5 dB.
                    float g = (thresholds[band] - level) * a;
                    if (g > 0.0f)
                    {
                        // Boost fades out as the band gets quiet, so near-silence is not lifted.
                        // It is full from -50 dB up, half at -62.5 dB and gone at -75 dB; cuts are
                        // not affected.
                        const float u = juce::jlimit (0.0f, 1.0f, (level + 75.0f) / 25.0f);
                        g *= u * u * (3.0f - 2.0f * u);
                    }
                    // However far the level is from its threshold, the gain stays between -18 and
                    // +24 dB.
                    gains[band] = gainFromDecibels (g < -18.0f ? -18.0f : std::min (g, 24.0f));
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

    // A feedback echo with a low-pass in its loop and a slowly drifting delay time. It has no
    // shortcut for silence or zero wet, so its line always holds the latest input.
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
            // These starting values hold until setTargets is called: a 0.38 s delay, 0.3 feedback,
            // a tenth of echo, a 14 kHz loop filter and no drift.
            resetRamp (delay, 0.25, (float) (0.38 * sampleRate));
            resetRamp (feedback, 0.1, 0.3f);
            resetRamp (wet, 0.1, 0.1f);
            resetRamp (cutoff, 0.2, 14000.0f);
            resetRamp (modulation, 0.2, 0.0f);
            noise.prepare (sampleRate, 9876);
            noise.setRate (2.0);
        }

        // The delay is given in samples but the modulation in milliseconds, so only the latter is
        // converted in process.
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
                // Turns the cutoff into the step of a one-pole low-pass. For 14 kHz at 48 kHz it
                // is 1 - exp(-1.83), about 0.84; lower cutoffs give smaller steps and duller
                // repeats.
                coefficients[(size_t) i] = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff.getNextValue() / sampleRate));
            }
            for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
            {
                // The right channel's echo comes 1.37 times later, so 0.38 s on the left is about
                // 0.52 s on the right.
                const float factor = ch == 0 ? 1.0f : 1.37f;
                auto* data = block.getWritePointer (ch);
                auto& low = lows[(size_t) ch];
                for (int i = 0; i < len; ++i)
                {
                    const float x = data[i];
                    // The limit keeps the read inside the line after drift and the channel factor
                    // are applied. On the right it is reached at a base delay of about 0.876 s,
                    // since 1.2 / 1.37 is 0.876.
                    const float d = juce::jlimit (2.0f, (float) (size - 3), delays[(size_t) i] * factor);
                    // The read comes before the write because what is written includes the
                    // filtered echo just read.
                    const float y = line.popSample (ch, d);
                    low += (y - low) * coefficients[(size_t) i];
                    line.pushSample (ch, x + feedbacks[(size_t) i] * low);
                    // The output takes y rather than the filtered value, so the first repeat is as
                    // bright as the input and each later one has been through the loop filter once
                    // more.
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

    // Thunder with its full per-sample loop in every state.
    class ThunderFx
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
            // Three seconds leave ample room for the lag. A slowdown lasts at most 0.45 s at no
            // less than 0.72 speed, so it falls behind by roughly 0.13 s.
            ringSize = (int) std::ceil (3.0 * sampleRate) + 8;
            for (auto& ring : rings)
                ring.assign ((size_t) ringSize, 0.0f);
            writeIndex = 0;
            state = 0;
            // Reseeding makes the same input and targets produce the same strikes at the same
            // samples after each prepare.
            rng.setSeed (31337);
            attackStep = (float) (1.0 / (0.015 * sampleRate));
            peakDecay = (float) std::exp (-1.0 / (0.08 * sampleRate));
            peaks = {};
            lag = 0.0;
            speed = 1.0f;
            envelope = 0.0f;
            rising = false;
        }

        // These values apply at once, without ramps. The attack step is the envelope's rise per
        // sample, so at 48 kHz a 15 ms rise is 1/720.
        void setTargets (float newAmount, float newRate, float newLevel, float newAttackStep)
        {
            amount = newAmount;
            rate = newRate;
            level = newLevel;
            attackStep = newAttackStep;
        }

        // Moves between four states: 0 waits for a strike, 1 is a burst of distortion, 2 plays the
        // recent input back slowed down, and 3 runs faster than normal until the lag is gone. New
        // strikes are drawn only in state 0, so they never overlap.
        void process (juce::AudioBuffer<float>& block)
        {
            const int channels = std::min (2, block.getNumChannels());
            // Amount times rate is the expected number of strikes per second of waiting. With 0.5
            // and 0.3 that is 0.15, one in about 6.7 s.
            const double chancePerSample = amount * rate / sampleRate;
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                // The input is stored before anything overwrites the block, so a slowdown replays
                // the unprocessed signal. The peak jumps up at once and decays over 80 ms; both
                // are kept up in every state so a strike can use them immediately.
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float x = block.getSample (ch, i);
                    rings[(size_t) ch][(size_t) writeIndex] = x;
                    peaks[(size_t) ch] = std::max (std::abs (x), peaks[(size_t) ch] * peakDecay);
                }

                // The test order matters: a random number is drawn only while waiting with the
                // amount above 0.01. Drawing at other times, or in another order, would shift
                // every later strike.
                if (state == 0 && amount > 0.01f && chancePerSample > rng.nextFloat())
                {
                    // Four strikes in ten, on average, are slowdowns and the rest distortion
                    // bursts. Either way two more numbers are drawn for its shape.
                    if (rng.nextFloat() < 0.4f)
                    {
                        const float u3 = rng.nextFloat(), u4 = rng.nextFloat();
                        // A slowdown lasts 0.25 to 0.45 s at a speed between 0.72 and 0.85. The
                        // slew would take 0.12 s to cross a full unit of speed, so reaching 0.72
                        // takes about 34 ms.
                        duration = (int) ((0.25 + 0.2 * u3) * sampleRate);
                        targetSpeed = 0.72f + 0.13f * u4;
                        catchUpLimit = 1.25f;
                        slew = (float) (1.0 / (0.12 * sampleRate));
                        lagScale = (float) (0.03 * sampleRate);
                        counter = 0;
                        speed = 1.0f;
                        lag = 0.0;
                        state = 2;
                    }
                    else
                    {
                        state = 1;
                        rising = true;
                        envelope = 0.0f;
                        const float u3 = rng.nextFloat(), u4 = rng.nextFloat();
                        // The decay's time constant is 0.2 to 0.45 s. Falling from 1 to the 0.02
                        // at which the burst ends takes about 3.9 of them, so 0.8 to 1.8 s.
                        decay = (float) std::exp (-1.0 / ((0.2 + 0.25 * u3) * sampleRate));
                        drive = 25.0f + 55.0f * u4;
                    }
                }

                if (state == 1)
                {
                    if (rising)
                    {
                        envelope += attackStep;
                        if (envelope >= 1.0f)
                        {
                            envelope = 1.0f;
                            rising = false;
                        }
                    }
                    else
                    {
                        envelope *= decay;
                    }
                    const float g = 1.0f + drive * envelope;
                    // The wet share reaches 1 when the envelope is at about 0.71, so the burst is
                    // fully distorted around its top and blends back to the input as it fades.
                    const float wet = std::min (1.0f, 1.4f * envelope);
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const float x = block.getSample (ch, i);
                        const float peak = peaks[(size_t) ch];
                        // Dividing by the tanh of the driven peak keeps the loudest samples at
                        // peak times level however hard the drive. With g 50 and peak 0.1, a
                        // sample of 0.02 becomes about 0.076 times level. Near silence the result
                        // is 0, because the division would be by almost nothing.
                        const float y = peak > 0.00001f ? std::tanh (g * x) / std::max (0.000001f, std::tanh (g * peak)) * peak * level : 0.0f;
                        block.setSample (ch, i, x + (y - x) * wet);
                    }
                    if (! rising && envelope < 0.02f)
                        state = 0;
                }
                else if (state == 2 || state == 3)
                {
                    float target;
                    if (state == 2)
                    {
                        target = targetSpeed;
                        if (++counter >= duration)
                            state = 3;
                    }
                    else
                    {
                        // Catching up slows as the lag shrinks, to ease the pitch back. With half
                        // of lagScale left the speed aims at 1.125, and the floor of 0.3 keeps it
                        // at 1.075 or more so the lag does reach zero.
                        target = 1.0f + (catchUpLimit - 1.0f) * juce::jlimit (0.3f, 1.0f, (float) (lag / lagScale));
                    }
                    // Speed changes by at most slew per sample, so the pitch glides instead of
                    // jumping.
                    speed += juce::jlimit (-slew, slew, target - speed);
                    // The lag is how many samples playback is behind the input: at speed 0.8 it
                    // grows by 0.2 each sample, and above 1 it shrinks.
                    lag += 1.0 - speed;
                    // Once playback has caught up, the block's own sample is left in place, which
                    // is where the read position has arrived.
                    if (state == 3 && lag <= 0.0)
                    {
                        state = 0;
                        lag = 0.0;
                    }
                    else
                    {
                        // The position can be negative, so it is wrapped by adding ringSize after
                        // the remainder. With writeIndex 10 and lag 30.25 it is -20.25: whole is
                        // -21, the read starts at ringSize - 21 and f is 0.75.
                        const double position = writeIndex - lag;
                        const double whole = std::floor (position);
                        const int i0 = (((int) whole % ringSize) + ringSize) % ringSize;
                        const int i1 = (i0 + 1) % ringSize;
                        const float f = (float) (position - whole);
                        for (int ch = 0; ch < channels; ++ch)
                            block.setSample (ch, i, rings[(size_t) ch][(size_t) i0] * (1.0f - f) + rings[(size_t) ch][(size_t) i1] * f);
                    }
                }

                if (++writeIndex == ringSize)
                    writeIndex = 0;
            }
        }

    private:
        std::array<std::vector<float>, 2> rings { std::vector<float> (4), std::vector<float> (4) };
        juce::Random rng;
        int state = 0;
        double sampleRate = 44100.0, lag = 0.0;
        int ringSize = 4, writeIndex = 0, counter = 0, duration = 1;
        float amount = 0.0f, rate = 0.3f, attackStep = 0.1f, envelope = 0.0f, decay = 0.99f, drive = 40.0f;
        float speed = 1.0f, targetSpeed = 0.8f, catchUpLimit = 1.25f, slew = 0.001f, lagScale = 1000.0f;
        bool rising = false;
        float level = 1.2f, peakDecay = 0.999f;
        std::array<float, 2> peaks {};
    };

    // The tone stage a channel and a filter at a time, each filter over a
    // whole chunk, in double precision on the float coefficients: the exact
    // arithmetic of those filters, well below float rounding (which the low
    // shelf's feedback amplifies to -88 dB at 192 kHz). The fog low-pass,
    // switching on, starts from the states a straight line through its last
    // two inputs would have left and fades in over ToneEq::kLowPassFade
    // samples.
    class ToneEq
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& setup)
        {
            sampleRate = setup.sampleRate;
            lowShelfGain.reset (sampleRate, 0.5);
            lowShelfGain.setCurrentAndTargetValue (0.0f);
            highShelfGain.reset (sampleRate, 0.5);
            highShelfGain.setCurrentAndTargetValue (0.0f);
            lowPassCutoff.reset (sampleRate, 0.4);
            lowPassCutoff.setCurrentAndTargetValue (20000.0f);
            states = {};
            active = {};
            lastInputs = {};
            // A full count means no fade is running; switching the low-pass on sets it back to 0.
            faded = ::ToneEq::kLowPassFade;
        }

        void setTargets (float lowShelfDb, float highShelfDb, float lowPassHz)
        {
            lowShelfGain.setTargetValue (lowShelfDb);
            highShelfGain.setTargetValue (highShelfDb);
            lowPassCutoff.setTargetValue (lowPassHz);
        }

        void process (juce::AudioBuffer<float>& block)
        {
            const int channels = std::min (2, block.getNumChannels());
            const int numSamples = block.getNumSamples();
            if (! lowShelfGain.isSmoothing() && ! highShelfGain.isSmoothing() && ! lowPassCutoff.isSmoothing()
                && std::abs (lowShelfGain.getTargetValue()) < 0.05f && std::abs (highShelfGain.getTargetValue()) < 0.05f
                && lowPassCutoff.getTargetValue() > 19000.0f)
            {
                // With all three filters off, their states are dropped so old sound cannot
                // reappear later. The last two samples are still remembered, because the low-pass
                // starts from them when it comes on.
                states = {};
                active = {};
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = std::max (0, numSamples - 2); i < numSamples; ++i)
                        remember (ch, block.getSample (ch, i));
                return;
            }

            // Coefficients are fixed for up to 32 samples and the ramps skip ahead by the same
            // number. A block of 100 is cut into 32, 32, 32 and 4, starting afresh with each call,
            // so the cuts depend on the block sizes.
            for (int start = 0; start < numSamples; start += 32)
            {
                const int m = std::min (32, numSamples - start);
                const float values[3] { lowShelfGain.skip (m), highShelfGain.skip (m), lowPassCutoff.skip (m) };
                // Saved before active is overwritten, to tell a low-pass that is just switching on
                // from one already running.
                const bool lowPassWasActive = active[2];
                active = { std::abs (values[0]) > 0.05f, std::abs (values[1]) > 0.05f, values[2] < 19000.0f };
                coefficients = { ToneEqDesign::lowShelf (::ToneEq::kLowShelfHz, values[0], sampleRate),
                                 ToneEqDesign::highShelf (::ToneEq::kHighShelfHz, values[1], sampleRate),
                                 ToneEqDesign::lowPass (values[2], sampleRate) };
                // A filter that is off must not keep states from its last use. A shelf comes back
                // in at a gain close to 0 dB, where it barely alters the signal, so it can start
                // from zero.
                for (size_t f = 0; f < 3; ++f)
                    if (! active[f])
                        states[f] = {};
                if (active[2] && ! lowPassWasActive)
                {
                    faded = 0;
                    for (int ch = 0; ch < channels; ++ch)
                        states[2][(size_t) ch] = ToneEqDesign::statesAfterLine (coefficients[2], lastInputs[(size_t) ch][0], lastInputs[(size_t) ch][1]);
                }

                for (int ch = 0; ch < channels; ++ch)
                {
                    auto* data = block.getWritePointer (ch, start);
                    std::array<double, 32> chunk {};
                    std::copy (data, data + m, chunk.begin());
                    for (size_t f = 0; f < 3; ++f)
                    {
                        // At this point the chunk has been through the shelves but not the
                        // low-pass, so its last two values are the low-pass's own inputs. They are
                        // noted even when that filter is off, hence before the skip below.
                        if (f == 2)
                            for (int i = std::max (0, m - 2); i < m; ++i)
                                remember (ch, chunk[(size_t) i]);
                        if (! active[f])
                            continue;
                        auto& s = states[f][(size_t) ch];
                        const double b0 = coefficients[f].b0, b1 = coefficients[f].b1, b2 = coefficients[f].b2;
                        const double a1 = coefficients[f].a1, a2 = coefficients[f].a2;
                        for (int i = 0; i < m; ++i)
                        {
                            const double x = chunk[(size_t) i];
                            // Transposed direct form II: the output uses the old first state, and
                            // that state takes the old second one before it is rewritten. Swapping
                            // these lines would change the filter.
                            const double y = b0 * x + s[0];
                            s[0] = b1 * x - a1 * y + s[1];
                            s[1] = b2 * x - a2 * y;
                            // The low-pass fades in over its first samples.
                            const int done = faded + i;
                            // The first sample gets one part in kLowPassFade of the filtered
                            // signal and the last of the fade gets all of it, which hides any
                            // mismatch in the starting states.
                            chunk[(size_t) i] = (f == 2 && done < ::ToneEq::kLowPassFade) ? x + (y - x) * ((double) (done + 1) / (double) ::ToneEq::kLowPassFade) : y;
                        }
                    }
                    for (int i = 0; i < m; ++i)
                        data[i] = (float) chunk[(size_t) i];
                }
                // The count advances only after both channels are done, so they share the same
                // fade.
                if (active[2])
                    faded = std::min (::ToneEq::kLowPassFade, faded + m);
            }
        }

    private:
        LinearRamp lowShelfGain, highShelfGain;
        MultiplicativeRamp lowPassCutoff;
        // Indexed by filter (low shelf, high shelf, low-pass), then channel, then the two state
        // values.
        std::array<std::array<std::array<double, 2>, 2>, 3> states {};
        std::array<BiquadCoefficients, 3> coefficients {};
        std::array<bool, 3> active {};
        std::array<std::array<double, 2>, 2> lastInputs {};
        int faded = ::ToneEq::kLowPassFade;
        double sampleRate = 44100.0;

        // The newest value sits at index 0 and the one before it at index 1, so values must be
        // passed in time order.
        void remember (int channel, double value)
        {
            lastInputs[(size_t) channel][1] = lastInputs[(size_t) channel][0];
            lastInputs[(size_t) channel][0] = value;
        }
    };
}
