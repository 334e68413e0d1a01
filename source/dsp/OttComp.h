#pragma once

#include "dsp/Modulators.h"
#include "dsp/Quad.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

// One two-pole section of juce::dsp::LinkwitzRileyFilter (a state-variable
// filter in topology-preserving form, the crossover's building block) as a
// state-space update: its low-pass output, its all-pass output (low - r2 band
// + high) and both next states are each a weighted sum of the input and the
// two states. The same filter as the framework's, but its feedback loop is
// one multiply and two adds deep instead of about eight operations, and every
// section at one cutoff shares the same weights, so sections of both
// channels and of successive stages run side by side as lanes of one vector.
struct CrossoverSection
{
    // Weights of the input, state 1 and state 2 for each result. For the
    // next states, the weights of the change from the present state: near
    // 1 at low cutoffs, the weights themselves would lose most of their
    // precision in a float, and the low band's gain at low frequencies
    // with it.
    float lowX = 0, low1 = 0, low2 = 0;
    float allX = 0, all1 = 0, all2 = 0;
    float next1X = 0, next11 = 0, next12 = 0;
    float next2X = 0, next21 = 0, next22 = 0;

    static CrossoverSection forCutoff (float cutoffHz, double rate) noexcept;

    // The weights in every lane, for sections that run side by side.
    struct Lanes
    {
        Quad lowX, low1, low2, allX, all1, all2, next1X, next11, next12, next2X, next21, next22;
    };
    Lanes inEveryLane() const noexcept;

    // One sample of four sections: input x in, low-pass and all-pass outputs
    // out, states s1 and s2 advanced.
    static void step (const Lanes& c, Quad x, Quad& s1, Quad& s2, Quad& low, Quad& all) noexcept
    {
        const Quad a = s1, b = s2;
        low = c.lowX * x + c.low1 * a + c.low2 * b;
        all = c.allX * x + c.all1 * a + c.all2 * b;
        s1 = a + (c.next11 * a + c.next12 * b + c.next1X * x);
        s2 = b + (c.next21 * a + c.next22 * b + c.next2X * x);
    }
};

// Three-band upward and downward compressor: splits at 140 Hz and 2800 Hz and
// pulls each band toward its own threshold, with stereo-linked detection.
// Works on channels 0 and 1 only.
class OttComp
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    void setAmount (float amount) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    bool isIdle() const noexcept { return ! amount.isSmoothing() && amount.getTargetValue() < 0.001f; }

    // The gain in dB for a band at levelDb with the given threshold and
    // strength a (0.75 x amount): boosts fade in between -75 and -50 dB,
    // cuts stop at 18 dB and boosts at 24 dB.
    static float bandGainDb (float levelDb, float thresholdDb, float a) noexcept;

    static constexpr std::array<float, 3> thresholds { -14.0f, -16.0f, -22.0f };

    const std::array<float, 3>& getEnvelopes() const noexcept { return envelopes; }

private:
    // Always inlined into its one caller: the chain ran measurably faster
    // than with a call per run.
    template <int Channels>
    forcedinline void processRun (float* const* data, int start, int len) noexcept;

    // The two crossovers' weights, already in every lane: spread once here
    // rather than at the start of every run.
    CrossoverSection::Lanes lowLanes {}, highLanes {};
    // The filters' states, four sections to a vector (see processRun).
    std::array<float, 4> lowStates1 {}, lowStates2 {}, highStates1 {}, highStates2 {}, lastStates1 {},
        lastStates2 {};
    LinearRamp amount;
    std::array<float, 3> envelopes {};
    // Per sample of a run, four lanes each: the low and mid bands of both
    // channels, the high band of both, and the envelopes.
    std::array<float, 4 * kMaxSubBlock> lowsAndMids {}, highs {}, envelopeRun {};
    std::array<float, kMaxSubBlock> strengths {};
    double sampleRate = 44100.0;
    int preparedChannels = 0;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
};
