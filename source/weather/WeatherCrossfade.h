#pragma once

#include "weather/ModEngine.h"

#include <array>
#include <cstddef>

// The 15-second crossfade between successive weathers. Stepped once per host
// block; the effect units' own smoothers hide the steps. Up to eight weathers
// can be fading out at once, so a weather that changes every block never
// grows the work without bound.
class WeatherCrossfade
{
public:
    struct WeatherVoice
    {
        WeatherState weather;
        float weight = 0.0f;
    };

    static constexpr int maxVoices = 8;
    static constexpr double fadeSeconds = 15.0;

    // The next block reseeds the fade from the weather it sees.
    void reset() noexcept
    {
        fadeReady = false;
        meanIsCurrent = false;
        targetIsCurrent = false;
        steady = false;
        repeated = false;
    }

    // Advances the fade by one block of blockSeconds towards `weather` and
    // returns the blended targets, valid until the next step or reset. No
    // allocation. The depths act on every fading weather alike, as the
    // influence does: they are the user's, not the weather's, so a move
    // starts no fade.
    const ModTargets& step (const WeatherState& weather, float influence, const ElementDepths& depths,
                            double blockSeconds) noexcept;
    // Every depth at 1.
    const ModTargets& step (const WeatherState& weather, float influence, double blockSeconds) noexcept
    {
        return step (weather, influence, ElementDepths {}, blockSeconds);
    }

    static bool differs (const WeatherState& a, const WeatherState& b) noexcept;

    // True when the last step returned exactly the targets of the step
    // before it: the fade had ended and nothing it depends on moved. Lets a
    // caller that keeps the last targets skip comparing them.
    bool repeatsLastStep() const noexcept { return repeated; }

private:
    void retireFadeTarget() noexcept;
    const ModTargets& fadeTargetTargets() noexcept;

    std::array<WeatherVoice, maxVoices> voices {};
    int voiceCount = 0;
    WeatherState fadeTarget;
    float fadeProgress = 1.0f;
    bool fadeReady = false;

    // What ModEngine gave for the voices' weighted mean and for fadeTarget,
    // at cachedInfluence and cachedDepths.
    ModTargets meanTargets {}, targetTargets {};
    // The last blend step returned while a fade ran.
    ModTargets blended {};
    float cachedInfluence = -1.0f;
    ElementDepths cachedDepths;
    bool meanIsCurrent = false, targetIsCurrent = false;
    // Whether the last step returned fadeTarget's targets alone, and whether
    // they were the same as the step's before.
    bool steady = false, repeated = false;
};
