#pragma once

#include "editor/panels/WeatherScene.h"
#include "weather/ModEngine.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// What moves in the weather panel's sky, free of any component: the eased
// levels and meters, the particles, the lightning and the clocks. One
// advance moves it all on by a time step; the painter draws it as it is.
class SkyModel
{
public:
    struct Drop
    {
        float x, y, speed, length;
    };
    struct Flake
    {
        float x, y, fall, size, phase;
    };
    struct Star
    {
        float x, y, phase;
    };

    SkyModel();

    // One animation step of dt seconds (limited to 1..100 ms) toward these
    // targets; jump puts every level but the veil on its target at once.
    // pixelsWide is the panel's width on the device, which decides how often
    // the slow sky (stars and clouds) moves on.
    void advance (float dt, const WeatherScene::Levels& targets, bool jump, const std::array<float, ModTargets::numMeters>& meterTargets,
                  float pixelsWide);

    // True while something changes with time alone toward these targets
    // (particles, drifting clouds, twinkling stars, a flash or bolt, easing
    // levels or meters, the loading shimmer).
    bool isAnimating (const WeatherScene::Levels& targets, const std::array<float, ModTargets::numMeters>& meterTargets) const;

    // What changes the picture on every tick: everything that animates but
    // the stars and clouds, which move with the sky clock.
    bool movesEveryTick (const WeatherScene::Levels& targets, const std::array<float, ModTargets::numMeters>& meterTargets) const;

    bool starsVisible() const;
    bool cloudsVisible() const { return 6.0f * levels[WeatherScene::cloud] > 0.01f; }
    int numDrops() const { return (int) (levels[WeatherScene::rain] * (float) drops.size()); }
    int numFlakes() const { return (int) (levels[WeatherScene::snow] * (float) flakes.size()); }
    int numStreaks() const { return (int) (levels[WeatherScene::wind] * 12.0f); }
    bool boltShowing() const { return sinceStrike < 0.3f && bolt.size() >= 2; }
    // Thunder about, or a strike still showing.
    bool strikesAbout() const { return levels[WeatherScene::thunder] > 0.5f || flash > 0.01f || boltShowing(); }

    WeatherScene::Levels levels {};
    float clock = 0.0f;
    float flash = 0.0f;
    float nextStrike = 2.0f;
    float sinceStrike = 10.0f;
    std::array<float, ModTargets::numMeters> meterLevels {};
    std::array<Drop, 220> drops {};
    std::array<Flake, 150> flakes {};
    std::array<Star, 40> stars {};
    std::vector<juce::Point<float>> bolt;
    juce::Random rng { 99 };

    // Stars and clouds are drawn as at skyClock (see advance); skyEveryFrame
    // while they move a device pixel or more a frame.
    float skyClock = 0.0f;
    bool skyEveryFrame = true;

private:
    void strike();
};
