#include "dsp/DenormalGuard.h"

#include <gtest/gtest.h>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

// The host's floating-point setting is its own: whatever it was, it is back
// after the guard, and within it subnormal results are flushed.
TEST (DenormalGuard, FlushesWithinAndGivesTheHostsSettingBack)
{
#if JUCE_USE_SSE_INTRINSICS
    const auto original = _mm_getcsr();
    // Neither flag, both (as most hosts run), and flush-to-zero alone.
    for (const unsigned flags : { 0x0000u, 0x8040u, 0x8000u })
    {
        const unsigned host = (original & ~0x8040u) | flags;
        _mm_setcsr (host);
        {
            const DenormalGuard guard;
            EXPECT_TRUE (juce::FloatVectorOperations::areDenormalsDisabled());
            volatile float smallest = 1.0e-37f, scale = 1.0e-3f;
            EXPECT_EQ (smallest * scale, 0.0f) << "flags " << flags;
        }
        // The low six bits record exceptions that arithmetic raised, as the
        // flushed product just did; the rest is the setting.
        EXPECT_EQ (_mm_getcsr() & ~0x3fu, host & ~0x3fu) << "flags " << flags;
    }
    _mm_setcsr (original);
#else
    GTEST_SKIP() << "checked where the control register is SSE's";
#endif
}
