/*
 * Turns the weather given for each block into sound targets that glide when it changes. The voices
 * hold the outgoing mix, with weights that sum to one, and fadeTarget is the weather being faded
 * in. When step sees a new weather, retireFadeTarget folds the unfinished fade into the voices, so
 * the next fade starts from what was last heard.
 */
#include "audio/weather/WeatherCrossfade.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Flat at both ends, so a fade starts and stops gently: 0.25 gives 0.0625 * 2.5 = 0.156.
    float smoothStep (float u) noexcept
    {
        u = std::clamp (u, 0.0f, 1.0f);
        return u * u * (3.0f - 2.0f * u);
    }

    constexpr float minWeight = 0.0001f;
}

bool WeatherCrossfade::differs (const WeatherState& a, const WeatherState& b) noexcept
{
    const auto apart = [] (float x, float y) { return std::abs (x - y) > 0.001f; };
    return apart (a.temperature, b.temperature) || apart (a.rain, b.rain) || apart (a.snow, b.snow)
        || apart (a.wind, b.wind) || apart (a.gust, b.gust) || apart (a.humidity, b.humidity)
        || apart (a.cloud, b.cloud) || apart (a.pressure, b.pressure)
        || a.isDay != b.isDay || a.kind != b.kind;
}

void WeatherCrossfade::retireFadeTarget() noexcept
{
    // The share the weather being faded in had reached becomes a voice of its own.
    const float reached = fadeProgress >= 1.0f ? 1.0f : smoothStep (fadeProgress);

    // Halfway through a fade, a single voice of weight 1 drops to 0.5 and the new one joins at
    // 0.5, matching the last blend.
    for (int i = 0; i < voiceCount; ++i)
        voices[(std::size_t) i].weight *= 1.0f - reached;

    if (reached > minWeight)
    {
        if (voiceCount < maxVoices)
        {
            voices[(std::size_t) voiceCount++] = { fadeTarget, reached };
        }
        else
        {
            int weakest = 0;
            for (int i = 1; i < voiceCount; ++i)
                if (voices[(std::size_t) i].weight < voices[(std::size_t) weakest].weight)
                    weakest = i;

            // When all voices are taken, the smaller share is lost.
            if (reached > voices[(std::size_t) weakest].weight)
                voices[(std::size_t) weakest] = { fadeTarget, reached };
        }
    }

    int kept = 0;
    float sum = 0.0f;
    for (int i = 0; i < voiceCount; ++i)
    {
        if (voices[(std::size_t) i].weight > minWeight)
        {
            sum += voices[(std::size_t) i].weight;
            voices[(std::size_t) kept++] = voices[(std::size_t) i];
        }
    }

    voiceCount = kept;
    // step reads voice 0 unchecked, and the division below needs a sum above zero.
    if (kept == 0)
    {
        voices[0] = { fadeTarget, 1.0f };
        voiceCount = 1;
    }
    else
    {
        // Makes up for dropped shares: 0.5 and 0.3 become 0.625 and 0.375.
        for (int i = 0; i < kept; ++i)
            voices[(std::size_t) i].weight /= sum;
    }
}

ModTargets WeatherCrossfade::step (const WeatherState& weather, float influence, double blockSeconds) noexcept
{
    if (! fadeReady)
    {
        voices[0] = { weather, 1.0f };
        voiceCount = 1;
        fadeTarget = weather;
        fadeProgress = 1.0f;
        fadeReady = true;
        return ModEngine::compute (weather, influence);
    }

    // Compared with the fade's target, not the previous block, so a slow drift still adds up to a
    // change.
    if (differs (weather, fadeTarget))
    {
        retireFadeTarget();
        fadeTarget = weather;
        fadeProgress = 0.0f;
    }

    fadeProgress = std::min (1.0f, fadeProgress + (float) (blockSeconds / fadeSeconds));

    if (fadeProgress >= 1.0f)
    {
        voices[0] = { fadeTarget, 1.0f };
        voiceCount = 1;
        return ModEngine::compute (fadeTarget, influence);
    }

    // Weighted mean of the fading voices (geometric for the cutoffs), then
    // the eased move towards the weather being faded in.
    ModTargets mean = ModEngine::compute (voices[0].weather, influence);
    float running = voices[0].weight;
    for (int i = 1; i < voiceCount; ++i)
    {
        running += voices[(std::size_t) i].weight;
        // Weights 0.5, 0.3 and 0.2 blend by 0.3 / 0.8 = 0.375, then 0.2 / 1 = 0.2, which leaves
        // each voice its own weight.
        mean = blendTargets (mean, ModEngine::compute (voices[(std::size_t) i].weather, influence),
                             voices[(std::size_t) i].weight / running);
    }

    return blendTargets (mean, ModEngine::compute (fadeTarget, influence), smoothStep (fadeProgress));
}
