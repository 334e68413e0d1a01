#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

// Identifiers of every text the user sees, in table order.
enum class Str : int
{
    Thunderstorm,
    Foggy,
    HeavySnow,
    Snow,
    HeavyRain,
    Rain,
    StormyWind,
    Freezing,
    Scorching,
    Cloudy,
    Clear,
    ClearNight,
    Wind,
    Gust,
    Humidity,
    RainRate,
    SnowRate,
    CloudCover,
    Loading,
    Fixed,
    Live,
    Cached,
    OfflineLast,
    OfflineFixed,
    Locating,
    Fetching,
    Starting,
    UpdatedMinutesAgo,
    UpdatedHoursAgo,
    Frozen,
    LocationUnknown,
    Searching,
    CityNotFound,
    PickOne,
    Settings,
    WeatherInfluence,
    Mix,
    Location,
    CityHint,
    Set,
    AutoIp,
    Refresh,
    Language,
    Auto,
    FreezeWeather,
    FreezeHint,
    Close,
    // The audition of a chosen weather.
    Audition,
    AuditionHint,
    AuditionLive,
    AuditionFrozenLive,
    AuditionName,
    AuditionStatus,
    AuditionCalm,
    AuditionCold,
    AuditionSnow,
    AuditionHeatwave,
    AuditionStorm,
    AuditionThunderstorm,
    AuditionFogNight,
    AuditionRain,
    AuditionAllAtOnce,
    // Added after the first table: what each meter means, the freeze hint
    // while on and a refused freeze, and the settings panel's own feedback.
    MeterCold,
    MeterHeat,
    MeterWind,
    MeterRain,
    MeterSnow,
    MeterFog,
    MeterThunder,
    MeterCloud,
    MeterStorm,
    MeterNight,
    FreezeHintOn,
    FreezeRefusedFallback,
    LocationSetTo,
    LocatingByIp,
    LocatedByIp,
    Refreshing,
    Refreshed,
    NotReachedLast,
    NotReachedFixed,
    Pressure,
    // Searches and lookups that got no answer, saves that failed and a
    // damaged settings file, in the settings panel's feedback line.
    SearchUnanswered,
    LocationUnknownNoConnection,
    LocationServiceNotReached,
    SetNotSaved,
    AutoNotSaved,
    NotSavedFolderMissing,
    NotSavedReadOnly,
    NotSavedDiskFull,
    NotSavedIsFolder,
    NotSavedDamagedInTheWay,
    NotSavedOther,
    SettingsDamagedKept,
    SettingsDamagedNotKept,
    // The depths of the ten elements: their page, its hint and reset, each
    // element's name in the meters' order, a slider's name for screen
    // readers and the main panel's marks.
    Depths,
    DepthsHint,
    ResetDepths,
    DepthCold,
    DepthHeat,
    DepthWind,
    DepthRain,
    DepthSnow,
    DepthFog,
    DepthThunder,
    DepthCloud,
    DepthStorm,
    DepthNight,
    DepthOf,
    DepthsNotAtFull,
    // The meters' captions, and the freeze hint while a weather is auditioned.
    CaptionCold,
    CaptionHeat,
    CaptionWind,
    CaptionRain,
    CaptionSnow,
    CaptionFog,
    CaptionThunder,
    CaptionCloud,
    CaptionStorm,
    CaptionNight,
    FreezeHintAudition,
    count
};

// The bilingual text table and the language in force, shared by every
// instance in the process.
namespace L10n
{
    struct Entry
    {
        const char* english;
        const char* japanese;
    };

    // The user's choice: 0 Auto (follow the system), 1 English, 2 Japanese.
    extern std::atomic<int> setting;
    // True while the Japanese texts are in force.
    extern std::atomic<bool> ja;
    // Counts changes of the language state, so editors can tell when to
    // re-apply their texts.
    extern std::atomic<int> generation;

    // Clamps the choice to 0..2, works out the language (asking the system
    // for Auto) and bumps generation when the choice or the language changed.
    void setSetting (int choice);

    const Entry& entry (Str id);

    // The text of id in the language in force.
    juce::String tr (Str id);

    // tr (id) with every "{}" replaced by value.
    juce::String format (Str id, const juce::String& value);

    // Japanese has no spaces between words, so its texts mark where a line
    // may break: between phrases, never inside a word. The mark is a
    // zero-width space, which the editor's text layout treats as the only
    // break opportunity besides a space and never draws. tr () leaves the
    // marks out; phrased () keeps them for texts laid out on several lines.
    inline constexpr juce::juce_wchar kBreakMark = 0x200b;
    juce::String phrased (Str id);
    juce::String withoutBreakMarks (const juce::String& text);

    // True for tags such as "ja", "ja-JP", "JA_jp", "ja_JP.UTF-8"; false for
    // "jav", "j", "en-US" and "".
    bool isJapaneseTag (const std::string& tag);

    // The user's first preferred language as the platform states it (on
    // Linux from LANGUAGE, then LC_ALL, LC_MESSAGES, LANG).
    std::string systemLanguageTag();
}
