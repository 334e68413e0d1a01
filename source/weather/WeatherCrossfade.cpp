#include "weather/WeatherCrossfade.h"

#include <algorithm>
#include <cmath>

namespace
{
    float smoothStep (float u) noexcept
    {
        u = std::clamp (u, 0.0f, 1.0f);
        return u * u * (3.0f - 2.0f * u);
    }

    constexpr float minWeight = 0.0001f;
}

bool WeatherCrossfade::differs (const WeatherState& a, const WeatherState& b) noexcept
{
    bool apart = a.isDay != b.isDay || a.kind != b.kind;
    WeatherFields::forEachReading ([&] (auto member, size_t) { apart = apart || std::abs (a.*member() - b.*member()) > 0.001f; });
    return apart;
}

void WeatherCrossfade::retireFadeTarget() noexcept
{
    // The share the weather being faded in had reached becomes a voice of its own.
    const float reached = fadeProgress >= 1.0f ? 1.0f : smoothStep (fadeProgress);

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
    if (kept == 0)
    {
        voices[0] = { fadeTarget, 1.0f };
        voiceCount = 1;
    }
    else
    {
        for (int i = 0; i < kept; ++i)
            voices[(std::size_t) i].weight /= sum;
    }
}

const ModTargets& WeatherCrossfade::step (const WeatherState& weather, float influence, const ElementDepths& depths,
                                          double blockSeconds) noexcept
{
    // The targets of the fading voices and of the weather being faded in
    // change only with the voices, the influence or the depths; worked out
    // once for them, a block costs one blend, however small the blocks.
    if (influence != cachedInfluence || depths != cachedDepths)
    {
        cachedInfluence = influence;
        cachedDepths = depths;
        meanIsCurrent = false;
        targetIsCurrent = false;
    }

    // Settled on the weather asked for, at the same influence: the step
    // before's targets, with nothing to work out (the usual block).
    if (steady && targetIsCurrent && WeatherFields::same (weather, fadeTarget))
    {
        repeated = true;
        return targetTargets;
    }

    const bool wasSteady = steady;
    steady = false;
    repeated = false;

    if (! fadeReady)
    {
        voices[0] = { weather, 1.0f };
        voiceCount = 1;
        fadeTarget = weather;
        fadeProgress = 1.0f;
        fadeReady = true;
        meanIsCurrent = false;
        targetIsCurrent = false;
        steady = true;
        return fadeTargetTargets();
    }

    if (differs (weather, fadeTarget))
    {
        retireFadeTarget();
        fadeTarget = weather;
        fadeProgress = 0.0f;
        meanIsCurrent = false;
        targetIsCurrent = false;
    }

    fadeProgress = std::min (1.0f, fadeProgress + (float) (blockSeconds / fadeSeconds));

    if (fadeProgress >= 1.0f)
    {
        if (voiceCount != 1 || voices[0].weight != 1.0f)
            meanIsCurrent = false;
        voices[0] = { fadeTarget, 1.0f };
        voiceCount = 1;
        // The same cached targets as the step before returned.
        repeated = wasSteady && targetIsCurrent;
        steady = true;
        return fadeTargetTargets();
    }

    // Weighted mean of the fading voices (geometric for the cutoffs), then
    // the eased move towards the weather being faded in.
    if (! meanIsCurrent)
    {
        meanTargets = ModEngine::compute (voices[0].weather, cachedInfluence, cachedDepths);
        float running = voices[0].weight;
        for (int i = 1; i < voiceCount; ++i)
        {
            running += voices[(std::size_t) i].weight;
            meanTargets = blendTargets (meanTargets, ModEngine::compute (voices[(std::size_t) i].weather, cachedInfluence, cachedDepths),
                                        voices[(std::size_t) i].weight / running);
        }
        meanIsCurrent = true;
    }

    blended = blendTargets (meanTargets, fadeTargetTargets(), smoothStep (fadeProgress));
    return blended;
}

const ModTargets& WeatherCrossfade::fadeTargetTargets() noexcept
{
    if (! targetIsCurrent)
    {
        targetTargets = ModEngine::compute (fadeTarget, cachedInfluence, cachedDepths);
        targetIsCurrent = true;
    }
    return targetTargets;
}
