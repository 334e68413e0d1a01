#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

// Flush-to-zero (and denormals-are-zero) for a scope, as
// juce::ScopedNoDenormals sets them, with the host's setting back after it.
// The control register is written only when the flags are not set already:
// most hosts run their audio threads so, and each write to the register
// holds up the processor's pipeline, a cost that small blocks feel. On x86
// the register is read once, inline, rather than through two calls into the
// framework that read it twice.
class DenormalGuard
{
public:
#if JUCE_USE_SSE_INTRINSICS
    DenormalGuard() noexcept : saved (_mm_getcsr())
    {
        if ((saved & kFlushBits) != kFlushBits)
        {
            _mm_setcsr (saved | kFlushBits);
            restore = true;
        }
    }

    ~DenormalGuard()
    {
        if (restore)
            _mm_setcsr (saved);
    }
#else
    DenormalGuard() noexcept
    {
        if (! juce::FloatVectorOperations::areDenormalsDisabled())
            guard.emplace();
    }
#endif

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

private:
#if JUCE_USE_SSE_INTRINSICS
    // Flush-to-zero and denormals-are-zero, the bits juce::ScopedNoDenormals sets.
    static constexpr unsigned int kFlushBits = 0x8040;
    unsigned int saved;
    bool restore = false;
#else
    std::optional<juce::ScopedNoDenormals> guard;
#endif
};
