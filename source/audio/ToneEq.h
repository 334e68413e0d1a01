#pragma once

#include "Modulators.h"

#include <juce_dsp/juce_dsp.h>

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
    BiquadCoefficients lowShelf (double frequencyHz, double gainDb, double sampleRate) noexcept;
    BiquadCoefficients highShelf (double frequencyHz, double gainDb, double sampleRate) noexcept;
    BiquadCoefficients lowPass (double frequencyHz, double sampleRate) noexcept;

    // Magnitude of the response at frequencyHz, for checks and displays.
    double magnitude (const BiquadCoefficients& c, double frequencyHz, double sampleRate) noexcept;
}

// Night warms and darkens, snow brightens, fog muffles: a low shelf at 250 Hz,
// a high shelf at 4000 Hz and a low-pass, each running only while it does
// something. Coefficients follow the smoothers every 32 samples.
class ToneEq
{
public:
    enum Filter { lowShelfFilter = 0, highShelfFilter = 1, lowPassFilter = 2 };

    void prepare (const juce::dsp::ProcessSpec& setup);
    // lowPassHz arrives already limited to 200..20000.
    void setTargets (float lowShelfDb, float highShelfDb, float lowPassHz) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    bool isIdle() const noexcept;
    bool isActive (Filter f) const noexcept { return active[(size_t) f]; }
    const BiquadCoefficients& getCoefficients (Filter f) const noexcept { return coefficients[(size_t) f]; }
    bool statesAreClear() const noexcept;

    static constexpr int kChunk = 32;
    static constexpr double kLowShelfHz = 250.0, kHighShelfHz = 4000.0;

private:
    using State = std::array<float, 2>; // s1, s2 of transposed direct form II

    void updateChunk (int numSamples) noexcept;
    void primeLowPass (int channels) noexcept;
    template <int Channels>
    void runChunk (float* const* data, int start, int m) noexcept;
    void clearStates (Filter f) noexcept;

    LinearRamp lowShelfGain, highShelfGain;
    MultiplicativeRamp lowPassCutoff;
    std::array<std::array<State, 2>, 3> states {}; // [filter][channel]
    std::array<BiquadCoefficients, 3> coefficients {};
    std::array<bool, 3> active {};
    std::array<float, 3> designedFor {}; // the control value each set of coefficients was made for
    std::array<float, 2> lastInputs {};  // the low-pass's input at the last sample, per channel
    double sampleRate = 44100.0;
};
