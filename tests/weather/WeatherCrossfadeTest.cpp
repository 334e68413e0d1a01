#include "weather/WeatherCrossfade.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cstring>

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
