#pragma once

#include "editor/text/L10n.h"
#include "service/WeatherService.h"
#include "weather/FreezeCore.h"
#include "weather/WeatherState.h"

#include <array>

// What the editor's poll makes of the service's Info and the processor's
// freeze: pure functions, so every rule can be checked without a window.
namespace EditorPoll
{
    // Separator between the parts of the status line.
    inline constexpr const char* kSeparator = "   ";

    // 0 no data yet, 1 offline on the fixed fallback, 2 real weather.
    int dataStateFor (const WeatherService::Info& info, bool frozen);

    // The text id of the service status (offline splits on hasWeather).
    Str statusTextId (int status, bool hasWeather);

    // "updated N min ago" below two hours, "updated N h ago" from then on;
    // a time in the future counts as 0 minutes.
    juce::String ageText (juce::int64 updatedMs, juce::int64 nowMs);

    struct Place
    {
        juce::String name;
        bool named = false;
    };

    // The place line: the service's name once it is final, "..." before.
    Place placeFor (const WeatherService::Info& info);

    // The second text line of the weather panel; an auditioned weather is
    // marked as chosen rather than frozen.
    juce::String statusLine (const WeatherService::Info& info, bool frozen, juce::int64 nowMs, bool audition = false);

    // The freeze switch may be used while there is something to freeze, or
    // something to unfreeze.
    bool freezeSwitchEnabled (const WeatherService::Info& info, bool frozen);

    // A meter value ready to draw: limited to [0, 1], anything else 0.
    float meterValue (float raw);

    // The snapshot the Freeze switch installs, made from the service's
    // current state; invalid (nothing to freeze) while the service has no
    // real weather, also when offline on the fixed fallback. publishedWeather
    // is the result of readWeather, or nothing when it returned false.
    FreezeCore::Snapshot snapshotFor (const WeatherService::Info& info, const WeatherState* publishedWeather,
                                      juce::int64 nowMs);

    // Wall-clock milliseconds since the epoch.
    juce::int64 nowMs();
}
