#pragma once

// Four float lanes in one register, with the few lane moves that filters run
// side by side need: SSE2 on x86-64 (always there), NEON on arm64, plain
// arrays elsewhere. Every lane operation is the same IEEE operation as the
// scalar one, so results do not depend on which form is compiled.
//
// juce::dsp::SIMDRegister has the arithmetic but no lane moves, and the
// compiler will not vectorise a filter whose lanes must be gathered from and
// scattered to different arrays every sample.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
// MSVC does not define __SSE2__, so _M_X64 and _M_IX86_FP answer for it there. The macro set here,
// not the platform test, chooses the body inside the struct.
#define STRATOLUME_QUAD_SSE2 1
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define STRATOLUME_QUAD_NEON 1
#endif

struct Quad
{
#if defined(STRATOLUME_QUAD_SSE2)
    // Lane 0 is the one that load takes from the lowest address. A local Quad declared without a
    // value has undefined lanes, so fill it or start from zero().
    __m128 v;

    static Quad zero() noexcept { return { _mm_setzero_ps() }; }
    static Quad broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Quad load (const float* four) noexcept { return { _mm_loadu_ps (four) }; }
    void store (float* four) const noexcept { _mm_storeu_ps (four, v); }
    // [a, b, 0, 0]
    static Quad pair (float a, float b) noexcept { return { _mm_unpacklo_ps (_mm_set_ss (a), _mm_set_ss (b)) }; }
    // [a0, a1, b0, b1]
    static Quad lowHalves (Quad a, Quad b) noexcept { return { _mm_movelh_ps (a.v, b.v) }; }
    // [a2, a3, a2, a3]
    static Quad highHalf (Quad a) noexcept { return { _mm_movehl_ps (a.v, a.v) }; }
    // Lanes 0 and 1, or 2 and 3, to two floats.
    void storeLowHalf (float* two) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (two), v); }
    void storeHighHalf (float* two) const noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (two), v); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
#elif defined(STRATOLUME_QUAD_NEON)
    float32x4_t v;

    static Quad zero() noexcept { return { vdupq_n_f32 (0.0f) }; }
    static Quad broadcast (float x) noexcept { return { vdupq_n_f32 (x) }; }
    static Quad load (const float* four) noexcept { return { vld1q_f32 (four) }; }
    void store (float* four) const noexcept { vst1q_f32 (four, v); }
    static Quad pair (float a, float b) noexcept
    {
        const float lanes[4] { a, b, 0.0f, 0.0f };
        return { vld1q_f32 (lanes) };
    }
    static Quad lowHalves (Quad a, Quad b) noexcept { return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) }; }
    static Quad highHalf (Quad a) noexcept { return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (a.v)) }; }
    void storeLowHalf (float* two) const noexcept { vst1_f32 (two, vget_low_f32 (v)); }
    void storeHighHalf (float* two) const noexcept { vst1_f32 (two, vget_high_f32 (v)); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
#else
    float v[4];

    static Quad zero() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
    static Quad broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Quad load (const float* four) noexcept { return { { four[0], four[1], four[2], four[3] } }; }
    void store (float* four) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            four[k] = v[k];
    }
    static Quad pair (float a, float b) noexcept { return { { a, b, 0.0f, 0.0f } }; }
    static Quad lowHalves (Quad a, Quad b) noexcept { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static Quad highHalf (Quad a) noexcept { return { { a.v[2], a.v[3], a.v[2], a.v[3] } }; }
    void storeLowHalf (float* two) const noexcept
    {
        two[0] = v[0];
        two[1] = v[1];
    }
    void storeHighHalf (float* two) const noexcept
    {
        two[0] = v[2];
        two[1] = v[3];
    }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
#endif

    // Lanes where keep is true from a, the others from b; for the edges of
    // a run, where some lanes must not move on.
    static Quad keepLanes (Quad a, Quad b, const bool (&keep)[4]) noexcept
    {
        float fa[4], fb[4];
        a.store (fa);
        b.store (fb);
        for (int k = 0; k < 4; ++k)
            fa[k] = keep[k] ? fa[k] : fb[k];
        return load (fa);
    }
};
