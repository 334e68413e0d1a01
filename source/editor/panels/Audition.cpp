/*
 * Maps between the audition menu's items and the processor's freeze state, in both directions.
 * Going in, snapshotFor builds a snapshot tagged with the preset's name and apply hands it to the
 * processor; coming back, itemFor compares that tag with the list to find the item again. Nothing
 * is remembered here except the constant list, so the processor's freeze alone says what is being
 * auditioned.
 */
#include "editor/panels/Audition.h"

#include "processor/PluginProcessor.h"
#include "weather/WeatherPresets.h"

namespace Audition
{
    const std::array<Choice, 9>& choices()
    {
        static const std::array<Choice, 9> list { {
            { "calm", Str::AuditionCalm },
            { "cold", Str::AuditionCold },
            { "snow", Str::AuditionSnow },
            { "heatwave", Str::AuditionHeatwave },
            { "storm", Str::AuditionStorm },
            { "thunderstorm", Str::AuditionThunderstorm },
            { "fog-night", Str::AuditionFogNight },
            { "rain", Str::AuditionRain },
            { "worst", Str::AuditionAllAtOnce },
        } };
        return list;
    }

    int itemFor (bool frozen, const FreezeCore::Snapshot& snapshot)
    {
        if (! frozen)
            return kLive;
        if (snapshot.valid)
            for (size_t i = 0; i < choices().size(); ++i)
                if (snapshot.audition == choices()[i].preset)
                    return 1 + (int) i;
        // Reached by a freeze whose tag matches no choice, and by one whose snapshot is not valid.
        return kFrozenLive;
    }

    juce::String itemText (int item)
    {
        if (item == kLive)
            return L10n::tr (Str::AuditionLive);
        // Items count from 1 and the list from 0: item 1 reads choices()[0], item 9 reads
        // choices()[8].
        if (item >= 1 && item < kItemCount)
            return L10n::tr (choices()[(size_t) item - 1].name);
        return L10n::tr (Str::AuditionFrozenLive);
    }

    FreezeCore::Snapshot snapshotFor (int item, juce::int64 nowMs)
    {
        FreezeCore::Snapshot snapshot;
        if (item < 1 || item >= kItemCount)
            return snapshot;

        const auto& choice = choices()[(size_t) item - 1];
        const auto preset = WeatherPresets::find (choice.preset);
        // Through the stored form, so the weather played now is the one a
        // saved project plays when reopened.
        if (! preset || ! FreezeCore::fromFields (FreezeCore::toFields (*preset), snapshot.weather))
            return snapshot;

        snapshot.valid = true;
        snapshot.name = L10n::format (Str::AuditionName, L10n::tr (choice.name)).toStdString();
        snapshot.time = nowMs;
        snapshot.audition = choice.preset;
        return snapshot;
    }

    void apply (StratolumeAudioProcessor& processor, int item, juce::int64 nowMs)
    {
        // An item out of range, or a preset that cannot be converted, yields an invalid snapshot
        // and is dropped, so the current freeze stays as it is.
        if (item == kLive)
            processor.applyFrozen (FreezeCore::Snapshot {});
        else if (const auto snapshot = snapshotFor (item, nowMs); snapshot.valid)
            processor.applyFrozen (snapshot);
    }
}
