#include "dsp/ThunderFx.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

void ThunderFx::prepare (const juce::dsp::ProcessSpec& setup)
{
    sampleRate = setup.sampleRate;
    ringSize = (int) std::ceil (3.0 * sampleRate) + 8;
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);

    writeIndex = 0;
    idleSamples = 0;
    idleChannels = 0;
    state = State::idle;
    rng.setSeed (31337);
    attackStep = (float) (1.0 / (0.015 * sampleRate));
    peakDecay = (float) std::exp (-1.0 / (0.08 * sampleRate));
    for (size_t j = 0; j < decayPowers.size(); ++j)
        decayPowers[j] = (float) std::pow ((double) peakDecay, (double) (kMaxSubBlock - (int) j));
    peaks = {};

    lag = 0.0;
    speed = 1.0f;
    envelope = 0.0f;
    rising = false;
}

void ThunderFx::setTargets (float newAmount, float newRate, float newLevel, float newAttackStep) noexcept
{
    amount = newAmount;
    rate = newRate;
    level = newLevel;
    attackStep = newAttackStep;
}

void ThunderFx::process (juce::AudioBuffer<float>& block) noexcept
{
    const int channels = std::min (2, block.getNumChannels());
    const int numSamples = block.getNumSamples();
    std::array<float*, 2> data { nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
        data[(size_t) ch] = block.getWritePointer (ch);

    // Idle with no chance of an event: only record.
    if (state == State::idle && ! (amount > 0.01f))
    {
        record (data, channels, numSamples);
        return;
    }
    if (idleSamples > 0)
        recordIdleTail();

    const double chancePerSample = amount * rate / sampleRate;
    const bool mayStart = amount > 0.01f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (state == State::idle)
        {
            // Waiting: record and draw, a sample at a time, until an event
            // starts or the block ends.
            for (; i < numSamples; ++i)
            {
                recordSample (data, channels, i);
                if (mayStart && chancePerSample > rng.nextFloat())
                {
                    startEvent();
                    break;
                }
                if (++writeIndex == ringSize)
                    writeIndex = 0;
            }
            if (i == numSamples)
                break;
        }
        else
        {
            recordSample (data, channels, i);
        }

        if (state == State::crack)
            runCrack (data, channels, i);
        else
            runDrag (data, channels, i);

        if (++writeIndex == ringSize)
            writeIndex = 0;
    }
}

void ThunderFx::recordSample (const std::array<float*, 2>& data, int channels, int i) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float x = data[(size_t) ch][i];
        rings[(size_t) ch][(size_t) writeIndex] = x;
        peaks[(size_t) ch] = std::max (std::abs (x), peaks[(size_t) ch] * peakDecay);
    }
}

void ThunderFx::startEvent() noexcept
{
    if (rng.nextFloat() < 0.4f)
    {
        const float u3 = rng.nextFloat();
        const float u4 = rng.nextFloat();
        duration = (int) ((0.25 + 0.2 * u3) * sampleRate);
        targetSpeed = 0.72f + 0.13f * u4;
        catchUpLimit = 1.25f;
        slew = (float) (1.0 / (0.12 * sampleRate));
        lagScale = (float) (0.03 * sampleRate);
        counter = 0;
        speed = 1.0f;
        lag = 0.0;
        state = State::drag;
    }
    else
    {
        state = State::crack;
        rising = true;
        envelope = 0.0f;
        const float u3 = rng.nextFloat();
        const float u4 = rng.nextFloat();
        decay = (float) std::exp (-1.0 / ((0.2 + 0.25 * u3) * sampleRate));
        drive = 25.0f + 55.0f * u4;
    }
}

void ThunderFx::runCrack (std::array<float*, 2>& data, int channels, int i) noexcept
{
    if (rising)
    {
        envelope += attackStep;
        if (envelope >= 1.0f)
        {
            envelope = 1.0f;
            rising = false;
        }
    }
    else
    {
        envelope *= decay;
    }

    const float g = 1.0f + drive * envelope;
    const float wet = std::min (1.0f, 1.4f * envelope);

    // The four saturations of the sample (each channel and its peak) as the
    // lanes of one: a crack is two calls of the library's tanh per channel
    // and sample otherwise, most of the unit's cost in a thunderstorm.
    const float x0 = data[0][i], x1 = channels > 1 ? data[1][i] : 0.0f;
    const float lanes[4] { g * x0, g * x1, g * peaks[0], g * peaks[1] };
    float saturated[4];
    FastMath::tanh (Quad::load (lanes)).store (saturated);

    for (int ch = 0; ch < channels; ++ch)
    {
        float& sample = data[(size_t) ch][i];
        const float x = sample;
        const float peak = peaks[(size_t) ch];
        // Normalised so that the saturated wave peaks at the recent peak
        // times the level; on silence the burst mutes instead of adding noise.
        const float y = peak > 0.00001f
                            ? saturated[ch] / std::max (0.000001f, saturated[2 + ch]) * peak * level
                            : 0.0f;
        sample = x + (y - x) * wet;
    }

    if (! rising && envelope < 0.02f)
        state = State::idle;
}

void ThunderFx::runDrag (std::array<float*, 2>& data, int channels, int i) noexcept
{
    float target;
    if (state == State::drag)
    {
        target = targetSpeed;
        if (++counter >= duration)
            state = State::catchUp;
    }
    else
    {
        target = 1.0f + (catchUpLimit - 1.0f) * juce::jlimit (0.3f, 1.0f, (float) (lag / lagScale));
    }

    speed += juce::jlimit (-slew, slew, target - speed);
    lag += 1.0 - speed;

    if (state == State::catchUp && lag <= 0.0)
    {
        state = State::idle;
        lag = 0.0;
        return;
    }

    const double position = writeIndex - lag;
    const double whole = std::floor (position);
    const int i0 = (((int) whole % ringSize) + ringSize) % ringSize;
    const int i1 = (i0 + 1) % ringSize;
    const float f = (float) (position - whole);
    for (int ch = 0; ch < channels; ++ch)
        data[(size_t) ch][i] = rings[(size_t) ch][(size_t) i0] * (1.0f - f) + rings[(size_t) ch][(size_t) i1] * f;
}

// Only the block's last samples are kept (see idleTails). The peak followers
// move on by the block at once rather than sample by sample:
// max (|x_k| d^(n-1-k), p d^n) over the n samples is what n steps of
// max (|x|, p d) give, and as one pass of independent products it
// vectorises, where the steps form one long chain (a product may differ from
// the chain's in its last bits).
void ThunderFx::record (const std::array<float*, 2>& data, int channels, int numSamples) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        keepLastSamples (idleTails[(size_t) ch], data[(size_t) ch], numSamples);

    // Both channels' peaks in one pass, sharing the decay weights (a mono
    // block runs the first channel's lanes on its own samples twice).
    const float* const left = data[0];
    const float* const right = channels > 1 ? data[1] : data[0];
    for (int start = 0; channels > 0 && start < numSamples; start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, numSamples - start);
        const float* weights = decayPowers.data() + (kMaxSubBlock - len + 1);
        const float* l = left + start;
        const float* r = right + start;
        Quad mostLeft = Quad::zero(), mostRight = Quad::zero();
        int k = 0;
        for (; k + 4 <= len; k += 4)
        {
            const Quad w = Quad::load (weights + k);
            mostLeft = Quad::max (mostLeft, Quad::abs (Quad::load (l + k)) * w);
            mostRight = Quad::max (mostRight, Quad::abs (Quad::load (r + k)) * w);
        }
        float lanes[2][4];
        mostLeft.store (lanes[0]);
        mostRight.store (lanes[1]);
        float largest[2];
        for (int ch = 0; ch < 2; ++ch)
            largest[ch] = std::max (std::max (lanes[ch][0], lanes[ch][1]), std::max (lanes[ch][2], lanes[ch][3]));
        for (; k < len; ++k)
        {
            largest[0] = std::max (largest[0], std::abs (l[k]) * weights[k]);
            largest[1] = std::max (largest[1], std::abs (r[k]) * weights[k]);
        }
        const float blockDecay = decayPowers[(size_t) (kMaxSubBlock - len)];
        for (int ch = 0; ch < channels; ++ch)
            peaks[(size_t) ch] = std::max (largest[ch], peaks[(size_t) ch] * blockDecay);
    }
    idleChannels = channels;
    idleSamples += numSamples;
    // A division only when the ring wraps: most blocks do not reach its end.
    const auto next = writeIndex + (juce::int64) numSamples;
    writeIndex = (int) (next < ringSize ? next : next % ringSize);
}

// The rings as recording every sample would have left them where a drag can
// read: the last samples before writeIndex.
void ThunderFx::recordIdleTail() noexcept
{
    const int kept = (int) std::min<juce::int64> (idleSamples, kIdleTail);
    for (int ch = 0; ch < idleChannels; ++ch)
        for (int j = 0; j < kept; ++j)
        {
            int index = writeIndex - kept + j;
            if (index < 0)
                index += ringSize;
            rings[(size_t) ch][(size_t) index] = idleTails[(size_t) ch][(size_t) (kIdleTail - kept + j)];
        }
    idleSamples = 0;
}
