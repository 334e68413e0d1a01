#pragma once

// Four float lanes in one register, with the few lane moves that filters run
// side by side need: SSE2 on x86-64 (always there), NEON on arm64, plain
// arrays elsewhere. Every lane operation is the same IEEE operation as the
// scalar one, so results do not depend on which form is compiled.
//
// juce::dsp::SIMDRegister has the arithmetic but no lane moves, and the
// compiler will not vectorise a filter whose lanes must be gathered from and
// scattered to different arrays every sample.

#include <cmath>
#include <cstdint>
#include <cstring>

// STRATOLUME_QUAD_PLAIN forces the plain arrays, so that a test build runs
// that form on a machine that has vectors too.
#if defined(STRATOLUME_QUAD_PLAIN)
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define STRATOLUME_QUAD_SSE2 1
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define STRATOLUME_QUAD_NEON 1
#endif

struct Quad
{
#if defined(STRATOLUME_QUAD_SSE2)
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
    // Lanes in the opposite order.
    static Quad reversed (Quad a) noexcept { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3)) }; }
    // Lanes 0 and 1, or 2 and 3, to two floats.
    void storeLowHalf (float* two) const noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (two), v); }
    void storeHighHalf (float* two) const noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (two), v); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Quad operator/ (Quad a, Quad b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    static Quad abs (Quad a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    // |magnitude| with the sign of sign; magnitude is not negative.
    static Quad withSignOf (Quad magnitude, Quad sign) noexcept
    {
        return { _mm_or_ps (magnitude.v, _mm_and_ps (sign.v, _mm_set1_ps (-0.0f))) };
    }
    // The larger or smaller of each pair of lanes (for numbers; no NaN here).
    static Quad max (Quad a, Quad b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    static Quad min (Quad a, Quad b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    // Per lane: a > b ? ifGreater : otherwise.
    static Quad whereGreater (Quad a, Quad b, Quad ifGreater, Quad otherwise) noexcept
    {
        const __m128 mask = _mm_cmpgt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (mask, ifGreater.v), _mm_andnot_ps (mask, otherwise.v)) };
    }
    // Whether a > b in any lane.
    static bool anyGreater (Quad a, Quad b) noexcept { return _mm_movemask_ps (_mm_cmpgt_ps (a.v, b.v)) != 0; }
    // [max (u0, u1), max (u2, u3), max (v0, v1), unspecified]
    static Quad pairMaxes (Quad u, Quad v) noexcept
    {
        return { _mm_max_ps (_mm_shuffle_ps (u.v, v.v, _MM_SHUFFLE (0, 0, 2, 0)), _mm_shuffle_ps (u.v, v.v, _MM_SHUFFLE (1, 1, 3, 1))) };
    }
    // [u0, u2, v0, unspecified]
    static Quad evens (Quad u, Quad v) noexcept { return { _mm_shuffle_ps (u.v, v.v, _MM_SHUFFLE (0, 0, 2, 0)) }; }
    // [a0, a0, a1, a1] and [a2, a2, a3, a3]
    static Quad doubleLowLanes (Quad a) noexcept { return { _mm_unpacklo_ps (a.v, a.v) }; }
    static Quad doubleHighLanes (Quad a) noexcept { return { _mm_unpackhi_ps (a.v, a.v) }; }
    // Lane 0 to one float, lane 1 to another.
    void storeFirstTwo (float* first, float* second) const noexcept
    {
        _mm_store_ss (first, v);
        _mm_store_ss (second, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    // Four vectors as the rows of a matrix, turned into its columns.
    static void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }
    // For positive normal x: x = 2^k m with m within sqrt(1/2)..sqrt(2).
    static void splitPowerOfTwo (Quad x, Quad& k, Quad& m) noexcept
    {
        const __m128i bits = _mm_castps_si128 (x.v);
        const __m128i whole = _mm_srai_epi32 (_mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f3504f3)), 23);
        k.v = _mm_cvtepi32_ps (whole);
        m.v = _mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (whole, 23)));
    }
    // p 2^k, for the whole number k that rounding added into shifted (the
    // sum of a number and 1.5 * 2^23).
    static Quad scaleByPowerOfTwo (Quad p, Quad shifted) noexcept
    {
        const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (shifted.v), _mm_set1_epi32 (0x4b400000));
        return { _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (p.v), _mm_slli_epi32 (k, 23))) };
    }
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
    static Quad reversed (Quad a) noexcept
    {
        const float32x4_t pairsSwapped = vrev64q_f32 (a.v);
        return { vcombine_f32 (vget_high_f32 (pairsSwapped), vget_low_f32 (pairsSwapped)) };
    }
    void storeLowHalf (float* two) const noexcept { vst1_f32 (two, vget_low_f32 (v)); }
    void storeHighHalf (float* two) const noexcept { vst1_f32 (two, vget_high_f32 (v)); }

    friend Quad operator+ (Quad a, Quad b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) noexcept { return { vsubq_f32 (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) noexcept { return { vmulq_f32 (a.v, b.v) }; }
    friend Quad operator/ (Quad a, Quad b) noexcept { return { vdivq_f32 (a.v, b.v) }; }

    static Quad abs (Quad a) noexcept { return { vabsq_f32 (a.v) }; }
    static Quad withSignOf (Quad magnitude, Quad sign) noexcept
    {
        return { vbslq_f32 (vdupq_n_u32 (0x80000000u), sign.v, magnitude.v) };
    }
    static Quad max (Quad a, Quad b) noexcept { return { vmaxq_f32 (a.v, b.v) }; }
    static Quad min (Quad a, Quad b) noexcept { return { vminq_f32 (a.v, b.v) }; }
    static Quad whereGreater (Quad a, Quad b, Quad ifGreater, Quad otherwise) noexcept
    {
        return { vbslq_f32 (vcgtq_f32 (a.v, b.v), ifGreater.v, otherwise.v) };
    }
    static bool anyGreater (Quad a, Quad b) noexcept { return vmaxvq_u32 (vcgtq_f32 (a.v, b.v)) != 0; }
    static Quad pairMaxes (Quad u, Quad v) noexcept { return { vmaxq_f32 (vuzp1q_f32 (u.v, v.v), vuzp2q_f32 (u.v, v.v)) }; }
    static Quad evens (Quad u, Quad v) noexcept { return { vuzp1q_f32 (u.v, v.v) }; }
    static Quad doubleLowLanes (Quad a) noexcept { return { vzip1q_f32 (a.v, a.v) }; }
    static Quad doubleHighLanes (Quad a) noexcept { return { vzip2q_f32 (a.v, a.v) }; }
    void storeFirstTwo (float* first, float* second) const noexcept
    {
        vst1q_lane_f32 (first, v, 0);
        vst1q_lane_f32 (second, v, 1);
    }
    static void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept
    {
        const float32x4x2_t ab = vtrnq_f32 (a.v, b.v), cd = vtrnq_f32 (c.v, d.v);
        a.v = vcombine_f32 (vget_low_f32 (ab.val[0]), vget_low_f32 (cd.val[0]));
        b.v = vcombine_f32 (vget_low_f32 (ab.val[1]), vget_low_f32 (cd.val[1]));
        c.v = vcombine_f32 (vget_high_f32 (ab.val[0]), vget_high_f32 (cd.val[0]));
        d.v = vcombine_f32 (vget_high_f32 (ab.val[1]), vget_high_f32 (cd.val[1]));
    }
    static void splitPowerOfTwo (Quad x, Quad& k, Quad& m) noexcept
    {
        const int32x4_t bits = vreinterpretq_s32_f32 (x.v);
        const int32x4_t whole = vshrq_n_s32 (vsubq_s32 (bits, vdupq_n_s32 (0x3f3504f3)), 23);
        k.v = vcvtq_f32_s32 (whole);
        m.v = vreinterpretq_f32_s32 (vsubq_s32 (bits, vshlq_n_s32 (whole, 23)));
    }
    static Quad scaleByPowerOfTwo (Quad p, Quad shifted) noexcept
    {
        const int32x4_t k = vsubq_s32 (vreinterpretq_s32_f32 (shifted.v), vdupq_n_s32 (0x4b400000));
        return { vreinterpretq_f32_s32 (vaddq_s32 (vreinterpretq_s32_f32 (p.v), vshlq_n_s32 (k, 23))) };
    }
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
    static Quad reversed (Quad a) noexcept { return { { a.v[3], a.v[2], a.v[1], a.v[0] } }; }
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
    friend Quad operator/ (Quad a, Quad b) noexcept { return { { a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3] } }; }

    template <typename Op>
    static Quad eachLane (Quad a, Quad b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    static Quad abs (Quad a) noexcept
    {
        return eachLane (a, a, [] (float x, float) { return x < 0.0f ? -x : x; });
    }
    static Quad withSignOf (Quad magnitude, Quad sign) noexcept
    {
        return eachLane (magnitude, sign, [] (float m, float s) { return std::signbit (s) ? -m : m; });
    }
    static Quad max (Quad a, Quad b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x > y ? x : y; });
    }
    static Quad min (Quad a, Quad b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x < y ? x : y; });
    }
    static Quad whereGreater (Quad a, Quad b, Quad ifGreater, Quad otherwise) noexcept
    {
        Quad r;
        for (int k = 0; k < 4; ++k)
            r.v[k] = a.v[k] > b.v[k] ? ifGreater.v[k] : otherwise.v[k];
        return r;
    }
    static bool anyGreater (Quad a, Quad b) noexcept
    {
        return a.v[0] > b.v[0] || a.v[1] > b.v[1] || a.v[2] > b.v[2] || a.v[3] > b.v[3];
    }
    static Quad pairMaxes (Quad u, Quad v) noexcept { return max (evens (u, v), { { u.v[1], u.v[3], v.v[1], v.v[1] } }); }
    static Quad evens (Quad u, Quad v) noexcept { return { { u.v[0], u.v[2], v.v[0], v.v[0] } }; }
    static Quad doubleLowLanes (Quad a) noexcept { return { { a.v[0], a.v[0], a.v[1], a.v[1] } }; }
    static Quad doubleHighLanes (Quad a) noexcept { return { { a.v[2], a.v[2], a.v[3], a.v[3] } }; }
    void storeFirstTwo (float* first, float* second) const noexcept
    {
        *first = v[0];
        *second = v[1];
    }
    static void transpose (Quad& a, Quad& b, Quad& c, Quad& d) noexcept
    {
        const Quad rows[4] { a, b, c, d };
        Quad* columns[4] { &a, &b, &c, &d };
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                columns[column]->v[row] = rows[row].v[column];
    }
    static void splitPowerOfTwo (Quad x, Quad& k, Quad& m) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            std::int32_t bits;
            std::memcpy (&bits, &x.v[lane], sizeof (bits));
            const std::int32_t whole = (bits - 0x3f3504f3) >> 23;
            const std::int32_t mantissaBits = bits - whole * (1 << 23);
            k.v[lane] = (float) whole;
            std::memcpy (&m.v[lane], &mantissaBits, sizeof (mantissaBits));
        }
    }
    static Quad scaleByPowerOfTwo (Quad p, Quad shifted) noexcept
    {
        Quad r;
        for (int lane = 0; lane < 4; ++lane)
        {
            std::int32_t pBits, shiftedBits;
            std::memcpy (&pBits, &p.v[lane], sizeof (pBits));
            std::memcpy (&shiftedBits, &shifted.v[lane], sizeof (shiftedBits));
            pBits += (shiftedBits - 0x4b400000) * (1 << 23);
            std::memcpy (&r.v[lane], &pBits, sizeof (pBits));
        }
        return r;
    }
#endif

    // Lanes where keep is true from a, the others from b; for the edges of
    // a run, where some lanes must not move on.
    static Quad keepLanes (Quad a, Quad b, const bool (&keep)[4]) noexcept
    {
        const float all = 1.0f, none = 0.0f;
        const float flags[4] { keep[0] ? all : none, keep[1] ? all : none, keep[2] ? all : none, keep[3] ? all : none };
        return whereGreater (load (flags), zero(), a, b);
    }
};
