#pragma once

#include "dsp/Quad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

// The longest run of samples any unit handles at once: the processor splits
// host blocks into sub-blocks of at most this many, so every per-sample
// scratch array can be a fixed member array.
inline constexpr int kMaxSubBlock = 512;

// sin (2 pi x turns) in double precision by a Taylor polynomial, for the
// modulators' per-sample values. The library's sin and cos reduce arbitrary
// arguments and cost several times as much; over a quarter turn the
// polynomial's error is below 1e-17, so rounded to float its values are those
// of std::sin but for one in many millions, where the last bit may differ.
namespace QuarterTurnSine
{
    // turns within -0.25..0.25.
    inline double of (double turns) noexcept
    {
        const double x = juce::MathConstants<double>::twoPi * turns;
        const double y = x * x;
        // The series 1/3! - y/5! + ... - y^9/21! in pairs (Estrin's scheme):
        // four dependent steps instead of ten, so successive calls overlap.
        const double y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
        const double a0 = 1.0 / 6.0 - y * (1.0 / 120.0);
        const double a1 = 1.0 / 5040.0 - y * (1.0 / 362880.0);
        const double a2 = 1.0 / 39916800.0 - y * (1.0 / 6227020800.0);
        const double a3 = 1.0 / 1307674368000.0 - y * (1.0 / 355687428096000.0);
        const double a4 = 1.0 / 121645100408832000.0 - y * (1.0 / 51090942171709440000.0);
        const double p = (a0 + a1 * y2) + (a2 + a3 * y2) * y4 + a4 * y8;
        return x - x * y * p;
    }

    // turns within 0..1, folded into -0.25..0.25 as ofTurns folds them, by
    // selects of values worked out beforehand rather than branches, so that a
    // loop of these vectorises.
    inline double foldedTurns (double turns) noexcept
    {
        const double down = turns - 1.0;
        const double t = turns > 0.5 ? down : turns;
        const double high = 0.5 - t, low = -0.5 - t;
        return t > 0.25 ? high : (t < -0.25 ? low : t);
    }

    // turns within 0..1: folded into -0.25..0.25 by exact subtractions.
    inline double ofTurns (double turns) noexcept
    {
        if (! (turns >= 0.0 && turns <= 1.0)) // a rate beyond the sample rate
            return std::sin (juce::MathConstants<double>::twoPi * turns);
        double t = turns > 0.5 ? turns - 1.0 : turns;
        if (t > 0.25)
            t = 0.5 - t;
        else if (t < -0.25)
            t = -0.5 - t;
        return of (t);
    }
}

// Smooth random modulation: a new random point in -1..1 every 1 / rate
// seconds, cosine-interpolated from the previous one.
class SmoothNoise
{
public:
    void prepare (double newSampleRate, juce::int64 seed) noexcept
    {
        sampleRate = newSampleRate;
        random.setSeed (seed);
        phase = 0.0;
        prev = 0.0f;
        next = 2.0f * random.nextFloat() - 1.0f;
    }

    void setRate (double newRateHz) noexcept { rateHz = newRateHz; }
    double getRate() const noexcept { return rateHz; }

    float nextValue() noexcept
    {
        skipValue();
        // cos (pi x phase) as the sine of a quarter turn less half the phase,
        // which lies within the polynomial's quarter turn without reduction.
        return prev + (next - prev) * (float) (0.5 - 0.5 * QuarterTurnSine::of (0.25 - 0.5 * phase));
    }

    // Moves on by n values at once, as n calls of skipValue would but for
    // the rounding of the phase's sum (in its last bits).
    void skipValues (int n) noexcept { moveOn (n * turnsPerValue()); }

    // The next n values (n at most kMaxSubBlock), exactly as n calls of
    // nextValue give them: the steps of the phase first, then the cosines,
    // which as a loop of their own vectorise.
    void fill (float* out, int n) noexcept
    {
        float starts[kMaxSubBlock], spans[kMaxSubBlock];
        double turns[kMaxSubBlock];
        // The step skipValue takes, divided out once: a division a sample
        // cost more than the rest of the step.
        const double step = turnsPerValue();
        for (int i = 0; i < n; ++i)
        {
            moveOn (step);
            starts[i] = prev;
            spans[i] = next - prev;
            turns[i] = 0.25 - 0.5 * phase;
        }
        for (int i = 0; i < n; ++i)
            out[i] = starts[i] + spans[i] * (float) (0.5 - 0.5 * QuarterTurnSine::of (turns[i]));
    }

    // Moves on by one value exactly as nextValue does, without working the
    // value out: for callers that would multiply it by zero.
    void skipValue() noexcept { moveOn (turnsPerValue()); }

private:
    double turnsPerValue() const noexcept { return rateHz / sampleRate; }

    void moveOn (double turns) noexcept
    {
        phase += turns;
        takeNewPoints();
    }

    // A point for every whole turn the phase has passed.
    void takeNewPoints() noexcept
    {
        while (phase >= 1.0)
        {
            phase -= 1.0;
            prev = next;
            next = 2.0f * random.nextFloat() - 1.0f;
        }
    }

    juce::Random random;
    double sampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
    float prev = 0.0f, next = 0.0f;
};

// A plain sine oscillator whose phase wraps once per call.
class SineLfo
{
public:
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }
    void setRate (double newRateHz) noexcept { rateHz = newRateHz; }
    double getRate() const noexcept { return rateHz; }
    void resetPhase() noexcept { phase = 0.0; }

    float nextValue() noexcept
    {
        return (float) QuarterTurnSine::ofTurns (nextPhase());
    }

    // The next n values (n at most kMaxSubBlock), exactly as n calls of
    // nextValue give them: the steps of the phase first, then the sines,
    // which as a loop of their own vectorise.
    void fill (float* out, int n) noexcept
    {
        const double step = rateHz / sampleRate;
        if (! (step >= 0.0 && step < 1.0)) // a rate beyond the sample rate: the phase may leave 0..1
        {
            for (int i = 0; i < n; ++i)
                out[i] = nextValue();
            return;
        }
        double turns[kMaxSubBlock];
        for (int i = 0; i < n; ++i)
            turns[i] = nextPhase();
        for (int i = 0; i < n; ++i)
            out[i] = (float) QuarterTurnSine::of (QuarterTurnSine::foldedTurns (turns[i]));
    }

private:
    double nextPhase() noexcept
    {
        phase += rateHz / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        return phase;
    }

    double sampleRate = 44100.0;
    double rateHz = 1.0;
    double phase = 0.0;
};

// Keeps the last N samples a stream has passed, oldest first: an idle unit's
// whole history where only those can still be read. Four lanes at a time,
// since a call to copy a few dozen bytes costs more than the copy.
template <size_t N>
void keepLastSamples (std::array<float, N>& tail, const float* input, int numSamples) noexcept
{
    static_assert (N % 4 == 0, "copied four lanes at a time");
    if (numSamples >= (int) N)
    {
        for (size_t k = 0; k < N; k += 4)
            Quad::load (input + numSamples - (int) N + (int) k).store (tail.data() + k);
        return;
    }
    std::copy (tail.begin() + numSamples, tail.end(), tail.begin());
    std::copy (input, input + numSamples, tail.end() - numSamples);
}

// The two ramp smoothers every unit uses.
using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
using MultiplicativeRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

// Multichannel delay rings that read exactly what juce::dsp::DelayLine reads
// (same ring length, same interpolation arithmetic), with one write position
// for all channels: the channels advance together, which is how the effect
// units use them, so the read weights of a sample are worked out once for
// every channel. The first four slots are repeated past the end, so a read
// of up to four neighbours never wraps in the middle.
struct LinearTap;

class DelayRing
{
public:
    // Holds delays of up to maximumDelay samples; the ring is one longer,
    // like juce::dsp::DelayLine's. Leaves it cleared.
    void prepare (int numChannels, int maximumDelay)
    {
        length = std::max (4, maximumDelay + 1);
        stride = length + 4;
        data.assign ((size_t) (numChannels * stride), 0.0f);
        channels = numChannels;
        current = 0;
    }

    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        current = 0;
    }

    int getMaximumDelay() const noexcept { return length - 1; }
    int getNumChannels() const noexcept { return channels; }

    // Moves to the slot of the next sample; call once per sample before
    // writing it.
    void advance() noexcept { current = current == 0 ? length - 1 : current - 1; }

    // Writes into the current slot (and its repeat past the end).
    void write (int channel, float value) noexcept
    {
        float* ring = data.data() + (size_t) (channel * stride);
        ring[current] = value;
        if (current < 4)
            ring[current + length] = value;
    }

    // Advances by numSamples, as that many advance calls would, and writes
    // the last `kept` of them (all of them if kept >= numSamples) as the
    // write calls between would; the slots of the others keep what they held.
    void recordLast (const float* const* input, int numChannels, int numSamples, int kept) noexcept
    {
        const int skipped = std::max (0, numSamples - kept);
        current = slotAfter (skipped < length ? skipped : skipped % length);
        for (int ch = 0; ch < numChannels; ++ch)
            writeRun (ch, input[ch] + skipped, numSamples - skipped);
        const int written = numSamples - skipped;
        current = slotAfter (written < length ? written : written % length);
    }

    // For runs whose reads all reach back past the run (the delay is at least
    // the run's length): reads, writes and the advance of a run of len
    // samples done as passes, each equal to what the per-sample advance, read
    // and write would do. Reads come first: nothing they reach is written
    // within the run.

    // The samples the next len samples would read with the same tap (the
    // ring advanced before each read), into out.
    template <typename Tap>
    void readRun (int channel, const Tap& tap, int len, float* out) const noexcept
    {
        const float* ring = data.data() + (size_t) (channel * stride);
        int index = slotAfter (1) + tap.offset;
        if (index >= length)
            index -= length;
        for (int done = 0; done < len;)
        {
            // Slots index down to index - run + 1: older samples at higher
            // slots, so a run of reads walks down the ring.
            const int run = std::min (len - done, index + 1);
            const float* slot = ring + index;
            int i = 0;
            if constexpr (std::is_same_v<Tap, LinearTap>)
            {
                // Four reads at a time, each lane the same arithmetic as
                // LinearTap::read: the samples and their older neighbours,
                // turned end to end. Written out rather than left to the
                // compiler, whose version spends more setting up than a
                // short run takes.
                const Quad fraction = Quad::broadcast (tap.fraction);
                for (; i + 4 <= run; i += 4)
                {
                    const Quad newer = Quad::reversed (Quad::load (slot - i - 3));
                    const Quad older = Quad::reversed (Quad::load (slot - i - 2));
                    (newer + fraction * (older - newer)).store (out + done + i);
                }
            }
            for (; i < run; ++i)
                out[done + i] = tap.read (slot - i);
            done += run;
            index = length - 1;
        }
    }

    // The same with a tap of its own for each sample.
    template <typename Tap>
    void readRunWithTaps (int channel, const Tap* taps, int len, float* out) const noexcept
    {
        const float* ring = data.data() + (size_t) (channel * stride);
        for (int i = 0; i < len; ++i)
        {
            int index = slotAfter (i + 1) + taps[i].offset;
            if (index >= length)
                index -= length;
            out[i] = taps[i].read (ring + index);
        }
    }

    // Writes the next len samples of a channel, as that many advance and
    // write calls would; advanceRun then moves the ring on by len.
    void writeRun (int channel, const float* values, int len) noexcept
    {
        float* ring = data.data() + (size_t) (channel * stride);
        int position = current;
        for (int done = 0; done < len;)
        {
            if (position == 0)
                position = length;
            const int run = std::min (len - done, position);
            // Newer samples at lower slots: the run goes in backwards, four
            // at a time turned end to end.
            float* slot = ring + position - 1;
            int i = 0;
            for (; i + 4 <= run; i += 4)
                Quad::reversed (Quad::load (values + done + i)).store (slot - i - 3);
            for (; i < run; ++i)
                slot[-i] = values[done + i];
            done += run;
            position -= run;
        }
        for (int j = 0; j < 4; ++j)
            ring[length + j] = ring[j];
    }

    void advanceRun (int len) noexcept { current = slotAfter (len); }

    // The slot the ring is at after `advances` more advances (at most its
    // length).
    int slotAfter (int advances) const noexcept
    {
        const int slot = current - advances;
        return slot < 0 ? slot + length : slot;
    }

    // The samples from `delay` whole samples back onward (older ones
    // follow); delay is at most the maximum delay.
    const float* from (int channel, int delay) const noexcept
    {
        int index = current + delay;
        if (index >= length)
            index -= length;
        return data.data() + (size_t) (channel * stride + index);
    }

private:
    std::vector<float> data;
    int length = 4, stride = 8, channels = 0, current = 0;
};

// Third-order Lagrange read weights for a delay, as juce::dsp::DelayLine
// computes them.
struct LagrangeTap
{
    int offset = 0;
    float fraction = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;

    static LagrangeTap forDelay (float delayInSamples, int maximumDelay) noexcept
    {
        LagrangeTap t;
        const float delay = juce::jlimit (0.0f, (float) maximumDelay, delayInSamples);
        t.offset = (int) delay; // the floor: the delay is never negative here
        t.fraction = delay - (float) t.offset;
        if (t.offset >= 1)
        {
            t.fraction++;
            t.offset--;
        }
        const float d1 = t.fraction - 1.f;
        const float d2 = t.fraction - 2.f;
        const float d3 = t.fraction - 3.f;
        t.c1 = -d1 * d2 * d3 / 6.f;
        t.c2 = d2 * d3 * 0.5f;
        t.c3 = -d1 * d3 * 0.5f;
        t.c4 = d1 * d2 / 6.f;
        return t;
    }

    float read (const float* s) const noexcept
    {
        return s[0] * c1 + fraction * (s[1] * c2 + s[2] * c3 + s[3] * c4);
    }
};

// Linear read weights for a delay, as juce::dsp::DelayLine computes them.
struct LinearTap
{
    int offset = 0;
    float fraction = 0.0f;

    static LinearTap forDelay (float delayInSamples, int maximumDelay) noexcept
    {
        LinearTap t;
        const float delay = juce::jlimit (0.0f, (float) maximumDelay, delayInSamples);
        t.offset = (int) delay; // the floor: the delay is never negative here
        t.fraction = delay - (float) t.offset;
        return t;
    }

    float read (const float* s) const noexcept
    {
        return s[0] + fraction * (s[1] - s[0]);
    }
};
