#include "dsp/ToneEq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace
{
    // The two channels side by side in one register: each step of a filter
    // is one instruction for both (SSE2 or NEON; a pair of scalar steps
    // elsewhere).
    using Pair = double __attribute__ ((vector_size (16)));

    constexpr double kPi = juce::MathConstants<double>::pi;

    double limitFrequency (double frequencyHz, double sampleRate) noexcept
    {
        return std::min (frequencyHz, 0.45 * sampleRate);
    }

    BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        return { (float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), (float) (a1 / a0), (float) (a2 / a0) };
    }
}

std::array<double, 2> ToneEqDesign::statesAfterLine (const BiquadCoefficients& c, double last, double before) noexcept
{
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    const double delay = (b1 + 2.0 * b2) / (b0 + b1 + b2) - (a1 + 2.0 * a2) / (1.0 + a1 + a2);
    const double step = last - before;
    const double outLast = last - step * delay, outBefore = before - step * delay;
    return { b1 * last - a1 * outLast + b2 * before - a2 * outBefore, b2 * last - a2 * outLast };
}

BiquadCoefficients ToneEqDesign::lowShelf (double frequencyHz, double gainDb, double sampleRate) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * kPi * limitFrequency (frequencyHz, sampleRate) / sampleRate;
    const double c = std::cos (w0), s = std::sin (w0);
    const double alpha = s / 2.0 * std::sqrt (2.0);
    const double k = 2.0 * std::sqrt (a) * alpha;
    return normalise (a * ((a + 1.0) - (a - 1.0) * c + k),
                      2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                      a * ((a + 1.0) - (a - 1.0) * c - k),
                      (a + 1.0) + (a - 1.0) * c + k,
                      -2.0 * ((a - 1.0) + (a + 1.0) * c),
                      (a + 1.0) + (a - 1.0) * c - k);
}

BiquadCoefficients ToneEqDesign::highShelf (double frequencyHz, double gainDb, double sampleRate) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * kPi * limitFrequency (frequencyHz, sampleRate) / sampleRate;
    const double c = std::cos (w0), s = std::sin (w0);
    const double alpha = s / 2.0 * std::sqrt (2.0);
    const double k = 2.0 * std::sqrt (a) * alpha;
    return normalise (a * ((a + 1.0) + (a - 1.0) * c + k),
                      -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                      a * ((a + 1.0) + (a - 1.0) * c - k),
                      (a + 1.0) - (a - 1.0) * c + k,
                      2.0 * ((a - 1.0) - (a + 1.0) * c),
                      (a + 1.0) - (a - 1.0) * c - k);
}

BiquadCoefficients ToneEqDesign::lowPass (double frequencyHz, double sampleRate) noexcept
{
    const double w0 = 2.0 * kPi * limitFrequency (frequencyHz, sampleRate) / sampleRate;
    const double c = std::cos (w0), s = std::sin (w0);
    const double alpha = s / 1.4142; // a quality factor of 0.7071
    return normalise ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

double ToneEqDesign::magnitude (const BiquadCoefficients& c, double frequencyHz, double sampleRate) noexcept
{
    const auto z1 = std::polar (1.0, -2.0 * kPi * frequencyHz / sampleRate);
    const auto z2 = z1 * z1;
    return std::abs (((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2)
                     / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2));
}

void ToneEq::prepare (const juce::dsp::ProcessSpec& setup)
{
    settledIdle = false;
    sampleRate = setup.sampleRate;
    lowShelfGain.reset (sampleRate, 0.5);
    lowShelfGain.setCurrentAndTargetValue (0.0f);
    highShelfGain.reset (sampleRate, 0.5);
    highShelfGain.setCurrentAndTargetValue (0.0f);
    lowPassCutoff.reset (sampleRate, 0.4);
    lowPassCutoff.setCurrentAndTargetValue (20000.0f);

    states = {};
    coefficients = {};
    active = {};
    lastInputs = {};
    lowPassFaded = kLowPassFade;
    designedFor.fill (std::numeric_limits<float>::quiet_NaN());
}

void ToneEq::setTargets (float lowShelfDb, float highShelfDb, float lowPassHz) noexcept
{
    settledIdle = false;
    lowShelfGain.setTargetValue (lowShelfDb);
    highShelfGain.setTargetValue (highShelfDb);
    lowPassCutoff.setTargetValue (lowPassHz);
}

bool ToneEq::isIdle() const noexcept
{
    return ! lowShelfGain.isSmoothing() && ! highShelfGain.isSmoothing() && ! lowPassCutoff.isSmoothing()
           && std::abs (lowShelfGain.getTargetValue()) < 0.05f && std::abs (highShelfGain.getTargetValue()) < 0.05f
           && lowPassCutoff.getTargetValue() > 19000.0f;
}

bool ToneEq::statesAreClear() const noexcept
{
    for (const auto& filter : states)
        for (const auto& channel : filter)
            if (channel[0] != 0.0 || channel[1] != 0.0)
                return false;
    return true;
}

void ToneEq::clearStates (Filter f) noexcept
{
    for (auto& channel : states[(size_t) f])
        channel = {};
}

void ToneEq::updateChunk (int numSamples) noexcept
{
    const float values[3] { lowShelfGain.skip (numSamples), highShelfGain.skip (numSamples),
                            lowPassCutoff.skip (numSamples) };
    const bool nowActive[3] { std::abs (values[0]) > 0.05f, std::abs (values[1]) > 0.05f, values[2] < 19000.0f };

    for (int f = 0; f < 3; ++f)
    {
        const auto filter = (Filter) f;
        active[(size_t) f] = nowActive[f];
        if (! nowActive[f])
        {
            // A filter that comes back starts from silence, not from an old state.
            clearStates (filter);
            continue;
        }

        // While a smoother stands still its value repeats exactly, and so
        // would the coefficients.
        if (designedFor[(size_t) f] == values[f])
            continue;
        designedFor[(size_t) f] = values[f];

        switch (filter)
        {
            case lowShelfFilter: coefficients[(size_t) f] = ToneEqDesign::lowShelf (kLowShelfHz, values[f], sampleRate); break;
            case highShelfFilter: coefficients[(size_t) f] = ToneEqDesign::highShelf (kHighShelfHz, values[f], sampleRate); break;
            case lowPassFilter: coefficients[(size_t) f] = ToneEqDesign::lowPass (values[f], sampleRate); break;
        }
    }
}

void ToneEq::processUnlessIdle (juce::AudioBuffer<float>& block) noexcept
{
    const int channels = std::min (2, block.getNumChannels());
    const int numSamples = block.getNumSamples();
    if (numSamples <= 0)
        return;

    if (isIdle())
    {
        states = {};
        active = {};
        settledIdle = true;
        rememberLastInputs (block);
        return;
    }

    float* data[2] { block.getWritePointer (0), channels > 1 ? block.getWritePointer (1) : nullptr };
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int m = std::min (kChunk, numSamples - start);
        const bool lowPassWasActive = active[lowPassFilter];
        updateChunk (m);
        if (active[lowPassFilter] && ! lowPassWasActive)
        {
            primeLowPass (channels);
            lowPassFaded = 0;
        }

        if (channels == 2)
            runChunk<2> (data, start, m);
        else
            runChunk<1> (data, start, m);
    }
}

// The fog low-pass switches on in the middle of a signal. From cleared
// states its first outputs would jump toward zero, a click; primed with the
// states it would have after the line through its last two inputs, it takes
// up the signal where it is and as it moves. Even fully open it delays the
// signal by a fraction of a sample, a step in phase that a steady tone would
// show as a small kink; so it also fades in over kLowPassFade samples.
void ToneEq::primeLowPass (int channels) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto& last = lastInputs[(size_t) ch];
        states[lowPassFilter][(size_t) ch] = ToneEqDesign::statesAfterLine (coefficients[lowPassFilter], last[0], last[1]);
    }
}

// Every active filter in one pass, sample by sample, in transposed direct
// form II, the two channels side by side: the filters' feedback loops are
// chains of dependent arithmetic, and the filters' chains overlap. A sample
// is widened once, runs through the filters in double and is rounded once on
// the way out. (Mono runs a silent second lane.)
template <int Channels>
void ToneEq::runChunk (float* const* data, int start, int m) noexcept
{
    const bool on[3] { active[0], active[1], active[2] };
    Pair b0[3], b1[3], b2[3], a1[3], a2[3], s1[3], s2[3];
    for (size_t f = 0; f < 3; ++f)
    {
        const auto& c = coefficients[f];
        b0[f] = Pair { c.b0, c.b0 }, b1[f] = Pair { c.b1, c.b1 }, b2[f] = Pair { c.b2, c.b2 };
        a1[f] = Pair { c.a1, c.a1 }, a2[f] = Pair { c.a2, c.a2 };
        s1[f] = Pair { states[f][0][0], states[f][1][0] };
        s2[f] = Pair { states[f][0][1], states[f][1][1] };
    }
    float* left = data[0] + start;
    float* right = Channels > 1 ? data[1] + start : nullptr;
    for (int i = 0; i < m; ++i)
    {
        const bool fading = on[lowPassFilter] && lowPassFaded < kLowPassFade;
        const double share = fading ? (double) (lowPassFaded + 1) / (double) kLowPassFade : 1.0;
        if (fading)
            ++lowPassFaded;
        Pair x { left[i], Channels > 1 ? right[i] : 0.0f };
        // The input of the low-pass: what primes it, should it switch on.
        Pair lowPassInput = x;
        for (size_t f = 0; f < 3; ++f)
        {
            if (! on[f])
                continue;
            if (f == lowPassFilter)
                lowPassInput = x;
            const Pair y = b0[f] * x + s1[f];
            s1[f] = b1[f] * x - a1[f] * y + s2[f];
            s2[f] = b2[f] * x - a2[f] * y;
            x = (f == lowPassFilter && fading) ? x + (y - x) * Pair { share, share } : y;
        }
        if (! on[lowPassFilter])
            lowPassInput = x;
        if (i >= m - 2)
            for (int ch = 0; ch < Channels; ++ch)
                rememberInput (ch, lowPassInput[ch]);
        left[i] = (float) x[0];
        if (Channels > 1)
            right[i] = (float) x[1];
    }
    for (size_t f = 0; f < 3; ++f)
        for (size_t ch = 0; ch < 2; ++ch)
            states[f][ch] = { s1[f][ch], s2[f][ch] };
}
