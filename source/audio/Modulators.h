#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Smooth random modulation: a new random point in -1..1 every 1 / rate
// seconds, cosine-interpolated from the previous one.
class SmoothNoise
{
public:
    void prepare (double newSampleRate, juce::int64 seed) noexcept
    {
        sampleRate = newSampleRate;
        random.setSeed (seed);
        phase = 0.0;
        prev = 0.0f;
        next = 2.0f * random.nextFloat() - 1.0f;
    }

    void setRate (double newRateHz) noexcept { rateHz = newRateHz; }
    double getRate() const noexcept { return rateHz; }

    float nextValue() noexcept
    {
        phase += rateHz / sampleRate;
        while (phase >= 1.0)
        {
            phase -= 1.0;
            prev = next;
            next = 2.0f * random.nextFloat() - 1.0f;
        }
        return prev + (next - prev) * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * phase));
    }

private:
    juce::Random random;
    double sampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
    float prev = 0.0f, next = 0.0f;
};

// A plain sine oscillator whose phase wraps once per call.
class SineLfo
{
public:
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    void setRate (double newRateHz) noexcept { rateHz = newRateHz; }
    double getRate() const noexcept { return rateHz; }
    void resetPhase() noexcept { phase = 0.0; }

    float nextValue() noexcept
    {
        phase += rateHz / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        return (float) std::sin (juce::MathConstants<double>::twoPi * phase);
    }

private:
    double sampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
};

// The longest run of samples any unit handles at once: the processor splits
// host blocks into sub-blocks of at most this many, so every per-sample
// scratch array can be a fixed member array.
inline constexpr int kMaxSubBlock = 512;

// The two ramp smoothers every unit uses.
using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
using MultiplicativeRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;
