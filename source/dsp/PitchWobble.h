#pragma once

#include "dsp/Modulators.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <vector>

// A vibrato: reads the signal back from a delay line whose delay swings with a
// blend of a sine and smooth noise. Fully wet while active. While idle only
// the last samples the signal passed are kept, and the line takes them when
// the wobble wakes, as if it had recorded all along: waking up, the depth ramps
// in from zero over 0.1 s, so the delay (at most twice the depth) grows more
// slowly than time passes, and no read reaches further back than a few
// samples before the wake. The depth is held to kDeepestMs to keep it so.
//
// The line reads exactly as a juce::dsp::DelayLine with third-order Lagrange
// interpolation would; the read weights of a sample are shared by all
// channels.
class PitchWobble
{
public:
    void prepare (const juce::dsp::ProcessSpec& setup);
    void setTargets (float depthMs, float rateHz, float randomness) noexcept;

    // Twice this, reached in the 0.1 s ramp, is still under 0.1 s of delay;
    // the weather asks for 40 ms at most.
    static constexpr float kDeepestMs = 45.0f;
    // What an idle line keeps of each block: more than a wake-up reads.
    static constexpr int kIdleHistory = 16;
    void process (juce::AudioBuffer<float>& block) noexcept
    {
        // Once idle, the wobble stays so until a setter moves a target (the
        // depth stands still meanwhile), so a known idle only keeps its tail.
        if (settledIdle)
            keepIdleTail (block);
        else
            processUnlessIdle (block);
    }

    // Idle once the depth has ramped below 0.001 ms and is aimed there.
    bool isIdle() const noexcept { return ! depth.isSmoothing() && depth.getTargetValue() < 0.001f; }
    int getMaximumDelay() const noexcept { return line.getMaximumDelay(); }

    // Delay of the line in samples for every sample of the last active run.
    const std::array<float, kMaxSubBlock>& getDelays() const noexcept { return delays; }

private:
    void processUnlessIdle (juce::AudioBuffer<float>& block) noexcept;
    void processRun (juce::AudioBuffer<float>& block, int start, int len, int channels) noexcept;
    void keepIdleTail (const juce::AudioBuffer<float>& block) noexcept
    {
        const int channels = std::min (block.getNumChannels(), line.getNumChannels());
        const int n = block.getNumSamples();
        for (int ch = 0; ch < channels; ++ch)
            keepLastSamples (idleTails[(size_t) ch], block.getReadPointer (ch), n);
        idleChannels = channels;
        idleSamples += n;
    }
    void recordIdleTail() noexcept;

    DelayRing line;
    // While idle: the last kIdleHistory samples of each channel (oldest
    // first), of how many channels, and how many samples have passed since
    // the line last recorded.
    std::vector<std::array<float, kIdleHistory>> idleTails;
    int idleChannels = 0;
    juce::int64 idleSamples = 0;
    LinearRamp depth, randomness;
    SmoothNoise noise;
    std::array<float, kMaxSubBlock> delays {};
    // The read weights of every sample of a run (LagrangeTap's, in arrays).
    std::array<int, kMaxSubBlock> tapOffsets {};
    std::array<float, kMaxSubBlock> tapFractions {};
    std::array<std::array<float, kMaxSubBlock>, 4> tapWeights {};
    SineLfo lfo;
    double sampleRate = 44100.0;
    bool settledIdle = false;
};
