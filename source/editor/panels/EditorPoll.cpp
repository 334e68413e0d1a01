/*
 * Works out what the editor displays from the weather service's Info, the freeze flag and a given
 * time: data state, status line, place label, meter values and the snapshot a freeze would keep.
 * The functions hold no state, and all but nowMs take the time as an argument, so equal inputs
 * give equal results whatever the clock says.
 */
#include "editor/panels/EditorPoll.h"

#include <cmath>

namespace EditorPoll
{
    // Returns 2 when there is weather to show, 1 when the service is offline without it, and 0
    // while it is still on its way. A freeze brings its own weather and so counts as 2 even
    // offline.
    int dataStateFor (const WeatherService::Info& info, bool frozen)
    {
        if (info.hasWeather || frozen)
            return 2;
        return info.status == WeatherService::offline ? 1 : 0;
    }

    Str statusTextId (int status, bool hasWeather)
    {
        switch (status)
        {
            case WeatherService::locating: return Str::Locating;
            case WeatherService::fetching: return Str::Fetching;
            case WeatherService::cached: return Str::Cached;
            case WeatherService::live: return Str::Live;
            case WeatherService::offline: return hasWeather ? Str::OfflineLast : Str::OfflineFixed;
            // A status not listed above reads as still starting.
            default: return Str::Starting;
        }
    }

    juce::String ageText (juce::int64 updatedMs, juce::int64 now)
    {
        const juce::int64 age = now - updatedMs;
        // An update time ahead of the clock, as after the clock was set back, gives a negative age
        // and reads as 0 minutes.
        const juce::int64 minutes = juce::jmax ((juce::int64) 0, age / 60000);
        // Minutes are used up to 119; from 7200000 ms (two hours) on, whole hours rounded down:
        // 179 minutes read as 2 hours.
        if (age < 7200000)
            return L10n::format (Str::UpdatedMinutesAgo, juce::String (minutes));
        return L10n::format (Str::UpdatedHoursAgo, juce::String (minutes / 60));
    }

    Place placeFor (const WeatherService::Info& info)
    {
        if (info.locationMode != WeatherService::locUnknown && info.nameReady && info.placeName.isNotEmpty())
            return { info.placeName, true };
        // The dots stand in until a name is ready, and the flag tells the caller that they are not
        // a real place.
        return { "...", false };
    }

    juce::String statusLine (const WeatherService::Info& info, bool frozen, juce::int64 now, bool audition)
    {
        juce::String status;

        // Age and location notes describe the live weather, so a freeze leaves them out. The
        // search state is added in both cases, because a city search can run during a freeze.
        if (frozen)
        {
            status = L10n::tr (audition ? Str::AuditionStatus : Str::Frozen);
        }
        else
        {
            status = L10n::tr (statusTextId (info.status, info.hasWeather));

            // An update time of 0 means that none is known; without this test the age would be
            // counted from 1970.
            if (info.hasWeather && info.updatedMs > 0)
                status << kSeparator << ageText (info.updatedMs, now);

            if (info.locationMode == WeatherService::locDefault)
                status << kSeparator << L10n::tr (Str::LocationUnknown);
        }

        switch (info.searchState)
        {
            case WeatherService::searchChoose: status << kSeparator << L10n::format (Str::PickOne, info.searchText); break;
            case WeatherService::searchNotFound: status << kSeparator << L10n::format (Str::CityNotFound, info.searchText); break;
            case WeatherService::searchUnanswered: status << kSeparator << L10n::format (Str::SearchUnanswered, info.searchText); break;
            case WeatherService::searchBusy: status << kSeparator << L10n::format (Str::Searching, info.searchText); break;
            default: break;
        }
        return status;
    }

    bool freezeSwitchEnabled (const WeatherService::Info& info, bool frozen)
    {
        // A running freeze keeps the switch enabled whatever the service reports, so it can be
        // released again.
        return info.hasWeather || frozen || info.status == WeatherService::offline;
    }

    float meterValue (float raw)
    {
        // Comparisons with NaN are false, so the negated test catches it where raw <= 0.0f would
        // let it through. For the rest, -0.2 gives 0 and 1.3 gives 1.
        if (! (raw > 0.0f)) // also catches NaN
            return 0.0f;
        return juce::jmin (1.0f, raw);
    }

    FreezeCore::Snapshot snapshotFor (const WeatherService::Info& info, const WeatherState* publishedWeather,
                                      juce::int64 now)
    {
        FreezeCore::Snapshot snapshot;
        // Without real weather only the fixed fallback is shown (offline):
        // freezing it would keep a made-up weather in the project.
        if (! info.hasWeather || publishedWeather == nullptr)
            return snapshot;

        snapshot.weather = *publishedWeather;
        snapshot.weather.kind = limitKind (snapshot.weather.kind);

        // Without a known place the snapshot is still valid and just has no name.
        if (info.nameReady && info.locationMode != WeatherService::locUnknown)
            snapshot.name = info.placeName.toStdString();

        snapshot.time = now;
        // The audition tag is left unset, which is how Audition::itemFor tells a freeze of the
        // live weather from an audition.
        snapshot.valid = true;
        return snapshot;
    }

    juce::int64 nowMs()
    {
        // Wall-clock time, not a counter that starts with the machine: a snapshot's time must
        // still mean something when a project is reopened later.
        return juce::Time::currentTimeMillis();
    }
}
