// What a user hands the stratolume tool: a --weather word, a timeline file,
// a number option. Reading any of it must never crash, and whatever is taken
// must lie within what the reader promises. The first byte picks the reader.
#include "tools/stratolume/NumberOption.h"
#include "tools/stratolume/Timeline.h"
#include "tools/stratolume/ToolArguments.h"

#include "net/Utf8Text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    // Within the ranges of a frozen snapshot.
    void checkWeather (const WeatherState& w)
    {
        check (w.temperature >= -90.0f && w.temperature <= 60.0f);
        check (w.rain >= 0.0f && w.rain <= 500.0f && w.snow >= 0.0f && w.snow <= 100.0f);
        check (w.wind >= 0.0f && w.wind <= 120.0f && w.gust >= w.wind && w.gust <= 150.0f);
        check (w.humidity >= 0.0f && w.humidity <= 100.0f && w.cloud >= 0.0f && w.cloud <= 100.0f);
        check (w.pressure >= 800.0f && w.pressure <= 1100.0f && w.kind >= 0 && w.kind <= 2);
    }

    constexpr NumberOption::Spec kSpecs[] {
        { "--block", 1.0, 65536.0, "samples", true },
        { "--seconds", 0.0, 600.0, "seconds", false, true },
        { "--lat", -90.0, 90.0, "degrees" },
        NumberOption::percent ("--mix"),
    };
}

// The entry point the fuzzing engine calls, declared for -Wmissing-prototypes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto text = Utf8Text::fromUntrusted (data + 1, size - 1);

    switch (data[0] % 3)
    {
        case 0:
        {
            juce::String why;
            if (const auto weather = ToolArguments::readWeather (text, why))
                checkWeather (*weather);
            else
                check (why.isNotEmpty());
            break;
        }
        case 1:
        {
            const double hourSeconds = 0.5 + (data[0] >> 2);
            const auto timeline = Timeline::fromText (text, hourSeconds);
            check (timeline.steps.empty() == timeline.error.isNotEmpty());
            for (size_t i = 0; i < timeline.steps.size(); ++i)
            {
                const auto at = timeline.steps[i].at;
                check (std::isfinite (at) && at >= 0.0 && (i == 0 || at > timeline.steps[i - 1].at));
                checkWeather (timeline.steps[i].weather);
            }
            break;
        }
        default:
        {
            const auto& spec = kSpecs[(data[0] >> 2) % std::size (kSpecs)];
            if (const auto value = NumberOption::read (text, spec))
            {
                check (std::isfinite (*value) && *value <= spec.max && (spec.aboveMin ? *value > spec.min : *value >= spec.min));
                check (! spec.whole || *value == std::floor (*value));
            }
            else
            {
                check (NumberOption::complaint (spec, text).contains (spec.name));
            }
            break;
        }
    }
    return 0;
}
