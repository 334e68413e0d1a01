#pragma once

#include "audio/units/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <functional>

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
}
