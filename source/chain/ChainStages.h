#pragma once

#include "chain/UnitFeed.h"
#include "dsp/Modulators.h"
#include "dsp/RoomReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// The chain's two stages that are not effect units of their own, in the
// units' shape (prepare, per-block setters, in-place process) so that the
// chain lists them beside the units.

// The reverb, run only while its tail may still be heard: 10 s from the
// last block whose targets asked for it, then cleared, so that the next
// snowfall starts from silence.
class ReverbStage
{
public:
    ReverbStage()
    {
        // Built with the dry level every block asks for (unity gain), which
        // the ramps start from when prepare sets the sample rate: the
        // reverb's gains ramp only while it runs, so a reverb built with
        // another would dip the signal for its first 10 ms when snow or fog
        // arrives.
        juce::Reverb::Parameters p;
        p.roomSize = 0.5f;
        p.damping = 0.5f;
        p.wetLevel = 0.33f;
        p.dryLevel = UnitFeed::kReverbDryLevel;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        reverb.setSampleRate (spec.sampleRate);
        reverb.reset();
        tail = 0;
    }

    void setParameters (const juce::Reverb::Parameters& p) noexcept { reverb.setParameters (p); }

    // Every block, fed or not: targets that ask for the reverb keep its tail
    // alive for another 10 s.
    void keepAlive (const ModTargets& f) noexcept
    {
        if (f.reverbWet > 0.001f)
            tail = (int) (10.0 * sampleRate);
    }

    void process (juce::AudioBuffer<float>& view) noexcept
    {
        if (tail <= 0)
            return;

        tail -= view.getNumSamples();
        if (view.getNumChannels() >= 2)
            reverb.processStereo (view.getWritePointer (0), view.getWritePointer (1), view.getNumSamples());
        else
            reverb.processMono (view.getWritePointer (0), view.getNumSamples());

        if (tail <= 0)
            reverb.reset();
    }

private:
    RoomReverb reverb;
    double sampleRate = 44100.0;
    int tail = 0;
};

// The stereo width: the side signal scaled, glided over 0.4 s; mono passes.
class WidthStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        width.reset (spec.sampleRate, 0.4);
        width.setCurrentAndTargetValue (1.0f);
    }

    void setTarget (float w) noexcept { width.setTargetValue (w); }

    void process (juce::AudioBuffer<float>& view) noexcept
    {
        if (view.getNumChannels() < 2)
            return;
        if (! width.isSmoothing() && width.getTargetValue() > 0.999f)
            return;

        auto* left = view.getWritePointer (0);
        auto* right = view.getWritePointer (1);
        for (int i = 0; i < view.getNumSamples(); ++i)
        {
            const float w = width.getNextValue();
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f * w;
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

private:
    LinearRamp width;
};
