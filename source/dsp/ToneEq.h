#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

// Biquad coefficients normalised by a0.
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Audio EQ Cookbook designs, computed in double precision. Every frequency is
// kept at or below 0.45 x the sample rate so that no filter sits on Nyquist.
namespace ToneEqDesign
{
    // The transposed-direct-form states (s1, s2) a filter has after a long
    // straight line of input whose last two samples were `last` and `before`
    // (unity gain at DC assumed, as for a low-pass): its output then runs
    // along the same line, late by the filter's delay at DC.
    std::array<double, 2> statesAfterLine (const BiquadCoefficients& c, double last, double before) noexcept;

    BiquadCoefficients lowShelf (double frequencyHz, double gainDb, double sampleRate) noexcept;
    BiquadCoefficients highShelf (double frequencyHz, double gainDb, double sampleRate) noexcept;
    BiquadCoefficients lowPass (double frequencyHz, double sampleRate) noexcept;

    // Magnitude of the response at frequencyHz, for checks and displays.
    double magnitude (const BiquadCoefficients& c, double frequencyHz, double sampleRate) noexcept;
}

// Night warms and darkens, snow brightens, fog muffles: a low shelf at 250 Hz,
// a high shelf at 4000 Hz and a low-pass, each running only while it does
// something. Coefficients follow the smoothers every 32 samples.
//
// The filters run in double precision on the float coefficients. The low
// shelf's poles lie close to 1 (within 0.007 at 192 kHz), and its feedback
// amplifies the rounding of every state update: in float that noise came to
// -106 dB of the signal at 48 kHz and -88 dB at 192 kHz (9 dB more per
// doubling of the rate). Double rounding is 2^29 times finer, so it stays far
// below the one rounding of the output to float; the two channels share one
// register, which keeps the cost below that of the float form.
class ToneEq
{
public:
    enum Filter
    {
        lowShelfFilter = 0,
        highShelfFilter = 1,
        lowPassFilter = 2
    };

    void prepare (const juce::dsp::ProcessSpec& setup);
    // lowPassHz arrives already limited to 200..20000.
    void setTargets (float lowShelfDb, float highShelfDb, float lowPassHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        // Once idle, the tone stays so until a setter moves a target (its
        // smoothers stand still meanwhile), so a known idle only keeps the
        // last inputs a fog low-pass would start from.
        if (settledIdle)
            rememberLastInputs (block);
        else
            processUnlessIdle (block);
    }

    bool isIdle() const noexcept;
    bool isActive (Filter f) const noexcept { return active[(size_t) f]; }
    const BiquadCoefficients& getCoefficients (Filter f) const noexcept { return coefficients[(size_t) f]; }
    bool statesAreClear() const noexcept;

    static constexpr int kChunk = 32;
    // Samples over which the fog low-pass fades in when it switches on.
    static constexpr int kLowPassFade = 64;
    static constexpr double kLowShelfHz = 250.0, kHighShelfHz = 4000.0;

private:
    using State = std::array<double, 2>; // s1, s2 of transposed direct form II

    void processUnlessIdle (juce::AudioBuffer<float>& block) noexcept;
    void rememberLastInputs (const juce::AudioBuffer<float>& block) noexcept
    {
        const int channels = std::min (2, block.getNumChannels());
        const int numSamples = block.getNumSamples();
        if (numSamples <= 0)
            return;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = block.getReadPointer (ch);
            if (numSamples >= 2)
                lastInputs[(size_t) ch] = { x[numSamples - 1], x[numSamples - 2] };
            else
                rememberInput (ch, x[0]);
        }
    }
    void updateChunk (int numSamples) noexcept;
    void primeLowPass (int channels) noexcept;
    void rememberInput (int channel, double lowPassInput) noexcept
    {
        auto& last = lastInputs[(size_t) channel];
        last[1] = last[0];
        last[0] = lowPassInput;
    }
    // Always inlined into its one caller: the chain ran measurably faster
    // than with a call per run.
    template <int Channels>
    forcedinline void runChunk (float* const* data, int start, int m) noexcept;
    void clearStates (Filter f) noexcept;

    LinearRamp lowShelfGain, highShelfGain;
    MultiplicativeRamp lowPassCutoff;
    std::array<std::array<State, 2>, 3> states {}; // [filter][channel]
    std::array<BiquadCoefficients, 3> coefficients {};
    std::array<bool, 3> active {};
    std::array<float, 3> designedFor {}; // the control value each set of coefficients was made for
    // Per channel, the low-pass's input at the last sample and the one before.
    std::array<std::array<double, 2>, 2> lastInputs {};
    int lowPassFaded = kLowPassFade; // samples of the fade-in done
    double sampleRate = 44100.0;
    bool settledIdle = false;
};
