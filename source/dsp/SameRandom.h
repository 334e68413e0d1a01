#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// The numbers juce::Random gives for the same seed, from inline code: the
// framework's nextFloat is a call into another translation unit, and a unit
// that draws once a sample spends more on the call than on the numbers.
class SameRandom
{
public:
    void setSeed (juce::int64 newSeed) noexcept { seed = newSeed; }
    juce::int64 getSeed() const noexcept { return seed; }

    int nextInt() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
        return (int) (seed >> 16);
    }

    float nextFloat() noexcept
    {
        const auto result = static_cast<float> (static_cast<juce::uint32> (nextInt()))
                            / (static_cast<float> (std::numeric_limits<juce::uint32>::max()) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

private:
    juce::int64 seed = 0;
};
