#pragma once

#include "dsp/Modulators.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The reverb of juce::Reverb (eight damped combs in parallel, four all-passes
// in series, per channel, the right channel's delays 23 samples longer, the
// same tunings, gains and 10 ms parameter ramps), worked block by block: each
// delay keeps its position and wraps with a comparison instead of a division
// per sample, and the combs of a channel run side by side so that their
// feedback loops overlap. juce::Reverb also adds and subtracts 0.1 to every
// stored value to keep denormals away; the processor flushes denormals, so
// this form leaves that out, which changes a stored value by at most a few
// units of 1e-9.
class RoomReverb
{
public:
    RoomReverb();

    // Sizes the delays (allocates: never on the audio thread) and clears them.
    void setSampleRate (double sampleRate);
    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;
    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }
    // Clears every delay; the parameter ramps are left where they are.
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    static constexpr int kCombs = 8, kAllPasses = 4;

private:
    struct Delay
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
    };

    struct Comb : Delay
    {
        float last = 0.0f;
    };

    void runControls (int len) noexcept;
    void runCombs (const float* input, float* const* outputs, int channels, int len) noexcept;
    void runCombPiece (const float* input, float* const* outputs, int channels, int from, int len) noexcept;
    void runAllPasses (int channel, float* samples, int len) noexcept;

    juce::Reverb::Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<Comb, kCombs>, 2> combs;
    std::array<std::array<Delay, kAllPasses>, 2> allPasses;
    LinearRamp damping, feedback, dryGain, wetGain1, wetGain2;
    // Scratch of one run: the shared comb input, each channel's wet signal,
    // and the per-sample damping and feedback while they ramp.
    std::array<float, kMaxSubBlock> inputs {}, damps {}, feedbacks {};
    std::array<std::array<float, kMaxSubBlock>, 2> wets {};
    bool controlsMove = true;
};
