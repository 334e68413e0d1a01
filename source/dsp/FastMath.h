#pragma once

#include "dsp/Quad.h"

// log2, exp2 and tanh of four lanes in plain float arithmetic, for the units
// that need several of them per frame: the library's functions are calls
// that cannot be vectorised and cost several times as much. Each agrees with
// the library to about 1e-7 relative, far below anything the units' outputs
// can show. The series are summed in pairs of terms (Estrin's scheme) rather
// than nested, which shortens their chains of dependent steps.
namespace FastMath
{
    // For positive normal x: x = 2^k m with m within sqrt(1/2)..sqrt(2), and
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172, by its series
    // to s^7 (truncation below 5e-8).
    inline Quad log2 (Quad x) noexcept
    {
        Quad k, m;
        Quad::splitPowerOfTwo (x, k, m);
        const Quad one = Quad::broadcast (1.0f);
        const Quad s = (m - one) / (m + one);
        const Quad s2 = s * s, s4 = s2 * s2;
        constexpr float c = 2.8853900817779268f; // 2 / ln 2
        const auto w = [] (float weight) { return Quad::broadcast (weight); };
        const Quad series = (w (c) + s2 * w (c / 3.0f)) + s4 * (w (c / 5.0f) + s2 * w (c / 7.0f));
        return k + s * series;
    }

    // For |y| < 126: y = k + f with k the nearest whole number (rounded by
    // adding and taking away 1.5 * 2^23) and |f| <= 0.5; 2^f by the Taylor
    // series of e^(f ln 2) to the 7th power (truncation below 1e-8).
    inline Quad exp2 (Quad y) noexcept
    {
        const Quad shifter = Quad::broadcast (12582912.0f); // 1.5 * 2^23
        const Quad shifted = y + shifter;
        const Quad f = y - (shifted - shifter);
        constexpr double ln2 = 0.69314718055994531;
        const auto w = [] (double weight) { return Quad::broadcast ((float) weight); };
        const Quad c1 = w (ln2), c2 = w (ln2 * ln2 / 2.0), c3 = w (ln2 * ln2 * ln2 / 6.0),
                   c4 = w (ln2 * ln2 * ln2 * ln2 / 24.0), c5 = w (ln2 * ln2 * ln2 * ln2 * ln2 / 120.0),
                   c6 = w (ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 720.0),
                   c7 = w (ln2 * ln2 * ln2 * ln2 * ln2 * ln2 * ln2 / 5040.0);
        const Quad f2 = f * f, f4 = f2 * f2;
        const Quad p = ((w (1.0) + f * c1) + f2 * (c2 + f * c3)) + f4 * ((c4 + f * c5) + f2 * (c6 + f * c7));
        return Quad::scaleByPowerOfTwo (p, shifted);
    }

    // tanh x. Below |x| = 0.25 by its odd series to x^11 (truncation below
    // 2e-9 relative); above, as (e - 1) / (e + 1) with e = e^(2|x|), where the
    // subtraction loses nothing that matters. From |x| = 9.1 on, tanh rounds
    // to 1 in a float; the exponent is held there so that it cannot overflow.
    inline Quad tanh (Quad x) noexcept
    {
        const auto w = [] (double weight) { return Quad::broadcast ((float) weight); };
        const Quad size = Quad::abs (x);
        const Quad y = size * size, y2 = y * y, y4 = y2 * y2;
        const Quad series = size
                            - size * y
                                  * ((w (1.0 / 3.0) - y * w (2.0 / 15.0))
                                     + y2 * (w (17.0 / 315.0) - y * w (62.0 / 2835.0)) + y4 * w (1382.0 / 155925.0));
        const Quad e = exp2 (Quad::min (size, w (9.1)) * w (2.8853900817779268)); // 2 / ln 2
        const Quad one = w (1.0);
        const Quad quotient = (e - one) / (e + one);
        return Quad::withSignOf (Quad::whereGreater (size, w (0.25), quotient, series), x);
    }
}
