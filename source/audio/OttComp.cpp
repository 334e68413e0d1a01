/*
 * Splits each channel into three bands, follows one peak envelope per band across both channels,
 * and turns the envelope's distance from the band's threshold into a gain before the bands are
 * summed again. prepare sets the filters up and leaves the amount at zero, so process returns
 * early until setAmount raises it. The amount ramps once per sample and scales boost and cut
 * alike.
 */
#include "OttComp.h"

#include <algorithm>
#include <cmath>

void OttComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    for (auto* f : { &lowSplit, &highSplit, &lowAlign })
        f->prepare (spec);
    lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowSplit.setCutoffFrequency (140.0f);
    highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highSplit.setCutoffFrequency (2800.0f);
    // The low band never passes the 2800 Hz split, so this allpass gives it the matching phase
    // shift; without it the bands would not sum to a flat response.
    lowAlign.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    lowAlign.setCutoffFrequency (2800.0f);
    for (auto* f : { &lowSplit, &highSplit, &lowAlign })
        f->reset();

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
    // With a = 0.75 and a threshold of -14 dB, a level of -30 dB gives 12 dB of boost and 0 dB
    // gives 10.5 dB of cut.
    float g = (thresholdDb - levelDb) * a;
    if (g > 0.0f)
    {
        // Noise and silence must not be pulled up: no boost at -75 dB and
        // below, full boost from -50 dB.
        const float u = juce::jlimit (0.0f, 1.0f, (levelDb + 75.0f) / 25.0f);
        // Smoothstep: at -62.5 dB u is 0.5, so half the boost remains.
        g *= u * u * (3.0f - 2.0f * u);
    }
    return g < -18.0f ? -18.0f : std::min (g, 24.0f);
}

void OttComp::process (juce::AudioBuffer<float>& block) noexcept
{
    if (isIdle())
        return;

    // The filters hold state only for the channels given to prepare.
    const int channels = std::min ({ 2, block.getNumChannels(), preparedChannels });
    const int numSamples = block.getNumSamples();
    std::array<float*, 2> data { nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
        data[(size_t) ch] = block.getWritePointer (ch);

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = 0.75f * amount.getNextValue();

        // bands[band][channel]
        std::array<std::array<float, 2>, 3> bands {};
        for (int ch = 0; ch < channels; ++ch)
        {
            float low1 = 0.0f, high1 = 0.0f;
            lowSplit.processSample (ch, data[(size_t) ch][i], low1, high1);
            highSplit.processSample (ch, high1, bands[1][(size_t) ch], bands[2][(size_t) ch]);
            bands[0][(size_t) ch] = lowAlign.processSample (ch, low1);
        }

        std::array<float, 3> gains {};
        for (size_t band = 0; band < 3; ++band)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                peak = std::max (peak, std::abs (bands[band][(size_t) ch]));

            auto& envelope = envelopes[band];
            // A rising peak is approached with a 3 ms time constant, a falling one with 80 ms.
            envelope = peak + (envelope - peak) * (peak > envelope ? attackCoefficient : releaseCoefficient);

            // The floor of -120 dB keeps log10 away from zero in silence.
            const float levelDb = 20.0f * std::log10 (std::max (0.000001f, envelope));
            gains[band] = std::pow (10.0f, bandGainDb (levelDb, thresholds[band], a) / 20.0f);
        }

        for (int ch = 0; ch < channels; ++ch)
            data[(size_t) ch][i] = bands[0][(size_t) ch] * gains[0] + bands[1][(size_t) ch] * gains[1]
                                 + bands[2][(size_t) ch] * gains[2];
    }
}
