#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <functional>
#include <gtest/gtest.h>

// Small helpers shared by the effect unit tests.
namespace UnitTest
{
    inline juce::dsp::ProcessSpec processSpec (double sampleRate, int channels)
    {
        return { sampleRate, (juce::uint32) kMaxSubBlock, (juce::uint32) channels };
    }

    // Deterministic white noise, different on every channel.
    inline juce::AudioBuffer<float> noise (int channels, int samples, float level, juce::int64 seed = 1)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random random (seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        return a.getNumSamples() == b.getNumSamples()
               && std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) == 0;
    }

    // Runs the buffer through a unit in sub-blocks of blockSize (at most 512),
    // calling beforeBlock (start sample) ahead of each one as the processor
    // feeds its targets.
    template <typename Unit>
    void run (Unit& unit, juce::AudioBuffer<float>& buffer, int blockSize,
              const std::function<void (int)>& beforeBlock = {})
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int len = std::min (blockSize, buffer.getNumSamples() - start);
            if (beforeBlock)
                beforeBlock (start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
            unit.process (view);
        }
    }

    // How far a faster form's output lies from the exact form's, over every
    // channel: the RMS of the difference against the RMS of the exact
    // output, in dB, and the largest single sample difference.
    struct Difference
    {
        double relativeDb = -400.0;
        double largest = 0.0;
    };

    inline Difference difference (const juce::AudioBuffer<float>& fast, const juce::AudioBuffer<float>& exact)
    {
        double differenceEnergy = 0.0, exactEnergy = 0.0, largest = 0.0;
        for (int ch = 0; ch < exact.getNumChannels(); ++ch)
        {
            for (int i = 0; i < exact.getNumSamples(); ++i)
            {
                const double e = exact.getSample (ch, i);
                const double d = (double) fast.getSample (ch, i) - e;
                differenceEnergy += d * d;
                exactEnergy += e * e;
                largest = std::max (largest, std::abs (d));
            }
        }
        Difference result;
        if (differenceEnergy > 0.0)
            result.relativeDb = 10.0 * std::log10 (differenceEnergy / std::max (exactEnergy, 1.0e-30));
        result.largest = largest;
        return result;
    }

    // The bounds on a faster form of the sound: within -90 dB of the exact
    // form, and no sample more than 1e-4 off. Prints the measured difference.
    inline ::testing::AssertionResult withinSoundBounds (const juce::AudioBuffer<float>& fast,
                                                         const juce::AudioBuffer<float>& exact,
                                                         const std::string& what)
    {
        if (fast.getNumChannels() != exact.getNumChannels() || fast.getNumSamples() != exact.getNumSamples())
            return ::testing::AssertionFailure() << what << ": sizes differ";
        const auto d = difference (fast, exact);
        std::printf ("[difference] %-40s %8.1f dB  max %.3g\n", what.c_str(), d.relativeDb, d.largest);
        if (d.relativeDb <= -90.0 && d.largest <= 1.0e-4)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": " << d.relativeDb << " dB, largest sample difference " << d.largest;
    }
}
