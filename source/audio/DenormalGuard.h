#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// Flush-to-zero (and denormals-are-zero) for a scope, as
// juce::ScopedNoDenormals sets them, with the host's setting back after it.
// The control register is written only when the flags are not set already:
// most hosts run their audio threads so, and each write to the register
// holds up the processor's pipeline, a cost that small blocks feel.
class DenormalGuard
{
public:
    DenormalGuard() noexcept
    {
        if (! juce::FloatVectorOperations::areDenormalsDisabled())
            guard.emplace();
    }

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
    std::optional<juce::ScopedNoDenormals> guard;
};
