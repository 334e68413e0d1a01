#include "dsp/OttComp.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

CrossoverSection CrossoverSection::forCutoff (float cutoffHz, double rate) noexcept
{
    // The framework's coefficients, as floats, as it keeps them.
    const double g = (float) std::tan (juce::MathConstants<double>::pi * cutoffHz / rate);
    const double r2 = (float) std::sqrt (2.0);
    const double h = (float) (1.0 / (1.0 + r2 * g + g * g));

    // The section's arithmetic, run in double on each unit input, gives the
    // weights.
    struct Results
    {
        double low, all, next1, next2;
    };
    const auto run = [&] (double x, double s1, double s2) {
        const double yH = (x - (r2 + g) * s1 - s2) * h;
        const double yB = g * yH + s1;
        const double yL = g * yB + s2;
        return Results { yL, yL - r2 * yB + yH, g * yH + yB, g * yB + yL };
    };
    const auto fromX = run (1.0, 0.0, 0.0), from1 = run (0.0, 1.0, 0.0), from2 = run (0.0, 0.0, 1.0);

    CrossoverSection c;
    c.lowX = (float) fromX.low;
    c.low1 = (float) from1.low;
    c.low2 = (float) from2.low;
    c.allX = (float) fromX.all;
    c.all1 = (float) from1.all;
    c.all2 = (float) from2.all;
    c.next1X = (float) fromX.next1;
    c.next11 = (float) (from1.next1 - 1.0);
    c.next12 = (float) from2.next1;
    c.next2X = (float) fromX.next2;
    c.next21 = (float) from1.next2;
    c.next22 = (float) (from2.next2 - 1.0);
    return c;
}

CrossoverSection::Lanes CrossoverSection::inEveryLane() const noexcept
{
    const auto all = [] (float w) { return Quad::broadcast (w); };
    return { all (lowX), all (low1), all (low2), all (allX), all (all1), all (all2),
             all (next1X), all (next11), all (next12), all (next2X), all (next21), all (next22) };
}

void OttComp::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    preparedChannels = (int) setup.numChannels;

    lowLanes = CrossoverSection::forCutoff (140.0f, sampleRate).inEveryLane();
    highLanes = CrossoverSection::forCutoff (2800.0f, sampleRate).inEveryLane();
    lowStates1 = lowStates2 = highStates1 = highStates2 = lastStates1 = lastStates2 = {};

    attackCoefficient = (float) std::exp (-1.0 / (0.003 * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (0.08 * sampleRate));
    envelopes = {};

    amount.reset (sampleRate, 0.15);
    amount.setCurrentAndTargetValue (0.0f);
}

void OttComp::setAmount (float newAmount) noexcept
{
    amount.setTargetValue (newAmount);
}

float OttComp::bandGainDb (float levelDb, float thresholdDb, float a) noexcept
{
    float g = (thresholdDb - levelDb) * a;
    if (g > 0.0f)
    {
        // Noise and silence must not be pulled up: no boost at -75 dB and
        // below, full boost from -50 dB.
        const float u = juce::jlimit (0.0f, 1.0f, (levelDb + 75.0f) / 25.0f);
        g *= u * u * (3.0f - 2.0f * u);
    }
    return g < -18.0f ? -18.0f : std::min (g, 24.0f);
}

void OttComp::process (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
        return;

    const int channels = std::min ({ 2, block.getNumChannels(), preparedChannels });
    auto* const* data = block.getArrayOfWritePointers();
    for (int start = 0; start < block.getNumSamples(); start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, block.getNumSamples() - start);
        if (channels == 2)
            processRun<2> (data, start, len);
        else if (channels == 1)
            processRun<1> (data, start, len);
    }
}

namespace
{
    // The band gain law of bandGainDb for four lanes, as gains: decibels of the
    // envelope, the smoothstep's branch and the limits as lane operations (NaN
    // cannot reach here: the processor silences non-finite input), and back.
    forcedinline Quad gainFor (Quad envelope, Quad threshold, Quad strength) noexcept
    {
        const auto all = [] (float x) { return Quad::broadcast (x); };
        const Quad level = all (6.0205999132796239f) * FastMath::log2 (Quad::max (envelope, all (0.000001f)));
        const Quad g = (threshold - level) * strength;
        // From -50 dB up the smoothstep is 1 and leaves g as it is; below,
        // it fades boosts out.
        const Quad fade = (level + all (75.0f)) * all (0.04f);
        Quad lifted = g;
        if (Quad::anyGreater (all (1.0f), fade))
        {
            const Quad u = Quad::min (Quad::max (fade, Quad::zero()), all (1.0f));
            const Quad curved = g * (u * u * (all (3.0f) - all (2.0f) * u));
            lifted = Quad::whereGreater (g, Quad::zero(), curved, g);
        }
        const Quad db = Quad::min (Quad::max (lifted, all (-18.0f)), all (24.0f));
        return FastMath::exp2 (db * all (0.16609640474436813f));
    }
}

// One loop, sample by sample, with four lanes to a vector throughout:
// - "first": the 140 Hz crossover's first section for channels 0 and 1, then
//   its second section one sample behind, so that within a step the lanes do
//   not wait on each other;
// - "high": the 2800 Hz crossover's first section on the high part (the first
//   section's all-pass output less the low part) and the low band's 2800 Hz
//   all-pass (the same section), both on the sample the second lanes of
//   "first" have just finished;
// - "last": the 2800 Hz crossover's second section on that sample, and two
//   idle lanes;
// - then that sample's linked peaks and the three envelopes;
// and then, in a second pass, the gains and the mix of the bands.
// Each filter and each envelope is a chain of dependent steps; in one loop the
// processor overlaps the chains with one another and with the gain
// arithmetic. A run starts with the first section alone and ends with it
// held. A mono run fills the second channel's lanes with silence.
template <int Channels>
void OttComp::processRun (float* const* data, int start, int len) noexcept
{
    float* const left = data[0] + start;
    float* const right = Channels > 1 ? data[1] + start : nullptr;
    const auto rightAt = [right] (int i) { return Channels > 1 ? right[i] : 0.0f; };

    const auto lowWeights = lowLanes, highWeights = highLanes;
    Quad firstS1 = Quad::load (lowStates1.data()), firstS2 = Quad::load (lowStates2.data());
    Quad highS1 = Quad::load (highStates1.data()), highS2 = Quad::load (highStates2.data());
    Quad lastS1 = Quad::load (lastStates1.data()), lastS2 = Quad::load (lastStates2.data());
    Quad firstLow, firstAll, previousFirstAll;

    // Lanes: the three bands, and the last band again.
    const float envelopeLanes[4] { envelopes[0], envelopes[1], envelopes[2], envelopes[2] };
    const float thresholdLanes[4] { thresholds[0], thresholds[1], thresholds[2], thresholds[2] };
    Quad envelope = Quad::load (envelopeLanes);
    const Quad threshold = Quad::load (thresholdLanes);
    const Quad attack = Quad::broadcast (attackCoefficient), release = Quad::broadcast (releaseCoefficient);
    const auto all = [] (float x) { return Quad::broadcast (x); };

    // Sample i - 1, whose low and high parts the second lanes of "first"
    // have just finished.
    const auto finishSample = [&] (int i) {
        const Quad lowPart = Quad::highHalf (firstLow);
        const Quad highIn = Quad::lowHalves (previousFirstAll - lowPart, lowPart);
        Quad highLow, highAll, lastLow, lastAll;
        CrossoverSection::step (highWeights, highIn, highS1, highS2, highLow, highAll);
        CrossoverSection::step (highWeights, Quad::lowHalves (highLow, Quad::zero()), lastS1, lastS2, lastLow, lastAll);

        // [low L, low R, mid L, mid R] and [high L, high R, -, -]
        const Quad lowAndMid = Quad::lowHalves (Quad::highHalf (highAll), lastLow);
        const Quad high = highAll - lastLow;

        // Linked detection: the louder channel drives both.
        const Quad peak = Channels > 1 ? Quad::pairMaxes (Quad::abs (lowAndMid), Quad::abs (high))
                                       : Quad::evens (Quad::abs (lowAndMid), Quad::abs (high));
        const Quad fromPeak = envelope - peak;
        envelope = Quad::whereGreater (peak, envelope, peak + fromPeak * attack, peak + fromPeak * release);

        const auto at = (size_t) (4 * (i - 1));
        lowAndMid.store (lowsAndMids.data() + at);
        high.store (highs.data() + at);
        envelope.store (envelopeRun.data() + at);
    };

    // The first section alone on the first sample.
    {
        const Quad heldS1 = firstS1, heldS2 = firstS2;
        CrossoverSection::step (lowWeights, Quad::pair (left[0], rightAt (0)), firstS1, firstS2, firstLow, firstAll);
        constexpr bool firstLanes[4] { true, true, false, false };
        firstS1 = Quad::keepLanes (firstS1, heldS1, firstLanes);
        firstS2 = Quad::keepLanes (firstS2, heldS2, firstLanes);
        previousFirstAll = firstAll;
    }

    for (int i = 1; i < len; ++i)
    {
        const Quad in = Quad::lowHalves (Quad::pair (left[i], rightAt (i)), firstLow);
        CrossoverSection::step (lowWeights, in, firstS1, firstS2, firstLow, firstAll);
        finishSample (i);
        previousFirstAll = firstAll;
    }

    // The second section alone on the last sample.
    {
        const Quad heldS1 = firstS1, heldS2 = firstS2;
        CrossoverSection::step (lowWeights, Quad::lowHalves (Quad::zero(), firstLow), firstS1, firstS2, firstLow,
                                firstAll);
        constexpr bool secondLanes[4] { false, false, true, true };
        firstS1 = Quad::keepLanes (firstS1, heldS1, secondLanes);
        firstS2 = Quad::keepLanes (firstS2, heldS2, secondLanes);
        finishSample (len);
    }

    firstS1.store (lowStates1.data());
    firstS2.store (lowStates2.data());
    highS1.store (highStates1.data());
    highS2.store (highStates2.data());
    lastS1.store (lastStates1.data());
    lastS2.store (lastStates2.data());
    float envelopeOut[4];
    envelope.store (envelopeOut);
    envelopes = { envelopeOut[0], envelopeOut[1], envelopeOut[2] };

    // Envelope to gain and the mix, a pass of its own: nothing in it depends
    // on the sample before, so the processor overlaps the samples' long
    // chains of arithmetic, which it could not while each waited behind the
    // filters of its own sample. Four samples at a time, a band to a vector
    // (the per-sample vectors turned on their side), so that every lane does
    // work; the last few samples one at a time.
    // A strength that holds still is not spread over the run: filling the
    // array costs small blocks more than reading it saves.
    const bool strengthMoves = amount.isSmoothing();
    const float heldStrength = 0.75f * amount.getTargetValue();
    if (strengthMoves)
        for (int i = 0; i < len; ++i)
            strengths[(size_t) i] = 0.75f * amount.getNextValue();
    const auto strengthAt = [&] (int i) { return strengthMoves ? strengths[(size_t) i] : heldStrength; };

    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const auto at = (size_t) (4 * i);
        Quad low0 = Quad::load (lowsAndMids.data() + at), low1 = Quad::load (lowsAndMids.data() + at + 4),
             low2 = Quad::load (lowsAndMids.data() + at + 8), low3 = Quad::load (lowsAndMids.data() + at + 12);
        Quad high0 = Quad::load (highs.data() + at), high1 = Quad::load (highs.data() + at + 4),
             high2 = Quad::load (highs.data() + at + 8), high3 = Quad::load (highs.data() + at + 12);
        Quad env0 = Quad::load (envelopeRun.data() + at), env1 = Quad::load (envelopeRun.data() + at + 4),
             env2 = Quad::load (envelopeRun.data() + at + 8), env3 = Quad::load (envelopeRun.data() + at + 12);
        // Now: low L, low R, mid L, mid R; high L, high R; and the three
        // envelopes, each of the four samples.
        Quad::transpose (low0, low1, low2, low3);
        Quad::transpose (high0, high1, high2, high3);
        Quad::transpose (env0, env1, env2, env3);

        const Quad strength = strengthMoves ? Quad::load (strengths.data() + i) : all (heldStrength);
        const Quad gain0 = gainFor (env0, all (thresholds[0]), strength);
        const Quad gain1 = gainFor (env1, all (thresholds[1]), strength);
        const Quad gain2 = gainFor (env2, all (thresholds[2]), strength);

        // low g0 + mid g1, then + high g2, per channel.
        ((low0 * gain0 + low2 * gain1) + high0 * gain2).store (left + i);
        if (Channels > 1)
            ((low1 * gain0 + low3 * gain1) + high1 * gain2).store (right + i);
    }
    for (; i < len; ++i)
    {
        const auto at = (size_t) (4 * i);
        const Quad gain = gainFor (Quad::load (envelopeRun.data() + at), threshold, all (strengthAt (i)));
        const Quad weighted = Quad::load (lowsAndMids.data() + at) * Quad::doubleLowLanes (gain);
        const Quad out = (weighted + Quad::highHalf (weighted)) + Quad::load (highs.data() + at) * Quad::doubleHighLanes (gain);
        float unused;
        out.storeFirstTwo (left + i, Channels > 1 ? right + i : &unused);
    }
}
