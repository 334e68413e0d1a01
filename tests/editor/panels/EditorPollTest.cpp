/*
 * Pins down how a WeatherService::Info becomes what the editor shows: the status line, the place
 * name, the data state, whether the freeze switch can be used, and the snapshot that a freeze
 * keeps; the meter limits are checked as well. The EditorPoll functions are called directly on
 * hand-built infos, so no running service or window takes part. The current time is passed in
 * wherever an age or time stamp matters, which makes the results exact to the millisecond. The
 * status texts also depend on the L10n setting, so those tests choose it first.
 */
#include "editor/panels/EditorPoll.h"
#include "support/EditorTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Info = WeatherService::Info;

namespace
{
    // Far above 0, because an updatedMs of 0 stands for no time at all; the cases make ages by
    // subtracting from this value.
    constexpr juce::int64 kNow = 1'800'000'000'000;
    constexpr juce::int64 kMinute = 60000;

    // The defaults leave out the age (updatedMs 0) and the default-place note (locAuto), so a case
    // gets these parts only when it asks for them.
    Info infoWith (int status, bool hasWeather, juce::int64 updatedMs = 0, int mode = WeatherService::locAuto)
    {
        Info info;
        info.status = status;
        info.hasWeather = hasWeather;
        info.updatedMs = updatedMs;
        info.locationMode = mode;
        return info;
    }
}

TEST (EditorPoll, StatusLineForEveryStatusAgeAndSearch)
{
    EditorTestKit::LanguageGuard language;
    L10n::setSetting (1);

    struct Case
    {
        const char* what;
        Info info;
        bool frozen;
        const char* expected;
    };
    // Takes the info by value and returns the changed copy.
    auto search = [] (Info info, int state, const char* text) { info.searchState = state; info.searchText = text; return info; };

    // Ages round down: 119 * 60000 + 59999 = 7199999 ms is one millisecond short of two hours and
    // still reads 119 min, while 120 min turns into 2 h. A time ahead of kNow counts as 0 min, not
    // as a negative age. FROZEN replaces status, age and place note, but a search text still
    // follows it.
    const Case cases[] {
        { "starting", infoWith (WeatherService::starting, false), false, "starting..." },
        { "locating", infoWith (WeatherService::locating, false), false, "locating..." },
        { "fetching", infoWith (WeatherService::fetching, false), false, "fetching..." },
        { "an unknown status reads as starting", infoWith (17, false), false, "starting..." },
        { "offline without weather", infoWith (WeatherService::offline, false), false, "OFFLINE (fixed: sunny 20C)" },
        { "offline with the last value", infoWith (WeatherService::offline, true, kNow - 3 * kMinute), false,
          "OFFLINE (last value)   updated 3 min ago" },
        { "live, 119 minutes", infoWith (WeatherService::live, true, kNow - 119 * kMinute - 59999), false, "LIVE   updated 119 min ago" },
        { "cached, 120 minutes", infoWith (WeatherService::cached, true, kNow - 120 * kMinute), false, "CACHED   updated 2 h ago" },
        { "a time in the future", infoWith (WeatherService::live, true, kNow + 5 * kMinute), false, "LIVE   updated 0 min ago" },
        { "no time, no age", infoWith (WeatherService::live, true, 0), false, "LIVE" },
        { "an age without weather is not shown", infoWith (WeatherService::fetching, false, kNow - kMinute), false, "fetching..." },
        { "default place", infoWith (WeatherService::offline, false, 0, WeatherService::locDefault), false,
          "OFFLINE (fixed: sunny 20C)   Location unknown (using Tokyo)" },
        { "searching", search (infoWith (WeatherService::live, true, kNow), WeatherService::searchBusy, "Fuchu"), false,
          "LIVE   updated 0 min ago   Searching: Fuchu" },
        { "not found", search (infoWith (WeatherService::live, false), WeatherService::searchNotFound, "Xyz"), false,
          "LIVE   City not found: Xyz" },
        { "choices", search (infoWith (WeatherService::cached, false), WeatherService::searchChoose, "Fuchu"), false,
          "CACHED   Pick one: Fuchu" },
        { "frozen hides status, age and default place", infoWith (WeatherService::live, true, kNow, WeatherService::locDefault), true, "FROZEN" },
        { "frozen while searching", search (infoWith (WeatherService::live, true, kNow), WeatherService::searchBusy, "Osaka"), true,
          "FROZEN   Searching: Osaka" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorPoll::statusLine (c.info, c.frozen, kNow), juce::String (c.expected)) << c.what;
}

TEST (EditorPoll, JapaneseStatusUsesTheSameRules)
{
    EditorTestKit::LanguageGuard language;
    L10n::setSetting (2);
    // 125 minutes are past the change to hours, and 125 / 60 rounds down to 2.
    auto info = infoWith (WeatherService::live, true, kNow - 125 * kMinute);
    EXPECT_EQ (EditorPoll::statusLine (info, false, kNow), juce::String::fromUTF8 ("LIVE   2時間前に更新"));
}

TEST (EditorPoll, PlaceDataStateAndFreezeSwitch)
{
    struct Case
    {
        const char* what;
        int mode;
        bool nameReady;
        const char* name;
        const char* expected;
        bool named;
    };
    // A name counts only when the place is known, nameReady is set and the text is not empty; the
    // last three cases break one condition each.
    const Case places[] {
        { "final name", WeatherService::locAuto, true, "Fuchu", "Fuchu", true },
        { "name not ready", WeatherService::locManual, false, "Fuchu", "...", false },
        { "no place yet", WeatherService::locUnknown, true, "Fuchu", "...", false },
        { "empty name", WeatherService::locDefault, true, "", "...", false },
    };
    for (const auto& c : places)
    {
        Info info;
        info.locationMode = c.mode;
        info.nameReady = c.nameReady;
        info.placeName = c.name;
        const auto place = EditorPoll::placeFor (info);
        EXPECT_EQ (place.name, juce::String (c.expected)) << c.what;
        EXPECT_EQ (place.named, c.named) << c.what;
    }

    // 0 is no weather yet, 1 the offline fallback and 2 real weather, even if old. Being frozen
    // gives 2 whatever the service is doing.
    EXPECT_EQ (EditorPoll::dataStateFor (infoWith (WeatherService::starting, false), false), 0);
    EXPECT_EQ (EditorPoll::dataStateFor (infoWith (WeatherService::offline, false), false), 1);
    EXPECT_EQ (EditorPoll::dataStateFor (infoWith (WeatherService::offline, true), false), 2);
    EXPECT_EQ (EditorPoll::dataStateFor (infoWith (WeatherService::locating, false), true), 2);

    EXPECT_FALSE (EditorPoll::freezeSwitchEnabled (infoWith (WeatherService::fetching, false), false));
    // Offline without weather leaves the switch usable although snapshotFor refuses that state, so
    // the refusal has to come at the click. A frozen editor keeps it usable too, or nobody could
    // unfreeze while the service is locating.
    EXPECT_TRUE (EditorPoll::freezeSwitchEnabled (infoWith (WeatherService::offline, false), false));
    EXPECT_TRUE (EditorPoll::freezeSwitchEnabled (infoWith (WeatherService::live, true), false));
    EXPECT_TRUE (EditorPoll::freezeSwitchEnabled (infoWith (WeatherService::locating, false), true));
}

TEST (EditorPoll, MetersAreLimitedToTheUnitRange)
{
    // NaN fails every ordered comparison, so a plain clamp could let it through; it has to come
    // out as 0.
    EXPECT_EQ (EditorPoll::meterValue (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (EditorPoll::meterValue (-0.5f), 0.0f);
    EXPECT_EQ (EditorPoll::meterValue (0.25f), 0.25f);
    EXPECT_EQ (EditorPoll::meterValue (7.0f), 1.0f);
    EXPECT_EQ (EditorPoll::meterValue (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (EditorPoll, SnapshotOfTheServiceState)
{
    WeatherState published;
    published.temperature = -4.0f;
    // Out of range on purpose: the snapshot is expected to bring 9 down to 2.
    published.kind = 9;

    // No weather and not offline: nothing to freeze.
    EXPECT_FALSE (EditorPoll::snapshotFor (infoWith (WeatherService::locating, false), nullptr, kNow).valid);

    // Offline on the fixed fallback: nothing real to freeze either (the
    // made-up weather must not be kept as if it were the weather).
    auto offline = infoWith (WeatherService::offline, false, 0, WeatherService::locUnknown);
    offline.placeName = "Somewhere";
    offline.nameReady = true;
    EXPECT_FALSE (EditorPoll::snapshotFor (offline, nullptr, kNow).valid);

    // Offline on the last real weather still freezes it.
    auto offlineLast = infoWith (WeatherService::offline, true);
    const auto last = EditorPoll::snapshotFor (offlineLast, &published, kNow);
    ASSERT_TRUE (last.valid);
    EXPECT_EQ (last.weather.temperature, -4.0f);
    // The snapshot carries the time of the freeze, not the age of the weather: updatedMs is 0
    // here.
    EXPECT_EQ (last.time, kNow);

    auto live = infoWith (WeatherService::live, true);
    live.placeName = juce::String::fromUTF8 ("府中市");
    live.nameReady = true;
    const auto frozen = EditorPoll::snapshotFor (live, &published, kNow);
    ASSERT_TRUE (frozen.valid);
    EXPECT_EQ (frozen.weather.temperature, -4.0f);
    EXPECT_EQ (frozen.weather.kind, 2);
    EXPECT_EQ (frozen.name, "府中市");

    // A name that is not final is left out of the snapshot, even though placeName still holds
    // text.
    live.nameReady = false;
    EXPECT_TRUE (EditorPoll::snapshotFor (live, &published, kNow).name.empty());
}
