/*
 * Drives a StratolumeAudioProcessor the way a host would and supplies signals to feed it. A test
 * calls prepare first, sets parameters or a frozen weather, then sends a buffer from
 * makeTestSignal through processInBlocks, which overwrites it with the output, and can check the
 * result with allFinite.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Small helpers shared by the processor-level tests.
namespace TestAudio
{
    inline void setPercent (StratolumeAudioProcessor& p, const char* id, float percent)
    {
        // The id must be one the processor's parameter tree knows, since the pointer is used
        // unchecked.
        auto* param = p.apvts.getParameter (id);
        // The host-facing setter takes a normalised 0 to 1 value, so the percentage is converted
        // through the parameter's own range first.
        param->setValueNotifyingHost (param->convertTo0to1 (percent));
    }

    inline void freeze (StratolumeAudioProcessor& p, const WeatherState& weather)
    {
        FreezeCore::Snapshot s;
        s.valid = true;
        s.weather = weather;
        p.applyFrozen (s);
    }

    // Sets a mono or stereo layout and prepares like a host would.
    inline void prepare (StratolumeAudioProcessor& p, double sampleRate, int channels, int blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        p.setBusesLayout (layout);
        // Rate and block size are stored before prepareToPlay, so code there that asks the
        // processor for them gets the new values.
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    }

    // A deterministic mix of tones and a decaying burst, different per channel.
    inline juce::AudioBuffer<float> makeTestSignal (int channels, int samples, double sampleRate, float peak)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < samples; ++i)
            {
                const double t = i / sampleRate;
                const double tone = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * t)
                                    + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 3150.0 * t);
                // The envelope restarts every half second and has fallen to exp(-4), about 0.018,
                // just before it does.
                const double burst = 0.4 * std::exp (-8.0 * std::fmod (t, 0.5)) * std::sin (7919.0 * t * (ch + 1));
                // The three parts can reach 0.6 + 0.3 + 0.4 = 1.3 together, so the division keeps
                // every sample within peak.
                b.setSample (ch, i, (float) (peak * (tone + burst) / 1.3));
            }
        }
        return b;
    }

    // Runs the whole buffer through the processor in host blocks of blockSize.
    inline void processInBlocks (StratolumeAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block may be short: 1000 samples in blocks of 512 go as 512 and 488.
            const int len = std::min (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
            p.processBlock (view, midi);
        }
    }

    inline bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }
}
