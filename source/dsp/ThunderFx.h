#pragma once

#include "dsp/Modulators.h"
#include "dsp/SameRandom.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Random thunder events: a crack (a short burst of hard saturation) or a drag
// (a tape-like slowdown of the recent signal, read back from a ring, followed
// by a catch-up faster than real time). Works on channels 0 and 1 only.
class ThunderFx
{
public:
    enum class State
    {
        idle = 0,
        crack = 1,
        drag = 2,
        catchUp = 3
    };

    void prepare (const juce::dsp::ProcessSpec& setup);
    void setTargets (float amount, float rate, float level, float attackStep) noexcept;
    void process (juce::AudioBuffer<float>& block) noexcept;

    State getState() const noexcept { return state; }
    double getLag() const noexcept { return lag; }
    float getSpeed() const noexcept { return speed; }
    float getPeak (int channel) const noexcept { return peaks[(size_t) channel]; }

private:
    void record (const std::array<float*, 2>& data, int channels, int numSamples) noexcept;
    void recordIdleTail() noexcept;
    void recordSample (const std::array<float*, 2>& data, int channels, int i) noexcept;
    void startEvent() noexcept;
    void runCrack (std::array<float*, 2>& data, int channels, int i) noexcept;
    void runDrag (std::array<float*, 2>& data, int channels, int i) noexcept;

    std::array<std::vector<float>, 2> rings { std::vector<float> (4), std::vector<float> (4) };
    SameRandom rng;
    State state = State::idle;
    double sampleRate = 44100.0;
    double lag = 0.0;
    int ringSize = 4;
    int writeIndex = 0;
    // While no event can start, the rings are left alone: a drag reads back
    // at most one sample from before it started (its lag grows more slowly
    // than time passes), so only the last few samples are kept, and go into
    // the rings when events may start again.
    static constexpr int kIdleTail = 4;
    std::array<std::array<float, kIdleTail>, 2> idleTails {};
    int idleChannels = 0;
    juce::int64 idleSamples = 0;
    int counter = 0;
    int duration = 1;
    float amount = 0.0f;
    float rate = 0.3f;
    float attackStep = 0.1f;
    float envelope = 0.0f;
    float decay = 0.99f;
    float drive = 40.0f;
    float speed = 1.0f;
    float targetSpeed = 0.8f;
    float catchUpLimit = 1.25f;
    float slew = 0.001f;
    float lagScale = 1000.0f;
    bool rising = false;
    float level = 1.2f;
    float peakDecay = 0.999f;
    std::array<float, 2> peaks {};
    // peak decay ^ (kMaxSubBlock - j): the weights of a block's samples in
    // the peak followers, newest last.
    std::array<float, kMaxSubBlock + 1> decayPowers {};
};
