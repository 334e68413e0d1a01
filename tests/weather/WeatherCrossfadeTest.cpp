#include "weather/WeatherCrossfade.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// A caller may skip comparing targets when the crossfade says they repeat, so
// a "repeats" that is wrong once would leave the units on stale targets.
TEST (WeatherCrossfade, RepeatsLastStepOnlyWhenTheTargetsAreTheSame)
{
    struct Step
    {
        const char* weather;
        float influence;
        double seconds;
        bool repeats; // what repeatsLastStep must say after the step
    };
    const Step steps[] {
        { "calm", 1.0f, 0.01, false }, // seeding
        { "calm", 1.0f, 0.01, true },
        { "calm", 1.0f, 0.01, true },
        { "calm", 0.5f, 0.01, false }, // the influence moved
        { "calm", 0.5f, 0.01, true },
        { "storm", 0.5f, 1.0, false }, // a new weather starts a fade
        { "storm", 0.5f, 1.0, false },
        { "storm", 0.5f, 14.0, false }, // the fade ends
        { "storm", 0.5f, 0.01, true },
        { "worst", 0.5f, 20.0, false }, // a change longer than the fade
        { "worst", 0.5f, 0.01, true },
        { "calm", 0.5f, 0.01, false },
        { "calm", 0.5f, 0.01, false }, // still fading
    };

    WeatherCrossfade fade;
    ModTargets last {};
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& step = steps[i];
        const auto targets = fade.step (*WeatherPresets::find (step.weather), step.influence, step.seconds);
        EXPECT_EQ (fade.repeatsLastStep(), step.repeats) << "step " << i;
        if (fade.repeatsLastStep())
        {
            EXPECT_EQ (std::memcmp (&targets, &last, sizeof (ModTargets)), 0) << "step " << i;
        }
        last = targets;
    }

    fade.reset();
    fade.step (*WeatherPresets::find ("calm"), 0.5f, 0.01);
    EXPECT_FALSE (fade.repeatsLastStep()) << "a reset seeds again";

    // A reading that moves by less than the fade notices is no new weather:
    // the settled targets stay, whether the weather comes back bit for bit
    // or not.
    const ModTargets settled = fade.step (*WeatherPresets::find ("calm"), 0.5f, 0.01);
    auto nudged = *WeatherPresets::find ("calm");
    nudged.temperature += 0.0005f;
    for (const auto& weather : { nudged, *WeatherPresets::find ("calm") })
    {
        const ModTargets& targets = fade.step (weather, 0.5f, 0.01);
        EXPECT_TRUE (fade.repeatsLastStep());
        EXPECT_EQ (std::memcmp (&targets, &settled, sizeof (ModTargets)), 0);
    }
}

namespace
{
    constexpr double kBlockSeconds = 0.01;
    constexpr int kBlocksPerFade = (int) (WeatherCrossfade::fadeSeconds / kBlockSeconds);

    // Twenty different weathers: the presets in turn, each a little warmer
    // than the one before.
    std::vector<WeatherState> twentyWeathers()
    {
        std::vector<WeatherState> weathers;
        const auto& presets = WeatherPresets::all();
        for (int i = 0; i < 20; ++i)
        {
            auto w = presets[(size_t) i % presets.size()].weather;
            w.temperature = -12.0f + 2.5f * (float) i;
            weathers.push_back (w);
        }
        return weathers;
    }

    // Where the targets of a set of weathers lie, field by field.
    struct Hull
    {
        ModTargets low, high;

        explicit Hull (const std::vector<WeatherState>& weathers, float influence)
        {
            low = high = ModEngine::compute (weathers.front(), influence);
            for (const auto& w : weathers)
            {
                const auto t = ModEngine::compute (w, influence);
                for (int i = 0; i < ModTargets::numFields; ++i)
                {
                    low[i] = std::min (low[i], t[i]);
                    high[i] = std::max (high[i], t[i]);
                }
            }
        }

        float span (int i) const noexcept { return high[i] - low[i]; }
        float slack (int i) const noexcept { return 1.0e-5f * std::max (1.0f, std::abs (high[i])); }
    };

    // Checks one step against the hull of the weathers involved and against
    // the step before: a blend of the weathers (the weights summing to one)
    // never leaves their hull, and a fade, however often interrupted, moves
    // each target by at most maxShare of its span from one block to the next.
    ::testing::AssertionResult stepIsSmooth (const ModTargets& now, const ModTargets& before, const Hull& hull, float maxShare)
    {
        for (int i = 0; i < ModTargets::numFields; ++i)
        {
            const auto name = ModTargets::fieldNames()[(size_t) i];
            if (now[i] < hull.low[i] - hull.slack (i) || now[i] > hull.high[i] + hull.slack (i))
                return ::testing::AssertionFailure() << name << " = " << now[i] << " leaves " << hull.low[i] << " .. " << hull.high[i];
            if (std::abs (now[i] - before[i]) > maxShare * hull.span (i) + hull.slack (i))
                return ::testing::AssertionFailure() << name << " jumps from " << before[i] << " to " << now[i]
                                                     << " (span " << hull.span (i) << ")";
        }
        return ::testing::AssertionSuccess();
    }

    bool sameTargets (const ModTargets& a, const ModTargets& b)
    {
        return std::memcmp (&a, &b, sizeof (ModTargets)) == 0;
    }
}

// Twenty weathers half a second apart, far more than the eight voices the
// crossfade keeps: the targets stay a blend of those weathers and glide
// without a jump from block to block, also when the weakest voice gives way
// to a new one, and fifteen seconds after the last change they are exactly
// the last weather's.
TEST (WeatherCrossfade, TwentyWeathersHalfASecondApartGlideAndSettleOnTheLast)
{
    const auto weathers = twentyWeathers();
    const Hull hull (weathers, 1.0f);
    // Per 10 ms block the eased fade moves at most 1.5 * 0.01 / 15 = 0.1 % of
    // the way; a weak voice given up for a new one moves the blend by about
    // its weight (up to 0.8 % of a cutoff's span here, the geometric blend
    // weighing a low cutoff's share more). A reseed would move it all the way.
    const float maxShare = 0.01f;

    WeatherCrossfade fade;
    ModTargets before = fade.step (weathers.front(), 1.0f, kBlockSeconds);
    for (size_t w = 0; w < weathers.size(); ++w)
    {
        for (int block = 0; block < 50; ++block)
        {
            const ModTargets now = fade.step (weathers[w], 1.0f, kBlockSeconds);
            ASSERT_TRUE (stepIsSmooth (now, before, hull, maxShare)) << "weather " << w << ", block " << block;
            before = now;
        }
    }

    const auto last = ModEngine::compute (weathers.back(), 1.0f);
    for (int block = 50; block < kBlocksPerFade + 2; ++block)
    {
        const ModTargets now = fade.step (weathers.back(), 1.0f, kBlockSeconds);
        ASSERT_TRUE (stepIsSmooth (now, before, hull, maxShare)) << "settling, block " << block;
        before = now;
    }
    EXPECT_TRUE (sameTargets (before, last)) << "fifteen seconds after the last change";
    const ModTargets after = fade.step (weathers.back(), 1.0f, kBlockSeconds);
    EXPECT_TRUE (fade.repeatsLastStep());
    EXPECT_TRUE (sameTargets (after, last));
}

// A fade interrupted by another weather carries on from where it was: the
// block after the change is a block's move from the block before, the new
// fade takes fifteen seconds from the change, and coming back to a weather
// that is still fading out is a fade like any other.
TEST (WeatherCrossfade, AnInterruptedFadeCarriesOnFromWhereItWas)
{
    struct Case
    {
        const char* from;
        const char* to;
        double interruptAfter;
        const char* then;
    };
    const Case cases[] {
        { "calm", "worst", 0.1, "snow" },  // early in the fade
        { "calm", "worst", 7.5, "snow" },  // half way
        { "calm", "worst", 14.9, "snow" }, // almost done
        { "calm", "worst", 7.5, "calm" },  // back to the weather fading out
        { "snow", "thunderstorm", 3.0, "fog-night" },
    };

    for (const auto& c : cases)
    {
        const std::vector<WeatherState> involved { *WeatherPresets::find (c.from), *WeatherPresets::find (c.to),
                                                   *WeatherPresets::find (c.then) };
        const Hull hull (involved, 0.8f);
        const auto where = std::string (c.from) + " > " + c.to + " > " + c.then + " after " + std::to_string (c.interruptAfter) + " s";

        WeatherCrossfade fade;
        ModTargets before = fade.step (involved[0], 0.8f, kBlockSeconds);
        const int blocksBefore = (int) std::lround (c.interruptAfter / kBlockSeconds);
        for (int block = 0; block < blocksBefore; ++block)
        {
            const ModTargets now = fade.step (involved[1], 0.8f, kBlockSeconds);
            ASSERT_TRUE (stepIsSmooth (now, before, hull, 0.002f)) << where << ", block " << block;
            before = now;
        }
        ASSERT_FALSE (sameTargets (before, ModEngine::compute (involved[1], 0.8f))) << where << ": still fading";

        for (int block = 0; block < kBlocksPerFade; ++block)
        {
            const ModTargets now = fade.step (involved[2], 0.8f, kBlockSeconds);
            ASSERT_TRUE (stepIsSmooth (now, before, hull, 0.002f)) << where << ", block " << block << " after the change";
            if (block < kBlocksPerFade - 1)
            {
                ASSERT_FALSE (fade.repeatsLastStep()) << where << ": settled before fifteen seconds";
            }
            before = now;
        }
        EXPECT_TRUE (sameTargets (before, ModEngine::compute (involved[2], 0.8f))) << where << ": fifteen seconds after the change";
    }
}

// Each interrupted fade leaves the weather it was fading in as a voice with
// the eased share it had reached, the older voices keeping the rest in their
// proportions, so the voices' weights always sum to one. Worked out here as
// a weighted mean field by field (a weighted geometric mean for the
// cutoffs), independently of how the crossfade chains its blends.
TEST (WeatherCrossfade, AnInterruptedWeatherKeepsTheShareItHadReached)
{
    const auto ease = [] (double u) { return u * u * (3.0 - 2.0 * u); };
    const WeatherState a = *WeatherPresets::find ("calm"), b = *WeatherPresets::find ("worst"),
                       c = *WeatherPresets::find ("fog-night"), d = *WeatherPresets::find ("heatwave");

    // Seeded on a; b fades in for 5 s, c for 3 s, then d for 1 s, in 1 s blocks.
    WeatherCrossfade fade;
    fade.step (a, 1.0f, 1.0);
    for (int s = 0; s < 5; ++s)
        fade.step (b, 1.0f, 1.0);
    for (int s = 0; s < 3; ++s)
        fade.step (c, 1.0f, 1.0);
    const ModTargets got = fade.step (d, 1.0f, 1.0);

    const double shareB = ease (5.0 / 15.0), shareC = ease (3.0 / 15.0), towardsD = ease (1.0 / 15.0);
    const struct
    {
        ModTargets targets;
        double weight;
    } voices[] { { ModEngine::compute (a, 1.0f), (1.0 - shareB) * (1.0 - shareC) },
                 { ModEngine::compute (b, 1.0f), shareB * (1.0 - shareC) },
                 { ModEngine::compute (c, 1.0f), shareC } };
    const auto targetsD = ModEngine::compute (d, 1.0f);

    for (int i = 0; i < ModTargets::numFields; ++i)
    {
        const std::string name = ModTargets::fieldNames()[(size_t) i];
        const bool cutoff = name.find ("CutoffHz") != std::string::npos;
        double mean = cutoff ? 1.0 : 0.0;
        for (const auto& voice : voices)
            mean = cutoff ? mean * std::pow ((double) voice.targets[i], voice.weight) : mean + voice.weight * voice.targets[i];
        const double expected = cutoff ? mean * std::pow (targetsD[i] / mean, towardsD) : mean + (targetsD[i] - mean) * towardsD;
        EXPECT_NEAR (got[i], expected, 1.0e-4 * std::max (1.0, std::abs (expected))) << name;
    }
}
