#include "editor/panels/SkyModel.h"

#include <cmath>

using namespace WeatherScene;

namespace
{
    // An eased value this close to its target is put on it, so that the
    // picture comes to rest (the last step is far below one colour level or
    // a hundredth of a pixel).
    float settle (float value, float target) { return std::abs (value - target) < 1.0e-4f ? target : value; }
}

SkyModel::SkyModel()
{
    // The same seed every time, so the scene looks the same at every start.
    juce::Random r (2024);
    for (auto& d : drops)
    {
        d.x = r.nextFloat();
        d.y = r.nextFloat();
        d.speed = 0.9f + 0.9f * r.nextFloat();
        d.length = 0.04f + 0.05f * r.nextFloat();
    }
    for (auto& f : flakes)
    {
        f.x = r.nextFloat();
        f.y = r.nextFloat();
        f.fall = 0.05f + 0.07f * r.nextFloat();
        f.size = 1.6f + 2.6f * r.nextFloat();
        f.phase = 6.28f * r.nextFloat();
    }
    for (auto& s : stars)
    {
        s.x = r.nextFloat();
        s.y = 0.6f * r.nextFloat();
        s.phase = 6.28f * r.nextFloat();
    }

    levels.fill (0.0f);
    levels[loading] = 1.0f;
    bolt.reserve (16);
}

void SkyModel::advance (float dt, const Levels& targets, bool jump, const std::array<float, ModTargets::numMeters>& meterTargets,
                        float pixelsWide)
{
    dt = juce::jlimit (0.001f, 0.1f, dt);
    clock += dt;

    for (int i = 0; i < numLevels; ++i)
    {
        const auto level = (Level) i;
        if (jump && level != loading)
            levels[(size_t) i] = targets[(size_t) i];
        else
            levels[(size_t) i] = settle (easeToward (levels[(size_t) i], targets[(size_t) i], easeRate (level), dt),
                                         targets[(size_t) i]);
    }

    for (size_t i = 0; i < meterLevels.size(); ++i)
        meterLevels[i] = settle (easeToward (meterLevels[i], meterTargets[i], 8.0f, dt), meterTargets[i]);

    const int dropsFalling = numDrops();
    for (int i = 0; i < dropsFalling; ++i)
    {
        auto& d = drops[(size_t) i];
        d.x += (0.3f * levels[wind] + 0.04f) * d.speed * dt * 0.5f;
        d.y += d.speed * dt * 1.1f;
        if (d.y > 1.1f)
        {
            d.y -= 1.2f;
            d.x = rng.nextFloat();
        }
        if (d.x > 1.1f)
            d.x -= 1.2f;
    }

    const int flakesFalling = numFlakes();
    for (int i = 0; i < flakesFalling; ++i)
    {
        auto& f = flakes[(size_t) i];
        f.x += (0.25f * levels[wind] + 0.01f) * dt;
        f.y += f.fall * dt;
        if (f.y > 1.05f)
        {
            f.y -= 1.1f;
            f.x = rng.nextFloat();
        }
        if (f.x > 1.05f)
            f.x -= 1.1f;
    }

    // Stars and clouds change slowly: they are drawn as at skyClock, which
    // moves on to the clock once the fastest cloud would lie a device pixel
    // from where it is drawn, and at least fifteen times a second for the
    // stars' twinkling. In a window up to 600 wide the frames between reuse
    // them (see SkyCompositor); where a cloud drifts a pixel a frame they are
    // drawn every frame.
    const float drift = (0.022f * levels[wind] + 0.004f) * 1.3f * pixelsWide;
    if ((clock - skyClock) * drift >= 1.0f || clock - skyClock >= 0.06f || clock < skyClock)
        skyClock = clock;
    skyEveryFrame = dt * drift >= 1.0f;

    flash = juce::jmax (0.0f, flash - 2.5f * dt);
    sinceStrike += dt;
    if (levels[thunder] > 0.5f)
    {
        nextStrike -= dt;
        if (nextStrike <= 0.0f)
            strike();
    }
}

bool SkyModel::isAnimating (const Levels& targets, const std::array<float, ModTargets::numMeters>& meterTargets) const
{
    // Twinkling stars and drifting clouds (slot 0 shows first), and all that
    // moves every tick. The fog bands' drift never brings their ends into
    // view, and the sun and moon stand still.
    return movesEveryTick (targets, meterTargets) || starsVisible() || cloudsVisible();
}

bool SkyModel::movesEveryTick (const Levels& targets, const std::array<float, ModTargets::numMeters>& meterTargets) const
{
    if (levels != targets || meterLevels != meterTargets)
        return true;
    // The loading shimmer, wind streaks, rain, snow, a fading flash or bolt.
    return levels[loading] > 0.001f || numStreaks() > 0 || numDrops() > 0 || numFlakes() > 0 || flash > 0.01f
           || boltShowing();
}

bool SkyModel::starsVisible() const
{
    return levels[night] * skyVisibility (levels) > 0.02f;
}

void SkyModel::strike()
{
    nextStrike = 3.0f + 6.0f * rng.nextFloat();
    flash = 1.0f;
    sinceStrike = 0.0f;

    bolt.clear();
    float x = 0.15f + 0.7f * rng.nextFloat();
    float y = 0.0f;
    bolt.push_back ({ x, 0.0f });
    while (y < 0.62f)
    {
        y += 0.06f + 0.06f * rng.nextFloat();
        x += (rng.nextFloat() - 0.5f) * 0.12f;
        bolt.push_back ({ x, y });
    }
}
