#include "dsp/GustGate.h"

#include <algorithm>
#include <cmath>

void GustGate::prepare (const juce::dsp::ProcessSpec& setup)
{
    settledIdle = false;
    sampleRate = setup.sampleRate;
    amount.reset (sampleRate, 0.15);
    amount.setCurrentAndTargetValue (0.0f);
    dropCoefficient = (float) (1.0 - std::exp (-1.0 / (0.002 * sampleRate)));
    rng.setSeed (777);
    phase = 0.0f;
    gain = 1.0f;
    strength = 1.0f;
    depth = 1.0f;
}

void GustGate::setTargets (float newAmount, float rateHz, float newGustiness, float newRecovery, double tempoBpm) noexcept
{
    // The processor already limits these; the same limits here keep a direct
    // caller from dividing by a zero recovery or taking the log of a zero rate.
    settledIdle = false;
    amount.setTargetValue (juce::jlimit (0.0f, 1.0f, newAmount));
    rate = std::max (0.1f, rateHz);
    gustiness = juce::jlimit (0.0f, 1.0f, newGustiness);
    recovery = juce::jlimit (0.2f, 1.0f, newRecovery);
    tempo = (tempoBpm >= 20.0 && tempoBpm <= 400.0) ? tempoBpm : 0.0;
}

void GustGate::setPosition (double quarterNotes) noexcept
{
    position = quarterNotes;
}

double GustGate::chooseDivision (double rateHz, double tempoBpm, double storedDivision) noexcept
{
    const double beatsPerSecond = tempoBpm / 60.0;
    const auto err = [&] (double d) { return std::abs (std::log (rateHz / (beatsPerSecond / d))); };

    double best = err (4.0) > err (2.0) ? 2.0 : 4.0;
    for (const double d : { 1.0, 0.5, 0.25 })
        if (err (d) < err (best))
            best = d;

    // Near the middle between two divisions a free rate that wobbles must
    // not flip the cycle length back and forth.
    if (storedDivision > 0.0 && err (best) > err (storedDivision) - 0.15)
        return storedDivision;
    return best;
}

void GustGate::processUnlessIdle (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
    {
        phase = 0.0f;
        gain = 1.0f;
        settledIdle = true;
        return;
    }

    if (tempo > 0.0)
    {
        division = chooseDivision (rate, tempo, division);

        if (position >= 0.0)
        {
            const double cycles = position / division;
            const float targetPhase = (float) (cycles - std::floor (cycles));
            // The host has crossed into a new cycle: start it with a fresh depth.
            if (phase > targetPhase + 0.001f)
            {
                strength = 1.0f;
                depth = 1.0f - 0.7f * gustiness * rng.nextFloat();
            }
            phase = targetPhase;
        }
    }

    for (int start = 0; start < block.getNumSamples(); start += kMaxSubBlock)
        processRun (block, start, std::min (kMaxSubBlock, block.getNumSamples() - start));
}

void GustGate::processRun (juce::AudioBuffer<float>& block, int start, int len) noexcept
{
    const bool synced = tempo > 0.0;
    const double cycleRate = synced ? (tempo / 60.0) / division : 0.0;
    // The phase's step changes only with the strength, once a cycle: divided
    // out then rather than every sample.
    const auto stepFor = [&] { return (float) ((synced ? cycleRate : (double) (rate * strength)) / sampleRate); };
    float step = stepFor();

    for (int i = 0; i < len; ++i)
    {
        const float a = amount.getNextValue();

        phase += step;
        if (phase >= 1.0f)
        {
            phase -= std::floor (phase);
            if (! synced)
                strength = juce::jlimit (0.4f, 1.8f, 1.0f + (2.0f * rng.nextFloat() - 1.0f) * 0.6f * gustiness);
            else
                strength = 1.0f;
            depth = 1.0f - 0.7f * gustiness * rng.nextFloat();
            step = stepFor();
        }

        const float t = std::min (1.0f, phase / recovery);
        const float target = 1.0f - depth * a * (1.0f - t) * (1.0f - t);
        if (gain > target)
            gain += (target - gain) * dropCoefficient;
        else
            gain = target;
        gains[(size_t) i] = gain;
    }

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getWritePointer (ch, start);
        for (int i = 0; i < len; ++i)
            data[i] *= gains[(size_t) i];
    }
}
